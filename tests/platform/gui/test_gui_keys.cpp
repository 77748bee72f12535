// Key and focus messages, dialog codes and dialog navigation, help requests,
// dialog templates and system metrics.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"

using namespace kv;

namespace {

// sendEvent delivers at once, so when this returns the key's handlers have run. Messages they
// merely posted are still waiting in the queue.
void press(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
}
void release(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &e);
}

// An edit that records its messages and may answer some of them itself.
class Probe : public SINGLELINEEDIT {
public:
    Probe(WINDOW* owner, unsigned id, long y) : SINGLELINEEDIT(owner, id, {10, y}, {100, 20}) {}
    // Each message is recorded before the two early returns, so seen also holds what the probe
    // answers itself. An early return leaves out the base call: the edit then does nothing with
    // that message.
    long DISPATCH(EVENT& e) override {
        seen.push_back({e.MESSAGE(), e.WPARAM()});
        if (e.MESSAGE() == WM_GETDLGCODE && dlg_code >= 0) return EVENTRETURNVALUE = dlg_code;
        if (e.MESSAGE() == answer) return EVENTRETURNVALUE = 1;
        return SINGLELINEEDIT::DISPATCH(e);
    }
    // The base DISPATCH reaches this from WM_KEYDOWN. The base KEYDOWN is not called, so the key
    // code is just noted and handed to the optional hook.
    void KEYDOWN(KEYEVENT& e) override {
        keydown.push_back(e.KEYCODE());
        if (on_keydown) on_keydown(e);
    }
    // Both numbers must match, but neither order nor count matters. A test about order has to walk
    // seen itself, and one about a later step has to clear it first.
    bool saw(unsigned msg, unsigned long wp) const {
        for (auto& [m, w] : seen)
            if (m == msg && w == wp) return true;
        return false;
    }
    std::vector<std::pair<unsigned, unsigned long>> seen;
    std::vector<unsigned> keydown;
    std::function<void(KEYEVENT&)> on_keydown;
    // A negative value leaves WM_GETDLGCODE to the edit. The mark is -1 because 0 would itself be
    // a valid answer, namely no special keys wanted.
    long dlg_code = -1;
    unsigned answer = 0;
};

class Dlg : public DIALOGWINDOW {
public:
    Dlg(ObjectPtr owner = nullptr) : DIALOGWINDOW(owner) { HANDLE()->resize(400, 300); }
    // Clicks end here as control ids. The base is not called, so a test reads from clicks which
    // button the dialog pressed.
    void BUTTONCLICK(CONTROLEVENT& e) override { clicks.push_back(e.CONTROLID()); }
    void OVERRIDE() override { ++overrides; }
    std::vector<unsigned> clicks;
    int overrides = 0;
};

} // namespace

TEST(GuiKeys, KeyAndCharacterMessagesReachTheEdit) {
    Dlg dlg;
    Probe a(&dlg, 100, 10);
    press(a.HANDLE(), Qt::Key_Down);
    release(a.HANDLE(), Qt::Key_Down);
    EXPECT_TRUE(a.saw(WM_KEYDOWN, VK_DOWN));
    EXPECT_TRUE(a.saw(WM_KEYUP, VK_DOWN));
    ASSERT_EQ(a.keydown.size(), 1u);
    EXPECT_EQ(a.keydown[0], 40u);
    a.seen.clear();
    // A key Qt cannot name still brings WM_KEYDOWN, followed by the character. The two UTF-8 bytes
    // are one letter, U+00E4, which arrives as code 228 and is stored as the single byte E4.
    press(a.HANDLE(), Qt::Key_unknown, QString::fromUtf8("\xC3\xA4"));
    // 99 means not found. A missing WM_KEYDOWN leaves down at 99, which is not less than any index
    // found, and a missing WM_CHAR is caught by the ASSERT_NE.
    std::size_t down = 99, chr = 99;
    for (std::size_t i = 0; i < a.seen.size(); ++i) {
        if (a.seen[i].first == WM_KEYDOWN) down = i;
        if (a.seen[i].first == WM_CHAR && a.seen[i].second == 228) chr = i;
    }
    EXPECT_LT(down, chr);
    ASSERT_NE(chr, 99u);
    EXPECT_EQ(a.TEXTVALUE(), "\xE4");
    // A DISPATCH that answers the character keeps it out of the text.
    a.answer = WM_CHAR;
    press(a.HANDLE(), Qt::Key_X, "x");
    EXPECT_EQ(a.TEXTVALUE(), "\xE4");
    // Function keys and Alt.
    a.seen.clear();
    press(a.HANDLE(), Qt::Key_F12);
    EXPECT_TRUE(a.saw(WM_KEYDOWN, 123));
    press(a.HANDLE(), Qt::Key_S, "s", Qt::AltModifier);
    // With Alt held the message is WM_SYSKEYDOWN instead of WM_KEYDOWN. It carries the key's code,
    // capital S, although the event's text is a small s.
    EXPECT_TRUE(a.saw(WM_SYSKEYDOWN, 'S'));
}

