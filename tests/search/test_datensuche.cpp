// The record test of the complex search: the four comparisons as tables of
// cases, the coordinate window, and the whole test against a counting dialog.
#include <gtest/gtest.h>

#include <map>

#include "data/dbmelvos.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/dataserver.h"
#include "search/datensuche.h"
#include "search/searchrun.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Checks the record test of the search from its parts up to a walk over real tables. Tables of
// cases first pin down the text, number, date and coordinate comparisons. A map-backed record and
// a criteria object that logs its reads then show how DATENSUCHE combines them, where it stops and
// when it raises NZAEHLER. The last test runs DATENSUCHE and a SearchPredicate side by side over
// the same records and expects equal answers.
const char* const kMask = "  .  .    ";

// Matching is case-sensitive and ignores the blanks that pad a record's field: B*o hits "Bufo  ",
// and an empty criterion hits a field of blanks but not Bufo. A ? stands for exactly one character
// in Wald, yet *? still hits an empty field. Negation turns the result round, so a negated ****
// rejects Bufo.
TEST(Datensuche, TextCriteria) {
    struct Case {
        const char* criterion;
        bool negate;
        const char* record;
        bool hit;
    };
    const Case cases[] = {
        {"Wald*", false, "Waldrand  ", true}, {"Wald*", false, "waldrand", false}, {"Wald*", false, "Wald", true},
        {"?ald", false, "Wald", true},        {"?ald", false, "Walde", false},     {"*?", false, "", true},
        {"", false, "   ", true},             {"", false, "Bufo", false},          {"****", true, "Bufo", false},
        {"****", false, "", true},            {"Bufo", true, "Rana", true},        {"B*o", false, "Bufo  ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZEICHENSUCHE(c.criterion, c.negate, c.record), c.hit) << c.criterion << " " << c.record;
    // Long runs of wildcards (a backtracking match would not come back).
    std::string pattern, text(50, 'a');
    // 25 pairs of *a against 50 letters can be laid out in about 126 trillion ways (50 choose 25).
    // With the b appended none fits, so a matcher trying them one by one would have to go through
    // the lot.
    for (int i = 0; i < 25; ++i) pattern += "*a";
    EXPECT_TRUE(ZEICHENSUCHE(pattern, false, text));
    EXPECT_FALSE(ZEICHENSUCHE(pattern + "b", false, text));
}

// The record stands on the left: 6 > 5 hits for criterion 5. Negating > or < mirrors the
// comparison instead of complementing it, so a record equal to the criterion fails both ways: 5
// against 5 with > is a miss, negated or not. Negated = is a true complement. The operator *
// accepts any number even when negated, and an empty operator hits nothing either way.
TEST(Datensuche, NumericCriteria) {
    struct Case {
        double criterion;
        bool negate;
        double record;
        const char* op;
        bool hit;
    };
    const Case cases[] = {
        {5, true, 4, ">", true},  {5, true, 5, ">", false}, {5, true, 6, ">", false}, {5, false, 6, ">", true},
        {5, false, 5, ">", false}, {5, false, 4, "<", true}, {5, true, 6, "<", true}, {5, true, 5, "<", false},
        {5, false, 5, "=", true}, {5, true, 5, "=", false}, {5, true, 4, "=", true}, {5, false, 5, "", false},
        {5, true, 9, "*", true},  {5, false, 5, "x", false}, {5, true, 5, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NUMSUCHE(c.criterion, c.negate, c.record, c.op), c.hit)
            << c.criterion << c.op << c.record << (c.negate ? " negated" : "");
}

// A record may hold a range, and its last date is the one compared: for 01.05.1995 alone,
// 01.04.1995-01.05.1995 hits and 01.05.1995-02.05.1995 does not. The blank mask or an empty string
// leaves that side open. With both sides open there is no criterion, so negation has nothing to
// turn round and the record still hits.
TEST(Datensuche, DateCriteria) {
    struct Case {
        const char *from, *to;
        bool negate;
        const char* record;
        bool hit;
    };
    const Case cases[] = {
        {"01.05.1995", "01.05.1995", false, "01.04.1995-01.05.1995", true},
        {"01.05.1995", "01.05.1995", false, "01.05.1995-02.05.1995", false},
        {"01.05.1995", "01.05.1995", true, "01.05.1995-02.05.1995", true},
        // A range written short still ends in the date sought.
        {"01.05.1995", "01.05.1995", false, "1.4.95-01.05.1995    ", true},
        {"01.05.1995", kMask, false, "-30.04.1995", false},
        {"01.05.1995", kMask, false, "01.05.1995-", true},
        {"01.05.1995", "", false, "02.05.1995", true},
        {kMask, "01.05.1995", false, "30.04.1995", true},
        {kMask, "01.05.1995", true, "30.04.1995", false},
        {kMask, kMask, true, "30.04.1995", true},
        {"01.05.1995", "01.06.1995", false, "15.05.1995", true},
        {"01.05.1995", "01.06.1995", false, "02.06.1995", false},
        {"01.05.1995", "01.06.1995", true, "02.06.1995", true},
        // The to-date before the from-date.
        {"01.06.1995", "01.05.1995", false, "15.05.1995", false},
        {"01.06.1995", "01.05.1995", true, "15.05.1995", true},
        // An empty find date is the empty date.
        {kMask, "01.05.1995", false, "", true},
        {"01.05.1995", kMask, false, "", false},
        {"01.05.1995", kMask, true, "", true},
        {"01.05.1995", "01.06.1995", false, "", false},
        // An unreadable from-date is the empty date too.
        {"xx", kMask, false, "01.01.1900", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BEODATSUCHE(c.from, c.to, c.negate, c.record), c.hit)
            << c.from << " - " << c.to << " : " << c.record << (c.negate ? " negated" : "");
    // The same rules on Date values, where an empty Date is the open side. An empty record date
    // counts as earlier than any real one and so passes a search that has just an upper bound.
    const Date a = Date::from_ymd(1995, 5, 1), b = Date::from_ymd(1995, 6, 1), in = Date::from_ymd(1995, 5, 15);
    EXPECT_TRUE(DATUMSUCHE(a, b, false, in));
    EXPECT_FALSE(DATUMSUCHE(a, a, false, in));
    EXPECT_TRUE(DATUMSUCHE(Date(), Date(), true, in));
    EXPECT_TRUE(DATUMSUCHE(Date(), b, false, Date()));
}

// The two corners span the window in either order and its edges belong to it. The point 1, 1 lies
// far outside both windows that have a 0 in a corner, so its hit shows that the 0 switches the
// test off.
TEST(Datensuche, CoordinateWindow) {
    struct Case {
        double lo_r, lo_h, ru_r, ru_h, gk_r, gk_h;
        bool in;
    };
    const Case cases[] = {
        {3500000, 6000000, 3600000, 5900000, 3550000, 5950000, true},
        {3600000, 5900000, 3500000, 6000000, 3550000, 5950000, true},   // corners in the other order
        {3500000, 6000000, 3600000, 5900000, 3500000, 5900000, true},   // on the edge
        {3500000, 6000000, 3600000, 5900000, 3600001, 5950000, false},
        {3500000, 6000000, 3600000, 5900000, 3550000, 6000001, false},
        {0, 6000000, 3600000, 5900000, 1, 1, true},                      // a corner 0: no window
        {3500000, 6000000, 3600000, 0, 1, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BEO_IN_RECHTECK(c.lo_r, c.lo_h, c.ru_r, c.ru_h, c.gk_r, c.gk_h), c.in) << c.gk_r << " " << c.gk_h;
}

// One record by field name.
class Record : public DATASERVER {
public:
    std::map<std::string, Usual> fields;
    // A field that was not set reads as nil, so a test fills in just the fields its criteria
    // depend on.
    Usual FIELDGET(const Usual& field) override {
        auto it = fields.find(field.str());
        return it == fields.end() ? Usual() : it->second;
    }
};

// The dialog's criteria by name, untouched unless set; every read is counted.
class Criteria : public Object {
public:
    // Must stay the same as the name register_criteria passes to define_class, where the handler
    // for these objects is set up.
    const char* class_name() const override { return "TESTKRITERIEN"; }
    // Holds the criteria a test sets as well as what the record test assigns, which is how
    // NZAEHLER can be inspected afterwards.
    std::map<std::string, Usual> values;
    // Names in the order they were read; assignments are not logged.
    std::vector<std::string> reads;
};

// The class is defined on the first call and later calls return at once, so any test may call this
// before using Criteria.
void register_criteria() {
    static bool done = false;
    if (done) return;
    done = true;
    define_class("TESTKRITERIEN").on_missing([](Object& self, MemberKind kind, Symbol name, const Array& args) -> std::optional<Usual> {
        auto& c = static_cast<Criteria&>(self);
        if (kind == MemberKind::Assign) {
            c.values[name.name()] = args.empty() ? Usual() : args[0];
            return args.empty() ? Usual() : args[0];
        }
        // Logged before the lookup, so reads answered by a default are recorded too.
        c.reads.push_back(name.name());
        auto it = c.values.find(name.name());
        if (it != c.values.end()) return it->second;
        const std::string& n = name.name();
        if (n.rfind("CHK", 0) == 0) return Usual(false);
        if (n.rfind("SLEDATUM", 0) == 0) return Usual(kMask);
        // The length check is needed: for a three-letter name such as ART, 3 - 4 wraps round to
        // npos, which is also what rfind returns when VORZ is absent, and ART would be taken for
        // an operator.
        if (n.size() > 4 && n.rfind("VORZ") == n.size() - 4) return Usual("*");
        for (const char* num : {"HOEHE", "ANZAHL", "MAENNL", "WEIBL", "ADULT", "IMMAT", "NZAEHLER"})
            if (n == num) return Usual(0);
        // Text criteria default to a run of stars, which hits any text, so an untouched criterion
        // rejects no record.
        return Usual("**********");
    });
}

TEST(Datensuche, RecordTestCountsHitsAndStopsAtTheFirstFailure) {
    register_criteria();
    Record r;
    r.fields["ART"] = Usual("Bufo");
    // 21 blanks are the width of a full range such as 01.06.2020-03.06.2020, so this is a find
    // date left empty.
    r.fields["DATUM"] = Usual(std::string(21, ' '));
    Criteria untouched;
    untouched.values["ART"] = Usual("****");
    EXPECT_TRUE(DATENSUCHE(r, untouched));
    EXPECT_EQ(untouched.values["NZAEHLER"].integer(), 1);
    EXPECT_TRUE(DATENSUCHE(r, untouched));
    EXPECT_EQ(untouched.values["NZAEHLER"].integer(), 2);

    Criteria negated;
    negated.values["ART"] = Usual("****");
    negated.values["CHKART"] = Usual(true);
    EXPECT_FALSE(DATENSUCHE(r, negated));
    // ART fails once negated, and the two reads prove that no later criterion was looked at.
    EXPECT_EQ(negated.reads, (std::vector<std::string>{"ART", "CHKART"}));
    // Uses count because indexing the map would insert the missing entry.
    EXPECT_EQ(negated.values.count("NZAEHLER"), 0u);

    // The last criterion decides too.
    Criteria dated;
    dated.values["SLEDATUMVON"] = Usual("01.05.1995");
    // The blank find date lies before 01.05.1995. The date is tested last, so CHKDATUM ends the
    // list of reads.
    EXPECT_FALSE(DATENSUCHE(r, dated));
    EXPECT_EQ(dated.reads.back(), "CHKDATUM");
}

// The criteria read once for a walk answer as the record test does, record
// by record, on an OEM and an ANSI table (the fields read as stored).
TEST(Datensuche, PredicateOfAWalkAnswersAsTheRecordTest) {
    kvtest::TempDir dir;
    struct Row {
        const char* art;
        std::string ort, lokal, datum;
        Usual anzahl;
    };
    const Row rows[] = {
        {"Bufo", "Plön"_cp, "Teich am Wald", "12.05.1995", Usual(5L)},
        {"Rana", "Kiel", "Graben", "01.06.2020-03.06.2020", Usual(0L)},
        {"Bufo", "Kiel", "", "", Usual()},
    };
    using Set = std::vector<std::pair<const char*, Usual>>;
    const std::vector<Set> sets = {
        {},
        {{"ART", Usual("Bufo")}},
        {{"ART", Usual("")}},
        {{"ORTSNAME", Usual("Pl?n")}},
        {{"ORTSNAME", Usual("Plön"_cp)}, {"CHKORTSNAME", Usual(true)}},
        {{"ART", Usual("****")}, {"CHKART", Usual(true)}},
        {{"ART", Usual("B*")}, {"ORTLOKAL", Usual("*ei*")}},
        {{"ANZAHL", Usual(0.0)}, {"SLEANZAHLVORZ", Usual("=")}},
        {{"ANZAHL", Usual(3.0)}, {"SLEANZAHLVORZ", Usual(">")}, {"CHKANZAHL", Usual(true)}},
        {{"SLEDATUMVON", Usual("01.01.2000")}, {"SLEDATUMBIS", Usual(kMask)}},
        {{"SLEDATUMVON", Usual("12.05.1995")}, {"SLEDATUMBIS", Usual("12.05.1995")}, {"CHKDATUM", Usual(true)}},
    };
    // Hits per set, in the order of sets. For example, ANZAHL = 0 finds 2 records, the stored 0
    // and the one never filled; a negated > 3 means below 3 and finds the same two.
    const long want[] = {3, 2, 0, 1, 2, 0, 1, 2, 2, 1, 2};
    for (const bool ansi : {false, true}) {
        const std::string table = (dir / (ansi ? "ANSI.DBF" : "OEM.DBF")).string();
        // The flag at the time of DBCREATE decides the table's character set, so it is set before
        // and put back to ANSI for the work that follows.
        runtime().ansi = ansi;
        ASSERT_TRUE(DBCREATE(table, KORVAN_KVL(), "DBFCDX"));
        runtime().ansi = true;
        DBSERVER s(Usual(table), Usual(false), Usual(false), Usual("DBFCDX"));
        ASSERT_TRUE(s.USED());
        ASSERT_EQ(s.table().oem(), !ansi);
        for (const Row& r : rows) {
            ASSERT_TRUE(s.APPEND());
            s.FIELDPUT(Usual("ART"), Usual(r.art));
            s.FIELDPUT(Usual("ORTSNAME"), Usual(r.ort));
            s.FIELDPUT(Usual("ORTLOKAL"), Usual(r.lokal));
            s.FIELDPUT(Usual("DATUM"), Usual(r.datum));
            // Skipping nil leaves the number field blank, a different stored state from 0.
            if (!r.anzahl.is_nil()) s.FIELDPUT(Usual("ANZAHL"), r.anzahl);
        }
        ASSERT_TRUE(s.COMMIT());
        for (std::size_t i = 0; i < sets.size(); ++i) {
            // New criteria for each set, so that no value carries over and NZAEHLER starts afresh.
            ObjectPtr criteria = make_search_criteria();
            for (const auto& [name, value] : sets[i]) ivar_put(*criteria, name, value);
            // Built after the criteria are filled in, since it does not read them again during the
            // walk.
            const SearchPredicate predicate(*criteria, s);
            long hits = 0;
            for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) {
                const bool hit = DATENSUCHE(s, *criteria);
                hits += hit;
                EXPECT_EQ(predicate.test(s), hit) << "set " << i << " record " << s.RECNO() << (ansi ? " ANSI" : " OEM");
            }
            // Agreement alone would not notice both tests being wrong in the same way, so the hits
            // are also held against the expected number.
            EXPECT_EQ(hits, want[i]) << "set " << i;
            // Both tests ran on each record, yet the counter equals the hits: DATENSUCHE counts,
            // the predicate does not.
            EXPECT_EQ(ivar_get(*criteria, "NZAEHLER").num(), hits);
        }
    }
}

} // namespace
