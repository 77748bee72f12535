// The report engine's report: report files, tables bound by alias, and the
// bands a walk over the records produces (traced through kvtool).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/gui/messagebox.h"
#include "platform/report/reportfile.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbftable.h"
#include "support/tempdir.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kv::Array;
using kv::Usual;

const std::string kvtool = KV_KVTOOL;

using kvtest::shell_quote;

// A grouped report over the find records with a lookup into the same file.
const char* const kGrouped = R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "DATEN\\VBASISAV.DBF"}, {"alias": "VLEHRGAV", "path": "DATEN\\VBASISAV.DBF"}],
 "relations": [{"child": "VLEHRGAV", "parent_key": "6 - REFNR", "child_key": "REFNR"}],
 "groups": [{"expression": "ORTSNAME", "header": {"objects": [{"type": "field", "expression": "ORTSNAME"}]},
             "footer": {"objects": [{"type": "aggregate", "function": "count"}]}}],
 "variables": [{"name": "Ueberschrift"}],
 "bands": {"title": {"objects": [{"type": "text", "text": "Fundorte"}, {"type": "field", "expression": "Ueberschrift"}]},
           "detail": {"objects": [{"type": "field", "expression": "RECNO()"}, {"type": "field", "expression": "VLEHRGAV->REFNR"}]},
           "summary": {"objects": [{"type": "aggregate", "function": "count"}]}}})J";

