/*
 * Turns what a scripted step names into input of the window system: menu items into chains of
 * clicks, key words into strokes, a window into a close request. A widget's point is mapped
 * through its native window to the screen, and a menu click is given there once the screen shows
 * the menu. Menu chains are handed back as functions answering false while their menu is not up,
 * so the caller runs them in order and can try one again. The lookups by caption and object name
 * accept the texts that the snap of a plain Qt window writes, so a script can copy them from
 * there.
 */
#include "platform/script/scriptreal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "platform/gui/keyboardholder.h"
#include "platform/gui/keynames.h"
#include "platform/gui/qtext.h"
#include "platform/script/realinput.h"
#include "platform/gui/snaptext.h"

namespace kv {

QPoint screen_point(QWidget* w) { return screen_point(w, w->rect().center()); }

QPoint screen_point(QWidget* w, QPoint local) {
    // Through the native window, as the X server has it placed now.
    QWidget* native = w->window();
    // The window handle is asked for first because winId() would itself create a native window for
    // a widget that has none yet.
    if (native->windowHandle() && realinput::available())
        return realinput::to_screen(static_cast<unsigned long>(native->winId()), w->mapTo(native, local));
    return w->mapToGlobal(local);
}

namespace {

// The menus an action hangs in, from the menu bar down: each entry the
// action (title or sub-menu entry) to click and the widget that shows it.
struct MenuHop {
    QAction* action;
    QWidget* shown_in;
};

// Climbs from the item to the bar, putting each hop in front of the earlier ones. For an item
// "Next" in a sub-menu "Find" of the title "Edit" it meets Next, Find, Edit and returns Edit,
// Find, Next.
std::vector<MenuHop> menu_hops(QAction* item) {
    std::vector<MenuHop> hops;
    QAction* cur = item;
    // At most eight levels are climbed, so menus that contain each other cannot keep the loop
    // running.
    for (int depth = 0; cur && depth < 8; ++depth) {
        QWidget* holder = nullptr;
        for (QObject* o : cur->associatedObjects()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && (qobject_cast<QMenu*>(w) || qobject_cast<QMenuBar*>(w))) {
                // A bar that is shown wins over a copy kept hidden.
                if (!holder || w->isVisible()) holder = w;
            }
        }
        // A context menu's own action usually hangs in no menu, so the climb ends here with the
        // hops found so far.
        if (!holder) break;
        hops.insert(hops.begin(), MenuHop{cur, holder});
        if (qobject_cast<QMenuBar*>(holder)) break;
        cur = static_cast<QMenu*>(holder)->menuAction();
    }
    return hops;
}

// Clicks the action where its menu shows it; false while that menu is not shown.
bool click_in(QWidget* shown_in, QAction* action) {
    if (!shown_in || !shown_in->isVisible()) return false;
    QRect r;
    if (auto* bar = qobject_cast<QMenuBar*>(shown_in)) r = bar->actionGeometry(action);
    else if (auto* menu = qobject_cast<QMenu*>(shown_in)) r = menu->actionGeometry(action);
    // An action its menu does not lay out, such as a hidden one, has no valid rectangle and so no
    // point to click.
    if (!r.isValid()) return false;
    // A popup mapped a moment after Qt shows it, or a window just closed
    // still over the bar: the click waits until the screen shows the menu there.
    const QPoint at = screen_point(shown_in, r.center());
    if (!realinput::shows(static_cast<unsigned long>(shown_in->window()->winId()), at)) return false;
    realinput::click(at, Qt::LeftButton);
    return true;
}

// The snap line quotes the program's code page.
std::string text_of(const QString& s) { return snap_quoted(from_qstring(s)); }

// Drops each '&', a doubled one too: "Save && Close" becomes "Save  Close" with two blanks. The
// snap and the button search share this form, so they agree.
QString plain_caption(QString s) {
    s.remove(QLatin1Char('&'));
    return s;
}

} // namespace

