// Owner-drawn controls: the custom control's events, scroll bars, spinners,
// drawing on a canvas, and the data browser with the data window's table view.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include "platform/gui/customcontrol.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawlist.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/spinner.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Sends the event at once, past the event queue. The held buttons are those after the event: a
// press includes its own button, a release no longer does, and a move names no button but may have
// some held. Positions are Qt's, with y growing downwards from the widget's top.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent ev(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// Shown at a fixed size, because the tests work out pixel positions from it. The caller ends it
// with DESTROY.
std::shared_ptr<DIALOGWINDOW> dialog(int w = 300, int h = 200) {
    auto d = std::make_shared<DIALOGWINDOW>(nullptr, "TEST", false);
    d->HANDLE()->resize(w, h);
    d->SHOW();
    return d;
}

// Records the events its DISPATCH hands on.
class Recorder : public CUSTOMCONTROL {
public:
    using CUSTOMCONTROL::CUSTOMCONTROL;
    long DISPATCH(EVENT& e) override {
        if (e.MESSAGE() == WM_USER + 6) log.push_back("posted " + std::to_string(e.WPARAM()));
        // Asks for all keys, Tab included, which would otherwise move the focus on. The answer is
        // returned without calling the base class, so nothing there can replace it.
        if (e.MESSAGE() == WM_GETDLGCODE) {
            EVENTRETURNVALUE = DLGC_WANTALLKEYS;
            return EVENTRETURNVALUE;
        }
        return CUSTOMCONTROL::DISPATCH(e);
    }
    void KEYDOWN(KEYEVENT& e) override { log.push_back("keydown " + std::to_string(e.KEYCODE())); }
    void KEYUP(KEYEVENT& e) override { log.push_back("keyup " + std::to_string(e.KEYCODE())); }
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override { log.push_back("down " + pos(e)); }
    void MOUSEBUTTONUP(MOUSEEVENT& e) override { log.push_back("up " + pos(e)); }
    void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) override { log.push_back("double " + pos(e)); }
    void MOUSEDRAG(MOUSEEVENT& e) override { log.push_back("drag " + pos(e)); }
    void MOUSEMOVE(MOUSEEVENT& e) override { log.push_back("move " + pos(e)); }
    // Logged as type and then position, so "vscroll 1 10" is type 1 at position 10.
    void VERTICALSCROLL(SCROLLEVENT& e) override {
        log.push_back("vscroll " + std::to_string(e.TYPE()) + " " + std::to_string(e.POSITION()));
    }
    void EXPOSE(EVENT& e) override {
        // Filled in the painter's own coordinates, where 0,0 is the top left corner of the widget,
        // unlike the canvas coordinates in the events.
        if (painter()) painter()->fillRect(QRect(0, 0, 5, 5), Qt::red);
        if (auto* x = dynamic_cast<EXPOSEEVENT*>(&e)) exposed = x->EXPOSEDAREA();
    }
    static std::string pos(MOUSEEVENT& e) { return std::to_string(e.POSITION().x) + "," + std::to_string(e.POSITION().y); }
    std::vector<std::string> log;
    BOUNDINGBOX exposed;
};

// Opens the scroll bar's style option (protected in Qt) to find its thumb.
struct OpenScrollBar : QScrollBar {
    using QScrollBar::initStyleOption;
};
// Computed from the bar's present range and value, so the result holds only until the thumb moves
// and has to be taken anew after that.
QRect thumb_rect(QScrollBar* sb) {
    QStyleOptionSlider opt;
    static_cast<OpenScrollBar*>(sb)->initStyleOption(&opt);
    return sb->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, sb);
}

} // namespace

