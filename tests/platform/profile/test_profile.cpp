#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/profile/profile.h"
#include "platform/runtime/cp1252.h"
#include "support/tempdir.h"

using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_file;

namespace {

const std::string sample =
    "; Einstellungen\r\n"
    "[Setup]\r\n"
    "DataDir = C:\\KORVAN\\DATEN   \r\n"
    "\tTabbed\t=\t  mit Tab \t\r\n"
    "Quoted=\"  in Anfuehrung  \"\r\n"
    "Single='x'\r\n"
    "Half=\"offen\r\n"
    "Mixed=\"a'\r\n"
    "NoValue\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    ";Hidden=comment\r\n"
    "Umlaut=Gr\xFCn\r\n"
    "\r\n"
    "[ Leer ]\r\n"
    "\r\n"
    "[Unix]\n"
    "A=lf only\n"
    "B=last line without break";

struct ReadCase {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, ValueOrDefault) {
    TempDir dir;
    write_file(dir / "k.ini", sample);
    const auto& c = GetParam();
    EXPECT_EQ(kv::profile_get_string((dir / "k.ini").string(), c.section, c.key, c.def), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"Setup", "DataDir", "", "C:\\KORVAN\\DATEN"},          // trimmed
        ReadCase{"SETUP", "datadir", "", "C:\\KORVAN\\DATEN"},          // case-insensitive
        ReadCase{"setup", "TABBED", "", "mit Tab"},                     // tabs are blanks too
        ReadCase{"Setup", "Quoted", "", "  in Anfuehrung  "},           // one pair of quotes stripped
        ReadCase{"Setup", "Single", "", "x"},
        ReadCase{"Setup", "Half", "", "\"offen"},                       // no pair, kept
        ReadCase{"Setup", "Mixed", "", "\"a'"},
        ReadCase{"Setup", "NoValue", "d", ""},                           // key without "="
        ReadCase{"Setup", "Empty", "d", ""},                             // present but empty: not the default
        ReadCase{"Setup", "Dup", "", "first"},                           // the first of two wins
        ReadCase{"Setup", ";Hidden", "d", "d"},                          // comments are no keys
        ReadCase{"Setup", "Umlaut", "", "Gr\xFCn"},                      // cp1252 bytes unchanged
        ReadCase{"Setup", "Missing", "Vorgabe  ", "Vorgabe"},            // default without trailing blanks
        ReadCase{"Fehlt", "DataDir", "", ""},                            // missing section
        ReadCase{"Leer", "x", "d", "d"},                                 // section name trimmed, empty
        ReadCase{"Unix", "A", "", "lf only"},                            // LF line ends
        ReadCase{"Unix", "B", "", "last line without break"}));

TEST(Profile, MissingFileGivesDefaults) {
    TempDir dir;
    const std::string f = (dir / "fehlt.ini").string();
    EXPECT_EQ(kv::profile_get_string(f, "Setup", "DataDir", "vorgabe"), "vorgabe");
    EXPECT_EQ(kv::profile_get_int(f, "Setup", "N", 7u), 7u);
    EXPECT_EQ(kv::profile_get_keys(f, "Setup").count, 0u);
    EXPECT_FALSE(std::filesystem::exists(f));  // reading creates nothing
}

TEST(Profile, FileNameMatchedWithoutRegardToCase) {
    TempDir dir;
    write_file(dir / "KORVAN.INI", "[Setup]\r\nDataDir=x\r\n");
    EXPECT_EQ(kv::profile_get_string((dir / "korvan.ini").string(), "Setup", "DataDir"), "x");
}

TEST(Profile, LongValueIsCutToTheBuffer) {
    TempDir dir;
    const std::string value(5000, 'v');
    write_file(dir / "l.ini", "[S]\r\nK=" + value + "\r\n");
    auto got = kv::profile_get_string((dir / "l.ini").string(), "S", "K");
    EXPECT_EQ(got.size(), 4095u);
    EXPECT_EQ(got, value.substr(0, 4095));
}

struct IntCase {
    const char* value;
    std::uint32_t expected;
};

