// The map dialogs in-process, offscreen, on the small map set of
// tests/fixtures/karten/MAPSET.csv with pictures drawn here (1627 has none).
// A stand-in owner plays the shell (OFSKARTEN, OARTNEU, the three held,
// the child list), its entry form's server takes FIELDPUT and answers
// FIELDGET, and a stand-in complex search takes the four corner values.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/globals.h"
#include "geo/funquadr.h"
#include "maps/dlgdbcad.h"
#include "maps/dlgdbcanz.h"
#include "maps/dlgdbckom.h"
#include "maps/dlghinweis.h"
#include "maps/mapclasses.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/filespec.h"
#include "support/mapfolder.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Stands for the record behind the entry form: a plain map from field name to value. Reading a
// field that was not set inserts an empty value under its name and answers that, so a test sets
// just the fields it is about.
struct FindServer : Object {
    const char* class_name() const override { return "MAPTESTSERVER"; }
    std::map<std::string, Usual> fields;
};
struct EntryForm : Object {
    const char* class_name() const override { return "MAPTESTFORM"; }
    std::shared_ptr<FindServer> server = std::make_shared<FindServer>();
};
// Holds the last value written per corner name. A test may fill the map itself beforehand to see
// which corners a dialog leaves alone.
struct Komplex : Object {
    const char* class_name() const override { return "MAPTESTKOMPLEX"; }
    std::map<std::string, long> corners;
    // Every corner written to any complex search, kept beyond its end.
    static std::vector<std::string>& writes() {
        // One list for the whole process, names without values. A test that reads it must clear it
        // first, because earlier tests may have written corners too.
        static std::vector<std::string> w;
        return w;
    }
};
struct Shell : Object {
    const char* class_name() const override { return "MAPTESTSHELL"; }
    std::shared_ptr<FILESPEC> ofs;
    std::shared_ptr<EntryForm> form;
    // Keyed by the access name, such as "OKARTEN". The pointers are strong, so a dialog left in
    // its slot stays alive as long as the shell does.
    std::map<std::string, ObjectPtr> held;
    std::vector<ObjectPtr> children;
};

// Class definitions belong to the process and not to one test, so they are made once however many
// tests run SetUp.
void register_stand_ins() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_map_classes();
        define_class("MAPTESTSERVER")
            .method<FindServer>("FIELDGET", [](FindServer& s, const Array& a) { return s.fields[arg(a, 0).str()]; })
            .method<FindServer>("FIELDPUT", [](FindServer& s, const Array& a) { return s.fields[arg(a, 0).str()] = arg(a, 1); });
        define_class("MAPTESTFORM").access<EntryForm>("SERVER", [](EntryForm& f, const Array&) { return Usual(f.server); });
        auto& k = define_class("MAPTESTKOMPLEX");
        for (const char* n : {"NLOGK_R", "NLOGK_H", "NRUGK_R", "NRUGK_H"})
            k.assign<Komplex>(n, [n](Komplex& o, const Array& a) {
                Komplex::writes().push_back(n);
                // The cast drops fractions, so the corners compared in the tests are whole metres:
                // 3570000.6 is kept as 3570000.
                return Usual(o.corners[n] = static_cast<long>(arg(a, 0).num()));
            });
        auto& s = define_class("MAPTESTSHELL");
        s.access<Shell>("OFSKARTEN", [](Shell& o, const Array&) { return Usual(o.ofs); })
            .access<Shell>("OARTNEU", [](Shell& o, const Array&) { return o.form ? Usual(o.form) : Usual(); })
            .method<Shell>("REGISTERCHILD", [](Shell& o, const Array& a) { o.children.push_back(arg(a, 0).object()); })
            .method<Shell>("UNREGISTERCHILD", [](Shell& o, const Array& a) {
                for (auto it = o.children.begin(); it != o.children.end(); ++it)
                    if (*it == arg(a, 0).object()) {
                        // The erase makes the iterator invalid, so the loop must be left at once.
                        // One registration is removed per call.
                        o.children.erase(it);
                        break;
                    }
            });
        for (const char* n : {"OKARTEN", "OKARTENANZ", "OKARTENRECHTECK"}) {
            s.access<Shell>(n, [n](Shell& o, const Array&) { return Usual(o.held[n]); });
            s.assign<Shell>(n, [n](Shell& o, const Array& a) {
                // Assigning something that is no object empties the slot. The tests for a closed
                // dialog rely on this when they expect nullptr there.
                o.held[n] = arg(a, 0).is_object() ? arg(a, 0).object() : nullptr;
                return arg(a, 0);
            });
        }
    });
}

