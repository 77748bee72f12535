// Commands of the real program on a nearly full disk and in a folder that
// cannot be written: the command ends with one box that names the cause and
// the file, the program goes on, and the data folder with its index folder
// is left as it was, work files and all; a data folder that cannot be
// written at all ends the start with a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "scriptrun.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

const char* const kFull = "Auf dem Datentr\xC3\xA4ger ist nicht gen\xC3\xBCgend Speicherplatz vorhanden.";
const char* const kDenied = "Zugriff verweigert";

class FullDiskScript : public ScriptRun {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe L");
        // A species list longer than the find table: its work copy for the
        // red-list update outgrows the limit before any category changes.
        kv::xbase::DbfTable list;
        ASSERT_TRUE(list.open(data() / "ART_REFL.DBF"));
        for (int n = 0; n < 150; ++n) {
            char code[8];
            std::snprintf(code, sizeof code, "T%03d", n);
            ASSERT_TRUE(list.append() && list.put(list.field_index("ART"), kv::Usual(std::string("Testart ") + code)) &&
                        list.put(list.field_index("RL_KR"), kv::Usual(std::string("3"))) &&
                        list.put(list.field_index("ARTK_K"), kv::Usual(std::string(code))) && list.commit());
        }
        list.close();
        // A first run with room makes what a start and the set's opening make.
        const auto o = kvtest::run_korvan(data(), "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nquit\n");
        ASSERT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
    }
    // The files of the data folder (its top level, DATEN, INDEX, REPORT and
    // the backup folder SICHER when there is one) with their bytes.
    static std::map<std::string, std::string> data_files() {
        std::map<std::string, std::string> out;
        for (const char* sub : {"", "DATEN", "INDEX", "REPORT", "SICHER"}) {
            if (sub[0] && !fs::exists(data() / sub)) continue;
            const fs::path folder = sub[0] ? data() / sub : data();
            for (const auto& e : fs::directory_iterator(folder))
                if (e.is_regular_file()) out[fs::relative(e.path(), data()).string()] = kvtest::read_file(e.path());
        }
        return out;
    }
    static std::vector<std::string> names(const std::map<std::string, std::string>& files) {
        std::vector<std::string> out;
        for (const auto& [name, bytes] : files) out.push_back(name);
        return out;
    }
};

struct Case {
    const char* what;
    const char* steps;        // up to the command's end; the run then snaps and quits
    const char* files;        // the file dialogs' answers, relative to the data folder
    const char* caption;      // the box that says the failure
    const char* file;         // the file it names
    const char* window;       // the window the snap after the box finds
    unsigned long long limit;
    const char* missing;      // an index file taken away for the run (INDEX\), or nullptr
    // Readies the data folder for the run (put back afterwards) and gives the
    // limit, where the files' sizes decide it.
    std::function<unsigned long long()> prepare = nullptr;
    // The boxes' answers (a change left in the window: No to saving it at the end).
    const char* box_answers = "";
};

std::string opening(const char* menu) {
    return std::string("menu ") + menu + "\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n";
}

// The grid-square evaluation of the common toad on the list map of Kiel:
// the map evaluation's window opened on the set the file dialog gives.
std::string grid_squares() {
    return "menu FUNDPKTAUSW\ntype Erdk\nkey Tab\nclick PSHLDKARTE\nselect LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
           "click PSHOK\nclick PSHQUADRAUSW\nclick RDBMTB\nclick PSHOK\n";
}

// A command that writes files, run from the shell up to its end, and the box its failure gives.
struct Command {
    const char* what;
    std::string steps;
    const char* caption;
    std::string file;   // the file (or folder) the box names
    // The answers to the command's boxes, its questions and the failure's
    // box, as KORVAN_BOXANSWER takes them (an empty one: the default button).
    const char* answers = "";
    const char* closing = "Der Vorgang wurde abgebrochen.";
};

// Each command's one box, in the order the commands ran: its caption, its
// file, the cause, and that it ended there.
void expect_one_box_each(const std::vector<Command>& commands, const std::string& boxes, const char* cause) {
    const std::vector<std::string> lines = told(boxes);
    ASSERT_EQ(lines.size(), commands.size()) << boxes;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].what);
        EXPECT_EQ(lines[i].rfind(std::string(commands[i].caption) + "\t", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(commands[i].file), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(cause), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find(commands[i].closing), std::string::npos) << lines[i];
        // The user's files, never a command's work file.
        EXPECT_EQ(lines[i].find("~kv"), std::string::npos) << lines[i];
    }
}

} // namespace

