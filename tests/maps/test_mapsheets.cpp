// The sheet search of the map dialogs on a small map set (tests/fixtures/
// karten/MAPSET.csv: the overview, sheets 1625, 1626, 1627 without picture,
// 1726, 1812 under the Helgoland box and 1813), and the view window.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/globals.h"
#include "data/tables/dbkarten.h"
#include "maps/mapsheets.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kv::Usual;

// Each test builds its own map table in a temporary folder by running the command-line tool, then
// opens it in sheet number order. A test first puts the table on a record with stand_on and then
// calls search, because the search starts from the current record and moves it. The result is
// therefore read in three places: the returned sheet number, message and the record the table is
// left on.
class SheetSearch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "INDEX");
        kv::SETGLOBAL("OINI", Usual());
        // The test's folder is the data directory: the index folder is made there.
        kv::SETGLOBAL("DATENPATH", Usual(tmp.str()));
        // INIT below gets a bare file name while the tool writes to the temporary folder, so the
        // folder has to be set before the table is opened.
        kv::runtime().default_dir = tmp.str();
        kv::runtime().deleted_hidden = true;
        kv::runtime().exclusive = false;
        // Error output is merged into r.out, so a failed run shows its reason in the assertion
        // text.
        auto r = kvtest::run(kvtest::shell_quote(KV_KVTOOL) + " karten make " +
                             kvtest::shell_quote(fs::path(KV_FIXTURES) / "karten" / "MAPSET.csv") + " " +
                             kvtest::shell_quote(tmp / "BSKART01.DBF") + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        db = std::make_shared<kv::DBKARTEN>();
        ASSERT_TRUE(db->INIT(Usual("BSKART01.DBF")));
        db->INDEXSERVER();
        // stand_on seeks by sheet number and depends on this order being active.
        ASSERT_TRUE(db->SETORDER(Usual("KARTEN_NR")));
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and db is still null if the tool
        // run was what failed.
        if (db) db->CLOSE();
    }
    void stand_on(const std::string& nr) {
        // The index is sought with the encrypted form of the number, made with the table's own
        // key. A failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(db->SEEK(Usual(kv::CRYPTSTRING(Usual(nr), db->key())))) << nr;
    }
    std::string search(double e, double n, const kv::SheetSearchVariant& v, const std::string& square = {}) {
        return kv::find_map_sheet(*db, e, n, square, v, [&](const std::string& nr) { return pictures.count(nr) > 0; },
                                  message);
    }

    kvtest::TempDir tmp;
    std::shared_ptr<kv::DBKARTEN> db;
    // Stands in for the picture files on disk. 1627 is left out so that a point can hit a sheet
    // and still fail.
    std::set<std::string> pictures{"00ueber", "1625", "1626", "1726", "1812", "1813"};
    std::string message;
};

TEST_F(SheetSearch, CaptureVariantOnTheFixtureMapSet) {
    const std::string missing = "Karte 1627 nicht gefunden!\r\nAbbrechen mit rechter Maustaste!";
    // An empty sheet means that nothing is found, and box is then the expected message text.
    struct Case {
        const char* what;
        double e, n;
        const char* sheet;
        std::string box;
    } cases[] = {
        {"inside 1626", 357000, 602500, "1626", ""},
        {"on the row boundary: the lower row", 357000, 601923, "1726", ""},
        {"shared edge: the sheet met first walking back", 356502, 602500, "1626", ""},
        {"inclusive west edge", 355418, 602500, "1625", ""},
        {"Helgoland box over sheet 1812", 345000, 600500, "1813", ""},
        {"1812 outside the box", 344750, 600350, "1812", ""},
        {"north of every sheet", 357000, 700000, "", "Karte nicht gefunden!"},
        {"between no sheets", 360000, 602500, "", "Karte nicht gefunden!"},
        {"sheet without picture", 358000, 602500, "", missing},
    };
    for (const auto& c : cases) {
        // A hit leaves the table on the found sheet, so every case has to go back to the overview
        // first.
        stand_on("00ueber");
        const long before = db->RECNO();
        EXPECT_EQ(search(c.e, c.n, kv::kCaptureSearch), c.sheet) << c.what;
        EXPECT_EQ(message, c.box) << c.what;
        // Found: the table stands on the sheet; else back on the overview.
        EXPECT_EQ(kv::TRIM(db->KARTEN_NR()), *c.sheet ? std::string(c.sheet) : "00ueber") << c.what;
        if (!*c.sheet) { EXPECT_EQ(db->RECNO(), before) << c.what; }
    }
}

