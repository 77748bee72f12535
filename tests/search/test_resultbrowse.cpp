// The column layout of the result and copy dialogs, and the erasing of a result set.
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "search/dlgsergebnis.h"
#include "search/tbrowseread.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Every field of the find table is there, ten characters wide; FOO is not.
long any_field(const std::string& field) { return field == "FOO" ? 0 : 10; }

// One empty setting of the three (fields, captions or widths) is enough to drop the other two as
// well: the whole default layout of 25 columns is used, never a mix.
TEST(Tbrowseread, AnEmptyKeyGivesTheDefaults) {
    for (const BrowseLayout& l : {browse_layout("ART,DATUM", "Art,Datum", ""), browse_layout("", "Art", "4"),
                                  browse_layout("ART", "", "4")}) {
        // any_field gives every default field a width of 10, so no column drops out, and the
        // widths 4 and 15 below can only come from the default layout.
        const std::vector<LayoutColumn> cols = layout_columns(l, any_field);
        ASSERT_EQ(cols.size(), 25u);
        EXPECT_EQ(cols[0].field, "ART");
        EXPECT_EQ(cols[13].field, "MAENNL");
        EXPECT_EQ(cols[13].caption, "Männl."_cp);
        EXPECT_EQ(cols[13].width, 4);
        EXPECT_EQ(cols[16].field, "IMMAT");
        EXPECT_EQ(cols[21].caption, "Beobachter");
        EXPECT_EQ(cols[21].width, 15);
        EXPECT_EQ(cols[22].caption, "Höhe"_cp);
    }
}

TEST(Tbrowseread, ASetLayoutIsTakenAndEachWidthStaysWithItsField) {
    const std::vector<LayoutColumn> set = layout_columns(browse_layout("ART,DATUM", "Art,Datum", "6,12"), any_field);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[1].field, "DATUM");
    EXPECT_EQ(set[1].caption, "Datum");
    EXPECT_EQ(set[1].width, 12);
    // A field the table lacks gives no column and takes no width from the next.
    const std::vector<LayoutColumn> foo =
        layout_columns(browse_layout("ART,FOO,DATUM", "Art,Foo,Datum", "6,9,12"), any_field);
    // The lists are paired by position before the missing field is dropped. Dropping FOO first
    // would hand its 9 to DATUM, which must keep 12.
    ASSERT_EQ(foo.size(), 2u);
    EXPECT_EQ(foo[1].field, "DATUM");
    EXPECT_EQ(foo[1].width, 12);
    // A width missing: the field's own.
    const std::vector<LayoutColumn> short_list = layout_columns(browse_layout("ART,DATUM", "Art,Datum", "6"), any_field);
    // 10 is what any_field returns for DATUM, as the width list ends after ART.
    EXPECT_EQ(short_list[1].width, 10);
}

// For group V the set is the AV table with its memo, the NK table and the index files of both; the
// AD and LI tables stay. LXYZ has no AV ending, so only the table and its memo go: LXYZAV.FPT and
// LXYZNK.DBF guard against companion names made by appending to the stem.
TEST(ResultSetDeletion, ErasesTheSetsOwnFilesOnly) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp.path() / "D" / "INDEX");
    const fs::path d = tmp.path() / "D";
    const auto touch = [](const fs::path& p) { kvtest::write_file(p, "x"); };
    for (const char* f : {"VERG__AV.DBF", "VERG__AV.FPT", "VERG__NK.DBF", "VERG__AD.DBF", "VERG__LI.DBF", "LXYZ.DBF",
                          "LXYZ.FPT", "LXYZAV.FPT", "LXYZNK.DBF"})
        touch(d / f);
    for (const char* f : {"VERG__AV.CDX", "VERG__NK.CDX", "VERG__AD.CDX"}) touch(d / "INDEX" / f);
    const std::string data = program_path(d);
    delete_result_set(data + "\\VERG__AV.DBF", data, "V");
    delete_result_set(data + "\\LXYZ.DBF", data, "L");
    for (const char* gone : {"VERG__AV.DBF", "VERG__AV.FPT", "VERG__NK.DBF", "INDEX/VERG__AV.CDX", "INDEX/VERG__NK.CDX",
                             "LXYZ.DBF", "LXYZ.FPT"})
        EXPECT_FALSE(fs::exists(d / gone)) << gone;
    for (const char* kept : {"VERG__AD.DBF", "VERG__LI.DBF", "INDEX/VERG__AD.CDX", "LXYZAV.FPT", "LXYZNK.DBF"})
        EXPECT_TRUE(fs::exists(d / kept)) << kept;
}

} // namespace