TEST_F(FullDiskScript, ACommandOnAFullDiskEndsItselfAndLeavesTheDataFolderAsItWas) {
    const std::string open_set = opening("DTAARTNEU");
    const std::string dedup = opening("DATENABGLEICH");
    // Every find of the set: the result outgrows the limit.
    const std::string search = open_set + "menu DLGKOMPLEX\nclick PSHSUCHE\nclick PSHABBRECHEN\n";
    const char* evaluation = "Fundpunktauswertung";
    // A legend table larger than its index: the stored legend's rows go, the
    // table is packed and the new rows outgrow the limit on the way.
    const auto large_legend_table = [] {
        {
            kv::xbase::DbfTable t;
            EXPECT_TRUE(t.open(data() / "LEGENDE.DBF"));
            for (int n = 1; n <= 60; ++n)
                EXPECT_TRUE(t.append() && t.put(0, kv::Usual(std::string("z"))) && t.put(1, kv::Usual(double(n))) &&
                            t.put(2, kv::Usual(double(n))) && t.put(4, kv::Usual(std::string("Zusatz"))) && t.commit());
        }
        fs::remove(data() / "INDEX" / "LEGENDE.CDX");
        EXPECT_EQ(kvtest::run_korvan(data(), "quit\n").exit_code, 0);
        EXPECT_TRUE(fs::exists(data() / "INDEX" / "LEGENDE.CDX"));
        return static_cast<unsigned long long>(fs::file_size(data() / "LEGENDE.DBF"));
    };
    std::string legend = "open DLGLEGENDE\n";
    for (int n = 6; n <= 10; ++n)
        legend += "focus SLESYM" + std::to_string(n) + "\ntype x\nfocus SLEVON" + std::to_string(n) + "\ntype " +
                  std::to_string(n * 1000) + "\nfocus SLEBIS" + std::to_string(n) + "\ntype " +
                  std::to_string(n * 1000 + 999) + "\n";
    legend += "click PSHSPEICHERN\n";
    // A find's comment: the table has room for the record, the memo file
    // (grown by unused blocks) takes only the first bytes of the text.
    const auto full_memo_file = [] {
        const unsigned long long limit = fs::file_size(data() / "DATEN" / "LBASISAV.DBF") + 1024;
        const fs::path memo = data() / "DATEN" / "LBASISAV.FPT";
        std::string bytes = kvtest::read_file(memo);
        bytes.resize(static_cast<std::size_t>((limit - 1) / 64 * 64), '\0');
        kvtest::write_file(memo, bytes);
        return limit;
    };
    const std::string find_with_comment =
        open_set + "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus KOMMENT\ntype Am Teich\nclick PSHSPEICHERN\n";
    // Common toads in forty more squares: their index is built, the result
    // table (a find each) outgrows the limit on the way.
    const auto toads_in_many_squares = [] {
        {
            kv::xbase::DbfTable t;
            EXPECT_TRUE(t.open(data() / "DATEN" / "LBASISAV.DBF"));
            EXPECT_TRUE(t.go_to(1));
            EXPECT_EQ(t.get(0).str(), "Erdk");
            std::vector<kv::Usual> toad;
            for (int f = 0; f < t.field_count(); ++f) toad.push_back(t.get(f));
            for (int n = 0; n < 40; ++n) {
                char square[8];
                std::snprintf(square, sizeof square, "16%02d-%d%d", 20 + n / 16, 1 + n / 4 % 4, 1 + n % 4);
                EXPECT_TRUE(t.append());
                for (int f = 0; f < t.field_count(); ++f) t.put(f, toad[static_cast<std::size_t>(f)]);
                EXPECT_TRUE(t.put(t.field_index("QUADR"), kv::Usual(std::string(square))) && t.commit());
            }
        }
        fs::remove(data() / "INDEX" / "LBASISAV.CDX");
        EXPECT_EQ(kvtest::run_korvan(data(), opening("DTAARTNEU") + "quit\n").exit_code, 0);
        return 6000ULL;
    };
    const std::string squares = grid_squares();
    // The layouts written whole: a file that takes no more than it holds now.
    const auto layouts_full = [] { return static_cast<unsigned long long>(fs::file_size(data() / "CABROWSE.TAB")) - 1; };
    const std::string table_view = open_set + "menu VIEWTABLE\nclick PSHMASKE\nmenu PSHENDE\n";
    const Case cases[] = {
        {"export", "menu EXPORTDAT\n", "DATEN/LBASISAV.DBF,LEXPO_AV.DBF", "Dateiexport", "LEXPO_AV", "window SHLWINDOW", 6000, nullptr},
        // The find table is copied first: the duplicates are marked in the copy.
        {"duplicate removal", dedup.c_str(), "", "Doublettenpr\xC3\xBC" "fung", "LBASISAV.DBF", "window SHLWINDOW", 6000, nullptr},
        // The categories are written in a copy of the find table: no room for it.
        {"red-list update", "menu RLUPDATE\n", "DATEN/LBASISAV.DBF", "Roter Liste abgleichen", "LBASISAV.DBF", "window SHLWINDOW", 6000, nullptr},
        {"search run", search.c_str(), "DATEN/LERGEB.DBF", "Komplexe Suche", "LERG", "window DTAARTNEU", 6000, nullptr},
        {"opening a set", open_set.c_str(), "", "Datei \xC3\xB6" "ffnen", "LBASISAV.CDX", "window SHLWINDOW", 6000, "LBASISAV.CDX"},
        // The map evaluation builds the indexes of the finds, the species list and the map sheets.
        {"evaluation: the finds' index", "menu FUNDPKTAUSW\n", "DATEN/LBASISAV.DBF", evaluation, "LBASISAV.CDX", "window SHLWINDOW", 6000, "LBASISAV.CDX"},
        {"evaluation: the species list's index", "menu FUNDPKTAUSW\n", "DATEN/LBASISAV.DBF", evaluation, "ART_REFL.CDX", "window SHLWINDOW", 6000, "ART_REFL.CDX"},
        {"evaluation: the map sheets' index", "menu FUNDPKTAUSW\n", "DATEN/LBASISAV.DBF", evaluation, "BSKART01.CDX", "window SHLWINDOW", 6000, "BSKART01.CDX"},
        // Saves that change a table in several writes leave it as it was when one fails.
        {"address change", "menu DTAADRESSE\nclick PSHBEARBEITEN\nfocus STRASSE\ntype Neuer Weg 2\nclick PSHSPEICHERN\n",
         "", "Speichern", "db_Adres.DBF", "window DTAADRESSE", 1000, nullptr, nullptr, "1,7"},
        {"legend save", legend.c_str(), "", "Speichern", "LEGENDE.DBF", "window DLGLEGENDE", 0, nullptr, large_legend_table},
        {"new find with a comment", find_with_comment.c_str(), "", "Speichern", "LBASISAV.FPT", "window DTAARTNEU", 0,
         nullptr, full_memo_file, "1,7"},
        {"grid-square evaluation: the result table", squares.c_str(), "DATEN/LBASISAV.DBF", "Quadrantenauswertung",
         "DBCTABEL.DBF", "window DLGDBCAUS", 0, nullptr, toads_in_many_squares},
        // The table view's columns, written when the set closes; a list's, when it closes.
        {"the table view's columns", table_view.c_str(), "", "Tabellenansicht", "CABROWSE.TAB", "window SHLWINDOW", 0,
         nullptr, layouts_full},
        {"the literature list's columns", "menu DTALITERATUR\nclick PSHOK\n", "", "Tabellenansicht", "CABROWSE.TAB",
         "window SHLWINDOW", 0, nullptr, layouts_full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answers;
        for (std::string rest = c.files; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            answers += (answers.empty() ? "" : ",") + (data() / rest.substr(0, comma)).string();
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
        std::map<std::string, std::string> original;
        unsigned long long limit = c.limit;
        if (c.prepare) {
            original = data_files();
            limit = c.prepare();
        }
        std::string kept;
        if (c.missing) {
            kept = kvtest::read_file(data() / "INDEX" / c.missing);
            ASSERT_FALSE(kept.empty()) << c.missing;
            fs::remove(data() / "INDEX" / c.missing);
        }
        const auto before = data_files();
        const auto o = kvtest::run_korvan(data(), std::string(c.steps) + "snap\nquit\n",
                                          {{"KORVAN_FILEANSWER", answers}, {"KORVAN_BOXANSWER", c.box_answers}}, limit);
        // The program went on after the box: the shell's snap, then a normal end.
        EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        const auto b = blocks(o.snaps);
        ASSERT_FALSE(b.empty()) << o.boxes << o.stderr_text;
        EXPECT_EQ(b.back()[0].rfind(c.window, 0), 0u) << o.snaps;
        // One box of the failure: its cause and its file.
        const std::string box = std::string(c.caption) + "\t";
        const std::size_t at = o.boxes.find(box);
        ASSERT_NE(at, std::string::npos) << o.boxes;
        const std::string line = o.boxes.substr(at, o.boxes.find('\n', at) - at);
        EXPECT_NE(line.find(kFull), std::string::npos) << line;
        EXPECT_NE(line.find(c.file), std::string::npos) << line;
        EXPECT_NE(line.find("Der Vorgang wurde abgebrochen."), std::string::npos) << line;
        // Nothing made, nothing changed.
        const auto after = data_files();
        EXPECT_EQ(names(after), names(before));
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name << " made or changed";
        const std::vector<std::string> said = told(o.boxes);
        EXPECT_EQ(std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.rfind(box, 0) == 0; }), 1)
            << o.boxes;
        if (c.missing) kvtest::write_file(data() / "INDEX" / c.missing, kept);
        if (c.prepare) {
            for (const auto& [name, bytes] : data_files())
                if (!original.count(name)) fs::remove(data() / name);
            for (const auto& [name, bytes] : original) kvtest::write_file(data() / name, bytes);
        }
    }
}