// The tests reach the report engine in two ways: through kvtool in a process of its own, whose
// output is compared as text, and through RPREPORT or the parser in this process, where error
// boxes are collected in boxes. Both work on the files SetUp puts into the temporary folder.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::set_box_answerer([this](const kv::BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return kv::default_reply(r.style);
        });
        // Nearly all expected traces rest on this table: records 1, 3 and 5 are "Au", 2 and 4 are
        // "Bach", and REFNR equals the record number.
        make_table("T.DBF", {"Au", "Bach", "Au", "Bach", "Au"});
        kvtest::write_file(tmp / "r.RP1", kGrouped);
    }
    void TearDown() override { kv::set_box_answerer(nullptr); }
    // A table with ORTSNAME and REFNR 1..n.
    void make_table(const std::string& name, const std::vector<std::string>& places) {
        // The layout and the data go through fixed file names, so a second call overwrites them.
        // The finished tables stay apart because each has its own name.
        kvtest::write_file(tmp / "layouts.csv", "DBF,CSV,NR,NAME,TYP,BREITE,DEZ\r\nX,x.csv,1,ORTSNAME,C,35,0\r\nX,x.csv,2,REFNR,N,7,0\r\n");
        std::string csv = "ORTSNAME,REFNR\r\n";
        for (std::size_t i = 0; i < places.size(); ++i) csv += places[i] + "," + std::to_string(i + 1) + "\r\n";
        kvtest::write_file(tmp / "x.csv", csv);
        // A fatal assertion in a helper leaves just the helper. The test itself would go on
        // without its table and fail later at its trace.
        auto r = kvtest::run(kvtool + " dbf make " + shell_quote(tmp / "layouts.csv") + " X " + shell_quote(tmp / "x.csv") + " " + shell_quote(tmp / name) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    // Running inside the temporary folder lets reports and options name tables by relative paths
    // such as T. Error output is merged into out, so messages can be searched there too.
    kvtest::RunResult trace(const std::string& file, const std::string& args) {
        return kvtest::run("cd " + shell_quote(tmp.path()) + " && " + kvtool + " report trace " + file + " " + args + " 2>&1");
    }
    // Builds the shape RPREPORT takes for its aliases: an array of two-element arrays, alias
    // first, then path.
    Array alias_map(std::vector<std::pair<std::string, std::string>> pairs) {
        Array out;
        for (auto& [a, p] : pairs) out.emplace_back(Array{Usual(a), Usual(p)});
        return out;
    }

    kvtest::TempDir tmp;
    std::vector<std::string> boxes;
};

TEST_F(ReportTest, WalksGroupsFiltersAndVariablesAsTraced) {
    struct Case {
        const char* args;
        const char* out;
    };
    // A trace line holds the band's kind, a number (the record, or the group's level) and the
    // printed texts. With the relation 6 - REFNR, record 1 looks up 5 and record 4 looks up 2.
    // Grouping brings the records into the order 1, 3, 5, 2, 4. The second case also binds an
    // alias and a file name written in lower case. The third shows that title and summary still
    // come when no record passes, with a count of 0. In the last, naming the variable again
    // without a value empties it.
    const Case cases[] = {
        {"--alias VBASISAV=T --alias VLEHRGAV=T",
         "title 0 \"Fundorte\" \"\"\ngroup 1 \"Au\"\ndetail 1 \"1\" \"5\"\ndetail 3 \"3\" \"3\"\ndetail 5 \"5\" \"1\"\n"
         "footer 1 \"3\"\ngroup 1 \"Bach\"\ndetail 2 \"2\" \"4\"\ndetail 4 \"4\" \"2\"\nfooter 1 \"2\"\nsummary 0 \"5\"\n"},
        // The record print: exactly the start record.
        {"--alias VBASISAV=T --alias vlehrgav=t.dbf --filter ' Recno() = 4' --startrec 4",
         "title 0 \"Fundorte\" \"\"\ngroup 1 \"Bach\"\ndetail 4 \"4\" \"2\"\nfooter 1 \"1\"\nsummary 0 \"1\"\n"},
        {"--alias VBASISAV=T --alias VLEHRGAV=T --filter 'ORTSNAME = \"Zz\"' --var Ueberschrift=Kartierung",
         "title 0 \"Fundorte\" \"Kartierung\"\nsummary 0 \"0\"\n"},
        {"--alias VBASISAV=T --alias VLEHRGAV=T --var Ueberschrift=Kartierung --var Ueberschrift --filter 'RECNO() > 4'",
         "title 0 \"Fundorte\" \"\"\ngroup 1 \"Au\"\ndetail 5 \"5\" \"1\"\nfooter 1 \"1\"\nsummary 0 \"1\"\n"},
    };
    for (const Case& c : cases) {
        auto r = trace("r.RP1", c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST_F(ReportTest, SortsByTheFoldedNameAlphabetically) {
    // The literal is split after the umlaut because a hex escape takes in all hex digits that
    // follow, and "d" and "e" are such digits.
    make_table("U.DBF", {"Zell", "\xC3\x96" "de", "Ober"});
    // The source path "U" has no extension and no alias option replaces it, so the report itself
    // must lead to U.DBF.
    kvtest::write_file(tmp / "s.RPT", R"J({"format": "korvan-report", "version": 1,
        "sources": [{"alias": "VBASISAV", "path": "U"}], "sort": [{"expression": "UMLAUT(ORTSNAME)"}],
        "bands": {"detail": {"objects": [{"type": "field", "expression": "ORTSNAME"}]}}})J");
    auto r = trace("s.RPT", "");
    // Sorted by its raw code, the umlaut would come after "Z" and record 2 would be last. Folded,
    // it falls between "Ober" and "Zell".
    EXPECT_EQ(r.out, "detail 3 \"Ober\"\ndetail 2 \"\xC3\x96" "de\"\ndetail 1 \"Zell\"\n");
}

TEST_F(ReportTest, TwoAliasesOnOneFileAreIndependentCursors) {
    std::string rep = kGrouped;
    // Cuts from the groups key up to the variables key. The trailing comma of the groups goes with
    // it, so the rest is still valid JSON.
    rep.erase(rep.find(" \"groups\""), rep.find(" \"variables\"") - rep.find(" \"groups\""));
    kvtest::write_file(tmp / "l.RP1", rep);
    auto r = trace("l.RP1", "--alias VBASISAV=T --alias VLEHRGAV=T");
    // Without groups the walk follows the record numbers. If both aliases shared one cursor, the
    // lookup from record 1 would move the walk to record 5 and the records between would be
    // missing.
    EXPECT_EQ(r.out, "title 0 \"Fundorte\" \"\"\ndetail 1 \"1\" \"5\"\ndetail 2 \"2\" \"4\"\ndetail 3 \"3\" \"3\"\n"
                     "detail 4 \"4\" \"2\"\ndetail 5 \"5\" \"1\"\nsummary 0 \"5\"\n");
}

TEST_F(ReportTest, ChildSectionsSortFiltersConditionsAndTotals) {
    kvtest::write_file(tmp / "f.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "T", "filter": "REFNR <= 4"}, {"alias": "VLEHRGAV", "path": "T"}],
 "relations": [{"child": "VLEHRGAV", "kind": "children", "parent_key": "ORTSNAME", "child_key": "ORTSNAME",
                "band": {"objects": [{"type": "field", "expression": "VLEHRGAV->REFNR"}]}}],
 "sort": [{"expression": "REFNR", "descending": true}],
 "bands": {"detail": {"print_when": "REFNR <> 3", "objects": [{"type": "field", "expression": "ORTSNAME"}]},
           "summary": {"objects": [{"type": "aggregate", "function": "sum", "expression": "REFNR"},
                                   {"type": "aggregate", "function": "min", "expression": "ORTSNAME"},
                                   {"type": "aggregate", "function": "max", "expression": "REFNR"},
                                   {"type": "aggregate", "function": "average", "expression": "REFNR",
                                    "format": {"width": 6, "decimals": 2}},
                                   {"type": "system", "field": "file"}]}}})J");
    // Record 3 passes the filter and counts, but its detail (and so its children) is not printed.
    auto r = trace("f.RP1", "");
    // The filter leaves records 4, 3, 2 and 1, in descending order. The sum is 4 + 3 + 2 + 1 = 10
    // and the average 10 / 4 = 2.50, padded to width 6. Child record 5 appears under "Au" although
    // the parent's filter excludes it, because a filter belongs to its alias and VLEHRGAV has
    // none.
    EXPECT_EQ(r.out,
              "detail 4 \"Bach\"\nchild 2 \"2\"\nchild 4 \"4\"\n"
              "detail 2 \"Bach\"\nchild 2 \"2\"\nchild 4 \"4\"\n"
              "detail 1 \"Au\"\nchild 1 \"1\"\nchild 3 \"3\"\nchild 5 \"5\"\n"
              "summary 0 \"10\" \"Au\" \"4\" \"  2.50\" \"f.RP1\"\n");
}

// A recording form: every child record once per group, after its header,
// while the record's own lookup of the same alias still sees its record.
TEST_F(ReportTest, ChildSectionOfAGroupFollowsItsHeaderOnce) {
    // Both keys of the children relation are the constant 1, so each LISTE record that passes the
    // alias's own filter belongs to each group. The second relation uses the same alias as an
    // ordinary lookup by REFNR.
    kvtest::write_file(tmp / "g.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "T"}, {"alias": "LISTE", "path": "T", "filter": "REFNR <= 2"}],
 "relations": [{"child": "LISTE", "kind": "children", "group": 1, "parent_key": "1", "child_key": "1",
                "band": {"objects": [{"type": "field", "expression": "LISTE->REFNR"}]}},
               {"child": "LISTE", "parent_key": "REFNR", "child_key": "REFNR"}],
 "groups": [{"expression": "ORTSNAME", "header": {"objects": [{"type": "field", "expression": "ORTSNAME"}]}}],
 "bands": {"detail": {"objects": [{"type": "field", "expression": "LISTE->ORTSNAME"}]}}})J");
    auto r = trace("g.RP1", "");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Children 1 and 2 come under both headers. The lookup is subject to the same filter, REFNR <=
    // 2, so records 3, 4 and 5 find no partner and print blank, while 1 and 2 find themselves.
    EXPECT_EQ(r.out, "group 1 \"Au\"\nchild 1 \"1\"\nchild 2 \"2\"\ndetail 1 \"Au\"\ndetail 3 \"\"\ndetail 5 \"\"\n"
                     "group 1 \"Bach\"\nchild 1 \"1\"\nchild 2 \"2\"\ndetail 2 \"Bach\"\ndetail 4 \"\"\n");
    // Only a children relation belongs to a group, and only to one the report has.
    for (const char* bad : {R"J({"child": "LISTE", "group": 1, "parent_key": "1", "child_key": "1"})J",
                            R"J({"child": "LISTE", "kind": "children", "group": 2, "parent_key": "1", "child_key": "1"})J"}) {
        std::string reason;
        // The first relation has a group but is not of the children kind. The second asks for
        // group 2 in a report with one group. Both must be refused while parsing, before a table
        // is involved.
        EXPECT_FALSE(kv::report::parse_report(std::string(R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "A"}, {"alias": "LISTE"}], "groups": [{"expression": "X"}], "relations": [)J") + bad + "]}", &reason)) << bad;
        EXPECT_NE(reason.find("Gruppe"), std::string::npos) << reason;
    }
}

