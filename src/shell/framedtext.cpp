/*
 * Builds a framed text from two controls with one owner, gives dialogs a Cancel that ends them,
 * passes a grid's double click upwards, and registers these classes for creation by name. The base
 * class manages the text as its control; the frame is a second control, so moving, colouring,
 * showing and destroying have to act on both. The frame's geometry is computed from the text's and
 * never read back. The lambdas at the end turn dynamic argument arrays into typed calls of the
 * same methods.
 */
#include "shell/framedtext.h"

#include "platform/gui/control.h"
#include "platform/gui/drawing.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "shell/winshell.h"

namespace kv {

namespace {
// Text and frame are grey.
std::shared_ptr<BRUSH> grey() { return std::make_shared<BRUSH>(COLOR(192, 192, 192)); }
constexpr unsigned kFrameId = 1000;
} // namespace

// ---- framed text

FRAMEDTEXT::FRAMEDTEXT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text)
    : CONTROLWINDOW(nullptr, owner ? owner->weak_from_this().lock() : nullptr) {
    text_ = std::make_shared<FIXEDTEXT>(owner, id, origin, size, text);
    text_->BACKGROUND(grey());
    // The base is constructed with a null control because the text does not exist yet; it receives
    // the text here.
    CONTROL(text_);
    // frame_origin and frame_size read the margin, so it must be set before the frame is made.
    margin_ = 1;
    frame_ = std::make_shared<SINGLELINEEDIT>(owner, kFrameId, frame_origin(origin), frame_size(size));
    // Being disabled, the edit takes neither focus nor input and serves purely as a border.
    frame_->STYLE(WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_BORDER);
    frame_->BACKGROUND(grey());
    // The text lies inside the frame: it is painted over it.
    if (QWidget* w = text_->HANDLE()) w->raise();
}

// With margin 1 a text at (100, 50) puts the frame at (97, 47). The cast keeps the arithmetic
// signed, so y = 0 gives -3 even where long is no wider than unsigned.
POINT FRAMEDTEXT::frame_origin(POINT p) const { return {p.x - 3, p.y - 2 - static_cast<long>(margin_)}; }

// Twice the offsets of frame_origin, so the text stays centred: with margin 1 a text of (80, 20)
// gets a frame of (86, 26).
DIMENSION FRAMEDTEXT::frame_size(DIMENSION d) const { return {d.width + 6, d.height + 4 + 2 * static_cast<long>(margin_)}; }

void FRAMEDTEXT::HYPERLABEL(HyperLabelPtr hl) {
    if (frame_) {
        // A label named "NOTE" gives the frame "NOTESLE"; a null label is passed to both as null.
        // The frame is served first because the base call below moves hl away.
        frame_->HYPERLABEL(hl ? std::make_shared<kv::HYPERLABEL>(Symbol(hl->NAMESYM().name() + "SLE"), std::string(),
                                                                 hl->DESCRIPTION(), hl->HELPCONTEXT())
                              : nullptr);
    }
    CONTROLWINDOW::HYPERLABEL(std::move(hl));
}

// Reports the text's size, not the frame's, so a value read here can be assigned back without the
// control growing.
DIMENSION FRAMEDTEXT::SIZE() const { return text_ ? text_->SIZE() : DIMENSION{}; }

void FRAMEDTEXT::SIZE(DIMENSION d) {
    if (frame_) frame_->SIZE(frame_size(d));
    if (text_) text_->SIZE(d);
}

POINT FRAMEDTEXT::ORIGIN() const { return text_ ? text_->ORIGIN() : POINT{}; }

void FRAMEDTEXT::ORIGIN(POINT p) {
    if (frame_) frame_->ORIGIN(frame_origin(p));
    if (text_) text_->ORIGIN(p);
}

// Assigning the current size and origin back leaves the text in place and recomputes the frame.
// Going from margin 1 to 4 with a text 20 high, the frame grows from 26 to 32 and its top moves up
// by 3.
void FRAMEDTEXT::SETMARGIN(unsigned margin) {
    margin_ = margin;
    SIZE(SIZE());
    ORIGIN(ORIGIN());
}

void FRAMEDTEXT::TEXTCOLOR(std::shared_ptr<COLOR> color) {
    if (frame_) frame_->TEXTCOLOR(color);
    CONTROLWINDOW::TEXTCOLOR(std::move(color));
}