// "Speichern" of a new find with an I/O error at each write of the find
// table in turn (the record, the header's count), and of a find with a
// Kommentar at each write of the memo file (the text's blocks, the pointer
// behind them): one box names the file that failed and the cause, the table
// and its memo file are byte for byte as before, and the program goes on in
// the form. The run after the last write that can fail saves the find.
TEST_F(FullDiskScript, ANewFindWhoseWriteFailsIsNotSavedAndTheBoxSaysSo) {
    struct Case {
        const char* file;
        const char* typed;
    } const cases[] = {{"LBASISAV.DBF", ""}, {"LBASISAV.FPT", "focus KOMMENT\ntype Testmemo lang genug\n"}};
    const fs::path finds = data() / "DATEN" / "LBASISAV.DBF", memos = data() / "DATEN" / "LBASISAV.FPT";
    uint32_t records = 0;
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(finds));
        records = t.record_count();
    }
    for (const Case& c : cases) {
        const std::string save = opening("DTAARTNEU") + "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\n" + c.typed +
                                 "click PSHSPEICHERN\nsnap\nquit\n";
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(std::string(c.file) + " write " + std::to_string(n));
            ASSERT_LT(n, 10);
            const std::string before = kvtest::read_file(finds), memos_before = kvtest::read_file(memos);
            const auto o = kvtest::run_korvan(
                data(), save, {{"KORVAN_IOFAULT", "write:" + std::to_string(n) + ":" + c.file}, {"KORVAN_BOXANSWER", "1,7"}});
            EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
            const std::vector<std::string> said = told(o.boxes);
            if (said.empty()) {
                kv::xbase::DbfTable t;
                ASSERT_TRUE(t.open(finds));
                EXPECT_EQ(t.record_count(), ++records);
                ASSERT_TRUE(t.go_to(records));
                EXPECT_EQ(t.get(t.field_index("KOMMENT")).str(), *c.typed ? "Testmemo lang genug" : "");
                break;
            }
            ASSERT_EQ(said.size(), 1u) << o.boxes;
            EXPECT_EQ(said[0].rfind("Speichern\t", 0), 0u) << said[0];
            EXPECT_NE(said[0].find(c.file), std::string::npos) << said[0];
            EXPECT_NE(said[0].find("E/A-Ger\xC3\xA4tefehler"), std::string::npos) << said[0];
            EXPECT_TRUE(kvtest::read_file(finds) == before);
            EXPECT_TRUE(kvtest::read_file(memos) == memos_before);
            const auto b = blocks(o.snaps);
            ASSERT_FALSE(b.empty()) << o.stderr_text;
            EXPECT_EQ(b.back()[0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
        }
        // Two writes of the file each failed once.
        EXPECT_GE(n, 3);
    }
}

