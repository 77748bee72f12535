// The map-sheet table: a table written by kvtool from a small CSV of plain
// values (sheets 1625, 1626, 1726), read back through DBKARTEN, its seek keys
// and orders, the sheet search, and the key taken from the settings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/tables/dbkarten.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kv::Usual;
using Row = std::vector<std::string>;

const fs::path fixtures = fs::path(KV_FIXTURES) / "karten";

// RFC 4180 rows of a UTF-8 text.
std::vector<Row> parse_csv(const std::string& text) {
    // One pass over the characters with a flag for being inside quotes; commas and line ends
    // separate only outside them. A carriage return outside quotes is dropped, so texts with CRLF
    // and with LF line ends give equal rows.
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted cell stands for one: "a""b" is read as a"b. The
            // extra step skips the second quote, which would otherwise be handled as the end of
            // the cell.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') { cell += '"'; ++i; }
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') quoted = true;
        else if (c == ',') { row.push_back(cell); cell.clear(); }
        else if (c == '\n') { row.push_back(cell); cell.clear(); rows.push_back(row); row.clear(); }
        else if (c != '\r') cell += c;
    }
    // Keeps a last line that has no line end; after a final line end both are empty and no row is
    // added.
    if (!cell.empty() || !row.empty()) { row.push_back(cell); rows.push_back(row); }
    return rows;
}

// The fixture's rows by sheet number, each as {column name: value}.
std::map<std::string, std::map<std::string, std::string>> sheets_of(const fs::path& csv) {
    // The first column is the outer key, so of two rows with one sheet number the later wins. The
    // header sets how many cells are read, so a row has to be at least as long as the header.
    const auto rows = parse_csv(kvtest::read_file(csv));
    std::map<std::string, std::map<std::string, std::string>> out;
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[0].size(); ++c) out[rows[r][0]][rows[0][c]] = rows[r][c];
    return out;
}

using kvtest::shell_quote;

// Tables are made by running kvtool as a separate process and read back here through DBKARTEN, so
// both sides must use the same key. The servers are listed so that TearDown can close them before
// the temporary directory goes.
class KartenTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "INDEX");
        kv::SETGLOBAL("DATENPATH", Usual(tmp.str()));
        // Without a program INI the scrambling key is the built-in one, until a test calls
        // settings().
        kv::SETGLOBAL("OINI", Usual());
        kv::runtime().default_dir = tmp.str();
        kv::runtime().deleted_hidden = true;
        kv::runtime().exclusive = false;
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            errors.push_back(kv::cp1252_to_utf8(e->DESCRIPTION));
            return Usual(false);
        });
    }
    void TearDown() override {
        // This also reaches servers that a test has closed itself, so CLOSE has to bear a second
        // call. The handler goes last because closing may still raise an error.
        for (auto& s : servers) s->CLOSE();
        kv::SETGLOBAL("OINI", Usual());
        kv::set_error_handler({});
    }

    // Writes an INI file with a Setup section and makes it the program INI.
    fs::path settings(const std::string& name, const std::string& setup_lines) {
        // The path is returned for kvtool, which runs in its own process and sees no globals; it
        // gets the key through --ini. Servers in this process find it through OINI, so the tests
        // call this before open().
        const fs::path ini = tmp / name;
        kvtest::write_file(ini, "[Setup]\r\n" + setup_lines);
        kv::SETGLOBAL("OINI", Usual(std::make_shared<kv::INIFILE>(ini.string())));
        return ini;
    }

    // Error output is joined to standard output, so r.out also holds the messages.
    kvtest::RunResult kvtool(const std::string& args) { return kvtest::run(shell_quote(KV_KVTOOL) + " " + args + " 2>&1"); }

    void make(const fs::path& csv = fixtures / "BSKART01.csv", const std::string& table = "BSKART01.DBF",
              const std::string& extra = "") {
        // extra is appended unquoted and has to start with a blank.
        auto r = kvtool("karten make " + shell_quote(csv) + " " + shell_quote(tmp / table) + extra);
        ASSERT_EQ(r.exit_code, 0) << r.out;
    }

    // Opens the table as the program does and builds its orders.
    std::shared_ptr<kv::DBKARTEN> open(const std::string& file = "BSKART01.DBF") {
        // INIT's result is not checked here; callers look at USED(). The orders are built only
        // when the table is open.
        auto s = std::make_shared<kv::DBKARTEN>();
        s->INIT(Usual(file));
        servers.push_back(s);
        if (s->USED()) s->INDEXSERVER();
        return s;
    }

    // KARTEN_NR comes back with its padding, "1626   ", hence the trim.
    std::string sheet(kv::DBKARTEN& s) { return kv::TRIM(s.KARTEN_NR()); }

    kvtest::TempDir tmp;
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<kv::DBKARTEN>> servers;
};

