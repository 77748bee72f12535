// The reference record layouts and the structure check of a table on disk.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <sstream>

#include "data/dbmelvos.h"
#include "files/basestruct.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbfilespec.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kv::Array;
using kv::Usual;

const std::string kvtool = KV_KVTOOL;

using kvtest::shell_quote;

// A name without a layout yields an empty list here instead of a NIL value, so callers stop at a
// size check rather than reading through a missing array.
Array layout(const char* name) {
    Usual u = kv::GETBASESTRUCT(name);
    return u.is_array() ? *u.array() : Array{};
}

// Takes a zero-based index but prints the one-based field number, so index 1 of MELVOS gives: 2
// "CODE" C 4 0. The tests compare this text directly with what kvtool prints, so spacing and
// quotes must stay the same as there.
std::string line_of(const Array& rows, std::size_t i) {
    const Array& r = *rows[i].array();
    std::ostringstream s;
    s << i + 1 << " \"" << r[0].str() << "\" " << r[1].str() << " " << r[2].integer() << " " << r[3].integer();
    return s.str();
}

// The engine's error block while a test runs: counts the calls and takes the default.
class StructureCheck : public ::testing::Test {
protected:
    void SetUp() override {
        kv::set_error_handler([this](const kv::ErrorPtr&) {
            ++handler_calls;
            return Usual(false);
        });
    }
    // The block holds a pointer to this fixture, so it has to be taken out before the fixture is
    // destroyed.
    void TearDown() override { kv::set_error_handler(nullptr); }
    // Still the test's block: a raised error reaches it.
    bool own_handler_in_force() {
        // Raises an error on purpose and expects exactly one more call, which shows that the code
        // under test put the previous block back. The probe itself raises handler_calls, so any
        // check of the count has to come before it.
        const int before = handler_calls;
        auto e = std::make_shared<kv::Error>();
        e->GENCODE = kv::EG_ARG;
        kv::raise_error(e);
        return handler_calls == before + 1;
    }
    std::string table(const std::string& name) const { return (tmp.path() / name).string(); }

    kvtest::TempDir tmp;
    int handler_calls = 0;
};

TEST(BaseStruct, FourLayoutsWithTheirCountsAndRows) {
    struct Case {
        const char* name;
        std::size_t rows;
        // One-based field position and the row text without its number; the loop below puts the
        // number in front.
        std::vector<std::pair<std::size_t, std::string>> lines;
    };
    const Case cases[] = {
        {"MELVOS", 26, {{2, "\"CODE\" C 4 0"}, {3, "\"DATUM\" D 8 0"}, {9, "\"GK_R\" N 6 0"}, {16, "\"ADULT\" N 2 0"},
                        {21, "\"KOMMENT\" M 10 0"}, {22, "\"BEOBACHT\" C 20 0"}, {26, "\"MARKE\" C 1 0"}}},
        {"NESTKARTE", 38, {{1, "\"REF\" C 24 0"}, {8, "\"N_HOEHE\" N 5 2"}, {12, "\"AUSGEFLOG\" N 2 0"},
                           {13, "\"DAT1\" D 8 0"}, {14, "\"EI1\" N 2 0"}, {16, "\"BEM1\" C 20 0"}, {33, "\"DAT6\" D 8 0"},
                           {35, "\"JUV6\" N 2 0"}, {36, "\"BEM6\" C 20 0"}, {38, "\"FREI2\" C 42 0"}}},
        {"KORVAN", 33, {{3, "\"DATUM\" D 8 0"}, {22, "\"BEOBACHT\" C 20 0"}, {27, "\"KREIS\" C 3 0"},
                        {28, "\"WEITERGABE\" C 1 0"}, {33, "\"REFNR\" N 7 0"}}},
        {"KORVAN_KVL", 35, {{3, "\"DATUM\" C 21 0"}, {7, "\"ORTLOKAL\" C 50 0"}, {22, "\"BEOBACHT\" C 6 0"},
                            {28, "\"LIT\" C 6 0"}, {29, "\"SPERR\" C 3 0"}, {30, "\"WEITERGABE\" C 1 0"}}},
    };
    for (const Case& c : cases) {
        const Array rows = layout(c.name);
        // Has to stop the test, since the positions below index straight into the rows.
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        for (const auto& [pos, text] : c.lines) EXPECT_EQ(line_of(rows, pos - 1), std::to_string(pos) + " " + text) << c.name;
    }
    // The find-record server's own list, row for row.
    EXPECT_TRUE(Usual(layout("KORVAN_KVL")) == Usual(kv::KORVAN_KVL()));
    // Every NESTKARTE group n lies at 9 + 4n .. 12 + 4n.
    const Array nest = layout("NESTKARTE");
    // The index is the group's first row less one: n = 1 gives index 12, row 13, DAT1; n = 6 gives
    // index 32, row 33, DAT6.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ((*nest[static_cast<std::size_t>(9 + 4 * n - 1)].array())[0].str(), "DAT" + std::to_string(n));
}

