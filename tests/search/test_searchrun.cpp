// The search run of the complex search on a copy of the demo data: the
// result name, the walk into a result set (birds with renumbered nest
// cards), the cancel and the driving order's scope on umlauts.
#include <filesystem>
#include <map>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "data/mydbserver.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/osfile.h"
#include "search/searchrun.h"
#include "democopy.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

TEST(ResultName, IsNormalisedAndChecked) {
    struct Case {
        const char* group;
        const char* typed;
        const char* normalised;
        ResultNameCheck check;
    };
    const Case cases[] = {
        {"L", "\\D\\DATEN\\LWALDAV.DBF", "\\D\\DATEN\\LWALD_AV.DBF", ResultNameCheck::ok},
        {"L", "\\D\\DATEN\\LAB", "\\D\\DATEN\\L_____AV.DBF", ResultNameCheck::ok},
        {"L", "\\D\\DATEN\\LERGEB.DBF", "\\D\\DATEN\\LERG__AV.DBF", ResultNameCheck::ok},
        {"L", "\\D\\DATEN\\LWALD_XX.DBF", "\\D\\DATEN\\LWALD_XX.DBF", ResultNameCheck::bad_name},
        {"F", "\\D\\DATEN\\fwald_av.dbf", "\\D\\DATEN\\fwald_av.DBF", ResultNameCheck::ok},
        {"L", "\\D\\DATEN\\LWALDXAVQ.DBF", "\\D\\DATEN\\LWALDXAVQ.DBF", ResultNameCheck::bad_name},
        {"L", "\\D\\DATEN\\FWALD_AV.DBF", "\\D\\DATEN\\FWALD_AV.DBF", ResultNameCheck::bad_name},
        {"L", "\\ANDERS\\lbasisav.DBF", "\\ANDERS\\lbasisav.DBF", ResultNameCheck::same_file},
    };
    for (const Case& c : cases) {
        const std::string name = normalise_result_name(c.typed, c.group);
        EXPECT_EQ(name, c.normalised) << c.typed;
        EXPECT_EQ(check_result_name("\\D\\DATEN\\LBASISAV.DBF", name, c.group), c.check) << c.typed;
    }
    // A name of the wrong shape: what a name of the group looks like.
    EXPECT_EQ(result_name_message(ResultNameCheck::bad_name, "v"),
              "Dateiname überprüfen!\r\nDer Name beginnt mit V, endet mit AV und hat höchstens acht Zeichen, "
              "z. B. VFUND_AV."_cp);
    EXPECT_EQ(result_name_message(ResultNameCheck::same_file, "L"),
              "Suchergebnis kann nicht in die Quelldatei kopiert werden!");
}

