/*
 * Forwards window calls to one held control, so that a composed window can be moved, shown,
 * labelled and styled as if it were that control. While no control is held, the setters have
 * nothing to forward to and the getters return empty values or null. The fixed icon stands apart
 * from this: it is a control itself and draws its resource into a label once, on construction.
 */
#include "platform/gui/controlwindow.h"

#include <QLabel>

#include "platform/gui/shellwindow.h"

namespace kv {

CONTROLWINDOW::CONTROLWINDOW(ControlPtr control, ObjectPtr owner) : WINDOW(owner), control_(std::move(control)) {}

void CONTROLWINDOW::SHOW(int state) {
    if (control_) control_->SHOW(state);
}
void CONTROLWINDOW::HIDE() {
    if (control_) control_->HIDE();
}
void CONTROLWINDOW::DESTROY() {
    if (control_) control_->DESTROY();
}
void CONTROLWINDOW::SETFOCUS() {
    if (control_) control_->SETFOCUS();
}
POINT CONTROLWINDOW::ORIGIN() const { return control_ ? control_->ORIGIN() : POINT{}; }
void CONTROLWINDOW::ORIGIN(POINT p) {
    if (control_) control_->ORIGIN(p);
}
DIMENSION CONTROLWINDOW::SIZE() const { return control_ ? control_->SIZE() : DIMENSION{}; }
void CONTROLWINDOW::SIZE(DIMENSION d) {
    if (control_) control_->SIZE(d);
}
// Both the window and its control receive the label, so hl is copied into each call; moving it
// into the first would leave null for the second.
void CONTROLWINDOW::HYPERLABEL(HyperLabelPtr hl) {
    WINDOW::HYPERLABEL(hl);
    if (control_) control_->HYPERLABEL(hl);
}
std::string CONTROLWINDOW::TEXTVALUE() const { return control_ ? control_->TEXTVALUE() : std::string(); }
void CONTROLWINDOW::TEXTVALUE(const std::string& text) {
    if (control_) control_->TEXTVALUE(text);
}
void CONTROLWINDOW::BACKGROUND(std::shared_ptr<BRUSH> brush) {
    if (control_) control_->BACKGROUND(std::move(brush));
}
void CONTROLWINDOW::TEXTCOLOR(std::shared_ptr<COLOR> color) {
    if (control_) control_->TEXTCOLOR(std::move(color));
}
std::shared_ptr<kv::FONT> CONTROLWINDOW::FONT() const { return control_ ? control_->FONT() : nullptr; }
void CONTROLWINDOW::FONT(std::shared_ptr<kv::FONT> font, bool rescale) {
    if (control_) control_->FONT(std::move(font), rescale);
}

FIXEDICON::FIXEDICON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& icon, long style,
                     const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl), resource_(icon) {
    auto* l = new QLabel;
    kv::ICON ic(icon);
    // The picture is square and fits the shorter side: 40 by 24 gives 24. A height of 0 counts as
    // the width, and a width of 0 gives 32 whatever the height.
    int side = size.width > 0 ? static_cast<int>(std::min(size.width, size.height > 0 ? size.height : size.width)) : 32;
    l->setPixmap(ic.qicon().pixmap(side, side));
    l->setAlignment(Qt::AlignCenter);
    attach(l, origin, size);
    STYLE(static_cast<unsigned long>(style) | WS_VISIBLE);
}

} // namespace kv