TEST_F(ReportTest, MissingRelatedRecordsPrintBlankAndDeletedRecordsAreSkipped) {
    {
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        // The table is opened for this test alone while it is changed, and closed again before
        // kvtool opens it from another process.
        o.shared = false;
        ASSERT_TRUE(t.open(tmp / "T.DBF", o));
        ASSERT_TRUE(t.go_to(2));
        // Deleting marks the record and leaves it in its place, so the records after it keep their
        // numbers and the trace still speaks of 4 and 5.
        ASSERT_TRUE(t.delete_record());
        t.close();
    }
    // Record 2 is deleted: the walk skips it, and the lookup of record 4 (6 - 4 = 2) finds
    // nothing, so its related fields are blank (a number of a missing record is 0).
    std::string rep = kGrouped;
    // 15 is the length of "VLEHRGAV->REFNR". The first match is the detail field, since the
    // relation names the alias without an arrow.
    rep.replace(rep.find("VLEHRGAV->REFNR"), 15, "VLEHRGAV->ORTSNAME");
    kvtest::write_file(tmp / "b.RP1", rep);
    auto r = trace("b.RP1", "--alias VBASISAV=T --alias VLEHRGAV=T");
    // Footer and summary count the records walked: 3 for "Au", 1 for "Bach" and 4 in total,
    // without the deleted one.
    EXPECT_EQ(r.out, "title 0 \"Fundorte\" \"\"\ngroup 1 \"Au\"\ndetail 1 \"1\" \"Au\"\ndetail 3 \"3\" \"Au\"\n"
                     "detail 5 \"5\" \"Au\"\nfooter 1 \"3\"\ngroup 1 \"Bach\"\ndetail 4 \"4\" \"\"\nfooter 1 \"1\"\n"
                     "summary 0 \"4\"\n");
}

