#pragma once
// Owner-drawn controls and their parts:
//
// CUSTOMCONTROL: a plain widget control that paints itself. Every native
// event reaches its DISPATCH as a library event and then the event method:
//   key press / release      WM_KEYDOWN / WM_KEYUP        KEYDOWN / KEYUP
//   focus gained / lost      WM_SETFOCUS / WM_KILLFOCUS   FOCUSCHANGE
//   button pressed           WM_LBUTTONDOWN, WM_RBUTTONDOWN  MOUSEBUTTONDOWN
//   button released          WM_LBUTTONUP, WM_RBUTTONUP   MOUSEBUTTONUP
//   double click             WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK  MOUSEBUTTONDOUBLECLICK
//   mouse moved              WM_MOUSEMOVE (WPARAM: MK_LBUTTON, MK_RBUTTON held)
//                            MOUSEDRAG while a button is held, else MOUSEMOVE
//   paint                    WM_PAINT (an EXPOSEEVENT)     EXPOSE; painter() paints
//   size change              WM_SIZE                       RESIZE
//   its scroll bars          WM_VSCROLL / WM_HSCROLL (SCROLLEVENT)  VERTICALSCROLL / HORIZONTALSCROLL
// Mouse positions are canvas coordinates (origin bottom left, y up). A
// subclass answers WM_GETDLGCODE in its DISPATCH (the base keeps the arrow
// keys and characters). Messages posted to it (gui::post_message, for
// example WM_USER + 6) arrive through DISPATCH after the current event.
//
// VERTICALSCROLLBAR, HORIZONTALSCROLLBAR: scroll bars as children of a
// control, placed by it. Each user action reaches the owner's DISPATCH as a
// SCROLLEVENT whose TYPE is the library's code (not Windows' SB_ numbers):
//   1 page down/right, 2 line down/right, 3 thumb moving, 4 line up/left,
//   5 page up/left, 6 top, 7 bottom, 0 thumb released.
// POSITION is the thumb's position after the action.
#include <QCursor>
#include <memory>

#include "platform/gui/control.h"

class QPainter;
class QScrollBar;

namespace kv {

class SCROLLBAR;

// Messages of owner-drawn controls, scroll bars and spinners.
inline constexpr unsigned WM_HSCROLL = 0x114, WM_VSCROLL = 0x115, WM_MOUSEMOVE = 0x200, WM_LBUTTONUP = 0x202,
                          WM_RBUTTONUP = 0x205, WM_RBUTTONDBLCLK = 0x206, WM_USER = 0x400;
// Buttons held during a mouse message (WPARAM).
inline constexpr unsigned long MK_LBUTTON = 1, MK_RBUTTON = 2;
// Scroll event types.
inline constexpr long SCROLLTHUMBRELEASED = 0, SCROLLPAGEDOWN = 1, SCROLLLINEDOWN = 2, SCROLLTHUMBMOVING = 3,
                      SCROLLLINEUP = 4, SCROLLPAGEUP = 5, SCROLLTOTOP = 6, SCROLLTOBOTTOM = 7;

// A range of positions.
class RANGE : public Object {
public:
    RANGE(long min = 0, long max = 100) : min_(min), max_(max) {}
    const char* class_name() const override { return "RANGE"; }
    long MIN() const { return min_; }
    long MAX() const { return max_; }

private:
    long min_, max_;
};

// A mouse pointer (cursor). Code 6 and other codes give the arrow; a
// subclass may pass a cursor of its own.
class POINTER : public Object {
public:
    explicit POINTER(int code = 6);
    explicit POINTER(const QCursor& cursor) : cursor_(cursor) {}
    const char* class_name() const override { return "POINTER"; }
    const QCursor& cursor() const { return cursor_; }

private:
    QCursor cursor_;
};
using PointerPtr = std::shared_ptr<POINTER>;

// The paint event: the area to paint in canvas coordinates.
class EXPOSEEVENT : public EVENT {
public:
    explicit EXPOSEEVENT(const EVENT& e, BOUNDINGBOX area = {}) : EVENT(e), area_(area) {}
    const char* class_name() const override { return "EXPOSEEVENT"; }
    BOUNDINGBOX EXPOSEDAREA() const { return area_; }

private:
    BOUNDINGBOX area_;
};

// A scroll bar's action. A plain EVENT of WM_VSCROLL/WM_HSCROLL (a test's)
// carries TYPE in the low and POSITION in the high word of WPARAM.
class SCROLLEVENT : public EVENT {
public:
    explicit SCROLLEVENT(const EVENT& e, long type = -1, long position = 0, SCROLLBAR* bar = nullptr);
    const char* class_name() const override { return "SCROLLEVENT"; }
    long TYPE() const { return type_; }
    long POSITION() const { return position_; }
    kv::SCROLLBAR* SCROLLBAR() const { return bar_; }

private:
    long type_;
    long position_;
    kv::SCROLLBAR* bar_;
};

class CUSTOMCONTROL : public CONTROL {
public:
    CUSTOMCONTROL(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                  const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "CUSTOMCONTROL"; }