std::vector<std::function<bool()>> menu_clicks(QAction* item, bool from_open_popup) {
    std::vector<std::function<bool()>> clicks;
    std::vector<MenuHop> hops = menu_hops(item);
    if (from_open_popup) {
        // Only the hops inside the popup that is open now.
        QWidget* popup = QApplication::activePopupWidget();
        auto at = std::find_if(hops.begin(), hops.end(), [&](const MenuHop& h) { return h.shown_in == popup; });
        // When no hop lies in the popup, or none is open, the search yields the end and the whole
        // chain is erased: the caller gets an empty list.
        hops.erase(hops.begin(), at);
    }
    for (const MenuHop& h : hops) {
        // Guarded pointers, as the functions run later and an earlier click may have led the
        // program to destroy the action or its menu.
        QPointer<QAction> a = h.action;
        QPointer<QWidget> in = h.shown_in;
        clicks.push_back([a, in] { return a && click_in(in, a); });
    }
    return clicks;
}

QWidget* foreign_window() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = gui::running_modal()) return modal;
    return QApplication::activeWindow();
}

QWidget* button_by_caption(QWidget* top, const QString& caption) {
    if (!top) return nullptr;
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && plain_caption(b->text()) == caption) return b;
    return nullptr;
}

QWidget* control_by_object_name(QWidget* top, const QString& name) {
    if (!top || name.isEmpty()) return nullptr;
    for (QWidget* w : top->findChildren<QWidget*>(name))
        if (w->isVisible() && w->isEnabled()) return w;
    return nullptr;
}

std::vector<std::string> foreign_snap(QWidget* top) {
    std::vector<std::string> lines;
    if (!top) return {"window none", "."};
    lines.push_back(std::string("window ") + top->metaObject()->className() + " " + text_of(top->windowTitle()));
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
            lines.push_back("label " + text_of(l->text()));
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            lines.push_back("edit " + text_of(e->objectName()) + " " + text_of(e->text()));
        else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            std::string line = "button " + text_of(plain_caption(b->text()));
            if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault()) line += " default";
            if (b->isCheckable() && b->isChecked()) line += " pressed";
            if (!b->isEnabled()) line += " disabled";
            lines.push_back(line);
        } else if (auto* c = qobject_cast<QComboBox*>(w))
            lines.push_back("combo " + text_of(c->objectName()) + " " + text_of(c->currentText()));
    }
    QWidget* focus = QApplication::focusWidget();
    std::string f = "-";
    // Focus in another window is written as "-", so the line never names a control outside this
    // snap.
    if (focus && (focus == top || top->isAncestorOf(focus))) {
        if (auto* b = qobject_cast<QAbstractButton*>(focus)) f = "button " + text_of(plain_caption(b->text()));
        else f = std::string(focus->metaObject()->className()) + " " + text_of(focus->objectName());
    }
    lines.push_back("focus " + f);
    lines.push_back(".");
    return lines;
}

bool request_close(QWidget* top) {
    if (!top) return false;
    return realinput::close_request(static_cast<unsigned long>(top->window()->winId()));
}

// Works in two passes: the whole line is parsed and checked first, and strokes are given after
// that, so a malformed line leaves no key pressed halfway.
bool real_key_strokes(const std::string& strokes) {
    // Each word "+NAME" or "-NAME"; NAME a modifier or a key of a "key" step.
    std::vector<std::pair<int, bool>> given;
    std::vector<int> down;
    std::size_t at = 0;
    while (at < strokes.size()) {
        // Without a further blank find() gives npos, which min() cuts to the length; the next
        // start then lies past the end and the loop stops.
        const std::size_t end = std::min(strokes.find(' ', at), strokes.size());
        const std::string word = strokes.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) return false;
        const std::string name = word.substr(1);
        int key = 0;
        for (const auto& [n, k] : {std::pair{"Shift", Qt::Key_Shift}, {"Ctrl", Qt::Key_Control}, {"Alt", Qt::Key_Alt}})
            if (name == n) key = k;
        // A name that brings modifiers of its own is refused, since one stroke stands for one key.
        if (KeyPress k; !key && key_by_name(name, k) && k.mods == Qt::NoModifier) key = k.key;
        if (!key) return false;
        const bool press = word[0] == '+';
        const auto held = std::find(down.begin(), down.end(), key);
        // True in both bad cases: a press of a key already down and a release of one that is not.
        // In "+Shift +Tab -Shift -Tab" the keys down go Shift; Shift, Tab; Tab; none.
        if (press == (held != down.end())) return false;
        if (press) down.push_back(key);
        else down.erase(held);
        given.emplace_back(key, press);
    }
    if (given.empty() || !down.empty()) return false;
    for (const auto& [key, press] : given)
        if (!realinput::key_stroke(key, press)) return false;
    return true;
}

} // namespace kv