TEST_F(ReportTest, ByNameWithItsAliasesAndVariables) {
    // The class has to be registered before create_instance can find it by its name.
    kv::register_report_classes();
    // Arguments go by position, so empty values stand in for the first and third. The table is
    // given once without and once with its extension, and the alias UNUSED points to nothing on
    // disk, which must not disturb the report.
    kv::ObjectPtr rep = kv::create_instance(
        "RPREPORT", Array{Usual(), Usual((tmp / "r.RP1").string()), Usual(), Usual(alias_map({{"VBASISAV", (tmp / "T").string()},
                                                                                              {"VLEHRGAV", (tmp / "T.DBF").string()},
                                                                                              {"UNUSED", "nirgends"}}))});
    ASSERT_TRUE(rep);
    EXPECT_TRUE(kv::ivar_get(*rep, "ISVALID").logic());
    const Usual names = kv::ivar_get(*rep, "NAMELIST");
    ASSERT_TRUE(names.is_array());
    // NAMELIST holds the report's own two sources. The extra alias from the map is not added to
    // it.
    ASSERT_EQ(names.array()->size(), 2u);
    EXPECT_EQ((*names.array())[0].str(), "VBASISAV");
    // The report declares the variable as "Ueberschrift", so this also checks that its name is
    // matched without regard to case.
    kv::send(*rep, "SETVARIABLEVALUE", {Usual("ueberschrift"), Usual("Kartierung")});
    // STARTREC is a place in the sorted order, not a lowest record number: record 1 is passed
    // over, yet record 2 still comes, in the later group.
    kv::ivar_put(*rep, "STARTREC", Usual(3L));
    std::vector<std::string> details;
    // walk takes a C++ callback, so it is called on the class directly and not through send. The
    // cast to a reference throws if the name had produced some other class.
    auto& r = dynamic_cast<kv::RPREPORT&>(*rep);
    ASSERT_TRUE(r.walk([&](const kv::report::BandOut& b) {
        if (b.kind == kv::report::BandKind::Title) { EXPECT_EQ(b.texts[1], "Kartierung"); }
        if (b.kind == kv::report::BandKind::Detail) details.push_back(std::to_string(b.number));
    }));
    // From record 3 on in group order: Au 3, 5, then Bach 2, 4.
    EXPECT_EQ(details, (std::vector<std::string>{"3", "5", "2", "4"}));
    kv::send(*rep, "CLOSE");
    EXPECT_TRUE(boxes.empty());

    kvtest::write_file(tmp / "leer.RPT", R"J({"format": "korvan-report", "version": 1, "bands": {}})J");
    // A report without sources has no table to bind and is still valid.
    kv::RPREPORT empty(nullptr, (tmp / "leer.RPT").string());
    EXPECT_TRUE(empty.ISVALID());
    EXPECT_TRUE(empty.NAMELIST().empty());
}

