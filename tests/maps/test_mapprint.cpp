// The print commands of the map-evaluation window in-process, offscreen:
// the whole map, a section, the quadrants of a sheet and one map per
// species, checked by the order of the map control's print calls
// (KORVAN_PRINTLOG), the boxes and the PDF files written.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <tuple>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "data/tables/dblegende.h"
#include "maps/dlgdbcaus.h"
#include "maps/mapclasses.h"
#include "maps/optiondialogs.h"
#include "platform/cad/dbcad.h"
#include "platform/gui/printer.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/filespec.h"
#include "support/inkbox.h"
#include "support/mapfolder.h"
#include "support/mappicks.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using kvtest::with_picks;

// Offers the map table and nothing else, which is what the evaluation window asks of its owner in
// these tests.
struct PrintShell : Object {
    const char* class_name() const override { return "PRINTTESTSHELL"; }
    std::shared_ptr<FILESPEC> ofs;
};

void register_shell() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_map_classes();
        define_class("PRINTTESTSHELL").access<PrintShell>("OFSKARTEN", [](PrintShell& o, const Array&) {
            return Usual(o.ofs);
        });
    });
}

// One row for make_finds: species code, east and north in metres, count and grid square.
struct Find {
    const char* art;
    double r, h;
    long anzahl;
    const char* quadr;  // nullptr: the square of the position
};

// The numbers of a print log line after its member's name.
std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<double> out;
    // Reading stops at the first word that is no number, so the quoted text of a devsay line is
    // left out: devsay 425 45 "Meine Karte" gives 425 and 45.
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Callers end the start with a blank to tell similar names apart: "devtoprint " does not match
// devtoprintscaled, and "devsetdevice " does not match devsetdeviceext.
std::vector<std::string> starting(const std::string& log, const std::string& start) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(log))
        if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
}