// A picture of a size: white with a grey frame.
struct Pick {
    // Map coordinates in metres, east then north, not pixels.
    double x, y;
    bool right = false;
    std::function<void()> before;  // runs while the pick waits, before the answer
};

// Builds a fresh folder with table, pictures and shell for each test. A test creates its dialog on
// the shell, drives it through with_picks or by calling its button methods, and reads the results
// from the dialog, the shell and the box log.
class MapDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        register_stand_ins();
        kvtest::use_map_folder(tmp.path(), errors);
        make_table("MAPSET.csv");
        kvtest::map_picture(tmp / "KARTEN" / "00ueber.BMP", 440, 380);
        for (const char* s : {"1625", "1626", "1726", "1812", "1813"}) kvtest::map_picture(tmp / "KARTEN" / (std::string(s) + ".BMP"), 400, 380);
        shell = std::make_shared<Shell>();
        shell->ofs = std::make_shared<FILESPEC>((tmp / "BSKART01.DBF").string());
        shell->form = std::make_shared<EntryForm>();
    }
    void TearDown() override {
        // The environment outlives the fixture, so the box log's variable is cleared before the
        // next test starts.
        unsetenv("KORVAN_BOXLOG");
        for (auto& o : shell->children) try_send(*o, "ENDDIALOG", {});
        // The handler must not outlast the errors vector, which dies with this fixture.
        set_error_handler({});
        // The streamed part is evaluated on failure only, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    void make_table(const std::string& csv) { ASSERT_NO_FATAL_FAILURE(kvtest::make_map_table(tmp.path(), csv)); }
    // Reads the log and deletes it, so each call answers just the boxes shown since the last one.
    // A box is one line of caption, text and a number parted by tabs, with line breaks inside the
    // text written out as \r\n. No box gives "".
    std::string boxes() {
        std::string b = kvtest::read_file(tmp / "boxes.log");
        fs::remove(tmp / "boxes.log");
        return b;
    }
    // Runs a dialog operation while the queued picks answer the control's picks in turn.
    void with_picks(MapSheetDialog& d, std::deque<Pick> picks, const std::function<void()>& run) {
        // A dialog operation does not return while a pick waits; it runs an event loop inside. The
        // timer fires in that loop and answers from there, which is why it must be started before
        // run() is called.
        QTimer timer;
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            DBCAD* c = d.cad();
            // Ticks that find no waiting pick do nothing, so the queue advances one entry per
            // question and not per tick. A dialog asking more often than there are entries would
            // wait without end, since nothing answers it any more.
            if (picks.empty() || !c || !c->picking()) return;
            Pick p = picks.front();
            picks.pop_front();
            if (p.before) p.before();
            // The hook may have ended the dialog or its pick, so the control is fetched and asked
            // again here instead of using c from above.
            if (d.cad() && d.cad()->picking()) d.cad()->answer_pick(p.x, p.y, p.right);
        });
        timer.start();
        run();
        timer.stop();
        // Entries left over mean that the dialog asked fewer times than the test expects.
        EXPECT_TRUE(picks.empty()) << picks.size() << " picks left";
    }
    static std::string picture_of(MapSheetDialog& d) {
        return d.cad() ? path_file(d.cad()->picture_file()) : "";
    }
    // The dialogs switch these seven buttons off while a pick waits, so this is how a test sees
    // that they came back, also after a cancelled pick.
    static bool all_enabled(MapSheetDialog& d) {
        for (PUSHBUTTON* b : {d.pshlinks(), d.pshrechts(), d.pshoben(), d.pshunten(), d.pshfundpkt(), d.pshmtb(), d.pshschliessen()})
            if (!b->ISENABLED()) return false;
        return true;
    }

    // Declared first and therefore destroyed last: the shell and the dialogs it still holds go
    // before the folder object does.
    kvtest::TempDir tmp;
    std::shared_ptr<Shell> shell;
    std::vector<std::string> errors;
};