TEST_F(ReportTest, AMissingTableOrAnUnreadableFileGivesOneBoxAndNoReport) {
    kv::RPREPORT missing(nullptr, (tmp / "r.RP1").string(), {},
                         Usual(alias_map({{"VBASISAV", (tmp / "T").string()}, {"VLEHRGAV", (tmp / "T").string()},
                                          {"VBASISNK", (tmp / "FEHLT").string()}})));
    // VBASISNK is not used by this report: it binds.
    EXPECT_TRUE(missing.ISVALID());
    missing.CLOSE();

    // This report does use VBASISNK, so its missing table counts. The box must name the path from
    // the alias map with .DBF added, not the "NK" written in the report.
    kvtest::write_file(tmp / "nk.RP1", R"J({"format": "korvan-report", "version": 1,
        "sources": [{"alias": "VBASISAV", "path": "T"}, {"alias": "VBASISNK", "path": "NK"}], "bands": {}})J");
    kv::RPREPORT nk(nullptr, (tmp / "nk.RP1").string(), {}, Usual(alias_map({{"VBASISNK", (tmp / "VFEHLTNK").string()}})));
    EXPECT_FALSE(nk.ISVALID());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("VFEHLTNK.DBF"), std::string::npos) << boxes[0];
    // An invalid report refuses to walk and says so by its result.
    EXPECT_FALSE(nk.walk([](const kv::report::BandOut&) {}));
    nk.CLOSE();
    // CLOSE must bear being called twice, even on a report that never became valid.
    nk.CLOSE();

    struct Bad {
        const char* file;
        std::string bytes;
    };
    // The first entry gives its length explicitly because it contains a null byte; built from the
    // bare literal, the string would end after one byte. The others are JSON that breaks off, a
    // foreign format name, and two reports whose expressions call functions that would delete a
    // file or start a program.
    const Bad bad[] = {
        {"alt.RP1", std::string("\x02\x00\x01RPT binary", 14)},
        {"kaputt.RPT", "{\"format\": \"korvan-report\", \"version\": 1, \"bands\": "},
        {"fremd.RPT", "{\"format\": \"other\", \"version\": 1}"},
        {"ferase.RPT", R"J({"format": "korvan-report", "version": 1, "sources": [{"alias": "A", "path": "T"}],
                          "bands": {"detail": {"objects": [{"type": "field", "expression": "FERASE(\"T.DBF\")"}]}}})J"},
        {"filter.RPT", R"J({"format": "korvan-report", "version": 1, "sources": [{"alias": "A", "path": "T", "filter": "RUN('x')"}]})J"},
    };
    for (const Bad& b : bad) {
        kvtest::write_file(tmp / b.file, b.bytes);
        boxes.clear();
        kv::RPREPORT r(nullptr, (tmp / b.file).string());
        EXPECT_FALSE(r.ISVALID()) << b.file;
        ASSERT_EQ(boxes.size(), 1u) << b.file;
        EXPECT_NE(boxes[0].find("Die Reportdatei "), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(b.file), std::string::npos) << boxes[0];
        r.CLOSE();
    }
    // The report calling FERASE was refused without its expression being run, so the table is
    // still there.
    EXPECT_TRUE(fs::exists(tmp / "T.DBF"));
    boxes.clear();
    kv::RPREPORT absent(nullptr, (tmp / "nichtda.RP1").string());
    EXPECT_FALSE(absent.ISVALID());
    EXPECT_EQ(boxes.size(), 1u);

    // A filter naming an unknown function makes the report unusable, with one box.
    boxes.clear();
    kv::RPREPORT filtered(nullptr, (tmp / "r.RP1").string(), {}, Usual(alias_map({{"VBASISAV", (tmp / "T").string()}, {"VLEHRGAV", (tmp / "T").string()}})));
    // The report is sound when loaded and turns invalid as soon as this filter is set. One box in
    // total shows that loading raised none.
    filtered.FILTEREXPRESSION("FERASE('T.DBF')");
    EXPECT_FALSE(filtered.ISVALID());
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ReportTest, RelationsSeekTheirChildThroughAnOrderOfItsIndex) {
    // The ORT tag leaves record 3 out: a child section through it shows that the tag is used.
    auto made = kvtest::run(kvtool + " cdx make " + shell_quote(tmp / "T.DBF") + " " + shell_quote(tmp / "T.CDX") +
                            " NR=REFNR 'ORT=UPPER(ORTSNAME)' --for 'ORT=REFNR <> 3' 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.out;
    // Neither relation has a child_key: the parent's key is sought in the named order. The first
    // writes the tag in lower case and names no index, the second names T.CDX itself.
    kvtest::write_file(tmp / "o.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "T"}, {"alias": "VLEHRGAV", "path": "T"}, {"alias": "KIND", "path": "T"}],
 "relations": [{"child": "VLEHRGAV", "parent_key": "6 - REFNR", "order": "nr"},
               {"child": "KIND", "kind": "children", "parent_key": "UPPER(ORTSNAME)", "order": "ORT", "index": "T.CDX",
                "band": {"objects": [{"type": "field", "expression": "KIND->REFNR"}]}}],
 "bands": {"detail": {"print_when": "REFNR <= 2", "objects": [{"type": "field", "expression": "VLEHRGAV->REFNR"}]}}})J");
    auto r = trace("o.RP1", "");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // print_when limits the details to records 1 and 2. Record 1 seeks 6 - 1 = 5 in the tag NR.
    // Its children are 1 and 5, where a plain comparison of place names would also give 3.
    EXPECT_EQ(r.out, "detail 1 \"5\"\nchild 1 \"1\"\nchild 5 \"5\"\ndetail 2 \"4\"\nchild 2 \"2\"\nchild 4 \"4\"\n");

    // A tag the index lacks, or an index that is not there: one box naming it, no report.
    struct Case {
        const char* relation;
        const char* named;
    };
    // The second case asks for the tag NR, which T.CDX does have. It must still fail, because the
    // index it names is ANDERS.
    const Case cases[] = {
        {R"J({"child": "VLEHRGAV", "parent_key": "REFNR", "order": "FEHLT"})J", "FEHLT"},
        {R"J({"child": "VLEHRGAV", "parent_key": "REFNR", "order": "NR", "index": "ANDERS"})J", "ANDERS"},
    };
    for (const Case& c : cases) {
        kvtest::write_file(tmp / "x.RP1", std::string(R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "T"}, {"alias": "VLEHRGAV", "path": "T"}], "relations": [)J") +
                                              c.relation + "]}");
        boxes.clear();
        kv::RPREPORT rep(nullptr, (tmp / "x.RP1").string());
        EXPECT_FALSE(rep.ISVALID()) << c.relation;
        ASSERT_EQ(boxes.size(), 1u) << c.relation;
        EXPECT_NE(boxes[0].find(c.named), std::string::npos) << boxes[0];
        rep.CLOSE();
    }
}

