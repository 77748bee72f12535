// Literature matching and numbering, and the companion pass of a search result.
#include <memory>
#include <optional>

#include "core/dlgfeedback.h"
#include "data/mydbserver.h"
#include "data/tables/dbadressdbf.h"
#include "data/tables/tables_fixture.h"
#include "platform/runtime/text.h"
#include "search/litabgleich.h"
#include "search/litcarry.h"

using namespace tabletest;

namespace {

// A literature entry in field order: LIT AUTOR JAHR TITEL ZEITSCHR NUMMER SEITEN AUFLAGE ERSCHORT VERLAG.
Array entry(const std::string& lit, const std::string& autor, const std::string& titel, const std::string& seiten = "12-14",
            const std::string& verlag = "") {
    // As GETALLFIELDS gives them: every text at its full field width.
    static const std::size_t widths[] = {6, 65, 10, 200, 60, 7, 9, 2, 25, 40};
    // The ten values stand in field order. JAHR, ZEITSCHR, NUMMER, AUFLAGE and ERSCHORT are fixed,
    // so two entries can differ only in number, author, title, pages or publisher.
    const std::string values[] = {lit, autor, "1988", titel, "Ornith. Mitt.", "3", seiten, "", "Bonn", verlag};
    Array out;
    // Pads on the right to the field width, so "3" becomes seven characters. A value longer than
    // its width would make the unsigned subtraction wrap, so callers must keep within the widths.
    for (std::size_t i = 0; i < 10; ++i) out.emplace_back(values[i] + std::string(widths[i] - values[i].size(), ' '));
    return out;
}
// E and F share number 12 but differ in author and title. That collision is what the number tests
// below are built on: the same LIT need not mean the same entry.
const Array kEntryE = entry("    12", "Meier, H.", "Brutvogel am Rhein");
const Array kEntryF = entry("    12", "Schulz, K.", "Fledermaeuse im Winter");

// Gives an entry another number, filled up on the right to six characters. An empty lit becomes
// six blanks, and lit must not be longer than six.
Array with_lit(Array e, const std::string& lit) {
    e[0] = Usual(lit + std::string(6 - lit.size(), ' '));
    return e;
}

// Only the code at index 1 and the name at index 3 matter to the tests, which read them back at
// those positions.
Array address(const std::string& code, const std::string& name) {
    Array a(11, Usual(std::string()));
    a[0] = Usual(1L);
    a[1] = Usual(code);
    a[3] = Usual(name);
    return a;
}

// Each field is given as name, type, length and decimals. The order is relied on elsewhere: hit()
// builds its row as code, then LIT, and hit_lits() reads LIT at index 1.
Array finds_layout() {
    return row({Usual(row({Usual("BEOBACHT"), Usual("C"), Usual(6L), Usual(0L)})),
                Usual(row({Usual("LIT"), Usual("C"), Usual(6L), Usual(0L)}))});
}

class Literature : public TablesTest {
protected:
    std::string file(const std::string& name) const { return path(name).string(); }

    void make_lit(const std::string& name, const std::vector<Array>& rows) {
        make_table(name, kv::DBLITERATUR::layout(), rows);
    }
    // A shared server on a table of the temp folder with one order built for it.
    std::shared_ptr<kv::DBSERVER> open(const std::string& name, const std::string& tag, const std::string& cdx,
                                       const std::string& key) {
        // The order is built and then selected, so lookups in the returned server go by the given
        // key. A failed step is reported but does not stop the test.
        auto s = std::make_shared<kv::DBSERVER>(Usual(file(name)), Usual(true), Usual(false), Usual("DBFCDX"));
        EXPECT_TRUE(s->USED()) << name;
        EXPECT_TRUE(s->CREATEORDER(Usual(tag), Usual(file(cdx)), Usual(key)));
        EXPECT_TRUE(s->SETORDER(Usual(tag)));
        return s;
    }
    // Live records of a table in record order.
    std::vector<Array> rows_of(const std::string& name) {
        // Opens a server of its own on the file, so run_pass() closes its servers before the tests
        // read results here. Values come back at full field width, which is why expected numbers
        // are six characters long.
        kv::DBSERVER s(Usual(file(name)), Usual(true), Usual(true), Usual("DBFCDX"));
        std::vector<Array> out;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1))
            if (!s.DELETED()) out.push_back(kv::GETALLFIELDS(s));
        s.CLOSE();
        return out;
    }
};