// ---------------------------------------------------------------- kvtool

TEST_F(KartenTest, FindPrintsTheSheetThatHoldsThePointWithItsExtents) {
    make();
    auto sheets = sheets_of(fixtures / "BSKART01.csv");
    auto& s1626 = sheets["1626"];
    // Sheet 1626 reaches from easting 356502 to 357585 and from northing 601923 to 603036, so
    // 357000 602500 lies inside it.
    auto r = kvtool("karten find " + shell_quote(tmp / "BSKART01.DBF") + " 357000 602500");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "\"1626\" LO_RW=" + s1626["LO_RW"] + " LO_HW=" + s1626["LO_HW"] + " RU_RW=" + s1626["RU_RW"] +
                         " RU_HW=" + s1626["RU_HW"] + "\n");
    // Nothing is written beside the table.
    EXPECT_FALSE(fs::exists(tmp / "INDEX" / "BSKART01.CDX"));

    r = kvtool("karten find " + shell_quote(tmp / "BSKART01.DBF") + " 360000 602500");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Karte nicht gefunden!\n");

    // Several points: a line each, in order, the message in place of the missing one.
    r = kvtool("karten find " + shell_quote(tmp / "BSKART01.DBF") + " 357000 602500 360000 602500 357000 602500");
    // One point without a sheet makes the exit code 1, though the other points are still answered.
    // The repeated point shows that a miss does not disturb the next search.
    EXPECT_EQ(r.exit_code, 1);
    const std::string line = "\"1626\" LO_RW=" + s1626["LO_RW"] + " LO_HW=" + s1626["LO_HW"] + " RU_RW=" + s1626["RU_RW"] +
                             " RU_HW=" + s1626["RU_HW"] + "\n";
    EXPECT_EQ(r.out, line + "Karte nicht gefunden!\n" + line);
}

