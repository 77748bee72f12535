// Report pages: pagination, memo stretch, the PDF, the print preview's seams
// and the list printer.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/messagebox.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/shellwindow.h"
#include "platform/report/reportpages.h"
#include "platform/report/rpreport.h"
#include "platform/report/rptclass.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kv::Array;
using kv::Usual;

// Checks how report pages are laid out and printed, from two sides. Some tests call lay_out and
// look at the page items directly, in millimetres; others let kvtool or the print seam write a PDF
// and read its words back through pdftotext, in points. The fixture builds its tables from CSV
// with kvtool before each test and answers message boxes with their default, keeping the text for
// checks. Environment variables steer the print target, the logs and the script, and they have to
// be cleared again, since they outlast a test within the process. The list printer is tested
// apart, through its page callback.
const std::string kvtool = KV_KVTOOL;

using kvtest::shell_quote;

struct Word {
    double x0, y0, x1, y1;
    std::string text;
};
using PdfPages = std::vector<std::vector<Word>>;

// The words of a PDF with their boxes, page by page (pdftotext -bbox).
PdfPages pdf_words(const fs::path& pdf) {
    // Error output is thrown away, so a missing or failing pdftotext just gives no pages; callers
    // ask have_pdftotext first.
    const auto r = kvtest::run("pdftotext -bbox " + shell_quote(pdf) + " - 2>/dev/null");
    PdfPages pages;
    // The text group takes everything up to the next tag as it stands, so character entities stay
    // undecoded.
    static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::size_t pos = 0;
    while ((pos = r.out.find("<page ", pos)) != std::string::npos) {
        // Without a closing tag end is npos: the body then runs to the end of the output, and the
        // next find from npos ends the loop.
        const std::size_t end = r.out.find("</page>", pos);
        const std::string body = r.out.substr(pos, end - pos);
        pages.emplace_back();
        for (std::sregex_iterator it(body.begin(), body.end(), word), e; it != e; ++it)
            pages.back().push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
        pos = end;
    }
    return pages;
}

bool have_pdftotext() { return kvtest::run("command -v pdftotext >/dev/null 2>&1").exit_code == 0; }

// Index of the first word of a sequence on a page, -1 when absent.
int find_words(const std::vector<Word>& page, const std::vector<std::string>& seq) {
    // Written as a sum because page.size() - seq.size() would wrap around to a huge number when
    // the page has fewer words than the sequence: 4 words sought among 3 give 4 <= 3, no round,
    // and -1.
    for (std::size_t i = 0; i + seq.size() <= page.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < seq.size() && all; ++k) all = page[i + k].text == seq[k];
        if (all) return static_cast<int>(i);
    }
    return -1;
}