// ---- the three functions

TEST_F(Literature, DatenarrayabgleichTakesBlanksAsEmptyAndCaseAsDifferent) {
    Array lower = kEntryE;
    lower[1] = Usual("meier, H.");
    // The result reads the other way round from what one may expect: true means the two entries
    // differ, false means they are equal.
    EXPECT_TRUE(kv::DATENARRAYABGLEICH(kEntryE, lower));
    Array blank_verlag = kEntryE, empty_verlag = kEntryE;
    blank_verlag[9] = Usual(std::string(40, ' '));
    empty_verlag[9] = Usual("");
    EXPECT_FALSE(kv::DATENARRAYABGLEICH(blank_verlag, empty_verlag));
    // One blank goes in front of the title and the last padding blank is dropped. The length stays
    // 200 and only the position of the text differs, which is enough to count as different.
    Array trailing = kEntryE;
    trailing[3] = Usual(" " + kEntryE[3].str().substr(0, 199));   // blanks count unless the value is all blanks
    EXPECT_TRUE(kv::DATENARRAYABGLEICH(kEntryE, trailing));
}

TEST_F(Literature, NeuelitrefGivesTheLowestNumberNoEntryHolds) {
    struct Case {
        std::vector<std::string> lits;
        std::string expected;
    };
    // Numbers 1 to 10 without a gap, so the answer must move on to a second digit and lose one
    // leading blank: "    11".
    std::vector<std::string> ten;
    for (long i = 1; i <= 10; ++i) ten.push_back(kv::literature_number_text(i));
    // Besides gaps and an empty table, these cover a number held twice (1, 1, 2 gives 3), an entry
    // without a number, which takes none away, and a left-aligned "2     ", which still counts as
    // 2.
    const std::vector<Case> cases{
        {{"     1", "     2", "     3"}, "     4"}, {{"     1", "     2", "     4"}, "     3"},
        {{"     2", "     3"}, "     1"},           {{}, "     1"},
        {ten, "    11"},                           {{"     1", "     1", "     2"}, "     3"},
        {{"", "     1", "     2"}, "     3"},      {{"2     ", "     1"}, "     3"},
    };
    int k = 0;
    for (const Case& c : cases) {
        // A separate table for each case, T1LI.DBF, T2LI.DBF and so on, so no rows carry over from
        // the case before.
        const std::string name = "T" + std::to_string(++k) + "LI.DBF";
        std::vector<Array> rows;
        for (const auto& l : c.lits) rows.push_back(entry(l, "A", "T"));
        make_lit(name, rows);
        EXPECT_EQ(kv::NEUELITREF(file(name)), c.expected) << name;
        // The command line tool must agree with the function on the same file. It prints the
        // number in quotes, which keeps the leading blanks visible.
        auto out = kvtest::run(std::string(KV_KVTOOL) + " freelit " + file(name));
        EXPECT_EQ(out.exit_code, 0) << name;
        EXPECT_EQ(out.out, "\"" + c.expected + "\"\n") << name;
    }
}

TEST_F(Literature, NeuelitrefLeavesDeletedEntriesOut) {
    make_lit("ZLI.DBF", {entry("     1", "A", "T"), entry("     2", "A", "T")});
    {
        // The deletion happens through a server that is closed before the function under test
        // opens the same file.
        kv::DBSERVER s(Usual(file("ZLI.DBF")), Usual(false), Usual(false), Usual("DBFCDX"));
        s.GOTO(1);
        ASSERT_TRUE(s.DELETE_());
        s.CLOSE();
    }
    // Record 1 is only marked as deleted, yet its number is free again; counting it would give 3.
    EXPECT_EQ(kv::NEUELITREF(file("ZLI.DBF")), "     1");
}