TEST_F(KartenTest, DumpReproducesEveryCsvValue) {
    make();
    auto r = kvtool("karten dump " + shell_quote(tmp / "BSKART01.DBF"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The parsed rows are compared, so quoting and line ends may differ but no value may.
    EXPECT_EQ(parse_csv(r.out), parse_csv(kvtest::read_file(fixtures / "BSKART01.csv")));
}

TEST_F(KartenTest, MakeRefusesValuesTheTableCannotHold) {
    // The header has to end within these 300 bytes: without a line end find gives npos, npos + 1
    // is 0 and the header would be empty.
    const std::string head = kvtest::read_file(fixtures / "BSKART01.csv").substr(0, 300);
    const std::string header = head.substr(0, head.find('\n') + 1);
    const std::string good = "1626,356502,603036,357585,601923,32,17,370,365,356403,601887,356403,603087,357667,"
                             "601887,1,376,1,1,396,376,400,380,1526,1726,1625,1627,Kiel\n";
    // The cases cut the good row at fixed offsets: LO_RW runs from 5 to 11 and RU_HW from 26 to
    // 32, so a change to the row shifts them. 8000001 fails because the stored value is 8000000
    // minus the number, here -1. A south edge of 9000000 fails because 1000000 is added, which
    // gives eight digits for a field of seven.
    struct Case {
        std::string what, csv, message;
    } cases[] = {
        {"number with a fraction", header + "1626,356502.5" + good.substr(11), "LO_RW: keine ganze Zahl"},
        {"empty number", header + "1626," + good.substr(11), "LO_RW: keine ganze Zahl"},
        {"folded number below 0", header + "1626,8000001" + good.substr(11), "LO_RW: 8000001 passt"},
        {"south edge above 7 digits", header + good.substr(0, 26) + "9000000" + good.substr(32), "RU_HW: 9000000 passt"},
        {"sheet number too long", header + "16260000" + good.substr(4), "KARTEN_NR: Text l"},
        {"missing column", header.substr(header.find(',') + 1) + good.substr(5), "Spalte KARTEN_NR fehlt"},
    };
    for (const auto& c : cases) {
        kvtest::write_file(tmp / "bad.csv", c.csv);
        auto r = kvtool("karten make " + shell_quote(tmp / "bad.csv") + " " + shell_quote(tmp / "BAD.DBF"));
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
        EXPECT_FALSE(fs::exists(tmp / "BAD.DBF")) << c.what;
    }
}

// ---------------------------------------------------------------- server

TEST_F(KartenTest, ExactSeekOfTheLeadingPartOfASheetNumberFindsTheSheet) {
    make();
    auto s = open();
    ASSERT_TRUE(s->USED());
    ASSERT_TRUE(s->SETORDER(Usual("KARTEN_NR")));
    EXPECT_EQ(s->FIELDGET(Usual("A23")).str().size(), 7u);

    // Scrambling goes character by character from the left, so the scrambled "1626" is the start
    // of the scrambled "1626   ", and an exact seek matches on that leading part.
    EXPECT_TRUE(s->SEEK(Usual(kv::CRYPTSTRING(Usual("1626")))));
    EXPECT_EQ(s->KARTEN_NR(), "1626   ");
    EXPECT_EQ(s->LO_RW(), 356502);
    EXPECT_EQ(s->SCA_KART(), kv::PADR("TK 25 Blatt 1626 (Kiel)", 40));

    // A neighbour field's raw text is a key of the same order.
    ASSERT_TRUE(s->SEEK(Usual(kv::CRYPTSTRING(Usual("1726")))));
    // A24 of sheet 1726 holds the number 1626, already scrambled and padded.
    EXPECT_TRUE(s->SEEK(s->FIELDGET(Usual("A24"))));
    EXPECT_EQ(sheet(*s), "1626");

    EXPECT_FALSE(s->SEEK(Usual(kv::CRYPTSTRING(Usual("1627")))));
    // This key differs from "1626   " at the sixth character, so it is no leading part of the
    // stored text.
    EXPECT_FALSE(s->SEEK(Usual(kv::CRYPTSTRING(Usual("1626 X")))));
}

TEST_F(KartenTest, ScramblingAnUnscrambledValueGivesTheStoredField) {
    make();
    auto s = open();
    ASSERT_TRUE(s->USED());
    int records = 0;
    for (s->GOTOP(); !s->EOF_(); s->SKIP(1), ++records) {
        for (int i = 0; i < 28; ++i) {
            const kv::MapSheetField& f = kv::map_sheet_fields()[static_cast<std::size_t>(i)];
            const std::string raw = s->FIELDGET(Usual(f.field)).str();
            std::string again;
            // Each kind has its own way back. Text is scrambled as it is. A south edge has 1000000
            // added first, 601923 becoming 1601923; another number is taken from 8000000, 356502
            // becoming 7643498.
            switch (f.kind) {
            case kv::MapSheetKind::Text: again = kv::CRYPT(s->text(i)); break;
            case kv::MapSheetKind::SouthEdge: again = kv::CRYPTNUM(Usual(s->number(i))); break;
            case kv::MapSheetKind::Number: again = kv::CRYPTSTRING(Usual(s->number(i))); break;
            }
            EXPECT_EQ(again, raw) << sheet(*s) << " " << f.accessor;
        }
    }
    // Without this count an empty table would pass the loop unchecked.
    EXPECT_EQ(records, 3);
}

TEST_F(KartenTest, OrderBskHwWalksTheSheetsBySouthEdge) {
    make();
    auto s = open();
    ASSERT_TRUE(s->SETORDER(Usual("BSK_HW")));
    std::vector<std::string> order;
    std::vector<long long> south;
    for (s->GOTOP(); !s->EOF_(); s->SKIP(1)) {
        order.push_back(sheet(*s));
        south.push_back(s->RU_HW());
    }
    // The keys are the sums 1600810, 1601907 and 1601923, scrambled; with seven digits each, their
    // text order can follow the numbers. The file holds the sheets as 1625, 1626, 1726, so record
    // order would fail here.
    EXPECT_EQ(order, (std::vector<std::string>{"1726", "1625", "1626"}));
    EXPECT_EQ(south, (std::vector<long long>{600810, 601907, 601923}));

    // A soft seek of a south edge stops on that sheet.
    s->SEEK(Usual(kv::CRYPTNUM(Usual(601907))), Usual(true));
    EXPECT_TRUE(s->FOUND());
    EXPECT_EQ(sheet(*s), "1625");
}

TEST_F(KartenTest, SheetSearchFindsTheSheetThatHoldsThePoint) {
    make();
    auto s = open();
    // The expected sheets follow a walk down the south edges. For 356000 602500 sheet 1626
    // (601923) comes first but starts at easting 356502, so the walk goes on to 1625 (601907). For
    // 357000 601500 only 1726 (600810) has a south edge low enough.
    struct Case {
        double e, n;
        std::string sheet;   // "" = none
    } cases[] = {
        {357000, 602500, "1626"},     {356000, 602500, "1625"},   {357000, 601500, "1726"},
        {357000, 603036, "1626"},     // on the north edge
        {357000, 601923.4, "1626"},   // a fraction above the south edge
        {356502, 602000, "1626"},     // on the shared edge: the first sheet of the walk back
        {358000, 602500, ""},         // east of every sheet
        {357000, 604000, ""},         // north of every sheet
        {357000, 600000, ""},         // south of every sheet
    };
    for (const auto& c : cases) {
        // The result is the record number, 0 for none, and the server is left on that record, so
        // sheet() can read it.
        const long rec = s->find_sheet(c.e, c.n);
        EXPECT_EQ(rec != 0 ? sheet(*s) : std::string(), c.sheet) << c.e << " " << c.n;
        if (rec) { EXPECT_EQ(rec, s->RECNO()); }
    }
}

TEST_F(KartenTest, OtherScramblerSettingsGiveOtherValues) {
    make();   // with the built-in key
    // The first three cases change one part of the key each. CryptShift reaches all three values.
    // CryptCommon=7000000 turns the stored 7643498 into -643498 and leaves texts and south edges
    // alone. CryptSouth=900000 reads the stored 1601923 as 701923. The last case spells out the
    // built-in values, so nothing changes.
    struct Case {
        std::string setup;
        bool sheet_same, easting_same, south_same;
    } cases[] = {
        {"CryptShift=2,9,4,1\r\n", false, false, false},
        {"CryptCommon=7000000\r\n", true, false, true},
        {"CryptSouth=900000\r\n", true, true, false},
        {"CryptShift=3,7,1,6,4,8,2,5\r\nCryptWrap=255\r\nCryptSouth=1000000\r\nCryptCommon=8000000\r\n", true, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        settings("other" + std::to_string(++n) + ".ini", c.setup);
        auto s = open();
        ASSERT_TRUE(s->USED());
        // Record 2 is sheet 1626, as the table keeps the order of the CSV.
        s->GOTO(2);
        EXPECT_EQ(s->KARTEN_NR() == "1626   ", c.sheet_same) << c.setup;
        EXPECT_EQ(s->LO_RW() == 356502, c.easting_same) << c.setup;
        EXPECT_EQ(s->RU_HW() == 601923, c.south_same) << c.setup;
        s->CLOSE();
    }
}

TEST_F(KartenTest, ATableWrittenWithOtherSettingsReadsBackWithThem) {
    // No south-edge constant: the stored south edges carry a leading blank.
    const fs::path ini = settings("karten.ini", "CryptShift=11,2,30,5,17\r\nCryptSouth=0\r\nCryptCommon=999999\r\n");
    make(fixtures / "BSKART01.csv", "BSKART01.DBF", " --ini " + shell_quote(ini));
    auto r = kvtool("karten dump " + shell_quote(tmp / "BSKART01.DBF") + " --ini " + shell_quote(ini));
    EXPECT_EQ(parse_csv(r.out), parse_csv(kvtest::read_file(fixtures / "BSKART01.csv")));
    // Without --ini the built-in key applies and the values must come out different; otherwise the
    // settings would have had no effect.
    r = kvtool("karten dump " + shell_quote(tmp / "BSKART01.DBF"));
    EXPECT_NE(parse_csv(r.out), parse_csv(kvtest::read_file(fixtures / "BSKART01.csv")));

    auto s = open();
    s->GOTO(1);
    // With 0 added, 601907 stays at six digits and is right-aligned in the seven-character field.
    // A4 is the south edge.
    EXPECT_EQ(kv::DECRYPT(s->FIELDGET(Usual("A4")).str(), s->key().scrambler), " 601907");
    ASSERT_TRUE(s->SETORDER(Usual("BSK_HW")));
    std::vector<long long> south;
    for (s->GOTOP(); !s->EOF_(); s->SKIP(1)) south.push_back(s->RU_HW());
    // The blank stands first in each of the three keys, so text order still follows the numbers.
    EXPECT_EQ(south, (std::vector<long long>{600810, 601907, 601923}));
    EXPECT_EQ(s->find_sheet(357000, 602500), 2);
    ASSERT_TRUE(s->SETORDER(Usual("KARTEN_NR")));
    EXPECT_TRUE(s->SEEK(Usual(kv::CRYPTSTRING(Usual("1726")))));
}

TEST_F(KartenTest, UnusableConstantSettingsTakeTheDefaults) {
    // These are no whole numbers or have more than seven digits. One value goes into both
    // constants at once, and both must fall back.
    const std::string values[] = {"", "abc", "12x", "10000000", "-10000000", "1.5"};
    int n = 0;
    for (const auto& v : values) {
        const fs::path ini = tmp / ("c" + std::to_string(++n) + ".ini");
        kvtest::write_file(ini, "[Setup]\r\nCryptSouth=" + v + "\r\nCryptCommon=" + v + "\r\n");
        kv::INIFILE f(ini.string());
        const kv::MapSheetKey key = kv::map_sheet_key(&f);
        EXPECT_EQ(key.south_edge, kv::DEFAULT_SOUTH_EDGE_CONSTANT) << v;
        EXPECT_EQ(key.common, kv::DEFAULT_COMMON_CONSTANT) << v;
    }
}

// A sum outside 0 to 9999999 used to wrap as an unsigned 32-bit number into a
// ten-digit text ("4294967291" for -5) whose leading part matched the stored
// "4294967"; it now gives a 7-character key that matches nothing.
TEST_F(KartenTest, SeekKeysOfSumsOutsideTheStoredRangeMatchNothing) {
    make(fixtures / "WRAP.csv");
    auto s = open();
    ASSERT_TRUE(s->USED());
    const double inf = std::numeric_limits<double>::infinity();
    // -1000005 + 1000000 and 8000000 - 8000005 are both -5, below the range; 9000000 + 1000000 and
    // 8000000 + 2000000 are both 10000000, one above it. Keys from below must sort before the
    // stored ones and keys from above after them; NaN counts as above.
    struct Case {
        const char* what;
        std::string key;
        const char* order;
        bool first;   // a soft seek stops on the first record (else at the end)
    } cases[] = {
        {"CRYPTNUM sum -5", kv::CRYPTNUM(Usual(-1000005)), "BSK_HW", true},
        {"CRYPTNUM sum -1", kv::CRYPTNUM(Usual(-1000001)), "BSK_HW", true},
        {"CRYPTNUM sum 10000000", kv::CRYPTNUM(Usual(9000000)), "BSK_HW", false},
        {"CRYPTNUM 5e9", kv::CRYPTNUM(Usual(5e9)), "BSK_HW", false},
        {"CRYPTNUM -5e9", kv::CRYPTNUM(Usual(-5e9)), "BSK_HW", true},
        {"CRYPTNUM 1e300", kv::CRYPTNUM(Usual(1e300)), "BSK_HW", false},
        {"CRYPTNUM -inf", kv::CRYPTNUM(Usual(-inf)), "BSK_HW", true},
        {"CRYPTNUM NaN", kv::CRYPTNUM(Usual(std::nan(""))), "BSK_HW", false},
        {"CRYPTSTRING difference -5", kv::CRYPTSTRING(Usual(8000005)), "KARTEN_NR", true},
        {"CRYPTSTRING difference 10000000", kv::CRYPTSTRING(Usual(-2000000)), "KARTEN_NR", false},
    };
    for (const auto& c : cases) {
        // A shorter key could match as a leading part, so the full field width is checked first.
        EXPECT_EQ(c.key.size(), 7u) << c.what;
        ASSERT_TRUE(s->SETORDER(Usual(c.order)));
        EXPECT_FALSE(s->SEEK(Usual(c.key))) << c.what << ": " << sheet(*s);
        s->SEEK(Usual(c.key), Usual(true));
        EXPECT_FALSE(s->FOUND()) << c.what;
        // Stopping on the first record of the order shows that the key sorts before the stored
        // ones; the end of the file shows that it sorts after them.
        if (c.first) {
            EXPECT_FALSE(s->EOF_()) << c.what;
            const long here = s->RECNO();
            s->GOTOP();
            EXPECT_EQ(s->RECNO(), here) << c.what;
        } else {
            EXPECT_TRUE(s->EOF_()) << c.what;
        }
    }
    // The edges of the range are ordinary keys.
    EXPECT_EQ(kv::DECRYPT(kv::CRYPTNUM(Usual(-1000000))), "      0");
    // 8999999 + 1000000 and 8000000 + 1999999 both give 9999999, the largest number of seven
    // digits; a 0 is right-aligned behind blanks.
    EXPECT_EQ(kv::DECRYPT(kv::CRYPTNUM(Usual(8999999))), "9999999");
    EXPECT_EQ(kv::DECRYPT(kv::CRYPTSTRING(Usual(8000000))), "      0");
    EXPECT_EQ(kv::DECRYPT(kv::CRYPTSTRING(Usual(-1999999))), "9999999");
    // The stored sheet is still found by its own keys.
    ASSERT_TRUE(s->SETORDER(Usual("BSK_HW")));
    // 3294967 + 1000000 is 4294967, so this south edge is stored with the very digits a wrapped
    // sum would begin with.
    EXPECT_TRUE(s->SEEK(Usual(kv::CRYPTNUM(Usual(3294967)))));
    EXPECT_EQ(sheet(*s), "4294967");
}

TEST_F(KartenTest, KeyFunctionsOfOtherArgumentsGiveTheEmptyText) {
    // CRYPTNUM turns down digits given as text, while CRYPTSTRING takes both texts and numbers.
    EXPECT_EQ(kv::CRYPTNUM(Usual("601923")), "");
    EXPECT_EQ(kv::CRYPTNUM(Usual()), "");
    EXPECT_EQ(kv::CRYPTNUM(Usual(true)), "");
    EXPECT_EQ(kv::CRYPTSTRING(Usual()), "");
    EXPECT_EQ(kv::CRYPTSTRING(Usual(kv::Array{})), "");
    // A text is scrambled as it is, blanks and all.
    EXPECT_EQ(kv::CRYPTSTRING(Usual(" 16 ")), kv::CRYPT(" 16 "));
    EXPECT_EQ(kv::CRYPTSTRING(Usual("")), "");
}

TEST_F(KartenTest, ANumberFieldWithoutDigitsReadsAsItsConstant) {
    make();
    {
        // Writes the raw fields without going through DBKARTEN. The table is opened exclusively
        // and closed again inside this block, before open() below needs it.
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions exclusive;
        exclusive.shared = false;
        ASSERT_TRUE(t.open(tmp / "BSKART01.DBF", exclusive));
        ASSERT_TRUE(t.go_to(1));
        // Field positions count from 0 here: 0 is LO_RW and 3 is RU_HW.
        ASSERT_TRUE(t.put(0, Usual(kv::CRYPT("       "))));
        ASSERT_TRUE(t.put(3, Usual(kv::CRYPT("xyz    "))));
        ASSERT_TRUE(t.commit());
        t.close();
    }
    auto s = open();
    s->GOTO(1);
    // Text without digits counts as 0, so the constants remain: 8000000 - 0 for the easting and 0
    // - 1000000 for the south edge. LO_HW was not touched and must keep its value.
    EXPECT_EQ(s->LO_RW(), kv::DEFAULT_COMMON_CONSTANT);
    EXPECT_EQ(s->RU_HW(), -kv::DEFAULT_SOUTH_EDGE_CONSTANT);
    EXPECT_EQ(s->LO_HW(), 603020);
}

// ---------------------------------------------------------------- opening

TEST_F(KartenTest, TheIndexIsNamedAfterTheFileNameUpToItsDot) {
    make(fixtures / "BSKART01.csv", "BSKART03.DBF");
    // Both spellings open the same table, and the second pass meets the index file that the first
    // has left.
    for (const std::string name : {"BSKART03.DBF", "BSKART03"}) {
        auto s = open(name);
        ASSERT_TRUE(s->USED()) << name;
        ASSERT_EQ(s->INDEXARRAY().size(), 2u);
        // The two orders share one index file. Its path is kept with backslashes, while the check
        // after the loop uses the path on disk.
        for (long r = 1; r <= 2; ++r) EXPECT_EQ(s->row_item(r, 2).str(), tmp.str() + "\\INDEX\\BSKART03.CDX") << name;
        EXPECT_EQ(s->INDEXARRAY2DIM()[0].array()->at(0).str(), "Karten-Nr.");
        EXPECT_EQ(s->INDEXARRAY2DIM()[1].array()->at(1).str(), "BSK_HW");
        EXPECT_TRUE(s->INDEXOPENED());
        s->CLOSE();
    }
    EXPECT_TRUE(fs::exists(tmp / "INDEX" / "BSKART03.CDX"));
}

// The shell and a window owned by it, as far as the server asks them.
class FakeShell : public kv::Object {
public:
    const char* class_name() const override { return "KVTEST_KARTENSHELL"; }
    // Another table than the default of open(), so the name can reach the server only through the
    // shell.
    std::shared_ptr<kv::FILESPEC> ofs = std::make_shared<kv::FILESPEC>("BSKART02.DBF");
};
class FakeWindow : public kv::Object {
public:
    const char* class_name() const override { return "KVTEST_KARTENFENSTER"; }
    std::shared_ptr<FakeShell> owner;
};

TEST_F(KartenTest, WithoutAFileNameTheShellsMapSetIsOpened) {
    // Accessors are found by class name, so these names must match class_name() of the fakes. The
    // way to the file is window, OWNER, shell, OFSKARTEN and then the file specification.
    kv::define_class("KVTEST_KARTENSHELL").access<FakeShell>("OFSKARTEN", [](FakeShell& s, const kv::Array&) {
        return Usual(s.ofs);
    });
    kv::define_class("KVTEST_KARTENFENSTER").access<FakeWindow>("OWNER", [](FakeWindow& w, const kv::Array&) {
        return Usual(std::static_pointer_cast<kv::Object>(w.owner));
    });
    make(fixtures / "BSKART01.csv", "BSKART02.DBF");
    auto window = std::make_shared<FakeWindow>();
    window->owner = std::make_shared<FakeShell>();

    // create_instance looks the class up by name, so it is registered first.
    kv::register_map_sheet_class();
    kv::ObjectPtr o = kv::create_instance("DBKARTEN", kv::Array{Usual(), Usual(std::static_pointer_cast<kv::Object>(window))});
    auto s = std::dynamic_pointer_cast<kv::DBKARTEN>(o);
    ASSERT_TRUE(s);
    // This server does not come from open(), so it is listed by hand for TearDown to close.
    servers.push_back(s);
    ASSERT_TRUE(s->USED());
    EXPECT_EQ(s->row_item(1, 2).str(), tmp.str() + "\\INDEX\\BSKART02.CDX");
    s->GOTO(3);
    // Read by name at run time, which covers the registered accessors as well as the methods
    // behind them.
    EXPECT_EQ(kv::ivar_get(*s, "KARTEN_NR").str(), "1726   ");
    EXPECT_EQ(kv::ivar_get(*s, "RU_HW").num(), 600810);
}

TEST_F(KartenTest, AMissingTableIsNotCreated) {
    // open() returns the server even when INIT fails, with no orders built.
    auto s = open("BSKART05.DBF");
    EXPECT_FALSE(s->USED());
    EXPECT_FALSE(errors.empty());
    EXPECT_FALSE(fs::exists(tmp / "BSKART05.DBF"));
    // A closed server answers a search with 0, the same as for a point without a sheet.
    EXPECT_EQ(s->find_sheet(357000, 602500), 0);

    auto none = std::make_shared<kv::DBKARTEN>();
    // There is neither a file name nor an owner to ask, so INIT fails and the table stays closed.
    EXPECT_FALSE(none->INIT(Usual(), Usual()));
    EXPECT_FALSE(none->USED());
}

} // namespace
