// The standard reports and the record prints of reports/ on the demo data:
// every file renders on every group's set with the commands' alias maps,
// and each family lists what its title promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "data/indexkeys.h"
#include "platform/report/reportfile.h"
#include "platform/report/reportpages.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "reports/reportaliases.h"
#include "support/demosuite.h"

namespace fs = std::filesystem;
using kvtest::shell_quote;

namespace {

// Renders the report files with kvtool in a process of its own, or lays them out inside the test,
// and compares the outcome with what the tables hold. The expected side comes from records(),
// which reads the live records of a DBF table. The printed side comes from parse_trace(), which
// turns a trace into bands, from pdftotext, or from laid_out(), which gives page items with their
// positions. The ART_REF.DBF in the data directory is shared state: activate() must put the
// group's species list there before a standard report runs, and trace() does so itself.
const std::string kvtool = KV_KVTOOL;

// Gives the 20 names from STDREP01.RP1 to STDREP22.RP1. 11 and 20 are left out because they are
// the record prints, which take another alias map and are added by the tests that need them.
const std::vector<std::string>& standard_files() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> f;
        for (int n = 1; n <= 22; ++n) {
            if (n == 11 || n == 20) continue;
            char name[16];
            std::snprintf(name, sizeof name, "STDREP%02d.RP1", n);
            f.emplace_back(name);
        }
        return f;
    }();
    return files;
}

// One band of a trace: kind, number, texts.
struct Band {
    std::string kind;
    long number = 0;
    // The texts are without their quotes; a blank value stays in as an empty string, so positions
    // such as texts.at(2) hold.
    std::vector<std::string> texts;
};

// Works in two passes. The first splits the output into bands and collects the raw remainder of
// each, since a memo may run over several lines; the second cuts the remainders into texts.
std::vector<Band> parse_trace(const std::string& out) {
    static const std::regex head(R"(^(title|pageheader|group|detail|child|footer|summary|pagefooter) (-?\d+)(.*)$)");
    std::vector<Band> bands;
    std::vector<std::string> rest;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, head)) {
            // bands and rest grow together, so rest[i] always belongs to bands[i].
            bands.push_back({m[1], std::stol(m[2]), {}});
            rest.push_back(m[3]);
        } else if (!rest.empty()) {
            rest.back() += "\n" + line;  // a memo's line end
        }
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const std::string& r = rest[i];
        // " \"a\" \"b\"": texts between the quote pairs.
        std::size_t at = 0;
        // For the remainder ` "a" "b"` the first hit is at 0 and the closing quote at 3, giving a.
        // The search goes on at 4, finds no further pair, takes the final quote at 7 as the end
        // and gives b.
        while ((at = r.find(" \"", at)) != std::string::npos) {
            std::size_t end = r.find("\" \"", at + 2);
            // The last text has no neighbour, so its closing quote is taken to be the last
            // character.
            if (end == std::string::npos) end = r.size() - 1;
            bands[i].texts.push_back(r.substr(at + 2, end - at - 2));
            // One past the closing quote is the blank in front of the next text, which the next
            // search has to see.
            at = end + 1;
        }
    }
    return bands;
}

// A table's live records: record number and the values of the named fields (trimmed, UTF-8).
std::map<long, std::map<std::string, std::string>> records(const fs::path& table, const std::vector<std::string>& fields) {
    // The map is ordered by record number, so walking it gives the table's own order. Several
    // tests rely on that for the species list.
    std::map<long, std::map<std::string, std::string>> out;
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions o;
    o.read_only = true;
    // A table that cannot be opened looks like an empty one; nothing is reported here.
    if (!t.open(table, o)) return out;
    // Record numbers start at 1 and include the last one.
    for (uint32_t r = 1; r <= t.record_count(); ++r) {
        t.go_to(r);
        // Deleted records are left out but the others keep their numbers, so keys can have gaps
        // and size() counts live records.
        if (t.deleted()) continue;
        auto& row = out[static_cast<long>(r)];
        for (const std::string& f : fields) {
            const kv::Usual v = t.get(t.field_index(f));
            // Numbers are cut to whole ones, 3.7 becoming "3", and values that are neither string
            // nor number become empty. Row values are therefore fit for comparing codes and names,
            // not amounts.
            row[f] = v.is_string() ? kv::cp1252_to_utf8(kv::ALLTRIM(v.str())) : v.is_number() ? std::to_string(static_cast<long>(v.num())) : "";
        }
    }
    return out;
}

