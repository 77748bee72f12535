#include <gtest/gtest.h>

#include "platform/runtime/cp1252.h"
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
    runtime().default_dir.clear();
    EXPECT_EQ(native_path("D:\\SICH\\A.DBF"), fs::path("/SICH/A.DBF"));
}

TEST(Paths, PartsOfProgramPaths) {
    EXPECT_EQ(path_folder("C:\\K\\DATEN\\X.DBF"), "C:\\K\\DATEN\\");
    EXPECT_EQ(path_file("C:\\K\\DATEN\\X.DBF"), "X.DBF");
    EXPECT_EQ(path_stem("C:\\K.1\\X"), "X");
    EXPECT_EQ(path_ext("C:\\K\\X.dbf"), ".dbf");
}