#include "grid/basetbrowse.h"
#include "grid/tbcolumn.h"
#include "search/dlgabgleich.h"

namespace {

// The third cell carries the row number, so a test can tell which row it reads and whether it was
// changed.
Array compared_rows(int n) {
    Array rows;
    for (int i = 1; i <= n; ++i)
        rows.emplace_back(Array{Usual("F" + std::to_string(i)), Usual("kept"), Usual("dupl" + std::to_string(i))});
    return rows;
}

TEST(Duplicates, CaptionsSkipsCodesAndTheDiscardedEdit) {
    auto rows = Usual(compared_rows(4));
    auto d = std::make_shared<DLGABGLEICH>(nullptr, rows, 12, 345);
    auto grid = d->TBC1();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->COLCOUNT, 3);
    EXPECT_EQ(grid->GETCOLUMN(1)->HEADING().str(), "Feldname");
    // The record number is padded on the left to eight characters: six spaces before 12, five
    // before 345.
    EXPECT_EQ(grid->GETCOLUMN(2)->HEADING().str(), "Originalsatz Satznr.:      12");
    EXPECT_EQ(grid->GETCOLUMN(3)->HEADING().str(), "Doublette Satznr.:     345");
    EXPECT_EQ(grid->GETCOLUMN(3)->CHARCOUNT, 33);

    struct Skip {
        long from, by, to, moved;
    };
    // A skip stops at the first or last row and returns the signed number of rows really moved:
    // from row 3 by 5 it ends on row 4 and returns 1, from row 2 by -5 on row 1 with -1.
    for (const Skip& s : {Skip{3, 5, 4, 1}, Skip{2, -5, 1, -1}, Skip{4, 1, 4, 0}, Skip{1, -1, 1, 0}}) {
        grid->XPTR = Usual(s.from);
        EXPECT_EQ(ARRAYSKIP(*grid, s.by), s.moved) << s.from << " " << s.by;
        EXPECT_EQ(grid->XPTR.integer(), s.to);
    }
    // The write hook keeps the row as it was.
    ASSERT_TRUE(grid->GETCOLUMN(3)->CELLWRITEBLOCK.is_block());
    grid->XPTR = Usual(2L);
    // The block gets the typed value first and the grid third; the row is the one XPTR points to.
    grid->GETCOLUMN(3)->CELLWRITEBLOCK.eval({Usual("geändert"_cp), Usual(), Usual(ObjectPtr(grid)), Usual()});
    // XPTR counts rows from 1, the array from 0: row 2 is index 1, and the third column is index
    // 2.
    EXPECT_EQ((*(*grid->XDATA.array())[1].array())[2].str(), "dupl2");
    d->DESTROY();

    // A single row is first and last at once, so a skip either way must return 0.
    auto one = std::make_shared<DLGABGLEICH>(nullptr, Usual(compared_rows(1)), 1, 2);
    one->TBC1()->XPTR = Usual(1L);
    EXPECT_EQ(ARRAYSKIP(*one->TBC1(), 1), 0);
    EXPECT_EQ(ARRAYSKIP(*one->TBC1(), -1), 0);
    one->DESTROY();

    struct Code {
        void (DLGABGLEICH::*button)();
        long code;
    };
    // Each handler runs on a dialog of its own, so a code left by one button cannot pass for that
    // of the next.
    for (const Code& c : {Code{&DLGABGLEICH::PSHABBRECHEN, 0}, Code{&DLGABGLEICH::PSHWEITER, 1},
                          Code{&DLGABGLEICH::PSHAENDERN, 2}, Code{&DLGABGLEICH::PSHLOESCHEN, 3},
                          Code{&DLGABGLEICH::PSHKOPIEREN, 4}}) {
        auto b = std::make_shared<DLGABGLEICH>(nullptr, Usual(compared_rows(2)), 1, 2);
        ((*b).*c.button)();
        EXPECT_EQ(b->RESULT(), c.code);
        b->DESTROY();
    }
}

} // namespace
