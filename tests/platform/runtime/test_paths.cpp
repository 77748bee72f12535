/*
 * Checks how program paths, with backslashes and cp1252 letters, map onto names on disk and back,
 * and how DOS wildcards pick files from a folder. The tests that need files build a temporary
 * tree, turn its root into a program path with program_path, and then ask for names in a different
 * case from the one written.
 */
#include <gtest/gtest.h>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/directory.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

using namespace kv;

TEST(Paths, CaseInsensitiveLookupAndUmlautFolders) {
    kvtest::TempDir t;
    kvtest::write_file(t / "Daten" / "Vbasisav.dbf", "x");
    kvtest::write_file(t / "Gewässer" / "Übersicht.txt", "y");
    std::string base = program_path(t.path());
    EXPECT_EQ(resolve_path(base + "\\DATEN\\VBASISAV.DBF"), t / "Daten" / "Vbasisav.dbf");
    // cp1252 names map onto the UTF-8 names on disk, in any case
    EXPECT_EQ(resolve_path(base + "\\GEWÄSSER\\übersicht.TXT"_cp), t / "Gewässer" / "Übersicht.txt");
    EXPECT_EQ(program_path(t / "Gewässer"), base + "\\Gewässer"_cp);
    // a missing file keeps the spelling given, inside the existing folder's spelling
    EXPECT_EQ(resolve_path(base + "\\DATEN\\NEU.DBF"), t / "Daten" / "NEU.DBF");
    // relative names are taken from the default directory
    runtime().default_dir = base;
    EXPECT_TRUE(file_exists("daten\\vbasisav.DBF"));
    // The default directory outlives this test, so left set it would send later relative names
    // into this tree.
    runtime().default_dir.clear();
    // The drive letter is dropped and the rest hangs below the root, without the file having to
    // exist.
    EXPECT_EQ(native_path("D:\\SICH\\A.DBF"), fs::path("/SICH/A.DBF"));
}

TEST(Paths, PartsOfProgramPaths) {
    EXPECT_EQ(path_folder("C:\\K\\DATEN\\X.DBF"), "C:\\K\\DATEN\\");
    EXPECT_EQ(path_file("C:\\K\\DATEN\\X.DBF"), "X.DBF");
    // The dot in the folder "K.1" must not count as the start of an extension.
    EXPECT_EQ(path_stem("C:\\K.1\\X"), "X");
    EXPECT_EQ(path_ext("C:\\K\\X.dbf"), ".dbf");
}

// ---- directory listings with DOS wildcards

TEST(DosWildcards, QuestionMarkIsOneCharacterStarAnyRunCaseIgnored) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"L?????AV.DBF", "LABCDEAV.DBF", true},  {"L?????AV.DBF", "lzyxwvav.dbf", true},
        {"L?????AV.DBF", "LABCDAV.DBF", false},  {"L?????AV.DBF", "LABCDEFAV.DBF", false},
        {"L?????AV.DBF", "FABCDEAV.DBF", false}, {"*.DBF", "x.dbf", true},
        {"*.DBF", "x.dbf.bak", false},           {"A*B*C", "AxxBxxBC", true},
        {"*", "", true},                         {"?", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::dos_name_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosWildcards, ListingTakesFilesOfTheFolderInAnyCase) {
    kvtest::TempDir tmp;
    for (const char* n : {"LABCDEAV.DBF", "lzyxwvav.dbf", "LABCDAV.DBF", "LABCDEFAV.DBF", "FABCDEAV.DBF"})
        kvtest::write_file(tmp / "Daten" / n, "x");
    std::filesystem::create_directories(tmp / "Daten" / "LORDNERAV.DBF");
    const std::string base = kv::program_path(tmp.path()) + "\\DATEN\\";
    const std::vector<std::string> want = {"LABCDEAV.DBF", "lzyxwvav.dbf"};
    // The comparison covers the order too, and the names come back as spelled on disk.
    EXPECT_EQ(kv::list_directory(base + "L?????AV.DBF"), want);
    EXPECT_TRUE(kv::list_directory(base + "V?????AV.DBF").empty());
    EXPECT_TRUE(kv::list_directory(kv::program_path(tmp.path()) + "\\FEHLT\\*.DBF").empty());
}