TEST(DrivingOrder, FollowsTheCriteria) {
    struct Case {
        std::vector<std::pair<const char*, Usual>> set;
        bool window;
        SearchCorners corners;
        std::string expected;
    };
    const SearchCorners none{};
    const SearchCorners left_right{3560000, 5970000, 3575000, 5960000};
    const SearchCorners right_left{3575000, 5970000, 3560000, 5960000};
    const Case cases[] = {
        {{{"QUADR", Usual("18*")}}, false, none, "order QUA_LOKAL scope \"18\""},
        {{{"QUADR", Usual("18*")}, {"CHKQUADR", Usual(true)}}, false, none, "order QUA_LOKAL scope none"},
        {{{"QUADR", Usual("*813")}}, false, none, "order QUA_LOKAL scope \"\""},
        {{{"QUADR", Usual("2125-23")}}, false, none, "order QUA_LOKAL scope \"2125-23\""},
        {{{"ART", Usual("AB*")}}, false, none, "order ART scope none"},
        {{{"ART", Usual("Kreu")}, {"CHKART", Usual(true)}}, false, none, "order ART scope none"},
        {{{"ART", Usual("Kreu")}, {"QUADR", Usual("18*")}}, false, none, "order ART scope \"Kreu\""},
        {{{"ORTSNAME", Usual("Kiel")}}, false, none, "order ORTSNAME scope \"Kiel\""},
        // A "?" is a wildcard as well: the index narrows only by what stands before it.
        {{{"ORTSNAME", Usual("Ki?l")}}, false, none, "order ORTSNAME scope none"},
        {{{"ART", Usual("Kr?u")}}, false, none, "order ART scope none"},
        {{{"QUADR", Usual("18?2*")}}, false, none, "order QUA_LOKAL scope \"18\""},
        {{{"ORTLOKAL", Usual("*Moor*")}}, false, none, "order natural scope none"},
        {{{"ART", Usual("Kreu")}}, true, left_right, "order GK_R scope 3560000,3575000"},
        {{{"ART", Usual("Kreu")}}, true, right_left, "order GK_R scope 3560000,3575000"},
        // A corner of 0 is no window: the next case decides.
        {{{"ART", Usual("Kreu")}}, true, SearchCorners{0, 6025000, 3575000, 6019000}, "order ART scope \"Kreu\""},
        {{}, true, SearchCorners{3560000, 6025000, 3575000, 0}, "order natural scope none"},
    };
    for (const Case& c : cases) {
        ObjectPtr criteria = make_search_criteria();
        for (const auto& [name, value] : c.set) ivar_put(*criteria, name, value);
        EXPECT_EQ(choose_driving_order(*criteria, c.window, c.corners).describe(), c.expected) << c.expected;
    }
    // An umlaut stays as typed: the engine converts it for an OEM table.
    ObjectPtr criteria = make_search_criteria();
    ivar_put(*criteria, "ORTSNAME", Usual("Plön"_cp));
    const DrivingOrder umlaut = choose_driving_order(*criteria, false, none);
    ASSERT_TRUE(umlaut.scope.has_value());
    EXPECT_EQ(umlaut.scope->str(), "Plön"_cp);
}

// A run in-process on a copy of the demo data directory.
class SearchRun : public kvtest::DemoCopy {
protected:
    void SetUp() override {
        kvtest::DemoCopy::SetUp();
        io.box = [this](const std::string& caption, const std::string& text, unsigned style) {
            return box(caption, text, style);
        };
    }

    SearchRunResult run(const std::string& group, const std::string& result,
                        const std::vector<std::pair<const char*, Usual>>& set) {
        criteria = make_search_criteria();
        for (const auto& [name, value] : set) ivar_put(*criteria, name, value);
        const std::string stem = group + "BASIS";
        SearchRunSource source{data_dir + "\\DATEN\\" + stem + "AV.DBF", stem + "NK.DBF", stem};
        return run_search(group, data_dir, source, data_dir + "\\DATEN\\" + result, *criteria, false, io);
    }
    void put(const std::string& table, long recno, const char* field, const Usual& value) {
        DBSERVER s(Usual(file(table).string()), Usual(true), Usual(false), Usual("DBFCDX"));
        ASSERT_TRUE(s.GOTO(recno));
        ASSERT_TRUE(s.RLOCK());
        s.FIELDPUT(Usual(field), value);
        s.COMMIT();
        s.CLOSE();
    }

    ObjectPtr criteria;
    SearchRunIo io;
};

