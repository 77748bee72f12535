// The map-evaluation window in-process, offscreen: its opening on a small
// data directory (find file, species list, the map set of
// tests/fixtures/karten/MAPSET.csv), the species check with a stand-in
// species picker, the date classes, the spinners, the end with its work
// files, and the option dialogs answered through their widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "data/tables/dblegende.h"
#include "geo/funquadr.h"
#include "platform/xbase/dbserver.h"
#include "maps/dlgdbcaus.h"
#include "maps/mapclasses.h"
#include "maps/optiondialogs.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "refs/dlgreferenz.h"
#include "platform/xbase/filespec.h"
#include "support/keptclasses.h"
#include "support/mapfolder.h"
#include "support/mappicks.h"
#include "support/newset.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Stands in for the main window that owns the evaluation. It offers only what is reached by name:
// the file of the map set, the meridian strip, and the list of open child windows.
struct Shell : Object {
    const char* class_name() const override { return "EVALTESTSHELL"; }
    std::shared_ptr<FILESPEC> ofs;
    // Holds shared pointers, so a registered window stays alive until it takes itself off the
    // list.
    std::vector<ObjectPtr> children;
    // A start value that none of the tested choices writes, so that an OK which stores 0 can be
    // told from one which stores nothing.
    Usual nstreifen = Usual(9L);
};

// The species picker as the evaluation sees it: made with (owner, server),
// shown, read for RESULT. It records the order and the code it stood on and
// moves to the code it is told to choose.
struct Picker : Object {
    const char* class_name() const override { return "DLGREFART"; }
    std::shared_ptr<DBARTREF> server;
    // 0 stands for cancelled; SHOW sets 1 when the code to choose was found.
    long result = 0;
};
struct PickerScript {
    std::string choose;  // code to move to before confirming; empty: cancel
    // One entry for each SHOW, in the form order:code, or order:eof when the server stood behind
    // its last record.
    std::vector<std::string> seen;
};
// The picker is made by its class name and never sees the fixture, so its script is shared through
// this one static object. SetUp empties it for each test.
PickerScript& picker_script() {
    static PickerScript s;
    return s;
}

// The real picker is there before, so that the fixture's end puts it back.
void register_stand_ins(kvtest::KeptClasses& kept) {
    register_map_classes();
    register_reference_picker_classes();
    define_class("EVALTESTSHELL")
        .access<Shell>("OFSKARTEN", [](Shell& o, const Array&) { return Usual(o.ofs); })
        .access<Shell>("NSTREIFEN", [](Shell& o, const Array&) { return o.nstreifen; })
        .assign<Shell>("NSTREIFEN", [](Shell& o, const Array& a) { return o.nstreifen = arg(a, 0); })
        .method<Shell>("REGISTERCHILD", [](Shell& o, const Array& a) { o.children.push_back(arg(a, 0).object()); })
        .method<Shell>("UNREGISTERCHILD", [](Shell& o, const Array& a) {
            // Removes every entry for this window, not only the first.
            std::erase(o.children, arg(a, 0).object());
        });
    kept.stand_in("DLGREFART")
        .factory([](const Array& a) -> ObjectPtr {
            auto p = std::make_shared<Picker>();
            // The second constructor argument is the species server of the caller. The picker
            // works on that same object, so moving it also moves the caller's position.
            p->server = std::dynamic_pointer_cast<DBARTREF>(arg(a, 1).object());
            return p;
        })
        .method<Picker>("SHOW", [](Picker& p, const Array&) {
            auto& s = picker_script();
            // Read before the order is switched below, because the test wants the state in which
            // the caller handed the server over.
            const long order = p.server->INDEXORD();
            s.seen.push_back(std::to_string(order) + ":" + (p.server->EOF_() ? std::string("eof") : TRIM(p.server->ARTK_K().str())));
            if (!s.choose.empty()) {
                p.server->SETORDER(Usual("ARTKURZ"));
                // The code is filled with blanks to four characters before the search. A code that
                // is not found leaves the result at 0, as a cancel does.
                p.result = p.server->SEEK(Usual(PADR(s.choose, 4))) ? 1 : 0;
            }
            return Usual();
        })
        .access<Picker>("RESULT", [](Picker& p, const Array&) { return Usual(p.result); })
        .method<Picker>("DESTROY", [](Picker&, const Array&) { return Usual(); });
}