class StandardReports : public kvtest::DemoSuite {
protected:
    std::string d() const { return data().string(); }
    // With 'V' this gives DATEN/VBASISAV.DBF, and with 'V' and "NK" the nest cards in
    // DATEN/VBASISNK.DBF.
    fs::path set_file(char group, const char* kind = "AV") const {
        return data() / "DATEN" / (std::string(1, group) + "BASIS" + kind + ".DBF");
    }
    // The species list of the group becomes ART_REF.DBF, as the commands do.
    void activate(char group) const {
        // Overwriting is needed because ART_REF.DBF may already be there from another group, and
        // copy_file would then fail.
        fs::copy_file(data() / (std::string("ART_REF") + group + ".DBF"), data() / "ART_REF.DBF",
                      fs::copy_options::overwrite_existing);
    }
    static std::string alias_args(const kv::AliasPairs& pairs) {
        std::string a;
        // Alias and path are quoted as one word, so blanks in the path do not split the argument.
        for (const auto& [alias, path] : pairs) a += " --alias " + shell_quote(alias + "=" + path);
        return a;
    }
    std::string standard_args(char group) const {
        return alias_args(kv::standard_alias_map(d(), set_file(group).string()));
    }
    std::string report(const std::string& file) const { return (data() / "REPORT" / file).string(); }
    // kvtool report trace with the standard map of the group's set; the bands.
    std::vector<Band> trace(const std::string& file, char group, const std::string& more = "") const {
        // The species list is switched first, as the command that follows reads the tables as they
        // stand on disk.
        activate(group);
        auto r = kvtest::run(kvtool + " report trace " + shell_quote(report(file)) + standard_args(group) + more + " 2>&1");
        // An ASSERT would need a void function, so a failed run is noted here and the bands found
        // so far are still returned.
        EXPECT_EQ(r.exit_code, 0) << file << "\n" << r.out;
        return parse_trace(r.out);
    }
    // A copy of a set's find table (with memo) and address table under another stem.
    static void copy_set(const fs::path& daten, const std::string& from, const std::string& to) {
        // The memo file has to go along with its table, as the memo texts are in the FPT file.
        for (const char* file : {"AV.DBF", "AV.FPT", "AD.DBF"})
            fs::copy_file(daten / (from + file), daten / (to + file), fs::copy_options::overwrite_existing);
    }
    static void remove_set(const fs::path& daten, const std::string& stem) {
        for (const char* file : {"AV.DBF", "AV.FPT", "AD.DBF"}) fs::remove(daten / (stem + file));
    }
    static std::vector<Band> of_kind(const std::vector<Band>& bands, const std::string& kind) {
        std::vector<Band> out;
        std::copy_if(bands.begin(), bands.end(), std::back_inserter(out), [&](const Band& b) { return b.kind == kind; });
        return out;
    }
    // gtest makes a new fixture object for each test, so every test gets its own directory for
    // PDFs and logs.
    kvtest::TempDir tmp;
};