// Sets up folder, tables, layout file and print answers. A test then opens a window, brings up a
// map with show_sheet or show_list, sets the dialog answers and calls a print command; the print
// log, the box log and the PDF tell what happened.
class MapPrint : public ::testing::Test {
protected:
    void SetUp() override {
        register_shell();
        kvtest::use_map_folder(tmp.path(), errors);
        // Both variables must be set before anything prints. They belong to the process, so
        // TearDown clears them again.
        setenv("KORVAN_PRINTLOG", (tmp / "print.log").c_str(), 1);
        setenv("KORVAN_PRINTPDF", (tmp / "karte.pdf").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(kvtest::make_map_table(tmp.path(), "MAPSET.csv"));
        kvtest::map_picture(tmp / "KARTEN" / "00ueber.BMP", 440, 380);
        kvtest::map_picture(tmp / "KARTEN" / "1626.BMP", 400, 380);
        kvtest::map_picture(tmp / "KARTEN" / "LISTE.BMP", 600, 500);
        // The list has three species. Code Unbk, used in a later test, is left out of it so that a
        // find without names can be tried.
        ASSERT_NO_FATAL_FAILURE(kvtest::make_species_list(tmp.path(), {{"Bufo", "Kreuzkröte"_cp, "Epidalea", "calamita"},
                                                                       {"Erdk", "Erdkröte"_cp, "Bufo", "bufo"},
                                                                       {"Gras", "Grasfrosch", "Rana", "temporaria"}}));
        make_legend();
        // The four leading values are top row, left column, bottom row and right column in points;
        // the next four are the map corners. The first key belongs to the list map, the [MTB]
        // section to the sheets.
        layout("Print_A4=30,40,420,800,3555000,6045000,3614900,5995100,1\r\nLegPos_A4=0,0\r\n",
               "[MTB]\r\nPrint_A4=30,40,620,555,0,0,0,0,1\r\nLegPos=0,0\r\n");
        printer(false);
        shell = std::make_shared<PrintShell>();
        shell->ofs = std::make_shared<FILESPEC>((tmp / "BSKART01.DBF").string());
    }
    void TearDown() override {
        // Hook and answerer are process-wide, and the answerer captures this, so both are removed
        // before the fixture goes.
        DIALOGWINDOW::set_modal_hook(nullptr);
        for (auto& w : windows) w->ENDDIALOG();
        set_print_answerer(nullptr);
        SETGLOBAL("OINIKART", Usual());
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_PRINTLOG");
        unsetenv("KORVAN_PRINTPDF");
        set_error_handler({});
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    // The print dialog answered with this orientation, the PDF seam's file kept.
    void printer(bool landscape) {
        // Notes the orientation offered before overwriting it. Returning true stands for OK; false
        // would cancel the print.
        set_print_answerer([this, landscape](PrintSetup& s) {
            offered.push_back(s.landscape());
            s.landscape(landscape);
            return true;
        });
    }
    // The map layout file: the list map "Liste" with more keys, and other sections.
    void layout(const std::string& list_keys, const std::string& others = {}) {
        // The calibration ties pixel 1,1 to 3555000/6045000 and pixel 600,500 to 3614900/5995100:
        // 599 and 499 steps of 100 m each.
        kvtest::write_file(tmp / "DBCAUSW.INF",
                           "[Karten]\r\nListe=KARTEN\\LISTE.BMP\r\n"
                           "[Liste]\r\nDimension=600,500\r\nCalib=1,1,3555000,6045000,600,500,3614900,5995100\r\n"
                           "OriMeridian=TRUE\r\nLandscape=TRUE\r\n" +
                               list_keys + others);
        // Replaces the global layout object. A window that is already open prints with the new
        // values, so a test may call this between two prints.
        SETGLOBAL("OINIKART", Usual(ObjectPtr(std::make_shared<INIFILE>((tmp / "DBCAUSW.INF").string()))));
    }
    void make_legend() {
        auto t = std::make_shared<DBLEGENDE>();
        ASSERT_TRUE(t->INIT());
        // The classes overlap from 3 to 5 and leave 11 to 99 uncovered, so a count of 50 belongs
        // to none of them.
        for (const auto& [sym, von, bis] :
             std::vector<std::tuple<const char*, long, long>>{{"a", 1, 5}, {"b", 3, 10}, {"c", 100, 999}}) {
            t->APPEND();
            t->FIELDPUT(Usual("SYM"), Usual(sym));
            t->FIELDPUT(Usual("ANZ_VON"), Usual(von));
            t->FIELDPUT(Usual("ANZ_BIS"), Usual(bis));
            t->FIELDPUT(Usual("SYM_GROE"), Usual(8L));
            t->FIELDPUT(Usual("LEG_GRUP"), Usual("Standard"));
            t->FIELDPUT(Usual("FONT"), Usual("Wingdings"));
            t->COMMIT();
        }
        // The index is built from the open table, so this comes before CLOSE.
        t->INDEXSERVER();
        t->CLOSE();
    }
    void make_finds(const std::vector<Find>& finds) {
        auto t = std::make_shared<DBMELVOS>();
        ASSERT_TRUE(t->INIT(Usual("LTEST_AV")));
        for (const Find& f : finds) {
            t->APPEND();
            t->ART(Usual(f.art));
            t->GK_R(Usual(f.r));
            t->GK_H(Usual(f.h));
            t->ANZAHL(Usual(f.anzahl));
            // Without a given square it is derived from the position. A given one may contradict
            // the position, which the test of the sheet's grid squares uses.
            t->QUADR(Usual(f.quadr ? std::string(f.quadr) : QUA_STRING(f.r, f.h).substr(0, 7)));
            t->COMMIT();
        }
        t->CLOSE();
        // Removes the index file after the table is closed, so a window opened later meets the new
        // rows without an older index beside them.
        fs::remove(resolve_path((tmp / "INDEX" / "LTEST_AV.CDX").string()));
    }
    std::shared_ptr<DLGDBCAUS> open() {
        // Writes one default find unless the test has made its own table, so make_finds has to
        // come before open().
        if (!fs::exists(tmp / "DATEN" / "LTEST_AV.DBF")) make_finds({{"Erdk", 3572351, 6025489, 2, nullptr}});
        auto w = DLGDBCAUS::create(shell, "LTEST_AV", "L");
        windows.push_back(w);
        // Discards what opening the window logged, so a test starts with an empty print log.
        take("print.log");
        return w;
    }
    void species(DLGDBCAUS& w, const std::string& code) {
        // Setting the text is not enough by itself; the helper calls ARTCHECK directly instead of
        // relying on an event from the control.
        w.SLEART()->TEXTVALUE(code);
        w.ARTCHECK();
    }
    void show_sheet(DLGDBCAUS& w) {
        w.SHOW();
        // PSHMTB works as a toggle: away from the overview it leads back there, and on the
        // overview it asks for a sheet. The extra press makes the helper usable from any map.
        if (w.current_map() != "00ueber") w.PSHMTB();
        with_picks(w, {{3572351, 6025489, 0}}, {}, [&] { w.PSHMTB(); });
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_EQ(w.current_map(), "1626");
    }
    void show_list(DLGDBCAUS& w) {
        // The hook is called for the modal list dialog and answers it, since nobody is there to
        // click. It looks the entry up by its text, counting items from 1, so the order of the
        // list does not matter.
        DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) {
            if (auto* list = dynamic_cast<DLGLISTKARTE*>(&d)) {
                for (long i = 1; i <= list->LSTKARTE()->ITEMCOUNT(); ++i)
                    if (list->LSTKARTE()->GETITEM(i) == "Liste") list->LSTKARTE()->CURRENTITEMNO(i);
                list->PSHOK_CONTROL()->click();
            }
        });
        w.PSHLDKARTE();
        // Clears whatever hook is set, so answer_dialogs has to be called after show_list and not
        // before it.
        DIALOGWINDOW::set_modal_hook(nullptr);
        // A list map is known by this key and not by its own name.
        ASSERT_EQ(w.current_map(), "KRN");
    }
    // The format dialog answered with a heading and A4 (or cancelled), the colour dialog with OK.
    void answer_dialogs(const std::string& heading, bool cancel = false) {
        // Captures by value because the hook outlives this call: it stays until it is replaced,
        // show_list clears it or TearDown runs. Dialogs of other kinds pass through unanswered.
        DIALOGWINDOW::set_modal_hook([heading, cancel](DIALOGWINDOW& d) {
            if (auto* f = dynamic_cast<DLGKARTFORMAT*>(&d)) {
                f->SLEUEBER()->TEXTVALUE(heading);
                (cancel ? f->PSHABBRECHEN_CONTROL() : f->PSHOK_CONTROL())->click();
            }
            if (auto* s = dynamic_cast<DLGSYMFARBE*>(&d)) s->PSHOK_CONTROL()->click();
        });
    }
    // Reads the file and deletes it, so the next call sees just what was written since. Calls
    // whose result is ignored serve to empty a log before the step under test.
    std::string take(const char* file) {
        std::string b = kvtest::read_file(tmp / file);
        fs::remove(tmp / file);
        return b;
    }
    int pdf_pages(const fs::path& pdf) {
        auto info = kvtest::run("pdfinfo '" + pdf.string() + "' 2>&1").out;
        std::smatch m;
        // Gives -1 when no page count is found, as for a missing file, so a comparison fails with
        // a number instead of an exception.
        return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
    }
    std::string pdf_text(const fs::path& pdf, int page = 0) {
        // Page 0 means the whole document; any other number limits the extraction to that page.
        const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        return kvtest::run("pdftotext" + pages + " '" + pdf.string() + "' - 2>&1").out;
    }

    // Declared first and so destroyed last: the windows and the shell with its table go before the
    // folder object.
    kvtest::TempDir tmp;
    std::shared_ptr<PrintShell> shell;
    std::vector<std::shared_ptr<DLGDBCAUS>> windows;
    std::vector<std::string> errors;
    // The orientation each print dialog offered.
    std::vector<bool> offered;
};

// ---------------------------------------------------------------- values

TEST(PrintValues, TokensBetweenCommasWithMissingOnesZero) {
    struct Case {
        const char* text;
        PrintValues values;
    };
    // Empty places are skipped and do not count as zero: "1,,2,3" gives 1, 2, 3 and then zeros,
    // not 1, 0, 2, 3. A word such as x does take its place with the value 0, 3a counts as 3, and a
    // tenth value is dropped.
    for (const Case& c : {Case{"1,,2,3", {1, 2, 3, 0, 0, 0, 0, 0, 0}},
                          Case{",5,6", {5, 6, 0, 0, 0, 0, 0, 0, 0}},
                          Case{"", {}},
                          Case{"1.5,x,3a,4,5,6,7,8,9,10", {1.5, 0, 3, 4, 5, 6, 7, 8, 9}}})
        EXPECT_EQ(print_values(c.text), c.values) << c.text;
    // Follows the same rule of skipped empty places, so ",,7" puts 7 first. In the print tests the
    // first number lifts the rows and the second shifts the columns.
    EXPECT_EQ(legend_position("12,30"), std::make_pair(12L, 30L));
    EXPECT_EQ(legend_position(",,7"), std::make_pair(7L, 0L));
    EXPECT_EQ(legend_position(""), std::make_pair(0L, 0L));
}