TEST_F(Literature, LitsatzabgleichGivesTheFirstEqualEntryInAnyFolder) {
    fs::create_directories(path("anders"));
    // The entry sought carries number 12 but is held here under 3 and 7, so the match must leave
    // LIT out of the comparison. The result is the number of the first equal entry, 3, and not its
    // record number, 2.
    make_lit("anders/ZLI.DBF", {with_lit(kEntryF, "     1"), with_lit(kEntryE, "     3"), with_lit(kEntryE, "     7")});
    make_lit("QLI.DBF", {kEntryF, kEntryE});
    EXPECT_EQ(kv::LITSATZABGLEICH(kEntryE, file("anders/ZLI.DBF")), 3);
    Array other = kEntryE;
    // Other pages alone make it another entry, so nothing matches and the result is 0.
    other[6] = Usual("15");
    EXPECT_EQ(kv::LITSATZABGLEICH(other, file("anders/ZLI.DBF")), 0);
    // A missing folder gives 0 as well, the same answer as no match.
    EXPECT_EQ(kv::LITSATZABGLEICH(kEntryE, file("fehlt/ZLI.DBF")), 0);

    // The last argument picks the record of the source table: record 2 is E, found under 3, and
    // record 1 is F, found under 1.
    auto out = kvtest::run(std::string(KV_KVTOOL) + " lit match " + file("anders/ZLI.DBF") + " " + file("QLI.DBF") + " 2");
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.out, "3\n");
    out = kvtest::run(std::string(KV_KVTOOL) + " lit match " + file("anders/ZLI.DBF") + " " + file("QLI.DBF") + " 1");
    EXPECT_EQ(out.out, "1\n");
}

TEST_F(Literature, LitsatzabgleichSkipsDeletedEntries) {
    make_lit("ZLI.DBF", {with_lit(kEntryE, "     3"), with_lit(kEntryE, "     7")});
    {
        kv::DBSERVER s(Usual(file("ZLI.DBF")), Usual(false), Usual(false), Usual("DBFCDX"));
        s.GOTO(1);
        ASSERT_TRUE(s.DELETE_());
        s.CLOSE();
    }
    // With the 3 deleted, the next equal entry answers with its 7.
    EXPECT_EQ(kv::LITSATZABGLEICH(kEntryE, file("ZLI.DBF")), 7);
}

// ---- the companion pass