// ---------------------------------------------------------------- capture

TEST_F(MapDialogs, CaptureChoosesTheSheetPicksThePointAndStoresIt) {
    auto d = DLGDBCAD::create(shell);
    ASSERT_TRUE(d->LRETURN());
    EXPECT_EQ(shell->held["OKARTEN"], d);
    ASSERT_EQ(shell->children.size(), 1u);
    EXPECT_EQ(d->slekartennr()->TEXTVALUE(), "00ueber");
    EXPECT_EQ(d->CKARTENNAME(), "");
    EXPECT_EQ(d->pshfundpkt()->CAPTION(), "Fundpkt. korrektur");

    // The first pick chooses the sheet on the overview, the second the find point on sheet 1626.
    // The second one's hook runs while that pick waits, which is the moment to look at the
    // buttons. Its fractions are cut and not rounded: 3572351.6 becomes 3572351.
    bool disabled_while_picking = false;
    with_picks(*d, {{3572351, 6025489}, {3572351.6, 6025489.2, false, [&] { disabled_while_picking = !d->pshmtb()->ISENABLED(); }}},
               [&] { d->SHOW(); });
    EXPECT_TRUE(disabled_while_picking);
    EXPECT_EQ(d->CKARTENNAME(), "1626");
    EXPECT_EQ(picture_of(*d), "1626.BMP");
    EXPECT_EQ(d->slekartennr()->TEXTVALUE(), "1626");
    EXPECT_EQ(d->slegk_r()->TEXTVALUE(), "3572351");
    EXPECT_EQ(d->slegk_h()->TEXTVALUE(), "6025489");
    EXPECT_EQ(d->cad()->shown_symbols(), 1);
    EXPECT_TRUE(all_enabled(*d));

    d->PSHSCHLIESSEN();
    auto& f = shell->form->server->fields;
    EXPECT_EQ(f["GK_R"].num(), 3572351);
    EXPECT_EQ(f["GK_H"].num(), 6025489);
    // The grid square is the first seven characters of QUA_STRING, the width of values such as
    // "1625-11".
    EXPECT_EQ(f["QUADR"].str(), QUA_STRING(3572351, 6025489).substr(0, 7));
    // Closing hides this dialog and resets its point but does not end it, so it can be shown again
    // below.
    EXPECT_FALSE(d->is_visible());
    EXPECT_EQ(d->NFUNDRW(), 0);
    EXPECT_EQ(d->slegk_r()->TEXTVALUE(), "0");

    // Shown again: straight to the find-point pick on the same sheet; a
    // cancelled pick holds no point, and storing then leaves the record alone.
    with_picks(*d, {{3572000, 6025000, true}}, [&] { d->SHOW(); });
    EXPECT_EQ(picture_of(*d), "1626.BMP");
    EXPECT_EQ(d->NFUNDRW(), 0);
    EXPECT_EQ(d->slegk_r()->TEXTVALUE(), "0");
    d->PSHSCHLIESSEN();
    EXPECT_EQ(f["GK_R"].num(), 3572351);
    EXPECT_EQ(f["QUADR"].str(), QUA_STRING(3572351, 6025489).substr(0, 7));
    EXPECT_FALSE(d->is_visible());
    EXPECT_EQ(boxes(), "");
}