TEST(PrintValues, ColourNamesByNumber) {
    struct Case {
        long colour;
        std::string name;
    };
    // Numbers without a name give an empty text, while 15 gives fourteen blanks. The date legend
    // prints either as it comes.
    for (const Case& c : {Case{1, "Rot"}, Case{3, "Gr\xFCn"}, Case{7, "Schwarz"}, Case{8, ""}, Case{13, ""},
                          Case{14, "Wei\xDF"}, Case{15, std::string(14, ' ')}, Case{99, ""}})
        EXPECT_EQ(colour_name(c.colour), c.name) << c.colour;
}

// ---------------------------------------------------------------- legends

TEST_F(MapPrint, CountLegendRowsFollowEachOtherInBothLayouts) {
    auto w = open();
    w->CLEGENDE("Standard");
    w->BLOCKANZAHL(1);
    take("print.log");
    struct Case {
        bool sheet;
        std::array<long, 3> symbol_rows, count_rows;
        long heading_row, from, bis, to;
    };
    // With start row 100 and column offset 10, the compact layout puts the heading at 100 + 35 and
    // the counts at 100 + 47 in steps of 12. The sheet layout uses 100 + 50 and 100 + 70 in steps
    // of 16. Columns shift by the offset: the symbols stand at 45 + 10 in both, the lower counts
    // at 65 + 10 or 70 + 10.
    for (const Case& c : {Case{false, {144, 156, 168}, {147, 159, 171}, 135, 75, 105, 125},
                          Case{true, {165, 181, 197}, {170, 186, 202}, 150, 80, 110, 130}}) {
        w->DRULEGANZAHL(100, 10, c.sheet);
        // The symbols come first in one run, then the heading, then the counts, so the font
        // changes just twice for the whole legend. The comparison covers that order as well as the
        // positions.
        std::string want = "devsetfont \"Wingdings\" 12 0\n";
        const char* symbols[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i)
            want += "devsay " + std::to_string(c.symbol_rows[i]) + " 55 \"" + symbols[i] + "\"\n";
        want += "devsetfont \"Arial\" 9 0\ndevsay " + std::to_string(c.heading_row) + " 55 \"Legende: Anzahl\"\n";
        const char* counts[][2] = {{"1", "5"}, {"3", "10"}, {"100", "999"}};
        for (int i = 0; i < 3; ++i) {
            const std::string row = "devsay " + std::to_string(c.count_rows[i]) + " ";
            want += row + std::to_string(c.from) + " \"" + counts[i][0] + "\"\n" + row + std::to_string(c.bis) +
                    " \"bis\"\n" + row + std::to_string(c.to) + " \"" + counts[i][1] + "\"\n";
        }
        EXPECT_EQ(take("print.log"), want) << c.sheet;
    }
}

TEST_F(MapPrint, DateLegendSkipsColourZeroAndNamesTheColours) {
    auto w = open();
    // A reference to the window's own classes, so the assignments below are what DRULEGANZDAT
    // reads. Each entry is from, to and colour number.
    DateClasses& d = w->date_classes();
    d[0] = {CTOD("01.01.1990"), CTOD("31.12.1999"), 15};
    d[1] = {CTOD("01.01.1980"), CTOD("31.12.1989"), 0};
    d[2] = {CTOD("01.01.2000"), CTOD("31.12.2009"), 3};
    d[3] = {CTOD("01.01.2010"), CTOD("31.12.2019"), 9};
    w->DRULEGANZDAT(100, 10, false);
    const auto says = starting(take("print.log"), "devsay ");
    // No count legend loaded: its heading only, then the date legend.
    ASSERT_EQ(says.size(), 14u);
    // Fourteen lines are two headings and three classes of four texts each. The class with colour
    // 0 leaves no gap: the third entry follows at row 159, directly after 147. Colour 9 has no
    // name but still prints its dates and an empty text.
    EXPECT_EQ(says[0], "devsay 135 55 \"Legende: Anzahl\"");
    EXPECT_EQ(says[1], "devsay 135 230 \"Zeitzuordnung\"");
    EXPECT_EQ(says[2], "devsay 147 230 \"" + DTOC(CTOD("01.01.1990")) + "\"");
    EXPECT_EQ(says[3], "devsay 147 285 \"-\"");
    EXPECT_EQ(says[4], "devsay 147 300 \"" + DTOC(CTOD("31.12.1999")) + "\"");
    EXPECT_EQ(says[5], "devsay 147 370 \"" + std::string(14, ' ') + "\"");
    EXPECT_EQ(says[9], "devsay 159 370 \"Gr\xC3\xBCn\"");
    EXPECT_EQ(says[13], "devsay 171 370 \"\"");
}

// ---------------------------------------------------------------- whole map

TEST_F(MapPrint, OrientationNotTheMapsStopsBeforeAnything) {
    // The printer is in portrait from SetUp, while the list map asks for landscape.
    auto w = open();
    show_list(*w);
    answer_dialogs("Titel");
    w->PSHGESKART();
    EXPECT_EQ(take("boxes.log"),
              "Fundpunktauswertung\tSie m\xC3\xBCssen in der Druckervoreinstellung die Seitenausrichtung in "
              "'Querformat' \xC3\xA4ndern!\t64\n");
    // The orientation is compared before the print device is set up, so the log holds not even the
    // opening calls.
    EXPECT_EQ(take("print.log"), "");
    EXPECT_FALSE(fs::exists(tmp / "karte.pdf"));
    // A sheet prints in portrait: the printer in landscape is told the other way.
    printer(true);
    show_sheet(*w);
    w->PSHGESKART();
    EXPECT_NE(take("boxes.log").find("'Hochformat'"), std::string::npos);
}

