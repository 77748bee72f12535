// Picks on the map control: buttons, Escape, a second pick, and the owning
// dialog ended while a pick waits.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/cad/dbcad.h"
#include "platform/gui/dialogwindow.h"

using namespace kv;

namespace {

// Checks how a waiting pick ends and what it leaves in the caller's variables. devgetpoint does
// not return until the pick is over, running an event loop meanwhile, so each test queues its
// action with a zero timer first and the action then runs inside the wait. MapDialog provides a
// shown dialog with a calibrated map at 10 metres a pixel. The outcome is read from the
// coordinates and from devlastkey: 13 for an accepted point, 27 otherwise.
struct MapDialog {
    std::shared_ptr<DIALOGWINDOW> dlg = std::make_shared<DIALOGWINDOW>();
    std::shared_ptr<DBCAD> cad;
    MapDialog() {
        dlg->HANDLE()->resize(420, 320);
        cad = std::make_shared<DBCAD>(dlg.get(), 200, POINT{10, 10}, DIMENSION{400, 300});
        dlg->SHOW();
        cad->devdisplayxy(1000, 800);
        cad->devcalibrate(1, 1, 3500000, 6010000, 1001, 801, 3510000, 6002000);
        cad->devoverview();
    }
    // The press alone ends a pick, so no release is sent. sendEvent delivers it before returning.
    void click(Qt::MouseButton b) {
        QWidget* c = cad->canvas();
        QPointF at(c->width() / 2.0, c->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, c->mapToGlobal(at), b, b, Qt::NoModifier);
        QApplication::sendEvent(c, &press);
    }
};

} // namespace

TEST(CadPick, ButtonsAndKeysEndThePick) {
    struct Case {
        const char* name;
        std::function<void(MapDialog&)> act;
        long key;
        // A right click ends with the same key as Escape but still delivers its point, so a caller
        // can't tell from key 27 whether the coordinates changed.
        bool moved;
    } cases[] = {
        {"left button", [](MapDialog& m) { m.click(Qt::LeftButton); }, 13, true},
        {"right button", [](MapDialog& m) { m.click(Qt::RightButton); }, 27, true},
        {"escape", [](MapDialog& m) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(m.cad->canvas(), &esc);
         }, 27, false},
        {"hidden", [](MapDialog& m) { m.dlg->HANDLE()->hide(); }, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapDialog m;
        std::string prompt;
        QTimer::singleShot(0, [&] {
            // The prompt has to be read during the wait, because it is empty again once the pick
            // returns.
            prompt = m.cad->prompt();
            c.act(m);
        });
        // Start values no click could yield, so an untouched variable can be recognised.
        double x = 1, y = 2;
        m.cad->devgetpoint("Karte ausw\xe4hlen: ", x, y);
        EXPECT_EQ(prompt, "Karte ausw\xe4hlen: ");
        EXPECT_EQ(m.cad->prompt(), "");
        EXPECT_EQ(m.cad->devlastkey(), c.key);
        if (c.moved) {
            // The middle of the widget shows the middle of the picture.
            EXPECT_NEAR(x, 3505000, 20);
            EXPECT_NEAR(y, 6006000, 20);
        } else {
            EXPECT_EQ(x, 1);
            EXPECT_EQ(y, 2);
        }
    }
}

TEST(CadPick, ScriptAnswerAndSecondPick) {
    MapDialog m;
    double x2 = 5, y2 = 6;
    long second_key = 0;
    QTimer::singleShot(0, [&] {
        // A pick started while another waits returns at once with key 27 and its variables
        // unchanged. Its key is saved here because the first pick later overwrites devlastkey with
        // 13.
        m.cad->devgetpointdrag("Zweite Ecke", x2, y2, 3503000, 6008000, 2);
        second_key = m.cad->devlastkey();
        EXPECT_TRUE(m.cad->answer_pick(3504321.5, 6005432.25, false));
    });
    double x = 0, y = 0;
    m.cad->devgetpoint("Erste Ecke", x, y);
    EXPECT_EQ(second_key, 27);
    EXPECT_EQ(x2, 5);
    EXPECT_EQ(x, 3504321.5);
    EXPECT_EQ(y, 6005432.25);
    EXPECT_EQ(m.cad->devlastkey(), 13);
    // With no pick waiting, an answer is turned down.
    EXPECT_FALSE(m.cad->answer_pick(1, 1, false));
}

TEST(CadPick, DialogEndedDuringThePick) {
    for (bool caller_keeps_control : {true, false}) {
        SCOPED_TRACE(caller_keeps_control ? "control kept" : "control let go");
        MapDialog m;
        QPointer<QWidget> top = m.dlg->HANDLE();
        std::weak_ptr<DBCAD> weak = m.cad;
        std::shared_ptr<DBCAD> kept = caller_keeps_control ? m.cad : nullptr;
        // The timer empties m.cad during the call, so the call goes through a plain pointer taken
        // beforehand. In the second case no owner is left in the test, and the control has to last
        // until devgetpoint returns and be gone right after.
        DBCAD* cad = m.cad.get();
        QTimer::singleShot(0, [&] {
            m.dlg->DESTROY();
            m.dlg.reset();
            m.cad.reset();
        });
        double x = 1, y = 2;
        cad->devgetpoint("Punkt", x, y);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 2);
        if (kept) EXPECT_EQ(kept->devlastkey(), 27);
        else EXPECT_TRUE(weak.expired());
        EXPECT_TRUE(top);  // deletion waits for the outer loop
        // No event loop runs here any more, so the test delivers the postponed deletion itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(top);
    }
}