// Gives each test a folder with a column layout X, a table L of 60 records (Ort1 to Ort60) and a
// report l.RP1 over it. Further tables come from make_table and use the same three columns.
class ReportPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers at once with the default reply, so no box waits for a user. The function holds
        // this, which is why TearDown must take it away before the fixture is gone.
        kv::set_box_answerer([this](const kv::BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return kv::default_reply(r.style);
        });
        kvtest::write_file(tmp / "layouts.csv",
                           "DBF,CSV,NR,NAME,TYP,BREITE,DEZ\r\nX,x.csv,1,ORTSNAME,C,35,0\r\nX,x.csv,2,REFNR,N,7,0\r\n"
                           "X,x.csv,3,NOTIZ,M,10,0\r\n");
        std::string csv = "ORTSNAME,REFNR,NOTIZ\r\n";
        for (int i = 1; i <= 60; ++i) csv += "Ort" + std::to_string(i) + "," + std::to_string(i) + ",\r\n";
        make_table("L.DBF", csv);
        // On A4, 297 mm less 15 + 15 mm margins and the 10 mm footer leaves 257 mm, room for 40
        // details of 6.4 mm (256 mm).
        kvtest::write_file(tmp / "l.RP1", R"J({"format": "korvan-report", "version": 1,
 "page": {"margins": {"top": 15, "bottom": 15, "left": 20, "right": 20}},
 "sources": [{"alias": "VBASISAV", "path": "L"}],
 "bands": {"detail": {"height": 6.4, "objects": [{"type": "field", "expression": "ORTSNAME", "width": 60},
                                                {"type": "field", "expression": "REFNR", "x": 80, "width": 20, "align": "right"}]},
           "page_footer": {"height": 10, "objects": [{"type": "expression", "y": 3,
               "expression": "'Seite ' + LTRIM(STR(PAGENO())) + ' von ' + LTRIM(STR(PAGECOUNT()))"}]}}})J");
    }
    void TearDown() override {
        kv::set_box_answerer(nullptr);
        unsetenv("KORVAN_PRINTPDF");
        unsetenv("KORVAN_REPORTLOG");
    }
    // Writes the CSV under one fixed name, overwritten by each call, and has kvtool turn it into a
    // table with layout X. The ASSERT leaves only this helper: after a failure the calling test
    // goes on, though it is marked as failed.
    void make_table(const std::string& name, const std::string& csv) {
        kvtest::write_file(tmp / "x.csv", csv);
        auto r = kvtest::run(kvtool + " dbf make " + shell_quote(tmp / "layouts.csv") + " X " + shell_quote(tmp / "x.csv") + " " + shell_quote(tmp / name) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
    }
    // Runs in the fixture's folder, so report and out are plain names there. They reach the shell
    // unquoted and must hold no blanks.
    kvtest::RunResult pdf(const std::string& report, const std::string& out) {
        return kvtest::run("cd " + shell_quote(tmp.path()) + " && " + kvtool + " report pdf " + report + " " + out + " 2>&1");
    }

    kvtest::TempDir tmp;
    std::vector<std::string> boxes;
};

TEST_F(ReportPagesTest, AListReportBreaksItsPagesWithTheFooterBelowEveryDetail) {
    if (!have_pdftotext()) GTEST_SKIP() << "pdftotext fehlt";
    auto r = pdf("l.RP1", "o.pdf");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const PdfPages pages = pdf_words(tmp / "o.pdf");
    ASSERT_EQ(pages.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        const std::string n = std::to_string(p + 1);
        // The total 2 already stands on page 1, so the page count has to be known before the first
        // footer is written.
        const int footer = find_words(pages[p], {"Seite", n, "von", "2"});
        ASSERT_GE(footer, 0) << "page " << n;
        int details = 0;
        for (const Word& w : pages[p])
            if (w.text.rfind("Ort", 0) == 0) {
                ++details;
                // y1 is the lower edge of the record's word, y0 the upper edge of Seite: nothing
                // of a record may reach into the footer.
                EXPECT_LT(w.y1, pages[p][static_cast<std::size_t>(footer)].y0) << w.text;
            }
        EXPECT_EQ(details, p == 0 ? 40 : 20);
    }
    EXPECT_EQ(pages[1].front().text, "Ort41");
}