// The name must match exactly: other case, a blank before or after, or a mere beginning such as
// KORVAN_KV finds nothing.
TEST(BaseStruct, OtherNamesGiveNil) {
    for (const char* name : {"korvan_kvl", "KORVAN ", " MELVOS", "Melvos", "", "KORVAN_KV", "STRUART"})
        EXPECT_TRUE(kv::GETBASESTRUCT(name).is_nil()) << "\"" << name << "\"";
}

TEST(BaseStruct, EveryCallGivesANewList) {
    // The first list is spoiled in two ways, a field name inside a row and the number of rows, so
    // that sharing either the rows or the outer list would show in the second call. The changed()
    // helper below depends on this too.
    Usual first = kv::GETBASESTRUCT("MELVOS");
    (*(*first.array())[0].array())[0] = Usual("XYZ");
    first.array()->pop_back();
    Usual second = kv::GETBASESTRUCT("MELVOS");
    ASSERT_EQ(second.array()->size(), 26u);
    EXPECT_EQ((*(*second.array())[0].array())[0].str(), "ART");
}

TEST(BaseStruct, KvtoolPrintsTheLayoutAndNilForAnUnknownName) {
    auto r = kvtest::run(kvtool + " struct layout MELVOS");
    EXPECT_EQ(r.exit_code, 0);
    std::string expected;
    const Array rows = layout("MELVOS");
    for (std::size_t i = 0; i < rows.size(); ++i) expected += line_of(rows, i) + "\n";
    EXPECT_EQ(r.out, expected);

    r = kvtest::run(kvtool + " struct layout korvan_kvl");
    // Lower case counts as an unknown name on the command line as well, and the exit code tells it
    // apart from a printed layout.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "NIL\n");

    // Field lines as "kvtool dbf struct" prints them for a table of the layout.
    kvtest::TempDir tmp;
    const fs::path t = tmp / "KVL.DBF";
    ASSERT_TRUE(kv::DBCREATE(t.string(), kv::KORVAN_KVL(), "DBFCDX"));
    auto dbf = kvtest::run(kvtool + " dbf struct " + shell_quote(t));
    auto kvl = kvtest::run(kvtool + " struct layout KORVAN_KVL");
    ASSERT_EQ(kvl.exit_code, 0);
    // The table's listing starts with a line of its own, which is cut off up to the first line
    // break; everything after it must equal the layout's listing.
    EXPECT_EQ(dbf.out.substr(dbf.out.find('\n') + 1), kvl.out);
}

// A layout with one change applied.
Array changed(const char* name, const std::function<void(Array&)>& change) {
    // Works on a list fetched for this call alone, so a change made for one case does not reach
    // the next.
    Array rows = layout(name);
    change(rows);
    return rows;
}
// The position is one-based, the item zero-based: 0 name, 1 type, 2 length, 3 decimals. With
// position 16, item 2 and value 3, ADULT N 2 becomes ADULT N 3.
void set_field(Array& rows, std::size_t pos, std::size_t item, Usual v) { (*rows[pos - 1].array())[item] = std::move(v); }

