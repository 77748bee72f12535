// The copy of marked find records into another set on a copy of the demo
// data: bird cards renumbered, the append after the highest reference, the
// observers and literature carried, refused names and layouts, a failure
// half way that leaves the target as it was, and kvtool.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "core/globals.h"
#include "data/dbkomplex.h"
#include "data/mydbserver.h"
#include "files/basestruct.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbfilespec.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/osfile.h"
#include "search/markcopy.h"
#include "search/searchrun.h"
#include "democopy.h"
#include "support/korvanplay.h"
#include "support/korvanrun.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

const std::string kMarksQuestion = "Datensätze kopieren\tDatensatzmarkierungen aufheben?\t36"_cp;

class MarkCopy : public kvtest::DemoCopy {
protected:
    void SetUp() override {
        kvtest::DemoCopy::SetUp();
        io.box = [this](const std::string& caption, const std::string& text, unsigned style) -> unsigned {
            // The marks question is answered Yes.
            const unsigned a = box(caption, text, style);
            return text == "Datensatzmarkierungen aufheben?" ? 6u : a;
        };
        io.check_structure = [](const std::string& path, std::string_view layout) { return CHECKDBSTRUCTURE(path, layout); };
        io.clear_marks = [this] { ++cleared; };
    }

    CopyRunResult copy(const std::string& group, const std::string& target, const std::vector<long>& marks) {
        boxes.clear();
        const std::string stem = group + "BASIS";
        SearchRunSource source{data_dir + "\\DATEN\\" + stem + "AV.DBF", stem + "NK.DBF", stem};
        return copy_marked(group, data_dir, source, target.empty() ? "" : data_dir + "\\DATEN\\" + target, marks, io);
    }
    std::vector<Array> rows(const std::string& table) {
        DBSERVER s(Usual(file(table).string()), Usual(true), Usual(true), Usual("DBFCDX"));
        std::vector<Array> out;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) out.push_back(GETALLFIELDS(s));
        return out;
    }
    Array record(const std::string& table, long recno) {
        DBSERVER s(Usual(file(table).string()), Usual(true), Usual(true), Usual("DBFCDX"));
        s.GOTO(recno);
        return GETALLFIELDS(s);
    }
    void put(const std::string& table, long recno, const std::vector<std::pair<const char*, Usual>>& values) {
        DBSERVER s(Usual(file(table).string()), Usual(true), Usual(false), Usual("DBFCDX"));
        if (recno == 0) {
            ASSERT_TRUE(s.APPEND());
        } else {
            ASSERT_TRUE(s.GOTO(recno));
            ASSERT_TRUE(s.RLOCK());
        }
        for (const auto& [name, value] : values) s.FIELDPUT(Usual(name), value);
        s.COMMIT();
        s.CLOSE();
    }
    void append_row(const std::string& table, const Array& values) {
        DBSERVER s(Usual(file(table).string()), Usual(true), Usual(false), Usual("DBFCDX"));
        ASSERT_TRUE(s.APPEND());
        for (std::size_t i = 0; i < values.size(); ++i) s.FIELDPUT(Usual(static_cast<long>(i + 1)), values[i]);
        s.COMMIT();
        s.CLOSE();
    }
    long position(const std::string& table, const char* field) {
        DBSERVER s(Usual(file(table).string()), Usual(true), Usual(true), Usual("DBFCDX"));
        return s.FIELDPOS(Usual(field));
    }
    bool in_index(const std::string& name) const { return fs::exists(dir.path() / "d" / "INDEX" / name); }
    // What the copy wrote beside its work tables in INDEX: their work names, the temporary orders.
    std::vector<std::string> work_left_in_index() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path() / "d" / "INDEX")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("~kv", 0) == 0 || name.rfind("ziel", 0) == 0) out.push_back(name);
        }
        return out;
    }

    CopyRunIo io;
    int cleared = 0;
};

