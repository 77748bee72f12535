// The record test of the complex search: the four comparisons as tables of
// cases, the coordinate window, and the whole test against a counting dialog.
#include <gtest/gtest.h>

#include <map>

#include "platform/runtime/dispatch.h"
#include "platform/xbase/dataserver.h"
#include "search/datensuche.h"

using namespace kv;

namespace {

const char* const kMask = "  .  .    ";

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
    for (int i = 0; i < 25; ++i) pattern += "*a";
    EXPECT_TRUE(ZEICHENSUCHE(pattern, false, text));
    EXPECT_FALSE(ZEICHENSUCHE(pattern + "b", false, text));
}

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
    const Date a = Date::from_ymd(1995, 5, 1), b = Date::from_ymd(1995, 6, 1), in = Date::from_ymd(1995, 5, 15);
    EXPECT_TRUE(DATUMSUCHE(a, b, false, in));
    EXPECT_FALSE(DATUMSUCHE(a, a, false, in));
    EXPECT_TRUE(DATUMSUCHE(Date(), Date(), true, in));
    EXPECT_TRUE(DATUMSUCHE(Date(), b, false, Date()));
}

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
    Usual FIELDGET(const Usual& field) override {
        auto it = fields.find(field.str());
        return it == fields.end() ? Usual() : it->second;
    }
};

// The dialog's criteria by name, untouched unless set; every read is counted.
class Criteria : public Object {
public:
    const char* class_name() const override { return "TESTKRITERIEN"; }
    std::map<std::string, Usual> values;
    std::vector<std::string> reads;
};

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
        c.reads.push_back(name.name());
        auto it = c.values.find(name.name());
        if (it != c.values.end()) return it->second;
        const std::string& n = name.name();
        if (n.rfind("CHK", 0) == 0) return Usual(false);
        if (n.rfind("SLEDATUM", 0) == 0) return Usual(kMask);
        if (n.size() > 4 && n.rfind("VORZ") == n.size() - 4) return Usual("*");
        for (const char* num : {"HOEHE", "ANZAHL", "MAENNL", "WEIBL", "ADULT", "IMMAT", "NZAEHLER"})
            if (n == num) return Usual(0);
        return Usual("**********");
    });
}

TEST(Datensuche, RecordTestCountsHitsAndStopsAtTheFirstFailure) {
    register_criteria();
    Record r;
    r.fields["ART"] = Usual("Bufo");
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
    EXPECT_EQ(negated.reads, (std::vector<std::string>{"ART", "CHKART"}));
    EXPECT_EQ(negated.values.count("NZAEHLER"), 0u);

    // The last criterion decides too.
    Criteria dated;
    dated.values["SLEDATUMVON"] = Usual("01.05.1995");
    EXPECT_FALSE(DATENSUCHE(r, dated));
    EXPECT_EQ(dated.reads.back(), "CHKDATUM");
}

} // namespace