TEST_F(ReportPagesTest, ALongMemoStretchesItsBandAndPushesTheNextRecordDown) {
    if (!have_pdftotext()) GTEST_SKIP() << "pdftotext fehlt";
    std::string memo;
    for (int i = 1; memo.size() < 1990; ++i) memo += "wort" + std::to_string(i) + " ";
    memo += "Schlusswort";
    make_table("M.DBF", "ORTSNAME,REFNR,NOTIZ\r\nErster,1," + memo + "\r\nNaechster,2,kurz\r\n");
    kvtest::write_file(tmp / "m.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "M"}],
 "bands": {"detail": {"height": 12, "objects": [{"type": "field", "expression": "ORTSNAME", "width": 60},
                                                {"type": "memo", "expression": "NOTIZ", "y": 6, "height": 5, "width": 170}]}}})J");
    auto r = pdf("m.RP1", "m.pdf");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const PdfPages pages = pdf_words(tmp / "m.pdf");
    ASSERT_EQ(pages.size(), 1u);
    const auto& words = pages[0];
    const int last = find_words(words, {"Schlusswort"});
    const int next = find_words(words, {"Naechster"});
    ASSERT_GE(last, 0);
    ASSERT_GE(next, 0);
    // If the band kept its 12 mm, Naechster would stand in the middle of the memo, above its last
    // word.
    EXPECT_GT(words[static_cast<std::size_t>(next)].y0, words[static_cast<std::size_t>(last)].y0);
    // No two words share any part of the page.
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t k = i + 1; k < words.size(); ++k) {
            // Width and height of the common area of both boxes; either is negative when they lie
            // apart. Boxes from 10 to 30 and from 25 to 40 give dx = 5. Half a point is let pass,
            // as neighbouring boxes may touch.
            const double dx = std::min(words[i].x1, words[k].x1) - std::max(words[i].x0, words[k].x0);
            const double dy = std::min(words[i].y1, words[k].y1) - std::max(words[i].y0, words[k].y0);
            EXPECT_FALSE(dx > 0.5 && dy > 0.5) << words[i].text << " / " << words[k].text;
        }
}

TEST_F(ReportPagesTest, AMemoLongerThanThePageGoesOnOnTheNextPage) {
    std::string memo;
    for (int i = 1; i <= 1500; ++i) memo += "wort" + std::to_string(i) + " ";
    memo += "Schlusswort";
    make_table("M.DBF", "ORTSNAME,REFNR,NOTIZ\r\nErster,1," + memo + "\r\nNaechster,2,kurz\r\n");
    kvtest::write_file(tmp / "m.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "M"}],
 "bands": {"page_header": {"height": 8, "objects": [{"type": "text", "text": "Kopf"}]},
           "detail": {"height": 12, "objects": [{"type": "field", "expression": "ORTSNAME"},
                                                {"type": "memo", "expression": "NOTIZ", "y": 6, "height": 5, "width": 170}]}}})J");
    kv::RPREPORT rep(nullptr, (tmp / "m.RP1").string());
    ASSERT_TRUE(rep.ISVALID());
    kv::report::ReportPages pages;
    ASSERT_TRUE(kv::report::lay_out(rep, pages));
    ASSERT_GE(pages.pages.size(), 2u);
    // A4 height less the bottom margin. m.RP1 names no margins, so 15 mm is also the default being
    // checked.
    const double bottom = 297 - 15;
    std::vector<std::string> texts;
    for (const auto& page : pages.pages) {
        ASSERT_FALSE(page.items.empty());
        EXPECT_EQ(page.items.front().text, "Kopf");
        for (const auto& it : page.items) {
            EXPECT_LE(it.y + it.height, bottom + 1e-6) << it.text;
            texts.push_back(it.text);
        }
    }
    // Every word once, in order, and the next record after the memo's end.
    std::string all;
    // The header text returns on each page and is left out, so the memo's lines join up across the
    // page break.
    for (const auto& t : texts)
        if (t != "Kopf") all += t + " ";
    // One blank is added after each item, so the joined text matches only if every line break took
    // the place of exactly one blank: a lost, doubled or split word shows up.
    EXPECT_EQ(all, "Erster " + memo + " Naechster kurz ");
}