// Builds a complete small data directory for each test: map set, overview picture, species list
// and one find. The windows run against it, and what they do is read from the files they leave,
// from the logged boxes and from their own accessors. Errors reported on the way are gathered in
// `errors` and fail the test in TearDown.
class Evaluation : public ::testing::Test {
protected:
    void SetUp() override {
        register_stand_ins(stand_ins);
        kvtest::use_map_folder(tmp.path(), errors);
        // The environment belongs to the whole process, so TearDown unsets the variable again.
        setenv("KORVAN_FEEDBACKLOG", (tmp / "feedback.log").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(kvtest::make_map_table(tmp.path(), "MAPSET.csv"));
        kvtest::map_picture(tmp / "KARTEN" / "00ueber.BMP", 440, 380);
        // The codes sort as Erdk, Kamm, Teim. The species check relies on Erdk being the first.
        ASSERT_NO_FATAL_FAILURE(kvtest::make_species_list(tmp.path(), {{"Kamm", "Kammmolch", "Triturus", "cristatus"},
                                                                       {"Erdk", "Erdkröte"_cp, "Bufo", "bufo"},
                                                                       {"Teim", "Teichmolch", "Lissotriton", "vulgaris"}}));
        make_finds();
        shell = std::make_shared<Shell>();
        shell->ofs = std::make_shared<FILESPEC>((tmp / "BSKART01.DBF").string());
        // Clears what an earlier test left in the shared script.
        picker_script() = {};
    }
    void TearDown() override {
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_FEEDBACKLOG");
        // Works on a copy, since a window that ends unregisters itself and so changes the shell's
        // list during the loop.
        for (auto o : std::vector<ObjectPtr>(shell->children)) try_send(*o, "ENDDIALOG", {});
        set_error_handler({});
        // The message is only built when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    // Writes one find that has a species code and nothing else: no coordinates, count, date or
    // grid square. It stays in the set when add_finds() adds more, and it turns up in the
    // grid-square evaluation as Kamm/0.
    void make_finds() {
        auto t = std::make_shared<DBMELVOS>();
        ASSERT_TRUE(t->INIT(Usual("LTEST_AV")));
        t->APPEND();
        t->ART(Usual("Kamm"));
        t->COMMIT();
        t->CLOSE();
        // Without its index file the set has to be indexed again when the window opens.
        fs::remove(resolve_path((tmp / "INDEX" / "LTEST_AV.CDX").string()));
    }
    std::shared_ptr<DLGDBCAUS> open() { return open_set("LTEST_AV", "L"); }
    std::shared_ptr<DLGDBCAUS> open_set(const std::string& set, const std::string& group) {
        return DLGDBCAUS::create(shell, set, group);
    }
    // Reads a log and deletes it, so each call sees only what was written since the last one. The
    // tests read an empty text as nothing logged.
    std::string take(const char* file) {
        std::string b = kvtest::read_file(tmp / file);
        fs::remove(tmp / file);
        return b;
    }

    // Outlives the objects made under the stand-ins.
    kvtest::KeptClasses stand_ins;
    // Members are destroyed in reverse order, so the shell is released before the directory is
    // removed.
    kvtest::TempDir tmp;
    std::shared_ptr<Shell> shell;
    std::vector<std::string> errors;
};

// ---------------------------------------------------------------- date classes

TEST(DateClass, ClassesAFindByTheDateItsTextGives) {
    // A fixed day in place of the real one keeps the open-ended row testable: the 15th still falls
    // into it, the 16th does not.
    const Date today = Date::from_ymd(2026, 12, 15);
    DateClasses three{};
    three[0] = {CTOD("01.01.1990"), CTOD("31.12.1997"), 5};
    three[1] = {CTOD("01.01.1998"), CTOD("31.05.1998"), 3};
    three[2] = {CTOD("01.06.1998"), Date(), 1};  // open end: up to today
    DateClasses five = three;
    // The later rows lie earlier in time, so the rows need not be sorted by date.
    five[3] = {CTOD("01.01.1900"), CTOD("31.12.1989"), 2};
    five[4] = {Date(), CTOD("31.12.1899"), 7};   // open start: from 01.01.1000
    // The expected values are row numbers counted from 1, as text, with "0" for no row. A text
    // without a full date goes to the first row without a colour: "1998" gives "4" with three rows
    // filled, and "0" with five, where no such row is left.
    struct Case {
        const char* text;
        const char* three_rows;
        const char* five_rows;
    };
    // For the first text the end of the range counts: 20.06.1998 lies in the third row, although
    // the range begins on 12.05.1998 in the second.
    for (const Case& c : {
             Case{"12.05.1998-20.06.1998", "3", "3"},     // a range by its end
             Case{"12.05.1998-         ", "2", "2"},      // an open end by its one date, padded
             Case{"-20.06.1998", "3", "3"},               // an open start by its one date
             Case{"1998", "4", "0"},                      // no date: rows without colour take it
             Case{"05.1998", "4", "0"},
             Case{"31.12.1997", "1", "1"},                // a row's last date lies in it
             Case{"01.01.1998", "2", "2"},                // and its first
             Case{"15.12.2026", "3", "3"},                // an empty last date reaches today
             Case{"16.12.2026", "0", "0"},
             Case{"01.01.1000", "0", "5"},                // an empty first date starts at 01.01.1000
             Case{"01.01.1998-02.01.1998-03.01.1998", "2", "2"},  // two hyphens: the first 10 characters
         }) {
        EXPECT_EQ(date_class(three, c.text, today), c.three_rows) << c.text;
        EXPECT_EQ(date_class(five, c.text, today), c.five_rows) << c.text;
    }
}

// ---------------------------------------------------------------- the window

TEST_F(Evaluation, OpeningBuildsMissingOrdersAndShowsTheOverview) {
    // Leftovers of an earlier run. A single letter is no valid table or index, so the opening has
    // to delete these files and cannot make use of them.
    kvtest::write_file(tmp / "dbcauswe.dbf", "x");
    kvtest::write_file(tmp / "dbcauswe.ndx", "x");
    kvtest::write_file(tmp / "INDEX" / "Quadausw.cdx", "x");
    auto w = open();
    // The find file's orders are there again, built under the feedback dialog.
    EXPECT_TRUE(file_exists((tmp / "INDEX" / "LTEST_AV.CDX").string()));
    const std::string feedback = take("feedback.log");
    EXPECT_NE(feedback.find("caption\tErzeuge fehlende Indexe..."), std::string::npos) << feedback;
    EXPECT_NE(feedback.find("text\tDatei: LTEST_AV, Index: "), std::string::npos) << feedback;
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF");
    EXPECT_EQ(w->SLESYMGR()->TEXTVALUE(), "1.0");
    EXPECT_EQ(w->SLEVFAKTOR()->TEXTVALUE(), "1.0");
    // The spinners count in tenths: position 10 goes with the factor 1.0.
    EXPECT_EQ(w->VSPSYMGR()->POSITION(), 10);
    EXPECT_EQ(w->VSPVFAKTOR()->POSITION(), 10);
    EXPECT_EQ(w->current_map(), "00ueber");
    EXPECT_TRUE(w->landscape());
    EXPECT_TRUE(w->sheet_table_open());
    EXPECT_EQ(path_file(w->cad()->picture_file()), "00ueber.BMP");
    // Mode, grid-square level and colour start out empty; the option dialogs fill them in.
    EXPECT_EQ(w->CMODUS(), "");
    EXPECT_EQ(w->CQUADR(), "");
    EXPECT_EQ(w->NFARBE(), 0u);
    EXPECT_EQ(w->ABUTTONS().size(), 11u);
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(shell->children.size(), 1u);
    EXPECT_EQ(shell->children[0], w);
    // The old overlay and the work index left by a crash are gone.
    EXPECT_FALSE(fs::exists(tmp / "dbcauswe.dbf"));
    EXPECT_FALSE(fs::exists(tmp / "dbcauswe.ndx"));
    EXPECT_FALSE(fs::exists(tmp / "INDEX" / "Quadausw.cdx"));
    EXPECT_EQ(take("boxes.log"), "");
    // Opened again with every index there: no feedback.
    w->ENDDIALOG();
    // The indexes built by the first opening are still on disk, so nothing has to be created and
    // no feedback dialog appears.
    auto again = open();
    EXPECT_EQ(take("feedback.log"), "");
}

TEST_F(Evaluation, LegendNamesComeFromTheProgramIni) {
    kvtest::write_file(tmp / "KORVAN.INI", "[Setup]\r\nLegendeAnzahl=Standard\r\nLegendeDatum=Jahrzehnte\r\n");
    // Set before the window is opened, because the legend names are read during the opening.
    SETGLOBAL("OINI", Usual(ObjectPtr(std::make_shared<INIFILE>((tmp / "KORVAN.INI").string()))));
    auto w = open();
    EXPECT_EQ(w->CLEGENDE(), "Standard");
    EXPECT_EQ(w->CLEGDATUM(), "Jahrzehnte");
    // The legend editors and the grid-square centre write by name.
    ivar_put(*w, "CLEGENDE", Usual("Andere"));
    EXPECT_EQ(w->CLEGENDE(), "Andere");
    // Writes the centre of the grid square into the window by member name. NRW must be filled
    // afterwards, and NHW must read the same by name as through the accessor.
    MTBMITGK("1626-1", "Q", *w);
    EXPECT_NE(w->NRW(), 0);
    EXPECT_EQ(ivar_get(*w, "NHW").num(), w->NHW());
}

TEST_F(Evaluation, MissingOverviewIsToldAndTheWindowStaysWithoutMap) {
    // The map set without its overview record.
    std::string csv = kvtest::read_file(fs::path(KV_FIXTURES) / "karten" / "MAPSET.csv");
    const auto at = csv.find("\n00ueber,");
    ASSERT_NE(at, std::string::npos);
    // Cuts from the line break before the record up to the one behind it, which stays. The
    // neighbouring lines remain separate and no empty line is left.
    csv.erase(at, csv.find('\n', at + 1) - at);
    kvtest::write_file(tmp / "NOOVER.csv", csv);
    // The map table of the fixture and its index go first; the new table takes the same name, so
    // the path held by the shell still fits.
    fs::remove(tmp / "BSKART01.DBF");
    fs::remove(tmp / "INDEX" / "BSKART01.CDX");
    auto r = kvtest::run(kvtest::shell_quote(KV_KVTOOL) + " karten make " + kvtest::shell_quote(tmp / "NOOVER.csv") +
                         " " + kvtest::shell_quote(tmp / "BSKART01.DBF") + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto w = open();
    // The literal is split because the letter b after the escape is a hexadecimal digit and would
    // be read as part of it. Boxes are logged in UTF-8, while captions are compared in the
    // program's code page.
    EXPECT_EQ(take("boxes.log"), "Kartenanzeige\t\xC3\x9C" "bersichtskarte nicht gefunden!\t64\n");
    EXPECT_FALSE(w->sheet_table_open());
    // The factor fields are not filled when the overview is missing, but the caption is set all
    // the same.
    EXPECT_NE(w->SLESYMGR()->TEXTVALUE(), "1.0");
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF");
}

TEST_F(Evaluation, SpeciesCheckTakesTheCodeOrAsksThePicker) {
    auto w = open();
    struct Case {
        const char* typed;
        const char* choose;       // the picker's choice; empty: cancelled, nullptr: not asked
        const char* shown;        // SLEART afterwards
        const char* name;
        const char* scientific;
        const char* picker_saw;   // order number and where it stood
    };
    // All cases run on one window in this order. The last two expect the names of the toad because
    // the second case put them there and a cancelled picker does not clear them.
    for (const Case& c : {
             Case{"kamm", nullptr, "Kamm", "Kammmolch", "Triturus cristatus", ""},
             Case{"erd", "Erdk", "Erdk", "Erdkr\xF6te", "Bufo bufo", "Erdk"},
             Case{"xyz", "", "Xyz", "Erdkr\xF6te", "Bufo bufo", "eof"},  // cancelled: the last names stay
             Case{"", "", "", "Erdkr\xF6te", "Bufo bufo", "Erdk"},       // four blanks stop before the first code
         }) {
        picker_script() = {};
        picker_script().choose = c.choose ? c.choose : "";
        // A full code is accepted in any case and is shown with a capital first letter. "erd" is
        // no complete code, so the picker opens at the next one in order, Erdk; behind "xyz" no
        // code follows, so it opens at the end.
        w->SLEART()->TEXTVALUE(c.typed);
        EXPECT_TRUE(w->ARTCHECK());
        EXPECT_EQ(w->SLEART()->TEXTVALUE(), c.shown) << c.typed;
        EXPECT_EQ(w->species_name(), c.name) << c.typed;
        EXPECT_EQ(w->scientific_name(), c.scientific) << c.typed;
        // A null choice means that the picker must not appear at all; an empty one means that it
        // appears and is cancelled.
        if (!c.choose) {
            EXPECT_TRUE(picker_script().seen.empty()) << c.typed;
        } else {
            ASSERT_EQ(picker_script().seen.size(), 1u) << c.typed;
            // Only the part behind the colon is compared, so the number of the order is left open.
            EXPECT_NE(picker_script().seen[0].find(std::string(":") + c.picker_saw), std::string::npos)
                << c.typed << " " << picker_script().seen[0];
        }
    }
}

TEST_F(Evaluation, SpinnersSetTheFactorsAtTheirEnds) {
    auto w = open();
    w->SHOW();
    // The position before the step, the direction, and the text expected in the edit field
    // afterwards.
    struct Case {
        long from;
        int direction;
        const char* factor;
    };
    // Both spinners pass the same cases. The edit field of the other one is watched to see that it
    // stays unchanged.
    for (SPINNER* s : {static_cast<SPINNER*>(w->VSPSYMGR()), static_cast<SPINNER*>(w->VSPVFAKTOR())}) {
        SINGLELINEEDIT* e = s == w->VSPSYMGR() ? w->SLESYMGR() : w->SLEVFAKTOR();
        SINGLELINEEDIT* other = s == w->VSPSYMGR() ? w->SLEVFAKTOR() : w->SLESYMGR();
        // The factor is the new position divided by ten: 50 goes to 51 and gives 5.1, 2 goes to 1
        // and gives 0.1. At 1 the spinner is at its lower end and the factor stays 0.1.
        for (const Case& c : {Case{2, -1, "0.1"}, Case{1, -1, "0.1"}, Case{50, +1, "5.1"}, Case{10, +1, "1.1"}}) {
            s->POSITION(c.from);
            // The field is emptied so that the step has to write it. At the lower end the step
            // need not write anything, so the expected text is put there beforehand.
            e->TEXTVALUE(c.from == 1 ? "0.1" : "");
            s->step(c.direction);
            EXPECT_EQ(e->TEXTVALUE(), c.factor) << c.from;
        }
        EXPECT_EQ(other->TEXTVALUE(), "1.0");
        // In the second round this field is the untouched one and must read 1.0 again.
        e->TEXTVALUE("1.0");
    }
}

TEST_F(Evaluation, EndRemovesTheWorkFilesAndLetsGoOfTheShell) {
    auto w = open();
    // Dummy work files; the end of the window only has to delete them, so their content does not
    // matter.
    for (const fs::path& f : {tmp / "DBCTABEL.DBF", tmp / "DBCTABEL.FPT", tmp / "INDEX" / "Quadausw.cdx",
                              tmp / "INDEX" / "Kartausw.cdx"})
        kvtest::write_file(f, "x");
    // Closing by the button must do the same as ENDDIALOG: delete the files, close the sheet table
    // and leave the shell's list.
    w->PSHSCHLIESSEN();
    for (const fs::path& f : {tmp / "DBCTABEL.DBF", tmp / "DBCTABEL.FPT", tmp / "INDEX" / "Quadausw.cdx",
                              tmp / "INDEX" / "Kartausw.cdx"})
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(w->is_open());
    EXPECT_FALSE(w->sheet_table_open());
    EXPECT_TRUE(shell->children.empty());
    // Missing files are no error, and a second end does nothing.
    auto again = open();
    again->ENDDIALOG();
    again->ENDDIALOG();
    EXPECT_EQ(take("boxes.log"), "");
}

TEST_F(Evaluation, ButtonListIsDisabledAndEnabledInListOrder) {
    auto w = open();
    // The order is part of what is checked: entry i of ABUTTONS must carry name i.
    const std::vector<std::string> names{"PSHMTB",     "PSHLDKARTE",   "PSHFUNDPKT",      "PSHSCHLIESSEN",
                                         "PSHAUSSCHNITT", "PSHGESKART", "PSHDRUCKMTBQ",    "PSHQUADRAUSW",
                                         "PSHKARTGESDATEI", "PSHTAB",   "PSHLEGENDE"};
    // ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(w->ABUTTONS().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(w->ABUTTONS()[i]->NAMESYM().name(), names[i]);
    w->BUTTONDISABLE();
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_FALSE(b->ISENABLED());
    w->BUTTONENABLE();
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());
}

// ---------------------------------------------------------------- option dialogs

// Shows a modal dialog while `answer` works its widgets.
template <class D>
void answer(const std::shared_ptr<D>& d, const std::function<void(D&)>& how) {
    // The hook runs when SHOW turns modal and takes the part of the user; `how` has to press a
    // button or close the dialog. It gets the typed dialog `d` and not the base class passed in.
    // Afterwards the hook is removed, so that it does not act on later dialogs or keep references
    // to ended locals.
    DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW&) { how(*d); });
    d->SHOW();
    DIALOGWINDOW::set_modal_hook(nullptr);
}