TEST_F(ReportTest, AnUnknownFieldFailsTheReportWhenItIsLoaded) {
    // Each case puts one misspelt field into an otherwise sound report.
    const char* const cases[] = {
        R"J("bands": {"detail": {"objects": [{"type": "field", "expression": "ORTNAME"}]}})J",
        R"J("bands": {"detail": {"objects": [{"type": "field", "expression": "IIF(.T., REFNR, B->NIX)"}]}})J",
        R"J("bands": {"detail": {"print_when": "NIX > 1"}})J",
        R"J("sort": [{"expression": "NIX"}])J",
        R"J("groups": [{"expression": "ORTSNAME", "footer": {"objects": [{"type": "aggregate", "function": "sum", "expression": "NIX"}]}}])J",
        R"J("relations": [{"child": "B", "parent_key": "REFNR", "child_key": "NIX"}])J",
        R"J("relations": [{"child": "B", "parent_key": "REFNR", "child_key": "REFNR", "band": {"objects": [{"type": "field", "expression": "C->REFNR"}]}}])J",
    };
    // Among the cases are a field in a branch of IIF that would not be evaluated and an alias C
    // that is no source. Both must be found when the report is loaded, without waiting for a
    // record to reach them.
    for (const char* c : cases) {
        // Each case is a whole key of the report, added after the sources, so the file stays valid
        // JSON and the field is its one error.
        kvtest::write_file(tmp / "u.RP1", std::string(R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "A", "path": "T"}, {"alias": "B", "path": "T"}], )J") + c + "}");
        boxes.clear();
        kv::RPREPORT rep(nullptr, (tmp / "u.RP1").string());
        EXPECT_FALSE(rep.ISVALID()) << c;
        ASSERT_EQ(boxes.size(), 1u) << c;
        EXPECT_NE(boxes[0].find("Unbekanntes Feld"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("u.RP1"), std::string::npos) << boxes[0];
    }
    // A declared variable is no unknown field, and a filter set later is checked when set.
    boxes.clear();
    // The title of this report prints the variable Ueberschrift, which is no column of the table.
    kv::RPREPORT rep(nullptr, (tmp / "r.RP1").string(), {},
                     Usual(alias_map({{"VBASISAV", (tmp / "T").string()}, {"VLEHRGAV", (tmp / "T").string()}})));
    EXPECT_TRUE(rep.ISVALID());
    rep.FILTEREXPRESSION("REFNR > 1 .AND. ORTSNAME = 'B'");
    EXPECT_TRUE(rep.ISVALID());
    rep.FILTEREXPRESSION("ORTNAME = 'B'");
    EXPECT_FALSE(rep.ISVALID());
    // One box over the whole sequence: neither loading nor the valid filter raised any, and the
    // misspelt one raised just its own.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ORTNAME"), std::string::npos) << boxes[0];
}