TEST_F(SearchRun, AmphibianHitsWithTheirObserversAndLiterature) {
    const SearchRunResult r = run("L", "LERGEB.DBF", {{"ART", Usual("Kreu")}});
    ASSERT_TRUE(r.written) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(path_file(r.result_path), "LERG__AV.DBF");
    EXPECT_EQ(r.hits, 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Komplexe Suche\t         3  Datensätze gefunden!\t64"_cp);
    // Field for field the source's records 13, 14 and 15.
    DBSERVER source(Usual(file("LBASISAV.DBF").string()), Usual(true), Usual(true), Usual("DBFCDX"));
    DBSERVER result(Usual(file("LERG__AV.DBF").string()), Usual(true), Usual(true), Usual("DBFCDX"));
    ASSERT_EQ(result.LASTREC(), 3);
    long recno = 13;
    for (result.GOTOP(); !result.EOF_(); result.SKIP(1), ++recno) {
        source.GOTO(recno);
        EXPECT_EQ(GETALLFIELDS(result), GETALLFIELDS(source)) << recno;
    }
    EXPECT_EQ(column("LERG__AV.DBF", "LIT")[2], "     2");
    std::vector<std::string> codes = column("LERG__AD.DBF", "NAMECODE");
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"MusMa1", "TesTo1"}));
    EXPECT_EQ(column("LERG__LI.DBF", "LIT"), (std::vector<std::string>{"     2"}));
    for (const char* gone : {"LERG__AV.CDX", "LERG__AD.CDX", "LERG__LI.CDX"})
        EXPECT_FALSE(fs::exists(dir.path() / "d" / "INDEX" / gone)) << gone;
    // Nothing of the work: no work name, no temporary order.
    for (const char* folder : {"INDEX", "DATEN"})
        for (const auto& e : fs::directory_iterator(dir.path() / "d" / folder)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind("~", 0) != 0 && name.rfind("ziel", 0) != 0) << name;
        }
}

TEST_F(SearchRun, RefusedNamesWriteNothing) {
    const auto before = std::distance(fs::directory_iterator(dir.path() / "d" / "DATEN"), fs::directory_iterator());
    fs::create_directories(dir.path() / "d" / "ANDERS");
    for (const char* name : {"LWALD_XX.DBF", "LWALDXAVQ.DBF"}) {
        boxes.clear();
        const SearchRunResult r = run("L", name, {{"ART", Usual("Kreu")}});
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.result_path, "");
        EXPECT_EQ(boxes, (std::vector<std::string>{"Komplexe Suche\t"_cp + result_name_message(ResultNameCheck::bad_name, "L") +
                                                   "\t48"}))
            << name;
        EXPECT_TRUE(r.refused) << name;
    }
    boxes.clear();
    const SearchRunResult r = run("L", "..\\ANDERS\\LBASISAV.DBF", {{"ART", Usual("Kreu")}});
    EXPECT_FALSE(r.written);
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"Komplexe Suche\tSuchergebnis kann nicht in die Quelldatei kopiert werden!\t48"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "d" / "DATEN"), fs::directory_iterator()), before);
    EXPECT_TRUE(fs::is_empty(dir.path() / "d" / "ANDERS"));
}

TEST_F(SearchRun, BirdCardsAreRenumberedAfterTheResultsHighestReference) {
    // A first run makes the result; its highest reference then is 40.
    ASSERT_TRUE(run("V", "VERG__AV.DBF", {{"ART", Usual("Wsto")}}).written);
    ASSERT_EQ(column("VERG__AV.DBF", "REFNR"), (std::vector<std::string>{"1", "2"}));
    put("VERG__AV.DBF", 2, "REFNR", Usual(40L));
    put("VERG__NK.DBF", 2, "REFNR", Usual(40L));
    // Plön: records 1, 2 and 36; 2 points at a card that is missing, 36 at card 3.
    put("VBASISAV.DBF", 2, "REFNR", Usual(99L));
    put("VBASISAV.DBF", 36, "REFNR", Usual(3L));
    boxes.clear();
    const SearchRunResult r = run("V", "VERG__AV.DBF", {{"ORTSNAME", Usual("Plön"_cp)}});
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.hits, 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Komplexe Suche\tJA      - Datensätze anfügen\r\nNEIN - vorhandene Datensätze werden überschrieben\t36"_cp);
    EXPECT_EQ(column("VERG__AV.DBF", "REFNR"), (std::vector<std::string>{"1", "40", "41", "0", "42"}));
    EXPECT_EQ(column("VERG__NK.DBF", "REFNR"), (std::vector<std::string>{"1", "40", "41", "42"}));
    // The carried cards are those of the source's cards 1 and 3.
    EXPECT_EQ(column("VERG__NK.DBF", "HORSTNR")[2], column("VBASISNK.DBF", "HORSTNR")[0]);
    EXPECT_EQ(column("VERG__NK.DBF", "HORSTNR")[3], column("VBASISNK.DBF", "HORSTNR")[2]);
}