TEST(CustomControl, EventsReachTheirMethodsInCanvasCoordinates) {
    auto d = dialog();
    auto c = std::make_shared<Recorder>(d.get(), 10, POINT{10, 10}, DIMENSION{100, 80});
    QWidget* w = c->HANDLE();
    ASSERT_TRUE(w);
    c->SETFOCUS();
    kvtest::key(w, Qt::Key_Down);
    // WM_GETDLGCODE answered through DISPATCH: the control keeps Tab.
    kvtest::key(w, Qt::Key_Tab);
    // The control is 80 high and canvas coordinates count from the bottom: widget y 70 is logged
    // as 10, and the later move at y 20 as 60.
    mouse(w, QEvent::MouseButtonPress, {5, 70}, Qt::LeftButton, Qt::LeftButton);
    // A move with the left button held arrives as a drag; the one further down without a button
    // arrives as a plain move.
    mouse(w, QEvent::MouseMove, {6, 70}, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, {6, 70}, Qt::LeftButton, Qt::NoButton);
    mouse(w, QEvent::MouseButtonDblClick, {6, 70}, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, {7, 20}, Qt::NoButton, Qt::NoButton);
    // A posted message waits in the queue, so the count is still 0 on the next line and the entry
    // comes last, after everything that was sent directly.
    gui::post_message(c.get(), WM_USER + 6, 7);
    EXPECT_EQ(std::count(c->log.begin(), c->log.end(), "posted 7"), 0);
    QApplication::processEvents();
    // Key codes are those of Win32: 40 is the Down arrow and 9 is Tab. Each key call gives a press
    // and a release.
    const std::vector<std::string> want = {"keydown 40", "keyup 40", "keydown 9", "keyup 9", "down 5,10",
                                           "drag 6,10", "up 6,10", "double 6,10", "move 7,60", "posted 7"};
    std::vector<std::string> got;
    for (const auto& l : c->log)
        if (l.rfind("vscroll", 0) != 0) got.push_back(l);
    EXPECT_EQ(got, want);

    c->POINTER(std::make_shared<POINTER>(6));
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    // Painting goes through EXPOSE with the painter and the area.
    QImage img = w->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(c->exposed, (BOUNDINGBOX{{0, 0}, {100, 80}}));
    d->DESTROY();
}