TEST_F(ReportPagesTest, PrintPreviewWithoutAScreenPrintsTheSeamAndLogsTheCall) {
    const fs::path out = tmp / "o.pdf", log = tmp / "l";
    setenv("KORVAN_PRINTPDF", out.c_str(), 1);
    setenv("KORVAN_REPORTLOG", log.c_str(), 1);
    kv::register_report_classes();
    Array map{Usual(Array{Usual("VBASISAV"), Usual((tmp / "L").string())})};
    kv::ObjectPtr rep = kv::create_instance("RPREPORT", Array{Usual(), Usual((tmp / "l.RP1").string()), Usual(), Usual(map)});
    ASSERT_TRUE(kv::ivar_get(*rep, "ISVALID").logic());
    kv::send(*rep, "SETVARIABLEVALUE", {Usual("Ueberschrift"), Usual()});
    const Usual done = kv::send(*rep, "PRINTPREVIEW", {Usual("KORVAN REPORT"), Usual("PRINT.PRN"), Usual("Korvan 2.0 Report: X"),
                                                      Usual("Bitte warten...Report wird gedruckt"), Usual(true)});
    EXPECT_TRUE(done.logic());
    kv::send(*rep, "CLOSE");
    ASSERT_TRUE(fs::exists(out));
    const std::string bytes = kvtest::read_file(out);
    std::size_t n = 0;
    // Counts page objects in the PDF's raw bytes. The character after Page is part of the search,
    // as /Type /Pages, the page tree, would be counted otherwise; it may be a line break or, in
    // the second loop, a blank.
    for (std::size_t p = 0; (p = bytes.find("/Type /Page\n", p)) != std::string::npos; ++p) ++n;
    if (n == 0)
        for (std::size_t p = 0; (p = bytes.find("/Type /Page ", p)) != std::string::npos; ++p) ++n;
    EXPECT_EQ(n, 2u);
    const std::string text = kvtest::read_file(log);
    // The whole log is compared, so the order of its lines counts too: report, alias, variable,
    // the preview call with its arguments, page count and the closing dot.
    EXPECT_EQ(text, "report " + (tmp / "l.RP1").string() + "\nalias VBASISAV " + (tmp / "L").string() +
                        "\nvar Ueberschrift nil\n"
                        "preview \"KORVAN REPORT\" \"PRINT.PRN\" \"Korvan 2.0 Report: X\" \"Bitte warten...Report wird gedruckt\" TRUE\n"
                        "pages 2\n.\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ReportPagesTest, SystemFieldsGroupsOnNewPagesAndRepeatedHeaders) {
    // Groups of 30 "A" and 30 "B" records, each group on a page of its own; the
    // header repeats where the group goes on; page and pages as system fields.
    std::string csv = "ORTSNAME,REFNR,NOTIZ\r\n";
    for (int i = 1; i <= 60; ++i) csv += std::string(i <= 30 ? "A" : "B") + "," + std::to_string(i) + ",\r\n";
    make_table("G.DBF", csv);
    kvtest::write_file(tmp / "g.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "G"}],
 "groups": [{"expression": "ORTSNAME", "new_page": true,
             "header": {"height": 8, "repeat": true, "objects": [{"type": "field", "expression": "'Gruppe ' + ORTSNAME"}]}}],
 "bands": {"detail": {"height": 10, "objects": [{"type": "field", "expression": "REFNR"}]},
           "page_footer": {"height": 8, "objects": [{"type": "system", "field": "page"}, {"type": "system", "field": "pages", "x": 20},
                                                    {"type": "aggregate", "function": "count", "x": 40}]}}})J");
    kv::RPREPORT rep(nullptr, (tmp / "g.RP1").string());
    ASSERT_TRUE(rep.ISVALID());
    kv::report::ReportPages pages;
    ASSERT_TRUE(kv::report::lay_out(rep, pages));
    // 25 details fit a page under the header: A 25 + 5, B 25 + 5.
    ASSERT_EQ(pages.pages.size(), 4u);
    // 297 mm less 30 mm margins, 8 mm header and 8 mm footer leaves 251 mm, hence 25 details of 10
    // mm. Each group of 30 takes two pages, and its header comes first on both.
    const char* heads[] = {"Gruppe A", "Gruppe A", "Gruppe B", "Gruppe B"};
    const char* counts[] = {"25", "5", "25", "5"};
    for (std::size_t p = 0; p < 4; ++p) {
        const auto& items = pages.pages[p].items;
        EXPECT_EQ(items.front().text, heads[p]) << p;
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(items[items.size() - 3].text, std::to_string(p + 1));
        EXPECT_EQ(items[items.size() - 2].text, "4");
        EXPECT_EQ(items.back().text, counts[p]) << "page totals start again on every page";
    }
}