// A missing button fails the test and is not clicked.
void press(PUSHBUTTON* b) { ASSERT_TRUE(b); b->click(); }

TEST_F(Evaluation, OptionDialogsWriteTheChoiceIntoTheirOwner) {
    // Made by the constructor and not through create(), since the dialogs only need an owner to
    // write their choice into.
    auto w = std::make_shared<DLGDBCAUS>(shell);
    {
        auto d = std::make_shared<DLGAUSQUADR>(w);
        EXPECT_EQ(d->CAPTION(), "Auswertungsmodus");
        // Item numbers count from 1 and are not the stored colour numbers: items 1 and 3 give 1
        // and 3, but item 8 gives 14 and item 9 gives 15.
        ASSERT_EQ(d->CMBFA1()->ITEMCOUNT(), 9);
        EXPECT_EQ(d->CMBFA1()->GETITEM(8), "Wei\xDF");
        EXPECT_EQ(d->CMBFA1()->GETITEM(9), std::string(14, ' '));
        answer<DLGAUSQUADR>(d, [](DLGAUSQUADR& x) {
            x.RDBMTBQ4()->button()->click();
            x.CMBFA1()->CURRENTITEMNO(8);
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(w->CQUADR(), "V");
        EXPECT_EQ(w->NFARBE(), 14u);
    }
    {
        // OK with no level chosen changes neither.
        auto d = std::make_shared<DLGAUSQUADR>(w);
        // A colour is chosen but no level. V and 14 from the block before must both survive, so
        // the colour is not stored on its own.
        answer<DLGAUSQUADR>(d, [](DLGAUSQUADR& x) {
            x.CMBFA1()->CURRENTITEMNO(1);
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(w->CQUADR(), "V");
        EXPECT_EQ(w->NFARBE(), 14u);
    }
    struct Colour {
        long item;  // 0: untouched
        unsigned long number;
    };
    // In the symbol colour dialog OK is enough. With the list untouched it stores 1 over the 14
    // left by the earlier dialog.
    for (const Colour& c : {Colour{0, 1}, Colour{9, 15}, Colour{3, 3}}) {
        auto d = std::make_shared<DLGSYMFARBE>(w);
        EXPECT_EQ(d->CAPTION(), "Symbolfarbe");
        answer<DLGSYMFARBE>(d, [&](DLGSYMFARBE& x) {
            if (c.item) x.CMBFA1()->CURRENTITEMNO(c.item);
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(w->NFARBE(), c.number) << c.item;
    }
    {
        auto d = std::make_shared<DLGAUSMOD>(w);
        EXPECT_EQ(d->RDBANZAHLDAT()->CAPTION(), "Anzahl  +  Datum");
        // No mode is preselected, so OK alone leaves CMODUS empty.
        answer<DLGAUSMOD>(d, [](DLGAUSMOD& x) { press(x.PSHOK_CONTROL()); });
        EXPECT_EQ(w->CMODUS(), "");
        d = std::make_shared<DLGAUSMOD>(w);
        answer<DLGAUSMOD>(d, [](DLGAUSMOD& x) {
            x.RDBANZAHLDAT()->button()->click();
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(w->CMODUS(), "AD");
        // The close box writes nothing.
        d = std::make_shared<DLGAUSMOD>(w);
        answer<DLGAUSMOD>(d, [](DLGAUSMOD& x) {
            x.RDBANZAHL()->button()->click();
            // Closing the window must not count as OK: the mode stays at AD although another
            // button was pressed in the dialog.
            x.HANDLE()->close();
        });
        EXPECT_EQ(w->CMODUS(), "AD");
    }
}

TEST_F(Evaluation, MapFormatMapListAndMeridianKeepOrHandBackTheirChoice) {
    {
        // The three runs are OK with the presets, cancel after changes, and OK after changes. This
        // dialog keeps its choice in itself, so it is read from the dialog after SHOW has
        // returned.
        auto d = std::make_shared<DLGKARTFORMAT>(shell);
        EXPECT_TRUE(d->RDBA4()->PRESSED());
        answer<DLGKARTFORMAT>(d, [](DLGKARTFORMAT& x) { press(x.PSHOK_CONTROL()); });
        EXPECT_EQ(d->RESULT(), 1);
        EXPECT_EQ(d->CUEBER(), "");
        EXPECT_EQ(d->CKARTFORMAT(), "A4");
        d = std::make_shared<DLGKARTFORMAT>(shell);
        answer<DLGKARTFORMAT>(d, [](DLGKARTFORMAT& x) {
            x.SLEUEBER()->TEXTVALUE("Kammmolch");
            x.RDBA3()->button()->click();
            press(x.PSHABBRECHEN_CONTROL());
        });
        // After a cancel even the preset format is gone: CKARTFORMAT is empty and not A4, so
        // callers have to look at RESULT first.
        EXPECT_EQ(d->RESULT(), 0);
        EXPECT_EQ(d->CUEBER(), "");
        EXPECT_EQ(d->CKARTFORMAT(), "");
        d = std::make_shared<DLGKARTFORMAT>(shell);
        answer<DLGKARTFORMAT>(d, [](DLGKARTFORMAT& x) {
            x.SLEUEBER()->TEXTVALUE("Kammmolch");
            x.RDBA3()->button()->click();
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(d->CUEBER(), "Kammmolch");
        EXPECT_EQ(d->CKARTFORMAT(), "A3");
    }
    {
        // The keys stand in the file as Zwei, Eins, but the list shows Eins first. Item 2 is
        // therefore Zwei.
        kvtest::write_file(tmp / "DBCAUSW.INF", "[Karten]\r\nZwei=KARTEN\\B.BMP\r\nEins=KARTEN\\A.BMP\r\n");
        SETGLOBAL("OINIKART", Usual(ObjectPtr(std::make_shared<INIFILE>((tmp / "DBCAUSW.INF").string()))));
        auto d = std::make_shared<DLGLISTKARTE>();
        EXPECT_EQ(d->OWNER(), nullptr);
        ASSERT_EQ(d->LSTKARTE()->ITEMCOUNT(), 2);
        EXPECT_EQ(d->LSTKARTE()->GETITEM(1), "Eins");
        // Nothing is selected at the start, so OK alone hands back an empty name.
        answer<DLGLISTKARTE>(d, [](DLGLISTKARTE& x) { press(x.PSHOK_CONTROL()); });
        EXPECT_EQ(d->CAUSWERT(), "");
        d = std::make_shared<DLGLISTKARTE>();
        answer<DLGLISTKARTE>(d, [](DLGLISTKARTE& x) {
            x.LSTKARTE()->CURRENTITEMNO(2);
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(d->CAUSWERT(), "Zwei");
        // The global outlives the test and would otherwise still refer to the layout file of a
        // deleted directory.
        SETGLOBAL("OINIKART", Usual());
    }
    {
        auto d = std::make_shared<DLGMERIDIAN>(shell);
        EXPECT_EQ(d->RDBORIGINAL()->CAPTION(), "Original Koordinaten des Meridianstreifen (wird in KORVANverwendet)");
        EXPECT_EQ(d->RDBVIER()->CAPTION(), "Umrechnung auf den 4. Meridianstreifen (12\xB0 Ost)");
        answer<DLGMERIDIAN>(d, [](DLGMERIDIAN& x) { press(x.PSHOK_CONTROL()); });
        // OK without a choice does write: the 9 the shell began with becomes 0. Only the close box
        // leaves the old value alone.
        EXPECT_EQ(shell->nstreifen.num(), 0);
        d = std::make_shared<DLGMERIDIAN>(shell);
        answer<DLGMERIDIAN>(d, [](DLGMERIDIAN& x) {
            x.RDBDREI()->button()->click();
            press(x.PSHOK_CONTROL());
        });
        EXPECT_EQ(shell->nstreifen.num(), 3);
        // Closed by the close box: the strip chosen before stands.
        d = std::make_shared<DLGMERIDIAN>(shell);
        answer<DLGMERIDIAN>(d, [](DLGMERIDIAN& x) {
            x.RDBVIER()->button()->click();
            x.HANDLE()->close();
        });
        EXPECT_EQ(shell->nstreifen.num(), 3);
    }
}

} // namespace

// ---------------------------------------------------------------- the maps

using kvtest::with_picks;

// Follows the sheet button through its two roles: on the overview it asks for a point and loads
// the sheet there, on a sheet it goes back to the overview. Its caption names the role it will
// play next.
TEST_F(Evaluation, SheetButtonPicksTheSheetAndReturnsToTheOverview) {
    kvtest::map_picture(tmp / "KARTEN" / "1626.BMP", 400, 380);
    auto w = open();
    w->SHOW();
    bool all_disabled = false;
    with_picks(*w, {{3572351, 6025489, 0}}, [&] {
        // Set to true inside the callback, so the check below also fails if the callback never
        // runs during the pick.
        all_disabled = true;
        for (PUSHBUTTON* b : w->ABUTTONS()) all_disabled = all_disabled && !b->ISENABLED();
    }, [&] { w->PSHMTB(); });
    EXPECT_TRUE(all_disabled);
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF   Karte: 1626");
    EXPECT_EQ(w->PSHMTB_CONTROL()->CAPTION(), "\xDC" "bersichtskarte");
    EXPECT_EQ(w->current_map(), "1626");
    EXPECT_FALSE(w->landscape());
    EXPECT_EQ(path_file(w->cad()->picture_file()), "1626.BMP");
    // The visible section has to enclose the picked easting.
    EXPECT_LT(w->shown_window().left, 3572351);
    EXPECT_GT(w->shown_window().right, 3572351);
    for (PUSHBUTTON* b : w->ABUTTONS()) EXPECT_TRUE(b->ISENABLED());

    // No pick is supplied here, since the way back to the overview asks for none.
    w->PSHMTB();
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF");
    EXPECT_EQ(w->PSHMTB_CONTROL()->CAPTION(), "Me\xDFtischblatt");
    EXPECT_EQ(w->current_map(), "00ueber");
    EXPECT_TRUE(w->landscape());
    EXPECT_EQ(path_file(w->cad()->picture_file()), "00ueber.BMP");

    // A pick with easting 0 is asked once more; a sheet without picture shows the overview around the point.
    with_picks(*w, {{0, 0, 0}, {3449000, 6005000, 0}}, {}, [&] { w->PSHMTB(); });
    // The box names the sheet whose picture is missing. The overview is shown in its place, and
    // the caption then carries the overview's name, which it does not do after a normal return.
    EXPECT_EQ(take("boxes.log"), "Kartenanzeige\tKarte 1813 nicht gefunden!\t64\n");
    EXPECT_EQ(w->current_map(), "00ueber");
    EXPECT_TRUE(w->landscape());
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF   Karte: 00ueber");
    // A pick broken off leaves the overview as it was.
    with_picks(*w, {{3572351, 6025489, 1}}, {}, [&] { w->PSHMTB(); });
    // The third value of a pick is 1 here and 0 in the others; with it the pick is broken off and
    // nothing is loaded.
    EXPECT_EQ(w->current_map(), "00ueber");
    EXPECT_EQ(w->PSHMTB_CONTROL()->CAPTION(), "Me\xDFtischblatt");
    EXPECT_EQ(take("boxes.log"), "");
}

TEST_F(Evaluation, ListMapsComeFromTheLayoutFileAndAStoppedChoiceChangesNothing) {
    kvtest::map_picture(tmp / "KARTEN" / "LISTE.BMP", 600, 500);
    // Each section tries one condition. Kiel is complete and writes the picture's path in lower
    // case. OhneCalib has no calibration. Klein has a fractional width and "true" in lower case.
    // Fehlt names a picture that does not exist, and Draussen one outside the data directory.
    kvtest::write_file(tmp / "DBCAUSW.INF",
                       "[Karten]\r\nKiel=karten\\liste.bmp\r\nOhneCalib=KARTEN\\LISTE.BMP\r\nKlein=KARTEN\\LISTE.BMP\r\n"
                       "Fehlt=KARTEN\\NICHTDA.BMP\r\nDraussen=..\\LISTE.BMP\r\n"
                       "[Kiel]\r\nDimension=600,500\r\nCalib=1,1,3555000,6045000,600,500,3614900,5995100\r\n"
                       "OriMeridian=TRUE\r\nLandscape=TRUE\r\n"
                       "[OhneCalib]\r\nDimension=300,200\r\nOriMeridian=TRUE\r\n"
                       "[Klein]\r\nDimension=600.4,500\r\nCalib=1,1,3555000,6045000,600,500,3614900,5995100\r\n"
                       "OriMeridian=true\r\n"
                       "[Fehlt]\r\nDimension=600,500\r\nCalib=1,1,3555000,6045000,600,500,3614900,5995100\r\n"
                       "[Draussen]\r\nDimension=600,500\r\nCalib=1,1,3555000,6045000,600,500,3614900,5995100\r\n");
    SETGLOBAL("OINIKART", Usual(ObjectPtr(std::make_shared<INIFILE>((tmp / "DBCAUSW.INF").string()))));
    auto w = open();
    // Picks the list entry with the given text and presses OK. A key that matches no entry, such
    // as the empty one, leaves the list without a selection.
    auto choose = [&](const std::string& key) {
        DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW& d) {
            auto* list = dynamic_cast<DLGLISTKARTE*>(&d);
            // Dialogs of another kind are left alone.
            if (!list) return;
            for (long i = 1; i <= list->LSTKARTE()->ITEMCOUNT(); ++i)
                if (list->LSTKARTE()->GETITEM(i) == key) list->LSTKARTE()->CURRENTITEMNO(i);
            list->PSHOK_CONTROL()->click();
        });
        w->PSHLDKARTE();
        DIALOGWINDOW::set_modal_hook(nullptr);
    };
    struct Stop {
        const char* key;
        const char* box;
    };
    // An empty key stands for OK without a selection. Each of these choices must end in its
    // message box before the window has changed anything.
    for (const Stop& s : {Stop{"", "Karte nicht gefunden!"}, Stop{"OhneCalib", "Karte nicht gefunden oder falsche Parameter!"},
                          Stop{"Fehlt", "Karte nicht gefunden!"}, Stop{"Draussen", "Karte nicht gefunden!"}}) {
        choose(s.key);
        EXPECT_EQ(take("boxes.log"), std::string("Fundpunktauswertung\t") + s.box + "\t64\n") << s.key;
        // The whole state is compared after each stop: map, picture, size, orientation, strip and
        // caption must still be those of the overview, whose picture is 440 pixels wide.
        EXPECT_EQ(w->current_map(), "00ueber") << s.key;
        EXPECT_EQ(w->list_map(), "") << s.key;
        EXPECT_EQ(w->picture_width(), 440) << s.key;
        EXPECT_TRUE(w->landscape()) << s.key;
        EXPECT_FALSE(w->own_strip()) << s.key;
        EXPECT_EQ(path_file(w->cad()->picture_file()), "00ueber.BMP") << s.key;
        EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF") << s.key;
    }
    choose("Kiel");
    EXPECT_EQ(take("boxes.log"), "");
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF   Karte: Kiel");
    // List maps share the internal name KRN; which one is shown is told by list_map().
    EXPECT_EQ(w->current_map(), "KRN");
    EXPECT_EQ(w->list_map(), "Kiel");
    EXPECT_EQ(w->picture_width(), 600);
    EXPECT_EQ(w->picture_height(), 500);
    EXPECT_TRUE(w->own_strip());
    EXPECT_TRUE(w->landscape());
    EXPECT_EQ(path_file(w->cad()->picture_file()), "liste.bmp");
    // devftor() turns a picture point into map coordinates in place. Kiel's calibration spans 599
    // pixels for 59900 units across and 499 pixels for 49900 units down, so 100 units to a pixel.
    // Both corner points must come out exactly, with the second coordinate falling from top to
    // bottom.
    double x = 1, y = 1;
    w->cad()->devftor(x, y);
    EXPECT_DOUBLE_EQ(x, 3555000);
    EXPECT_DOUBLE_EQ(y, 6045000);
    x = 600, y = 500;
    w->cad()->devftor(x, y);
    EXPECT_DOUBLE_EQ(x, 3614900);
    EXPECT_DOUBLE_EQ(y, 5995100);
    // "true" in lower case is not TRUE; a list map shown, the sheet button returns to the overview.
    choose("Klein");
    EXPECT_FALSE(w->own_strip());
    EXPECT_FALSE(w->landscape());
    EXPECT_EQ(w->CAPTION(), "Fundpunktauswertung - Datei: LTEST_AV.DBF   Karte: Klein");
    w->PSHMTB();
    EXPECT_EQ(w->current_map(), "00ueber");
    // The picture size has to return to that of the overview as well, or later conversions would
    // use the size of the list map.
    EXPECT_EQ(w->picture_width(), 440);
    SETGLOBAL("OINIKART", Usual());
}

// ---------------------------------------------------------------- the evaluations

TEST(CountClass, TheFirstRowThatHoldsTheCountWins) {
    CountClasses rows{};
    // The first two rows overlap from 3 to 5 on purpose.
    rows[0] = {"a", 1, 5, 6};
    rows[1] = {"b", 3, 10, 8};
    rows[2] = {"c", 20, 30, 9};  // past the classes in use
    struct Case {
        double count;
        int cls;
    };
    // Both limits belong to a row. 4 and 5 fit the first two rows and get 1, 6 fits only the
    // second. 25 would fit the third row, but only two rows are passed as in use, so the answer is
    // 0.
    for (const Case& c : {Case{4, 1}, Case{5, 1}, Case{1, 1}, Case{6, 2}, Case{10, 2}, Case{11, 0}, Case{0, 0}, Case{25, 0}})
        EXPECT_EQ(count_class(rows, 2, c.count), c.cls) << c.count;
}

namespace {

// One find for add_finds(); r and h go into the coordinate fields GK_R and GK_H. The texts are
// plain pointers, so the strings behind them have to live until the finds are written.
struct Find {
    const char* art;
    double r, h;
    long anzahl;
    const char* datum;
};

// Appends finds to an existing set. It has to run before the window is opened, because it removes
// the index file and relies on the opening to build it again with the new records.
void add_finds(const std::vector<Find>& finds, const std::string& set = "LTEST_AV") {
    auto t = std::make_shared<DBMELVOS>();
    ASSERT_TRUE(t->INIT(Usual(set)));
    for (const Find& f : finds) {
        t->APPEND();
        t->ART(Usual(f.art));
        t->GK_R(Usual(f.r));
        t->GK_H(Usual(f.h));
        t->ANZAHL(Usual(f.anzahl));
        t->DATUM(Usual(f.datum));
        // The grid square is derived from the coordinates, cut to seven characters, so finds that
        // lie close together get the same one.
        t->QUADR(Usual(QUA_STRING(f.r, f.h).substr(0, 7)));
        t->COMMIT();  // each append on its own: a second one drops the uncommitted first
    }
    t->CLOSE();
    fs::remove(resolve_path((kv::runtime().default_dir + "/INDEX/" + set + ".CDX")));
}

// Writes the legend "Standard" with the classes 1 to 5, 3 to 10 and 100 to 999. The gap between 10
// and 100 is used by the tests for a count without a class.
void add_count_legend() {
    auto t = std::make_shared<DBLEGENDE>();
    ASSERT_TRUE(t->INIT());
    for (const auto& [sym, von, bis, groesse] :
         std::vector<std::tuple<const char*, long, long, long>>{{"a", 1, 5, 6}, {"b", 3, 10, 8}, {"c", 100, 999, 14}}) {
        t->APPEND();
        t->FIELDPUT(Usual("SYM"), Usual(sym));
        t->FIELDPUT(Usual("ANZ_VON"), Usual(von));
        t->FIELDPUT(Usual("ANZ_BIS"), Usual(bis));
        t->FIELDPUT(Usual("SYM_GROE"), Usual(groesse));
        t->FIELDPUT(Usual("LEG_GRUP"), Usual("Standard"));
        t->FIELDPUT(Usual("FONT"), Usual("Arial"));
        t->COMMIT();
    }
    // A legend whose name begins with the other's: never read for it.
    t->APPEND();
    t->FIELDPUT(Usual("SYM"), Usual("z"));
    t->FIELDPUT(Usual("ANZ_VON"), Usual(1L));
    t->FIELDPUT(Usual("ANZ_BIS"), Usual(9999L));
    t->FIELDPUT(Usual("LEG_GRUP"), Usual("StandardX"));
    t->COMMIT();
    // The shell's start-up builds the legend's orders; the evaluation reads the legend through them.
    t->INDEXSERVER();
    t->CLOSE();
}

// Gives the result table as texts of the form code/count, from top to bottom. A table that cannot
// be opened gives a text of its own, so that it is not mistaken for an empty result.
std::vector<std::string> result_arts(const fs::path& table) {
    std::vector<std::string> out;
    DBSERVER s(Usual(table.string()), Usual(true), Usual(true), Usual("DBFCDX"));
    if (!s.USED()) return {"(no table)"};
    for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) out.push_back(TRIM(s.FIELDGET(Usual("ART")).str()) + "/" +
                                                       std::to_string(static_cast<long>(s.FIELDGET(Usual("ANZAHL")).num())));
    s.CLOSE();
    return out;
}

} // namespace

TEST_F(Evaluation, DistributionMapDrawsTheSpeciesOnTheMapAndCopiesItsFinds) {
    // Of these, 240 and 3 are to be drawn. The Erdk find is of another species, the find with
    // coordinates 0 has no place on the map, and 50 falls into the gap of the legend.
    add_finds({{"Kamm", 3572351, 6025489, 240, "12.05.2019"},
               {"Erdk", 3550000, 6020000, 2, "1999"},
               {"Kamm", 3500000, 6000000, 3, "-20.06.1998"},
               {"Kamm", 0, 0, 4, ""},
               {"Kamm", 3560000, 6010000, 50, ""}});
    add_count_legend();
    auto w = open();
    w->CLEGENDE("Standard");
    w->SLEART()->TEXTVALUE("Kamm");
    // The run asks for the mode by a modal dialog, so the hook has to be in place before the
    // button is pressed.
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) {
        if (auto* m = dynamic_cast<DLGAUSMOD*>(&d)) {
            m->RDBANZAHL()->button()->click();
            m->PSHOK_CONTROL()->click();
        }
    });
    w->PSHFUNDPKT();
    DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_EQ(w->CMODUS(), "AN");
    // The three classes of "Standard" only; the count 50 has no class: copied, not drawn.
    EXPECT_EQ(w->count_classes()[2].symbol, "c");
    EXPECT_EQ(w->count_classes()[3].symbol, "");
    EXPECT_EQ(w->count_class_number(), 0u);
    // 240 falls into the class 100 to 999 and 3 into 1 to 5, which makes two symbols. The result
    // table has three rows, because a find without a class is still copied.
    EXPECT_EQ(w->cad()->shown_symbols(), 2);
    EXPECT_EQ(result_arts(tmp / "DBCTABEL.DBF"), (std::vector<std::string>{"Kamm/240", "Kamm/3", "Kamm/50"}));
    EXPECT_EQ(take("boxes.log"), "");
}

TEST_F(Evaluation, BlankSpeciesAskedAndNoEndsTheRun) {
    add_finds({{"Kamm", 3572351, 6025489, 240, ""}});
    auto w = open();
    // Answers the question box with No, as nobody is there to press a button. It is unset straight
    // after the run, so that later boxes are not answered by it.
    setenv("KORVAN_BOXANSWER", "7", 1);
    w->SLEART()->TEXTVALUE("");
    w->PSHFUNDPKT();
    unsetenv("KORVAN_BOXANSWER");
    // The line break inside the message is logged as visible escape characters, which keeps each
    // box on one line of the log.
    EXPECT_EQ(take("boxes.log"),
              "Fundpunktauswertung\tSie haben keine Art ausgew\xC3\xA4hlt!\\r\\nM\xC3\xB6" "chten Sie die Auswertung fortsetzen ?\t36\n");
    // The run has to stop before it creates its result table.
    EXPECT_FALSE(fs::exists(tmp / "DBCTABEL.DBF"));
}

TEST_F(Evaluation, GridSquaresDrawOneSymbolPerSquareOnlyOnOverviewMaps) {
    // The first two finds are a few units apart and share a grid square, so only the first of them
    // is drawn and copied. The third lies in another square, and the fourth is of another species.
    add_finds({{"Kamm", 3572351, 6025489, 1, ""}, {"Kamm", 3572360, 6025480, 2, ""}, {"Kamm", 3500000, 6000000, 3, ""},
               {"Erdk", 3572351, 6025489, 4, ""}});
    add_count_legend();
    auto w = open();
    w->CLEGENDE("Standard");
    // Set so that the run can be seen to clear it.
    w->CMODUS("AN");
    w->SLEART()->TEXTVALUE("Kamm");
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) {
        if (auto* q = dynamic_cast<DLGAUSQUADR*>(&d)) {
            q->RDBMTBQ4()->button()->click();
            q->CMBFA1()->CURRENTITEMNO(8);
            q->PSHOK_CONTROL()->click();
        }
    });
    w->PSHQUADRAUSW();
    DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_EQ(w->CMODUS(), "");
    // The evaluation switches the map name to KRNQUA, so a later run that needs the plain overview
    // has to set the name again.
    EXPECT_EQ(w->current_map(), "KRNQUA");
    EXPECT_EQ(w->NFARBE(), 14u);
    EXPECT_TRUE(fs::exists(tmp / "INDEX" / "Quadausw.cdx"));
    // The find of the set-up has a blank grid square: it heads the scope and is drawn and copied too.
    EXPECT_EQ(w->cad()->shown_symbols(), 3);
    // Kamm/0 is the find from SetUp, Kamm/1 stands for the shared square, and Kamm/2 is left out.
    EXPECT_EQ(result_arts(tmp / "DBCTABEL.DBF"), (std::vector<std::string>{"Kamm/0", "Kamm/1", "Kamm/3"}));
    // Only on the overview and list maps.
    w->current_map("1626");
    // The map name alone decides here: with a single sheet as the current map the evaluation shows
    // its box and goes no further.
    w->PSHQUADRAUSW();
    EXPECT_EQ(take("boxes.log"),
              "Quadrantenauswertung\tDie Quadrantauswertung erfolgt nur auf den \xC3\x9C" "bersichtskarten!\t16\n");
}

// A set made with "Datei > Neu" is written in the OEM code page while the
// species come in the program's: a code with an umlaut or a sharp s is found
// by the distribution and the grid-square evaluation as any other.
TEST_F(Evaluation, SpeciesWithUmlautsAreFoundInASetTheProgramMade) {
    ASSERT_NO_FATAL_FAILURE(kvtest::make_new_set(tmp.path(), "F", "NEU"));
    // Four codes with special characters, and Hech as a plain one that must behave the same way.
    const std::vector<std::string> codes = {"Plöt"_cp, "Mück"_cp, "Döbe"_cp, "Weiß"_cp, "Hech"};
    const std::string beside = "Plüs"_cp;   // next to "Plöt" in the OEM key order
    std::vector<Find> finds;
    // Find keeps only the pointer, which is why codes and beside are named variables that outlive
    // the list.
    for (const std::string& code : codes) finds.push_back({code.c_str(), 3572351, 6025489, 1, ""});
    finds.push_back({beside.c_str(), 3572351, 6025489, 1, ""});
    ASSERT_NO_FATAL_FAILURE(add_finds(finds, "FNEU__AV"));
    {
        // Checks the premise of the test: the new set really is marked as OEM. Otherwise the
        // searches below would succeed without any conversion. The block closes the table before
        // the window opens it.
        xbase::DbfTable t;
        ASSERT_TRUE(t.open(tmp / "DATEN" / "FNEU__AV.DBF", {}));
        EXPECT_TRUE(t.oem());
    }
    add_count_legend();
    auto w = open_set("FNEU__AV", "F");
    w->CLEGENDE("Standard");
    for (const std::string& code : codes) {
        SCOPED_TRACE(cp1252_to_utf8(code));
        // The grid-square run of the previous round leaves another map name behind; each round
        // starts from the overview.
        w->current_map("00ueber");
        w->SLEART()->TEXTVALUE(code);
        DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) {
            if (auto* m = dynamic_cast<DLGAUSMOD*>(&d)) {
                m->RDBANZAHL()->button()->click();
                m->PSHOK_CONTROL()->click();
            }
        });
        w->PSHFUNDPKT();
        // Exactly one symbol: the code is found, and its neighbour Plüs is not taken along with
        // Plöt.
        EXPECT_EQ(w->cad()->shown_symbols(), 1);
        // The code must come back in the program's code page, although the set stores it in the
        // OEM one.
        EXPECT_EQ(result_arts(tmp / "DBCTABEL.DBF"), std::vector<std::string>{code + "/1"});
        // Replaces the first hook, because the second evaluation asks with another dialog. OK
        // alone is enough here.
        DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& d) {
            if (auto* q = dynamic_cast<DLGAUSQUADR*>(&d)) q->PSHOK_CONTROL()->click();
        });
        w->PSHQUADRAUSW();
        DIALOGWINDOW::set_modal_hook(nullptr);
        EXPECT_EQ(w->cad()->shown_symbols(), 1);
        // The second evaluation must find the same single record, so both ways of searching treat
        // the special characters alike.
        EXPECT_EQ(result_arts(tmp / "DBCTABEL.DBF"), std::vector<std::string>{code + "/1"});
    }
    EXPECT_EQ(take("boxes.log"), "");
}
