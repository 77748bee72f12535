/*
 * Runs key expressions through KeyExpr::parse and then eval against in-memory records, and
 * compares the results with fixed values or expected errors. The records stand in for a table row:
 * an expression reaches its data by asking the record for a field's index and then for the value
 * at that index, or for another record by alias. Parsing sees only the text, so syntax, function
 * names and nesting depth are judged there, while field names and value types come up in eval.
 * Functions registered by a test are not removed again.
 */
#include <gtest/gtest.h>

#include "platform/runtime/date.h"
#include "platform/xbase/keyexpr.h"

using namespace kv::xbase;
using kv::Usual;

namespace {
struct Rec : KeyRecord {
    // The blanks matter: "Ab  " and "Wald " are padded as character fields are, so the cases show
    // which functions keep, trim or count them. LEER is an empty date, and ZAHL has a leading
    // blank and trailing letters for VAL to get past.
    std::vector<std::pair<std::string, Usual>> f{
        {"ART", Usual("Ab  ")}, {"ORTLOKAL", Usual("Wald ")}, {"GK_R", Usual(3401895)}, {"NEG", Usual(-12.5)},
        {"ERFASST", Usual(kv::Date::from_ymd(1999, 5, 1))}, {"LEER", Usual(kv::Date())}, {"IMPORT", Usual(true)},
        {"REFNR", Usual(5)}, {"ZAHL", Usual(" 42abc")}};
    // The comparison is exact, so a case such as "art + ORTLOKAL" finds its field only if the name
    // arrives here in upper case. -1 means the record has no such field.
    int field_index(std::string_view n) const override {
        for (std::size_t i = 0; i < f.size(); ++i)
            if (f[i].first == n) return int(i);
        return -1;
    }
    // The index is not checked: it must be one that field_index returned, and never its -1.
    Usual field_value(int i) const override { return f[std::size_t(i)].second; }
    long recno() const override { return 7; }
    bool deleted() const override { return true; }
};
} // namespace