// Every text keeps to its rectangle inside the printable area: in the
// detail band a long field wraps and pushes the next record down; in the
// page footer, which cannot grow, it is cut at its right edge.
TEST_F(ReportPagesTest, TextsKeepToTheirRectanglesWrappingOrCut) {
    make_table("W.DBF", "ORTSNAME,REFNR,NOTIZ\r\nErster,1,\r\nZweiter,2,\r\n");
    // TRIM takes off the blanks that fill ORTSNAME to its 35 characters; with them the text would
    // not join to the sentence expected below.
    const std::string longtext = "TRIM(ORTSNAME) + ' singendes oder balzendes Maennchen zur Brutzeit'";
    kvtest::write_file(tmp / "w.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "W"}],
 "bands": {"detail": {"height": 5, "objects": [{"type": "field", "expression": ")J" + longtext + R"J(", "width": 30},
                                              {"type": "field", "expression": "REFNR", "x": 32, "width": 10},
                                              {"type": "text", "text": "Rand", "x": 165, "width": 40}]},
           "page_footer": {"height": 6, "objects": [{"type": "field", "expression": ")J" + longtext + R"J(", "width": 30}]}}})J");
    kv::RPREPORT rep(nullptr, (tmp / "w.RP1").string());
    ASSERT_TRUE(rep.ISVALID());
    kv::report::ReportPages pages;
    ASSERT_TRUE(kv::report::lay_out(rep, pages));
    ASSERT_EQ(pages.pages.size(), 1u);
    const kv::report::PageItem* second_refnr = nullptr;
    const kv::report::PageItem* footer = nullptr;
    for (const auto& it : pages.pages[0].items) {
        EXPECT_LE(kv::report::text_width_mm(it.font, it.text), it.width + 1e-6) << it.text;
        EXPECT_GE(it.x, 20 - 1e-6) << it.text;
        // Objects are placed from the left margin, so Rand starts at 20 + 165 = 185 mm, and its 40
        // mm would end at 225. The printable area ends at 190, so its width has to shrink to 5 mm
        // at most.
        EXPECT_LE(it.x + it.width, 210 - 20 + 1e-6) << it.text;
        if (it.text == "2") second_refnr = &it;
        // Only the footer stands this low: its 6 mm band starts at 297 - 15 - 6 = 276 mm, while
        // two short records stay near the top.
        if (it.y > 250) footer = &it;
    }
    ASSERT_TRUE(second_refnr && footer);
    // The first record's wrapped lines, all above the second record.
    std::vector<const kv::report::PageItem*> lines;
    for (const auto& it : pages.pages[0].items)
        if (it.x < 21 && it.y < second_refnr->y - 1e-6) lines.push_back(&it);
    std::string first;
    for (const auto* it : lines) first += (first.empty() ? "" : " ") + it->text;
    EXPECT_EQ(first, "Erster singendes oder balzendes Maennchen zur Brutzeit");
    ASSERT_GT(lines.size(), 1u);
    EXPECT_GE(second_refnr->y, lines.back()->y + lines.back()->height - 1e-6);
    // The footer shows the last record's text, cut.
    EXPECT_EQ(std::string("Zweiter singendes oder balzendes Maennchen zur Brutzeit").rfind(footer->text, 0), 0u) << footer->text;
    // Being a prefix is not enough, as the full text is one too; the length shows that it was cut
    // to 30 mm.
    EXPECT_LT(footer->text.size(), 20u) << footer->text;
}

