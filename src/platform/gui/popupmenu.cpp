#include "platform/gui/popupmenu.h"

#include <QCursor>

#include "platform/gui/menu.h"

namespace kv {

namespace {
PopupHook g_popup_hook;
std::optional<QPoint> g_cursor;
} // namespace

void track_popup_menu(MENU& menu, QMenu* sub, QPoint pos, unsigned /*flags*/, WINDOW& owner) {
    if (!sub) return;
    if (g_popup_hook) {
        if (unsigned id = g_popup_hook(menu, sub, pos)) menu.fire(id, owner);
        return;
    }
    // Either mouse button chooses in Qt's menus, as TPM_RIGHTBUTTON asks.
    menu.SHOWASPOPUP(owner, pos, sub);
}

void set_popup_hook(PopupHook hook) { g_popup_hook = std::move(hook); }

QPoint cursor_position() { return g_cursor ? *g_cursor : QCursor::pos(); }

void set_cursor_position(std::optional<QPoint> pos) { g_cursor = pos; }

} // namespace kv
