#pragma once
// CONTROLWINDOW: a window object that wraps one control and passes its
// members on to it (the base of composed controls such as a framed text).
// FIXEDICON: an icon resource shown as a control.
#include "platform/gui/control.h"

namespace kv {

class ICON;

class CONTROLWINDOW : public WINDOW {
public:
    explicit CONTROLWINDOW(ControlPtr control = nullptr, ObjectPtr owner = nullptr);
    const char* class_name() const override { return "CONTROLWINDOW"; }

    // The wrapped control.
    ControlPtr CONTROL() const { return control_; }
    void CONTROL(ControlPtr c) { control_ = std::move(c); }

    void SHOW(int state = SHOWNORMAL) override;
    void HIDE() override;
    void DESTROY() override;
    void SETFOCUS() override;
    POINT ORIGIN() const override;
    void ORIGIN(POINT p) override;
    DIMENSION SIZE() const override;
    void SIZE(DIMENSION d) override;
    void HYPERLABEL(HyperLabelPtr hl) override;
    using WINDOW::HYPERLABEL;
    std::string TEXTVALUE() const;
    void TEXTVALUE(const std::string& text);
    void BACKGROUND(std::shared_ptr<BRUSH> brush);
    void TEXTCOLOR(std::shared_ptr<COLOR> color);
    std::shared_ptr<kv::FONT> FONT() const;
    void FONT(std::shared_ptr<kv::FONT> font, bool rescale = false);

private:
    ControlPtr control_;
};

class FIXEDICON : public CONTROL {
public:
    // icon: a resource name ("APPICO").
    FIXEDICON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& icon = "APPICO",
              long style = 0, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "FIXEDICON"; }
    const std::string& resource() const { return resource_; }

private:
    std::string resource_;
};

} // namespace kv