// A text object wraps over several lines and stretches its band, as a field
// does; with "wrap" or "stretch" false it keeps to one line, cut at its edge.
TEST_F(ReportPagesTest, ATextObjectWrapsUnlessItsKeysSayNot) {
    make_table("W.DBF", "ORTSNAME,REFNR,NOTIZ\r\nErster,1,\r\n");
    // The keys are pasted in front of the text key; the empty string leaves both out and so tests
    // the default, which is to wrap.
    const std::pair<const char*, bool> cases[] = {{"", true}, {R"J("wrap": false, )J", false}, {R"J("stretch": false, )J", false}};
    for (const auto& [keys, wraps] : cases) {
        SCOPED_TRACE(keys);
        kvtest::write_file(tmp / "t.RP1", std::string(R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "W"}],
 "bands": {"detail": {"height": 5, "objects": [{"type": "text", )J") + keys +
                                          R"J("text": "singendes oder balzendes Maennchen zur Brutzeit", "width": 30}]}}})J");
        kv::RPREPORT rep(nullptr, (tmp / "t.RP1").string());
        ASSERT_TRUE(rep.ISVALID());
        kv::report::ReportPages pages;
        ASSERT_TRUE(kv::report::lay_out(rep, pages));
        ASSERT_EQ(pages.pages.size(), 1u);
        const auto& items = pages.pages[0].items;
        for (const auto& it : items) EXPECT_LE(kv::report::text_width_mm(it.font, it.text), it.width + 1e-6) << it.text;
        // Each wrapped line is an item of its own, so the number of items tells wrapped from cut.
        if (wraps) EXPECT_GT(items.size(), 1u);
        else EXPECT_EQ(items.size(), 1u);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].text.rfind("singendes", 0), 0u) << items[0].text;
    }
}

// The bands that stand on every page keep to their own room, as the page
// footer does: a page header or a repeated group header with a long text
// shows one cut line on each page, and the pages stay free for the records.
TEST_F(ReportPagesTest, BandsOnEveryPageKeepToTheirRoom) {
    std::string words;
    for (int i = 0; i < 200; ++i) words += "Kopfzeile ";
    // Lays out table L under a 5 mm band that holds head, either as the page header or as a group
    // header. The group's expression is a constant, so all records form one group and its header
    // can only come again through repeat. EXPECT is used because ASSERT cannot leave a function
    // that returns a value.
    const auto report = [&](const std::string& head, bool group) {
        const std::string band = R"J({"height": 5, "repeat": true, "objects": [{"type": "text", "text": ")J" + head + R"J(", "width": 60}]})J";
        kvtest::write_file(tmp / "h.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "L"}],)J" + (group ? R"J( "groups": [{"expression": "'A'", "header": )J" + band + "}]," : std::string()) +
                                              R"J( "bands": {)J" + (group ? std::string() : R"J("page_header": )J" + band + ",") +
                                              R"J( "detail": {"height": 6.4, "objects": [{"type": "field", "expression": "ORTSNAME", "width": 60}]}}})J");
        kv::RPREPORT rep(nullptr, (tmp / "h.RP1").string());
        EXPECT_TRUE(rep.ISVALID());
        kv::report::ReportPages pages;
        EXPECT_TRUE(kv::report::lay_out(rep, pages));
        return pages;
    };
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "repeated group header" : "page header");
        const auto shortly = report("Kopf", group), long_head = report(words, group);
        ASSERT_GE(shortly.pages.size(), 2u);
        // The page header does not grow at all; the group header grows where it first stands.
        EXPECT_LE(long_head.pages.size(), shortly.pages.size() + (group ? 1 : 0));
        const auto& last = long_head.pages.back().items;
        ASSERT_GE(last.size(), 2u);
        // The last page shows the band where it is repeated: one line, the start of the long text,
        // and directly after it a record. A second header line would stand at last[1].
        EXPECT_EQ(words.rfind(last[0].text, 0), 0u) << last[0].text;
        EXPECT_LT(last[0].text.size(), words.size());
        EXPECT_EQ(last[1].text.rfind("Ort", 0), 0u) << last[1].text;
    }
}