TEST(CustomControl, ScrollBarReportsTheLibrarysTypes) {
    auto d = dialog();
    auto c = std::make_shared<Recorder>(d.get(), 10, POINT{10, 0}, DIMENSION{100, 200});
    // The bar belongs to the custom control, so its scroll events arrive there and end up in that
    // control's log.
    auto bar = std::make_shared<VERTICALSCROLLBAR>(c.get(), 1, POINT{84, 0}, DIMENSION{16, 200});
    bar->RANGE(0, 100);
    bar->PAGESIZE(10);
    bar->UNITSIZE(1);
    bar->THUMBPOSITION(0);
    QScrollBar* sb = bar->bar();
    ASSERT_TRUE(sb);
    const QRect thumb = thumb_rect(sb);
    ASSERT_TRUE(thumb.isValid());
    // Below the thumb: a page down.
    const QPoint below(thumb.center().x(), thumb.bottom() + 20);
    mouse(sb, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
    mouse(sb, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    ASSERT_FALSE(c->log.empty());
    EXPECT_EQ(c->log.front(), "vscroll 1 10");
    EXPECT_EQ(bar->THUMBPOSITION(), 10);

    c->log.clear();
    // The page step has moved the thumb, and a press at its old centre could miss it.
    const QRect t = thumb_rect(sb);
    mouse(sb, QEvent::MouseButtonPress, t.center(), Qt::LeftButton, Qt::LeftButton);
    mouse(sb, QEvent::MouseMove, t.center() + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    mouse(sb, QEvent::MouseMove, t.center() + QPoint(0, 60), Qt::NoButton, Qt::LeftButton);
    mouse(sb, QEvent::MouseButtonRelease, t.center() + QPoint(0, 60), Qt::LeftButton, Qt::NoButton);
    ASSERT_GE(c->log.size(), 3u);
    // While the thumb is dragged each report has type 3; the release ends the series with one
    // report of type 0 that carries the final value.
    for (std::size_t i = 0; i + 1 < c->log.size(); ++i) EXPECT_EQ(c->log[i].rfind("vscroll 3 ", 0), 0u) << c->log[i];
    EXPECT_EQ(c->log.back(), "vscroll 0 " + std::to_string(sb->value()));
    EXPECT_GT(sb->value(), 10);
    // A test's plain event carries type and position in WPARAM.
    c->log.clear();
    // The low word is the type and the high word the position, hence 5 and 3 in the log.
    gui::send_message(c.get(), WM_VSCROLL, MAKEWPARAM(5, 3));
    EXPECT_EQ(c->log, (std::vector<std::string>{"vscroll 5 3"}));
    d->DESTROY();
}

namespace {
class StepWatch : public DIALOGWINDOW {
public:
    StepWatch() : DIALOGWINDOW(nullptr, "STEPS", false) {}
    long DISPATCH(EVENT& e) override {
        // Picks the spinner's events out by their class, whatever their message number, and notes
        // the position before the base class acts on it.
        if (auto* s = dynamic_cast<SPINNEREVENT*>(&e)) steps.push_back(s->POSITION());
        return DIALOGWINDOW::DISPATCH(e);
    }
    std::vector<long> steps;
};
class SeenSpinner : public VERTICALSPINNER {
public:
    using VERTICALSPINNER::VERTICALSPINNER;
    long DISPATCH(EVENT& e) override {
        // Shows that setting POSITION passes through DISPATCH as a message, with the new position
        // in LPARAM.
        if (e.MESSAGE() == UDM_SETPOS) seen.push_back(e.LPARAM());
        return VERTICALSPINNER::DISPATCH(e);
    }
    std::vector<long> seen;
};
} // namespace

TEST(Spinner, StepsThroughItsRangeFromArrowsAndTheClientsKeys) {
    struct Case {
        long style;
        std::vector<long> after_ups;  // positions after four Up keys from 1 in range 1..3
    };
    // From 1 in the range 1 to 3, a wrapping spinner goes 2, 3, 1, 2; without UDS_WRAP it stops at
    // the end and stays at 3.
    for (const Case& k : {Case{UDS_ARROWKEYS | UDS_WRAP, {2, 3, 1, 2}}, Case{UDS_ARROWKEYS, {2, 3, 3, 3}}}) {
        auto d = std::make_shared<StepWatch>();
        d->HANDLE()->resize(200, 100);
        d->SHOW();
        auto edit = std::make_shared<SINGLELINEEDIT>(d.get(), 100, POINT{10, 50}, DIMENSION{80, 22});
        auto spin = std::make_shared<SeenSpinner>(d.get(), 9999, POINT{90, 50}, DIMENSION{16, 22}, k.style);
        // Makes the edit the spinner's client. The Up keys below are sent to the edit, never to
        // the spinner itself.
        spin->CLIENT(edit);
        spin->RANGE(1, 3);
        spin->POSITION(1);
        // The one assignment gives exactly one message; neither CLIENT nor RANGE adds another.
        EXPECT_EQ(spin->seen, (std::vector<long>{1}));
        std::vector<long> got;
        for (int i = 0; i < 4; ++i) {
            kvtest::key(edit->HANDLE(), Qt::Key_Up);
            got.push_back(spin->POSITION());
        }
        EXPECT_EQ(got, k.after_ups);
        // Each real step reached the owner with the new position; none at a fixed end.
        std::vector<long> moved;
        // Starts at the position set above, so the expected steps are the positions that differ
        // from the one before: 2, 3, 3, 3 leaves 2 and 3, while the wrapping run keeps all four.
        long last = 1;
        for (long p : got)
            if (p != last) moved.push_back(last = p);
        EXPECT_EQ(d->steps, moved);
        // The last position is 2 or 3, so a step down stays inside the range in both cases.
        spin->step(-1);
        EXPECT_EQ(spin->POSITION(), got.back() - 1);
        // A position beyond the range is held at its end.
        spin->POSITION(99);
        EXPECT_EQ(spin->POSITION(), 3);
        d->DESTROY();
    }
}

TEST(Canvas, LinesLeaveOutTheirEndAndTheNullPenOnlyMoves) {
    auto d = dialog(40, 30);
    DrawList* dl = DrawList::of(*d);
    ASSERT_TRUE(dl);
    // Only the address is used, as the mark of who drew an item; the value plays no part.
    int drawer = 0;
    const PEN none(COLOR(255, 255, 255), LINENULL, 1), black(COLOR(0, 0, 0), LINESOLID, 1);
    auto draw = [&] {
        // Drops what this drawer had in the list, so drawing again replaces the picture. That is
        // why the second draw leaves two items and not four.
        dl->BEGIN(&drawer);
        dl->MOVETO({5, 20});
        // Paints nothing but moves the position from 5,20 to 0,0, where the black line then
        // starts. It is still kept as an item; MOVETO is not.
        dl->LINETO(&drawer, {0, 0}, none);
        dl->LINETO(&drawer, {10, 0}, black);
    };
    draw();
    EXPECT_EQ(dl->position(), (POINT{10, 0}));
    QImage img = d->HANDLE()->grab().toImage();
    // Canvas y 0 is the lowest row of pixels, so the black line lies in the image's last row, from
    // x 0 to 9 with 10 left out.
    const int bottom = img.height() - 1;
    for (int x = 0; x <= 9; ++x) EXPECT_EQ(img.pixelColor(x, bottom), QColor(Qt::black)) << x;
    EXPECT_NE(img.pixelColor(10, bottom), QColor(Qt::black));
    // The rows above cover the path of the null pen's line, where no black may show.
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_NE(img.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
    draw();
    EXPECT_EQ(dl->items().size(), 2u);
    d->DESTROY();
}

// ---- the data browser and the table view

namespace {

class BrowseForm : public DATAWINDOW {
public:
    explicit BrowseForm(ObjectPtr owner) : DATAWINDOW(owner, "BROWSEFORM") {
        // The control's name matches a field of the server, which links the two when the form is
        // given the server.
        name = std::make_shared<SINGLELINEEDIT>(this, 100, POINT{10, 200}, DIMENSION{150, 22}, 0, make_hyperlabel("NAME"));
    }
    const char* class_name() const override { return "BROWSEFORM"; }
    // Draws a red square on the surface at each expose, as the tab control does.
    void EXPOSE(EVENT&) override {
        ++exposes;
        // Draws into the surface's list, not the form's. BEGIN clears the earlier square first, so
        // however often EXPOSE comes, one item remains.
        if (DrawList* dl = DrawList::of(*SURFACE())) {
            dl->BEGIN(this);
            dl->RECTANGLE(this, {{0, 0}, {8, 8}}, PEN(COLOR(255, 0, 0), LINENULL, 1), BRUSH(COLOR(255, 0, 0)));
        }
    }
    std::shared_ptr<SINGLELINEEDIT> name;
    int exposes = 0;
};

struct BrowseTest : ::testing::Test {
    void SetUp() override {
        path = (dir / "PERSONEN.DBF").string();
        ASSERT_TRUE(DBCREATE(path, Array{Array{"NAME", "C", 20, 0}, Array{"ORT", "C", 20, 0}}, "DBFCDX"));
        {
            DBSERVER s(path, false, false, "DBFCDX");
            const char* rows[][2] = {{"Meier", "Bonn"}, {"Schulz", "Kiel"}, {"Wagner", "Jena"}};
            for (auto& r : rows) {
                s.APPEND();
                s.FIELDPUT("NAME", Usual(r[0]));
                s.FIELDPUT("ORT", Usual(r[1]));
            }
            // Closed before the server below opens the same file for the tests.
            s.CLOSE();
        }
        shell = std::make_shared<SHELLWINDOW>();
        shell->SHOW();
        shell->HANDLE()->resize(800, 600);
        server = std::make_shared<DBSERVER>(path, true, false, "DBFCDX");
        server->GOTOP();
    }
    void TearDown() override {
        if (server) server->CLOSE();
        shell->DESTROY();
    }
    // Declared first and so destroyed last, after the server that has files open in it.
    kvtest::TempDir dir;
    std::string path;
    std::shared_ptr<SHELLWINDOW> shell;
    std::shared_ptr<DBSERVER> server;
};

} // namespace

TEST_F(BrowseTest, TableViewShowsTheRecordsAndTakesTheMoves) {
    auto form = std::make_shared<BrowseForm>(shell);
    form->SHOW();
    form->HANDLE()->resize(500, 400);
    form->USE(server);
    // The browser is made only when the table view is first asked for.
    EXPECT_EQ(form->BROWSER(), nullptr);
    form->VIEWTABLE();
    EXPECT_EQ(form->CURRENTVIEW(), Symbol("BROWSEVIEW"));
    DATABROWSER* b = form->browser();
    ASSERT_TRUE(b);
    EXPECT_EQ(form->BROWSER().get(), b);
    EXPECT_TRUE(b->HANDLE()->isVisible());
    EXPECT_FALSE(form->SURFACE()->HANDLE()->isVisible());
    // The browser is no control of the form.
    EXPECT_EQ(form->CONTROLS().size(), 1u);
    EXPECT_EQ(b->OWNER(), ObjectPtr(form));

    DATABROWSER::Page pg = b->page();
    EXPECT_EQ(pg.headings, (std::vector<std::string>{"NAME", "ORT"}));
    ASSERT_EQ(pg.rows.size(), 3u);
    EXPECT_EQ(pg.rows[1], (std::vector<std::string>{"Schulz", "Kiel"}));
    // Rows of the page count from 0 and records from 1, so record 2 is row 1 in the checks that
    // follow.
    EXPECT_EQ(pg.current, 0);

    EXPECT_TRUE(form->SKIPNEXT());
    EXPECT_EQ(server->RECNO(), 2);
    EXPECT_EQ(b->page().current, 1);
    // The keys move the server; past the end it stays on the last record.
    kvtest::key(b->HANDLE(), Qt::Key_Down);
    kvtest::key(b->HANDLE(), Qt::Key_Down);
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_EQ(b->page().current, 2);
    kvtest::key(b->HANDLE(), Qt::Key_Home);
    EXPECT_EQ(server->RECNO(), 1);
    // A click on a row makes it the current record; the page stays as it was.
    const int y = b->heading_height() + b->row_height() * 2 + 2;
    mouse(b->HANDLE(), QEvent::MouseButtonPress, {20, y}, Qt::LeftButton, Qt::LeftButton);
    mouse(b->HANDLE(), QEvent::MouseButtonRelease, {20, y}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(server->RECNO(), 3);
    EXPECT_EQ(b->page().current, 2);
    // The star marks the current row.
    EXPECT_EQ(b->snap_lines(),
              (std::vector<std::string>{"browser \"NAME\" \"ORT\"", "row 1 \"Meier\" \"Bonn\"", "row 2 \"Schulz\" \"Kiel\"",
                                        "row 3* \"Wagner\" \"Jena\""}));

    form->VIEWFORM();
    EXPECT_EQ(form->CURRENTVIEW(), Symbol("FORMVIEW"));
    EXPECT_TRUE(form->SURFACE()->HANDLE()->isVisible());
    EXPECT_FALSE(b->HANDLE()->isVisible());
    // Returning to the form fills its controls from the record the browser was left on.
    EXPECT_EQ(form->name->TEXTVALUE(), "Wagner");
    // Back in the form the moves are the form's again.
    form->SKIPPREVIOUS();
    EXPECT_EQ(server->RECNO(), 2);
    EXPECT_EQ(form->name->TEXTVALUE(), "Schulz");
    form->DESTROY();
}

TEST_F(BrowseTest, SurfacePaintRaisesExposeAndPaintsWhatItDrew) {
    auto form = std::make_shared<BrowseForm>(shell);
    form->SHOW();
    form->HANDLE()->resize(300, 200);
    QWidget* s = form->SURFACE()->HANDLE();
    // One grab is enough: the paint raises EXPOSE first and then paints what that drew, so the
    // square shows in the same image.
    QImage img = s->grab().toImage();
    EXPECT_GE(form->exposes, 1);
    // The square spans 0 to 8 from the bottom left corner, and this pixel lies inside it.
    EXPECT_EQ(img.pixelColor(2, img.height() - 2), QColor(Qt::red));
    EXPECT_EQ(DrawList::of(*form->SURFACE())->items().size(), 1u);
    form->DESTROY();
}