TEST_F(MarkCopy, BirdRecordsInMarkOrderWithTheirCardsRenumbered) {
    // Records 1, 11 and 2 hold the references 1, 0 and 2.
    const CopyRunResult r = copy("V", "VZIEL_AV.DBF", {1, 0, 11, 2});
    ASSERT_TRUE(r.written) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(r.copied, 3);
    EXPECT_EQ(boxes, std::vector<std::string>{kMarksQuestion});
    EXPECT_EQ(cleared, 1);
    const std::vector<Array> finds = rows("VZIEL_AV.DBF");
    ASSERT_EQ(finds.size(), 3u);
    const std::size_t refnr = static_cast<std::size_t>(position("VZIEL_AV.DBF", "REFNR") - 1);
    const long from[] = {1, 11, 2}, want[] = {1, 0, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        Array source = record("VBASISAV.DBF", from[i]);
        EXPECT_EQ(finds[i][refnr].num(), want[i]) << i;
        source[refnr] = finds[i][refnr];
        EXPECT_EQ(finds[i], source) << i;
    }
    const std::vector<Array> cards = rows("VZIEL_NK.DBF");
    ASSERT_EQ(cards.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        Array source = record("VBASISNK.DBF", static_cast<long>(i + 1));
        EXPECT_EQ(cards[i][0].num(), static_cast<double>(i + 1));
        source[0] = cards[i][0];
        EXPECT_EQ(cards[i], source) << i;
    }
    for (const char* gone : {"VZIEL_NK.CDX", "VZIEL_AD.CDX", "VZIEL_LI.CDX"}) EXPECT_FALSE(in_index(gone)) << gone;
    // The find table's index, built beside its work copy, took its place with it.
    EXPECT_TRUE(in_index("VZIEL_AV.CDX"));
    EXPECT_EQ(work_left_in_index(), std::vector<std::string>{});
    EXPECT_TRUE(runtime().ansi);

    // Appended after the highest reference of the cards, 17, not of the finds, 2.
    put("VZIEL_NK.DBF", 0, {{"REFNR", Usual(17L)}});
    const CopyRunResult again = copy("V", "VZIEL_AV.DBF", {3});
    ASSERT_TRUE(again.written);
    EXPECT_EQ(boxes.front(), "Datensätze kopieren\tJA      - Datensätze anfügen\r\nNEIN - vorhandene Datensätze werden überschrieben\t36"_cp);
    EXPECT_EQ(column("VZIEL_AV.DBF", "REFNR"), (std::vector<std::string>{"1", "0", "2", "18"}));
    EXPECT_EQ(column("VZIEL_NK.DBF", "REFNR"), (std::vector<std::string>{"1", "2", "17", "18"}));
}

TEST_F(MarkCopy, OtherGroupsKeepTheReferenceAndCarryOnlyKnownObservers) {
    put("LBASISAV.DBF", 2, {{"REFNR", Usual(5L)}});
    put("LBASISAV.DBF", 3, {{"BEOBACHT", Usual("Unbek1")}});
    // Records 1 to 3 are MusEr1's; 3 names a code the source's addresses lack.
    ASSERT_TRUE(copy("L", "LZIEL_AV.DBF", {2, 1}).written);
    ASSERT_TRUE(copy("L", "LZIEL_AV.DBF", {3}).written);
    EXPECT_EQ(column("LZIEL_AV.DBF", "REFNR"), (std::vector<std::string>{"5", "0", "0"}));
    EXPECT_EQ(column("LZIEL_AD.DBF", "NAMECODE"), (std::vector<std::string>{"MusEr1"}));
    EXPECT_FALSE(fs::exists(file("LZIEL_NK.DBF")));
}

TEST_F(MarkCopy, AppendRecreatesAMissingAddressTableFromTheSource) {
    ASSERT_TRUE(copy("L", "LZIEL_AV.DBF", {1}).written);
    ASSERT_TRUE(fs::remove(file("LZIEL_AD.DBF")));
    const CopyRunResult r = copy("L", "LZIEL_AV.DBF", {2});
    ASSERT_TRUE(r.written) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(column("LZIEL_AV.DBF", "BEOBACHT").size(), 2u);
    ASSERT_TRUE(fs::exists(file("LZIEL_AD.DBF")));
    // The observers of both records, the earlier one too, are carried once.
    EXPECT_EQ(column("LZIEL_AD.DBF", "NAMECODE"), (std::vector<std::string>{"MusEr1"}));
    EXPECT_EQ(rows("LZIEL_AD.DBF").front(), rows("LBASISAD.DBF").front());
    EXPECT_TRUE(runtime().ansi);
}