class Pass : public Literature {
protected:
    // Builds the result and source sets; the master list starts with `master` rows.
    void build(const std::vector<Array>& result_li, const std::vector<Array>& finds,
               const std::vector<Array>& master = {}, const std::vector<Array>& result_ad = {}) {
        // In the source, number 12 is E and number 3 is F. A find marked with 12 therefore refers
        // to E, whatever the result set holds under 12.
        make_lit("QLI.DBF", {with_lit(kEntryF, "     3"), kEntryE});
        make_lit("ERGLI.DBF", result_li);
        // Both source addresses bear the name "Quelle", so a copied address can be told from one
        // the result already had.
        make_table("QAD.DBF", kv::DBADRESSDBF::layout(), {address("ABCDEF", "Quelle"), address("XYZ123", "Quelle")});
        make_table("ERGAD.DBF", kv::DBADRESSDBF::layout(), result_ad);
        make_table("ERGAV.DBF", finds_layout(), finds);
        std::vector<Array> m;
        // Master entries are stored with a blank number, whatever number the given row has.
        for (const Array& r : master) m.push_back(with_lit(r, ""));
        make_lit("db_liter.DBF", m);
    }
    void run_pass() {
        auto finds = std::make_shared<kv::DBSERVER>(Usual(file("ERGAV.DBF")), Usual(true), Usual(false), Usual("DBFCDX"));
        auto ergad = open("ERGAD.DBF", "AdrKurz", "zieladr.CDX", "NAMECODE");
        auto ergli = open("ERGLI.DBF", "LitNr", "zielli.CDX", "LIT");
        auto qad = open("QAD.DBF", "NAMECODE", "QAD.CDX", "NAMECODE");
        auto qli = open("QLI.DBF", "LIT", "QLI.CDX", "LIT");
        // The pass gets plain pointers; the shared pointers in this function keep the servers and
        // the dialog alive until it has returned.
        kv::CompanionPass p;
        p.finds = finds.get();
        p.result_addresses = ergad.get();
        p.result_literature = ergli.get();
        // The path goes in beside the open server; the matching and numbering functions tested
        // above take a path, not a server.
        p.result_literature_file = file("ERGLI.DBF");
        p.source_addresses = qad.get();
        p.source_literature = qli.get();
        auto dlg = std::make_shared<kv::DLGFEEDBACK>(nullptr);
        p.feedback = dlg.get();
        kv::companion_pass(p);
        // The counter must have moved by ten for each find record. LASTREC is read here, before
        // the tables are closed.
        EXPECT_EQ(dlg->COUNT(), 10ul * static_cast<unsigned long>(finds->LASTREC()));
        EXPECT_EQ(dlg->feedback_text(), "Adressreferenzen werden erstellt!");
        // The master is not set above, so the pass itself must have opened it and handed it back.
        // It is closed below with the others.
        ASSERT_TRUE(p.master);
        for (auto s : {finds, ergad, ergli, qad, qli, p.master}) s->CLOSE();
        dlg->ENDDIALOG();
    }
    std::vector<std::string> hit_lits() {
        std::vector<std::string> out;
        for (const Array& r : rows_of("ERGAV.DBF")) out.push_back(r[1].str());
        return out;
    }
    // The parameters run against the field order: lit comes first here, while the record holds the
    // code first.
    static Array hit(const std::string& lit, const std::string& code = "") { return row({Usual(code), Usual(lit)}); }
};

// One starting state of the result literature and what the pass must make of it. The expected
// numbers are in record order, so an added entry stands last.
struct PassCase {
    const char* name;
    std::vector<Array> result_li;
    int hits;
    std::string expected_lit;
    std::vector<std::string> expected_result_lits;   // LIT of the result literature table afterwards
};

class PassCases : public Pass, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassCases, SettlesTheMarkedNumber) {
    const PassCase& c = GetParam();
    // The underscores mark a number that still refers to the source's list. The pass has to settle
    // it to a plain number of the result, such as "    12" or "     7".
    build(c.result_li, std::vector<Array>(static_cast<std::size_t>(c.hits), hit("____12")));
    run_pass();
    EXPECT_EQ(hit_lits(), std::vector<std::string>(static_cast<std::size_t>(c.hits), c.expected_lit));
    std::vector<std::string> lits;
    for (const Array& r : rows_of("ERGLI.DBF")) lits.push_back(r[0].str());
    EXPECT_EQ(lits, c.expected_result_lits);
    // Whatever number the hit ends with holds the source's entry.
    for (const Array& r : rows_of("ERGLI.DBF"))
        if (r[0].str() == c.expected_lit) { EXPECT_FALSE(kv::DATENARRAYABGLEICH(r, with_lit(kEntryE, c.expected_lit))); }
}

// Author and titles differ from those of E, so these rows occupy numbers without ever matching it.
std::vector<Array> numbered_others(std::initializer_list<long> numbers) {
    std::vector<Array> out;
    for (long n : numbers) out.push_back(entry(kv::literature_number_text(n), "Andere", "Titel " + std::to_string(n)));
    return out;
}

