// Moves in a scope and through a filter, the key after a key, the value a
// form writes for a control's text, and the kvtool commands over them.
#include <gtest/gtest.h>

#include <cmath>

#include "forms/fieldvalue.h"
#include "forms/scopedmoves.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Checks the next key after a key, the conversion of a control's text to a field value, and moves
// limited by a scope and a filter. The scope tests work on a real six-record table in a temporary
// folder whose index order differs from its record order. ScopedMoves steers that same server, so
// each test looks at the answer of a move and at the record it leaves the server on. The kvtool
// tests repeat such cases in a separate process.
TEST(NextKeyString, RaisesTheLastCharacter) {
    // A last byte of FF cannot be raised, so it is dropped and the one before it raised: "A", FF,
    // FF gives "B". When nothing is left to raise, the result is empty.
    const std::pair<std::string, std::string> cases[] = {
        {"ABC", "ABD"}, {"A", "B"}, {"", ""}, {"AB\xFF", "AC"}, {"A\xFF\xFF", "B"}, {"\xFF\xFF", ""}, {"Z ", "Z!"},
    };
    for (const auto& [key, next] : cases) EXPECT_EQ(NEXTKEYSTRING(key), next) << key;
}

TEST(FieldValue, TextsBecomeValuesOfTheFieldType) {
    struct Case {
        const char* text;
        const char* type;
        long dec;
        double number;
    };
    // Where both marks occur, the last one is the decimal mark. A lone dot depends on what
    // follows: "1.234" with two decimals is 1234, while "1.5" stays 1.5.
    const Case numbers[] = {
        {"1.234,56", "N", 2, 1234.56}, {"1,234.56", "N", 2, 1234.56}, {"12", "N", 0, 12},   {"1.5", "N", 2, 1.5},
        {"123", "N", 2, 123},          {"1.234", "N", 2, 1234},       {" 7,5 ", "N", 1, 7.5}, {"1.234.567", "N", 0, 1234567},
        {"-3,25", "N", 2, -3.25},
    };
    for (const Case& c : numbers) {
        const Usual v = field_value_of_text(c.text, c.type, c.dec);
        ASSERT_TRUE(v.is_number()) << c.text;
        // A fraction such as 1234.56 has no exact binary form, hence the tolerance.
        EXPECT_NEAR(v.num(), c.number, 1e-9) << c.text;
    }
    for (const char* yes : {"ja", "Yes", "t", ".T."}) EXPECT_TRUE(field_value_of_text(yes, "L", 0).logic()) << yes;
    for (const char* no : {"nein", "F", ""}) {
        // An empty text must give a logic FALSE and not an empty value, so the type is checked as
        // well.
        const Usual v = field_value_of_text(no, "L", 0);
        EXPECT_TRUE(v.is_logic() && !v.logic()) << no;
    }
    EXPECT_EQ(DTOS(field_value_of_text("24.12.1999", "D", 0).date()), "19991224");
    EXPECT_EQ(field_value_of_text("Text ", "C", 0).str(), "Text ");
}

// A client that counts what it hears.
class Listener : public Object, public DataClient {
public:
    Usual NOTIFY(long, const Usual&) override {
        ++heard;
        return Usual(true);
    }
    int heard = 0;
};

