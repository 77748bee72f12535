/*
 * Sizes a form by the controls in it and fits its window into the space around it. form_need gives
 * the size wanted, room_of the rectangle allowed, and keep_in_room shrinks and moves a window by
 * that rectangle. The area from make_form_scroll can hold a form that needs more than the room. In
 * a QRect right() and bottom() name the last pixel inside, hence the + 1 in the sums.
 */
#include "platform/gui/formfit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

namespace kv::gui {

namespace {
// Leaves the keys to the form and the window: they travel on as without
// the area; it scrolls only by its bars and the wheel.
class FormScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
};
} // namespace

QSize form_need(const QWidget& form) {
    QRect used;
    int left = 12, top = 12;
    for (QWidget* c : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden is true just for a control hidden on its own account, so the measure also works
        // before the form is shown.
        if (c->isHidden() || c->isWindow()) continue;
        used |= c->geometry();
        left = std::min(left, c->x());
        top = std::min(top, c->y());
    }
    QSize need = form.minimumSize();
    if (used.isValid())
        need = need.expandedTo(QSize(used.right() + 1 + std::max(left, 4), used.bottom() + 1 + std::max(top, 4)));
    return need;
}

QRect room_of(const QWidget& window) {
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(&window); sub && sub->mdiArea())
        return sub->mdiArea()->viewport()->rect();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QSize frame = window.frameGeometry().size() - window.size();
    return screen->availableGeometry().adjusted(0, 0, -frame.width(), -frame.height());
}

void keep_in_room(QWidget& window) {
    if (window.isMaximized() || window.isMinimized()) return;
    const QRect room = room_of(window);
    if (!room.isValid()) return;
    if (window.isWindow() && (window.width() > room.width() || window.height() > room.height()))
        window.resize(window.size().boundedTo(room.size()));
    // The frame's own corner: room_of took the frame off the room's size.
    const QRect at(window.pos(), window.size());
    if (room.contains(at)) return;
    // The outer max wins, so a window wider than the room keeps its left edge in view. In a room
    // 800 wide from 0, a 300 wide window at 600 moves to 500.
    const int x = std::max(room.left(), std::min(at.x(), room.right() + 1 - at.width()));
    const int y = std::max(room.top(), std::min(at.y(), room.bottom() + 1 - at.height()));
    window.move(x, y);
}

QScrollArea* make_form_scroll(QWidget* parent) {
    auto* scroll = new FormScroll(parent);
    scroll->setObjectName(QStringLiteral("__FORMSCROLL"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

} // namespace kv::gui
