#pragma once
// Controls: each is a window object on a Qt widget inside its owner's
// canvas. Notifications reach the owner's DISPATCH as WM_COMMAND events
// with the control id and the notification code.
#include <QPointer>
#include <memory>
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

class BRUSH;
class COLOR;
class FONT;
class DATASERVER;
class FIELDSPEC;

// Static text styles.
inline constexpr long SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2;
// Window style bits.
inline constexpr unsigned long WS_TABSTOP = 0x00010000, WS_GROUP = 0x00020000, WS_BORDER = 0x00800000,
                               WS_DISABLED = 0x08000000, WS_VISIBLE = 0x10000000, WS_CHILD = 0x40000000;
// Edit styles.
inline constexpr unsigned long ES_MULTILINE = 0x0004, ES_AUTOHSCROLL = 0x0080, ES_READONLY = 0x0800,
                               ES_WANTRETURN = 0x1000;
// List box styles (3: notify and sort; several marks set by click).
inline constexpr long LBS_NOTIFY = 1, LBS_SORT = 2, LBS_MULTIPLESEL = 8;
// Combo box styles; CBS_SORT added to one of the three keeps the items sorted.
inline constexpr long CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_SORT = 0x100;

// Every control: a window object on a widget in its owner's canvas.
//
// Notifications: each goes first to the control's own DISPATCH, then to the
// owner's, as WM_COMMAND with the id in the low word and the code in the high
// word of WPARAM and the control's window handle (hwnd()) in LPARAM.
//
// Values: VALUE is the control's value typed by its FIELDSPEC; TEXTVALUE the
// text it shows. MODIFIED turns TRUE only when the user changes the control;
// code that sets a value leaves it FALSE. UPDATE__ takes a modified control's
// shown state as its VALUE and sets VALUECHANGED when that differs.
//
// Field links: LINKDF binds the control to a field of a data server;
// SCATTER__ shows the field, GATHER__ writes a changed value back, UNDO shows
// the value of the last scatter again, UNLINK__ lets the server go.
class CONTROL : public WINDOW {
public:
    CONTROL(WINDOW* owner, unsigned id, const HyperLabelPtr& hl = nullptr);
    ~CONTROL() override;
    const char* class_name() const override { return "CONTROL"; }

    unsigned CONTROLID() const { return id_; }
    WINDOW* owner() const { return owner_window_; }
    ObjectPtr OWNER() const override;
    CONTROL* as_control() override { return this; }

    // ---- look
    bool ISENABLED() const;
    // Plain text (never rich text); empty: no tip.
    std::string TOOLTIPTEXT() const { return tooltip_; }
    void TOOLTIPTEXT(const std::string& text);
    // TRUE: the tip is the hyperlabel's description.
    bool USEHLFORTOOLTIP() const { return use_hl_for_tooltip_; }
    void USEHLFORTOOLTIP(bool on);
    // The hyperlabel's name is the control's NAMESYM, its description the status text.
    void HYPERLABEL(HyperLabelPtr hl) override;
    using WINDOW::HYPERLABEL;
    std::string CAPTION() const;
    void CAPTION(const std::string& text) override;
    // Window style: WS_DISABLED, WS_VISIBLE, WS_TABSTOP and WS_BORDER follow the
    // widget; the other bits (the class's own styles) are kept as given.
    unsigned long STYLE() const;
    virtual void STYLE(unsigned long style);
    // Background brush (the edit's base colour) and text colour, through the widget palette.
    std::shared_ptr<BRUSH> BACKGROUND() const { return background_; }
    void BACKGROUND(std::shared_ptr<BRUSH> brush);
    std::shared_ptr<COLOR> TEXTCOLOR() const { return textcolor_; }
    void TEXTCOLOR(std::shared_ptr<COLOR> color);
    // The control's font; with rescale the control's size follows the change of the font's metrics.
    std::shared_ptr<kv::FONT> FONT() const { return font_; }
    void FONT(std::shared_ptr<kv::FONT> font, bool rescale = false);
    // Messages pass through DISPATCH always; kept for the classes that ask for it.
    void OVERRIDE() {}
    // TRUE for a control that acts on Return itself: the key then reaches
    // neither the window's default action nor the native control.
    virtual bool takes_return_itself() const { return false; }