// "Rote Liste abgleichen" with an I/O error at each write of the find
// table's copy in turn (the copy, each record whose category changes, then
// the header): one box
// names the table and the cause and says that the categories are
// unchanged, and every category is as it was. The run after the last write
// that can fail updates them.
TEST_F(FullDiskScript, ARedListUpdateWhoseWriteFailsChangesNoCategoryAndSaysSo) {
    const fs::path finds = data() / "DATEN" / "LBASISAV.DBF";
    const auto categories = [&] {
        std::vector<std::string> out;
        kv::xbase::DbfTable t;
        if (!t.open(finds)) return out;
        const int rl = t.field_index("RL_KAT");
        for (uint32_t r = 1; r <= t.record_count(); ++r) {
            t.go_to(r);
            out.push_back(t.get(rl).str());
        }
        return out;
    };
    const std::vector<std::string> listed = categories();
    // Three finds with a category the species list does not give them.
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(finds));
        for (uint32_t r : {1u, 2u, 3u})
            ASSERT_TRUE(t.go_to(r) && t.lock_record(r) && t.put(t.field_index("RL_KAT"), kv::Usual(std::string("X"))) &&
                        t.commit());
    }
    const std::vector<std::string> before = categories();
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        ASSERT_LT(n, 10);
        const auto o = kvtest::run_korvan(data(), "menu RLUPDATE\nsnap\nquit\n",
                                          {{"KORVAN_FILEANSWER", finds.string()},
                                           {"KORVAN_IOFAULT", "write:" + std::to_string(n) + ":~kvLBASISAV.DBF"}});
        EXPECT_EQ(o.exit_code, 0) << o.boxes << o.stderr_text;
        const std::vector<std::string> said = told(o.boxes);
        if (said.empty()) {
            EXPECT_EQ(categories(), listed);
            break;
        }
        ASSERT_EQ(said.size(), 1u) << o.boxes;
        EXPECT_EQ(said[0].rfind("Roter Liste abgleichen\t", 0), 0u) << said[0];
        EXPECT_NE(said[0].find("LBASISAV.DBF"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("E/A-Ger\xC3\xA4tefehler"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("Der Vorgang wurde abgebrochen."), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("Die RL-Kategorien sind unver\xC3\xA4ndert."), std::string::npos) << said[0];
        EXPECT_EQ(categories(), before);
    }
    // The copy of the find table, the three records, then the header.
    EXPECT_GE(n, 6);
}