void FRAMEDTEXT::BACKGROUND(std::shared_ptr<BRUSH> brush) {
    if (frame_) frame_->BACKGROUND(brush);
    CONTROLWINDOW::BACKGROUND(std::move(brush));
}

// Reaches the text only; the frame keeps the style set in the constructor.
void FRAMEDTEXT::SETSTANDARDSTYLE(long style) {
    if (text_) text_->SETSTANDARDSTYLE(style);
}

void FRAMEDTEXT::HIDE() {
    if (frame_) frame_->HIDE();
    CONTROLWINDOW::HIDE();
}

void FRAMEDTEXT::SHOW(int state) {
    if (frame_) frame_->SHOW(state);
    CONTROLWINDOW::SHOW(state);
}

// The frame is not the control given to the base, so it needs its own DESTROY.
void FRAMEDTEXT::DESTROY() {
    if (frame_) frame_->DESTROY();
    CONTROLWINDOW::DESTROY();
}

// ---- icon dialog window

ICDIALOGWINDOW::ICDIALOGWINDOW(ObjectPtr owner, const std::string& resource, bool modal)
    : DIALOGWINDOW(owner, resource, modal) {
    // The cast also yields null for a null owner. If the error handler returns, the dialog exists
    // with an empty shell_, and WINSHELL() gives null.
    auto shell = std::dynamic_pointer_cast<kv::WINSHELL>(owner);
    if (!shell) {
        raise_type_error("ICDIALOGWINDOW:INIT", "WINSHELL");
        return;
    }
    shell_ = shell;
}

void ICDIALOGWINDOW::BUTTONCLICK(CONTROLEVENT& e) {
    // The base handling may close the dialog and release the last other reference; this one keeps
    // the object valid for the is_open() test.
    auto keep = weak_from_this().lock();
    DIALOGWINDOW::BUTTONCLICK(e);
    // A dialog that the base handling has already closed is not ended a second time.
    if (e.MESSAGE() == WM_COMMAND && e.WPARAM() == IDCANCEL && is_open()) ENDDIALOG(0);
}

long ICDIALOGWINDOW::DISPATCH(EVENT& e) {
    // No control and a zero LPARAM mark a command that did not come from a button. When the dialog
    // has a control with the id IDCANCEL, the event goes to the base instead.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL && !control_by_id(IDCANCEL)) {
        CONTROLEVENT ce(e);
        BUTTONCLICK(ce);
        return EVENTRETURNVALUE;
    }
    return DIALOGWINDOW::DISPATCH(e);
}

// ---- icon data browser

void ICDATABROWSER::CELLDOUBLECLICK() {
    auto keep = weak_from_this().lock();
    DATABROWSER::CELLDOUBLECLICK();
    auto owner = std::dynamic_pointer_cast<WINDOW>(OWNER());
    // The grid's owner is the window it lies on; the receiver is that window's owner. If either is
    // absent or lacks the method, the click ends with the base handling.
    ObjectPtr above = owner ? owner->OWNER() : nullptr;
    if (above && has_method(*above, "BROWSERDOUBLECLICK")) send(*above, "BROWSERDOUBLECLICK");
}

// ---- by name