// T.DBF with NAME in record order ABD, AAA, ABC2, ACC, ABC1, ABB and a tag on NAME.
struct ScopeTest : ::testing::Test {
    void SetUp() override {
        path = (dir.path() / "T.DBF").string();
        ASSERT_TRUE(DBCREATE(path, Array{Array{"NAME", "C", 10, 0}, Array{"ZAHL", "N", 5, 0}}, "DBFCDX"));
        // The second argument opens the table for this server alone; the kvtool test has to close
        // it first.
        server = std::make_shared<DBSERVER>(Usual(path), Usual(false), Usual(false), Usual("DBFCDX"));
        long n = 0;
        for (const char* name : {"ABD", "AAA", "ABC2", "ACC", "ABC1", "ABB"}) {
            server->APPEND();
            server->FIELDPUT(Usual("NAME"), Usual(name));
            // ZAHL ends up equal to the record number, 1 to 6.
            server->FIELDPUT(Usual("ZAHL"), Usual(++n));
        }
        server->COMMIT();
        ASSERT_TRUE(server->CREATEORDER(Usual("NAME"), Usual((dir.path() / "T.CDX").string()), Usual("NAME")));
        server->SETORDER(Usual("NAME"));
        server->GOTOP();
    }
    void TearDown() override { server->CLOSE(); }
    // A block over the current record.
    Usual block(std::function<bool(const std::string& name)> test) {
        // The name is read when the block runs, so it judges whatever record a move has reached.
        // NAME is padded to 10 characters; without RTRIM a comparison with "ABC1" would fail. The
        // block uses the fixture's server and must not outlive it.
        return Usual(CodeBlock([this, test](const Array&) { return Usual(test(RTRIM(server->FIELDGET(Usual("NAME")).str()))); }));
    }
    // Slots 0 to 3 hold the top key, the bottom key, the while block and the for block; a nil
    // argument leaves the default in its slot.
    Array condition(Usual top, Usual bottom, Usual while_block, Usual for_block) {
        Array c = default_condition();
        if (!top.is_nil()) c[0] = top;
        if (!bottom.is_nil()) c[1] = bottom;
        if (!while_block.is_nil()) c[2] = while_block;
        if (!for_block.is_nil()) c[3] = for_block;
        return c;
    }
    kvtest::TempDir dir;
    std::string path;
    std::shared_ptr<DBSERVER> server;
};

TEST_F(ScopeTest, ScopeAndFilterMoves) {
    auto starts_abc = block([](const std::string& n) { return n.rfind("ABC", 0) == 0; });
    auto not_abc1 = block([](const std::string& n) { return n != "ABC1"; });
    // The keys that begin with ABC are ABC1 (record 5) and ABC2 (record 3). The for block rejects
    // ABC1, so record 3 is the first and last record of the scope.
    ScopedMoves moves(*server, Usual(condition(Usual("ABC"), Usual("ABC"), starts_abc, not_abc1)));
    EXPECT_TRUE(moves.GOTOP());
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_FALSE(moves.SKIPNEXT());
    // The next key, ABD, is out of scope; a move that fails puts the server back where it stood.
    EXPECT_EQ(server->RECNO(), 3);
    // Record 4 is ACC: it exists, but lies outside the scope.
    EXPECT_FALSE(moves.GOTO(4));
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_TRUE(moves.GOBOTTOM());
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_FALSE(moves.SKIPPREVIOUS());
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_FALSE(moves.SKIP(0));

    // No record passes: GOTOP leaves no current record.
    auto none = block([](const std::string&) { return false; });
    ScopedMoves empty(*server, Usual(condition(Usual(), Usual(), Usual(), none)));
    EXPECT_FALSE(empty.GOTOP());
    EXPECT_TRUE(server->EOF_());
}

TEST_F(ScopeTest, SkipCountsOnlyRecordsThatPassTheFilter) {
    // Order: AAA(2) ABB(6) ABC1(5) ABC2(3) ABD(1) ACC(4).
    auto pass = block([](const std::string& n) { return n == "ABB" || n == "ABD"; });
    ScopedMoves moves(*server, Usual(condition(Usual(), Usual(), Usual(), pass)));
    server->GOTOP();
    // Only ABB and ABD lie ahead. A skip that runs out of records stops at the last one that
    // passes and answers TRUE, because it has moved; the next skip cannot move and answers FALSE.
    EXPECT_TRUE(moves.SKIP(5));
    EXPECT_EQ(server->RECNO(), 1); // the second of two that pass
    EXPECT_FALSE(moves.SKIP(3));
    EXPECT_EQ(server->RECNO(), 1);
    // Backwards into a record outside the scope: one step forwards from it.
    auto from_abb = block([](const std::string& n) { return n >= "ABB"; });
    ScopedMoves scoped(*server, Usual(condition(Usual(), Usual(), from_abb, Usual())));
    server->GOTO(5); // ABC1
    EXPECT_TRUE(scoped.SKIP(-3));
    EXPECT_EQ(server->RECNO(), 6); // ABB, after AAA failed the while block
    // Bottom keys: a number key is raised by one, no condition passes through.
    ScopedMoves plain(*server, Usual());
    EXPECT_FALSE(plain.in_force());
    EXPECT_TRUE(plain.GOBOTTOM());
    // The server's own bottom in index order is ACC, record 4, not the last record, 6.
    EXPECT_EQ(server->RECNO(), 4);
}