TEST_F(ReportTest, KvtoolGivesNoTraceForAnInvalidReport) {
    auto r = trace("r.RP1", "--alias VBASISAV=T --alias VLEHRGAV=FEHLT");
    EXPECT_EQ(r.exit_code, 1);
    // No band may come out before the error, so even the title, which needs no record, has to be
    // missing.
    EXPECT_EQ(r.out.find("title"), std::string::npos);
    EXPECT_NE(r.out.find("FEHLT.DBF"), std::string::npos) << r.out;
}

// A hostile report file ends with its error and exit code 1: a field nested
// 10 000 brackets deep, a field that asks for a text of two billion
// characters, a number printed two billion characters wide or with two
// billion decimals.
TEST_F(ReportTest, KvtoolEndsAHostileReportWithItsError) {
    // The brackets are balanced and the field exists, so the depth alone is the reason for the
    // refusal.
    const std::string deep = std::string(10000, '(') + "ORTSNAME" + std::string(10000, ')');
    struct Case {
        std::string object;
        const char* message;
    } cases[] = {
        {R"J({"type": "field", "expression": ")J" + deep + "\"}", "Ausdruck zu tief geschachtelt"},
        {R"J({"type": "field", "expression": "PADR(ORTSNAME, 2000000000)"})J",
         "Zeichenkette zu lang (mehr als 65535 Zeichen) in PADR"},
        {R"J({"type": "field", "expression": "REFNR", "format": {"width": 2000000000}})J",
         "Format: Zeichenkette zu lang (mehr als 65535 Zeichen)"},
        {R"J({"type": "field", "expression": "REFNR", "format": {"decimals": 2000000000}})J",
         "Format: Zeichenkette zu lang (mehr als 65535 Zeichen)"},
        {R"J({"type": "field", "expression": "REFNR", "format": {"width": 10, "decimals": 1.5}})J",
         "Format: Nachkommastellen ist keine ganze Zahl ab -1"},
    };
    for (const Case& c : cases) {
        kvtest::write_file(tmp / "h.RPT", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "T"}],
 "bands": {"detail": {"objects": [)J" + c.object + "]}}}");
        auto r = trace("h.RPT", "");
        // Failure output is cut to 300 characters because a message could repeat the expression,
        // which is over 20 000 characters long in the first case.
        EXPECT_EQ(r.exit_code, 1) << r.out.substr(0, 300);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 300);
        // The error must come before a detail is traced, although the table has records to print.
        EXPECT_EQ(r.out.find("detail"), std::string::npos);
    }
}

// Every text and name of a report file has its bound: at the bound the file
// is read, one character more and it is refused with the place named.
TEST_F(ReportTest, EveryTextAndNameOfAReportFileIsBounded) {
    const auto head = std::string(R"J({"format": "korvan-report", "version": 1, )J");
    // Wraps a single object into the smallest report that holds it, so that the text under test is
    // the one thing that varies.
    const auto object = [&](const std::string& o) {
        return head + R"J("sources": [{"alias": "A", "path": "T"}], "bands": {"detail": {"objects": [)J" + o + "]}}}";
    };
    struct Case {
        const char* place;
        std::size_t most;
        std::function<std::string(const std::string& x)> file;   // x: that many characters
    };
    // Each entry names the place as the error message does, its bound, and a builder that puts the
    // text there. The field object uses x for its length alone: "REFNR" is padded with spaces, 5 +
    // 65530 = 65535, so the expression stays a plain field at full length.
    const std::vector<Case> cases = {
        {"Textobjekt", 65535, [&](const std::string& x) { return object(R"J({"type": "text", "text": ")J" + x + "\"}"); }},
        {"Schriftname", 63,
         [&](const std::string& x) { return object(R"J({"type": "text", "font": {"name": ")J" + x + "\"}}"); }},
        {"Feldobjekt", 65535,
         [&](const std::string& x) { return object(R"J({"type": "field", "expression": "REFNR)J" + std::string(x.size() - 5, ' ') + "\"}"); }},
        {"Alias", 255, [&](const std::string& x) { return head + R"J("sources": [{"alias": ")J" + x + "\"}]}"; }},
        {"Datenquelle", 4096,
         [&](const std::string& x) { return head + R"J("sources": [{"alias": "A", "path": ")J" + x + "\"}]}"; }},
        {"Papierformat", 255, [&](const std::string& x) { return head + R"J("page": {"size": ")J" + x + "\"}}"; }},
        {"Variable V", 65535,
         [&](const std::string& x) { return head + R"J("variables": [{"name": "V", "value": ")J" + x + "\"}]}"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        std::string reason;
        EXPECT_TRUE(kv::report::parse_report(c.file(std::string(c.most, 'A')), &reason).has_value()) << reason;
        reason.clear();
        EXPECT_FALSE(kv::report::parse_report(c.file(std::string(c.most + 1, 'A')), &reason).has_value());
        // The whole message is compared, for example "Schriftname: zu lang (mehr als 63 Zeichen)"
        // for a name of 64 characters.
        EXPECT_EQ(reason, std::string(c.place) + ": zu lang (mehr als " + std::to_string(c.most) + " Zeichen)");
    }
}