TEST_F(MapDialogs, CaptureOverviewPickCancelledAndPanning) {
    auto d = DLGDBCAD::create(shell);
    // A right click on the overview pick: the overview stays, no sheet, buttons back.
    with_picks(*d, {{3572351, 6025489, true}}, [&] { d->SHOW(); });
    // The name stays empty on the overview here; it is set once a sheet has been chosen.
    EXPECT_EQ(d->CKARTENNAME(), "");
    EXPECT_EQ(picture_of(*d), "00ueber.BMP");
    EXPECT_TRUE(all_enabled(*d));
    EXPECT_FALSE(d->cad()->picking());

    // A click on no sheet is told and asked again; then sheet 1726, the find point cancelled.
    with_picks(*d, {{3600000, 6025000}, {3570000, 6015000}, {3570000, 6015000, true}}, [&] { d->PSHMTB(true); });
    // Of the three picks the first hits no sheet and brings this box, the second chooses 1726 and
    // the third, a right click, cancels the find point. The sheet stays chosen all the same.
    EXPECT_EQ(boxes(), "Kartenanzeige\tKarte nicht gefunden!\t64\n");
    EXPECT_EQ(d->CKARTENNAME(), "1726");
    const ViewWindow v = d->shown_window();
    // The window shows 323 pixels of 32 m, which is 10336 m, less than the width of the sheet's
    // picture.
    EXPECT_NEAR(v.right - v.left, 323 * 32, 1e-6);

    // 1726 lies at the east edge of the set: nothing changes.
    d->PSHRECHTS();
    EXPECT_EQ(boxes(), "Kartenanzeige\tKarte nicht gefunden!\t64\n");
    EXPECT_EQ(d->CKARTENNAME(), "1726");
    EXPECT_EQ(d->slekartennr()->TEXTVALUE(), "1726");
    // Up to 1626, right to 1627 (no picture): told, 1626 stays.
    d->PSHOBEN();
    EXPECT_EQ(d->CKARTENNAME(), "1626");
    EXPECT_EQ(picture_of(*d), "1626.BMP");
    d->PSHRECHTS();
    EXPECT_EQ(boxes(), "Kartenanzeige\tKarte nicht gefunden!\t64\n");
    EXPECT_EQ(d->slekartennr()->TEXTVALUE(), "1626");
}

TEST_F(MapDialogs, CaptureStartedWithAPoint) {
    // With a point given, the sheet is found from it at creation, so neither SHOW nor a pick is
    // needed.
    auto d = DLGDBCAD::create(shell, true, 3570000, 6015000);
    EXPECT_TRUE(d->LRETURN());
    EXPECT_EQ(d->CKARTENNAME(), "1726");
    EXPECT_EQ(d->slegk_r()->TEXTVALUE(), "3570000");
    EXPECT_EQ(picture_of(*d), "1726.BMP");

    // This point lies on 1627, which has no picture. The dialog reports failure through LRETURN
    // but still takes the OKARTEN slot.
    auto missing = DLGDBCAD::create(shell, true, 3580000, 6025000);
    EXPECT_FALSE(missing->LRETURN());
    EXPECT_EQ(boxes(), "Kartenanzeige\tKarte 1627 nicht gefunden!\\r\\nAbbrechen mit rechter Maustaste!\t64\n");
    // The newer dialog took the slot and ended the older one.
    EXPECT_EQ(shell->held["OKARTEN"], missing);
    EXPECT_FALSE(d->is_open());
}

