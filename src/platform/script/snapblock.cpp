// What a snap writes of a window: its controls, the status bar, the order,
// the menu and the open windows; and the lines of "toolbar", "accessible"
// and "fit".
#include "platform/script/playerparts.h"
#include "platform/gui/keynames.h"
#include "platform/gui/mdichild.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPointer>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <deque>
#include <map>
#include <sstream>

#include "platform/gui/application.h"
#include "platform/gui/control.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/menu.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/script/realinput.h"
#include "platform/script/scriptreal.h"
#include "platform/gui/boxseam.h"
#include "platform/gui/resources.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
namespace kv {

namespace {

// The shell's toolbar order box.
constexpr unsigned kOrderBoxId = 202;

// Enabled command items of a menu in menu order.
void enabled_items(const MENU& menu, const QList<QAction*>& actions, const std::map<const QAction*, unsigned>& ids,
                   std::string& out) {
    // Goes depth first, so a sub-menu's items stand where its entry is. The entry itself adds no
    // name, and whether it is enabled is not asked.
    for (QAction* a : actions) {
        if (a->menu()) {
            enabled_items(menu, a->menu()->actions(), ids, out);
            continue;
        }
        auto it = ids.find(a);
        // Actions without a known id, separators for instance, are passed over; the enabled state
        // comes from the menu object, not from the Qt action.
        if (it == ids.end() || !menu.ISENABLED(it->second)) continue;
        const std::string& name = menu.NAMEOF(it->second).name();
        if (!name.empty()) out += " " + name;
    }
}

// The walk meets Qt actions while names and states are kept by id, so a map from action to id is
// built first. Without a menu, or with neither bar nor popup, the line is the bare word "menu".
std::string menu_line(const std::shared_ptr<MENU>& menu) {
    std::string line = "menu";
    if (!menu) return line;
    std::map<const QAction*, unsigned> ids;
    for (const Usual& r : *menu->ITEMS()) {
        const auto& row = r.array();
        if (!row || row->empty()) continue;
        // The first cell of an item's row is its id; empty rows were skipped above because they
        // have none.
        const auto id = static_cast<unsigned>((*row)[0].integer());
        if (QAction* a = menu->action(id)) ids[a] = id;
    }
    QWidget* root = menu->menubar() ? static_cast<QWidget*>(menu->menubar()) : menu->popup_menu();
    if (root) enabled_items(*menu, root->actions(), ids, line);
    return line;
}

} // namespace

namespace script {

// The name under which a control appears in the snap, accessible and fit lines. An unnamed control
// goes by its number, so one with id 202 is written as "202".
std::string control_name(const CONTROL& c) {
    const std::string& n = c.NAMESYM().name();
    return n.empty() ? std::to_string(c.CONTROLID()) : n;
}

// Null as soon as one link is absent: shell, menu, toolbar, or a combo box under that id. Callers
// have to test the result.
COMBOBOX* order_box(SHELLWINDOW* shell) {
    if (!shell) return nullptr;
    auto menu = shell->MENU();
    auto tb = menu ? menu->TOOLBAR() : nullptr;
    return tb ? dynamic_cast<COMBOBOX*>(tb->control_by_id(kOrderBoxId)) : nullptr;
}

// The target's own menu wins; the shell's stands in for a window without one, so the result may
// belong to another window than the target.
std::shared_ptr<MENU> menu_of(WINDOW& target, SHELLWINDOW* shell) {
    if (auto m = target.MENU()) return m;
    return shell ? shell->MENU() : nullptr;
}

// What an assistive tool reads from the target's toolbar: one line per
// control, "tool ROLE "NAME"" with the states checkable, checked and
// disabled, and for a button its picture: "picture", "stand-in" or "none".
std::vector<std::string> toolbar_lines(WINDOW& target, SHELLWINDOW* shell) {
    std::vector<std::string> lines;
    auto menu = menu_of(target, shell);
    auto tb = menu ? menu->TOOLBAR() : nullptr;
    QToolBar* bar = tb ? tb->toolbar() : nullptr;
    QAccessibleInterface* face = bar ? QAccessible::queryAccessibleInterface(bar) : nullptr;
    // One answer covers each missing link, from the menu to the accessible interface, and still
    // ends with "." like a full block.
    if (!face) return {"toolbar none", "."};
    auto role_word = [](QAccessible::Role r) -> std::string {
        switch (r) {
        case QAccessible::PushButton: return "button";
        case QAccessible::CheckBox: return "checkbox";
        case QAccessible::ButtonMenu: return "buttonmenu";
        case QAccessible::ComboBox: return "combobox";
        case QAccessible::StaticText: return "label";
        case QAccessible::Separator: return "separator";
        default: return "role" + std::to_string(static_cast<int>(r));
        }
    };
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (!child) continue;
        auto* w = qobject_cast<QWidget*>(child->object());
        // Hidden widgets are left out, but a child that has no widget behind it is kept, as its
        // visibility cannot be asked here.
        if (w && !w->isVisible()) continue;
        const QAccessible::State st = child->state();
        std::string line = "tool " + role_word(child->role()) + " \"" + child->text(QAccessible::Name).toStdString() + "\"";
        const auto labels = child->relations(QAccessible::Label);
        if (!labels.isEmpty() && labels.first().first)
            line += " labelled \"" + labels.first().first->text(QAccessible::Name).toStdString() + "\"";
        if (st.checkable) line += " checkable";
        if (st.checked) line += " checked";
        if (st.disabled) line += " disabled";
        // Qt's own extension button, which opens the controls that do not fit the bar, gets no
        // picture word because the program gives it no icon.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->objectName() != QLatin1String("qt_toolbar_ext_button")) {
            const QIcon icon = b->icon();
            line += icon.isNull() ? " none" : is_stand_in_picture(icon) ? " stand-in" : " picture";
            const QSize size = b->iconSize();
            // Both states are rendered at the button's icon size and compared pixel by pixel.
            // Equal images mean the user cannot tell from the picture that the button is disabled.
            if (st.disabled && !icon.isNull() &&
                icon.pixmap(size, QIcon::Disabled).toImage() == icon.pixmap(size, QIcon::Normal).toImage())
                line += " looks-enabled";
        }
        lines.push_back(line);
    }
    lines.push_back(".");
    return lines;
}

