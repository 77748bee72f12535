#pragma once
// Controls: each is a window object on a Qt widget inside its owner's
// canvas. Notifications reach the owner's DISPATCH as WM_COMMAND events
// with the control id and the notification code.
#include <QPointer>
#include <string>
#include <vector>

#include "platform/gui/window.h"

class QLabel;
class QPushButton;
class QProgressBar;
class QListWidget;
class QPlainTextEdit;
class QComboBox;

namespace kv {

// Static text styles.
inline constexpr long SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2;
// Window style bits.
inline constexpr unsigned long WS_TABSTOP = 0x00010000, WS_DISABLED = 0x08000000, WS_VISIBLE = 0x10000000,
                               WS_CHILD = 0x40000000, WS_BORDER = 0x00800000;
// List box styles.
inline constexpr long LBS_NOTIFY = 1, LBS_SORT = 2;
// Combo box styles.
inline constexpr long CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3;

class CONTROL : public WINDOW {
public:
    CONTROL(WINDOW* owner, unsigned id, const HyperLabelPtr& hl = nullptr);
    ~CONTROL() override;
    const char* class_name() const override { return "CONTROL"; }

    unsigned CONTROLID() const { return id_; }
    WINDOW* owner() const { return owner_window_; }
    ObjectPtr OWNER() const override;

    bool ISENABLED() const;
    std::string TOOLTIPTEXT() const;
    void TOOLTIPTEXT(const std::string& text);
    virtual std::string TEXTVALUE() const { return CAPTION(); }
    virtual void TEXTVALUE(const std::string& text) { CAPTION(text); }
    std::string CAPTION() const;
    void CAPTION(const std::string& text) override;
    unsigned long STYLE() const;

protected:
    // Puts the control's widget into the owner's canvas at the library's position.
    void attach(QWidget* w, POINT origin, DIMENSION size);
    // Sends a notification to the owner (WM_COMMAND, id, code).
    void notify(unsigned code);
    void focus_notify(bool gained) override;

private:
    friend class WINDOW;
    WINDOW* owner_window_;
    unsigned id_;
    // The widget as created, for cutting its signals when the control goes.
    QPointer<QWidget> own_widget_;
};
using ControlPtr = std::shared_ptr<CONTROL>;

class FIXEDTEXT : public CONTROL {
public:
    FIXEDTEXT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
              long style = SS_LEFT, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "FIXEDTEXT"; }
    QLabel* label() const;
};

class PUSHBUTTON : public CONTROL {
public:
    PUSHBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
               const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "PUSHBUTTON"; }
    QPushButton* button() const;
    void set_default(bool on);
    bool is_default() const;
    // Presses the button as the user would (click notification to the owner).
    void click();
};

class PROGRESSBAR : public CONTROL {
public:
    PROGRESSBAR(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "PROGRESSBAR"; }
    void RANGE(long lo, long hi);
    long range_min() const { return lo_; }
    long range_max() const { return hi_; }
    // Position; a value outside the range is held at its nearest end.
    long POSITION() const { return pos_; }
    void POSITION(long v);
    QProgressBar* bar() const;

private:
    long lo_ = 0, hi_ = 100, pos_ = 0;
};

class LISTBOX : public CONTROL {
public:
    LISTBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = LBS_NOTIFY,
            const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "LISTBOX"; }
    // Adds an item (in sorted position when the box is sorted); returns its number from 1.
    long ADDITEM(const std::string& text, const Usual& value = {});
    void CLEAR();
    long ITEMCOUNT() const;
    std::string GETITEM(long no) const;
    Usual GETITEMVALUE(long no) const;
    long CURRENTITEMNO() const;          // 0: none
    void CURRENTITEMNO(long no);
    std::string CURRENTITEM() const;      // text of the selected item
    Usual VALUE() const;
    std::string TEXTVALUE() const override { return CURRENTITEM(); }
    QListWidget* list() const;

protected:
    std::vector<Usual> values_;
    long style_;
};

class COMBOBOX : public CONTROL {
public:
    COMBOBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = CBS_DROPDOWNLIST,
             const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "COMBOBOX"; }
    // Fills from rows {text, value} (or plain texts).
    void FILLUSING(const Array& rows);
    long ADDITEM(const std::string& text, const Usual& value = {});
    void CLEAR();
    long ITEMCOUNT() const;
    long CURRENTITEMNO() const;
    void CURRENTITEMNO(long no);
    std::string CURRENTITEM() const;
    Usual VALUE() const;
    std::string TEXTVALUE() const override { return CURRENTITEM(); }
    QComboBox* combo() const;

private:
    std::vector<Usual> values_;
};

class MULTILINEEDIT : public CONTROL {
public:
    MULTILINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "MULTILINEEDIT"; }
    // Text with CR LF line ends, as the program keeps it.
    std::string TEXTVALUE() const override;
    void TEXTVALUE(const std::string& text) override;
    bool READONLY() const;
    void READONLY(bool on);
    QPlainTextEdit* edit() const;
};

} // namespace kv