TEST_F(ScopeTest, ClientsHearOnlyTheClosingSkip) {
    auto listener = std::make_shared<Listener>();
    server->REGISTERCLIENT(listener);
    server->SKIP(0);
    // What one skip sends is measured and not assumed, so the test does not depend on the number
    // of notifications per skip.
    const int per_skip = listener->heard;
    // With a listener that hears nothing, the comparison below would hold for no reason.
    ASSERT_GT(per_skip, 0);
    auto none = block([](const std::string&) { return false; });
    auto some = block([](const std::string& n) { return n == "ACC"; });
    // The first filter passes only the last key, so GOTOP has to step over five records; the
    // second passes none, so it runs to the end. Neither search may be heard.
    for (const Usual& filter : {some, none}) {
        listener->heard = 0;
        ScopedMoves moves(*server, Usual(condition(Usual(), Usual(), Usual(), filter)));
        moves.GOTOP();
        EXPECT_EQ(listener->heard, per_skip);
        // A suspension left on would keep clients deaf after the move, also when no record was
        // found.
        EXPECT_FALSE(server->notifications_suspended());
    }
    server->UNREGISTERCLIENT(listener, false);
}

std::string tool(const std::string& args) {
    auto r = kvtest::run(std::string(KV_KVTOOL) + " " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.out;
}

TEST(KvToolForms, FieldValueAndNextKey) {
    // The tool prints the value as field text: 1.5 with two decimals becomes "1.50", a logic T or
    // F, a date year first.
    const std::pair<const char*, const char*> cases[] = {
        {"N 10 2 \"1.234,56\"", "\"1234.56\""}, {"N 10 2 \"1,234.56\"", "\"1234.56\""}, {"N 10 0 \"12\"", "\"12\""},
        {"N 10 2 \"1.5\"", "\"1.50\""},         {"N 10 2 \"123\"", "\"123.00\""},       {"L 1 0 \"ja\"", "\"T\""},
        {"L 1 0 \"Yes\"", "\"T\""},             {"L 1 0 \"t\"", "\"T\""},               {"L 1 0 \".T.\"", "\"T\""},
        {"L 1 0 \"nein\"", "\"F\""},            {"L 1 0 \"F\"", "\"F\""},               {"L 1 0 \"\"", "\"F\""},
        {"D 8 0 \"24.12.1999\"", "\"19991224\""},
    };
    for (const auto& [args, out] : cases) EXPECT_EQ(tool(std::string("fieldvalue ") + args), std::string(out) + "\n") << args;
    EXPECT_EQ(tool("nextkey ABC"), "\"ABD\"\n");
}

TEST_F(ScopeTest, KvToolScope) {
    // The tool opens the table from another process, which the exclusive server here would
    // prevent.
    server->CLOSE();
    const std::string t = path, cdx = (dir.path() / "T.CDX").string();
    // With bottom key ABC the last record is ABC2, number 3, although ABD and ACC follow it in the
    // index.
    EXPECT_EQ(tool("scope " + t + " " + cdx + " NAME --key NAME --bottom ABC bottom"), "bottom TRUE 3\n");
    EXPECT_EQ(tool("scope " + t + " " + cdx +
                   " NAME --top ABC --bottom ABC --while 'LEFT(NAME,3)==\"ABC\"' --for 'TRIM(NAME)<>\"ABC1\"' top next goto:4"),
              "top TRUE 3\nnext FALSE 3\ngoto:4 FALSE 3\n");
    // Without a condition every move is the server's own (its GOTO past the end answers TRUE).
    EXPECT_EQ(tool("scope " + t + " " + cdx + " NAME top skip:2 prev goto:9"), "top TRUE 2\nskip:2 TRUE 5\nprev TRUE 6\ngoto:9 TRUE EOF\n");
    // TearDown closes the server, so it gets an open one again.
    server = std::make_shared<DBSERVER>(Usual(path), Usual(false), Usual(false), Usual("DBFCDX"));
}

} // namespace
