#pragma once
// The cell editors the grid lays over its current cell while a cell is
// edited in place: the plain edit (text, numbers with the formatted numeric
// entry, dates, logic values), the combo box, the check box and the spin
// edit. Each knows its grid and column; the keys and clicks that end an
// edit are handled here and tell the grid to commit (ENDCELLEDIT) or to
// discard (DESTROYCELLEDIT), and the moving keys move the grid afterwards.
// Beside them the push button that keeps its distance from its owner's
// right and bottom edges.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/appbasespin.h"
#include "platform/runtime/numentry.h"
#include "platform/gui/control.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

class BASETBROWSE;
class STATUSBAR;
class TBCOLUMN;

// The key-up of a key pressed with Alt (WM_SYSKEYUP); the layer reports it
// as a key-up with the Alt flag.
inline constexpr unsigned WM_SYSKEYUP = 261;
// Upper- and lower-case edit styles.
inline constexpr unsigned long ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010;

// What the four editors share: the grid, the column and the refresh choice
// after a move, and the moves themselves.
class CellEditorLink {
public:
    virtual ~CellEditorLink() = default;
    std::weak_ptr<BASETBROWSE> OTBROWSE;
    std::weak_ptr<TBCOLUMN> OCOL;
    bool AUTOREFRESH = true;

    std::shared_ptr<BASETBROWSE> grid() const { return OTBROWSE.lock(); }
    // Commits through the grid (ENDCELLEDIT with the column, or the current one);
    // TRUE when the editor was closed.
    bool commit(bool with_column = true);
    // Discards: DESTROYCELLEDIT(TRUE), paint reason 0, the current row refreshed.
    void discard();
    // Paint reason 0, the move by name ("RIGHT", "LEFT", "_UP", "_DOWN"),
    // then the refresh by AUTOREFRESH when refresh is set.
    void move(const char* name, bool refresh);
    // A move right or left that stays inside the columns; FALSE when it would leave them.
    bool move_across(bool right);
    // After Tab or Return closed the editor, the grid lets the key's key-up pass.
    void key_done(unsigned vk);
    // Enter: commit, paint reason 0, the refresh by AUTOREFRESH.
    void commit_and_refresh();
    // A double click commits; an Alt+arrow's key-up commits and moves. The
    // message result when the message was one of these.
    std::optional<long> commit_message(const EVENT& e);
    // Whether the editor is the grid's open one.
    bool is_open_editor() const;

protected:
    explicit CellEditorLink(const Object* self) : self_(self) {}

private:
    const Object* self_;
};

class TBCELLEDIT : public SINGLELINEEDIT, public CellEditorLink, public NumEntryHost {
public:
    // On the grid at its current cell; "@!" and "L" type upper case, "@?" lower case.
    explicit TBCELLEDIT(BASETBROWSE& grid, const std::string& picture = {});
    const char* class_name() const override { return "TBCELLEDIT"; }

    Usual UORGVALUE;
    std::shared_ptr<STATUSBAR> OSTATUSBAR;
    FieldSpecPtr OAPPFIELDSPEC;

    const Usual& ORGVALUE() const { return UORGVALUE; }
    void VALUE(const Usual& v) override;
    // A number as the numeric entry shows it; any other kind as the platform edit reads it.
    Usual VALUE() override;
    void PICTURE(const std::string& picture);
    const std::string& PICTURE() const { return edit_picture_; }
    // A numeric field spec stays with the editor; any other goes to the platform edit too.
    void FIELDSPEC(FieldSpecPtr fs) override;
    FieldSpecPtr FIELDSPEC() const;
    void UNDO() override { VALUE(UORGVALUE); }

    long DISPATCH(EVENT& e) override;
    void KEYDOWN(KEYEVENT& e) override;
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e);
    // The field-spec validation the commit keys run; a date text that is no
    // date fails it as well.
    bool validate();
    // Whether a number cell's field takes the value: it fits the field's
    // width and is not below the field's lower bound. True for any other cell.
    bool holds(const Usual& v) const;
    // The key that opened the editor of a number cell, typed at the number's left end.
    void type_first(char c);

    // ---- the numeric entry's host
    std::string CURRENTTEXT() const override { return SINGLELINEEDIT::CURRENTTEXT(); }
    long selection_start() const override;
    long selection_end() const override;
    void set_caret(long pos) override;
    std::string CEDITPICTURE() const override { return edit_picture_; }
    long field_decimals() const override { return OAPPFIELDSPEC ? OAPPFIELDSPEC->DECIMALS() : 0; }
    Symbol SYVALUEKIND() const override { return kind_; }
    std::string CDECIMALSEP() const override { return decimal_sep_; }
    void CDECIMALSEP(const std::string& sep) override { decimal_sep_ = sep; }
    std::string CTHOUSANDSEP() const override { return thousand_sep_; }
    void CTHOUSANDSEP(const std::string& sep) override { thousand_sep_ = sep; }
    bool insert_toggle() const override;
    bool typing_overwrites() const override { return entry_overwrites(SINGLELINEEDIT::typing_overwrites()); }
    bool ctrl_down() const override;
    void APPTEXTVALUE(const std::string& text) override { SINGLELINEEDIT::TEXTVALUE(text); }
    void CUT() override { SINGLELINEEDIT::CUT(); }
    void COPY() override { SINGLELINEEDIT::COPY(); }
    void PASTE() override { SINGLELINEEDIT::PASTE(); }
    void FRAMEWORKBEEP() override;