void register_framed_text_classes() {
    // The helpers are captured by copy in the registered lambdas, which run after this function
    // has returned; references to them would dangle.
    auto arg_obj = [](const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; };
    auto arg_num = [](const Array& a, std::size_t i, long def = 0) {
        return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def;
    };
    // Needs at least two elements: {10, 20, 5} gives 10 and 20, while {10} gives 0 and 0.
    auto arg_pair = [](const Array& a, std::size_t i) -> std::pair<long, long> {
        if (i >= a.size() || !a[i].is_array() || !a[i].array() || a[i].array()->size() < 2) return {0, 0};
        const Array& v = *a[i].array();
        return {static_cast<long>(v[0].integer()), static_cast<long>(v[1].integer())};
    };
    auto point = [=](const Array& a, std::size_t i) { auto [x, y] = arg_pair(a, i); return POINT{x, y}; };
    auto dim = [=](const Array& a, std::size_t i) { auto [w, h] = arg_pair(a, i); return DIMENSION{w, h}; };
    auto owner = [=](const Array& a) { return dynamic_cast<WINDOW*>(arg_obj(a, 0).get()); };

    define_class("FRAMEDTEXT", "CONTROLWINDOW")
        .factory([=](const Array& a) -> ObjectPtr {
            return std::make_shared<FRAMEDTEXT>(owner(a), static_cast<unsigned>(arg_num(a, 1)), point(a, 2), dim(a, 3),
                                                a.size() > 4 ? a[4].str() : std::string());
        })
        .assign<FRAMEDTEXT>("HYPERLABEL", [=](FRAMEDTEXT& f, const Array& a) {
            f.HYPERLABEL(std::dynamic_pointer_cast<kv::HYPERLABEL>(arg_obj(a, 0)));
        })
        .assign<FRAMEDTEXT>("SIZE", [=](FRAMEDTEXT& f, const Array& a) {
            f.SIZE(dim(a, 0));
            // The assigned value becomes the result of the assignment. Without an argument the
            // size is set to (0, 0) and a default Usual comes back.
            return a.empty() ? Usual() : a[0];
        })
        .access<FRAMEDTEXT>("SIZE", [](FRAMEDTEXT& f, const Array&) {
            DIMENSION d = f.SIZE();
            return Usual(Array{Usual(d.width), Usual(d.height)});
        })
        .assign<FRAMEDTEXT>("ORIGIN", [=](FRAMEDTEXT& f, const Array& a) {
            f.ORIGIN(point(a, 0));
            return a.empty() ? Usual() : a[0];
        })
        .access<FRAMEDTEXT>("ORIGIN", [](FRAMEDTEXT& f, const Array&) {
            POINT p = f.ORIGIN();
            return Usual(Array{Usual(p.x), Usual(p.y)});
        })
        .method<FRAMEDTEXT>("SETMARGIN", [=](FRAMEDTEXT& f, const Array& a) { f.SETMARGIN(static_cast<unsigned>(arg_num(a, 0, 1))); })
        .assign<FRAMEDTEXT>("TEXTCOLOR", [=](FRAMEDTEXT& f, const Array& a) { f.TEXTCOLOR(std::dynamic_pointer_cast<COLOR>(arg_obj(a, 0))); })
        .assign<FRAMEDTEXT>("BACKGROUND", [=](FRAMEDTEXT& f, const Array& a) { f.BACKGROUND(std::dynamic_pointer_cast<BRUSH>(arg_obj(a, 0))); })
        .access<FRAMEDTEXT>("FONT", [](FRAMEDTEXT& f, const Array&) { return Usual(ObjectPtr(f.FONT())); })
        .assign<FRAMEDTEXT>("FONT", [=](FRAMEDTEXT& f, const Array& a) { f.FONT(std::dynamic_pointer_cast<kv::FONT>(arg_obj(a, 0))); })
        .method<FRAMEDTEXT>("SETSTANDARDSTYLE", [=](FRAMEDTEXT& f, const Array& a) { f.SETSTANDARDSTYLE(arg_num(a, 0)); })
        .method<FRAMEDTEXT>("HIDE", [](FRAMEDTEXT& f, const Array&) { f.HIDE(); })
        .method<FRAMEDTEXT>("SHOW", [](FRAMEDTEXT& f, const Array&) { f.SHOW(); });

    define_class("ICDIALOGWINDOW", "DIALOGWINDOW")
        .factory([=](const Array& a) -> ObjectPtr {
            return std::make_shared<ICDIALOGWINDOW>(arg_obj(a, 0), a.size() > 1 ? a[1].str() : std::string(),
                                                    a.size() > 2 && a[2].logic());
        })
        .access<ICDIALOGWINDOW>("WINSHELL", [](ICDIALOGWINDOW& d, const Array&) { return Usual(ObjectPtr(d.WINSHELL())); });

    define_class("ICDATABROWSER", "DATABROWSER")
        .factory([=](const Array& a) -> ObjectPtr {
            return std::make_shared<ICDATABROWSER>(owner(a), static_cast<unsigned>(arg_num(a, 1)), point(a, 2), dim(a, 3));
        })
        .method<ICDATABROWSER>("CELLDOUBLECLICK", [](ICDATABROWSER& b, const Array&) { b.CELLDOUBLECLICK(); });
}

} // namespace kv