// The title stands above the page header on page 1, and a group's new page
// comes before every group but the first, so page 1 is never just the title.
TEST_F(ReportPagesTest, TitleAbovePageHeaderAndNewPagesFromTheSecondGroupOn) {
    make_table("G.DBF", "ORTSNAME,REFNR,NOTIZ\r\nA,1,\r\nA,2,\r\nB,3,\r\n");
    kvtest::write_file(tmp / "g.RP1", R"J({"format": "korvan-report", "version": 1,
 "sources": [{"alias": "VBASISAV", "path": "G"}],
 "groups": [{"expression": "ORTSNAME", "new_page": true,
             "header": {"height": 8, "objects": [{"type": "field", "expression": "'Gruppe ' + ORTSNAME"}]}}],
 "bands": {"title": {"height": 10, "objects": [{"type": "text", "text": "Titel"}]},
           "page_header": {"height": 6, "objects": [{"type": "text", "text": "Kopf"}]},
           "detail": {"height": 5, "objects": [{"type": "field", "expression": "REFNR"}]}}})J");
    kv::RPREPORT rep(nullptr, (tmp / "g.RP1").string());
    ASSERT_TRUE(rep.ISVALID());
    kv::report::ReportPages pages;
    ASSERT_TRUE(kv::report::lay_out(rep, pages));
    std::vector<std::vector<std::string>> texts;
    for (const auto& page : pages.pages) {
        texts.emplace_back();
        for (const auto& it : page.items) texts.back().push_back(it.text);
    }
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"Titel", "Kopf", "Gruppe A", "1", "2"}, {"Kopf", "Gruppe B", "3"}}));
}

TEST_F(ReportPagesTest, UnderAScriptThePreviewShowsAndTheCallReturnsWhenItCloses) {
    // Each line is one step of the script player: snap writes the window to the snap log while
    // page 1 is still showing, the clicks then turn the page, print, save and close, and quit ends
    // the loop.
    kvtest::write_file(tmp / "script.txt", "snap\nclick PSHNEXT\nclick PSHPRINT\nclick PSHFILE\nclick PSHCLOSE\nquit\n");
    setenv("KORVAN_SCRIPT", (tmp / "script.txt").c_str(), 1);
    setenv("KORVAN_PRINTPDF", (tmp / "p.pdf").c_str(), 1);
    setenv("KORVAN_FILEANSWER", (tmp / "datei.pdf").c_str(), 1);
    const std::string dir_before = kv::runtime().default_dir;
    kv::runtime().default_dir = kv::program_path(tmp.path());
    setenv("KORVAN_SNAPLOG", (tmp / "snap.log").c_str(), 1);
    setenv("KORVAN_REPORTLOG", (tmp / "l").c_str(), 1);
    std::vector<std::string> events;
    auto app = std::make_shared<kv::APPLICATION>();
    auto shell = std::make_shared<kv::SHELLWINDOW>();
    shell->SHOW();
    kv::RPREPORT rep(shell, (tmp / "l.RP1").string(), {}, Usual(Array{Usual(Array{Usual("VBASISAV"), Usual((tmp / "L").string())})}));
    ASSERT_TRUE(rep.ISVALID());
    // PRINTPREVIEW returns only when the preview closes, and the script can click only while
    // events run. So the call is queued here and starts inside EXEC; the locals it captures
    // outlive it, as EXEC ends in this test.
    QTimer::singleShot(0, [&] {
        events.push_back(rep.PRINTPREVIEW("KORVAN REPORT", "PRINT.PRN", "Korvan 2.0 Report: X",
                                          "Bitte warten...Report wird gedruckt", true)
                             ? "returned"
                             : "failed");
        rep.CLOSE();
        events.push_back("closed");
    });
    kv::start_script_player(shell);
    app->EXEC();
    // TearDown clears only the print and report log variables; the others have to go here, or a
    // later test would run under the script.
    unsetenv("KORVAN_SCRIPT");
    unsetenv("KORVAN_SNAPLOG");
    kv::runtime().default_dir = dir_before;
    EXPECT_EQ(kv::script_exit_code(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"returned", "closed"}));
    unsetenv("KORVAN_FILEANSWER");
    // PSHPRINT went to the PDF seam, PSHFILE to the file its save dialog named, both as PDF.
    EXPECT_EQ(kvtest::read_file(tmp / "p.pdf").rfind("%PDF", 0), 0u);
    EXPECT_EQ(kvtest::read_file(tmp / "datei.pdf").rfind("%PDF", 0), 0u);
    EXPECT_FALSE(fs::exists(tmp / "PRINT.PRN"));
    const std::string snap = kvtest::read_file(tmp / "snap.log");
    EXPECT_EQ(snap.rfind("window RPPREVIEW \"Korvan 2.0 Report: X\"\n", 0), 0u) << snap;
    // The literal is split because a hex escape takes in all hex digits that follow: the e of en
    // would become part of \x9F.
    EXPECT_NE(snap.find("PSHCLOSE \"&Schlie\xC3\x9F" "en\""), std::string::npos) << snap;
    EXPECT_NE(snap.find("TXTPAGE \"Seite 1 von 2\""), std::string::npos) << snap;
    EXPECT_NE(kvtest::read_file(tmp / "l").find("pages 2\n.\n"), std::string::npos);
}