TEST_F(FullDiskScript, AFailedOpeningLeavesTheShellAsItWasAndAnotherSetOpens) {
    // A second set with its indexes made while there is room.
    for (const char* part : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        fs::copy_file(data() / "DATEN" / (std::string("LBASIS") + part), data() / "DATEN" / (std::string("LZWEI_") + part));
    ASSERT_EQ(kvtest::run_korvan(data(), opening("DTAARTNEU") + "quit\n").exit_code, 0);
    const std::string zwei = "menu DTAARTNEU\nfocus SLEDATNAME\ntype LZWEI_AV.DBF\nclick PSHOK\n";
    ASSERT_EQ(kvtest::run_korvan(data(), zwei + "quit\n").exit_code, 0);
    fs::remove(data() / "INDEX" / "LBASISAV.CDX");
    const fs::path index = data() / "INDEX";

    struct Way {
        const char* what;
        unsigned long long limit;
        bool read_only;   // the INDEX folder cannot be written
        const char* cause;
    } const ways[] = {
        {"a full disk", 6000, false, kFull},
        {"a folder that cannot be written", 0, true, "Zugriff verweigert"},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        if (w.read_only) {
            fs::permissions(index, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            if (!kvtest::folder_refuses_programs(index)) {
                fs::permissions(index, fs::perms::owner_write, fs::perm_options::add);
                GTEST_SKIP() << "a folder without write permission is written all the same here";
            }
        }
        const auto before = data_files();
        const std::string steps = opening("DTAARTNEU") + "snap\ntoolbar\n" + zwei + "snap\nquit\n";
        kvtest::KorvanRun o;
        if (!w.read_only) {
            o = kvtest::run_korvan(data(), "snap\ntoolbar\n" + steps, {}, w.limit);
        } else {
            // The start refuses a folder it cannot write: the folder loses its
            // write permission once the program has started.
            fs::permissions(index, fs::perms::owner_write, fs::perm_options::add);
            kvtest::TempDir run;
            const fs::path go = run.path() / "go";
            QProcess korvan;
            kvtest::start_korvan(korvan, data(), run.path(), "snap\ntoolbar\nwait " + go.string() + "\n" + steps, {}, 0,
                                 true);
            ASSERT_TRUE(korvan.waitForStarted(kvtest::kProcessWaitMs));
            kvtest::wait_for_snap(korvan, run.path() / "snap.log");
            fs::permissions(index, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            kvtest::write_file(go, "");
            if (!korvan.waitForFinished(kvtest::kProcessWaitMs)) korvan.kill();
            fs::permissions(index, fs::perms::owner_write, fs::perm_options::add);
            o.exit_code = korvan.exitStatus() == QProcess::NormalExit ? korvan.exitCode() : -1;
            o.stderr_text = korvan.readAllStandardError().toStdString();
            o.snaps = kvtest::read_file(run.path() / "snap.log");
            o.boxes = kvtest::read_file(run.path() / "boxes.log");
        }
        EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
        // One box names the set's index file and the cause.
        const std::string caption = "Datei \xC3\xB6" "ffnen\t";
        const std::size_t at = o.boxes.find(caption);
        ASSERT_NE(at, std::string::npos) << o.boxes;
        const std::string line = o.boxes.substr(at, o.boxes.find('\n', at) - at);
        EXPECT_NE(line.find("LBASISAV.CDX"), std::string::npos) << line;
        EXPECT_NE(line.find(w.cause), std::string::npos) << line;
        EXPECT_EQ(o.boxes.find(caption, at + 1), std::string::npos) << o.boxes;
        // The shell as before the attempt: status, index box, menu, windows, toolbar.
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 5u) << o.snaps;
        EXPECT_EQ(b[2], b[0]);
        EXPECT_EQ(b[3], b[1]);
        // The other set opens as usual.
        EXPECT_EQ(b[4][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
        EXPECT_NE(line_starting(b[4], "status ").find("Datei: LZWEI_AV.DBF"), std::string::npos) << o.snaps;
        EXPECT_NE(line_starting(b[4], "menu ").find(" PSHNEU "), std::string::npos) << o.snaps;
        // No index of the failed set, nothing else made or changed.
        const auto after = data_files();
        EXPECT_EQ(names(after), names(before));
        EXPECT_FALSE(fs::exists(index / "LBASISAV.CDX"));
        EXPECT_FALSE(fs::exists(data() / "FMERROR.LOG"));
    }
}

// Every other command of the menus that writes files, one after the other
// in one run on a disk that takes no file past 1000 bytes.
TEST_F(FullDiskScript, EveryCommandThatWritesFilesSaysItsFailureOnceAndLeavesTheFolderAsItWas) {
    fs::create_directories(data() / "SICHER");
    // A backed-up set outside the data folder for the restore.
    const fs::path backup = folder() / "sicherung";
    fs::create_directories(backup);
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        fs::copy_file(data() / "DATEN" / (std::string("LBASIS") + k), backup / (std::string("LRUECK") + k));
    // A file of the predecessor program for the import.
    kvtest::write_file(backup / "v.csv",
                       "ART,CODE,DATUM,UHRZEIT,SCHU_GEB,ORTSNAME,ORTLOKAL,RL_KAT,GK_R,GK_H,QUADR,TOLERANZ,ANZAHL,MAENNL,"
                       "WEIBL,ADULT,IMMAT,ANZSPEZ,VERH,BIOTOP,KOMMENT,BEOBACHT,HOEHE,NACHWEIS,QUELLE,MARKE\n"
                       "Erdk,1234,19980515,,,Kiel,,,359012,563077,,,1,,,,,,,,,Meier,,,,\n");
    ASSERT_EQ(kvtest::run(std::string("'") + KV_KVTOOL + "' melvos make " + kvtest::shell_quote(backup / "v.csv") + " " +
                          kvtest::shell_quote(backup / "LALTE_AV.DBF"))
                  .exit_code,
              0);
    const std::string pick = "focus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n";
    const std::string daten = (data() / "DATEN").string();
    const std::vector<Command> commands = {
        {"new set", "menu NEUDATEI\ntype QQ\nkey Return\n", "Datei neu anlegen", "DATEN/LQQ___AV.DBF"},
        {"import", "menu IMPORT\n", "Dateiimport", "DATEN/LALTE_AV.DBF"},
        // The export's new tables are made under work names first; the duplicate removal copies the find table first.
        {"export", "menu EXPORTDAT\n", "Dateiexport", "demo/LEXPO_AV.DBT"},
        {"duplicate removal", opening("DATENABGLEICH"), "Doublettenpr\xC3\xBC" "fung", "DATEN/LBASISAV.DBF"},
        // The question answered Yes; the first shared index is too large to be built.
        {"index reorganisation", "menu REORGANISIEREN\n", "Datei Reorganisieren", "INDEX/db_Kreis.CDX", ","},
        {"grid squares", "menu QUADRANTBER\n" + pick, "Quadranten Neuberechnung", "DATEN/LBASISAV.DBF"},
        {"backup", "menu DATEIEXPORT\n" + pick, "Korvan Wirbeltierdateien exportieren", "SICHER/LSICH_AV.DBF"},
        {"restore", "menu DATEIIMPORT\n", "Korvan Wirbeltierdateien importieren", "DATEN/LRUECKAV.DBF"},
        {"coordinate conversion", "menu MERIDIAN\nclick PSHOK\n", "Koordinatenkonvertierung", "DATEN/LKONV_AV.DBF"},
        {"species group", "menu ARTGRUWAHL\nclick RDBSAEUGETIERE\nclick OKBUTTON\n", "Artengruppe", "/ART_REF.DBF"},
        {"settings", "menu DLGEINSTELL\nclick PSHOK\n", "Einstellungen", "/KORVAN.INI"},
        {"field choice", "menu FELDAUSWAHL\nselect LBSOURCE ART\nclick BSOURCE2TARGET\nclick BOK\n", "Feldauswahl",
         "/KORVAN.INI"},
        {"standard report", "menu REPORTSTANDARD\n", "Report", "/ART_REF.DBF"},
        // The map evaluation's work index of species and squares.
        {"grid-square evaluation", grid_squares(), "Quadrantenauswertung", "Quadausw.cdx"},
        // The legends of the evaluation: a deletion fails at the copy of the
        // table it keeps aside first, a choice at the program INI when its
        // editor is left; the window is closed then.
        {"legend deletion", "click PSHLEGENDE\nclick PSHLOESCHEN\n", "L\xC3\xB6schen", "/LEGENDE.DBF"},
        {"date legend deletion", "click PSHZEIT\nclick PSHLOESCHEN\n", "L\xC3\xB6schen", "/INDEX/LEGDATUM.CDX"},
        {"date legend choice", "click PSHENDE\n", "Legende", "/KORVAN.INI"},
        {"legend choice", "click PSHENDE\nclick PSHSCHLIESSEN\n", "Legende", "/KORVAN.INI"},
        {"report design save", "menu OPENREPORT\nclick PSHSPEICHERN\n", "Report", "REPORT/STDREP04.RP1", "",
         "Der Report wird nicht gespeichert"},
        // A source changed in the literature list: the list stays in the edit state; the change is abandoned.
        {"literature save",
         "menu DTALITERATUR\nclick PSHBEARBEITEN\nfocus AUTOR\ntype Neuer Autor\nclick PSHSPEICHERN\n"
         "click PSHBEARBEITEN\nclick PSHOK\n",
         "Speichern", "/db_liter.DBF"},
        // A new address: the window stays in the edit state; the change is abandoned, the window closed.
        {"address save",
         "menu DTAADRESSE\nclick PSHNEU\nfocus NNAME\ntype Muster\nfocus VORNAME\ntype Max\nclick PSHSPEICHERN\n"
         "click PSHBEARBEITEN\nclick PSHOK\n",
         "Speichern", "/db_Adres.DBF"},
        // Deletions answered Yes: the set's first find, a place preset and a
        // source of the master literature list, from their pickers on a new find.
        {"find deletion", opening("DTAARTNEU") + "click PSHLOESCHEN\n", "L\xC3\xB6schen", "DATEN/LBASISAV.DBF", "6,"},
        {"place preset deletion",
         "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus ORTSNAME\ntype Kiel\nkey F2\nclick PSHLOESCHEN\nclick PSHABBRECHEN\n",
         "L\xC3\xB6schen", "/DB_ORTRE.DBF", "6,"},
        {"literature source deletion",
         "focus LIT\ntype Klinge\ncontext LIT POPUP_HAUPTLITERATURLISTE\nclick PSHLOESCHEN\nclick PSHABBRECHEN\n"
         "click PSHAENDERN\n",
         "L\xC3\xB6schen", "/db_liter.DBF", "6,"},
        // A new find: the form stays in edit mode, the change is then abandoned.
        {"record save", "click PSHNEU\nfocus SLEARTBEZ\ntype Erdk\nfocus ANZAHL\ntype 12\nclick PSHSPEICHERN\n",
         "Speichern", "DATEN/LBASISAV.DBF"},
    };
    std::string steps, answers;
    for (const Command& c : commands) {
        steps += c.steps;
        answers += std::string(&c == &commands.front() ? "" : ",") + c.answers;
    }
    const std::string files = (backup / "LALTE_AV.DBF").string() + "," + daten + "/LBASISAV.DBF," +
                              (data() / "LEXPO_AV.DBF").string() + "," +
                              (data() / "SICHER" / "LSICH_AV.DBF").string() + "," + (backup / "LRUECKAV.DBF").string() +
                              "," + daten + "/LBASISAV.DBF," + daten + "/LKONV.DBF," + daten + "/LBASISAV.DBF," +
                              (data() / "REPORT" / "STDREP04.RP1").string();
    const auto before = data_files();
    const auto o = kvtest::run_korvan(data(), steps + "snap\nclick PSHAENDERN\nquit\n",
                                      {{"KORVAN_FILEANSWER", files}, {"KORVAN_BOXANSWER", answers}}, 1000);
    // The program went on after each box: the entry form's snap, then a normal end.
    EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.boxes << o.stderr_text;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_EQ(line_starting(b[0], "SLEARTBEZ "), "SLEARTBEZ \"Erdkr\xC3\xB6te\"") << o.snaps;
    expect_one_box_each(commands, o.boxes, kFull);
    // Nothing made, nothing changed: no half-made file, no error log.
    const auto after = data_files();
    EXPECT_EQ(names(after), names(before));
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name << " made or changed";
}

// A restore of a backup that differs from the set, on a disk whose data
// folder takes no byte more: one box names the file and the missing room
// and says that nothing was replaced, and the data folder, indexes and all,
// stays as it was. With room again the restore gives the backup, the set's
// index goes with the old tables, and the set opens.
TEST_F(FullDiskScript, ARestoreWithoutRoomReplacesNothingAndWithRoomGivesTheBackup) {
    const fs::path backup = folder() / "sicherung";
    fs::create_directories(backup);
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        fs::copy_file(data() / "DATEN" / (std::string("LBASIS") + k), backup / (std::string("LBASIS") + k));
    {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(backup / "LBASISAV.DBF"));
        ASSERT_TRUE(t.go_to(1) && t.lock_record(1) &&
                    t.put(t.field_index("ORTSNAME"), kv::Usual(std::string("Ratzeburg"))) && t.commit());
    }
    ASSERT_TRUE(fs::exists(data() / "INDEX" / "LBASISAV.CDX"));
    const auto before = data_files();
    const std::vector<std::pair<std::string, std::string>> answer = {
        {"KORVAN_FILEANSWER", (backup / "LBASISAV.DBF").string()}};
    auto full = answer;
    full.emplace_back("KORVAN_DISKFULL", (data() / "DATEN").string());
    auto o = kvtest::run_korvan(data(), "menu DATEIIMPORT\nsnap\nquit\n", full);
    EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(told(o.boxes),
              std::vector<std::string>{"Korvan Wirbeltierdateien importieren\tDas Ersetzen der Dateien in " +
                                       (data() / "DATEN").string() + " konnte nicht begonnen werden!\\r\\n" +
                                       (data() / "DATEN" / "~kvLBASISAV.KVJ").string() + "\\r\\n" + kFull +
                                       "\\r\\nDer Vorgang wurde abgebrochen. Es wurde keine Datei ersetzt.\t16"});
    EXPECT_TRUE(data_files() == before);

    o = kvtest::run_korvan(data(), "menu DATEIIMPORT\nsnap\nquit\n", answer);
    EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(told(o.boxes), std::vector<std::string>{});
    for (const char* k : {"AV.DBF", "AV.FPT", "AD.DBF", "LI.DBF"})
        EXPECT_TRUE(kvtest::read_file(data() / "DATEN" / (std::string("LBASIS") + k)) ==
                    kvtest::read_file(backup / (std::string("LBASIS") + k)))
            << k;
    EXPECT_FALSE(fs::exists(data() / "INDEX" / "LBASISAV.CDX"));
    o = kvtest::run_korvan(data(), opening("DTAARTNEU") + "snap\nquit\n");
    EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps << o.boxes;
    EXPECT_EQ(b[0][0].rfind("window DTAARTNEU", 0), 0u) << o.snaps;
    EXPECT_TRUE(fs::exists(data() / "INDEX" / "LBASISAV.CDX"));
}

// A folder that cannot be written: the set's folder refuses the deletion and
// the print into a file; a data folder that refuses everything ends the start.
TEST_F(FullDiskScript, AFolderThatCannotBeWrittenIsSaidAndTheStartEndsCleanly) {
    const std::string daten = (data() / "DATEN").string();
    const auto before = data_files();
    fs::permissions(data() / "DATEN", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::vector<Command> commands = {
        {"set deletion", "menu DATEIDELETE\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\n",
         "Korvan Wirbeltierdateien l\xC3\xB6schen", "DATEN/LBASISAV.DBF"},
        {"report into a file", "menu REPORTSTANDARD\nclick RDBSTAND13\nclick PSHOK\nclick PSHOK\nclick PSHFILE\n",
         "Drucken", "DATEN/bericht.pdf", "", "kann nicht geschrieben werden."},
    };
    std::string steps;
    for (const Command& c : commands) steps += c.steps;
    // The deletion's question answered Yes, each failure's box OK.
    const auto o = kvtest::run_korvan(data(), steps + "click PSHCLOSE\nsnap\nquit\n",
                                      {{"KORVAN_FILEANSWER", daten + "/LBASISAV.DBF," + daten + "/bericht.pdf"},
                                       {"KORVAN_BOXANSWER", "6,1,1"}},
                                      0, true);
    EXPECT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.boxes << o.stderr_text;
    EXPECT_EQ(b[0][0].rfind("window SHLWINDOW", 0), 0u) << o.snaps;
    expect_one_box_each(commands, o.boxes, kDenied);

    // The whole data folder read-only: one box before anything is written, and the program ends.
    for (const auto& e : fs::recursive_directory_iterator(data()))
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(data(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto start = kvtest::run_korvan(data(), "snap\nquit\n", {}, 0, true);
    EXPECT_EQ(start.exit_code, 0) << start.stderr_text;
    EXPECT_EQ(start.snaps, "");
    const std::vector<Command> refused = {
        {"start", "", "Datenverzeichnis", data().string() + "\\r\\n", "", "KORVAN wird beendet."}};
    expect_one_box_each(refused, start.boxes, kDenied);
    fs::permissions(data(), fs::perms::owner_write, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(data()))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    const auto after = data_files();
    EXPECT_EQ(names(after), names(before));
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name << " made or changed";
}

// The group changed in KORVAN.INI (Lurche) while ART_REF.DBF still holds the
// birds' list, and no room to copy the new group's list at the start: one
// box names ART_REF.DBF and the full disk, and the program works with the
// group whose list ART_REF.DBF holds, named in the title. A list there that
// is no group's ends the start after its box.
TEST_F(FullDiskScript, AStartWithoutRoomForTheSpeciesListWorksWithTheGroupOfTheListInUse) {
    const fs::path list = data() / "ART_REF.DBF", ready = data() / "ready.txt";
    fs::copy_file(data() / "ART_REFV.DBF", list, fs::copy_options::overwrite_existing);
    const std::string birds = kvtest::read_file(list);
    const std::vector<std::pair<std::string, std::string>> env = {{"KORVAN_DISKFULL", data().string()},
                                                                  {"KORVAN_READYFILE", ready.string()}};
    const auto o = kvtest::run_korvan(data(), "quit\n", env);
    EXPECT_EQ(o.exit_code, 0) << o.stderr_text;
    const Command start = {"start", "", "Artengruppe", "ART_REF.DBF", "", "Es bleibt bei der Artengruppe V\xC3\xB6gel"};
    expect_one_box_each({start}, o.boxes, kFull);
    const std::string title = kvtest::read_file(ready);
    EXPECT_NE(title.find("V\xC3\xB6gel -"), std::string::npos) << title;
    EXPECT_EQ(title.find("Lurche"), std::string::npos) << title;
    EXPECT_TRUE(kvtest::read_file(list) == birds);

    // A list that is no group's: a damaged one.
    fs::remove(ready);
    const std::string damaged = birds.substr(0, birds.size() / 2);
    kvtest::write_file(list, damaged);
    const auto refused = kvtest::run_korvan(data(), "snap\nquit\n", env);
    EXPECT_EQ(refused.snaps, "");
    EXPECT_FALSE(fs::exists(ready));
    const Command end = {"start", "", "Artengruppe", "ART_REF.DBF", "", "KORVAN wird beendet."};
    expect_one_box_each({end}, refused.boxes, kFull);
    EXPECT_TRUE(kvtest::read_file(list) == damaged);
}