TEST_F(MapDialogs, CaptureWithoutOverviewStartsNoPick) {
    make_table("BSKART01.csv");
    // This table replaces the one from SetUp and must be in place before the dialog is created,
    // because the overview is looked up at creation.
    auto d = DLGDBCAD::create(shell);
    EXPECT_FALSE(d->LRETURN());
    // The literal is split after \x9C because the b that follows is a hex digit and would be read
    // as part of the escape. The box log is UTF-8, while control captions are compared in code
    // page 1252.
    EXPECT_EQ(boxes(), "Kartenanzeige\t\xC3\x9C" "bersichtskarte nicht gefunden!\t64\n");
    d->SHOW();  // returns at once: no pick waits
    EXPECT_FALSE(d->cad()->picking());
    // Without a map both buttons return without a box and without starting a pick.
    d->PSHLINKS();
    d->PSHMTB();
    EXPECT_EQ(boxes(), "");
}

// ---------------------------------------------------------------- display

TEST_F(MapDialogs, DisplayShowsTheSheetOfTheGridSquare) {
    // The fields are set before create, since the dialog reads the record and draws the map while
    // it is being created.
    auto& f = shell->form->server->fields;
    f["GK_R"] = Usual(3570000);
    f["GK_H"] = Usual(6025000);
    // The sheet follows from the grid square and not from the position: 3570000 lies east of the
    // picture of 1625, which ends at 3565968. That is why the window below sticks to the right
    // edge.
    f["QUADR"] = Usual("1625-11");
    auto d = DLGDBCANZ::create(shell);
    EXPECT_EQ(d->CAPTION(), "Fundpunktanzeige");
    EXPECT_FALSE(d->pshmtb()->ISENABLED());
    EXPECT_EQ(d->pshschliessen()->CAPTION(), "Schliessen");
    EXPECT_EQ(picture_of(*d), "1625.BMP");
    EXPECT_EQ(d->cad()->shown_symbols(), 1);
    EXPECT_EQ(d->slegk_r()->TEXTVALUE(), "3570000");
    // The picture of 1625 spans 3553200..3565968 east, 6030720..6018592 north; its
    // window 323 x 251 pixels of 32 m keeps to the right edge, centred in the north.
    const ViewWindow v = d->shown_window();
    // 323 x 32 is 10336 m, so the left edge is 3555632. Half the height is 251 x 16, or 4016 m,
    // which gives 6029016 to 6020984 and stays inside the picture, so the north needs no shift.
    EXPECT_DOUBLE_EQ(v.left, 3565968 - 323 * 32);
    EXPECT_DOUBLE_EQ(v.right, 3565968);
    EXPECT_DOUBLE_EQ(v.top, 6025000 + 251 * 16);
    EXPECT_DOUBLE_EQ(v.bottom, 6025000 - 251 * 16);
    // Panning as in the other dialogs.
    d->PSHRECHTS();
    EXPECT_EQ(picture_of(*d), "1626.BMP");
    EXPECT_EQ(boxes(), "");
}

TEST_F(MapDialogs, DisplayOfASheetWithoutPictureFallsBackToTheOverview) {
    auto& f = shell->form->server->fields;
    f["GK_R"] = Usual(3580000);
    f["GK_H"] = Usual(6025000);
    f["QUADR"] = Usual("1627-22");
    auto d = DLGDBCANZ::create(shell);
    EXPECT_EQ(boxes(), "Kartenanzeige\tKarte 1627 nicht gefunden!\t64\n");
    EXPECT_EQ(picture_of(*d), "00ueber.BMP");
    EXPECT_EQ(d->cad()->shown_symbols(), 1);
    // The symbol at scale 50: its black circle of radius 35 x 50 x 10 m around the point.
    const QImage img = d->cad()->grab_picture();
    double px = 3580000, py = 6025000;
    // Converts in place: px and py go in as metres and come out as picture pixels.
    d->cad()->calibration().to_picture(px, py);
    // 17500 m at 550 m per overview pixel is a radius of about 31.8 pixels.
    const double r = 35.0 * 50 * 10 / 550;
    // Searches five by five pixels and accepts any dark grey, so rounding and smoothed edges do
    // not decide the result.
    auto black_near = [&](double x, double y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = img.pixelColor(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
                if (c.red() < 60 && c.green() < 60 && c.blue() < 60) return true;
            }
        return false;
    };
    // The picture position counts from 1 and QImage from 0, hence the minus one. The circle is met
    // at its east and north points.
    EXPECT_TRUE(black_near(px - 1 + r, py - 1));
    EXPECT_TRUE(black_near(px - 1, py - 1 - r));
    // Half the radius along both axes is about 22.5 pixels from the centre, inside the ring, so
    // black here would mean a filled disc.
    EXPECT_FALSE(black_near(px - 1 + r / 2, py - 1 - r / 2));
}