TEST_F(MapPrint, WholeListMapInTheOrderOfTheControlCalls) {
    printer(true);
    // Two finds, written before the window is opened so that they take the place of the default
    // one.
    make_finds({{"Erdk", 3572351, 6025489, 2, nullptr}, {"Erdk", 3580000, 6020000, 4, nullptr}});
    auto w = open();
    show_list(*w);
    species(*w, "Erdk");
    w->CMODUS("AN");
    w->CLEGENDE("Standard");
    w->BLOCKANZAHL(1);
    answer_dialogs("Meine Karte");
    take("print.log");
    w->PSHGESKART();
    const auto log = lines_of(take("print.log"));
    ASSERT_GE(log.size(), 10u) << take("boxes.log");
    // The first three calls open any print that passed the orientation check; the map itself
    // follows as the fourth.
    EXPECT_EQ(log[0], "devsetdeviceext 1 1");
    EXPECT_EQ(log[1], "devsetcoord 0");
    EXPECT_EQ(log[2], "devsetregen 1");
    EXPECT_EQ(log[3], "devtoprint 30 40 420 800 3555000 6045000 3614900 5995100 1");
    // The layout values are passed on in the order of the file, one after the other.
    EXPECT_EQ(log[4], "devsetfont \"Arial\" 11 0");
    EXPECT_EQ(log[5], "devrow");
    // The map keeps its aspect from the top: 600 x 500 pixels in 760 x 390 points end at row 420.
    EXPECT_EQ(log[6], "devsay 425 45 \"Meine Karte\"");
    // The bottom of the map at row 420 is the base for the texts: the heading at 420 + 5, the
    // species at 420 + 20 and the first legend symbol at 420 + 44. The two names are parted by
    // five blanks here, by four in the section print.
    EXPECT_EQ(log[7], "devsay 440 45 \"Erdkr\xC3\xB6te     Bufo bufo\"");
    EXPECT_EQ(log[8], "devsetfont \"Wingdings\" 12 0");
    EXPECT_EQ(log[9], "devsay 464 45 \"a\"");  // the compact layout
    EXPECT_EQ(log.back(), "devsetdevice 0");
    EXPECT_EQ(take("boxes.log"), "");
    EXPECT_EQ(pdf_pages(tmp / "karte.pdf"), 1);
    const std::string text = pdf_text(tmp / "karte.pdf");
    EXPECT_NE(text.find("Meine Karte"), std::string::npos) << text;
    EXPECT_NE(text.find("Legende: Anzahl"), std::string::npos) << text;
}

// After a distribution map the printed legend draws each class's symbol as
// large as the map's (about 2.5 mm at the symbol size 1.0), beside its counts.
TEST_F(MapPrint, LegendSymbolsAsLargeAsTheMapsAfterADrawing) {
    printer(true);
    make_finds({{"Erdk", 3572351, 6025489, 2, nullptr}});
    auto w = open();
    show_list(*w);
    species(*w, "Erdk");
    w->CLEGENDE("Standard");
    // Answers the mode dialog with the count mode, so PSHFUNDPKT draws the find with a symbol from
    // the count legend.
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) {
        if (auto* m = dynamic_cast<DLGAUSMOD*>(&d)) {
            m->RDBANZAHL()->button()->click();
            m->PSHOK_CONTROL()->click();
        }
    });
    w->PSHFUNDPKT();
    ASSERT_EQ(w->cad()->shown_symbols(), 1);
    // Takes the place of the hook above; the print needs the format dialog answered, not the mode
    // dialog.
    answer_dialogs("Karte");
    take("print.log");
    w->PSHGESKART();
    // The type of each symbol is the one that prints it at its size on the map.
    const auto fonts = starting(take("print.log"), "devsetfont \"Wingdings\" ");
    ASSERT_FALSE(fonts.empty());
    const std::string type = fonts[0].substr(std::string("devsetfont \"Wingdings\" ").size());
    // The legend's symbol size 8 times 1.5 is 12, the size asked for here. The printed type has to
    // be the one that yields this size, not simply type 12.
    EXPECT_NEAR(std::stod(type), DBCAD::print_type_points("Wingdings", "a", 8 * 1.5), 1e-6) << fonts[0];
    // 254 dots per inch are ten dots per millimetre, and 254 / 72, about 3.53, dots per point. The
    // rectangles below turn points into dots with the latter.
    constexpr int dpi = 254;
    const QImage page = kvtest::pdf_page(tmp / "karte.pdf", dpi);
    ASSERT_FALSE(page.isNull());
    const double dots = dpi / 72.0;
    // The map ends at row 420; the legend's first class stands around its
    // count line at row 467 (the compact layout), below the heading's
    // descenders: the symbol at column 45, the counts from column 65.
    const QRect map = kvtest::ink_box(page, QRect(0, 0, page.width(), int(420 * dots)), kvtest::ink_red);
    // Looks in columns 40 to 62 and rows 466.5 to 478.5, which keeps the counts from column 65 and
    // the heading above out of the box.
    const QRect legend =
        kvtest::ink_box(page, QRect(int(40 * dots), int(466.5 * dots), int(22 * dots), int(12 * dots)), kvtest::ink_black);
    const QRect counts =
        kvtest::ink_box(page, QRect(int(64 * dots), int(466.5 * dots), int(20 * dots), int(12 * dots)), kvtest::ink_black);
    EXPECT_GE(kvtest::mm_of(map.height(), dpi), 2.0) << map.height();
    EXPECT_LE(kvtest::mm_of(map.height(), dpi), 3.0) << map.height();
    // Two dots at this resolution are 0.2 mm.
    EXPECT_NEAR(legend.height(), map.height(), 2);
    EXPECT_NEAR(legend.width(), map.width(), 2);
    // Level with its count line: the middles at most 1 pt apart.
    EXPECT_NEAR(legend.center().y(), counts.center().y(), dots);
}