TEST(GuiKeys, NextDialogControlMovesAndWraps) {
    Dlg dlg;
    Probe a(&dlg, 100, 10), b(&dlg, 101, 40), c(&dlg, 102, 70);
    // The application's focus is the active window's: a window another test left active must not keep it.
    dlg.SHOW();
    dlg.HANDLE()->activateWindow();
    QCoreApplication::processEvents();
    a.SETFOCUS();
    ASSERT_EQ(dlg.focused_control(), &a);
    // With LPARAM 0 a WPARAM of 0 moves forward and 1 moves back. The three steps go from a to b,
    // back to a, and then past the start round to c.
    gui::send_message(&dlg, WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(dlg.focused_control(), &b);
    gui::send_message(&dlg, WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(dlg.focused_control(), &a);
    gui::send_message(&dlg, WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(dlg.focused_control(), &c);

    // Posted from a key handler: the move comes after the handler.
    a.SETFOCUS();
    // Starts as null so that a handler that did not run fails the check below as well.
    CONTROL* during = nullptr;
    a.on_keydown = [&](KEYEVENT&) {
        gui::post_message(dlg.hwnd(), WM_NEXTDLGCTL, 0, 0);
        during = dlg.focused_control();
    };
    press(a.HANDLE(), Qt::Key_Down);
    EXPECT_EQ(during, &a);
    // The key event is over, yet the focus has not moved: the posted message waits until
    // sendPostedEvents delivers it.
    EXPECT_EQ(dlg.focused_control(), &a);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dlg.focused_control(), &b);

    // The focus messages name the other window.
    b.seen.clear();
    c.seen.clear();
    // From b to c. The loser's WM_KILLFOCUS carries the handle of the window that gains the focus,
    // and the winner's WM_SETFOCUS that of the one that lost it. The lists were cleared because
    // earlier moves left messages of the same kind.
    gui::send_message(&dlg, WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(dlg.focused_control(), &c);
    EXPECT_TRUE(b.saw(WM_KILLFOCUS, static_cast<unsigned long>(c.hwnd())));
    EXPECT_TRUE(c.saw(WM_SETFOCUS, static_cast<unsigned long>(b.hwnd())));
    EXPECT_EQ(gui::focused_window(), &c);

    // Tab and Shift+Tab go the same way.
    press(c.HANDLE(), Qt::Key_Tab);
    EXPECT_EQ(dlg.focused_control(), &a);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. Both steps wrap: forward from the
    // last edit to the first, then back again.
    press(a.HANDLE(), Qt::Key_Backtab, {}, Qt::ShiftModifier);
    EXPECT_EQ(dlg.focused_control(), &c);
}

TEST(GuiKeys, DialogCodesDecideWhoGetsReturnAndTab) {
    Dlg dlg;
    PUSHBUTTON ok(&dlg, 7, {300, 10}, {60, 20}, "OK");
    ok.set_default(true);
    Probe all(&dlg, 100, 10), tab(&dlg, 101, 40), plain(&dlg, 102, 70);
    all.dlg_code = DLGC_WANTALLKEYS;
    tab.dlg_code = DLGC_WANTTAB;

    // The dialog first asks the focused control with WM_GETDLGCODE, the key in WPARAM.
    // DLGC_WANTALLKEYS makes it leave Return to the edit, so the default button is not clicked.
    all.SETFOCUS();
    press(all.HANDLE(), Qt::Key_Return, "\r");
    EXPECT_TRUE(all.saw(WM_GETDLGCODE, VK_RETURN));
    EXPECT_TRUE(all.saw(WM_KEYDOWN, VK_RETURN));
    EXPECT_TRUE(dlg.clicks.empty());

    tab.SETFOCUS();
    press(tab.HANDLE(), Qt::Key_Tab, "\t");
    EXPECT_EQ(dlg.focused_control(), &tab);
    EXPECT_TRUE(tab.saw(WM_KEYDOWN, VK_TAB));

    // This probe has no code of its own to give, so the plain edit's answer counts: the dialog
    // takes Return for button 7 and the edit sees no WM_KEYDOWN.
    plain.SETFOCUS();
    press(plain.HANDLE(), Qt::Key_Return, "\r");
    EXPECT_EQ(dlg.clicks, std::vector<unsigned>{7});
    EXPECT_FALSE(plain.saw(WM_KEYDOWN, VK_RETURN));

    // With key handling off the dialog no longer takes Return. The same press now reaches the
    // edit, and the click count stays at the 1 from before.
    dlg.KEYHANDLING(false);
    EXPECT_EQ(ivar_get(dlg, "KEYHANDLING"), Usual(false));
    press(plain.HANDLE(), Qt::Key_Return, "\r");
    EXPECT_EQ(dlg.clicks.size(), 1u);
    EXPECT_TRUE(plain.saw(WM_KEYDOWN, VK_RETURN));
}

TEST(GuiKeys, F1EndsAtTheShellOnce) {
    struct Shell : SHELLWINDOW {
        int requests = 0;
        std::string context;
        void HELPREQUEST(HELPREQUESTEVENT& e) override {
            ++requests;
            context = e.HELPCONTEXT();
        }
    };
    auto shell = std::make_shared<Shell>();
    auto dlg = std::make_shared<Dlg>(shell);
    SINGLELINEEDIT edit(dlg.get(), 100, {10, 10}, {100, 20}, 0, make_hyperlabel("ORTSNAME", "Ort", "", "Ortsname"));
    // The request climbs from the edit through its dialog to the shell and counts once there. The
    // context it brings is the last string of the edit's label.
    press(edit.HANDLE(), Qt::Key_F1);
    EXPECT_EQ(shell->requests, 1);
    EXPECT_EQ(shell->context, "Ortsname");
    // The dialog takes the shell's help display when it has none.
    auto help = std::make_shared<HYPERLABEL>("HILFE");
    shell->HELPDISPLAY(help);
    EXPECT_EQ(dlg->HELPDISPLAY(), help);
    dlg->DESTROY();
    shell->DESTROY();
}

TEST(GuiDialog, OverrideOnceAndSecondEndIsHarmless) {
    auto dlg = std::make_shared<Dlg>();
    dlg->SHOW();
    dlg->SHOW();
    EXPECT_EQ(dlg->overrides, 1);
    dlg->ENDDIALOG(4);
    dlg->ENDDIALOG(7);
    // The first ENDDIALOG settles the result; the later 7 is dropped.
    EXPECT_EQ(dlg->RESULT(), 4);
    EXPECT_FALSE(dlg->is_open());
    dlg->SHOW();
}

TEST(GuiTemplate, ItemPlacementIsTheSameForBuiltAndMadeControls) {
    DIALOGTEMPLATE t;
    t.width = 200;
    t.height = 100;
    // The last four numbers of a row are x, y, width and height in dialog units, with y counted
    // from the top.
    t.items = {{110, "FIXEDTEXT", "&Name:", "", 0, 5, 20, 30, 12},
               {120, "SINGLELINEEDIT", "", "NAME", 0, 10, 20, 50, 12},
               {121, "PUSHBUTTON", "Ein sehr langer Knopftext", "PSHOK", 0, 10, 40, 20, 14}};
    Dlg built;
    auto controls = build_from_template(built, t);
    ASSERT_EQ(controls.size(), 3u);
    CONTROL* edit = built.control_by_id(120);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->NAMESYM(), Symbol("NAME"));
    QRect du = dialog_units_to_pixels(dialog_font(), 10, 20, 50, 12);
    EXPECT_EQ(edit->SIZE(), (DIMENSION{du.width(), du.height()}));
    // The template counts y from the top and ORIGIN from the bottom, hence the subtraction. On a
    // canvas 300 high, a control at y 40 and 24 high would have its origin at 300 - 40 - 24 = 236.
    EXPECT_EQ(edit->ORIGIN(), (POINT{du.x(), built.canvas_height() - du.y() - du.height()}));
    // No caption is cut: the button is wider than its placement.
    EXPECT_GT(built.control_by_id(121)->SIZE().width, dialog_units_to_pixels(dialog_font(), 0, 0, 20, 14).width());

    Dlg made;
    // Both canvases need the same height, since ORIGIN depends on it; otherwise equal placements
    // would give different origins.
    made.HANDLE()->resize(built.HANDLE()->size());
    auto sle = make_from_item<SINGLELINEEDIT>(made, t, 120);
    ASSERT_NE(sle, nullptr);
    EXPECT_EQ(sle->ORIGIN(), edit->ORIGIN());
    EXPECT_EQ(sle->SIZE(), edit->SIZE());
    // A placeholder of that id gives up its place.
    auto again = make_from_item<SINGLELINEEDIT>(built, t, 120);
    EXPECT_EQ(built.control_by_id(120), again.get());
    // Compared with sle, because edit still points at the control that was just replaced.
    EXPECT_EQ(again->ORIGIN(), sle->ORIGIN());

    // Rows without a placement go into a layout in row order, the tab order.
    DIALOGTEMPLATE flow;
    // These rows stop after the name, so they have no placement.
    flow.items = {{1, "SINGLELINEEDIT", "", "A"}, {2, "SINGLELINEEDIT", "", "B"}, {3, "CHECKBOX", "Brutvogel", "C"}};
    Dlg laid;
    auto row_controls = build_from_template(laid, flow);
    ASSERT_EQ(row_controls.size(), 3u);
    EXPECT_LT(row_controls[0]->HANDLE()->y(), row_controls[1]->HANDLE()->y());
    EXPECT_EQ(row_controls[0]->HANDLE()->nextInFocusChain(), row_controls[1]->HANDLE());
}

TEST(GuiMetrics, SystemMetricsTheFormsRead) {
    for (int i : {2, 3, 4, 15, 21, 32, 33}) EXPECT_GT(GETSYSTEMMETRICS(i), 0) << i;
    // An index that is not known gives 0 and no error.
    EXPECT_EQ(GETSYSTEMMETRICS(999), 0);
}