TEST_F(MapDialogs, DisplayTwiceKeepsOneAndClosingLeavesNoHolder) {
    auto first = DLGDBCANZ::create(shell);
    // The record is empty in this test, so whatever box comes up is thrown away and not compared.
    boxes();
    auto second = DLGDBCANZ::create(shell);
    boxes();
    EXPECT_FALSE(first->is_open());
    ASSERT_EQ(shell->children.size(), 1u);
    EXPECT_EQ(shell->children[0], second);
    EXPECT_EQ(shell->held["OKARTENANZ"], second);
    second->PSHSCHLIESSEN();
    EXPECT_TRUE(shell->children.empty());
    EXPECT_EQ(shell->held["OKARTENANZ"], nullptr);
    // Unlike the capture dialog, which is hidden, this one ends on closing and leaves both the
    // child list and its slot.
    EXPECT_FALSE(second->is_open());
}

// ---------------------------------------------------------------- rectangle

TEST_F(MapDialogs, RectangleHandsTheCornersOverAsClicked) {
    auto komplex = std::make_shared<Komplex>();
    auto d = DLGDBCKOM::create(shell, komplex);
    d->SHOW();
    EXPECT_EQ(d->CAPTION(), "Koordinatenerfassung");
    EXPECT_EQ(d->frm2()->CAPTION(), "Eckpunkte");
    EXPECT_EQ(d->pshfundpkt()->CAPTION(), "Koord.-Quadrat");
    EXPECT_FALSE(d->cad()->picking());
    EXPECT_EQ(picture_of(*d), "00ueber.BMP");
    // Marker values for the second corner. They must still be there while the second pick waits,
    // which shows that the first click writes the first corner alone and at once.
    komplex->corners = {{"NRUGK_R", 1}, {"NRUGK_H", 2}};
    std::map<std::string, long> after_first;
    with_picks(*d, {{3570000.6, 6025000.2}, {3575000.9, 6019000.1, false, [&] { after_first = komplex->corners; }}},
               [&] { d->PSHFUNDPKT(); });
    EXPECT_EQ(after_first, (std::map<std::string, long>{{"NLOGK_R", 3570000}, {"NLOGK_H", 6025000}, {"NRUGK_R", 1}, {"NRUGK_H", 2}}));
    EXPECT_EQ(komplex->corners,
              (std::map<std::string, long>{{"NLOGK_R", 3570000}, {"NLOGK_H", 6025000}, {"NRUGK_R", 3575000}, {"NRUGK_H", 6019000}}));
    EXPECT_EQ(d->slegk_r()->TEXTVALUE(), "3575000");
    EXPECT_TRUE(all_enabled(*d));
    // Right, then left: nothing is swapped.
    with_picks(*d, {{3575000, 6019000}, {3570000, 6025000}}, [&] { d->PSHFUNDPKT(); });
    EXPECT_EQ(komplex->corners["NLOGK_R"], 3575000);
    EXPECT_EQ(komplex->corners["NRUGK_R"], 3570000);
    // "Koord. speichern" only closes, and leaves no holder.
    d->PSHSCHLIESSEN();
    EXPECT_FALSE(d->is_open());
    EXPECT_TRUE(shell->children.empty());
    EXPECT_EQ(shell->held["OKARTENRECHTECK"], nullptr);
    EXPECT_EQ(boxes(), "");
}