    // ---- values
    virtual Usual VALUE();
    virtual void VALUE(const Usual& v);
    virtual std::string TEXTVALUE() const { return CAPTION(); }
    virtual void TEXTVALUE(const std::string& text);
    std::shared_ptr<kv::FIELDSPEC> FIELDSPEC() const { return fieldspec_; }
    virtual void FIELDSPEC(std::shared_ptr<kv::FIELDSPEC> fs) { fieldspec_ = std::move(fs); }
    bool MODIFIED() const { return modified_; }
    void MODIFIED(bool on) { modified_ = on; }
    bool VALUECHANGED() const { return value_changed_; }
    void VALUECHANGED(bool on) { value_changed_ = on; }
    // Hyperlabel of the last failed check (null after a passed one).
    HyperLabelPtr STATUS() const { return status_; }
    void STATUS(HyperLabelPtr s) { status_ = std::move(s); }
    // Checks VALUE through the field spec; TRUE without one.
    virtual bool PERFORMVALIDATIONS();

    // ---- field links
    std::shared_ptr<DATASERVER> SERVER() const { return server_; }
    // Links to the field of the control's field name (LINKDF); null unlinks.
    void SERVER(std::shared_ptr<DATASERVER> server);
    // Binds to the field at a position; takes its field spec when the control has none.
    virtual void LINKDF(std::shared_ptr<DATASERVER> server, long field_pos);
    long field_position() const { return field_pos_; }
    // Reads the field and shows it; keeps it for UNDO; clears MODIFIED and VALUECHANGED.
    virtual void SCATTER__();
    // When MODIFIED: the shown state becomes VALUE; VALUECHANGED when it differs.
    virtual void UPDATE__();
    // Bound and changed: writes VALUE into the field. FALSE when the write failed.
    virtual bool GATHER__();
    // Shows the value of the last scatter again.
    virtual void UNDO();
    // Lets the server go (only that server when one is given).
    void UNLINK__(const std::shared_ptr<DATASERVER>& server = nullptr);

    // The lines a snap of the owner writes for this control (UTF-8); empty
    // for the standard line of name, text and state. A grid gives its
    // record number and the cells of the current row here.
    virtual std::vector<std::string> snap_lines() const { return {}; }

    // The context object for connecting the widget's signals to this control
    // or to its owner: it goes with the control, and with it every such
    // connection, while the widget may live on for a moment. Qt's own
    // connections of the widget (the accessibility cache watches its end) stay.
    QObject* signal_receiver();

protected:
    // Puts the control's widget into the owner's canvas at the library's position.
    void attach(QWidget* w, POINT origin, DIMENSION size);
    // The answer to WM_GETDLGCODE: the keys the control keeps from the dialog (DLGC_*).
    virtual long dialog_code() const { return 0; }
    // Sends a notification (WM_COMMAND, id, code) to the control's own DISPATCH, then to the owner.
    void notify(unsigned code);
    void focus_notify(bool gained) override;
    // A control of a data window: its context menu speaks for the data window.
    WINDOW& context_menu_target() override;
    long DISPATCH(EVENT& e) override;
    // The user changed the control.
    void user_changed() { modified_ = true; }
    // Shows a value in the widget (the base shows it as text).
    virtual void show_value(const Usual& v);
    // The value of the widget's current state (the base reads the text through the field spec).
    virtual Usual read_value() const;
    // The value as text: a string without trailing blanks, dates "dd.mm.yyyy", numbers with the field spec's decimals.
    std::string text_of(const Usual& v) const;
    // A text as a value of the field spec's type.
    Usual value_of_text(const std::string& text) const;

    Usual value_;
    Usual undo_value_;

private:
    friend class WINDOW;
    void update_tooltip();
    void update_accessible_name();
    WINDOW* owner_window_;
    unsigned id_;
    std::unique_ptr<QObject> signal_receiver_;
    unsigned long class_style_ = 0;
    std::string tooltip_;
    bool use_hl_for_tooltip_ = false;
    std::shared_ptr<BRUSH> background_;
    std::shared_ptr<COLOR> textcolor_;
    std::shared_ptr<kv::FONT> font_;
    std::shared_ptr<kv::FIELDSPEC> fieldspec_;
    std::shared_ptr<DATASERVER> server_;
    long field_pos_ = 0;
    bool modified_ = false;
    bool value_changed_ = false;
    HyperLabelPtr status_;
};
using ControlPtr = std::shared_ptr<CONTROL>;

// Text conversions the controls share (also used by the field-bound edits).
// A text as a value of a field type ("C", "M", "N", "D", "L").
Usual value_from_text(const std::string& text, const std::string& type);