TEST_F(MapPrint, WholeMapKeysChecksAndMissingValues) {
    struct Case {
        const char* name;
        const char* list_keys;
        const char* others;
        bool landscape;
        bool sheet;
        const char* box;       // "" none
        const char* toprint;   // the devtoprint line, "" none
    };
    // The third case has values in the list map's section only; a sheet reads [MTB], so it lacks
    // them. The last case gives both position keys: the sheet takes LegPos with 0,20 and ignores
    // LegPos_A4 with 99,99, which puts the heading at column 45 + 20.
    for (const Case& c : {
             Case{"values 1,,2,3", "Print_A4=1,,2,3\r\n", "", true, false, "", "devtoprint 1 2 3 0 0 0 0 0 0"},
             Case{"list without values", "", "", true, false, "Karte nicht gefunden oder falsche Parameter!", ""},
             Case{"sheet without values", "Print_A4=1,2,3,4\r\n", "", false, true, "Falsche Parameter!", ""},
             Case{"sheet", "", "[MTB]\r\nPrint_A4=30,40,620,555,0,0,0,0,1\r\nLegPos_A4=99,99\r\nLegPos=0,20\r\n", false,
                  true, "", "devtoprint 30 40 620 555 0 0 0 0 1"},
         }) {
        SCOPED_TRACE(c.name);
        layout(c.list_keys, c.others);
        printer(c.landscape);
        auto w = open();
        if (c.sheet) show_sheet(*w);
        else show_list(*w);
        answer_dialogs("");
        take("print.log");
        take("boxes.log");
        w->PSHGESKART();
        const std::string log = take("print.log");
        EXPECT_EQ(take("boxes.log"), *c.box ? std::string("Fundpunktauswertung\t") + c.box + "\t64\n" : "");
        const auto toprint = starting(log, "devtoprint ");
        EXPECT_EQ(toprint.empty() ? "" : toprint[0], c.toprint) << log;
        // Also a print refused for its values closes the device, so the next one starts from a
        // clean state.
        EXPECT_EQ(lines_of(log).back(), "devsetdevice 0") << log;
        if (c.sheet && *c.toprint) {
            // The sheet's number at column 400 whatever the offset; the heading also when empty.
            const auto says = starting(log, "devsay ");
            ASSERT_EQ(says.size(), 2u) << log;
            EXPECT_EQ(numbers(says[0])[1], 65);
            EXPECT_EQ(says[1].substr(says[1].find('"')), "\"Me\xC3\x9Ftischblatt: 1626\"");
            EXPECT_EQ(numbers(says[1])[1], 400);
            // Heading and sheet number share one row.
            EXPECT_EQ(numbers(says[0])[0], numbers(says[1])[0]);
        }
        // Ends this window before the next case opens another one on the same tables.
        w->ENDDIALOG();
    }
}

TEST_F(MapPrint, WholeMapCancelledFormatAndTheOverviewWithoutKeys) {
    printer(true);
    auto w = open();
    answer_dialogs("", true);
    w->PSHGESKART();
    // The format dialog comes after the set-up calls, so cancelling it has to take them back;
    // devsetdeviceext 0 0 does that.
    EXPECT_EQ(take("print.log"), "devsetdeviceext 1 1\ndevsetcoord 0\ndevsetregen 1\ndevsetdeviceext 0 0\n");
    answer_dialogs("");
    w->PSHGESKART();
    const std::string log = take("print.log");
    // The overview has no print values at all, yet it prints with zeros instead of bringing the
    // box that list maps and sheets bring.
    EXPECT_EQ(starting(log, "devtoprint ").at(0), "devtoprint 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(take("boxes.log"), "");
}

TEST_F(MapPrint, RowLiftBeyondTheMapsRowStartsTheTextsAtTheTop) {
    printer(true);
    // The lift of 5000 rows is more than the map's end at 420, so the base becomes 0 and not a
    // negative row: the heading lands at 0 + 5, and at column 45 + 12.
    layout("Print_A4=30,40,420,800,3555000,6045000,3614900,5995100,1\r\nLegPos_A4=5000,12\r\n");
    auto w = open();
    show_list(*w);
    answer_dialogs("Oben");
    w->PSHGESKART();
    EXPECT_EQ(starting(take("print.log"), "devsay ").at(0), "devsay 5 57 \"Oben\"");
}

// ---------------------------------------------------------------- section

TEST_F(MapPrint, SectionPrintScalesByTheFactorAndKeepsTheButtonsOffWhilePicking) {
    auto w = open();
    show_sheet(*w);
    species(*w, "Erdk");
    w->SLEVFAKTOR()->TEXTVALUE("1.5");
    bool disabled = false;
    // The second corner picked with the right button still prints.
    with_picks(*w, {{3568000, 6028000, 0}, {3572000, 6024000, 1}}, [&] {
        // Starts from true inside the hook, so the flag stays false, and the test fails, if the
        // hook never runs.
        disabled = true;
        for (PUSHBUTTON* b : w->ABUTTONS()) disabled = disabled && !b->ISENABLED();
    }, [&] { w->PSHAUSSCHNITT(); });
    EXPECT_TRUE(disabled);
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());
    const std::string log = take("print.log");
    // The corners arrive as clicked. 900 is the factor 1.5 times 600, the value the list map
    // prints with at an untouched factor in the next test.
    EXPECT_EQ(starting(log, "devtoprintscaled ").at(0), "devtoprintscaled 40 40 3568000 6028000 3572000 6024000 900 25000");
    EXPECT_EQ(starting(log, "devsetfont ").at(0), "devsetfont \"Arial\" 12 0");
    const auto says = starting(log, "devsay ");
    ASSERT_EQ(says.size(), 2u) << log;
    // The row where the map ends comes from the control, so it is worked back from the first text,
    // which stands 15 below it. What the test pins down is the distance of 15 between the texts,
    // their columns and their wording.
    const long r = std::lround(numbers(says[0])[0]) - 15;
    EXPECT_EQ(says[0], "devsay " + std::to_string(r + 15) + " 45 \"Ausschnitt aus Me\xC3\x9Ftischblatt: 1626\"");
    EXPECT_EQ(says[1], "devsay " + std::to_string(r + 30) + " 45 \"Erdkr\xC3\xB6te    Bufo bufo\"");
    EXPECT_EQ(lines_of(log).back(), "devsetdevice 0");
    EXPECT_EQ(pdf_pages(tmp / "karte.pdf"), 1);
}

TEST_F(MapPrint, SectionPrintOnAListMapUsesItsKeyAndTheSmallScale) {
    auto w = open();
    show_list(*w);
    // Sets the key by hand, so the section print runs on a list map in this second state too. The
    // text must still name the map, Liste.
    w->current_map("KRNQUA");
    w->SHOW();
    with_picks(*w, {{3560000, 6040000, 0}, {3600000, 6000000, 0}}, {}, [&] { w->PSHAUSSCHNITT(); });
    const std::string log = take("print.log");
    EXPECT_EQ(starting(log, "devtoprintscaled ").at(0), "devtoprintscaled 40 40 3560000 6040000 3600000 6000000 600 250000");
    const auto says = starting(log, "devsay ");
    ASSERT_EQ(says.size(), 1u) << log;  // no species given
    EXPECT_EQ(says[0].substr(says[0].find('"')), "\"Ausschnitt: Liste\"");
}