TEST_F(SheetSearch, StandingOnAnOrdinarySheetAnswersNothingSilently) {
    stand_on("1625");
    const long before = db->RECNO();
    // The same point gives 1626 when the search starts on the overview.
    EXPECT_EQ(search(357000, 602500, kv::kCaptureSearch), "");
    EXPECT_EQ(message, "");
    EXPECT_EQ(db->RECNO(), before);
}

TEST_F(SheetSearch, RectangleAndDisplayVariantsAnswerTheOverviewOnFailure) {
    stand_on("00ueber");
    EXPECT_EQ(search(358000, 602500, kv::kRectangleSearch), "00ueber");
    EXPECT_EQ(message, "Karte 1627 nicht gefunden!");
    // No stand_on is needed here, as the failed search before it ended on the overview.
    EXPECT_EQ(search(357000, 700000, kv::kRectangleSearch), "00ueber");
    EXPECT_EQ(message, "Karte nicht gefunden!");
    // The display variant knows no Helgoland box.
    EXPECT_EQ(search(345000, 600500, kv::kDisplaySearch), "1812");
    stand_on("00ueber");
    // Its grid square wins over the point...
    EXPECT_EQ(search(357000, 602500, kv::kDisplaySearch, "1625-11"), "1625");
    stand_on("00ueber");
    // ... also for a sheet without picture; an unknown square falls back to the point.
    EXPECT_EQ(search(357000, 602500, kv::kDisplaySearch, "1627-11"), "00ueber");
    // Naming 1627 shows that the square chose the sheet, since 1626 at the point has a picture.
    EXPECT_EQ(message, "Karte 1627 nicht gefunden!");
    EXPECT_EQ(search(357000, 602500, kv::kDisplaySearch, "9999-11"), "1626");
    stand_on("00ueber");
    // A square of blanks counts as none, and the point decides.
    EXPECT_EQ(search(357000, 602500, kv::kDisplaySearch, "       "), "1626");
}

TEST(SheetPicture, OnlyPlainSheetNumbersBecomeFileNames) {
    kvtest::TempDir tmp;
    kvtest::write_file(tmp / "1626.bmp", "x");
    fs::create_directories(tmp / "sub");
    // This file exists, so the empty answer for "sub/x" below comes from the name and not from a
    // missing file.
    kvtest::write_file(tmp / "sub" / "x.BMP", "x");
    const std::string folder = tmp.str();
    // Trailing blanks of the number are dropped, and .BMP also finds the file written as .bmp.
    EXPECT_NE(kv::sheet_picture(folder, "1626   ", ".BMP"), "");
    EXPECT_EQ(kv::sheet_picture(folder, "1627", ".BMP"), "");
    for (const char* bad : {"sub/x", "sub\\x", "../demo", "..", ""})
        EXPECT_EQ(kv::sheet_picture(folder, bad, ".BMP"), "") << bad;
}

// Northings fall from top to bottom. Centred on 3000, 7000 the window reaches 500 to each side and
// 400 up and down. Near the upper-left corner, left would be 1200 - 500 = 700 and is moved to
// 1000. With a picture only 600 wide, right is held at 1600 and left becomes 600, outside the
// picture, because the window keeps its size.
TEST(ViewWindow, KeepsToThePictureAndTheRightAndBottomEdgesWin) {
    // Picture from (1000, 9000) to (5000, 5000), window 1000 x 800.
    struct Case {
        const char* what;
        double x2, y2, e, n;
        kv::ViewWindow want;
    } cases[] = {
        {"centred", 5000, 5000, 3000, 7000, {2500, 7400, 3500, 6600}},
        {"near the upper-left corner", 5000, 5000, 1200, 8900, {1000, 9000, 2000, 8200}},
        {"near the lower-right corner", 5000, 5000, 4900, 5100, {4000, 5800, 5000, 5000}},
        {"picture narrower and lower than the window", 1600, 8500, 1300, 8700, {600, 9300, 1600, 8500}},
    };
    for (const auto& c : cases) {
        const kv::ViewWindow v = kv::view_window(1000, 9000, c.x2, c.y2, 1000, 800, c.e, c.n);
        EXPECT_DOUBLE_EQ(v.left, c.want.left) << c.what;
        EXPECT_DOUBLE_EQ(v.top, c.want.top) << c.what;
        EXPECT_DOUBLE_EQ(v.right, c.want.right) << c.what;
        EXPECT_DOUBLE_EQ(v.bottom, c.want.bottom) << c.what;
    }
}

} // namespace
