#pragma once
// Two-state controls and group boxes: CHECKBOX, RADIOBUTTON, GROUPBOX and
// RADIOBUTTONGROUP, a group box that holds radio buttons with a value each.
#include "platform/gui/control.h"

class QAbstractButton;
class QGroupBox;

namespace kv {

class CHECKBOX : public CONTROL {
public:
    CHECKBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
             long style = 0, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "CHECKBOX"; }
    bool CHECKED() const;
    void CHECKED(bool on);
    // The checked state as a logic value.
    Usual VALUE() override { return read_value(); }
    void VALUE(const Usual& v) override;
    QAbstractButton* button() const;

protected:
    void show_value(const Usual& v) override;
    Usual read_value() const override { return Usual(CHECKED()); }
};

class RADIOBUTTONGROUP;

class RADIOBUTTON : public CONTROL {
public:
    RADIOBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
                long style = 0, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "RADIOBUTTON"; }
    bool PRESSED() const;
    void PRESSED(bool on);
    Usual VALUE() override { return read_value(); }
    void VALUE(const Usual& v) override;
    QAbstractButton* button() const;
    // The group the button belongs to, or null.
    RADIOBUTTONGROUP* group() const { return group_; }

protected:
    void show_value(const Usual& v) override;
    Usual read_value() const override { return Usual(PRESSED()); }

private:
    friend class RADIOBUTTONGROUP;
    RADIOBUTTONGROUP* group_ = nullptr;
};
using RadioButtonPtr = std::shared_ptr<RADIOBUTTON>;

class GROUPBOX : public CONTROL {
public:
    GROUPBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
             long style = 0, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "GROUPBOX"; }
    QGroupBox* box() const;
};

// A group box with its radio buttons, each with a value. VALUE is the pressed
// button's value (NIL when none is pressed); assigning a value presses the
// first button of that value and releases the others, and a value no button
// has releases them all. The user's press of one button releases the others.
class RADIOBUTTONGROUP : public GROUPBOX {
public:
    RADIOBUTTONGROUP(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
                     long style = 0, const HyperLabelPtr& hl = nullptr);
    ~RADIOBUTTONGROUP() override;
    const char* class_name() const override { return "RADIOBUTTONGROUP"; }

    // Takes the buttons: rows {button, value}.
    void FILLUSING(const Array& rows);
    void add_button(const RadioButtonPtr& button, const Usual& value);
    const std::vector<std::pair<RadioButtonPtr, Usual>>& buttons() const { return buttons_; }

    Usual VALUE() override { return read_value(); }
    void VALUE(const Usual& v) override;
    // Presses one button of the group and releases the others; releases one button.
    void PRESS(RADIOBUTTON* button);
    void UNPRESS(RADIOBUTTON* button);
    // Whether the button belongs to the group.
    bool ISELEMENT__(const CONTROL* button) const;

protected:
    void show_value(const Usual& v) override;
    Usual read_value() const override;

private:
    friend class RADIOBUTTON;
    void user_pressed(RADIOBUTTON* button);
    std::vector<std::pair<RadioButtonPtr, Usual>> buttons_;
};
using RadioButtonGroupPtr = std::shared_ptr<RADIOBUTTONGROUP>;

} // namespace kv