TEST_F(MarkCopy, ATableErrorHalfWayGoesToTheHandlerAndLeavesNoIndexFiles) {
    ASSERT_TRUE(copy("L", "LZIEL_AV.DBF", {1}).written);
    const std::string index = kvtest::read_file(dir.path() / "d" / "INDEX" / "LZIEL_AV.CDX");
    // Another user holds the whole target find table.
    DBSERVER other(Usual(file("LZIEL_AV.DBF").string()), Usual(true), Usual(false), Usual("DBFCDX"));
    ASSERT_TRUE(other.FLOCK());
    cleared = 0;
    const CopyRunResult r = copy("L", "LZIEL_AV.DBF", {2, 3});
    other.CLOSE();
    EXPECT_EQ(r.copied, 0);
    ASSERT_FALSE(errors.empty());
    // Nothing was copied: the marks stay unasked for the next try.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kMarksQuestion), 0);
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(runtime().ansi);
    for (const char* gone : {"LZIEL_AD.CDX", "LZIEL_LI.CDX"}) EXPECT_FALSE(in_index(gone)) << gone;
    EXPECT_EQ(work_left_in_index(), std::vector<std::string>{});
    // The find table's index, placed by the first copy, as it was.
    EXPECT_EQ(kvtest::read_file(dir.path() / "d" / "INDEX" / "LZIEL_AV.CDX"), index);
    EXPECT_EQ(column("LZIEL_AV.DBF", "BEOBACHT").size(), 1u);
}

TEST_F(MarkCopy, LiteratureIsSettledAtOnce) {
    const auto lit_row = [](const char* lit, const char* autor, const char* titel) {
        return std::vector<std::pair<const char*, Usual>>{{"LIT", Usual(lit)}, {"AUTOR", Usual(autor)}, {"TITEL", Usual(titel)}};
    };
    const auto master_count = [&](const std::string& titel) {
        DBSERVER s(Usual((dir.path() / "d" / "db_liter.DBF").string()), Usual(true), Usual(true), Usual("DBFCDX"));
        long n = 0;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) n += TRIM(s.FIELDGET(Usual("TITEL")).str()) == titel;
        return n;
    };
    struct Case {
        const char* name;
        std::vector<const char*> target;   // the titles of the target's entries 1, 2, ... ("" none)
        const char* source_title;          // of the source's entry 1; nullptr: as it is
        const char* record_lit;
        std::size_t entries;
    };
    const std::string own = TRIM(record("LBASISLI.DBF", 1)[3].str());
    const Case cases[] = {
        {"LEINS_AV.DBF", {"Werk A", own.c_str()}, nullptr, "     2", 2},
        {"LZWEI_AV.DBF", {"Werk A", "Werk B", "", "Werk D"}, "Werk C", "     3", 4},
    };
    for (const Case& c : cases) {
        if (c.source_title) put("LBASISLI.DBF", 1, {{"TITEL", Usual(c.source_title)}});
        ASSERT_TRUE(copy("L", c.name, {}).written) << c.name;
        const std::string li = path_stem(c.name).substr(0, 6) + "LI.DBF";
        const Array source = record("LBASISLI.DBF", 1);
        for (std::size_t i = 0; i < c.target.size(); ++i) {
            if (*c.target[i] == 0) continue;
            const std::string lit = PADL(std::to_string(i + 1), 6);
            if (c.target[i] == own) {
                Array same = source;
                same[0] = Usual(lit);
                append_row(li, same);
            } else {
                put(li, 0, lit_row(lit.c_str(), "Anders, A.", c.target[i]));
            }
        }
        // Record 6 refers to entry 1.
        ASSERT_TRUE(copy("L", c.name, {6}).written) << c.name;
        EXPECT_EQ(column(c.name, "LIT"), (std::vector<std::string>{c.record_lit})) << c.name;
        EXPECT_EQ(column(li, "LIT").size(), c.entries) << c.name;
        if (c.source_title) {
            EXPECT_EQ(column(li, "TITEL")[3].substr(0, 6), "Werk C");
            EXPECT_EQ(master_count("Werk C"), 1);
            ASSERT_TRUE(copy("L", c.name, {6}).written);
            EXPECT_EQ(column(c.name, "LIT"), (std::vector<std::string>{"     3", "     3"}));
            EXPECT_EQ(master_count("Werk C"), 1);
        }
    }
}