TEST_F(StructureCheck, TablesAgainstLayouts) {
    struct Case {
        const char* what;
        Array table;
        const char* against;
        // True expects the number of fields as the result, false expects 0.
        bool has;
    };
    const Case cases[] = {
        {"current layout", layout("KORVAN_KVL"), "KORVAN_KVL", true},
        {"current layout as the older", layout("KORVAN_KVL"), "KORVAN", false},
        {"older layout as the current", layout("KORVAN"), "KORVAN_KVL", false},
        {"older layout", layout("KORVAN"), "KORVAN", true},
        {"predecessor", layout("MELVOS"), "MELVOS", true},
        {"nest card", layout("NESTKARTE"), "NESTKARTE", true},
        {"ADULT N 3", changed("MELVOS", [](Array& r) { set_field(r, 16, 2, Usual(3L)); }), "MELVOS", false},
        {"fields 5 and 6 swapped", changed("KORVAN_KVL", [](Array& r) { std::swap(r[4], r[5]); }), "KORVAN_KVL", false},
        // Both pass a comparison by prefix or by name-or-type.
        {"CO for CODE", changed("MELVOS", [](Array& r) { set_field(r, 2, 0, Usual("CO")); }), "MELVOS", false},
        {"N for GK_R", changed("KORVAN_KVL", [](Array& r) { set_field(r, 9, 0, Usual("N")); }), "KORVAN_KVL", false},
        {"N_HOEHE without decimals", changed("NESTKARTE", [](Array& r) { set_field(r, 8, 3, Usual(0L)); }), "NESTKARTE",
         false},
        {"one field short", changed("MELVOS", [](Array& r) { r.pop_back(); }), "MELVOS", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a file of its own, T1.DBF, T2.DBF and so on, so no table is created over
        // an earlier one.
        const std::string path = table("T" + std::to_string(++n) + ".DBF");
        ASSERT_TRUE(kv::DBCREATE(path, c.table, "DBFCDX")) << c.what;
        // The result is a count rather than a flag: a matching KORVAN_KVL table gives 35, while
        // MELVOS with its last field dropped has 25 fields against 26 and gives 0.
        const long result = kv::CHECKDBSTRUCTURE(path, c.against);
        if (c.has) EXPECT_EQ(result, static_cast<long>(c.table.size())) << c.what;
        else EXPECT_EQ(result, 0) << c.what;
    }
    // A mismatch is an ordinary answer and must not reach the error block.
    EXPECT_EQ(handler_calls, 0);
    EXPECT_TRUE(own_handler_in_force());
}

TEST_F(StructureCheck, FieldNamesInLowerCaseOnDiskStillMatch) {
    // Another program may write the names in lower case; the engine reads them upper case.
    const std::string path = table("LOWER.DBF");
    ASSERT_TRUE(kv::DBCREATE(path, layout("MELVOS"), "DBFNTX"));
    std::string bytes = kvtest::read_file(path);
    // Field descriptors start at byte 32, are 32 bytes long each and end at the 0D mark. The name
    // fills at most the first 11 bytes and ends at a zero byte, so type and length stay untouched
    // and the file keeps its size.
    for (std::size_t off = 32; off + 32 <= bytes.size() && bytes[off] != '\x0D'; off += 32)
        for (std::size_t i = off; i < off + 11 && bytes[i]; ++i) bytes[i] = static_cast<char>(std::tolower(bytes[i]));
    kvtest::write_file(path, bytes);
    EXPECT_EQ(kv::CHECKDBSTRUCTURE(path, "MELVOS"), 26);
}

TEST_F(StructureCheck, DbtAndFptMemoTablesBothPass) {
    const std::string ntx = table("NTX.DBF"), cdx = table("CDX.DBF");
    ASSERT_TRUE(kv::DBCREATE(ntx, layout("MELVOS"), "DBFNTX"));
    ASSERT_TRUE(kv::DBCREATE(cdx, layout("MELVOS"), "DBFCDX"));
    ASSERT_TRUE(fs::exists(tmp / "NTX.DBT"));
    ASSERT_TRUE(fs::exists(tmp / "CDX.FPT"));
    // The NTX driver refuses the FPT table, so the check has to fall back.
    EXPECT_FALSE(kv::DBFILESPEC(cdx, "DBFNTX").VALID());
    // The refusal just above has already called the block, so the checks below are measured
    // against this count and not against 0.
    const int refused = handler_calls;
    ASSERT_GT(refused, 0);

    EXPECT_EQ(kv::CHECKDBSTRUCTURE(ntx, "MELVOS"), 26);
    EXPECT_EQ(kv::CHECKDBSTRUCTURE(cdx, "MELVOS"), 26);
    // The fallback from one driver to the other must stay silent: the refusal shown above may not
    // surface as an error when it happens inside the check.
    EXPECT_EQ(handler_calls, refused);
    EXPECT_TRUE(own_handler_in_force());
}

TEST_F(StructureCheck, UnreadableFilesGiveZeroAndNoError) {
    const std::string text = table("X.DBF"), cut = table("CUT.DBF"), held = table("HELD.DBF");
    kvtest::write_file(text, "Dies ist keine Tabelle.\r\n");
    ASSERT_TRUE(kv::DBCREATE(cut, layout("MELVOS"), "DBFNTX"));
    // 20 bytes are less than the 32 bytes of a table's fixed header, so not even the header can be
    // read whole.
    fs::resize_file(cut, 20);
    ASSERT_TRUE(kv::DBCREATE(held, layout("MELVOS"), "DBFNTX"));
    kv::xbase::DbfTable holder;
    kv::xbase::OpenOptions exclusive;
    // Opened for this holder alone, so that every other open of the table fails while it lasts.
    exclusive.shared = false;
    exclusive.driver = "DBFNTX";
    ASSERT_TRUE(holder.open(held, exclusive));
    // Only the errors of the checks themselves are to count, not any raised while the files were
    // prepared.
    handler_calls = 0;

    for (const std::string& path : {text, cut, held, table("MISSING.DBF"), std::string()})
        EXPECT_EQ(kv::CHECKDBSTRUCTURE(path, "MELVOS"), 0) << path;
    EXPECT_EQ(handler_calls, 0);
    EXPECT_TRUE(own_handler_in_force());

    // Another process, as the command line sees it (the held table included).
    for (const std::string& path : {text, cut, held, table("MISSING.DBF")}) {
        // Error output is joined to the normal output, so a message beside the 0 would fail the
        // comparison. The exit code stays 0: an unreadable table is an answer here, not a failed
        // command.
        auto r = kvtest::run(kvtool + " struct check " + shell_quote(path) + " MELVOS 2>&1");
        EXPECT_EQ(r.exit_code, 0) << path;
        EXPECT_EQ(r.out, "0\n") << path;
    }
    holder.close();
    // The same file passes once it is released, which shows that the 0 before came from the
    // exclusive open and not from its contents.
    EXPECT_EQ(kv::CHECKDBSTRUCTURE(held, "MELVOS"), 26);
    EXPECT_EQ(kvtest::run(kvtool + " struct check " + shell_quote(held) + " MELVOS").out, "26\n");
}

TEST_F(StructureCheck, StructureFilesHoldTheProgramsLists) {
    // A table made from a structure file has the layout it was written from.
    const std::string stru = table("STRUART.DBF"), made = table("NEU.DBF");
    // Goes the whole way round: kvtool writes the list as a structure file, a table is created
    // from that file, and the table is checked against the built-in layout with its 35 fields.
    auto r = kvtest::run(kvtool + " struct make AV " + shell_quote(stru) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_TRUE(kv::dbcreate_from(made, stru, "DBFCDX"));
    EXPECT_EQ(kv::CHECKDBSTRUCTURE(made, "KORVAN_KVL"), 35);
    r = kvtest::run(kvtool + " struct make XY " + shell_quote(table("XY.DBF")) + " 2>&1");
    // An unknown list name ends with 2, unlike the 1 of an unknown layout name, and must not leave
    // a file behind.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(fs::exists(tmp / "XY.DBF"));
}

} // namespace