// Every report names only aliases its command binds, so that none falls back to a path of its own.
TEST_F(StandardReports, EveryFileLoadsAndUsesOnlyTheBoundAliases) {
    // The definitions are read in the test process, not in kvtool, so the functions have to be
    // registered here.
    kv::register_index_key_functions();
    std::set<std::string> standard, record_l, record_v;
    // The paths are made up; just the alias names of the maps are used.
    for (const auto& [alias, path] : kv::standard_alias_map("D", "D/VBASISAV.DBF")) standard.insert(alias);
    for (const auto& [alias, path] : kv::record_alias_map("D", "L", "LBASISAV.DBF")) record_l.insert(alias);
    for (const auto& [alias, path] : kv::record_alias_map("D", "V", "VBASISAV.DBF")) record_v.insert(alias);
    // Holds pointers to the three sets above, which must outlive this list.
    std::vector<std::pair<std::string, const std::set<std::string>*>> files;
    for (const std::string& f : standard_files()) files.emplace_back(f, &standard);
    files.emplace_back("stdrep11.rp1", &record_l);
    files.emplace_back("stdrep20.rp1", &record_v);
    for (const auto& [file, bound] : files) {
        std::string reason;
        auto def = kv::report::read_report_file(report(file), &reason);
        ASSERT_TRUE(def) << file << ": " << reason;
        // A report without sources would pass the alias loop without a single check, so it is
        // ruled out first.
        ASSERT_FALSE(def->sources.empty()) << file;
        for (const auto& s : def->sources) EXPECT_TRUE(bound->count(s.alias)) << file << " uses " << s.alias;
    }
}

// All 22 files on the set of each of the four groups; the heading on page 1 of every standard report.
class StandardReportsOfGroup : public StandardReports, public ::testing::WithParamInterface<char> {};

TEST_P(StandardReportsOfGroup, EveryFileRendersOnTheGroupsSet) {
    const fs::path boxes = tmp / "boxes.log";
    {
        const char g = GetParam();
        activate(g);
        std::vector<std::pair<std::string, std::string>> runs;
        for (const std::string& f : standard_files())
            runs.emplace_back(f, standard_args(g) + " --var Ueberschrift=Kartierung --var Dateiname=" + g + "BASISAV");
        // Birds have a record print of their own with the nest card; the other three groups share
        // stdrep11.rp1.
        const std::string record = g == 'V' ? "stdrep20.rp1" : "stdrep11.rp1";
        // The filter and the start record both name record 1, so the print is about that one
        // record.
        runs.emplace_back(record, alias_args(kv::record_alias_map(d(), std::string(1, g), std::string(1, g) + "BASISAV.DBF")) +
                                      " --filter ' Recno() = 1' --startrec 1");
        for (const auto& [file, args] : runs) {
            SCOPED_TRACE(std::string(1, g) + " " + file);
            // Group letter and report name make the PDF name unique, so a file left by an earlier
            // run cannot satisfy the exists check.
            const fs::path pdf = tmp / (std::string(1, g) + file + ".pdf");
            // The assignment in front of the command sets the box log for this one process.
            auto r = kvtest::run("KORVAN_BOXLOG=" + shell_quote(boxes) + " " + kvtool + " report pdf " +
                                 shell_quote(report(file)) + " " + shell_quote(pdf) + args + " 2>&1");
            ASSERT_EQ(r.exit_code, 0) << r.out;
            // kvtool answers with "pages " and a count; a run that succeeds with no pages still
            // fails here.
            EXPECT_TRUE(r.out.rfind("pages ", 0) == 0 && r.out != "pages 0\n") << r.out;
            ASSERT_TRUE(fs::exists(pdf));
            EXPECT_GT(fs::file_size(pdf), 1000u);
            // Both page limits are 1, so the heading must be on the first page and not just
            // somewhere in the report.
            auto text = kvtest::run("pdftotext -f 1 -l 1 " + shell_quote(pdf) + " -");
            // The record prints are run without the two --var values, so there is no heading to
            // look for.
            if (file != record) {
                EXPECT_NE(text.out.find("Kartierung"), std::string::npos) << text.out;
                EXPECT_NE(text.out.find(std::string(1, g) + "BASISAV"), std::string::npos) << text.out;
                EXPECT_NE(text.out.find("Seite 1 von "), std::string::npos) << text.out;
            }
        }
    }
    // The runs all name the same log, so one look after the loop covers them.
    EXPECT_EQ(kvtest::read_file(boxes), "");
}