TEST(Profile, IntegerFromLeadingDigits) {
    const IntCase cases[] = {{"42", 42},       {"  7  ", 7},  {"12abc", 12},      {"abc", 0},  {"-5", 0},
                             {"", 0},          {"\"9\"", 9},  {"4294967295", 4294967295u}, {"4294967296", 0}};
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / "i.ini", std::string("[S]\r\nN=") + c.value + "\r\n");
        EXPECT_EQ(kv::profile_get_int((dir / "i.ini").string(), "S", "N", 99u), c.expected) << c.value;
    }
    EXPECT_EQ(kv::profile_get_int((dir / "i.ini").string(), "S", "Fehlt", 99u), 99u);
}

TEST(Profile, KeyNamesInFileOrder) {
    TempDir dir;
    write_file(dir / "k.ini", sample);
    const std::string f = (dir / "k.ini").string();
    auto list = kv::profile_get_keys(f, "setup");
    std::string names;
    for (const char* k : {"DataDir", "Tabbed", "Quoted", "Single", "Half", "Mixed", "NoValue", "Empty", "Dup", "dup",
                          "Umlaut"})
        names += std::string(k) + '\0';
    EXPECT_EQ(list.buffer, names + '\0');
    EXPECT_EQ(list.count, names.size());

    auto empty = kv::profile_get_keys(f, "Leer");
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(kv::profile_get_keys(f, "Fehlt").count, 0u);
}

TEST(Profile, KeyListCutToTheBuffer) {
    TempDir dir;
    std::string text = "[S]\r\n";
    std::string names;
    for (int i = 0; i < 600; ++i) {  // 600 names of 14 characters: 9000 > 4096
        std::string k = "Schluessel" + std::to_string(1000 + i);
        text += k + "=1\r\n";
        names += k + '\0';
    }
    write_file(dir / "big.ini", text);
    auto list = kv::profile_get_keys((dir / "big.ini").string(), "S");
    EXPECT_EQ(list.count, 4094u);
    ASSERT_EQ(list.buffer.size(), 4096u);
    EXPECT_EQ(list.buffer.substr(0, 4094), names.substr(0, 4094));
    EXPECT_EQ(list.buffer.substr(4094), std::string(2, '\0'));
}

TEST(Profile, WriteReplacesInPlaceAndKeepsOtherLines) {
    TempDir dir;
    write_file(dir / "k.ini", sample);
    const std::string f = (dir / "k.ini").string();
    ASSERT_TRUE(kv::profile_write_string(f, "SETUP", "datadir", "D:\\NEU  "));
    std::string expected = sample;
    expected.replace(expected.find("DataDir = C:\\KORVAN\\DATEN   "), 28, "DataDir=D:\\NEU  ");
    EXPECT_EQ(read_file(dir / "k.ini"), expected);
    EXPECT_EQ(kv::profile_get_string(f, "Setup", "DataDir"), "D:\\NEU");
}

