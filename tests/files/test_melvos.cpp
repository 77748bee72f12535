// The predecessor format: a fixture made with kvtool melvos make, imported
// into the demo data and written out again, through kvtool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/basestruct.h"
#include "geo/funquadr.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"
#include "support/dbfbytes.h"
#include "support/demosuite.h"
#include "support/tempdir.h"

using kv::operator""_cp;

namespace {

namespace fs = std::filesystem;
using kv::Usual;
using kvtest::read_file;
using kvtest::shell_quote;

// Runs kvtool through the shell with cwd as its working folder, so relative names in args are
// resolved there. Stderr is merged into the result and the exit code is dropped; tests that check
// the code call kvtest::run themselves. args goes in unquoted: the shell splits it, and '' in it
// arrives as an empty argument.
std::string tool(const std::string& args, const fs::path& cwd) {
    return kvtest::run("cd " + shell_quote(cwd) + " && '" + std::string(KV_KVTOOL) + "' " + args + " 2>&1").out;
}

// The order of the columns matters beyond the CSV: the byte checks below count on ORTSNAME being
// field 6 and KOMMENT field 21. DELETED comes last and marks a record as deleted with an asterisk;
// it is no field of the table.
const char* const kHead =
    "ART,CODE,DATUM,UHRZEIT,SCHU_GEB,ORTSNAME,ORTLOKAL,RL_KAT,GK_R,GK_H,QUADR,TOLERANZ,ANZAHL,MAENNL,WEIBL,ADULT,"
    "IMMAT,ANZSPEZ,VERH,BIOTOP,KOMMENT,BEOBACHT,HOEHE,NACHWEIS,QUELLE,MARKE,DELETED\n";

// A table's visible records, each as its values by field name (memo text included).
struct Table {
    // names[i] belongs to column i of each entry in rows.
    std::vector<std::string> names;
    std::vector<std::vector<Usual>> rows;
    int fields = 0;
    // A name that is not in the table gives an index past the last column, so the inner at()
    // throws and the test fails instead of comparing a wrong value.
    const Usual& at(std::size_t row, const std::string& name) const {
        const auto i = std::find(names.begin(), names.end(), name) - names.begin();
        return rows.at(row).at(static_cast<std::size_t>(i));
    }
};
// Switches the runtime to hiding deleted records and leaves it so; the four-record fixture
// therefore reads as three rows. The driver has to fit the format: DBFCDX for the program's own
// tables, DBFNTX for the old ones. A table that does not open records a failure and comes back
// empty, so callers assert the row count before they index rows.
Table read_table(const fs::path& p, const std::string& driver) {
    kv::runtime().deleted_hidden = true;
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions o;
    o.driver = driver;
    Table out;
    EXPECT_TRUE(t.open(p, o)) << p;
    if (!t.is_open()) return out;
    out.fields = t.field_count();
    for (const auto& f : t.layout()) out.names.push_back(f.name);
    for (t.go_top(); !t.eof(); t.skip(1)) {
        std::vector<Usual> row;
        for (int i = 0; i < t.field_count(); ++i) row.push_back(t.get(i));
        out.rows.push_back(row);
    }
    return out;
}

std::string str(const Usual& v) { return v.str(); }
// Reads n bytes, at most 4, as a little-endian number, starting from the highest byte: E8 03 gives
// 0x03, then 0x03 * 256 + 0xE8 = 1000. The cast keeps bytes from 0x80 up from being sign-extended.
// The caller makes sure that the bytes exist.
std::uint32_t le(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Gives each test its own folder with a copy of the demo data in D and, beside it, the old-format
// table VABCDEAV.DBF with its memo file. Commands run in that folder, so they name the data as
// D/...
class Melvos : public kvtest::DemoSuite {
protected:
    // The CSV holds the cases the tests rely on: a full record, a deleted one, one whose GK_R is
    // 0, and one whose comment spans two lines. The answer counts 4 records because the deleted
    // one is written too.
    void SetUp() override {
        DemoSuite::SetUp();
        kvtest::copy_demo_files(data(), tmp / "D");
        // Record 1 of the stated fixture, 2 deleted, 3 without coordinates, 4 with a comment and an observer.
        kvtest::write_file(tmp / "v.csv",
                           std::string(kHead) +
                               "Erdk,1234,19980515,10:15,LSG-003,Plöner See,Am Nordufer,3,359012,563077,,1,12,5,7,12,"
                               ",EX,WAN,FK,,Meier,25,SICHT,EB,1,\n"
                               "Gras,0110,19990101,,,Eutin,,,357000,602000,,,1,,,,,,,,,Alt,,,,,*\n"
                               "Gras,0110,,,,Eutin,,,0,602000,,,3,,,,,,,,,,,,,,\n"
                               "Moor,0120,20010630,,,Kiel,Teich,V,357235,602549,,,2,1,1,2,0,,,NR,\"Am Ufer\nzwei Zeilen\","
                               "Schulz,4,LAICH,MB,,\n");
        ASSERT_EQ(kv("melvos make v.csv VABCDEAV.DBF"), "VABCDEAV.DBF: 4 S\xC3\xA4tze\n");
    }
    // Shares its name with the namespace. Both work inside the tests, since a name before :: is
    // looked up only among namespaces and types, while kv(...) finds this method.
    std::string kv(const std::string& args) { return tool(args, tmp.path()); }
    // For checks made in the test process, which does not run in the temporary folder; command
    // lines use the relative D/... instead.
    fs::path D(const std::string& rel) const { return tmp.path() / "D" / rel; }

    kvtest::TempDir tmp;
};

TEST_F(Melvos, ImportMakesTheFindTableOfANewBirdSet) {
    EXPECT_EQ(kv("fileset import D VABCDEAV.DBF"), "TRUE\n");
    // The same structure number that an upgraded older table must reach in
    // OlderTableIsConvertedWithoutWindows.
    EXPECT_EQ(kv::CHECKDBSTRUCTURE(D("DATEN/VABCDEAV.DBF").string(), "KORVAN_KVL"), 35);
    EXPECT_TRUE(fs::exists(D("DATEN/VABCDEAV.FPT")));
    // TEMP is the work table of the import; neither it nor its memo may stay behind.
    EXPECT_FALSE(fs::exists(D("DATEN/TEMP.DBF")));
    EXPECT_FALSE(fs::exists(D("DATEN/TEMP.FPT")));
    const Table t = read_table(D("DATEN/VABCDEAV.DBF"), "DBFCDX");
    // Rows 0, 1 and 2 are the fixture's records 1, 3 and 4; the deleted record 2 does not show up.
    ASSERT_EQ(t.rows.size(), 3u);
    // The old format holds coordinates at a tenth of the new one's: 359012 becomes 3590120.
    EXPECT_EQ(t.at(0, "GK_R").num(), 3590120);
    EXPECT_EQ(t.at(0, "GK_H").num(), 5630770);
    // The CSV leaves QUADR blank, so the import has to work it out from the converted coordinates.
    // The next check rules out that both sides agree only because both are blank.
    EXPECT_EQ(str(t.at(0, "QUADR")), kv::QUA_STRING(3590120, 5630770).substr(0, 7));
    EXPECT_NE(str(t.at(0, "QUADR")), "       ");
    EXPECT_EQ(str(t.at(0, "ARTCODE")), "1234   ");
    // The new table keeps the date as text, ten characters followed by blanks to a width of 21. An
    // empty date keeps its dots, as row 1 shows.
    EXPECT_EQ(str(t.at(0, "DATUM")), "15.05.1998" + std::string(11, ' '));
    EXPECT_EQ(str(t.at(0, "BEOBACHT")), "      ");
    // The observer's name does not go into BEOBACHT but into the comment, with the padding of the
    // old field: Meier has 5 characters, so 15 blanks fill up the old width of 20.
    EXPECT_EQ(str(t.at(0, "KOMMENT")), "Melder: Meier" + std::string(15, ' '));
    EXPECT_EQ(str(t.at(0, "ORTSNAME")), "Plöner See"_cp + std::string(25, ' '));
    // Without GK_R there is no QUADR, yet the GK_H that was given is still converted.
    EXPECT_EQ(str(t.at(1, "QUADR")), "       ");
    EXPECT_EQ(t.at(1, "GK_R").num(), 0);
    EXPECT_EQ(t.at(1, "GK_H").num(), 6020000);
    EXPECT_EQ(str(t.at(1, "DATUM")), "  .  .    " + std::string(11, ' '));
    EXPECT_EQ(str(t.at(1, "KOMMENT")), "");
    // Comment and observer are joined by a line break, and the CSV's bare line feed has become CR
    // LF. Schulz takes 6 of the 20 characters, which leaves 14 blanks.
    EXPECT_EQ(str(t.at(2, "KOMMENT")), "Am Ufer\r\nzwei Zeilen\r\nMelder: Schulz" + std::string(14, ' '));
    // The import also makes the nest-card table of the set, with its full structure but no
    // records.
    const Table nest = read_table(D("DATEN/VABCDENK.DBF"), "DBFCDX");
    EXPECT_EQ(nest.fields, 29);
    EXPECT_EQ(nest.rows.size(), 0u);
    // The opening check lets the new set open as it is.
    EXPECT_EQ(kv("fileset test D V D/DATEN/VABCDEAV.DBF"), "TRUE\n");
}

// The arguments after the source are the answers to the question for another name, used in turn;
// an empty answer cancels.
TEST_F(Melvos, TakenNameIsAskedAgainAndNoSetIsReplaced) {
    ASSERT_EQ(kv("fileset import D VABCDEAV.DBF"), "TRUE\n");
    const char* first[] = {"VABCDEAV.DBF", "VABCDEAV.FPT", "VABCDENK.DBF"};
    std::vector<std::string> before;
    // The bytes of the first import, to show at the end that the refused attempts left that set
    // alone.
    for (const char* n : first) before.push_back(read_file(D(std::string("DATEN/") + n)));
    const std::string taken = "Dateiimport\tDatei ist bereits vorhanden!\n";
    // Cancelled: nothing written, no work table left.
    EXPECT_EQ(kv("fileset import D VABCDEAV.DBF ''"), taken + "FALSE\n");
    EXPECT_FALSE(fs::exists(D("DATEN/TEMP.DBF")));
    // A name of a set whose nest-card table alone exists is taken too; then a free one.
    kvtest::write_file(D("DATEN/VFREI_NK.DBF"), "x");
    // The box comes twice: VABCDEAV is taken by the first import, VFREI_AV by the lone
    // VFREI_NK.DBF. The third name is free and ends the questions.
    EXPECT_EQ(kv("fileset import D VABCDEAV.DBF VFREI_AV.DBF VNEU__AV.DBF"), taken + taken + "TRUE\n");
    EXPECT_EQ(read_file(D("DATEN/VFREI_NK.DBF")), "x");
    EXPECT_FALSE(fs::exists(D("DATEN/VFREI_AV.DBF")));
    for (const char* n : {"VNEU__AV.DBF", "VNEU__AV.FPT", "VNEU__NK.DBF"}) EXPECT_TRUE(fs::exists(D(std::string("DATEN/") + n))) << n;
    for (std::size_t i = 0; i < std::size(first); ++i)
        EXPECT_TRUE(read_file(D(std::string("DATEN/") + first[i])) == before[i]) << first[i];
    EXPECT_FALSE(fs::exists(D("DATEN/TEMP.DBF")));
}

// Each bad file differs from a good one in a single point, so that the box can only come from that
// point.
TEST_F(Melvos, RefusedFilesGiveTheirBoxAndNothingIsCreated) {
    // A header that claims more records than the file holds, and a memo pointer past the memo's end.
    std::string bytes = read_file(tmp / "VABCDEAV.DBF");
    std::string claims = bytes;
    // Bytes 4 to 7 of a DBF header are the record count, lowest byte first. E8 03 claims 1000
    // records where the file holds 4.
    claims[4] = static_cast<char>(0xE8);
    claims[5] = 0x03;
    kvtest::write_file(tmp / "LONG_AV.DBF", claims);
    // The intact memo goes along, so that a missing DBT is not what gets the file refused.
    kvtest::write_file(tmp / "LONG_AV.DBT", read_file(tmp / "VABCDEAV.DBT"));
    // The header gives its own length at byte 8 and the length of a record at byte 10; together
    // they locate a record.
    const std::uint32_t header = le(bytes, 8, 2), reclen = le(bytes, 10, 2);
    std::string far = bytes;
    // KOMMENT is field 21; its pointer of record 4 set to block 9999.
    std::uint32_t off = 1;
    // A field's length is byte 16 of its 32-byte descriptor, and the descriptors follow the
    // 32-byte header. Adding the first 20 lengths to the 1 byte of the deletion mark gives the
    // place of KOMMENT within a record.
    for (int f = 0; f < 20; ++f) off += static_cast<unsigned char>(bytes[32 + 32 * static_cast<std::size_t>(f) + 16]);
    // Three records are skipped to reach record 4. A memo pointer is a block number as ten
    // right-aligned characters, and the replacement has the same length, so nothing behind it
    // moves.
    far.replace(header + 3 * reclen + off, 10, "      9999");
    kvtest::write_file(tmp / "FAR__AV.DBF", far);
    kvtest::write_file(tmp / "FAR__AV.DBT", read_file(tmp / "VABCDEAV.DBT"));
    kvtest::write_file(tmp / "x.txt", "text");
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // ff of the word would become part of \xB6.
    const std::string not_dbf = " nicht \xC3\xB6" "ffnen - keine DBF-Datei oder ung\xC3\xBCltiges Format\nFALSE\n";
    struct Case {
        std::string file, expected;
    } cases[] = {
        {"x.txt", "Datei-Fehler!\tKann x.txt" + not_dbf},
        {"LONG_AV.DBF", "Datei-Fehler!\tKann LONG_AV.DBF" + not_dbf},
        {"FAR__AV.DBF", "Datei-Fehler!\tKann FAR__AV.DBF" + not_dbf},
        {"NONE_AV.DBF", "Datei-Fehler!\tKann NONE_AV.DBF" + not_dbf},
        {"D/DATEN/LBASISAV.DBF", "Datei-Fehler!\tD/DATEN/LBASISAV.DBF kann von diesem Programm nicht bearbeitet werden\nFALSE\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(kv("fileset import D " + c.file), c.expected) << c.file;
    for (const char* n : {"TEMP.DBF", "TEMP.FPT", "LONG_AV.DBF", "FAR__AV.DBF", "NONE_AV.DBF"})
        EXPECT_FALSE(fs::exists(D(std::string("DATEN/") + n))) << n;
}

// Import and export must cancel each other out except for BEOBACHT, MARKE, KOMMENT and QUADR,
// which the way through the new format changes; these four have expectations of their own.
TEST_F(Melvos, RoundTripKeepsEveryFieldInTheOldFormat) {
    ASSERT_EQ(kv("fileset import D VABCDEAV.DBF"), "TRUE\n");
    fs::create_directories(tmp / "OUT");
    EXPECT_EQ(kv("fileset export D V D/DATEN/VABCDEAV.DBF OUT/VRUECKAV.DBF"), "");
    const Table orig = read_table(tmp / "VABCDEAV.DBF", "DBFNTX");
    const Table back = read_table(tmp / "OUT/VRUECKAV.DBF", "DBFNTX");
    ASSERT_EQ(orig.rows.size(), 3u);
    ASSERT_EQ(back.rows.size(), 3u);
    // Equal names in equal order let the loop below use one index for both tables.
    ASSERT_EQ(back.names, orig.names);
    for (std::size_t r = 0; r < orig.rows.size(); ++r) {
        for (std::size_t f = 0; f < orig.names.size(); ++f) {
            const std::string& name = orig.names[f];
            const Usual& o = orig.rows[r][f];
            const Usual& b = back.rows[r][f];
            if (name == "BEOBACHT") {
                // Blank because the import moved the name into the comment, and the export does
                // not take it back out.
                EXPECT_EQ(str(b), std::string(20, ' ')) << r;
            } else if (name == "MARKE") {
                // Comes back as 2 whatever the fixture held, which was 1 or nothing.
                EXPECT_EQ(str(b), "2") << r;
            } else if (name == "KOMMENT") {
                const std::string observer = str(orig.at(r, "BEOBACHT"));
                // Builds the comment the import made. Record 1 has only an observer and gets the
                // note alone; record 4 has text too and gets text, line break and note; record 3
                // has neither and stays empty.
                const std::string note = kv::ALLTRIM(observer).empty() ? "" : "Melder: " + observer;
                const std::string text = str(o);
                EXPECT_EQ(str(b), text.empty() ? note : text + "\r\n" + note) << r;
            } else if (name == "QUADR") {
                // The fixture's own QUADR is blank, so the expected value is worked out from its
                // coordinates, times 10 to bring them to the scale QUA_STRING is given elsewhere.
                EXPECT_EQ(str(b), kv::QUA_STRING(orig.at(r, "GK_R").num() * 10, orig.at(r, "GK_H").num() * 10).substr(0, 7)) << r;
            } else if (o.is_date()) {
                EXPECT_EQ(kv::DTOS(b.date()), kv::DTOS(o.date())) << name << " " << r;
            } else if (o.is_number()) {
                EXPECT_EQ(b.num(), o.num()) << name << " " << r;
                // A number left blank (a count not taken) comes back blank, not as 0.
                const unsigned long was = r == 0 ? 1 : r + 2;   // the deleted record 2 is not exported
                // Compares the stored characters, as num() alone would not tell a blank from a 0.
                EXPECT_EQ(kvtest::dbf_stored(tmp / "OUT/VRUECKAV.DBF", r + 1, name),
                          kvtest::dbf_stored(tmp / "VABCDEAV.DBF", was, name)) << name << " " << r;
            } else {
                EXPECT_EQ(str(b), str(o)) << name << " " << r;
            }
        }
    }
    // The bytes the old program reads: dBASE III with a DBT memo, code page 850.
    const std::string dbf = read_file(tmp / "OUT/VRUECKAV.DBF");
    ASSERT_GT(dbf.size(), 32u);
    EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0x83);
    EXPECT_EQ(static_cast<unsigned char>(dbf[29]), 0x02);
    const std::uint32_t header = le(dbf, 8, 2), reclen = le(dbf, 10, 2);
    std::uint32_t ort = 1, komm = 1;
    // The same sum as for the damaged memo pointer: 5 fields lie before ORTSNAME, 20 before
    // KOMMENT.
    for (int f = 0; f < 5; ++f) ort += static_cast<unsigned char>(dbf[32 + 32 * static_cast<std::size_t>(f) + 16]);
    for (int f = 0; f < 20; ++f) komm += static_cast<unsigned char>(dbf[32 + 32 * static_cast<std::size_t>(f) + 16]);
    // 0x94 is the o with umlaut in code page 850.
    EXPECT_EQ(dbf.substr(header + ort, 10), "Pl\x94ner See");
    // The memo of record 3 read by hand: block number, 512-byte blocks, ended by 0x1A 0x1A.
    const std::string dbt = read_file(tmp / "OUT/VRUECKAV.DBT");
    // The export's record 3 is the fixture's record 4, the one with a two-line comment. stoul
    // skips the blanks in front of the block number.
    const std::uint32_t block = static_cast<std::uint32_t>(std::stoul(dbf.substr(header + 2 * reclen + komm, 10)));
    ASSERT_GE(dbt.size(), (block + 1) * 512u);
    // A DBT file starts with the number of its next free block, which must lie behind the memo
    // just found.
    EXPECT_GE(le(dbt, 0, 4), block + 1);
    const std::string memo = dbt.substr(block * 512u);
    EXPECT_EQ(memo.substr(0, memo.find("\x1A\x1A")), "Am Ufer\r\nzwei Zeilen\r\nMelder: Schulz" + std::string(14, ' '));
    // A V set is exported with its nest-card table, here under the ending Z1 and without records.
    const Table z1 = read_table(tmp / "OUT/VRUECKZ1.DBF", "DBFNTX");
    EXPECT_EQ(z1.fields, 38);
    EXPECT_EQ(z1.rows.size(), 0u);
}

TEST_F(Melvos, ExportOfTheDemoSetAndNeverOverAnExistingTable) {
    fs::create_directories(tmp / "OUT");
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF OUT/LALTE_AV.DBF"), "");
    const Table t = read_table(tmp / "OUT/LALTE_AV.DBF", "DBFNTX");
    // Rows 21 and 23 are read below, so at least 24 must be there.
    ASSERT_GE(t.rows.size(), 24u);
    EXPECT_EQ(t.at(0, "ADULT").num(), 99);
    EXPECT_EQ(t.at(0, "GK_R").num(), 357235);
    EXPECT_EQ(t.at(0, "GK_H").num(), 602549);
    // Unlike in the round trip, the observer is written out by name here, padded to the field's 20
    // characters.
    EXPECT_EQ(str(t.at(0, "BEOBACHT")), "Mustermann, Erika   ");
    EXPECT_EQ(str(t.at(0, "CODE")), "0060");
    EXPECT_EQ(kv::DTOS(t.at(0, "DATUM").date()), "20190314");
    EXPECT_TRUE(t.at(21, "DATUM").date().empty());
    EXPECT_EQ(kv::DTOS(t.at(23, "DATUM").date()), "20200301");
    // An L set has no nest cards, so no Z1 table is made for it.
    EXPECT_FALSE(fs::exists(tmp / "OUT/LALTEZ1.DBF"));
    const std::string dbf = read_file(tmp / "OUT/LALTE_AV.DBF"), dbt = read_file(tmp / "OUT/LALTE_AV.DBT");
    // The box is printed on one line: its line break appears as the characters \r\n, hence the
    // doubled backslashes.
    const std::string refused =
        "Dateiexport\tZieldatei schon vorhanden!\\r\\nW\xC3\xA4hlen Sie einen anderen Dateinamen oder \xC3\xA4ndern Sie das "
        "Zielverzeichnis!\n";
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF OUT/LALTE_AV.DBF"), refused);
    // The target is the source itself, which must be refused as well.
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF D/DATEN/LBASISAV.DBF"), refused);
    EXPECT_TRUE(read_file(tmp / "OUT/LALTE_AV.DBF") == dbf);
    EXPECT_TRUE(read_file(tmp / "OUT/LALTE_AV.DBT") == dbt);
    // A memo or a nest-card table of the name alone refuses too.
    kvtest::write_file(tmp / "OUT/LNEU__AV.DBT", "m");
    kvtest::write_file(tmp / "OUT/VNEU__Z1.DBF", "z");
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF OUT/LNEU__AV.DBF"), refused);
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF OUT/VNEU__AV.DBF"), refused);
    EXPECT_EQ(read_file(tmp / "OUT/LNEU__AV.DBT"), "m");
    EXPECT_EQ(read_file(tmp / "OUT/VNEU__Z1.DBF"), "z");
    EXPECT_FALSE(fs::exists(tmp / "OUT/LNEU__AV.DBF"));
}

// The master address index cannot be written (its first write fails, or
// the disk is full): every observer is named all the same, as the export
// with the index names them, or the export fails and leaves no table.
TEST_F(Melvos, ObserversAreNamedAlsoWhenTheAddressIndexCannotBeWritten) {
    fs::create_directories(tmp / "OUT");
    // Takes the index away so that the next export has to build it, which is where the faults
    // strike. The name is compared in capitals because its case on disk may differ.
    const auto drop_index = [&] {
        for (const auto& e : fs::directory_iterator(D("INDEX")))
            if (kv::UPPER(e.path().filename().string()) == "DB_ADRES.CDX") fs::remove(e.path());
    };
    drop_index();
    // The export with a working index gives the names that the faulty runs are measured against.
    ASSERT_EQ(kv("fileset export D V D/DATEN/VBASISAV.DBF OUT/VALLE_AV.DBF"), "");
    const Table whole = read_table(tmp / "OUT/VALLE_AV.DBF", "DBFNTX");
    std::vector<std::string> named;
    for (std::size_t r = 0; r < whole.rows.size(); ++r) named.push_back(str(whole.at(r, "BEOBACHT")));
    // If no record had an observer, comparing blanks with blanks would prove nothing.
    ASSERT_GT(std::count_if(named.begin(), named.end(), [](const std::string& n) { return !kv::ALLTRIM(n).empty(); }), 0);
    for (const char* fault : {"KORVAN_IOFAULT=write:1:db_adres.CDX", "KORVAN_IOFAULT=write:2:db_adres.CDX",
                              "KORVAN_DISKFULL=D/INDEX"}) {
        SCOPED_TRACE(fault);
        // A run before this one may have built the index again, and the export refuses a target
        // that exists, so index and tables go before each fault.
        drop_index();
        fs::remove(tmp / "OUT/VFEHL_AV.DBF");
        fs::remove(tmp / "OUT/VFEHL_AV.DBT");
        fs::remove(tmp / "OUT/VFEHLZ1.DBF");
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && " + fault + " '" + KV_KVTOOL +
                                   "' fileset export D V D/DATEN/VBASISAV.DBF OUT/VFEHL_AV.DBF 2>&1");
        // Failing is allowed as long as no table is left; a run that reports success must have all
        // the names.
        if (r.exit_code != 0) {
            EXPECT_FALSE(fs::exists(tmp / "OUT/VFEHL_AV.DBF")) << r.out;
            continue;
        }
        const Table t = read_table(tmp / "OUT/VFEHL_AV.DBF", "DBFNTX");
        ASSERT_EQ(t.rows.size(), whole.rows.size()) << r.out;
        for (std::size_t row = 0; row < t.rows.size(); ++row) EXPECT_EQ(str(t.at(row, "BEOBACHT")), named[row]) << row;
    }
}

// A source that cannot be written out: the box says the true cause with the
// path as the system writes it, nothing is made, and kvtool ends with 1.
TEST_F(Melvos, ExportRefusalsSayTheTrueCause) {
    fs::create_directories(tmp / "OUT");
    kvtest::write_file(tmp / "NODBF.DBF", "some text, no table");
    fs::create_directories(tmp / "FOLDER.DBF");
    // Declared outside the loop so that the table is still open while kvtool runs. It stays held
    // until the test ends, so the held case has to come last if another case is to use the same
    // table.
    std::optional<kv::xbase::DbfTable> holder;
    struct Case {
        const char* what;
        const char* source;
        const char* cause;
    } const cases[] = {
        {"missing", "D/DATEN/LNICHTAV.DBF", " ist nicht vorhanden!"},
        {"a folder", "FOLDER.DBF", " ist keine Datei!"},
        {"no table", "NODBF.DBF", " ist keine DBF-Datei oder besch\xC3\xA4" "digt!"},
        {"another table", "D/ART_REFL.DBF",
         " ist keine Fundtabelle eines KORVAN-Satzes (<Name>AV.DBF) und kann nicht exportiert werden."},
        {"held for another's own use", "D/DATEN/LBASISAV.DBF",
         " ist von einem anderen Programm oder Benutzer zur alleinigen Bearbeitung ge\xC3\xB6" "ffnet!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // True for a text that begins with held. The table is then opened unshared in this
        // process, which kvtool meets from another one.
        if (std::string(c.what).rfind("held", 0) == 0) {
            kv::xbase::OpenOptions alone;
            alone.shared = false;
            holder.emplace();
            ASSERT_TRUE(holder->open(D("DATEN/LBASISAV.DBF"), alone));
        }
        const auto r = kvtest::run("cd " + shell_quote(tmp.path()) + " && '" + std::string(KV_KVTOOL) +
                                   "' fileset export D L " + c.source + " OUT/LLISTEAV.DBF 2>&1");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "Dateiexport\tDie Quelldatei " + (tmp / c.source).string() + c.cause +
                             "\\r\\nEs wurde keine Datei angelegt.\n");
        EXPECT_TRUE(fs::is_empty(tmp / "OUT"));
    }
}

TEST_F(Melvos, ExportOnAFullDiskLeavesTheTargetFolderAsItWas) {
    fs::create_directories(tmp / "OUT");
    // A file that was there before shows that cleaning up after a failure takes only what the
    // export made.
    kvtest::write_file(tmp / "OUT/LISTE.TXT", "x");
    const auto before = kvtest::folder_contents(tmp / "OUT");
    struct Case {
        const char* what;
        const char* target;
        unsigned long long limit;
    };
    // The limits follow from the header sizes: 32 bytes, 32 per field and an end byte. The 26
    // fields of the find table need 865, more than 600 but less than 1000; the 38 of the nest-card
    // table need 1249, more than 1000. At 4000 the find table's header fits but its records do
    // not. The third target begins with V because only then a nest-card table is made.
    const Case cases[] = {{"the table cannot be made", "OUT/LALTE_AV.DBF", 600},
                          {"the records do not fit", "OUT/LALTE_AV.DBF", 4000},
                          {"the nest-card table cannot be made", "OUT/VALTE_AV.DBF", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = kvtest::run_size_limited("cd " + shell_quote(tmp.path()) + " && '" + KV_KVTOOL +
                                                    "' fileset export D L D/DATEN/LBASISAV.DBF " + c.target + " 2>/dev/null",
                                                c.limit);
        // One box, naming the file and the cause.
        EXPECT_EQ(r.out.rfind("Dateiexport\t", 0), 0u) << r.out;
        // The first line feed is also the last character, so exactly one line was printed.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
        EXPECT_NE(r.out.find("/OUT/"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Speicherplatz"), std::string::npos) << r.out;
        EXPECT_NE(r.exit_code, 0);
        const auto after = kvtest::folder_contents(tmp / "OUT");
        std::vector<std::string> names;
        for (const auto& [name, bytes] : after) names.push_back(name);
        // Comparing the names first makes a failure show which file was left; the next check
        // covers the contents too.
        EXPECT_EQ(names, std::vector<std::string>{"LISTE.TXT"});
        EXPECT_TRUE(after == before);
    }
    // With room again nothing is in the way of the same export.
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF OUT/LALTE_AV.DBF"), "");
    EXPECT_EQ(kv("fileset export D L D/DATEN/LBASISAV.DBF OUT/VALTE_AV.DBF"), "");
    EXPECT_TRUE(fs::exists(tmp / "OUT/VALTE_Z1.DBF"));
}

} // namespace

namespace {

// The structure upgrade that the import builds on, run without a progress callback.
TEST_F(Melvos, OlderTableIsConvertedWithoutWindows) {
    // Built here from the KORVAN layout, which the opening check has to bring up to KORVAN_KVL.
    const fs::path old = D("DATEN/LOLD__AV.DBF");
    ASSERT_TRUE(kv::xbase::DbfTable::create(old, kv::layout_from_array(*kv::GETBASESTRUCT("KORVAN").array())));
    kv::xbase::DbfTable t;
    ASSERT_TRUE(t.open(old));
    ASSERT_TRUE(t.append() && t.put(t.field_index("ART"), Usual("Erdk")) && t.commit());
    // Closed before kvtool, a process of its own, opens and converts the table.
    t.close();
    EXPECT_EQ(kv("fileset test D L D/DATEN/LOLD__AV.DBF"),
              "Datei \xC3\xB6" "ffnen\tDatei LOLD__AV.DBF  wird der neuen KORVAN Dateistruktur f\xC3\xBCr Vandrien angepasst!\nTRUE\n");
    EXPECT_EQ(kv::CHECKDBSTRUCTURE(old.string(), "KORVAN_KVL"), 35);
    // The record written before the upgrade must still be there after it.
    EXPECT_EQ(read_table(old, "DBFCDX").rows.size(), 1u);
}

} // namespace