TEST_F(MapPrint, SectionPrintWithoutTheOverviewMapStopsAsTheGridSquareEvaluationDoes) {
    // Replaces the table from SetUp before the window opens, so the window finds no overview and
    // starts without a current map.
    ASSERT_NO_FATAL_FAILURE(kvtest::make_map_table(tmp.path(), "NOOVER.csv"));
    auto w = open();
    ASSERT_TRUE(w->current_map().empty());
    w->SHOW();
    species(*w, "Erdk");
    take("boxes.log");
    w->PSHQUADRAUSW();
    // The box of the evaluation is kept as the measure: the section print below has to show
    // exactly the same one.
    const std::string stop = take("boxes.log");
    EXPECT_EQ(stop, "Quadrantenauswertung\tDie Quadrantauswertung erfolgt nur auf den \xC3\x9C" "bersichtskarten!\t16\n");
    // The same stop: no corner asked for (a pick would be answered and counted), no page.
    int picks = 0;
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (DBCAD* c = w->cad(); c && c->picking()) c->answer_pick(3560000 + 1000.0 * picks++, 6040000, false);
    });
    timer.start();
    w->PSHAUSSCHNITT();
    timer.stop();
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(take("boxes.log"), stop);
    EXPECT_EQ(take("print.log"), "");
    EXPECT_FALSE(fs::exists(tmp / "karte.pdf"));
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());
}

// ---------------------------------------------------------------- quadrants

TEST_F(MapPrint, TickedQuadrantsPrintOnePageEach) {
    auto w = open();
    show_sheet(*w);
    species(*w, "Erdk");
    w->CKBQ(2)->CHECKED(true);
    w->CKBQ(4)->CHECKED(true);
    take("print.log");
    w->PSHDRUCKMTBQ();
    const std::string log = take("print.log");
    // The first and last pixel taken of the 400 x 380 picture. devftor turns them into map
    // coordinates in place, and their middle parts the four quadrants.
    double x1 = 1, y1 = 1, x2 = 399, y2 = 379;
    w->cad()->devftor(x1, y1);
    w->cad()->devftor(x2, y2);
    const double mx = x1 + (x2 - x1) / 2, my = y1 + (y2 - y1) / 2;
    const auto scaled = starting(log, "devtoprintscaled ");
    ASSERT_EQ(scaled.size(), 2u) << log;
    // Quadrant 2 is the upper right, from mx and the top edge to my; quadrant 4 is the lower
    // right, from my to the bottom edge.
    const std::vector<std::vector<double>> want{{40, 40, mx, y1, x2, my, 750, 25000},
                                                {40, 40, mx, my, x2, y2, 750, 25000}};
    for (int i = 0; i < 2; ++i) {
        const auto got = numbers(scaled[static_cast<std::size_t>(i)]);
        ASSERT_EQ(got.size(), 8u);
        // A tolerance is needed because the logged numbers went through text.
        for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(got[k], want[static_cast<std::size_t>(i)][k], 1e-3) << i << k;
    }
    // Two pages need one eject, between them; the end of the job finishes the second.
    EXPECT_EQ(starting(log, "deveject").size(), 1u);
    EXPECT_EQ(pdf_pages(tmp / "karte.pdf"), 2);
    EXPECT_NE(pdf_text(tmp / "karte.pdf", 1).find("Me\xC3\x9Ftischblattquadrant: 1626-2"), std::string::npos)
        << pdf_text(tmp / "karte.pdf", 1) << log;
    EXPECT_NE(pdf_text(tmp / "karte.pdf", 2).find("Me\xC3\x9Ftischblattquadrant: 1626-4"), std::string::npos);
}

TEST_F(MapPrint, QuadrantsOnlyOnASheetAndNothingWithoutATick) {
    auto w = open();
    w->CKBQ(1)->CHECKED(true);
    w->PSHDRUCKMTBQ();
    EXPECT_EQ(take("boxes.log"),
              "Fundpunktauswertung\tQuadrantdruck nur beim Me\xC3\x9Ftischblatt m\xC3\xB6glich!\t64\n");
    // The device is closed even though the print was refused before it was set up.
    EXPECT_EQ(take("print.log"), "devsetdevice 0\n");
    show_sheet(*w);
    w->CKBQ(1)->CHECKED(false);
    take("print.log");
    w->PSHDRUCKMTBQ();
    // Without a tick the run sets up and closes the device but never switches it on, so no file is
    // written.
    EXPECT_EQ(take("print.log"), "devsetdeviceext 1 1\ndevsetcoord 0\ndevsetregen 1\ndevsetdevice 0\n");
    EXPECT_FALSE(fs::exists(tmp / "karte.pdf"));
}

// ---------------------------------------------------------------- one map per species

TEST_F(MapPrint, SpeciesMapsOnAListMapOnePerSpeciesInCodeOrder) {
    printer(true);
    // Deliberately not in code order; the run has to sort them to Bufo, Erdk, Gras, Unbk. Of the
    // two Erdk counts 200 falls into the third class and 50 into none.
    make_finds({{"Gras", 3580000, 6020000, 4, nullptr},
                {"Bufo", 3572351, 6025489, 2, nullptr},
                {"Erdk", 3575000, 6022000, 200, nullptr},
                {"Unbk", 3590000, 6010000, 3, nullptr},
                {"Erdk", 3570000, 6030000, 50, nullptr}});
    auto w = open();
    show_list(*w);
    // The species chosen in the window does not limit the run: four maps are printed, not one.
    species(*w, "Erdk");
    w->CLEGENDE("Standard");
    answer_dialogs("Amphibien 2026");
    take("print.log");
    w->PSHKARTGESDATEI();
    EXPECT_EQ(take("boxes.log"), "");
    const std::string log = take("print.log");
    const auto toprint = starting(log, "devtoprint ");
    ASSERT_EQ(toprint.size(), 4u) << log;
    for (const auto& l : toprint) EXPECT_EQ(l, "devtoprint 30 40 420 800 3555000 6045000 3614900 5995100 1");
    // The device goes on and off once per species, which is what makes a separate job and file of
    // each map.
    const auto on = starting(log, "devsetdevice ");
    EXPECT_EQ(on, (std::vector<std::string>{"devsetdevice 1", "devsetdevice 0", "devsetdevice 1", "devsetdevice 0",
                                            "devsetdevice 1", "devsetdevice 0", "devsetdevice 1", "devsetdevice 0"}));
    // One job per species, each its own file; the species line under the heading (the
    // text extraction shows its five blanks as one).
    const std::vector<std::pair<fs::path, std::string>> pages{
        {tmp / "karte.pdf", "Kreuzkr\xC3\xB6te Epidalea calamita"},
        {tmp / "karte-2.pdf", "Erdkr\xC3\xB6te Bufo bufo"},
        {tmp / "karte-3.pdf", "Grasfrosch Rana temporaria"}};
    for (const auto& [pdf, line] : pages) {
        EXPECT_EQ(pdf_pages(pdf), 1) << pdf;
        const std::string text = pdf_text(pdf);
        EXPECT_NE(text.find("Amphibien 2026"), std::string::npos) << text;
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_NE(text.find("Legende: Anzahl"), std::string::npos) << text;
    }
    // The species the list lacks: empty names, not those of "Gras".
    const auto says = starting(log, "devsay 440 45 ");
    // Row 440 is the species line, 20 below the map's end at 420. The fourth line is Unbk's and
    // consists of the five parting blanks alone.
    ASSERT_EQ(says.size(), 4u) << log;
    EXPECT_EQ(says[3], "devsay 440 45 \"     \"");
    // Its one find in class 1 is what the overlay holds at the end.
    EXPECT_EQ(w->cad()->shown_symbols(), 1);
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());
}