// A list printer that answers its pages from a script and keeps what it saw.
struct Seen {
    int page;
    kv::FontPtr font;
    // A copy from before the callback changes its own, so the check sees the metrics as they were
    // handed over.
    kv::PagePosition pos;
    long testtext_height;
};

TEST_F(ReportPagesTest, ListPrinterRunsItsCallbackPerPageInTheFontOfItsStyle) {
    struct Case {
        std::vector<bool> answers;
        long style;
    };
    // An answer of true asks for another page, false ends the list: three answers make three
    // pages, a single false still prints one. A style other than 0 expects DATUMFONT instead of
    // LISTFONT.
    const Case cases[] = {{{true, true, false}, 0}, {{false}, 0}, {{true, false}, 1}};
    int job = 0;
    for (const Case& c : cases) {
        const fs::path out = tmp / ("r" + std::to_string(++job) + ".pdf");
        setenv("KORVAN_PRINTPDF", out.c_str(), 1);
        std::vector<Seen> seen;
        auto printer = std::make_shared<kv::RPTCLASS>(
            "Fehlerprotokoll", nullptr, Array{Usual("Zeile")},
            [&](kv::RPTCLASS& p, const Array& lines, int page, kv::PagePosition& pos) {
                EXPECT_EQ(lines.size(), 1u);
                seen.push_back({page, p.FONT(), pos, p.SIZETEXT("TESTTEXT").height});
                p.TEXTPRINT("Seite " + std::to_string(page), {200, pos[0]});
                pos[0] -= pos[2];  // the callback may change the metrics
                // Pages count from 1. A call after the answer false would read past the end of
                // answers, so the printer has to stop there.
                return c.answers[static_cast<std::size_t>(page - 1)];
            });
        kv::ivar_put(*printer, "BASICSTYLE", Usual(static_cast<double>(c.style)));
        ASSERT_TRUE(printer->ISVALID());
        ASSERT_TRUE(printer->START());
        ASSERT_EQ(seen.size(), c.answers.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].page, static_cast<int>(i) + 1);
            EXPECT_EQ(seen[i].font, c.style ? printer->DATUMFONT() : printer->LISTFONT());
            // pos[2] is the line height: it must match the style's font on every page, even though
            // the callback changed pos[0] on the page before.
            EXPECT_EQ(seen[i].pos[2], seen[i].testtext_height);
            EXPECT_GT(seen[i].pos[2], 0);
        }
        if (have_pdftotext()) { EXPECT_EQ(pdf_words(out).size(), c.answers.size()); }
        printer->DESTROY();
        // DESTROY lets the fonts go as well; the shared pointers only keep the objects alive to be
        // asked.
        EXPECT_TRUE(printer->LISTFONT()->destroyed());
        EXPECT_TRUE(printer->TITELFONT()->destroyed());
    }
}

} // namespace