// The step "accessible" (besides those the header lists).
// What an assistive tool reads from the controls of the target's window:
// one line per shown control, "acc ROLE NAME "ACCESSIBLE NAME"", and one per
// button of its toolbar, "tool "NAME" "DESCRIPTION"", in the order of the
// accessibility tree.
std::vector<std::string> accessible_lines(WINDOW& target) {
    std::vector<std::string> lines;
    QWidget* top = target.HANDLE();
    auto role_word = [](QAccessible::Role r) -> std::string {
        switch (r) {
        case QAccessible::PushButton: return "button";
        case QAccessible::CheckBox: return "checkbox";
        case QAccessible::RadioButton: return "radio";
        case QAccessible::ComboBox: return "combobox";
        case QAccessible::EditableText: return "edit";
        case QAccessible::StaticText: return "label";
        case QAccessible::Grouping: return "group";
        case QAccessible::List: return "list";
        case QAccessible::Table: return "table";
        case QAccessible::ScrollBar: return "scrollbar";
        case QAccessible::SpinBox: return "spinbox";
        case QAccessible::Separator: return "separator";
        default: return "role" + std::to_string(static_cast<int>(r));
        }
    };
    // Writes a child's line before descending into it, which gives the order of the tree. A hidden
    // widget ends the descent there, so nothing below it is written either.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
        for (int i = 0; face && i < face->childCount(); ++i) {
            QAccessibleInterface* child = face->child(i);
            if (!child) continue;
            auto* w = qobject_cast<QWidget*>(child->object());
            if (w && !w->isVisible()) continue;
            // The lookup may find the owning window for a widget inside it, so the handle is
            // compared as well; otherwise the inner parts of a control would each repeat its line.
            auto* c = w ? dynamic_cast<CONTROL*>(WINDOW::from_widget(w)) : nullptr;
            if (c && c->HANDLE() == w)
                lines.push_back("acc " + role_word(child->role()) + " " + control_name(*c) + " \"" +
                                child->text(QAccessible::Name).toStdString() + "\"");
            else if (qobject_cast<QToolButton*>(w) && qobject_cast<QToolBar*>(w->parentWidget()))
                lines.push_back("tool \"" + child->text(QAccessible::Name).toStdString() + "\" \"" +
                                child->text(QAccessible::Description).toStdString() + "\"");
            walk(child);
        }
    };
    walk(top ? QAccessible::queryAccessibleInterface(top) : nullptr);
    lines.push_back(".");
    return lines;
}