// A text object wraps and stretches its band unless its keys say otherwise,
// as field and memo objects do; the keys are written back.
TEST_F(ReportTest, ATextObjectReadsAndWritesWrapAndStretch) {
    // The first entry adds no key and so tests the defaults, both true. The other two switch off
    // one key each, which shows that the two do not affect one another.
    for (const char* keys : {"", R"J(, "wrap": false)J", R"J(, "stretch": false)J"}) {
        SCOPED_TRACE(keys);
        const std::string file = std::string(R"J({"format": "korvan-report", "version": 1,
 "bands": {"detail": {"objects": [{"type": "text", "text": "Fund")J") + keys + "}]}}}";
        auto d = kv::report::parse_report(file, nullptr);
        ASSERT_TRUE(d.has_value());
        const kv::report::ReportObject& o = d->detail.objects.at(0);
        // The expected value is read off the case itself: where a key appears it is false,
        // otherwise the default holds.
        EXPECT_EQ(o.wrap, std::string(keys).find("wrap") == std::string::npos);
        EXPECT_EQ(o.stretch, std::string(keys).find("stretch") == std::string::npos);
        // Writing the report and parsing the result shows that a false value survives the round
        // trip.
        auto again = kv::report::parse_report(kv::report::report_bytes(*d), nullptr);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->detail.objects.at(0).wrap, o.wrap);
        EXPECT_EQ(again->detail.objects.at(0).stretch, o.stretch);
    }
}

} // namespace

// A report file that cannot be written (a full disk, a missing folder) keeps
// the file as it was, leaves no part of the new one, and says why.
TEST_F(ReportTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    std::string reason;
    const auto d = kv::report::parse_report(kGrouped, &reason);
    ASSERT_TRUE(d) << reason;
    const fs::path file = tmp / "alt.RPT";
    kvtest::write_file(file, "old");
    // The file size limit set below holds for a whole process and could not be raised again
    // without privileges, so the write that is to fail runs in a child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Exceeding the limit raises SIGXFSZ, which would end the child. With the signal ignored, the
    // write returns an error that the code under test can report.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes are far fewer than the report needs, so the file can be created and begun but
        // not finished, much as on a full disk.
        const rlimit limit{rlim_t(64), rlim_t(64)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        // The child passes its verdict back as the exit code, 0 for the expected failure with the
        // expected reason. It leaves through _exit so that neither the test framework nor the
        // destructor of the temporary folder runs a second time.
        const bool written = kv::report::write_report_file(file.string(), *d, &why);
        ::_exit(!written && why.find("Speicherplatz") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child worked on the same folder, so the parent sees here what the failed write left
    // behind.
    EXPECT_EQ(kvtest::read_file(file), "old");
    // Nothing beside it: no temporary file of the new one.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_TRUE(e.path().filename() == "alt.RPT" || e.path().filename().string().rfind("alt.", 0) != 0) << e.path();
    // The second kind of failure needs no limit and runs in this process: the folder does not
    // exist, and the reason names that cause instead of a lack of space.
    EXPECT_FALSE(kv::report::write_report_file((tmp / "fehlt" / "x.RPT").string(), *d, &reason));
    EXPECT_EQ(reason, "Datei kann nicht geschrieben werden: Das System kann die angegebene Datei nicht finden.");
}