TEST_F(SearchRun, BirdResultWithoutItsNestTableIsCompletedOnYes) {
    ASSERT_TRUE(run("V", "VERG__AV.DBF", {{"ART", Usual("Wsto")}}).written);
    fs::remove(file("VERG__NK.DBF"));
    boxes.clear();
    ASSERT_TRUE(run("V", "VERG__AV.DBF", {{"ART", Usual("Kran")}}).written);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(column("VERG__AV.DBF", "ART"), (std::vector<std::string>{"Wsto", "Wsto", "Kran"}));
    EXPECT_EQ(column("VERG__NK.DBF", "REFNR"), (std::vector<std::string>{"3"}));
}

TEST_F(SearchRun, NoReplacesTheResultSet) {
    ASSERT_TRUE(run("L", "LERG__AV.DBF", {{"ART", Usual("Kreu")}}).written);
    answer = 7;
    ASSERT_TRUE(run("L", "LERG__AV.DBF", {{"ART", Usual("Kreu")}, {"ORTSNAME", Usual("Geesthacht")}}).written);
    EXPECT_EQ(column("LERG__AV.DBF", "ORTSNAME").size(), 1u);
}

// Only No replaces the result set: the question closed without an answer
// (the program ending under it) writes nothing and keeps the name out of the result.
TEST_F(SearchRun, AnAppendQuestionClosedUnansweredChangesNothing) {
    ASSERT_TRUE(run("V", "VERG__AV.DBF", {{"ART", Usual("Wsto")}}).written);
    const auto before = every_file();
    for (const unsigned closed : {2u, 0u}) {
        answer = closed;
        boxes.clear();
        const SearchRunResult r = run("V", "VERG__AV.DBF", {{"ART", Usual("Kran")}});
        EXPECT_FALSE(r.written) << closed;
        EXPECT_TRUE(r.refused) << closed;
        EXPECT_EQ(r.result_path, "") << closed;
        EXPECT_EQ(boxes, std::vector<std::string>{"Komplexe Suche\tJA      - Datensätze anfügen\r\nNEIN - vorhandene "
                                                  "Datensätze werden überschrieben\t36"_cp});
        EXPECT_TRUE(every_file() == before) << closed;
    }
}

TEST_F(SearchRun, CancelStopsTheWalkButNotTheCompanionPass) {
    io.cancel = [](long visited) { return visited >= 2; };
    const SearchRunResult r = run("L", "LERG__AV.DBF", {{"ART", Usual("Kreu")}});
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.hits, 2);
    EXPECT_EQ(boxes.back(), "Komplexe Suche\t         2  Datensätze gefunden!\t64"_cp);
    EXPECT_EQ(column("LERG__AV.DBF", "ART").size(), 2u);
    EXPECT_EQ(column("LERG__AD.DBF", "NAMECODE"), (std::vector<std::string>{"MusMa1"}));
}

TEST_F(SearchRun, UmlautScopeFindsWhatTheTestFinds) {
    std::string seen;
    io.order_chosen = [&](const DrivingOrder& o) { seen = o.describe(); };
    const SearchRunResult r = run("V", "VPLOE_AV.DBF", {{"ORTSNAME", Usual("Plön"_cp)}});
    ASSERT_TRUE(r.written);
    EXPECT_EQ(seen.substr(0, 14), "order ORTSNAME");
    EXPECT_EQ(r.hits, 3);
}

TEST_F(SearchRun, BlankNumbersStayBlank) {
    // Every record of each set, the birds with their cards.
    ASSERT_TRUE(run("S", "SERG__AV.DBF", {}).written);
    EXPECT_EQ(stored_numbers("SERG__AV.DBF"), stored_numbers("SBASISAV.DBF"));
    EXPECT_NE(stored_numbers("SERG__AV.DBF")[0].find("MAENNL=\"    \""), std::string::npos) << stored_numbers("SERG__AV.DBF")[0];
    ASSERT_TRUE(run("V", "VERG__AV.DBF", {}).written);
    EXPECT_EQ(stored_numbers("VERG__AV.DBF", {"REFNR"}), stored_numbers("VBASISAV.DBF", {"REFNR"}));
    EXPECT_EQ(stored_numbers("VERG__NK.DBF", {"REFNR"}), stored_numbers("VBASISNK.DBF", {"REFNR"}));
    // The cards are numbered anew; a find without one keeps its blank reference.
    const std::vector<bool> without_card = blank_in("VBASISAV.DBF", "REFNR");
    ASSERT_NE(std::count(without_card.begin(), without_card.end(), true), 0);
    EXPECT_EQ(blank_in("VERG__AV.DBF", "REFNR"), without_card);
}