TEST(KeyExpr, EvaluatesKeysAndConditions) {
    Rec r;
    struct Case {
        const char* expr;
        Usual want;
    } cases[] = {
        {"ART", Usual("Ab  ")},
        {"art + ORTLOKAL", Usual("Ab  Wald ")},
        {"UPPER(Art)+ortlokal", Usual("AB  Wald ")},
        {"Substr(ORTLOKAL,2,2) + substr(ART, 1, 1)", Usual("alA")},
        {"STR( GK_R, 7 ) + STR(REFNR,4)", Usual("3401895   5")},
        {"STR(NEG, 6, 1)", Usual(" -12.5")},
        {"Padr(ART,6)", Usual("Ab    ")},
        {"PADR(ART,1)", Usual("A")},
        {"DTOS( ERFASST )", Usual("19990501")},
        {"DTOC(ERFASST)", Usual("01.05.1999")},
        {"DTOC(LEER)", Usual("  .  .    ")},
        {"RECNO()", Usual(7)},
        {"Deleted()", Usual(true)},
        {"VAL(ZAHL)", Usual(42)},
        {"LEFT(ORTLOKAL,3)+RIGHT(ART,3)", Usual("Walb  ")},
        {"TRIM(ORTLOKAL)+RTRIM(ART)+ALLTRIM(\"  x \")", Usual("WaldAbx")},
        {"FIELD->GK_R", Usual(3401895)},
        {"REFNR > 0", Usual(true)},
        {"REFNR > 0 .AND. !IMPORT", Usual(false)},
        {"REFNR = 4 .OR. .NOT. (GK_R < 1)", Usual(true)},
        {"ART = 'Ab'", Usual(true)},
        {"ART == 'Ab  '", Usual(true)},
        {"ART == 'Ab'", Usual(false)},
        {"ART <> 'Ab  '", Usual(false)},
        {"'b' $ ART", Usual(true)},
        {"REFNR * 2 + 1 - 4 / 2", Usual(9)},
        {"-REFNR", Usual(-5)},
        {"ERFASST + 1 > ERFASST", Usual(true)},
        {"DToS( CToD( Left( '1.1.1990  ', 10 ) ) )", Usual("19900101")},
        {"DTOS(CTOD('31.12.99'))", Usual("19991231")},
        {"DTOS(CTOD(''))", Usual("        ")},
        {"StrZero( REFNR, 6 )", Usual("000005")},
        {"STRZERO(NEG, 7, 1)", Usual("-0012.5")},
        {"Str( Year( ERFASST ), 4 ) + StrZero( Month( ERFASST ), 2 ) + StrZero( Day( ERFASST ), 2 )",
         Usual("19990501")},
        {"YEAR(LEER)", Usual(0)},
        {"Lower( ART ) + LOWER('\xC4')", Usual("ab  \xE4")},
        {"iif( NEG < 0, \"-\", \"+\" ) + ART", Usual("-Ab  ")},
        {"IIF(REFNR > 0, ART, UPPER(GK_R))", Usual("Ab  ")},   // the other branch is not evaluated
        {"PADL(ART, 6) + LTRIM('  x')", Usual("  Ab  x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        // Operands are worked out by hand: LEFT(ORTLOKAL,3)+RIGHT(ART,3) takes "Wal" from "Wald "
        // and "b  " from "Ab  ", which gives "Walb  ".
        EXPECT_EQ(KeyExpr::parse(c.expr)->eval(r), c.want);
    }
}

TEST(KeyExpr, BadTextsAndUnknownNamesGiveAClearError) {
    Rec r;
    // An unknown function already fails in parse, with no record at hand. "ART ) x" and "1 2"
    // begin with a complete expression, so the text left over after it has to be refused too.
    for (const char* bad : {"", "UPPER(ART", "ART +", "NOSUCHFN(ART)", "'open", "ART ) x", "1 2"})
        EXPECT_THROW(KeyExpr::parse(bad), KeyExprError) << bad;
    EXPECT_THROW(KeyExpr::parse("NOFIELD")->eval(r), KeyExprError);
    // The type error belongs to eval: the same UPPER(GK_R) is accepted inside an IIF whose other
    // branch is taken.
    EXPECT_THROW(KeyExpr::parse("UPPER(GK_R)")->eval(r), KeyExprError);
    EXPECT_THROW(KeyExpr::parse("ART + GK_R")->eval(r), KeyExprError);
}

TEST(KeyExpr, ApplicationFunctionsAreFoundInAnyCase) {
    // Registered in mixed case, then looked up in upper and in lower case, so neither spelling
    // matches the registered one by chance.
    register_key_function("Doppelt", [](const kv::Array& a) { return Usual(a[0].str() + a[0].str()); });
    Rec r;
    EXPECT_TRUE(key_function_known("DOPPELT"));
    EXPECT_EQ(KeyExpr::parse("doppelt(ART)")->eval(r).str(), "Ab  Ab  ");
}

namespace {
// A second work area that ALIAS->FIELD reaches.
struct Other : KeyRecord {
    int field_index(std::string_view n) const override { return n == "NNAME" ? 0 : -1; }
    Usual field_value(int) const override { return Usual("Meier"); }
    long recno() const override { return 3; }
    bool deleted() const override { return false; }
};
struct RecWithAlias : Rec {
    Other other;
    // The pointer refers to a member, so it is valid as long as this record lives. With nullptr
    // the qualifier is dropped: ART->REFNR reads this record's REFNR, 5.
    const KeyRecord* alias_record(std::string_view alias) const override { return alias == "ADR" ? &other : nullptr; }
};
} // namespace

TEST(KeyExpr, ReportFunctionsAliasesAndIif) {
    RecWithAlias r;
    struct Case {
        const char* expr;
        Usual want;
    } cases[] = {
        {"ADR->NNAME + ART", Usual("MeierAb  ")},
        {"ART->REFNR", Usual(5)},  // an alias the record does not know reads its own field
        {"IIF(REFNR > 4, 'gross', 'klein')", Usual("gross")},
        {"IIF(IMPORT, ART, UPPER(GK_R))", Usual("Ab  ")},  // the branch not taken is not evaluated
        {"EMPTY(LEER) .AND. !EMPTY(ART) .AND. EMPTY('  ')", Usual(true)},
        {"LOWER(ART) + LTRIM('  x')", Usual("ab  x")},
        {"PADL(TRIM(ART), 4, '*')", Usual("**Ab")},
        {"LEN(ORTLOKAL) + AT('l', ORTLOKAL)", Usual(8)},
        {"YEAR(ERFASST) * 10000 + MONTH(ERFASST) * 100 + DAY(ERFASST)", Usual(19990501)},
        {"DTOS(CTOD('15.05.1998'))", Usual("19980515")},
        {"INT(NEG) + ROUND(2.345, 2) * 100", Usual(-12 + 235)},
        {"TRANSFORM(GK_R, '99999999.9')", Usual(" 3401895.0")},
        {"TRANSFORM(ART, '@!') + TRANSFORM(ERFASST, '')", Usual("AB  01.05.1999")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(KeyExpr::parse(c.expr)->eval(r), c.want);
    }
    // Only parse is called here, so a wrong argument count and an unknown function must be refused
    // before anything is evaluated.
    EXPECT_THROW(KeyExpr::parse("IIF(IMPORT, 1)"), KeyExprError);
    EXPECT_THROW(KeyExpr::parse("FERASE('x')"), KeyExprError);
}

namespace {
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// Gives the message of the parse error, or an empty string when the text parses. Nothing is
// evaluated, and exceptions of other types pass through.
std::string parse_error(const std::string& text) {
    try {
        KeyExpr::parse(text);
    } catch (const KeyExprError& e) {
        return e.message;
    }
    return "";
}
} // namespace

// Nesting that would run the recursive parser or the evaluation out of stack
// is refused when the text is read; the nesting real keys and reports use is read.
TEST(KeyExpr, NestingBeyondTheLimitIsAClearErrorNotACrash) {
    // The cases keep pointers into this string, so it has to outlive them.
    const std::string deep = "Ausdruck zu tief geschachtelt";
    // The limit is only bracketed: 200 levels must pass and 257 must fail. A long chain of " + 1"
    // counts as nesting although it has no brackets.
    struct Case {
        std::string text;
        const char* want;  // "" when it parses
    } cases[] = {
        {times("(", 10000) + "ART" + times(")", 10000), deep.c_str()},
        {times("UPPER(", 10000) + "ART" + times(")", 10000), deep.c_str()},
        {times("!", 10000) + "IMPORT", deep.c_str()},
        {times(".NOT. ", 10000) + "IMPORT", deep.c_str()},
        {times("-", 10000) + "REFNR", deep.c_str()},
        {"REFNR" + times(" + 1", 100000), deep.c_str()},
        {times("(", 257) + "REFNR" + times(")", 257), deep.c_str()},
        {times("(", 200) + "REFNR" + times(")", 200), ""},
        {"REFNR" + times(" + 1", 200), ""},
    };
    Rec r;
    for (const auto& c : cases) {
        // The longest text has 400005 characters, so the trace shows just its start.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(parse_error(c.text), c.want);
    }
    EXPECT_EQ(KeyExpr::parse(times("(", 200) + "REFNR" + times(")", 200))->eval(r), Usual(5));
    // Parsing alone does not show that evaluation copes with the accepted depth; here 5 plus 200
    // ones gives 205.
    EXPECT_EQ(KeyExpr::parse("REFNR" + times(" + 1", 200))->eval(r), Usual(205));
}

// No function or operator builds a text longer than 65535 characters.
TEST(KeyExpr, TextsLongerThanTheLongestCharacterValueAreAnError) {
    // Doubling 40000 characters gives 80000, so the limit must also hold for what a registered
    // function returns.
    register_key_function("VERDOPPELT", [](const kv::Array& a) { return Usual(a[0].str() + a[0].str()); });
    Rec r;
    // PADL to 65536 and 65535 + 1 characters are each one too long. 4000000000 does not fit a
    // signed 32-bit int, so such a size has to be checked before it is narrowed.
    for (const char* bad : {"PADR(ART, 2000000000)", "PADL(ART, 65536)", "STR(REFNR, 10000000000)", "STRZERO(REFNR, 70000)",
                            "STR(REFNR, 10, 4000000000)", "PADR(ART, 65535) + 'x'", "PADR(ART, 40000) - PADR(ART, 40000)",
                            "VERDOPPELT(PADR(ART, 40000))"}) {
        SCOPED_TRACE(bad);
        try {
            KeyExpr::parse(bad)->eval(r);
            ADD_FAILURE() << "no error";
        } catch (const KeyExprError& e) {
            EXPECT_NE(e.message.find("mehr als 65535 Zeichen"), std::string::npos) << e.message;
        }
    }
    // The limit is inclusive: exactly 65535 characters pass, whether padded in one step or joined
    // as 65534 + 1.
    EXPECT_EQ(KeyExpr::parse("PADR(ART, 65535)")->eval(r).str().size(), 65535u);
    EXPECT_EQ(KeyExpr::parse("PADL(ART, 65534) + 'x'")->eval(r).str().size(), 65535u);
    // A literal that is too long is refused while the text is read, without eval.
    EXPECT_NE(parse_error("'" + std::string(70000, 'x') + "'").find("mehr als 65535 Zeichen"), std::string::npos);
}
