#pragma once
// Spinners: a small control of two arrow buttons that steps a position
// through a range and is attached to another control, its CLIENT (the
// platform's up-down control; Qt has none).
//
// Every change of the position, by code or by a step, goes through the
// spinner's DISPATCH as UDM_SETPOS (LPARAM the new position), with
// POSITION already the new value. A step (a click on an arrow, or
// Up and Down in the client with UDS_ARROWKEYS) then notifies the owner:
// WM_VSCROLL (vertical) or WM_HSCROLL (horizontal) as a SPINNEREVENT, WPARAM
// SB_THUMBPOSITION (4) in the low word and the position in the high word.
// The up and right arrows count up; without UDS_WRAP the position stops at
// the ends of the range, with it it wraps round. The caller places the
// spinner; the alignment styles are kept for it.
#include <memory>

#include "platform/gui/customcontrol.h"

namespace kv {

inline constexpr unsigned UDM_SETPOS = 0x467;
inline constexpr long UDS_WRAP = 0x1, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8, UDS_ARROWKEYS = 0x20;
inline constexpr unsigned SB_THUMBPOSITION = 4;

class SPINNER;

class SPINNEREVENT : public EVENT {
public:
    SPINNEREVENT(const EVENT& e, long position, long old_position, kv::SPINNER* spinner)
        : EVENT(e), position_(position), old_position_(old_position), spinner_(spinner) {}
    const char* class_name() const override { return "SPINNEREVENT"; }
    long POSITION() const { return position_; }
    long OLDPOSITION() const { return old_position_; }
    kv::SPINNER* SPINNER() const { return spinner_; }

private:
    long position_, old_position_;
    kv::SPINNER* spinner_;
};

class SPINNER : public CONTROL {
public:
    const char* class_name() const override { return "SPINNER"; }
    // The control the spinner steps (held weakly); arrow keys are taken from it with UDS_ARROWKEYS.
    std::shared_ptr<CONTROL> CLIENT() const { return client_.lock(); }
    void CLIENT(const std::shared_ptr<CONTROL>& c);
    long POSITION() const { return pos_; }
    // Sends UDM_SETPOS through DISPATCH; the base DISPATCH takes it (held in the range).
    void POSITION(long p);
    kv::RANGE RANGE() const { return kv::RANGE(min_, max_); }
    void RANGE(long min, long max);
    void RANGE(const kv::RANGE& r) { RANGE(r.MIN(), r.MAX()); }
    long spinner_style() const { return style_; }
    bool is_vertical() const { return vertical_; }
    // One step up (+1) or down (-1), as a click on an arrow does.
    void step(int direction);

    long DISPATCH(EVENT& e) override;

protected:
    SPINNER(bool vertical, WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl);

private:
    long clamp(long p) const;
    bool vertical_;
    long style_;
    long min_ = 0, max_ = 100, pos_ = 0;
    std::weak_ptr<CONTROL> client_;
    QPointer<QObject> key_filter_;
};

class VERTICALSPINNER : public SPINNER {
public:
    VERTICALSPINNER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                    const HyperLabelPtr& hl = nullptr)
        : SPINNER(true, owner, id, origin, size, style, hl) {}
    const char* class_name() const override { return "VERTICALSPINNER"; }
};

class HORIZONTALSPINNER : public SPINNER {
public:
    HORIZONTALSPINNER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                      const HyperLabelPtr& hl = nullptr)
        : SPINNER(false, owner, id, origin, size, style, hl) {}
    const char* class_name() const override { return "HORIZONTALSPINNER"; }
};

} // namespace kv