// A failed write (the file-size limit of a child process standing in for a
// full disk) at any step of the run leaves every folder of the data
// directory as it was, tells the one failure and no success.
TEST_F(SearchRun, AFailedWriteLeavesTheDiskAsItWas) {
    // The set's own index files are there from a first run, as after any opening.
    ASSERT_TRUE(run("V", "VERG__AV.DBF", {{"ART", Usual("Wsto")}}).written);
    const fs::path root = dir.path() / "d";
    const auto listing = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            std::string line = fs::relative(e.path(), root).string();
            // The result set's bytes, not only its names.
            if (e.is_regular_file() && line.find("VERG__") != std::string::npos)
                line += " " + std::to_string(std::hash<std::string>{}(kvtest::read_file(e.path())));
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = listing();
    struct Case {
        const char* result;
        unsigned answer;   // to the append question: 6 appends, 7 replaces
        long limit;        // bytes a file may reach; 0: the program ends half way through the error handler
        // Else the disk fills at the first write of this file (a memo file's:
        // its making on a new or replaced set), and the failure names it.
        const char* full = nullptr;
    };
    // Limits below the sizes of the tables written, the copies of the
    // appended-to set and the index files, so that each step fails in turn.
    const Case cases[] = {{"VNEU__AV.DBF", 6, 300},  {"VNEU__AV.DBF", 6, 1100},  {"VNEU__AV.DBF", 6, 1300},
                          {"VNEU__AV.DBF", 6, 2600}, {"VNEU__AV.DBF", 6, 6000},  {"VNEU__AV.DBF", 6, 10000},
                          {"VERG__AV.DBF", 6, 300},  {"VERG__AV.DBF", 6, 2600}, {"VERG__AV.DBF", 6, 10000},
                          {"VERG__AV.DBF", 7, 2600}, {"VERG__AV.DBF", 7, 10000}, {"VNEU__AV.DBF", 6, 0},
                          {"VERG__AV.DBF", 6, 0},    {"VNEU__AV.DBF", 6, -1, "VNEU__AV.FPT"},
                          {"VERG__AV.DBF", 7, -1, "VERG__AV.FPT"}, {"VERG__AV.DBF", 6, -1, "VERG__AV.FPT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.result) + " " + std::to_string(c.answer) + " " + std::to_string(c.limit));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
            if (c.limit > 0) ::setrlimit(RLIMIT_FSIZE, &limit);
            if (c.full) xbase::set_write_fault([&](const fs::path& p, uint64_t) {
                return UPPER(p.filename().string()).find(c.full) == std::string::npos ? 0 : ENOSPC;
            });
            // As the error handler's abort ends the program: the close hooks, then the exit.
            if (c.limit == 0) io.cancel = [](long visited) {
                if (visited == 20) {
                    run_close_hooks();
                    ::_exit(0);
                }
                return false;
            };
            answer = c.answer;
            errors.clear();
            error_lines.clear();
            boxes.clear();
            // Every record: the results outgrow the limits.
            const SearchRunResult r = run("V", c.result, {});
            // 0: failed with one error (or one box of its own, naming the file
            // and the cause) and no report; 1: written; 2: more or fewer; 3: a
            // report; 4: the file that filled not named.
            const bool reported = !boxes.empty() && boxes.back().find("gefunden") != std::string::npos;
            const auto stops = std::count_if(boxes.begin(), boxes.end(), [](const std::string& b) {
                return b.size() > 3 && b.compare(b.size() - 3, 3, "\t16") == 0;
            });
            const std::string said = error_lines.empty() ? (boxes.empty() ? "" : boxes.back()) : error_lines[0];
            for (const std::string& e : error_lines) std::fprintf(stderr, "%s\n", e.c_str());
            for (const std::string& b : boxes) std::fprintf(stderr, "%s\n", b.c_str());
            int code = r.written ? 1 : errors.size() + static_cast<std::size_t>(stops) != 1 ? 2 : reported ? 3 : 0;
            if (code == 0 && c.full && said.find(c.full) == std::string::npos) code = 4;
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the run aborted";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::vector<std::string> now = listing();
        std::vector<std::string> differing;
        std::set_symmetric_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(differing));
        EXPECT_EQ(differing, std::vector<std::string>{});
        EXPECT_TRUE(runtime().ansi);
    }
}

} // namespace