// If 12 is free or already holds E, it stays. If F holds it, the hit takes the number E has in the
// result, here 7, without a new row. In the last case the second hit finds the copy made for the
// first, so E is added once.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassCases,
    ::testing::Values(
        PassCase{"Free", {}, 1, "    12", {"    12"}},
        PassCase{"TakenEqual", {kEntryE}, 1, "    12", {"    12"}},
        PassCase{"TakenHeldUnder7", {kEntryF, with_lit(kEntryE, "     7")}, 1, "     7", {"    12", "     7"}},
        PassCase{"TakenNotHeld",
                 [] {
                     // Numbers 1 to 5 and 12 are taken and E is not held. The lowest free number
                     // is 6, so E is appended under it and the hit follows.
                     auto r = numbered_others({1, 2, 3, 4, 5});
                     r.push_back(kEntryF);
                     return r;
                 }(),
                 1, "     6", {"     1", "     2", "     3", "     4", "     5", "    12", "     6"}},
        PassCase{"TwoHitsFree", {}, 2, "    12", {"    12"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pass, CopiesMissingAddressesOnceAndKeepsTheResultsOwn) {
    // ABCDEF is wanted twice but copied once, XYZ123 is already there and keeps "Ergebnis", and
    // NOPE12 is unknown to the source, so no address is added and the find keeps its code.
    build({}, {hit("", "ABCDEF"), hit("", "ABCDEF"), hit("", "XYZ123"), hit("", "NOPE12")}, {},
          {address("XYZ123", "Ergebnis")});
    run_pass();
    const auto ad = rows_of("ERGAD.DBF");
    ASSERT_EQ(ad.size(), 2u);
    EXPECT_EQ(ad[0][1].str(), "XYZ123");
    EXPECT_EQ(kv::RTRIM(ad[0][3].str()), "Ergebnis");
    EXPECT_EQ(ad[1][1].str(), "ABCDEF");
    EXPECT_EQ(kv::RTRIM(ad[1][3].str()), "Quelle");
    const auto finds = rows_of("ERGAV.DBF");
    EXPECT_EQ(finds[3][0].str(), "NOPE12");
}

TEST_F(Pass, MasterListGetsOnlyEntriesItLacks) {
    // The master holds E already: the copy under 12 adds nothing.
    build({}, {hit("____12")}, {kEntryE});
    run_pass();
    ASSERT_EQ(rows_of("db_liter.DBF").size(), 1u);

    // The master holds E with other pages only: E is added with an empty number.
    build({}, {hit("____12")}, {entry("", "Meier, H.", "Brutvogel am Rhein", "99")});
    run_pass();
    const auto m = rows_of("db_liter.DBF");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1][0].str(), "      ");
    // Apart from the blank number, the added entry must equal the source's E in every field,
    // including the pages.
    EXPECT_FALSE(kv::DATENARRAYABGLEICH(m[1], with_lit(kEntryE, "")));
}

TEST_F(Pass, NumberNeitherSetHoldsChangesNothing) {
    // The source holds 3 and 12, the result only 12. The find still loses its underscores and ends
    // with "    99", but neither list gains an entry.
    build({kEntryF}, {hit("____99")}, {kEntryF});
    run_pass();
    EXPECT_EQ(hit_lits(), std::vector<std::string>{"    99"});
    EXPECT_EQ(rows_of("ERGLI.DBF").size(), 1u);
    EXPECT_EQ(rows_of("db_liter.DBF").size(), 1u);
}

TEST_F(Pass, RecordsOfEarlierRunsGetAddressesButKeepTheirNumber) {
    // Both numbers exist in the source, but without underscores they count as settled: no
    // literature is copied and the master stays empty. The address for ABCDEF is still brought
    // over.
    build({}, {hit("    12", "ABCDEF"), hit("     3")});
    run_pass();
    EXPECT_EQ(hit_lits(), (std::vector<std::string>{"    12", "     3"}));
    EXPECT_TRUE(rows_of("ERGLI.DBF").empty());
    EXPECT_EQ(rows_of("ERGAD.DBF").size(), 1u);
    EXPECT_TRUE(rows_of("db_liter.DBF").empty());
}

} // namespace