protected:
    long dialog_code() const override { return 0x8F; }
    bool key_input(QKeyEvent* ke) override;

private:
    // The Insert key's toggle to the status bar; for text values the overwrite mode follows it.
    void follow_insert_toggle();
    // The grid's EDITMODIFIED, when it has one; the result passed on.
    long handled(long r);
    bool numeric() const;
    std::string edit_picture_;
    std::string decimal_sep_, thousand_sep_;
    Symbol kind_;
    unsigned long case_style_ = 0;
    bool backspace_taken_ = false;
};

class TBCELLCOMBO : public COMBOBOX, public CellEditorLink {
public:
    explicit TBCELLCOMBO(BASETBROWSE& grid);
    const char* class_name() const override { return "TBCELLCOMBO"; }
    bool LSHIFTDOWN = false;
    long WITEM = 0;
    // A list of rows ({display, return}, {both} or plain values), or a server
    // whose lookup table of the two fields is taken.
    void FILLUSING(const Usual& source, const Usual& field1 = Usual(), const Usual& field2 = Usual());
    long DISPATCH(EVENT& e) override;
    void KEYDOWN(KEYEVENT& e) override;
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    // The box with its drop-down area as placed (canvas coordinates of the grid).
    const BOUNDINGBOX& drop_area() const { return drop_area_; }

protected:
    long dialog_code() const override { return 7; }

private:
    BOUNDINGBOX drop_area_;
};

class TBCELLCHECK : public CHECKBOX, public CellEditorLink {
public:
    explicit TBCELLCHECK(BASETBROWSE& grid);
    const char* class_name() const override { return "TBCELLCHECK"; }
    long DISPATCH(EVENT& e) override;
    void KEYDOWN(KEYEVENT& e) override;
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;

protected:
    long dialog_code() const override { return 7; }
};

class TBCELLSPIN : public APPBASESPIN, public CellEditorLink {
public:
    // On the grid's SURFACE, beside the grid's current cell.
    explicit TBCELLSPIN(BASETBROWSE& grid);
    const char* class_name() const override { return "TBCELLSPIN"; }
    long DISPATCH(EVENT& e) override;
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e);
    bool spinner_pending() const { return spinner_pending_; }

private:
    bool spinner_pending_ = true;
};

class TBPUSHBUTTON : public PUSHBUTTON {
public:
    // y from the owner's canvas top; with dialog_units the four numbers are dialog units.
    TBPUSHBUTTON(WINDOW* owner, unsigned id, long x, long y, long width, long height, const std::string& caption,
                 bool dialog_units = false, long style = 0);
    const char* class_name() const override { return "TBPUSHBUTTON"; }
    std::array<long, 4> AMARGINS{0, 0, 0, 0};
    std::weak_ptr<Object> OCANVASOWNER;
    void RESIZE(EVENT& e) override;
};

// The memo editor of memo cells (EDITMEMOTEXT): the framework fills the hook;
// without one the text comes back unchanged. unsaved: the text is a change a
// write failed to store, saved again as it stands.
using MemoTextEditor = std::function<std::string(WINDOW* owner, const std::string& caption, const std::string& text,
                                                 bool editable, bool& changed, bool unsaved)>;
MemoTextEditor& memo_text_editor();
std::string EDITMEMOTEXT(WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                         bool& changed, bool unsaved = false);

// A date text with digits that is no date ("31.02.2001"): written, it would blank the stored date.
bool impossible_date(const std::string& text);

// A field spec of a hyperlabel (NIL: "Dummy_" and the type letter), type, length and decimals.
FieldSpecPtr NEWCELLFIELDSPEC(const HyperLabelPtr& hl, const std::string& type, long length, long decimals);

class ClassDef;
// The editing members of the grid and the editor classes by name.
void register_edit_members(ClassDef& grid);

} // namespace kv