    long DISPATCH(EVENT& e) override;
    virtual void MOUSEBUTTONUP(MOUSEEVENT& e) {}
    virtual void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) {}
    virtual void MOUSEDRAG(MOUSEEVENT& e) {}
    virtual void MOUSEMOVE(MOUSEEVENT& e) {}
    virtual void VERTICALSCROLL(SCROLLEVENT& e) {}
    virtual void HORIZONTALSCROLL(SCROLLEVENT& e) {}

    // The mouse pointer over the control (null: the arrow).
    PointerPtr POINTER() const { return pointer_; }
    void POINTER(PointerPtr p);
    // Paints the whole control again (later, in a paint event).
    void REPAINT();
    // Paints the area (canvas coordinates) again.
    void INVALIDATE(BOUNDINGBOX area);
    // Whether any part of the area (canvas coordinates) can be seen on the
    // screen: only such a part is ever painted.
    bool area_visible(BOUNDINGBOX area) const;
    // The painter of the paint being delivered (only during EXPOSE), else null.
    QPainter* painter() const { return painter_; }
    // A canvas point as a Qt point of the control and back.
    QPoint to_qt(POINT p) const;
    POINT from_qt(QPoint p) const;
    // The mouse wheel over the control: delta in eighths of a degree (120 a
    // notch, positive away from the user), horizontal for a sideways wheel
    // or with Shift held. False leaves the wheel to the parent window.
    virtual bool wheel(int delta, bool horizontal) { return false; }

protected:
    long dialog_code() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

private:
    friend class CustomControlWidget;
    void paint(QPainter& p, const QRect& r);
    void mouse(unsigned message, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons held);
    PointerPtr pointer_;
    QPainter* painter_ = nullptr;
};
using CustomControlPtr = std::shared_ptr<CUSTOMCONTROL>;

class SCROLLBAR : public CONTROL {
public:
    const char* class_name() const override { return "SCROLLBAR"; }
    kv::RANGE RANGE() const;
    void RANGE(long min, long max);
    void RANGE(const kv::RANGE& r) { RANGE(r.MIN(), r.MAX()); }
    long THUMBPOSITION() const;
    void THUMBPOSITION(long pos);
    // Positions a page click moves, and the length of the thumb.
    long PAGESIZE() const;
    void PAGESIZE(long n);
    // Positions an arrow click moves.
    long UNITSIZE() const;
    void UNITSIZE(long n);
    bool is_vertical() const { return vertical_; }
    QScrollBar* bar() const;

protected:
    SCROLLBAR(bool vertical, WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
              const HyperLabelPtr& hl);

private:
    void send_scroll(long type, long position);
    bool vertical_;
};

class VERTICALSCROLLBAR : public SCROLLBAR {
public:
    VERTICALSCROLLBAR(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                      const HyperLabelPtr& hl = nullptr)
        : SCROLLBAR(true, owner, id, origin, size, style, hl) {}
    const char* class_name() const override { return "VERTICALSCROLLBAR"; }
};

class HORIZONTALSCROLLBAR : public SCROLLBAR {
public:
    HORIZONTALSCROLLBAR(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                        const HyperLabelPtr& hl = nullptr)
        : SCROLLBAR(false, owner, id, origin, size, style, hl) {}
    const char* class_name() const override { return "HORIZONTALSCROLLBAR"; }
};

} // namespace kv