// Whether the target's window lies in the room there is and shows each of
// its controls whole: "fit CLASS WxH in WxH" (with "outside" when the window
// reaches past its room, "scrolled" when its form shows scroll bars), a
// line "clipped NAME" per shown control that is cut, and "icon program",
// "icon own" or "icon none" for the window's icon.
std::vector<std::string> fit_lines(WINDOW& target) {
    QWidget* top = target.HANDLE();
    if (!top) return {"fit none", "."};
    auto* sub = qobject_cast<QMdiSubWindow*>(top);
    // The room and the window's outer rectangle share one coordinate system: the viewport's for an
    // MDI child, the screen's otherwise. The origin is where the widget's own point (0,0) lies in
    // it, which for a top-level window is inside the frame.
    QRect room, at, origin;
    if (sub && sub->mdiArea()) {
        room = sub->mdiArea()->viewport()->rect();
        at = sub->geometry();
        origin = at;
    } else {
        top = top->window();
        const QScreen* screen = top->screen();
        // Without a screen the room is empty, so the head reads "in 0x0" and the window counts as
        // outside.
        room = screen ? screen->availableGeometry() : QRect();
        at = top->frameGeometry();
        origin = top->geometry();
    }
    std::string head = std::string("fit ") + target.class_name() + " " + std::to_string(at.width()) + "x" + std::to_string(at.height()) + " in " +
                       std::to_string(room.width()) + "x" + std::to_string(room.height());
    if (!room.contains(at)) head += " outside";
    for (QScrollArea* a : top->findChildren<QScrollArea*>(QStringLiteral("__FORMSCROLL")))
        if (a->isVisible() && (a->horizontalScrollBar()->isVisible() || a->verticalScrollBar()->isVisible()))
            head += " scrolled";
    std::vector<std::string> lines{head};
    for (CONTROL* c : target.controls()) {
        QWidget* w = c->HANDLE();
        // Visibility is asked relative to the window, so controls are still checked while the
        // window itself is hidden.
        if (!w || !w->isVisibleTo(top)) continue;
        // The visible part is carried up parent by parent and cut at each. A control 100 wide at x
        // 250 in a parent 300 wide keeps 50 of its width, so its size differs and it is reported
        // as clipped.
        QRect seen = w->rect();
        for (QWidget* cur = w; cur != top && cur->parentWidget(); cur = cur->parentWidget()) {
            seen.translate(cur->pos());
            seen &= cur->parentWidget()->rect();
        }
        // The last cut is at the room's edge, after the move into its coordinates: a control whole
        // inside its window is still clipped where the window reaches past the screen or the MDI
        // area.
        seen = seen.translated(origin.topLeft()) & room;
        if (seen.size() != w->size()) lines.push_back("clipped " + control_name(*c));
    }
    const QIcon program = QApplication::windowIcon();
    const QIcon own = top->windowIcon();
    // QIcon has no comparison of its own, so the two icons are compared by the images they give
    // for 32x32.
    const bool same = !program.isNull() && !own.isNull() &&
                      own.pixmap(32, 32).toImage() == program.pixmap(32, 32).toImage();
    lines.push_back(own.isNull() ? "icon none" : same ? "icon program" : "icon own");
    lines.push_back(".");
    return lines;
}

} // namespace script

using namespace script;

