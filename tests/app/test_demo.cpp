// The demo data directory: kvtool's table writer, the map pictures and the
// whole build of scripts/make-demo.sh, read back by python3-dbfread.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "geo/funquadr.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"
#include "support/demosuite.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using kvtest::run;

namespace {

// Also used after a cd into the data folder, so the path has to be absolute there.
const std::string kvtool = KV_KVTOOL;
// Two levels above the fixtures folder: /src/tests/fixtures gives /src, below which demo and
// scripts are looked up. A trailing slash would use up one of the two steps.
const fs::path source_root = fs::path(KV_FIXTURES).parent_path().parent_path();
const char* const python = "/usr/bin/python3";

using kvtest::shell_quote;

// The import's exit code decides, so a missing interpreter counts as a missing module too and the
// caller skips in both cases.
bool have_dbfread() { return run(std::string(python) + " -c 'import dbfread' 2>/dev/null").exit_code == 0; }

// The last newline adds no empty line: "a\nb\n" gives two lines and an empty text gives none. A
// carriage return would stay at the end of its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The quoted texts of one line of kvtool's output.
std::vector<std::string> quoted_values(const std::string& line) {
    // Takes what stands between two quotes, without them: 1 "NAME" "C" gives NAME and C. An empty
    // pair counts as an empty value, a line without quotes gives an empty list, and there is no
    // escape for a quote inside a value.
    std::vector<std::string> out;
    // Static, so the pattern is built once for the many lines that are read.
    static const std::regex re("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// ---- kvtool dbf make on a small layout ---------------------------------

const char* const kLayouts =
    "DBF,CSV,NR,NAME,TYP,BREITE,DEZ\n"
    "T.DBF,t.csv,2,ZAHL,N,5,0\n"   // out of order on purpose: NR decides
    "T.DBF,t.csv,1,NAME,C,10,0\n"
    "T.DBF,t.csv,3,DATUM,D,8,0\n"
    "T.DBF,t.csv,4,OK,L,1,0\n"
    "T.DBF,t.csv,5,NOTIZ,M,10,0\n"
    "P.DBF,p.csv,1,CODE,C,3,0\n";

// What the tool said, with its error output mixed in, since make joins both streams.
struct Made {
    int exit_code;
    std::string out;
};

// Writes the shared layout list and the given CSV text into the test's folder and has the tool
// build one table from them. It does not create the folder out itself; that is left to the tool.
Made make(const kvtest::TempDir& dir, const std::string& table, const std::string& csv) {
    kvtest::write_file(dir / "layouts.csv", kLayouts);
    kvtest::write_file(dir / "data.csv", csv);
    auto r = run(kvtool + " dbf make " + shell_quote(dir / "layouts.csv") + " " + table + " " + shell_quote(dir / "data.csv") + " " +
                 shell_quote(dir / "out" / "OUT.DBF") + " 2>&1");
    return {r.exit_code, r.out};
}

TEST(DemoTableWriter, WritesFieldsInStoredFormWithMemo) {
    kvtest::TempDir dir;
    // The table is asked for in lower case while the layout list has T.DBF, so the tool's lookup
    // must ignore case. The CSV mixes both line ends and has a quoted cell running over two lines,
    // which must still count as one record.
    auto r = make(dir, "t.dbf",
                  "NAME,ZAHL,DATUM,OK,NOTIZ\r\n"
                  "Möwe,42,20240131,T,\"Zeile 1\nZeile 2, mit \"\"Komma\"\"\"\r\n"
                  ",,,,\r\n"
                  "\" Rechts\",-7,,F,\n");
    ASSERT_EQ(r.exit_code, 0) << r.out;

    // The stored bytes are checked directly, without the project's own reader, so that an error
    // shared by writer and reader cannot hide.
    const std::string bytes = kvtest::read_file(dir / "out" / "OUT.DBF");
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xF5);  // with FPT memo
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x03); // ANSI code page
    EXPECT_TRUE(fs::exists(dir / "out" / "OUT.FPT"));
    // Both lengths are two bytes, low byte first: the header's at 8 and 9, the record's at 10 and
    // 11.
    const int header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const int reclen = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    // The leading 1 is the deletion mark before the fields; with the widths 10, 5, 8, 1 and 10 a
    // record takes 35 bytes.
    ASSERT_EQ(reclen, 1 + 10 + 5 + 8 + 1 + 10);
    // Records count from 0 and offset 0 is the deletion mark, so NAME starts at 1, ZAHL at 11,
    // DATUM at 16, OK at 24 and NOTIZ at 25. Field ZAHL of the third record is therefore at header
    // + 2 * 35 + 11.
    auto field = [&](int rec, int offset, int width) {
        return bytes.substr(static_cast<std::size_t>(header + rec * reclen + offset), static_cast<std::size_t>(width));
    };
    // The two UTF-8 bytes of the umlaut become one byte in cp1252, so the name takes four bytes
    // and six blanks fill the field.
    EXPECT_EQ(field(0, 1, 10), "M\xF6we      ");
    EXPECT_EQ(field(0, 11, 5), "   42");
    EXPECT_EQ(field(0, 16, 8), "20240131");
    EXPECT_EQ(field(0, 24, 1), "T");
    // Empty cells leave blank fields: no 0, no date, no memo block.
    EXPECT_EQ(field(1, 1, 34), std::string(34, ' '));
    // The blank at the front was inside quotes in the CSV and must survive; only the right side is
    // filled up.
    EXPECT_EQ(field(2, 1, 10), " Rechts   ");
    EXPECT_EQ(field(2, 11, 5), "   -7");
    EXPECT_EQ(field(2, 24, 1), "F");
    EXPECT_EQ(field(2, 25, 10), std::string(10, ' '));

    // Answers errors raised while the table is read with false; the empty handler set at the end
    // takes it away again for the tests that follow.
    kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
    kv::xbase::DbfTable t;
    ASSERT_TRUE(t.open(dir / "out" / "OUT.DBF"));
    EXPECT_EQ(t.record_count(), 3u);
    t.go_top();
    // Field numbers start at 0, so 4 is NOTIZ. The bare line feed inside the cell has become CR LF
    // in the memo, and the doubled quotes are single ones.
    EXPECT_EQ(t.get(4).str(), "Zeile 1\r\nZeile 2, mit \"Komma\"");
    kv::set_error_handler({});
}

// Whatever is wrong with the input, the tool must end with code 1, name the cause, and leave
// neither a table nor a memo file, even when earlier rows were good.
TEST(DemoTableWriter, BadInputGivesMessageAndNoTable) {
    struct Case {
        const char* name;
        std::string table, csv, message;
    };
    const std::vector<Case> cases = {
        {"header", "T.DBF", "NAME,ZAHL,DATUM,OK\nA,1,,,\n", "Kopfzeile"},
        {"too long", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\nAbcdefghijk,,,,\n", "Zeile 2, NAME: Wert länger als 10"},
        {"not a number", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\nA,4x2,,,\n", "ZAHL: keine Zahl"},
        {"number too wide", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\nA,1,,,\nB,123456,,,\n", "Zeile 3: Der Wert passt nicht in das Feld ZAHL"},
        {"date", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\nA,1,20240231,,\n", "kein Datum"},
        {"logic", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\nA,1,,X,\n", "kein logischer Wert"},
        {"cells", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\nA,1\n", "2 statt 5 Werte"},
        {"not cp1252", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\n\xCE\xA9mega,1,,,\n", "cp1252"},
        {"open quote", "T.DBF", "NAME,ZAHL,DATUM,OK,NOTIZ\n\"A,1,,,\n", "nicht geschlossen"},
        {"unknown table", "X.DBF", "CODE\nA\n", "keine Felder"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so a table left by one case cannot be taken for the output
        // of the next.
        kvtest::TempDir dir;
        auto r = make(dir, c.table, c.csv);
        EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
        EXPECT_FALSE(fs::exists(dir / "out" / "OUT.DBF")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "out" / "OUT.FPT")) << c.name;
    }
}

// ---- the whole demo data directory ------------------------------------

class DemoData : public kvtest::DemoSuite {};

// dbfread reads every table of the layout list (and the active group's copy)
// and counts its records beside the rows of its CSV source.
const char* const kCountScript = R"PY(
import csv, os, sys
from dbfread import DBF
data, demo = sys.argv[1:3]
pairs = {}
with open(os.path.join(demo, 'tables', 'layouts.csv'), encoding='utf-8', newline='') as f:
    for row in csv.DictReader(f):
        pairs.setdefault(row['DBF'], row['CSV'])
pairs['ART_REF.DBF'] = 'ART_REFV.csv'
# written from the program's own layouts, not from a CSV
STRUCTURE_FILES = ('STRUART.DBF', 'STRUAD.DBF', 'STRULI.DBF', 'STRUNEST.DBF')
for dbf, src in pairs.items():
    path = os.path.join(data, dbf)
    if not os.path.exists(path):
        print('MISSING', dbf)
        continue
    with open(os.path.join(demo, 'tables', src), encoding='utf-8', newline='') as f:
        rows = list(csv.reader(f))
    t = DBF(path, encoding='cp1252', char_decode_errors='strict', load=True)
    if dbf.upper().startswith('BSKART'):
        # the map-sheet table keeps its values scrambled in A1..A28
        names = [n.upper() for n in t.field_names] == ['A%d' % i for i in range(1, 29)]
    else:
        names = [n.upper() for n in rows[0]] == [n.upper() for n in t.field_names]
    print('TABLE', dbf, len(t.records), len(t.deleted), len(rows) - 1, 'names' if names else 'other-names')
for top, _, files in os.walk(data):
    for fn in files:
        rel = os.path.relpath(os.path.join(top, fn), data).replace(os.sep, '/')
        if fn.upper().endswith('.DBF') and rel not in pairs and rel not in STRUCTURE_FILES:
            print('EXTRA', rel)
)PY";

// Reads the tables with a reader that shares no code with the project, so the files must follow
// the format and not merely suit the project's own reader.
TEST_F(DemoData, EveryTableReadsWithItsSourceRowCount) {
    if (!have_dbfread()) GTEST_SKIP() << "python3-dbfread missing";
    kvtest::write_file(folder() / "count.py", kCountScript);
    auto r = run(std::string(python) + " " + shell_quote(folder() / "count.py") + " " + shell_quote(data()) + " " +
                 shell_quote(source_root / "demo") + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    int tables = 0;
    for (const auto& line : lines_of(r.out)) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind >> name;
        // The script prints MISSING for a table that was not built and EXTRA for one no list
        // knows; either word fails here and the message shows the line.
        ASSERT_EQ(kind, "TABLE") << line;
        // The starting values differ from one another, so a line without its counts cannot look
        // like a match.
        long records = -1, deleted = -1, rows = -2;
        std::string names;
        in >> records >> deleted >> rows >> names;
        EXPECT_EQ(records, rows) << line;
        EXPECT_EQ(deleted, 0) << line;
        EXPECT_EQ(names, "names") << line;
        ++tables;
    }
    // A lower bound, so that an empty or shortened layout list does not pass for want of lines to
    // check.
    EXPECT_GE(tables, 32) << r.out;
    for (const char* memo : {"DATEN/LBASISAV.FPT", "DATEN/FBASISAV.FPT", "DATEN/SBASISAV.FPT", "DATEN/VBASISAV.FPT"})
        EXPECT_TRUE(fs::exists(data() / memo)) << memo;
}

TEST_F(DemoData, ConfigurationFilesPointIntoTheDataDirectory) {
    for (const char* name : {"KORVAN.INI", "CABROWSE.TAB", "DBCAUSW.INF"}) {
        const std::string text = kvtest::read_file(data() / name);
        ASSERT_FALSE(text.empty()) << name;
        // Finds a line feed whose preceding character is not a carriage return.
        EXPECT_EQ(std::regex_search(text, std::regex("[^\r]\n")), false) << name << " has bare LF";
        // 0xC3 is the first of the two bytes UTF-8 uses for the German umlauts; in cp1252 each is
        // a single byte, such as 0xF6 in the group name checked below.
        EXPECT_EQ(text.find("\xC3"), std::string::npos) << name << " still UTF-8";
    }
    EXPECT_NE(kvtest::read_file(data() / "DBCAUSW.INF").find("[Kiel und Kreis Pl\xF6n]"), std::string::npos);

    // The tool prints the value in quotes; a key that gives no quoted output comes back as an
    // empty string.
    auto ini = [&](const std::string& section, const std::string& key) {
        auto v = quoted_values(run(kvtool + " ini get " + shell_quote(data() / "KORVAN.INI") + " " + section + " " + key).out);
        return v.empty() ? std::string() : v[0];
    };
    // The file holds the resolved path, so the expected side is resolved as well; a temporary
    // folder reached through a symbolic link would differ otherwise. Paths compare part by part,
    // and a closing slash would count as a further part.
    EXPECT_EQ(fs::path(ini("Setup", "DataDir")), fs::canonical(data()));
    const fs::path karten = ini("Kartensatz1", "KartenDir");
    EXPECT_EQ(karten, fs::canonical(data()) / "KARTEN" / "TK25");
    EXPECT_TRUE(fs::exists(karten / "0916.BMP"));
    for (const char* key : {"DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF", "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"})
        EXPECT_TRUE(fs::exists(data() / ini("Setup", key))) << key;
    for (const char* folder : {"DATEN", "INDEX", "REPORT"}) EXPECT_TRUE(fs::is_directory(data() / folder)) << folder;
    // Index files are made by the program's first run, so the build must not deliver any.
    EXPECT_TRUE(fs::is_empty(data() / "INDEX"));
}

// Each structure file holds, record for record, the field lines of the
// layout the new-set command creates that kind of table with.
TEST_F(DemoData, StructureFilesHoldTheFieldsOfTheSetTables) {
    // Removes the summary line, which the output of struct layout does not have, so that both
    // kinds of output compare line by line. The test for empty output matters because erasing from
    // an empty vector is undefined.
    auto field_lines = [](const std::string& struct_out) {
        auto lines = lines_of(struct_out);
        if (!lines.empty()) lines.erase(lines.begin()); // driver, memo, code page, records
        return lines;
    };
    struct Case {
        const char* file;
        std::vector<std::string> expected;
        std::size_t records;
    };
    // The numbers of fields are written out, so a command that fails and prints nothing cannot
    // agree with an equally empty dump.
    const Case cases[] = {
        {"STRUART.DBF", lines_of(run(kvtool + " struct layout KORVAN_KVL").out), 35},
        {"STRUAD.DBF", field_lines(run(kvtool + " dbf struct " + shell_quote(data() / "DATEN" / "VBASISAD.DBF")).out), 11},
        {"STRULI.DBF", field_lines(run(kvtool + " dbf struct " + shell_quote(data() / "DATEN" / "VBASISLI.DBF")).out), 10},
        {"STRUNEST.DBF", field_lines(run(kvtool + " dbf struct " + shell_quote(data() / "DATEN" / "VBASISNK.DBF")).out), 29},
    };
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased. "CODE  " has its last letter at 3 and is cut from 4 on.
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    for (const Case& c : cases) {
        ASSERT_EQ(c.expected.size(), c.records) << c.file;
        const auto rows = lines_of(run(kvtool + " dbf dump " + shell_quote(data() / c.file)).out);
        ASSERT_EQ(rows.size(), c.records) << c.file;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto v = quoted_values(rows[i]);
            ASSERT_EQ(v.size(), 4u) << rows[i];
            // Puts a dumped record into the form of a struct line: running number from 1, name in
            // quotes, then type, width and decimals. A record in the wrong place fails through its
            // number.
            EXPECT_EQ(std::to_string(i + 1) + " \"" + trimmed(v[0]) + "\" " + trimmed(v[1]) + " " + v[2] + " " + v[3],
                      c.expected[i])
                << c.file;
        }
    }
    // The demo's find table has the current layout.
    const fs::path finds = data() / "DATEN" / "VBASISAV.DBF";
    // Compares the table with the program's layout directly, not by way of the structure file; the
    // check command then has to answer with the same 35.
    EXPECT_EQ(field_lines(run(kvtool + " dbf struct " + shell_quote(finds)).out), cases[0].expected);
    EXPECT_EQ(run(kvtool + " struct check " + shell_quote(finds) + " KORVAN_KVL").out, "35\n");
}

TEST_F(DemoData, RefusesToOverwriteAnExistingDirectory) {
    // Stands for a user's own file: besides refusing with an error, the script must leave the
    // content of the folder as it was.
    kvtest::write_file(data() / "DATEN" / "marker.txt", "user data");
    auto r = run("KVTOOL=" + shell_quote(kvtool) + " bash " + shell_quote(source_root / "scripts" / "make-demo.sh") + " " + shell_quote(data()) + " 2>&1");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.out.find("zuerst l\xC3\xB6schen"), std::string::npos) << r.out;
    EXPECT_EQ(kvtest::read_file(data() / "DATEN" / "marker.txt"), "user data");
}

// A build that fails half way leaves no directory behind, so the run command
// never starts on half the data.
TEST(DemoBuild, FailedBuildLeavesNoDirectory) {
    kvtest::TempDir dir;
    // A replacement tool that fails at its first call. It is handed to the script through the
    // KVTOOL variable and needs the execute permission set next.
    kvtest::write_file(dir / "kvtool", "#!/bin/sh\necho 'kvtool: kaputt' >&2\nexit 1\n");
    fs::permissions(dir / "kvtool", fs::perms::owner_all);
    auto r = run("KVTOOL=" + shell_quote(dir / "kvtool") + " bash " + shell_quote(source_root / "scripts" / "make-demo.sh") + " " +
                 shell_quote(dir / "demo") + " 2>&1");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.out.find("kaputt"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "demo"));
    // Looks beside the target as well: a leftover of the build under a name starting with
    // .make-demo would count as a directory left behind.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".make-demo", 0), std::string::npos) << e.path();
}

// The colour nearest to a picture position among the pixels around it.
bool colour_near(const QImage& img, double x, double y, const QColor& want, int radius = 1) {
    // Radius 1 searches 3 by 3 pixels, which takes up the rounding of both the drawn line and the
    // position; radius 0 looks at a single pixel.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // The cast cuts the fraction off: x = 10.9 becomes 10, and radius 1 then covers 9 to
            // 11.
            const QColor c = img.pixelColor(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
            // Adds the differences of the three channels. The two line colours used below are 90 +
            // 80 + 30 = 200 apart, so the limit of 60 allows for blended edges without mixing them
            // up.
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 60)
                return true;
        }
    return false;
}

TEST_F(DemoData, PicturesShowTheGridWhereTheSheetTableSaysItIs) {
    std::ifstream list(source_root / "demo" / "karten" / "BILDER.csv");
    std::string line;
    std::getline(list, line);
    int pictures = 0;
    std::map<std::string, std::vector<std::string>> sheets;
    while (std::getline(list, line)) {
        std::vector<std::string> cell;
        std::istringstream in(line);
        // Splitting this way drops an empty last cell: a row ending in a comma gives 7 cells, not
        // 8. That is why 7 are enough below and the sheet number is read only when there are 8.
        // Quotes are not understood, so no cell may contain a comma.
        for (std::string c; std::getline(in, c, ',');) cell.push_back(c);
        ASSERT_GE(cell.size(), 7u) << line;
        QImage img(QString::fromStdString((data() / cell[0]).string()));
        ASSERT_FALSE(img.isNull()) << cell[0];
        EXPECT_EQ(img.width(), std::stoi(cell[1])) << cell[0];
        EXPECT_EQ(img.height(), std::stoi(cell[2])) << cell[0];
        // Only pictures that name a sheet are kept; of several with the same number the last one
        // stays.
        if (cell.size() == 8 && !cell[7].empty()) sheets[cell[7]] = cell;
        ++pictures;
    }
    // The exact number, so that rows lost from the list are noticed although each remaining
    // picture is fine.
    EXPECT_EQ(pictures, 193);

    // Sheet 1626: the sheet centre lies on the quadrant crossing, a quadrant
    // centre on the quarter-quadrant lines; calibration as listed.
    const auto& s = sheets.at("1626");
    QImage img(QString::fromStdString((data() / s[0]).string()));
    // The coordinates of the picture's left and upper edge, and the ground distance one pixel
    // covers.
    const double e0 = std::stod(s[3]), n0 = std::stod(s[4]), mpp = std::stod(s[5]);
    // Turns the centre of a grid square into a pixel position; the level chooses whether the
    // sheet's or the quadrant's centre is meant, even if the square is given more finely.
    auto pixel = [&](const std::string& square, const char* level) {
        kv::GridCentre c;
        kv::MTBMITGK(square, level, c);
        // Northings grow upwards but picture rows downwards, hence the swapped subtraction. With a
        // left edge of 1000, an upper edge of 9000 and 5 per pixel, the point 1500, 8000 lies at x
        // = 100, y = 200.
        return std::pair<double, double>((c.NRW() - e0) / mpp, (n0 - c.NHW()) / mpp);
    };
    auto [mx, my] = pixel("1626-11", "M");
    EXPECT_TRUE(colour_near(img, mx, my, QColor(30, 60, 160))) << mx << "," << my;
    // ... and there the two lines cross: off both of them diagonally, no line.
    for (int d : {-6, 6}) EXPECT_FALSE(colour_near(img, mx + d, my + d, QColor(30, 60, 160))) << d;
    for (const char* quadrant : {"1626-1", "1626-2", "1626-3", "1626-4"}) {
        auto [qx, qy] = pixel(quadrant, "Q");
        EXPECT_TRUE(colour_near(img, qx, qy, QColor(120, 140, 190))) << quadrant;
    }
    // Outside the tilted sheet: the plain margin colour.
    EXPECT_TRUE(colour_near(img, 2, 2, QColor(228, 228, 224), 0));
}

// The sheet search of the map dialogs finds, for each municipality, the sheet
// of the municipality's grid square.
TEST_F(DemoData, SheetSearchAgreesWithGridSquareForEveryMunicipality) {
    auto dump = run(kvtool + " dbf dump " + shell_quote(data() / "db_Gemei.dbf"));
    ASSERT_EQ(dump.exit_code, 0);
    std::vector<std::string> names, squares;
    std::string points;
    for (const auto& line : lines_of(dump.out)) {
        auto v = quoted_values(line); // GEMNAME, GEMNR, KREISKZ, RPKZ, GK_R, GK_H
        ASSERT_EQ(v.size(), 6u) << line;
        const long e = std::stol(v[4]), n = std::stol(v[5]);
        // The expected square is computed from the coordinates alone, independently of the sheet
        // table the search below reads.
        auto square = quoted_values(run(kvtool + " qua " + v[4] + " " + v[5]).out);
        ASSERT_EQ(square.size(), 1u);
        names.push_back(v[0]);
        squares.push_back(square[0]);
        // The search is given the coordinates divided by ten, the last digit cut off: 3574321 is
        // passed as 357432.
        points += " " + std::to_string(e / 10) + " " + std::to_string(n / 10);
    }
    // One call for all points: a line per point, the message in place of a missing sheet.
    auto found = run("cd " + shell_quote(data()) + " && " + kvtool + " karten find BSKART01.DBF" + points + " --ini KORVAN.INI 2>&1");
    EXPECT_EQ(found.exit_code, 0) << found.out;
    const auto lines = lines_of(found.out);
    // Results are matched to municipalities by position only, so one line too many or too few
    // would shift all that follow.
    ASSERT_EQ(lines.size(), names.size()) << found.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto sheet = quoted_values(lines[i]);
        // A message in place of a sheet has no quoted text and so fails here, with the
        // municipality's name.
        ASSERT_FALSE(sheet.empty()) << names[i] << ": " << lines[i];
        // The first four characters are the sheet number: 1626-11 counts as 1626, so the finer
        // part of the square does not matter.
        EXPECT_EQ(sheet[0].substr(0, 4), squares[i].substr(0, 4)) << names[i] << ": " << lines[i];
    }
    // Keeps the test from passing on an empty or shortened dump, where the loops would have little
    // or nothing to compare.
    EXPECT_EQ(names.size(), 51u);
}

} // namespace
