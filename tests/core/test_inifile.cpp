/*
 * Checks how file names are split and rebuilt, how ini files are read and written, and how texts
 * are scrambled. Several cases go two ways over the same file, once through the class in this
 * process and once through the kvtool program, so a value written by one has to be readable by the
 * other. Files live in temporary folders. The key test passes its settings through the global
 * entry OINI, so it clears the globals before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/inifile.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/filespec.h"
#include "support/tempdir.h"

using kv::operator""_cp;
using kvtest::read_file;
using kvtest::run;
using kvtest::TempDir;
using kvtest::write_file;

namespace {

// Runs the test in dir as its current directory.
struct InDir {
    // The old directory is noted before the switch. The current directory belongs to the whole
    // process, so every test using this has to get it back.
    explicit InDir(const std::filesystem::path& p) : old(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    // Declare an InDir after its TempDir: it is then destroyed first, and the process has left the
    // folder before the TempDir goes.
    ~InDir() { std::filesystem::current_path(old); }
    std::filesystem::path old;
};

// A bad exit code is reported but does not stop the test; the output is returned in any case. The
// arguments form one command line, so values with blanks or backslashes need q().
std::string kvtool(const std::string& args) {
    auto r = run(std::string(KV_KVTOOL) + " " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.out;
}

// Single quotes keep blanks and backslashes intact for the shell. The text itself must not contain
// a single quote, which would end the quoting early.
std::string q(const std::string& s) { return "'" + s + "'"; }

// ------------------------------------------------------------ FILESPEC

struct SplitCase {
    // The four parts joined together give the full path again: the drive keeps its colon, the path
    // its closing separator and the extension its dot.
    const char* full;
    const char* drive;
    const char* path;
    const char* name;
    const char* ext;
};

TEST(Filespec, SplitsAPath) {
    // Only the last dot after the last separator starts an extension: "x.tar.gz" splits into
    // "x.tar" and ".gz", while the dot in "\A.B\" stays with the folder. Both kinds of slash count
    // as separators.
    const SplitCase cases[] = {
        {"C:\\KORVAN\\DATEN\\LTEST1AV.DBF", "C:", "\\KORVAN\\DATEN\\", "LTEST1AV", ".DBF"},
        {"BSKART01.DBF", "", "", "BSKART01", ".DBF"},
        {"/opt/korvan/korvan", "", "/opt/korvan/", "korvan", ""},
        {"D:x.tar.gz", "D:", "", "x.tar", ".gz"},
        {"\\A.B\\KORVAN", "", "\\A.B\\", "KORVAN", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        kv::FILESPEC fs(c.full);
        EXPECT_EQ(fs.DRIVE(), c.drive) << c.full;
        EXPECT_EQ(fs.PATH(), c.path) << c.full;
        EXPECT_EQ(fs.FILENAME(), c.name) << c.full;
        EXPECT_EQ(fs.EXTENSION(), c.ext) << c.full;
        EXPECT_EQ(fs.FULLPATH(), c.full);
    }
}

TEST(Filespec, AssigningNameOrExtensionRebuildsThePath) {
    kv::FILESPEC fs("C:\\KORVAN\\KORVAN.EXE");
    fs.FILENAME("CABROWSE");
    // The missing dot is supplied. Likewise, the path set below gains its closing backslash and
    // the drive its colon.
    fs.EXTENSION("TAB");
    EXPECT_EQ(fs.FULLPATH(), "C:\\KORVAN\\CABROWSE.TAB");
    // A name that brings its own extension replaces the old one too, so ".TAB" gives way to
    // ".DBF".
    fs.FILENAME("BSKART03.DBF");
    EXPECT_EQ(fs.FULLPATH(), "C:\\KORVAN\\BSKART03.DBF");
    fs.EXTENSION("");
    EXPECT_EQ(fs.FULLPATH(), "C:\\KORVAN\\BSKART03");
    fs.PATH("\\DATEN");
    fs.DRIVE("D");
    EXPECT_EQ(fs.FULLPATH(), "D:\\DATEN\\BSKART03");
}

TEST(Filespec, FindsAFileInAnyCase) {
    TempDir dir;
    write_file(dir / "Ltest1AV.dbf", "x");
    EXPECT_TRUE(kv::FILESPEC((dir / "LTEST1AV.DBF").string()).FIND());
    EXPECT_FALSE(kv::FILESPEC((dir / "LTEST2AV.DBF").string()).FIND());
}

// ------------------------------------------------------------ INIFILE

TEST(IniFile, NameRule) {
    TempDir dir;
    InDir in(dir.path());
    // The expected names are built from the directory in the program's own path form, since
    // FULLPATH answers in that form.
    const std::string cwd = kv::program_path(std::filesystem::current_path());
    kv::INIFILE bare("KORVAN");
    EXPECT_EQ(bare.FULLPATH(), cwd + "\\KORVAN.INI");
    kv::INIFILE dotted("\\a.b\\KORVAN");  // a dot in the folder suppresses ".INI"
    EXPECT_EQ(dotted.FULLPATH(), "\\a.b\\KORVAN");
    kv::INIFILE with_ext("cabrowse.tab");
    EXPECT_EQ(with_ext.FULLPATH(), cwd + "\\cabrowse.tab");
    EXPECT_TRUE(with_ext.is_instance_of("FILESPEC"));
    EXPECT_STREQ(with_ext.class_name(), "INIFILE");

    // The folder is taken at creation: a later change of directory does not move the file.
    std::filesystem::create_directory(dir / "sub");
    // From here a name resolved at the time of writing would land in "sub"; the check below looks
    // for the file in the original folder.
    std::filesystem::current_path(dir / "sub");
    bare.WRITESTRING("S", "K", "v");
    EXPECT_TRUE(std::filesystem::exists(dir / "KORVAN.INI"));
}

TEST(IniFile, FollowsAChangedNameAndExtension) {
    TempDir dir;
    write_file(dir / "CABROWSE.TAB", "[PunktTab]\r\nFelder=ART,DATUM\r\n");
    // Starts from a file that does not exist. The later read succeeds only if the path is worked
    // out again after name and extension have changed.
    kv::INIFILE tab((dir / "korvan.exe").string());
    tab.FILENAME("CABROWSE");
    tab.EXTENSION("TAB");
    EXPECT_EQ(tab.GETSTRING("PunktTab", "Felder"), "ART,DATUM");
}

class IniFileTest : public ::testing::Test {
protected:
    // Has to stay above ini: members are initialised in the order of declaration, and ini's
    // initialiser uses this folder.
    TempDir dir;
    std::string path() const { return (dir / "KORVAN.INI").string(); }
    kv::INIFILE ini{(dir / "KORVAN.INI").string()};
};

TEST_F(IniFileTest, MustShowScenario) {
    // Lower-case section, blanks around the equals sign and blanks after the value: reading
    // ignores all of them.
    const std::string original = "[setup]\r\nDATADIR = /srv/kv   \r\nFlag=Ja\r\n";
    write_file(path(), original);
    // The class...
    EXPECT_EQ(ini.GETSTRING("Setup", "DataDir"), "/srv/kv");
    EXPECT_TRUE(ini.GETLOGIC("SETUP", "flag"));
    EXPECT_EQ(ini.GETSTRING("Setup", "Fehlt"), "");
    // ...and the same through kvtool.
    EXPECT_EQ(kvtool("ini get " + q(path()) + " Setup DataDir"), "\"/srv/kv\"\n");
    EXPECT_EQ(kvtool("ini logic " + q(path()) + " SETUP flag"), "TRUE\n");
    EXPECT_EQ(kvtool("ini get " + q(path()) + " Setup Fehlt"), "\"\"\n");
    kvtool("ini set " + q(path()) + " Neu K 'x y  '");
    // The old bytes stay as they were and the new section is added at the end. The value's
    // trailing blanks are stored and fall away only on reading, as the next check shows.
    EXPECT_EQ(read_file(path()), original + "[Neu]\r\nK=x y  \r\n");
    EXPECT_EQ(kvtool("ini array " + q(path()) + " Neu"), "\"K\" \"x y\"\n");
}

TEST_F(IniFileTest, LogicWords) {
    struct Case {
        const char* value;
        bool expected;
    };
    // Case and surrounding blanks do not matter, but the whole value has to be one of the words:
    // "jaa" and "ja ja" are refused although both begin with "ja".
    const Case cases[] = {{"Ja", true},     {"YES", true},   {"j", true},     {"1", true},  {"True", true},
                          {"TRUE", true},   {"On", true},    {"ein", true},   {"y", true},  {" ja ", true},
                          {"nein", false},  {"0", false},    {"2", false},    {"", false},  {"ja ja", false},
                          {"FALSE", false}, {"/", false},    {"j_/_y", false}, {"jaa", false}};
    for (const auto& c : cases) {
        ini.WRITESTRING("S", "L", c.value);
        EXPECT_EQ(ini.GETLOGIC("S", "L"), c.expected) << '"' << c.value << '"';
    }
    EXPECT_FALSE(ini.GETLOGIC("S", "Fehlt"));
    for (bool b : {true, false}) {
        ini.WRITELOGIC("S", "W", b);
        EXPECT_EQ(ini.GETSTRING("S", "W"), b ? "TRUE" : "FALSE");
        EXPECT_EQ(ini.GETLOGIC("S", "W"), b);
    }
}

TEST(Usual2Logic, ByType) {
    EXPECT_TRUE(kv::USUAL2LOGIC(kv::Usual(true)));
    EXPECT_FALSE(kv::USUAL2LOGIC(kv::Usual(false)));
    EXPECT_TRUE(kv::USUAL2LOGIC(kv::Usual(1)));
    // Numbers do not follow the C++ rule that anything but zero is true: only 1 counts, so 2 and
    // 0.5 are false.
    EXPECT_FALSE(kv::USUAL2LOGIC(kv::Usual(2)));
    EXPECT_FALSE(kv::USUAL2LOGIC(kv::Usual(0.5)));
    EXPECT_TRUE(kv::USUAL2LOGIC(kv::Usual("EIN")));
    EXPECT_FALSE(kv::USUAL2LOGIC(kv::Usual()));
    // An array is false whatever it holds, even a word that would count as true by itself.
    EXPECT_FALSE(kv::USUAL2LOGIC(kv::Usual(kv::Array{kv::Usual("ja")})));
}

TEST_F(IniFileTest, Integers) {
    write_file(path(), "[S]\r\nN=42\r\nT=abc\r\nM=17 Stück\r\n"_cp);
    EXPECT_EQ(ini.GETINT("S", "N"), 42u);
    EXPECT_EQ(ini.GETINT("S", "T"), 0u);
    // Leading digits are taken and the rest is ignored. Text without digits gives 0, the same as a
    // missing key, so a caller cannot tell the two apart.
    EXPECT_EQ(ini.GETINT("S", "M"), 17u);
    EXPECT_EQ(ini.GETINT("S", "Fehlt"), 0u);
    ini.WRITEINT("S", "W", 12345);
    EXPECT_EQ(ini.GETSTRING("S", "W"), "12345");
    EXPECT_EQ(kvtool("ini int " + q(path()) + " s n"), "42\n");
}

TEST_F(IniFileTest, SectionReads) {
    write_file(path(), "[Karten]\r\nTK25 = 1, 2 ,3  \r\nUebersicht=x\r\n[Leer]\r\n");
    auto pairs = ini.GETARRAY("karten");
    ASSERT_EQ(pairs.size(), 2u);
    // Only the outer blanks of a value are removed; those around the inner commas stay. The pairs
    // keep the order of the file.
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"TK25", "1, 2 ,3"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"Uebersicht", "x"}));
    EXPECT_EQ(ini.GETSECTION("Karten"), (std::vector<std::string>{"TK25", "Uebersicht"}));
    EXPECT_TRUE(ini.GETARRAY("Leer").empty());
    EXPECT_TRUE(ini.GETARRAY("Fehlt").empty());
    EXPECT_TRUE(ini.GETSECTION("Fehlt").empty());
    EXPECT_EQ(kvtool("ini section " + q(path()) + " Karten"), "\"TK25\" \"Uebersicht\"\n");
}

TEST_F(IniFileTest, LongValueReadsAsItsFirst4095Characters) {
    std::string value;
    // The repeating alphabet makes a result that starts at the wrong place or skips characters
    // differ from the expected part.
    for (int i = 0; i < 5000; ++i) value += static_cast<char>('a' + i % 26);
    ini.WRITESTRING("S", "Lang", value);
    EXPECT_EQ(ini.GETSTRING("S", "Lang"), value.substr(0, 4095));
}

TEST_F(IniFileTest, WriteDeleteRoundTrips) {
    ini.WRITESTRING("Setup", "DataDir", "C:\\KORVAN\\DATEN  ");
    EXPECT_EQ(ini.GETSTRING("setup", "datadir"), "C:\\KORVAN\\DATEN");
    // WRITESTRING returns the object, which allows the calls to be chained.
    ini.WRITESTRING("Felder", "ART", "TRUE").WRITESTRING("Felder", "DATUM", "FALSE");
    ini.DELETEENTRY("Felder", "ART");
    EXPECT_EQ(ini.GETSTRING("Felder", "ART"), "");
    EXPECT_EQ(ini.GETSTRING("Felder", "DATUM"), "FALSE");
    ini.DELETESECTION("Felder");
    EXPECT_TRUE(ini.GETARRAY("Felder").empty());
    EXPECT_EQ(ini.GETSTRING("Setup", "DataDir"), "C:\\KORVAN\\DATEN");
    kvtool("ini delentry " + q(path()) + " SETUP DATADIR");
    EXPECT_EQ(ini.GETSTRING("Setup", "DataDir"), "");
    ini.WRITESTRING("Weg", "a", "1");
    kvtool("ini delsection " + q(path()) + " weg");
    // Deleting the last entry leaves its section heading behind, while deleting a section removes
    // the heading too. Only the emptied [Setup] is therefore left.
    EXPECT_EQ(read_file(path()), "[Setup]\r\n");
}

TEST_F(IniFileTest, CaseAndCodePageVariants) {
    ini.WRITESTRINGUPPER("S", "U", "gießen"_cp);
    // The sharp s has no capital in this code page and stays as it is.
    EXPECT_EQ(ini.GETSTRING("S", "U"), "GIEßEN"_cp);
    ini.WRITESTRING("S", "P", "hANS-pETER mÜLLER"_cp);
    // The hyphen starts a new word, so the letter after it becomes a capital as well. The stored
    // text is untouched; the conversion is applied to what was read.
    EXPECT_EQ(ini.GETSTRINGPROPER("S", "P"), "Hans-Peter Müller"_cp);
    EXPECT_EQ(ini.GETSTRINGUPPER("S", "P"), "HANS-PETER MÜLLER"_cp);
    ini.WRITESTRINGPROPER("S", "P2", "aB cD");
    EXPECT_EQ(ini.GETSTRING("S", "P2"), "Ab Cd");
    ini.WRITESTRINGOEM("S", "O", "Säugetiere"_cp);
    EXPECT_EQ(read_file(path()).find("S\x84ugetiere") != std::string::npos, true);  // stored as cp850
    EXPECT_EQ(ini.GETSTRINGOEM("S", "O"), "Säugetiere"_cp);
    ini.WRITESTRINGCRYPT("S", "C", "geheim 123");
    // A plain read shows the scrambled text; only the matching read method turns it back.
    EXPECT_NE(ini.GETSTRING("S", "C"), "geheim 123");
    EXPECT_EQ(ini.GETSTRINGCRYPT("S", "C"), "geheim 123");
}

TEST(WinIniFile, NamesWinIni) {
    kv::WININIFILE w;
    EXPECT_EQ(w.FILENAME(), "win");
    EXPECT_EQ(w.EXTENSION(), ".ini");
    EXPECT_TRUE(w.is_instance_of("INIFILE"));
}

// ------------------------------------------------------------ scrambler

TEST(Crypt, EmptyAndSevenDigits) {
    EXPECT_EQ(kv::CRYPT(""), "");
    EXPECT_EQ(kv::DECRYPT(""), "");
    const std::string plain = "1234567";
    const std::string s = kv::CRYPT(plain);
    ASSERT_EQ(s.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NE(s[i], plain[i]) << i;
    EXPECT_EQ(kv::DECRYPT(s), plain);

    // The same through kvtool.
    std::string out = kvtool("crypt 1234567");
    ASSERT_EQ(out, "\"" + kv::cp1252_to_utf8(s) + "\"\n");
    // The tool puts quotes around its output and ends it with a line feed. Starting at 1 and
    // taking three characters less than the size leaves just the scrambled text.
    EXPECT_EQ(kvtool("decrypt " + q(out.substr(1, out.size() - 3))), "\"1234567\"\n");
}

TEST(Crypt, EveryCharacterAtEveryPositionRoundTrips) {
    std::string all;
    // Starts at 1 because the zero character is left out of the input; the scrambled text must not
    // contain it either.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    for (std::size_t rot = 0; rot < 16; ++rot) {  // each code meets each shift of the key
        // Turns the text by rot places: with rot 1 it begins with code 2 and ends with code 1.
        std::string t = all.substr(rot) + all.substr(0, rot);
        std::string s = kv::CRYPT(t);
        EXPECT_EQ(s.size(), t.size());
        EXPECT_EQ(s.find('\0'), std::string::npos);
        EXPECT_EQ(kv::DECRYPT(s), t);
    }
}

TEST(Crypt, PrintableTextsGiveNoBlanksBreaksOrZeros) {
    std::string all;
    for (int c = 32; c < 256; ++c) all += static_cast<char>(c);
    for (std::size_t rot = 0; rot < 8; ++rot) {
        std::string s = kv::CRYPT(all.substr(rot) + all.substr(0, rot));
        // The length 5 is needed: the set begins with a zero character, and without a length the
        // string would end there and be empty.
        EXPECT_EQ(s.find_first_of(std::string("\0\t\n\r ", 5)), std::string::npos);
    }
}

TEST(Crypt, BlanksAndDigitsKeepTheirOrderAndLeadingParts) {
    // Seven-character numbers as the map-sheet tables store them.
    const long values[] = {0, 1, 9, 10, 99, 100, 5432, 5433, 59999, 600000, 999999, 1000000, 5999999, 9999999};
    for (long a : values)
        for (long b : values) {
            std::string ta = std::to_string(a), tb = std::to_string(b);
            // Fills up to seven places from the left, so 5432 becomes three blanks and the digits.
            // Values must not exceed seven digits, as the unsigned subtraction would wrap round.
            ta.insert(0, 7 - ta.size(), ' ');
            tb.insert(0, 7 - tb.size(), ' ');
            // std::string compares its characters as unsigned bytes, so codes above 127 sort after
            // the others. Equal values are paired too, and neither may then come before the other.
            EXPECT_EQ(kv::CRYPT(ta) < kv::CRYPT(tb), a < b) << a << " " << b;
        }
    // A leading part scrambles to the leading part of the whole.
    EXPECT_EQ(kv::CRYPT("5432"), kv::CRYPT("5432   ").substr(0, 4));
    EXPECT_EQ(kv::CRYPT("00UEBER"), kv::CRYPT("00UEBER   ").substr(0, 7));
}

TEST(Crypt, KeyFromTheProgramIni) {
    TempDir dir;
    auto ini = std::make_shared<kv::INIFILE>((dir / "KORVAN.INI").string());
    // Removes any OINI entry left by an earlier test, so the first look at the key starts from
    // known globals.
    kv::AXITGLOBAL();
    kv::ADDGLOBAL("OINI", ini);
    const auto& def = kv::default_scrambler_key();
    EXPECT_EQ(kv::scrambler_key().shifts, def.shifts);  // no setting: our key

    ini->WRITESTRING("Setup", "CryptShift", "10, 20,30").WRITESTRING("Setup", "CryptWrap", "256");
    auto key = kv::scrambler_key();
    EXPECT_EQ(key.shifts, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(key.wrap, 256);
    // 'A' is 65: adding 10, 20 and 30 gives 75, 85 and 95, which are K, U and the underscore, and
    // the fourth character starts again with 10.
    EXPECT_EQ(kv::CRYPT("AAAA"), "KU_K");  // the shifts repeat
    EXPECT_EQ(kv::DECRYPT("KU_K"), "AAAA");
    EXPECT_EQ(kv::CRYPT(std::string("\xFF", 1)), std::string("\x09", 1));  // 255 + 10 - 256
    EXPECT_EQ(kv::DECRYPT(std::string("\x09", 1)), std::string("\xFF", 1));
    // The tool runs as its own process and does not share the globals set here, so it is given the
    // ini file by name.
    EXPECT_EQ(kvtool("crypt AAAA " + q((dir / "KORVAN.INI").string())), "\"KU_K\"\n");

    // Unusable settings fall back to our key as a whole.
    for (const char* bad : {"0,5", "5,,6", "x", "300", "-3"}) {
        ini->WRITESTRING("Setup", "CryptShift", bad);
        EXPECT_EQ(kv::scrambler_key().shifts, def.shifts) << bad;
    }
    // The wrap is judged together with the shifts: with 200 the shift of 4 is not used either.
    ini->WRITESTRING("Setup", "CryptShift", "4").WRITESTRING("Setup", "CryptWrap", "200");
    EXPECT_EQ(kv::scrambler_key().shifts, def.shifts);
    // Takes the ini object out of the globals, so later calls do not read their key from this
    // test's file.
    kv::AXITGLOBAL();
}

}  // namespace