class FIXEDTEXT : public CONTROL {
public:
    FIXEDTEXT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
              long style = SS_LEFT, const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "FIXEDTEXT"; }
    // The text's alignment: SS_LEFT, SS_CENTER or SS_RIGHT.
    void SETSTANDARDSTYLE(long style);
    QLabel* label() const;
};

class PUSHBUTTON : public CONTROL {
public:
    PUSHBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {},
               const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "PUSHBUTTON"; }
    long dialog_code() const override { return DLGC_BUTTON; }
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
    long dialog_code() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    // Adds an item (in sorted position when the box is sorted); returns its number from 1.
    long ADDITEM(const std::string& text, const Usual& value = {});
    // Fills from rows {text, value} (or plain texts, each its own value).
    void FILLUSING(const Array& rows);
    void CLEAR();
    long ITEMCOUNT() const;
    std::string GETITEM(long no) const;
    Usual GETITEMVALUE(long no) const;
    long CURRENTITEMNO() const;          // 0: none
    void CURRENTITEMNO(long no);
    std::string CURRENTITEM() const;      // text of the selected item
    // The selected item's value; assigned, selects the first item of that value.
    Usual VALUE() override { return read_value(); }
    void VALUE(const Usual& v) override;
    std::string TEXTVALUE() const override { return CURRENTITEM(); }
    QListWidget* list() const;

    // With LBS_MULTIPLESEL a click toggles the item's mark and notifies the
    // owner. Marks by item number (from 1); the code's changes notify nobody.
    bool multiple() const { return (style_ & LBS_MULTIPLESEL) != 0; }
    void mark_item(long no, bool on = true);
    bool is_marked(long no) const;
    // The marked item numbers in list order.
    std::vector<long> marked_items() const;
    void clear_marks();
    // The item at a point of the box (library coordinates), 0 over the empty area.
    long item_at(POINT p) const;
    // A double click: this, then the owner's LISTBOXCLICK (a box with several
    // marks reports one on the empty area as well).
    virtual void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) {}

protected:
    void show_value(const Usual& v) override;
    Usual read_value() const override { return GETITEMVALUE(CURRENTITEMNO()); }
    void double_click(QPoint pos);
    std::vector<Usual> values_;
    long style_;
};

class COMBOBOX : public CONTROL {
public:
    COMBOBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = CBS_DROPDOWNLIST,
             const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "COMBOBOX"; }
    long dialog_code() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    // Fills from rows {text, value} (or plain texts, each its own value).
    void FILLUSING(const Array& rows);
    // Adds an item (in sorted position when the box is sorted); returns its number from 1.
    long ADDITEM(const std::string& text, const Usual& value = {});
    void CLEAR();
    long ITEMCOUNT() const;
    std::string GETITEM(long no) const;
    Usual GETITEMVALUE(long no) const;
    long CURRENTITEMNO() const;
    void CURRENTITEMNO(long no);
    std::string CURRENTITEM() const;
    // The selected item's value; assigned, selects the first item of that value.
    Usual VALUE() override { return read_value(); }
    void VALUE(const Usual& v) override;
    std::string TEXTVALUE() const override { return CURRENTITEM(); }
    QComboBox* combo() const;

protected:
    void show_value(const Usual& v) override;
    Usual read_value() const override { return GETITEMVALUE(CURRENTITEMNO()); }

private:
    std::vector<Usual> values_;
    long style_;
};

// Multi-line edit. Without ES_WANTRETURN in its style, Return goes to the
// window (the dialog's default button); with it, Return breaks the line.
class MULTILINEEDIT : public CONTROL {
public:
    MULTILINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                  const HyperLabelPtr& hl = nullptr);
    MULTILINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl)
        : MULTILINEEDIT(owner, id, origin, size, 0, hl) {}
    const char* class_name() const override { return "MULTILINEEDIT"; }
    // Text with CR LF line ends, as the program keeps it.
    std::string TEXTVALUE() const override;
    void TEXTVALUE(const std::string& text) override;
    std::string CURRENTTEXT() const { return TEXTVALUE(); }
    bool READONLY() const;
    void READONLY(bool on);
    QPlainTextEdit* edit() const;

protected:
    bool key_input(QKeyEvent* ke) override;
    // With ES_WANTRETURN it keeps every key (Return breaks the line).
    long dialog_code() const override;

private:
    bool setting_ = false;
};

} // namespace kv