TEST_F(MarkCopy, RefusedTargetsWriteNothingAndStillAskTheMarksQuestion) {
    fs::create_directories(dir.path() / "d" / "ANDERS");
    // The older layout of the system's find table.
    const Usual older = GETBASESTRUCT("KORVAN");
    ASSERT_TRUE(older.is_array());
    {
        DBFILESPEC spec;
        ASSERT_TRUE(spec.CREATE(file("LALT__AV.DBF").string(), *older.array(), "DBFCDX"));
    }
    put("LALT__AV.DBF", 0, {{"ART", Usual("Alt1")}});
    std::ifstream in(file("LALT__AV.DBF"), std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto files = [&] {
        return std::distance(fs::directory_iterator(dir.path() / "d" / "DATEN"), fs::directory_iterator());
    };
    const auto count = files();
    struct Case {
        const char* target;
        unsigned answer;
        std::string box;
    };
    const Case cases[] = {
        {"LZIEL_XX.DBF", 6, "Datensätze kopieren\t"_cp + result_name_message(ResultNameCheck::bad_name, "L") + "\t48"},
        {"..\\ANDERS\\lbasisav.dbf", 6, "Datensätze kopieren\tSuchergebnis kann nicht in die Quelldatei kopiert werden!\t48"_cp},
        {"LALT__AV.DBF", 6, "Datensätze kopieren\tZieldatei LALT__AV hat nicht das Format der Quelldatei!\t48"_cp},
        {"LALT__AV.DBF", 7, "Datensätze kopieren\tZieldatei LALT__AV hat nicht das Format der Quelldatei!\t48"_cp},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        const CopyRunResult r = copy("L", c.target, {1, 2});
        EXPECT_FALSE(r.written) << c.target;
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[boxes.size() - 2], c.box) << c.target;
        EXPECT_EQ(boxes.back(), kMarksQuestion);
    }
    EXPECT_EQ(files(), count);
    EXPECT_TRUE(fs::is_empty(dir.path() / "d" / "ANDERS"));
    std::ifstream again(file("LALT__AV.DBF"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
    EXPECT_TRUE(runtime().ansi);

    // No file chosen: only the question.
    const CopyRunResult none = copy("L", "", {1});
    EXPECT_FALSE(none.written);
    EXPECT_EQ(boxes, std::vector<std::string>{kMarksQuestion});
}

TEST_F(MarkCopy, NoEmptiesTheTargetFirst) {
    ASSERT_TRUE(copy("V", "VZIEL_AV.DBF", {1, 2}).written);
    {
        // The set opened once: its index file stays in INDEX.
        DBKOMPLEX opened;
        ASSERT_TRUE(opened.INIT(Usual(file("VZIEL_AV.DBF").string()), Usual(true), Usual(false), Usual("DBFCDX")));
        opened.CLOSE();
    }
    ASSERT_TRUE(in_index("VZIEL_AV.CDX"));
    answer = 7;
    ASSERT_TRUE(copy("V", "VZIEL_AV.DBF", {5}).written);
    EXPECT_EQ(column("VZIEL_AV.DBF", "REFNR"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(column("VZIEL_NK.DBF", "REFNR"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(column("VZIEL_AD.DBF", "NAMECODE"), (std::vector<std::string>{"MusMa2"}));
    // A bird target with its find table alone is not completed.
    fs::remove(file("VZIEL_NK.DBF"));
    ASSERT_FALSE(copy("V", "VZIEL_AV.DBF", {5}).written);
    EXPECT_EQ(boxes.front(), "Datensätze kopieren\tZieldatei VZIEL_AV oder \r\nVZIEL_NK nicht vorhanden!\t48"_cp);
}

// Only No empties the target: the append question closed without an answer
// (the program ending under it) ends the copy with every file as it was,
// and no question about the marks follows.
TEST_F(MarkCopy, AnAppendQuestionClosedUnansweredChangesNothing) {
    ASSERT_TRUE(copy("V", "VZIEL_AV.DBF", {1, 2}).written);
    const auto before = every_file();
    cleared = 0;
    for (const unsigned closed : {2u, 0u}) {
        answer = closed;
        const CopyRunResult r = copy("V", "VZIEL_AV.DBF", {5});
        EXPECT_FALSE(r.written) << closed;
        EXPECT_TRUE(r.broken_off) << closed;
        EXPECT_EQ(boxes, std::vector<std::string>{"Datensätze kopieren\tJA      - Datensätze anfügen\r\nNEIN - "
                                                  "vorhandene Datensätze werden überschrieben\t36"_cp});
        EXPECT_TRUE(every_file() == before) << closed;
    }
    EXPECT_EQ(cleared, 0);
}

TEST_F(MarkCopy, KvtoolRunsTheCopyOnRecordNumbers) {
    const std::string base = std::string("'") + KV_KVTOOL + "' search copy " + kvtest::shell_quote(dir.path() / "d") + " L LBASISAV ";
    kvtest::RunResult r = kvtest::run(base + "LKOPIE.DBF 1 2 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "Datensätze kopieren\tDatensatzmarkierungen aufheben?\nresult \"LKOP__AV.DBF\"\ncopied 2\n");
    r = kvtest::run(base + "LKOP__AV.DBF 3 --replace 2>&1");
    EXPECT_EQ(r.out,
              "Datensätze kopieren\tJA      - Datensätze anfügen\\r\\nNEIN - vorhandene Datensätze werden überschrieben\n"
              "Datensätze kopieren\tDatensatzmarkierungen aufheben?\nresult \"LKOP__AV.DBF\"\ncopied 1\n");
    EXPECT_EQ(column("LKOP__AV.DBF", "ART").size(), 1u);
}

// A copy cut off while it replaces the target (killed after the old find
// table went aside, and after the new one took its place) is put right by
// the next copy into that set, which says so and then appends.
TEST_F(MarkCopy, ACopyCutOffWhileReplacingIsPutRightByTheNext) {
    const std::string base = std::string("'") + KV_KVTOOL + "' search copy " + kvtest::shell_quote(dir.path() / "d") + " L LBASISAV ";
    for (const int kill_at : {1, 2}) {
        const std::string target = "LKIL" + std::to_string(kill_at) + "_AV.DBF";
        ASSERT_EQ(kvtest::run(base + target + " 1 2 2>&1").exit_code, 0);
        const kvtest::RunResult killed = kvtest::run("KORVAN_IOKILL=rename:" + std::to_string(kill_at) + ":" + target + " " +
                                                     base + target + " 3 2>&1");
        EXPECT_NE(killed.exit_code, 0) << killed.out;
        const kvtest::RunResult next = kvtest::run(base + target + " 4 2>&1");
        EXPECT_EQ(next.exit_code, 0) << next.out;
        // The settling's box comes before the append question.
        EXPECT_EQ(next.out.find("Datensätze kopieren\tJA"), next.out.find("\n") + 1) << next.out;
        const std::size_t records = column(target, "ART").size();
        EXPECT_TRUE(records == 3 || records == 4) << records << killed.out << next.out;
        for (const char* folder : {"DATEN", "INDEX"})
            for (const auto& entry : fs::directory_iterator(dir.path() / "d" / folder))
                EXPECT_NE(UPPER(entry.path().filename().string()).rfind("~KV", 0), 0u) << entry.path();
    }
}

// The records of an observer whose code holds an umlaut bring the address
// once, also when they are copied again into the same set.
TEST_F(MarkCopy, UmlautObserverCodesAreCarriedOnce) {
    const std::string base = std::string("'") + KV_KVTOOL + "' search copy " + kvtest::shell_quote(dir.path() / "d") +
                             " V VBASISAV VKOP1_AV.DBF 4 11 12 13 14 15 29 32 33";
    kvtest::RunResult r = kvtest::run(base + " --replace 2>&1");
    EXPECT_NE(r.out.find("copied 9\n"), std::string::npos) << r.out;
    EXPECT_EQ(count_of("VKOP1_AD.DBF", "NAMECODE", "MülLi1"_cp), 1);
    r = kvtest::run(base + " 2>&1");
    EXPECT_NE(r.out.find("copied 9\n"), std::string::npos) << r.out;
    EXPECT_EQ(column("VKOP1_AV.DBF", "ART").size(), 18u);
    EXPECT_EQ(column("VKOP1_AD.DBF", "NAMECODE"), std::vector<std::string>{"MülLi1"_cp});
}

TEST_F(MarkCopy, BlankNumbersStayBlank) {
    // Cards 1 to 10 with their finds, and finds without a card.
    const CopyRunResult r = copy("V", "VZIEL_AV.DBF", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 36, 37, 38});
    ASSERT_TRUE(r.written) << (errors.empty() ? "" : errors[0]);
    std::vector<std::string> want = stored_numbers("VBASISAV.DBF", {"REFNR"});
    want.erase(want.begin() + 13, want.begin() + 35);
    EXPECT_EQ(stored_numbers("VZIEL_AV.DBF", {"REFNR"}), want);
    EXPECT_EQ(stored_numbers("VZIEL_NK.DBF", {"REFNR"}), stored_numbers("VBASISNK.DBF", {"REFNR"}));
    // The cards are numbered anew; a find without one keeps its blank reference.
    std::vector<bool> without_card = blank_in("VBASISAV.DBF", "REFNR");
    without_card.erase(without_card.begin() + 13, without_card.begin() + 35);
    ASSERT_NE(std::count(without_card.begin(), without_card.end(), true), 0);
    EXPECT_EQ(blank_in("VZIEL_AV.DBF", "REFNR"), without_card);
}

// A write or a move that fails half way leaves every file of the data
// directory byte for byte as it was (the target, new or old, its index file,
// the source), and one box says the failure, naming the file that failed.
struct FailCase {
    const char* name;
    bool existing;      // the target holds records 4 and 5 from an earlier copy
    unsigned answer;    // to the append question: 6 append, 7 empty first
    int fail_at;        // the target's disk fills at the write of the n-th copied record; 0: the placing move fails
    // The file that fills; the memo file at its first write past what it
    // held (the making of a new one), and the failure names it.
    const char* file = "VZIEL_AV.DBF";
};

class MarkCopyFailure : public MarkCopy, public ::testing::WithParamInterface<FailCase> {
protected:
    // Every file of DATEN with its bytes, and those of INDEX but the source's
    // and the master list's (which the copy builds where they are missing).
    std::map<fs::path, std::string> snapshot() const {
        std::map<fs::path, std::string> out;
        for (const char* folder : {"DATEN", "INDEX"})
            for (const auto& entry : fs::directory_iterator(dir.path() / "d" / folder)) {
                const std::string name = UPPER(entry.path().filename().string());
                if (name.rfind("VBASIS", 0) == 0 || name.rfind("DB_", 0) == 0) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                out[entry.path()] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        return out;
    }
    void TearDown() override {
        xbase::set_write_fault({});
        xbase::set_io_fault({});
        MarkCopy::TearDown();
    }
};

TEST_P(MarkCopyFailure, LeavesTheTargetAsItWas) {
    const FailCase& c = GetParam();
    const std::vector<long> marks = {1, 2, 3};
    long held = 0;
    if (c.existing) {
        ASSERT_TRUE(copy("V", "VZIEL_AV.DBF", {4, 5}).written);
        DBKOMPLEX opened;   // the set opened once: its index file is in INDEX
        ASSERT_TRUE(opened.INIT(Usual(file("VZIEL_AV.DBF").string()), Usual(true), Usual(false), Usual("DBFCDX")));
        opened.CLOSE();
        ASSERT_TRUE(in_index("VZIEL_AV.CDX"));
        held = 2;
    }
    answer = c.answer;
    errors.clear();
    error_lines.clear();
    cleared = 0;
    const std::map<fs::path, std::string> before = snapshot();
    // The header and record length of the target's find table are the source's.
    std::ifstream head(file("VBASISAV.DBF"), std::ios::binary);
    unsigned char h[12] = {};
    head.read(reinterpret_cast<char*>(h), sizeof h);
    const uint64_t header = h[8] | (h[9] << 8), length = h[10] | (h[11] << 8);
    const uint64_t kept = c.answer == 6 ? static_cast<uint64_t>(held) : 0;
    const bool memo = std::string(c.file).ends_with(".FPT");
    const uint64_t full = memo ? (kept > 0 ? fs::file_size(file(c.file)) : 0)
                               : header + (kept + static_cast<uint64_t>(c.fail_at) - 1) * length;
    int fired = 0;
    if (c.fail_at > 0) {
        xbase::set_write_fault([&](const fs::path& p, uint64_t) {
            const std::string name = UPPER(p.filename().string());
            if (name.find(c.file) == std::string::npos) return 0;
            std::error_code ec;
            if (fs::file_size(p, ec) < full) return 0;
            ++fired;
            return ENOSPC;
        });
    } else {
        xbase::set_io_fault([&](xbase::IoCall call, const fs::path&, const fs::path& to) {
            // Only the first: the old file then goes back to its place.
            if (call != xbase::IoCall::rename || UPPER(to.filename().string()) != "VZIEL_AV.DBF" || fired > 0) return 0;
            ++fired;
            return EIO;
        });
    }
    const CopyRunResult r = copy("V", "VZIEL_AV.DBF", marks);
    xbase::set_write_fault({});
    xbase::set_io_fault({});
    EXPECT_GT(fired, 0);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.copied, 0);
    // One box: the handler's for a failed write, the copy's own for a failed move.
    std::vector<std::string> said = boxes;
    if (c.existing) {
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), "Datensätze kopieren\tJA      - Datensätze anfügen\r\nNEIN - vorhandene Datensätze werden überschrieben\t36"_cp);
        said.erase(said.begin());
    }
    // No question about the marks of a copy that was not made.
    EXPECT_EQ(std::count(said.begin(), said.end(), kMarksQuestion), 0);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(errors.size() + said.size(), 1u) << (said.empty() ? "" : said[0]);
    EXPECT_EQ(said.size(), c.fail_at > 0 ? 0u : 1u);
    const std::string failure = said.empty() ? (error_lines.empty() ? "" : error_lines[0]) : said[0];
    EXPECT_NE(failure.find(c.file), std::string::npos) << failure;
    const std::map<fs::path, std::string> after = snapshot();
    std::vector<fs::path> names_before, names_after;
    for (const auto& [path, bytes] : before) names_before.push_back(path);
    for (const auto& [path, bytes] : after) names_after.push_back(path);
    EXPECT_EQ(names_after, names_before);
    for (const auto& [path, bytes] : before) {
        const auto now = after.find(path);
        EXPECT_TRUE(now != after.end() && now->second == bytes) << path;
    }
    EXPECT_TRUE(runtime().ansi);

    // The same copy without the fault then gives the whole target.
    const CopyRunResult again = copy("V", "VZIEL_AV.DBF", marks);
    ASSERT_TRUE(again.written) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(again.copied, 3);
    EXPECT_EQ(column("VZIEL_AV.DBF", "ART").size(), kept + 3);
    for (const auto& entry : fs::directory_iterator(dir.path() / "d" / "DATEN"))
        EXPECT_NE(UPPER(entry.path().filename().string()).rfind("~KV", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkCopyFailure,
    ::testing::Values(FailCase{"NewAtFirst", false, 6, 1}, FailCase{"NewAtLater", false, 6, 2},
                      FailCase{"AppendAtFirst", true, 6, 1}, FailCase{"AppendAtLater", true, 6, 3},
                      FailCase{"EmptiedAtFirst", true, 7, 1}, FailCase{"EmptiedAtLater", true, 7, 2},
                      FailCase{"AppendPlacing", true, 6, 0}, FailCase{"NewPlacing", false, 6, 0},
                      FailCase{"NewMemo", false, 6, 1, "VZIEL_AV.FPT"}, FailCase{"AppendMemo", true, 6, 1, "VZIEL_AV.FPT"},
                      FailCase{"EmptiedMemo", true, 7, 1, "VZIEL_AV.FPT"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The copy from the dialog of the real program: a copy whose target write
// fails says so in its one box and asks nothing about the marks; a copy that
// is made asks about them.
struct ScriptCopy {
    const char* name;
    bool existing;   // the target holds record 1 from an earlier copy (the append question: Ja)
    const char* fails;   // the file of the target whose first write fails (an I/O error); nullptr: none
};

class MarkCopyScript : public kvtest::DemoSuite, public ::testing::WithParamInterface<ScriptCopy> {};

TEST_P(MarkCopyScript, AFailedCopyGivesItsBoxAndNoQuestionAboutTheMarks) {
    const ScriptCopy& c = GetParam();
    const fs::path home = folder() / "home";
    kvtest::copy_demo(data(), home);
    const std::string tool = std::string("'") + KV_KVTOOL + "' ";
    kvtest::run(tool + "ini set " + kvtest::shell_quote(home / "KORVAN.INI") + " Setup Artengruppe L");
    const fs::path target = home / "DATEN" / "LZIEL_AV.DBF";
    if (c.existing) {
        ASSERT_EQ(kvtest::run(tool + "search copy " + kvtest::shell_quote(home) + " L LBASISAV LZIEL_AV.DBF 1").exit_code, 0);
    }
    const std::string before = c.existing ? kvtest::read_file(target) : std::string();
    std::map<std::string, std::string> env = {{"KORVAN_FILEANSWER", target.string()}, {"KORVAN_BOXANSWER", "6,6"}};
    // The target is written under its work name beside its place.
    if (c.fails) env["KORVAN_IOFAULT"] = std::string("write:1:~kv") + c.fails;
    const kvtest::Played o = kvtest::play_korvan(
        home, folder() / "run",
        "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nmenu DLGKOMPLEX\nclick PSHKOPIE\n"
        "key Space\nkey Space\nclick PSHKOPIEREN\nsnap\nclick PSHCANCEL\nclick PSHABBRECHEN\nquit\n",
        env);
    ASSERT_EQ(o.exit_code, 0) << o.out << o.boxes;
    const auto snaps = kvtest::snap_blocks(o.snaps);
    ASSERT_EQ(snaps.size(), 1u) << o.snaps;
    EXPECT_EQ(snaps[0][0].rfind("window DLGDSKOPIE ", 0), 0u) << snaps[0][0];
    std::vector<std::string> said = kvtest::text_lines(o.boxes);
    const std::string append = "Datensätze kopieren\tJA      - Datensätze anfügen\\r\\nNEIN - vorhandene Datensätze werden "
                               "überschrieben\t36";
    if (c.existing) {
        ASSERT_FALSE(said.empty()) << o.boxes;
        EXPECT_EQ(said.front(), append);
        said.erase(said.begin());
    }
    ASSERT_EQ(said.size(), 1u) << o.boxes;
    if (c.fails) {
        EXPECT_EQ(said[0].rfind("Datensätze kopieren\t", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.fails), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("E/A-Gerätefehler"), std::string::npos) << said[0];
        if (c.existing) {
            EXPECT_EQ(kvtest::read_file(target), before);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    } else {
        EXPECT_EQ(said[0], "Datensätze kopieren\tDatensatzmarkierungen aufheben?\t36");
        EXPECT_NE(kvtest::read_file(target), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkCopyScript,
                         ::testing::Values(ScriptCopy{"NewTargetFails", false, "LZIEL_AV.DBF"},
                                           ScriptCopy{"AppendFails", true, "LZIEL_AV.DBF"},
                                           ScriptCopy{"NewMemoFails", false, "LZIEL_AV.FPT"},
                                           ScriptCopy{"NewTargetWritten", false, nullptr}),
                         [](const ::testing::TestParamInfo<ScriptCopy>& info) { return std::string(info.param.name); });

} // namespace