TEST(Profile, WriteAddsKeyAfterTheSectionsLastLine) {
    TempDir dir;
    write_file(dir / "k.ini", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(kv::profile_write_string((dir / "k.ini").string(), "a", "Neu", "3"));
    EXPECT_EQ(read_file(dir / "k.ini"), "[A]\r\nx=1\r\nNeu=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST(Profile, WriteAddsSectionAtTheEnd) {
    TempDir dir;
    write_file(dir / "k.ini", "[A]\r\nx=1");  // no break after the last line
    ASSERT_TRUE(kv::profile_write_string((dir / "k.ini").string(), "Neu", "K", "x y  "));
    EXPECT_EQ(read_file(dir / "k.ini"), "[A]\r\nx=1\r\n[Neu]\r\nK=x y  \r\n");
}

TEST(Profile, WriteCreatesTheFile) {
    TempDir dir;
    ASSERT_TRUE(kv::profile_write_string((dir / "neu.ini").string(), "Setup", "Flag", "Ja"));
    EXPECT_EQ(read_file(dir / "neu.ini"), "[Setup]\r\nFlag=Ja\r\n");
}

TEST(Profile, DeleteKeyAndSection) {
    TempDir dir;
    const std::string f = (dir / "k.ini").string();
    write_file(dir / "k.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[C]\r\nw=4\r\n");
    ASSERT_TRUE(kv::profile_write_string(f, "a", "X", std::nullopt));
    EXPECT_EQ(read_file(dir / "k.ini"), "[A]\r\ny=2\r\n[B]\r\nz=3\r\n[C]\r\nw=4\r\n");
    ASSERT_TRUE(kv::profile_write_string(f, "b", std::nullopt, std::nullopt));
    EXPECT_EQ(read_file(dir / "k.ini"), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");
    // Removing what is not there changes nothing and creates nothing.
    EXPECT_TRUE(kv::profile_write_string(f, "A", "fehlt", std::nullopt));
    EXPECT_TRUE(kv::profile_write_string(f, "Fehlt", std::nullopt, std::nullopt));
    EXPECT_EQ(read_file(dir / "k.ini"), "[A]\r\ny=2\r\n[C]\r\nw=4\r\n");
    EXPECT_TRUE(kv::profile_write_string((dir / "nie.ini").string(), "S", std::nullopt, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(dir / "nie.ini"));
}

TEST(Profile, RefusedWritesLeaveTheFileAlone) {
    TempDir dir;
    const std::string f = (dir / "k.ini").string();
    const std::string text = "[A]\r\nx=1\r\n";
    write_file(dir / "k.ini", text);
    EXPECT_FALSE(kv::profile_write_string(f, "A", "x", "zwei\r\nZeilen"));  // would break the file
    EXPECT_FALSE(kv::profile_write_string(f, "A", "a=b", "1"));             // key could not be read back
    EXPECT_FALSE(kv::profile_write_string(f, "A]", "k", "1"));
    EXPECT_FALSE(kv::profile_write_string(f, "A", "", "1"));
    EXPECT_EQ(read_file(dir / "k.ini"), text);
    EXPECT_FALSE(kv::profile_write_string((dir / "fehlt" / "k.ini").string(), "A", "x", "1"));
    std::filesystem::create_directory(dir / "ordner.ini");  // not a file: no write, no crash
    EXPECT_FALSE(kv::profile_write_string((dir / "ordner.ini").string(), "A", "x", "1"));
    EXPECT_EQ(kv::profile_get_string((dir / "ordner.ini").string(), "A", "x", "d"), "d");
}

TEST(Profile, WritesThroughALink) {
    TempDir dir;
    write_file(dir / "real.ini", "[A]\r\nx=1\r\n");
    std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");
    ASSERT_TRUE(kv::profile_write_string((dir / "link.ini").string(), "A", "x", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(read_file(dir / "real.ini"), "[A]\r\nx=2\r\n");
}

TEST(Profile, ReadOnlyFileIsNotWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    const std::string text = "[A]\r\nx=1\r\n";
    write_file(dir / "k.ini", text);
    std::filesystem::permissions(dir / "k.ini", std::filesystem::perms::owner_read);
    EXPECT_FALSE(kv::profile_write_string((dir / "k.ini").string(), "A", "x", "2"));
    EXPECT_EQ(read_file(dir / "k.ini"), text);
}

// A kill at any step while the program writes its settings file (kvtool's
// "ini set" writes it as KORVAN does): afterwards the file is the old one
// or the new one, byte for byte. The writer kills itself at the step named
// in KORVAN_WRITEKILL; one that names another file lets the write finish.
TEST(Profile, AKillWhileTheFileIsWrittenLeavesTheOldOrTheNewFile) {
    struct Case {
        const char* kill;
        bool killed;
        bool new_file;
    } const cases[] = {
        {"open", true, false},    {"half", true, false},    {"written", true, false}, {"synced", true, false},
        {"renamed", true, true},  {"done", true, true},     {"half:korvan.ini", true, false},
        {"half:CABROWSE.TAB", false, true},
    };
    const auto set_data_dir = [](const std::filesystem::path& ini, const std::string& kill) {
        const std::string env = kill.empty() ? "" : "KORVAN_WRITEKILL='" + kill + "' ";
        const auto r = kvtest::run(env + "'" + KV_KVTOOL + "' ini set " + kvtest::shell_quote(ini) +
                                   " Setup DataDir 'D:\\Gr\xC3\xBCn\\Daten'; echo \"rc=$?\"");
        return r.out.substr(r.out.rfind("rc="));
    };
    TempDir reference;
    write_file(reference / "KORVAN.INI", sample);
    ASSERT_EQ(set_data_dir(reference / "KORVAN.INI", ""), "rc=0\n");
    const std::string new_bytes = read_file(reference / "KORVAN.INI");
    ASSERT_NE(new_bytes, sample);
    ASSERT_NE(new_bytes.find("DataDir=D:\\Gr\xFCn\\Daten\r\n"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill);
        TempDir dir;
        write_file(dir / "KORVAN.INI", sample);
        EXPECT_EQ(set_data_dir(dir / "KORVAN.INI", c.kill), c.killed ? "rc=137\n" : "rc=0\n");
        EXPECT_TRUE(read_file(dir / "KORVAN.INI") == (c.new_file ? new_bytes : sample));
        // What a killed write left beside the file goes with the next write.
        ASSERT_EQ(set_data_dir(dir / "KORVAN.INI", ""), "rc=0\n");
        EXPECT_TRUE(read_file(dir / "KORVAN.INI") == new_bytes);
        EXPECT_EQ(kvtest::folder_contents(dir.path()).size(), 1u);
    }
}

// kvtool's writing commands on a file that cannot be written (a full disk,
// a folder that is missing): the failure named on stderr with the file and
// its cause, a non-zero exit code, and the file as it was.
TEST(Profile, AWriteTheFileRefusesFailsTheToolWithAMessage) {
    struct Case {
        const char* what;
        const char* command;        // the command and its arguments after the file
        bool folder_missing;        // the file's folder is not there, else the disk takes no byte more
        const char* cause;
    } const cases[] = {
        {"set on a full disk", "ini set", false, "Auf dem Datentr\xC3\xA4ger ist nicht gen\xC3\xBCgend Speicherplatz vorhanden."},
        {"set in a missing folder", "ini set", true, "Das System kann die angegebene Datei nicht finden."},
        {"an entry deleted on a full disk", "ini delentry", false, "Speicherplatz"},
        {"a section deleted on a full disk", "ini delsection", false, "Speicherplatz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path ini = c.folder_missing ? dir / "fehlt" / "k.ini" : dir / "k.ini";
        if (!c.folder_missing) write_file(ini, sample);
        const std::string cmd = c.command;
        const std::string args = cmd == "ini set" ? " Setup DataDir 'D:\\Neu'" : cmd == "ini delentry" ? " Setup DataDir" : " Setup";
        const std::string line = "'" + std::string(KV_KVTOOL) + "' " + cmd + " " + kvtest::shell_quote(ini) + args + " 2>&1";
        // The limit lies below the file's size: its rewrite cannot be written.
        const auto r = c.folder_missing ? kvtest::run(line) : kvtest::run_size_limited(line, 64);
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_EQ(r.out.rfind("kvtool: Die Datei kann nicht geschrieben werden: " + ini.string() + " - ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.cause), std::string::npos) << r.out;
        if (c.folder_missing) EXPECT_FALSE(std::filesystem::exists(ini.parent_path()));
        else EXPECT_EQ(read_file(ini), sample);
    }
}

// kvtool's writing commands with what an INI line cannot hold (a value with
// a line break, a name that would not read back): refused on stderr with
// the file and the reason, exit code 1, the file as it was.
TEST(Profile, WhatALineCannotHoldFailsTheToolWithAMessage) {
    struct Case {
        const char* args;  // after the file, as the shell reads them
        const char* reason;
    } const cases[] = {
        {"ini set F Setup DataDir $'D:\\Neu\nZweite=Zeile'", "Der Wert enth\xC3\xA4lt einen Zeilenumbruch."},
        {"ini set F Setup DataDir $'D:\\Neu\r'", "Der Wert enth\xC3\xA4lt einen Zeilenumbruch."},
        {"ini set F Setup 'Data=Dir' x", "Der Schl\xC3\xBCssel ist leer"},
        {"ini set F 'Set]up' DataDir x", "Der Abschnittsname ist leer"},
        {"ini delentry F Setup ''", "Der Schl\xC3\xBCssel ist leer"},
        {"ini delsection F $'Set\nup'", "Der Abschnittsname ist leer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        const std::filesystem::path ini = dir / "k.ini";
        write_file(ini, sample);
        std::string args = c.args;
        args.replace(args.find(" F "), 3, " " + kvtest::shell_quote(ini) + " ");
        // bash for its $'...' quoting of line breaks.
        write_file(dir / "run.sh", "'" + std::string(KV_KVTOOL) + "' " + args + " 2>&1; echo \"rc=$?\"\n");
        const auto r = kvtest::run("bash " + kvtest::shell_quote(dir / "run.sh"));
        EXPECT_EQ(r.out.substr(r.out.rfind("rc=")), "rc=1\n") << r.out;
        EXPECT_EQ(r.out.rfind("kvtool: In die Datei wird nichts geschrieben: " + ini.string() + " - ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
        EXPECT_EQ(read_file(ini), sample);
    }
}

}  // namespace