namespace {

// The order table through kvtool: its first line names the order and the scope.
TEST_F(SearchRun, KvtoolPrintsTheChosenOrder) {
    const std::string base = std::string("'") + KV_KVTOOL + "' search run " + kvtest::shell_quote(dir.path() / "d") +
                              " L LBASISAV LQUA__AV.DBF ";
    struct Case {
        const char* args;
        const char* first_line;
    };
    const Case cases[] = {
        {"QUADR='18*'", "order QUA_LOKAL scope \"18\""},
        {"QUADR='18*' CHK=QUADR", "order QUA_LOKAL scope none"},
        {"QUADR='*813'", "order QUA_LOKAL scope \"\""},
        {"ART='AB*'", "order ART scope none"},
        {"ART=Kreu WINDOW=3560000,5970000,3575000,5960000", "order GK_R scope 3560000,3575000"},
        {"ART=Kreu WINDOW=0,6025000,3575000,6019000", "order ART scope \"Kreu\""},
    };
    for (const Case& c : cases) {
        const kvtest::RunResult r = kvtest::run(base + c.args + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << r.out;
    }
    // A "?" finds what the name itself finds.
    for (const char* name : {"Kiel", "Ki?l", "K??l", "?iel"}) {
        const kvtest::RunResult r = kvtest::run(base + "ORTSNAME='" + name + "' --replace 2>&1");
        EXPECT_NE(r.out.find("hits 3\n"), std::string::npos) << name << "\n" << r.out;
    }
    // Corners right to left find what left to right finds.
    const kvtest::RunResult lr = kvtest::run(base + "WINDOW=3560000,5970000,3575000,5960000 --replace 2>&1");
    const kvtest::RunResult rl = kvtest::run(base + "WINDOW=3575000,5960000,3560000,5970000 --replace 2>&1");
    EXPECT_NE(lr.out.find("hits 2\n"), std::string::npos) << lr.out;
    EXPECT_EQ(rl.out.substr(rl.out.find('\n')), lr.out.substr(lr.out.find('\n')));
}

// An observer code with an umlaut is carried once however often the run
// meets it, and is not carried again when appending.
TEST_F(SearchRun, UmlautObserverCodesAreCarriedOnce) {
    const std::string base = std::string("'") + KV_KVTOOL + "' search run " + kvtest::shell_quote(dir.path() / "d") +
                             " V VBASISAV.DBF VSUC3_AV.DBF BEOBACHT=M\xC3\xBClLi1";
    kvtest::RunResult r = kvtest::run(base + " --replace 2>&1");
    EXPECT_NE(r.out.find("hits 9\n"), std::string::npos) << r.out;
    EXPECT_EQ(count_of("VSUC3_AD.DBF", "NAMECODE", "MülLi1"_cp), 1);
    for (int i = 0; i < 2; ++i) {
        r = kvtest::run(base + " 2>&1");
        EXPECT_NE(r.out.find("hits 9\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(column("VSUC3_AV.DBF", "ART").size(), 27u);
    EXPECT_EQ(column("VSUC3_AD.DBF", "NAMECODE"), std::vector<std::string>{"MülLi1"_cp});
}

} // namespace