TEST_F(MapPrint, SpeciesMapsOnASheetTakeItsGridSquaresOnly) {
    make_finds({{"Erdk", 3572351, 6025489, 2, nullptr},
                {"Erdk", 3572000, 6025000, 2, "1625-1 "},  // on 1626 by position, on 1625 by square
                {"Erdk", 3572100, 6025100, 2, "       "},
                {"Bufo", 3571000, 6026000, 4, nullptr},
                {"Gras", 3558000, 6025000, 4, nullptr}});  // on 1625
    auto w = open();
    show_sheet(*w);
    w->CLEGENDE("Standard");
    answer_dialogs("Blatt");
    take("print.log");
    w->PSHKARTGESDATEI();
    EXPECT_EQ(take("boxes.log"), "");
    EXPECT_TRUE(file_exists((tmp / "INDEX" / "Kartausw.cdx").string()));
    const std::string log = take("print.log");
    ASSERT_EQ(starting(log, "devtoprint ").size(), 2u) << log;
    // Erdk last: its one find with the sheet's square.
    EXPECT_EQ(w->cad()->shown_symbols(), 1);
    const auto says = starting(log, "devsay ");
    ASSERT_GE(says.size(), 8u) << log;
    // The heading stands 5 below the map's end, so r is that end. The lines then follow as
    // heading, sheet number, species, three symbols, legend heading and counts, which explains the
    // indexes 3, 6 and 7 below.
    const long r = std::lround(numbers(says[0])[0]) - 5;
    EXPECT_EQ(says[1], "devsay " + std::to_string(r + 5) + " 400 \"Me\xC3\x9Ftischblatt: 1626\"");
    EXPECT_EQ(says[2], "devsay " + std::to_string(r + 30) + " 45 \"Kreuzkr\xC3\xB6te     Epidalea calamita\"");
    // The sheet layout of the count legend: the symbol in column 45, sized as
    // on the map, its row set by its first count line at r + 70.
    EXPECT_NE(says[3].find(" 45 \"a\""), std::string::npos) << says[3];
    EXPECT_EQ(says[6], "devsay " + std::to_string(r + 50) + " 45 \"Legende: Anzahl\"");
    EXPECT_EQ(says[7], "devsay " + std::to_string(r + 70) + " 70 \"1\"");
    EXPECT_EQ(pdf_pages(tmp / "karte-2.pdf"), 1);
    EXPECT_FALSE(fs::exists(tmp / "karte-3.pdf"));
}

TEST_F(MapPrint, SpeciesMapsStopOnOrientationAndTellMissingValuesPerSpecies) {
    make_finds({{"Erdk", 3572351, 6025489, 2, nullptr}, {"Bufo", 3571000, 6026000, 4, nullptr}});
    auto w = open();
    show_sheet(*w);
    answer_dialogs("");
    printer(true);
    w->PSHKARTGESDATEI();
    EXPECT_NE(take("boxes.log").find("'Hochformat'"), std::string::npos);
    EXPECT_EQ(take("print.log"), "");
    // The orientation stops the run before its index is written, so no file is left behind.
    EXPECT_FALSE(file_exists((tmp / "INDEX" / "Kartausw.cdx").string()));
    printer(false);
    // Writes a layout without an [MTB] section while the window is open. The box then comes once
    // per species, and the device is logged twice for each: four lines for two species.
    layout("");
    w->PSHKARTGESDATEI();
    EXPECT_EQ(take("boxes.log"), "Fundpunktauswertung\tFalsche Parameter!\t64\n"
                                 "Fundpunktauswertung\tFalsche Parameter!\t64\n");
    EXPECT_EQ(starting(take("print.log"), "devsetdevice ").size(), 4u);
    EXPECT_FALSE(fs::exists(tmp / "karte.pdf"));
    // The overview: nothing at all.
    w->PSHMTB();
    printer(true);
    w->PSHKARTGESDATEI();
    EXPECT_EQ(take("print.log"), "");
    EXPECT_EQ(take("boxes.log"), "");
}