// The group letter becomes the last part of the test name, which lets a single group be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Groups, StandardReportsOfGroup, ::testing::Values('L', 'F', 'S', 'V'),
                         [](const ::testing::TestParamInfo<char>& i) { return std::string(1, i.param); });

// Looks at the report from two sides: the order of the square headings as printed in the PDF,
// then, in the trace, that each detail stands under the heading of its own square.
TEST_F(StandardReports, GridSquaresAscendAndHoldTheirOwnRecords) {
    activate('V');
    const fs::path pdf = tmp / "q.pdf";
    auto r = kvtest::run(kvtool + " report pdf " + shell_quote(report("STDREP04.RP1")) + " " + shell_quote(pdf) +
                         standard_args('V') + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string text = kvtest::run("pdftotext " + shell_quote(pdf) + " -").out;
    std::vector<std::string> squares;
    static const std::regex heading(R"(Quadrant: (\d{4}-\d+))");
    // A heading repeated directly after itself, as on a following page, counts once. A square that
    // comes back after another one is added again and makes the comparison fail.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), heading); it != std::sregex_iterator(); ++it)
        if (squares.empty() || squares.back() != (*it)[1]) squares.push_back((*it)[1]);
    const auto finds = records(set_file('V'), {"QUADR", "RL_KAT", "ART"});
    std::set<std::string> distinct;
    for (const auto& [n, row] : finds) distinct.insert(row.at("QUADR"));
    // The set is sorted as text and free of duplicates, so equality demands ascending order and no
    // square missing.
    EXPECT_EQ(squares, std::vector<std::string>(distinct.begin(), distinct.end()));

    std::string current;
    std::size_t details = 0;
    for (const Band& b : trace("STDREP04.RP1", 'V')) {
        if (b.kind == "group") current = b.texts.at(0);
        if (b.kind != "detail") continue;
        ++details;
        // The number of a detail band is its record number. at() throws for a number that is not
        // among the live records, so a printed deleted record fails as well.
        EXPECT_EQ(current, "Quadrant: " + finds.at(b.number).at("QUADR")) << "record " << b.number;
    }
    // Together with the check in the loop this shows that no live record was lost.
    EXPECT_EQ(details, finds.size());
}

// The pages of a standard report laid out in process with the standard map of a group's set.
std::optional<kv::report::ReportPages> laid_out(const std::string& file, const kv::AliasPairs& map) {
    kv::register_index_key_functions();
    kv::Array aliases;
    // The report object takes its aliases as an array of two-element arrays, alias first and path
    // second.
    for (const auto& [alias, path] : map) aliases.emplace_back(kv::Array{kv::Usual(alias), kv::Usual(path)});
    kv::RPREPORT report(nullptr, file, kv::Usual(), kv::Usual(aliases));
    if (!report.ISVALID()) return std::nullopt;
    report.SETVARIABLEVALUE("Ueberschrift", kv::Usual(std::string("Kartierung")));
    kv::report::ReportPages pages;
    std::string reason;
    const bool ok = kv::report::lay_out(report, pages, &reason);
    // Closed before the result is looked at, so that the failure path closes the report too.
    report.CLOSE();
    // The reason is reported here; the caller just sees an empty optional and stops with its own
    // ASSERT.
    EXPECT_TRUE(ok) << reason;
    if (!ok) return std::nullopt;
    return pages;
}

// No text of the place and square lists leaves its rectangle or the
// printable area, by the layer's own measure; the long behaviour wraps within its column.
TEST_F(StandardReports, ListTextsKeepToTheirRectanglesOnThePaper) {
    activate('V');
    // laid_out() registers the functions as well, but read_report_file() is called before it.
    kv::register_index_key_functions();
    struct Case {
        // The same sentence breaks once in the first report and twice in the second, so the
        // expected line breaks have to be given for each file.
        const char* file;
        const char* behaviour;  // the long behaviour as it wraps in the column
    } cases[] = {{"STDREP01.RP1", "singendes oder balzendes\nM\xC3\xA4nnchen zur Brutzeit\n"},
                 {"STDREP04.RP1", "singendes oder\nbalzendes M\xC3\xA4nnchen\nzur Brutzeit\n"}};
    for (const auto& [file, behaviour] : cases) {
        SCOPED_TRACE(file);
        const auto def = kv::report::read_report_file(report(file), nullptr);
        ASSERT_TRUE(def);
        const auto pages = laid_out(report(file), kv::standard_alias_map(d(), set_file('V').string()));
        ASSERT_TRUE(pages);
        // The margins come from the report definition, the paper size from the finished pages.
        const kv::report::Page& margins = def->page;
        std::string all;
        for (const auto& page : pages->pages)
            for (const auto& it : page.items) {
                if (it.kind != kv::report::PageItem::Kind::Text) continue;
                // The UTF-8 form serves for messages and the search; measuring is done on the
                // original cp1252 text.
                const std::string t = kv::cp1252_to_utf8(it.text);
                // The small tolerance absorbs rounding in the floating-point sums, so a text that
                // fills its rectangle exactly still passes.
                EXPECT_LE(kv::report::text_width_mm(it.font, it.text), it.width + 1e-6) << t;
                EXPECT_GE(it.x, margins.left - 1e-6) << t;
                EXPECT_LE(it.x + it.width, pages->paper_width - margins.right + 1e-6) << t;
                EXPECT_GE(it.y, margins.top - 1e-6) << t;
                EXPECT_LE(it.y + it.height, pages->paper_height - margins.bottom + 1e-6) << t;
                // Each item ends with a line break, so a wrapped text is found when its lines are
                // separate items that follow one another.
                all += t + "\n";
            }
        EXPECT_NE(all.find(behaviour), std::string::npos) << all;
    }
}

// The four recording forms start with the first group's form on page 1, not
// with a sheet that holds only the title; by square, the first square's form.
TEST_F(StandardReports, RecordingFormsHaveTheFirstFormOnPageOne) {
    activate('V');
    std::set<std::string> squares;
    for (const auto& [n, row] : records(set_file('V'), {"QUADR"})) squares.insert(row.at("QUADR"));
    const auto species = records(data() / "ART_REFV.DBF", {"ART"});
    // Both must hold something, because their first elements are used further down.
    ASSERT_FALSE(squares.empty() || species.empty());
    const std::string form = "Beobachter: ______________________";
    for (const char* file : {"STDREP12.RP1", "STDREP13.RP1", "STDREP14.RP1", "STDREP15.RP1"}) {
        SCOPED_TRACE(file);
        const auto pages = laid_out(report(file), kv::standard_alias_map(d(), set_file('V').string()));
        ASSERT_TRUE(pages);
        std::vector<std::string> page1;
        // Items are compared as whole texts, so "Art" is not found by chance inside a longer word.
        for (const auto& it : pages->pages[0].items) page1.push_back(kv::cp1252_to_utf8(it.text));
        std::vector<std::string> want{"Kartierung", form};
        // For the form by square the first square in sorted order is expected, with the first live
        // species of the list already on the same page.
        if (std::string(file) == "STDREP14.RP1")
            want.insert(want.end(), {"MTB-Quadrant: " + *squares.begin(), "Art", species.begin()->second.at("ART")});
        for (const std::string& w : want) EXPECT_NE(std::find(page1.begin(), page1.end(), w), page1.end()) << w;
    }
}

// Runs two full and two red-list reports on the same altered set. The full ones must list every
// live record, the red-list ones exactly two fewer.
TEST_F(StandardReports, RedListReportsOnlyCategorisedRecordsAndTheFullOneAll) {
    // A copy of the amphibian set in which two records have no category.
    const fs::path daten = data() / "DATEN";
    copy_set(daten, "LBASIS", "LRLKAT");
    {
        // The scope ends the table object before kvtool reads the copy.
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        // The table is opened unshared for writing.
        o.shared = false;
        ASSERT_TRUE(t.open(daten / "LRLKATAV.DBF", o));
        for (uint32_t r : {2u, 5u}) {
            ASSERT_TRUE(t.go_to(r));
            // A single blank counts as no category: records() trims it to an empty string, which
            // the check on the red-list details relies on.
            ASSERT_TRUE(t.put(t.field_index("RL_KAT"), kv::Usual(std::string(" "))));
            ASSERT_TRUE(t.commit());
        }
    }
    activate('L');
    const std::string map = alias_args(kv::standard_alias_map(d(), (daten / "LRLKATAV.DBF").string()));
    // trace() always uses the group's standard set, so the run on the copy is spelled out here.
    auto details = [&](const char* file) {
        auto r = kvtest::run(kvtool + " report trace " + shell_quote(report(file)) + map + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return of_kind(parse_trace(r.out), "detail");
    };
    const auto finds = records(daten / "LRLKATAV.DBF", {"RL_KAT"});
    for (const char* file : {"STDREP01.RP1", "STDREP04.RP1"}) EXPECT_EQ(details(file).size(), finds.size()) << file;
    for (const char* file : {"STDREP02.RP1", "STDREP05.RP1"}) {
        const auto red = details(file);
        // Subtracting 2 works because the other live records of the demo set all have a category.
        EXPECT_EQ(red.size(), finds.size() - 2) << file;
        for (const Band& b : red) EXPECT_FALSE(finds.at(b.number).at("RL_KAT").empty()) << file << " " << b.number;
    }
    remove_set(daten, "LRLKAT");
}

// Compares two kinds of recording form: STDREP12 lists the full species list under each place,
// STDREP13 just the species recorded there. A place is identified by its name and its ORTLOKAL
// joined with a bar.
TEST_F(StandardReports, RecordingFormsListEverySpeciesOrThoseThatOccur) {
    // ART means different things in the two tables: here it is the species name and ARTK_K the
    // code, while in the finds ART holds the code.
    const auto species = records(data() / "ART_REFV.DBF", {"ARTK_K", "ART"});
    const auto finds = records(set_file('V'), {"ORTSNAME", "ORTLOKAL", "ART"});
    std::map<std::string, std::set<std::string>> at_place;  // "Fundort: name" -> species codes
    for (const auto& [n, row] : finds) at_place["Fundort: " + row.at("ORTSNAME") + "|" + row.at("ORTLOKAL")].insert(row.at("ART"));

    // 12: after every place, every species of the list in its order.
    std::vector<std::string> in_list;
    for (const auto& [n, row] : species) in_list.push_back(row.at("ART"));
    std::map<std::string, std::vector<std::string>> rows;
    std::string place;
    std::size_t places = 0;
    for (const Band& b : trace("STDREP12.RP1", 'V')) {
        if (b.kind == "group") {
            // The key is put together like those of at_place: the first text already begins with
            // "Fundort: ", the third is the local name.
            place = b.texts.at(0) + "|" + b.texts.at(2);
            ++places;
        } else if (b.kind == "child") {
            rows[place].push_back(b.texts.at(0));
        }
    }
    // Places are counted per group band, so a place printed twice would give a number too high.
    EXPECT_EQ(places, at_place.size());
    for (const auto& [p, list] : rows) EXPECT_EQ(list, in_list) << p;

    // 13: one row per species that has a record at the place.
    rows.clear();
    // Two group levels are at work: number 1 opens a place, number 2 is a species within it. The
    // rows of STDREP12 had to be cleared first, or these would be added to them.
    for (const Band& b : trace("STDREP13.RP1", 'V')) {
        if (b.kind == "group" && b.number == 1) place = b.texts.at(0) + "|" + b.texts.at(2);
        else if (b.kind == "group" && b.number == 2) rows[place].push_back(b.texts.at(0));
    }
    ASSERT_EQ(rows.size(), at_place.size());
    bool two = false;
    for (const auto& [p, codes] : at_place) {
        // Multisets keep duplicates, so a species printed twice at one place is noticed although
        // the codes themselves are distinct.
        std::multiset<std::string> want, got(rows[p].begin(), rows[p].end());
        for (const std::string& c : codes)
            for (const auto& [n, row] : species)
                if (row.at("ARTK_K") == c) want.insert(row.at("ART"));
        EXPECT_EQ(got, want) << p;
        // With one species at each place the grouping would hardly be tested, so the data has to
        // contain a place with two or more.
        two = two || codes.size() >= 2;
    }
    EXPECT_TRUE(two) << "the demo set should have a place with two species";
}

// Picks one bird with a nest card and one without, prints both through the same report and checks
// the summary band, which carries the nest card.
TEST_F(StandardReports, RecordPrintOfABirdWithAndWithoutNestCard) {
    activate('V');
    const auto finds = records(set_file('V'), {"REFNR", "ART"});
    const auto nests = records(set_file('V', "NK"), {"REFNR", "HORSTNR", "STANDORT"});
    // Zero stands for not found yet, which works because record numbers start at 1.
    long with = 0, without = 0;
    std::string horst, standort;
    for (const auto& find : finds) {
        // The pair is taken apart into plain variables because the lambda below captures row, and
        // C++17 does not allow that for a structured binding.
        const auto n = find.first;
        const auto& row = find.second;
        const bool has = std::any_of(nests.begin(), nests.end(), [&](const auto& k) { return k.second.at("REFNR") == row.at("REFNR"); });
        // REFNR 0 is passed over, as it would not point to one particular card.
        if (has && !with && row.at("REFNR") != "0") {
            with = n;
            // The loop runs to the end, so with several cards for one number the values of the
            // last one are expected.
            for (const auto& [k, nest] : nests)
                if (nest.at("REFNR") == row.at("REFNR")) horst = nest.at("HORSTNR"), standort = nest.at("STANDORT");
        }
        if (!has && !without) without = n;
    }
    ASSERT_TRUE(with && without);
    const std::string map = alias_args(kv::record_alias_map(d(), "V", "VBASISAV.DBF"));
    for (long n : {with, without}) {
        SCOPED_TRACE(n);
        // The filter limits the report to the one record and the start record points at the same
        // one.
        auto r = kvtest::run(kvtool + " report trace " + shell_quote(report("stdrep20.rp1")) + map + " --filter ' Recno() = " +
                             std::to_string(n) + "' --startrec " + std::to_string(n) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const auto bands = parse_trace(r.out);
        const auto details = of_kind(bands, "detail");
        ASSERT_EQ(details.size(), 1u);
        EXPECT_EQ(details[0].number, n);
        const auto summary = of_kind(bands, "summary");
        ASSERT_EQ(summary.size(), 1u);
        auto has = [&](const std::vector<std::string>& texts, const std::string& t) {
            return std::find(texts.begin(), texts.end(), t) != texts.end();
        };
        if (n == with) {
            // The reference number must appear in the detail and in the summary, which shows that
            // bird and card were joined by it.
            EXPECT_TRUE(has(details[0].texts, finds.at(n).at("REFNR")));
            EXPECT_TRUE(has(summary[0].texts, finds.at(n).at("REFNR")));
            EXPECT_TRUE(has(summary[0].texts, horst));
            EXPECT_TRUE(has(summary[0].texts, standort));
        } else {
            // Labels stand, every value of the nest card is blank.
            for (const std::string& t : summary[0].texts)
                if (t != "Nestkarte" && (t.empty() || t.back() != ':')) { EXPECT_EQ(t, ""); }
        }
    }
}

TEST_F(StandardReports, LongMemoPrintsToItsLastWord) {
    // A copy of the bird set whose first record holds a 1500-character comment.
    const fs::path daten = data() / "DATEN";
    copy_set(daten, "VBASIS", "VMEMOS");
    // The sentence has 34 characters, so the loop stops after 44 rounds at 1496; with the 11 of
    // the closing word the memo is 1507 long.
    std::string memo;
    while (memo.size() < 1480) memo += "Beobachtung am Horst mit Fernglas ";
    memo += "Schlusswort";
    {
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        o.shared = false;
        // The open copy is changed in record 1, and commit() comes before kvtool reads the file.
        ASSERT_TRUE(t.open(daten / "VMEMOSAV.DBF", o));
        ASSERT_TRUE(t.go_to(1));
        ASSERT_TRUE(t.put(t.field_index("KOMMENT"), kv::Usual(memo)));
        ASSERT_TRUE(t.commit());
    }
    activate('V');
    const fs::path pdf = tmp / "memo.pdf";
    auto r = kvtest::run(kvtool + " report pdf " + shell_quote(report("STDREP08.RP1")) + " " + shell_quote(pdf) +
                         alias_args(kv::standard_alias_map(d(), (daten / "VMEMOSAV.DBF").string())) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string text = kvtest::run("pdftotext " + shell_quote(pdf) + " -").out;
    // The word occurs just once, at the very end of the memo, so finding it shows that the print
    // was not cut off earlier.
    EXPECT_NE(text.find("Schlusswort"), std::string::npos);
    // Takes the copied set away again, so DATEN holds its own sets as before.
    remove_set(daten, "VMEMOS");
}

// One golden trace per family, on the fish set (the smallest).
TEST_F(StandardReports, EachFamilyMatchesItsGoldenTrace) {
    const fs::path golden = fs::path(KV_FIXTURES) / "reports";
    // All six run on group F; the record print with the nest card follows after the loop, on the
    // bird set.
    const std::pair<const char*, char> families[] = {
        {"STDREP01.RP1", 'F'}, {"STDREP08.RP1", 'F'}, {"STDREP13.RP1", 'F'},
        {"STDREP17.RP1", 'F'}, {"STDREP21.RP1", 'F'}, {"STDREP22.RP1", 'F'},
    };
    for (const auto& [file, g] : families) {
        SCOPED_TRACE(file);
        activate(g);
        auto r = kvtest::run(kvtool + " report trace " + shell_quote(report(file)) + standard_args(g) +
                             " --var Ueberschrift=Kartierung --var Dateiname=FBASISAV 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const fs::path want = golden / (std::string(file) + ".trace");
        // With KORVAN_UPDATE_GOLDEN set, the stored trace is replaced before it is read, so the
        // comparison then holds by itself. Such a run records the output and does not test it.
        if (std::getenv("KORVAN_UPDATE_GOLDEN")) kvtest::write_file(want, r.out);
        EXPECT_EQ(r.out, kvtest::read_file(want));
    }
    const std::string map = alias_args(kv::record_alias_map(d(), "V", "VBASISAV.DBF"));
    // The loop left the fish list in ART_REF.DBF, so the bird list has to be put in place before
    // the bird record is traced.
    activate('V');
    auto r = kvtest::run(kvtool + " report trace " + shell_quote(report("stdrep20.rp1")) + map +
                         " --filter ' Recno() = 1' --startrec 1 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const fs::path want = golden / "stdrep20.rp1.trace";
    if (std::getenv("KORVAN_UPDATE_GOLDEN")) kvtest::write_file(want, r.out);
    EXPECT_EQ(r.out, kvtest::read_file(want));
}

} // namespace