TEST_F(MapDialogs, RectangleOverviewToggle) {
    auto d = DLGDBCKOM::create(shell, nullptr);
    d->SHOW();
    // On the overview the button asks for a sheet; on a sheet it goes back to the overview without
    // a pick, as the next press shows. Its caption names what the next press does.
    with_picks(*d, {{3572351, 6025489}}, [&] { d->PSHMTB(); });
    EXPECT_EQ(d->CKARTENNAME(), "1626");
    EXPECT_EQ(d->pshmtb()->CAPTION(), "\xDC" "bersichtskarte");
    EXPECT_EQ(picture_of(*d), "1626.BMP");
    d->PSHMTB();
    EXPECT_EQ(d->CKARTENNAME(), "00ueber");
    EXPECT_EQ(d->pshmtb()->CAPTION(), "Karte ausw\xE4hlen");
    EXPECT_EQ(picture_of(*d), "00ueber.BMP");
    // A sheet without picture: told, and the overview is shown zoomed around the point.
    with_picks(*d, {{3580000, 6025000}}, [&] { d->PSHMTB(); });
    EXPECT_EQ(boxes(), "Kartenanzeige\tKarte 1627 nicht gefunden!\t64\n");
    EXPECT_EQ(d->CKARTENNAME(), "00ueber");
    EXPECT_EQ(picture_of(*d), "00ueber.BMP");
    const ViewWindow v = d->shown_window();
    EXPECT_LT(v.left, 3580000);
    EXPECT_GT(v.right, 3580000);
}

TEST_F(MapDialogs, RectangleWhoseComplexSearchWentAwayWritesNothing) {
    auto komplex = std::make_shared<Komplex>();
    // Tells whether the dialog keeps the complex search alive. It expires during the first pick
    // only if the dialog holds no strong reference.
    std::weak_ptr<Komplex> gone = komplex;
    auto d = DLGDBCKOM::create(shell, komplex);
    d->SHOW();
    Komplex::writes().clear();
    // The hook drops the last strong reference before the first corner is answered. The second
    // corner is still asked for, and the operation ends normally with the buttons back on.
    with_picks(*d, {{3570000, 6025000, false, [&] { komplex.reset(); }}, {3575000, 6019000}}, [&] { d->PSHFUNDPKT(); });
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(Komplex::writes().empty());
    EXPECT_TRUE(all_enabled(*d));
}

TEST_F(MapDialogs, RectangleEndedDuringThePick) {
    auto d = DLGDBCKOM::create(shell, nullptr);
    d->SHOW();
    with_picks(*d, {{3570000, 6025000, false, [&] {
                        // Drops the shell's references first; the local d keeps the dialog object
                        // alive while PSHFUNDPKT is still running inside it.
                        shell->children.clear();
                        d->ENDDIALOG();
                    }}},
               [&] { d->PSHFUNDPKT(); });
    EXPECT_FALSE(d->is_open());
}

// ---------------------------------------------------------------- notice

TEST_F(MapDialogs, NoticeKeepsItsCaptionUnlessGiven) {
    auto a = std::make_shared<DLGHINWEIS>(nullptr, "Bitte warten!");
    EXPECT_EQ(a->CAPTION(), "Kartenanzeige");
    EXPECT_EQ(a->text_control()->CAPTION(), "Bitte warten!");
    // The third argument replaces the default caption that the first notice kept.
    auto b = std::make_shared<DLGHINWEIS>(nullptr, "Bitte warten!", "Quadrantenauswertung");
    b->SHOW();
    EXPECT_EQ(b->CAPTION(), "Quadrantenauswertung");
    // SHOW has already returned here, so the notice is not modal and the caller can go on working
    // behind it.
    EXPECT_TRUE(b->is_visible());
    b->ENDDIALOG();
    // Ends a notice that was never shown, which must work as well.
    a->DESTROY();
}

} // namespace