TEST_F(MapPrint, SpeciesMapsCancelledDuringTheFirstSpeciesPrintItAndEnd) {
    std::vector<Find> finds;
    // Many finds of one species, one metre apart, keep the first map busy long enough for the
    // timer to catch it half drawn. The single Erdk find after them shows whether the run really
    // ended.
    for (int i = 0; i < 300; ++i) finds.push_back({"Bufo", 3572351.0 + i, 6025489, 2, nullptr});
    finds.push_back({"Erdk", 3572351, 6025489, 2, nullptr});
    make_finds(finds);
    auto w = open();
    show_sheet(*w);
    answer_dialogs("");
    bool pressed = false, all_disabled = true, stayed = false;
    QTimer timer;
    // Interval 0 fires whenever the run lets events through, so no fixed time has to be guessed.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (pressed) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // The progress window is found by its title among the visible windows; the check for a
            // bar below sorts out others with the same title.
            if (!top->isVisible() || top->windowTitle() != "Fundpunktauswertung") continue;
            auto bars = top->findChildren<QProgressBar*>();
            // The bar starts at 1: past it, finds of the first species are drawn.
            if (bars.isEmpty() || bars[0]->value() <= 1) continue;
            for (PUSHBUTTON* b : w->ABUTTONS()) all_disabled = all_disabled && !b->ISENABLED();
            // Closing is refused while the run reads the files.
            w->PSHSCHLIESSEN();
            stayed = w->is_open();
            // Presses the enabled buttons of the progress window, which cancels the run.
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
                if (b->isEnabled()) b->click();
            pressed = true;
        }
    });
    timer.start();
    w->PSHKARTGESDATEI();
    timer.stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(all_disabled);
    EXPECT_TRUE(stayed);
    const std::string log = take("print.log");
    // A cancel lets the species in hand be printed to its end and stops before the next one: one
    // map, one file, although two species have finds.
    EXPECT_EQ(starting(log, "devtoprint ").size(), 1u) << log << take("boxes.log");
    EXPECT_EQ(pdf_pages(tmp / "karte.pdf"), 1);
    EXPECT_FALSE(fs::exists(tmp / "karte-2.pdf"));
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());
}

} // namespace

// ---------------------------------------------------------------- the print dialog

// Every print asks the print dialog first, offering the map's orientation;
// cancelled, nothing is printed or said and the window goes on.
TEST_F(MapPrint, EachPrintAsksTheDialogWithTheMapsOrientation) {
    auto w = open();
    answer_dialogs("Titel");
    // Replaces the fixture's answer with a cancel. It still notes the orientation, so the test can
    // see what was offered.
    set_print_answerer([this](PrintSetup& s) {
        offered.push_back(s.landscape());
        return false;
    });
    struct Case {
        const char* name;
        bool list;
        std::function<void()> print;
    };
    const Case cases[] = {
        {"PSHGESKART", true, [&] { w->PSHGESKART(); }},
        {"PSHKARTGESDATEI", true, [&] { w->PSHKARTGESDATEI(); }},
        {"PSHGESKART", false, [&] { w->PSHGESKART(); }},
        {"PSHDRUCKMTBQ", false, [&] { w->PSHDRUCKMTBQ(); }},
        {"PSHAUSSCHNITT", false,
         [&] { with_picks(*w, {{3568000, 6028000, 0}, {3572000, 6024000, 0}}, {}, [&] { w->PSHAUSSCHNITT(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.list ? " list map" : " sheet"));
        if (c.list) show_list(*w);
        else show_sheet(*w);
        // PSHDRUCKMTBQ needs a ticked quadrant to have something to print; the other commands do
        // not depend on it.
        w->CKBQ(1)->CHECKED(true);
        // Keeps the answers of one case apart, so the comparison below also shows that the dialog
        // was asked exactly once.
        offered.clear();
        c.print();
        // A list map offers landscape and a sheet portrait, so the expected value equals the
        // case's list flag.
        EXPECT_EQ(offered, std::vector<bool>{c.list});
        EXPECT_EQ(take("boxes.log"), "");
        EXPECT_FALSE(fs::exists(tmp / "karte.pdf"));
        for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());
    }
}

// The file chosen in the dialog wins over the seam's; the species maps of one
// run number it.
TEST_F(MapPrint, MapsGoToThePdfFileChosenInTheDialog) {
    make_finds({{"Bufo", 3572351, 6025489, 2, nullptr}, {"Erdk", 3575000, 6022000, 4, nullptr}});
    auto w = open();
    show_list(*w);
    species(*w, "Erdk");
    answer_dialogs("Gew\xE4hlt");
    // The folder has to exist beforehand; the next test shows that a missing one makes the printer
    // unusable.
    fs::create_directories(tmp / "Ablage");
    // Sets a new answerer for each file name and copies the name, since the answerer is called
    // later. Orientation is set too, or the list map would stop at its check.
    auto choose = [this](const std::string& name) {
        set_print_answerer([this, name](PrintSetup& s) {
            s.landscape(true);
            s.choose_pdf((tmp / "Ablage" / name).string());
            return true;
        });
    };
    choose("liste.pdf");
    w->PSHGESKART();
    EXPECT_EQ(pdf_pages(tmp / "Ablage" / "liste.pdf"), 1);
    EXPECT_NE(pdf_text(tmp / "Ablage" / "liste.pdf").find("Gew\xC3\xA4hlt"), std::string::npos);
    choose("arten.pdf");
    w->PSHKARTGESDATEI();
    EXPECT_EQ(pdf_pages(tmp / "Ablage" / "arten.pdf"), 1);
    // The first species gets the chosen name itself, the second one -2 before the ending.
    EXPECT_EQ(pdf_pages(tmp / "Ablage" / "arten-2.pdf"), 1);
    EXPECT_FALSE(fs::exists(tmp / "Ablage" / "arten-3.pdf"));
    // The file named by KORVAN_PRINTPDF must not appear beside the chosen ones.
    EXPECT_FALSE(fs::exists(tmp / "karte.pdf"));
    EXPECT_EQ(take("boxes.log"), "");
}

// A printer that cannot be used ends the print with a box naming the file; no
// runtime error, and the window prints again afterwards.
TEST_F(MapPrint, AnUnusablePrinterIsToldAndTheWindowGoesOn) {
    auto w = open();
    show_list(*w);
    answer_dialogs("Titel");
    set_print_answerer([this](PrintSetup& s) {
        s.landscape(true);
        // This folder is never created, so the file cannot be opened for writing.
        s.choose_pdf((tmp / "fehlt" / "karte.pdf").string());
        return true;
    });
    w->PSHGESKART();
    EXPECT_EQ(take("boxes.log"), "Drucken\tDer Drucker kann nicht benutzt werden.\\r\\nDie Datei " +
                                     (tmp / "fehlt" / "karte.pdf").string() +
                                     " kann nicht geschrieben werden.\\r\\nDas System kann die angegebene Datei nicht "
                                     "finden.\t48\n");
    EXPECT_TRUE(w->is_open());
    // Puts back the usual answer without a chosen file, so the second print goes to karte.pdf
    // again and proves that the failed one left nothing blocked.
    printer(true);
    w->PSHGESKART();
    EXPECT_EQ(take("boxes.log"), "");
    EXPECT_EQ(pdf_pages(tmp / "karte.pdf"), 1);
}