// Builds the block in a fixed order: window, controls, focus, status lines, order, menu, children
// and the closing dot. The focus name is gathered while the controls are walked and written after
// them. Without a shell the status, error and order lines still come, with empty values, while
// hint and keys are left out.
std::vector<std::string> snap_block(WINDOW& target, SHELLWINDOW* shell) {
    std::vector<std::string> lines;
    lines.push_back(std::string("window ") + target.class_name() + " " + snap_quoted(target.CAPTION()));
    QWidget* top = target.HANDLE();
    QWidget* focus = QApplication::focusWidget();
    std::string focus_name = "-";
    for (CONTROL* c : target.controls()) {
        QWidget* w = c->HANDLE();
        // The focus may sit on a widget inside the control, such as the edit of a combo box, so
        // descendants count too. This comes before the control's own lines are asked for, as that
        // branch skips the rest of the loop.
        if (focus && w && (w == focus || w->isAncestorOf(focus))) focus_name = control_name(*c);
        std::vector<std::string> own = c->snap_lines();
        // A control that describes itself replaces the general line altogether, with its state
        // words and items.
        if (!own.empty()) {
            lines.insert(lines.end(), own.begin(), own.end());
            continue;
        }
        std::string line = control_name(*c) + " " + snap_quoted(c->TEXTVALUE());
        // A control without a widget is written as both disabled and hidden.
        if (!w || !w->isEnabled()) line += " disabled";
        if (w && w->property("readOnly").toBool()) line += " readonly";
        // Measured against the window, so "hidden" tells of the control's own state or its
        // parents', not of a window that is not shown at the moment.
        if (!w || !top || !w->isVisibleTo(top)) line += " hidden";
        // A value its check refused, kept in the field as typed.
        if (w && w->property("refused").toBool()) line += " refused";
        if (const auto* r = dynamic_cast<const RADIOBUTTON*>(c); r && r->PRESSED()) line += " pressed";
        if (const auto* x = dynamic_cast<const CHECKBOX*>(c); x && x->CHECKED()) line += " pressed";
        lines.push_back(line);
        // A list's or combo box's items follow its line.
        if (const auto* l = dynamic_cast<const LISTBOX*>(c)) {
            // A list of several marks tells which items carry one.
            for (long i = 1; i <= l->ITEMCOUNT(); ++i)
                lines.push_back("  item " + std::to_string(i) + " " + snap_quoted(l->GETITEM(i)) +
                                (l->multiple() && l->is_marked(i) ? " marked" : ""));
        } else if (const auto* b = dynamic_cast<const COMBOBOX*>(c)) {
            // Items are numbered from 1 up to and including the count, in the snap as in the
            // calls.
            for (long i = 1; i <= b->ITEMCOUNT(); ++i)
                lines.push_back("  item " + std::to_string(i) + " " + snap_quoted(b->GETITEM(i)));
        }
    }
    // A data window's table view shows in place of its controls.
    if (auto* dw = dynamic_cast<DATAWINDOW*>(&target); dw && dw->browser() && dw->CURRENTVIEW() == Symbol("BROWSEVIEW")) {
        std::vector<std::string> rows = dw->browser()->snap_lines();
        lines.insert(lines.end(), rows.begin(), rows.end());
        QWidget* bw = dw->browser()->HANDLE();
        // Overrides a name found among the controls, since the table view stands in their place.
        if (focus && bw && (bw == focus || bw->isAncestorOf(focus))) focus_name = "BROWSER";
    }
    lines.push_back("focus " + focus_name);

    auto sb = shell ? shell->STATUSBAR() : nullptr;
    lines.push_back("status " + snap_quoted(sb ? sb->permanent_text() : std::string()));
    lines.push_back("error " + snap_quoted(sb ? sb->ERRORTEXT() : std::string()));
    // The message area's passing text and the keyboard pane, as the user sees them.
    if (sb) {
        // The panes as their next tick shows them.
        sb->refresh();
        lines.push_back("hint " + snap_quoted(sb->shown_message()));
        lines.push_back("keys " + snap_quoted(sb->keyboard_text()));
    }

    COMBOBOX* box = order_box(shell);
    const long count = box ? box->ITEMCOUNT() : 0;
    // An absent box and an empty one give the same line. With the second of five orders current,
    // the line ends in "2/5".
    if (count > 0)
        lines.push_back("order " + snap_quoted(box->CURRENTITEM()) + " " + std::to_string(box->CURRENTITEMNO()) + "/" +
                        std::to_string(count));
    else
        lines.push_back("order \"\" 0/0");

    lines.push_back(menu_line(menu_of(target, shell)));

    std::string children = "children";
    if (QMdiArea* mdi = shell ? shell->mdi_area() : nullptr) {
        // Creation order stays the same when another child is activated, unlike the stacking
        // order, so snaps remain comparable.
        for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::CreationOrder)) {
            WINDOW* w = mdi_child_of(sub);
            if (!w || w == shell) continue;
            children += std::string(" ") + w->class_name();
            if (sub->isHidden()) children += " (hidden)";
        }
    }
    // Modeless windows of their own that the steps drive (the map dialogs), in creation order.
    if (shell) {
        // Qt lists top-level windows in no promised order, so the marked ones are gathered with
        // their mark number and sorted by it. Marking a window again gives it a higher number and
        // moves it to the end.
        std::vector<std::pair<long, WINDOW*>> own;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            WINDOW* w = top->property(kScriptTargetMark).toBool() ? WINDOW::from_widget(top) : nullptr;
            if (w && w->HANDLE() == top) own.emplace_back(top->property("kvScriptOrder").toLongLong(), w);
        }
        std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [order, w] : own) {
            children += std::string(" ") + w->class_name();
            if (w->HANDLE()->isHidden()) children += " (hidden)";
        }
    }
    lines.push_back(children);
    lines.push_back(".");
    return lines;
}

} // namespace kv
