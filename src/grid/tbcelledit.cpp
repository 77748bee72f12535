/*
 * Edits a grid cell in place with a text field, a combo box, a check box or a spin field, and also
 * holds a button that keeps its place on a resized canvas and a hook for a memo editor. Each cell
 * editor joins a control with a CellEditorLink. Its handlers call commit and move the grid's
 * cursor only when the grid has given the editor up. Closing may release the editor while its own
 * handler still runs, so the DISPATCH methods take a shared pointer to it first.
 */
#include "grid/tbcelledit.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>

#include "forms/fwfunctions.h"
#include "grid/basetbrowse.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {

constexpr unsigned kEditId = 999, kComboId = 998, kCheckId = 997, kSpinId = 9996, kSpinnerId = 9999;
constexpr long kEditStyle = 0x44000080;      // WS_CHILD, WS_CLIPSIBLINGS, ES_AUTOHSCROLL
constexpr long kSpinEditStyle = 0x408102A4;  // WS_CHILD, WS_BORDER, WS_TABSTOP and the edit bits
constexpr long kSpinnerStyle = 0x40000020;   // WS_CHILD, UDS_ARROWKEYS

// Double clicks inside an editor's own window reach its DISPATCH as WM_LBUTTONDBLCLK.
class DoubleClicks : public QObject {
public:
    // The filter is a child of the widget and is deleted with it. The window is held weakly, so
    // the filter does not keep a closed editor alive.
    DoubleClicks(QWidget* w, WINDOW* target) : QObject(w), target_(target->weak_from_this()) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::MouseButtonDblClick) return false;
        // The lock keeps the editor alive during dispatch_event, whose handling of a double click
        // may close it.
        auto keep = target_.lock();
        auto* w = dynamic_cast<WINDOW*>(keep.get());
        if (!w || static_cast<QMouseEvent*>(ev)->button() != Qt::LeftButton) return false;
        EVENT e(WM_LBUTTONDBLCLK, 1, 0, w);
        w->dispatch_event(e);
        return true;
    }

private:
    std::weak_ptr<Object> target_;
};

// The keys typed into an editable combo box reach its edit field first:
// they go to the box itself, so that the box's handlers see them.
class ComboKeys : public QObject {
public:
    ComboKeys(QComboBox* box) : QObject(box), box_(box) {
        if (box->lineEdit()) box->lineEdit()->installEventFilter(this);
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        // busy_ lets a key pass when the box hands it on to its line edit; without it the filter
        // would send the same key back to the box without end.
        if (busy_ || (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease)) return false;
        busy_ = true;
        // The key may close the editor and delete the box together with this filter, so busy_ is
        // reset only if the filter still exists.
        QPointer<QObject> guard(this);
        QApplication::sendEvent(box_, ev);
        if (guard) busy_ = false;
        return true;
    }

private:
    QComboBox* box_;
    bool busy_ = false;
};

// The key-up of an Alt combination (WM_SYSKEYUP) with an arrow key: its virtual key, else 0.
unsigned sys_arrow_up(const EVENT& e) {
    const bool sys_up = e.MESSAGE() == WM_SYSKEYUP || (e.MESSAGE() == WM_KEYUP && e.alt);
    const unsigned vk = e.keycode ? e.keycode : static_cast<unsigned>(e.WPARAM());
    // The range test relies on the arrow keys having consecutive codes, 37 to 40 for left, up,
    // right and down.
    return sys_up && vk >= VK_LEFT && vk <= VK_DOWN ? vk : 0;
}

bool european(const std::string& picture) { return UPPER(LEFT(picture, 2)) == "@E"; }

} // namespace

// ---- shared by the editors

bool CellEditorLink::commit(bool with_column) {
    // True means the editor is closed and the caller may move on; false means the grid kept it
    // open, and the cursor has to stay. An editor without a grid counts as closed.
    auto g = grid();
    if (!g) return true;
    Usual column;
    if (with_column)
        if (auto c = OCOL.lock()) column = Usual(ObjectPtr(c));
    g->ENDCELLEDIT(column);
    return !is_open_editor();
}

// Drops the edit without writing: the editor is destroyed first, then the grid's edit state is
// reset and the row is drawn again.
void CellEditorLink::discard() {
    auto g = grid();
    if (!g) return;
    g->DESTROYCELLEDIT(Usual(true));
    g->WSTATUS__ = 0;
    g->REFRESHCURRENT(Usual(true));
}

// Sends a movement to the grid by name. It belongs after a successful commit, because it resets
// WSTATUS__ without asking whether an editor is still open. AUTOREFRESH decides between redrawing
// the whole grid and just the current row.
void CellEditorLink::move(const char* name, bool refresh) {
    auto g = grid();
    if (!g) return;
    g->WSTATUS__ = 0;
    send(*g, name);
    if (!refresh) return;
    if (AUTOREFRESH) g->REFRESHALL(Usual(true));
    else g->REFRESHCURRENT(Usual(true));
}

bool CellEditorLink::move_across(bool right) {
    auto g = grid();
    if (!g) return false;
    // The move stops at the last column to the right and at MINLEFTCOL to the left; there the
    // result is false and nothing is sent or redrawn.
    if (right ? g->COLPOS >= g->COLCOUNT : g->COLPOS <= g->MINLEFTCOL) return false;
    move(right ? "RIGHT" : "LEFT", true);
    return true;
}

bool CellEditorLink::is_open_editor() const {
    auto g = grid();
    // Compares addresses: if the grid has opened another editor in the meantime, this one counts
    // as closed.
    return g && g->OCELLEDITOR.get() == self_;
}

void CellEditorLink::commit_and_refresh() {
    if (commit()) {
        if (auto g = grid()) {
            g->WSTATUS__ = 0;
            if (AUTOREFRESH) g->REFRESHALL(Usual(true));
            else g->REFRESHCURRENT(Usual(true));
        }
    }
    // Called after a refused commit too; key_done itself checks whether the editor is closed.
    key_done(VK_RETURN);
}

// Leaves the closing key in the grid's editor_key_, but only for Tab and Return and only once this
// editor is closed. While it stays open the grid learns nothing of the key.
void CellEditorLink::key_done(unsigned vk) {
    if (vk != VK_TAB && vk != VK_RETURN) return;
    if (auto g = grid(); g && !is_open_editor()) g->editor_key_ = vk;
}

namespace {
// Alt+arrow: commit, then the move (columns only inside their limits). The
// grid's cursor stays where it is while the editor could not be closed.
void commit_and_move(CellEditorLink& ed, unsigned vk, bool with_column) {
    if (!ed.commit(with_column)) return;
    switch (vk) {
    case VK_RIGHT: ed.move_across(true); break;
    case VK_LEFT: ed.move_across(false); break;
    case VK_UP: ed.move("_UP", true); break;
    case VK_DOWN: ed.move("_DOWN", true); break;
    default: break;
    }
}
} // namespace

// Handles the messages the text, combo and check editors share. A value means the message is used
// up and is the answer to give, 0 for a double click and 1 for Alt with an arrow; an empty result
// sends the caller on to its control's own DISPATCH.
std::optional<long> CellEditorLink::commit_message(const EVENT& e) {
    if (e.MESSAGE() == WM_LBUTTONDBLCLK) {
        commit();
        return 0;
    }
    if (const unsigned vk = sys_arrow_up(e)) {
        commit_and_move(*this, vk, true);
        return 1;
    }
    return std::nullopt;
}

// ---- TBCELLEDIT

TBCELLEDIT::TBCELLEDIT(BASETBROWSE& grid, const std::string& picture)
    : SINGLELINEEDIT(&grid, kEditId, grid.TBCELLORIGIN(), grid.TBCELLSIZE(), kEditStyle), CellEditorLink(this) {
    // shared_from_this needs a grid that is already owned by a shared pointer, so an editor cannot
    // be made inside the grid's constructor.
    OTBROWSE = std::dynamic_pointer_cast<BASETBROWSE>(grid.shared_from_this());
    // Only these exact pictures set a case; key_input later converts typed text by it.
    if (picture == "@!" || picture == "L") case_style_ = ES_UPPERCASE;
    else if (picture == "@?") case_style_ = ES_LOWERCASE;
    STYLE(STYLE() | case_style_);
    // Not every frame has a status bar. OSTATUSBAR then stays null, and follow_insert_toggle tests
    // for that.
    if (ObjectPtr frame = FRAMEWINDOWOBJECT(); frame && has_access(*frame, "STATUSBAR"))
        OSTATUSBAR = ivar_get(*frame, "STATUSBAR").as<STATUSBAR>();
    if (QWidget* w = HANDLE()) {
        w->setAccessibleName(QStringLiteral("Zelleneditor"));
        new DoubleClicks(w, this);
    }
}

bool TBCELLEDIT::numeric() const { return kind_ == "NUMERIC" || kind_ == "FLOAT"; }

void TBCELLEDIT::follow_insert_toggle() {
    const bool on = insert_toggled();
    if (OSTATUSBAR) OSTATUSBAR->INSERTMODE(on);
    // Overwriting applies to texts alone; numbers, dates and logic values keep the control's own
    // way of typing.
    if (kind_ == "STRING") OVERWRITE(on ? OVERWRITE_NEVER : OVERWRITE_ALWAYS);
}

void TBCELLEDIT::VALUE(const Usual& v) {
    UORGVALUE = v;
    if (v.is_number() && OAPPFIELDSPEC && OAPPFIELDSPEC->VALTYPE() == "N") {
        // Shown as a form's number field shows it: the digits without the picture's leading blanks.
        APPTEXTVALUE(LTRIM(TRANSFORM(v.num(), edit_picture_)));
        // The number itself is kept beside the text, since the picture may show fewer decimals
        // than it has.
        value_ = v;
    } else {
        SINGLELINEEDIT::VALUE(v);
        // A text keeps its trailing blanks: the field's length stays to type over.
        if (v.is_string()) APPTEXTVALUE(v.str());
    }
    if (v.is_number()) {
        // The kind is read from the shown text, so this must follow the setting of the text above.
        // Under an \"@E\" picture 12,50 gives FLOAT and 12 gives NUMERIC.
        const std::string shown = CURRENTTEXT();
        const bool point = european(edit_picture_) ? shown.find(',') != std::string::npos
                                                   : shown.find('.') != std::string::npos;
        kind_ = Symbol(point ? "FLOAT" : "NUMERIC");
    } else if (v.is_string()) {
        kind_ = Symbol("STRING");
    } else if (v.is_logic()) {
        kind_ = Symbol("LOGIC");
    } else if (v.is_date()) {
        kind_ = Symbol("DATE");
    }
    // Last on purpose: whether typing overwrites depends on kind_, which has just been set.
    follow_insert_toggle();
}

Usual TBCELLEDIT::VALUE() {
    if (!numeric()) return SINGLELINEEDIT::VALUE();
    // The shown text as a number: thousands separators dropped, the decimal separator a point.
    std::string t = ALLTRIM(CURRENTTEXT());
    // Under \"@E\" the text 1.234,50 loses its point, then the comma becomes a point, and 1234.50
    // is read. Dropping the separators has to come first, or the new decimal point would go with
    // them.
    const char thousands = european(edit_picture_) ? '.' : ',';
    t.erase(std::remove(t.begin(), t.end(), thousands), t.end());
    if (thousands == '.') std::replace(t.begin(), t.end(), ',', '.');
    return Usual(VAL(t));
}

void TBCELLEDIT::PICTURE(const std::string& picture) {
    edit_picture_ = picture;
    // Numbers are typed through the numeric entry, which formats them itself.
    if (!(picture.rfind('9', 0) == 0 || european(picture))) SINGLELINEEDIT::PICTURE(picture);
}

void TBCELLEDIT::FIELDSPEC(FieldSpecPtr fs) {
    OAPPFIELDSPEC = fs;
    if (!fs) return;
    // A number goes to the platform edit too: it is typed, pasted and dropped
    // into as a form's number field is.
    SINGLELINEEDIT::FIELDSPEC(fs);
    // A picture set before through PICTURE wins; the one from the field spec only fills the gap.
    if (!fs->PICTURE().empty() && edit_picture_.empty()) edit_picture_ = fs->PICTURE();
}

// Tells whether a number fits its field. TRANSFORM fills the field with asterisks when the digits
// do not fit, so 1000 in the picture 999 is refused. Values that are no numbers, and fields that
// are not numeric, pass.
bool TBCELLEDIT::holds(const Usual& v) const {
    if (!v.is_number() || !number_field()) return true;
    const auto fs = CONTROL::FIELDSPEC();
    if (fs && fs->MIN().is_number() && v.num() < fs->MIN().num()) return false;
    return TRANSFORM(v.num(), number_picture()).find('*') == std::string::npos;
}

void TBCELLEDIT::type_first(char c) {
    // The character that opened the editor goes in at the start and takes the normal typing path.
    // The step over unsigned char below keeps codes above 127 positive: 228 held in a signed char
    // would otherwise become 65508.
    set_caret(0);
    type_text(QString(QChar(static_cast<ushort>(static_cast<unsigned char>(c)))));
}

FieldSpecPtr TBCELLEDIT::FIELDSPEC() const {
    if (OAPPFIELDSPEC && OAPPFIELDSPEC->VALTYPE() == "N") return OAPPFIELDSPEC;
    return CONTROL::FIELDSPEC();
}

// Run before commit for keys and the double click that write the cell; false leaves the editor
// open. A date column is checked for an impossible date first, then the field spec's rules apply.
bool TBCELLEDIT::validate() {
    auto g = grid();
    if (g && g->CEDITVALTYPE == "D") {
        if (impossible_date(CURRENTTEXT())) {
            kv::FRAMEWORKBEEP();
            return false;
        }
    }
    if (OAPPFIELDSPEC && OAPPFIELDSPEC->VALTYPE() == "N") {
        // The numeric spec is the editor's alone: its validation runs here.
        if (OAPPFIELDSPEC->VALIDATION().empty()) return true;
        // The answer is stored before STATUS is cleared, so that clearing cannot influence it.
        const bool ok = OAPPFIELDSPEC->PERFORMVALIDATIONS(VALUE(), Usual(weak_from_this().lock()));
        OAPPFIELDSPEC->STATUS(nullptr);
        return ok;
    }
    return VALIDATEBYFIELDSPEC(*this, false);
}

long TBCELLEDIT::handled(long r) {
    // The grid is told of the change first and the answer is set afterwards, so nothing run by
    // EDITMODIFIED can leave a different one behind.
    if (auto g = grid(); g && has_method(*g, "EDITMODIFIED")) send(*g, "EDITMODIFIED", {Usual(weak_from_this().lock())});
    EVENTRETURNVALUE = r;
    return r;
}

// The order counts: picture-controlled typing and deleting come first, then the messages that
// close the editor, then the platform edit. TRANSVALUEADD and TRANSVALUEDEL return a value above 0
// when they have used the key; otherwise it goes on down the chain.
long TBCELLEDIT::DISPATCH(EVENT& e) {
    auto keep = weak_from_this().lock();
    const unsigned msg = e.MESSAGE();
    const unsigned long key = e.WPARAM();
    // A number cell's keys are the platform edit's numeric entry's (key_input).
    const bool own_entry = !number_field();
    if (own_entry && msg == WM_CHAR && !edit_picture_.empty()) {
        if (key == VK_BACK) {
            // Backspace acted at its key-down when the numeric entry took it.
            if (backspace_taken_) {
                backspace_taken_ = false;
                EVENTRETURNVALUE = 1;
                return 1;
            }
        } else if (key >= 32) {
            if (const long r = TRANSVALUEADD(static_cast<unsigned char>(key)); r > 0) return handled(r);
        }
    }
    if (own_entry && msg == WM_KEYDOWN && (key == VK_DELETE || key == VK_BACK)) {
        // Backspace arrives twice, as a key-down and as a character. The flag is set only if the
        // key-down did the deleting, so the character that follows is swallowed and one press does
        // not delete twice. Clearing it first keeps an old flag from swallowing a later one.
        backspace_taken_ = false;
        if (const long r = TRANSVALUEDEL(static_cast<unsigned>(key)); r > 0) {
            backspace_taken_ = key == VK_BACK;
            return handled(r);
        }
    }
    if (const auto r = commit_message(e)) return EVENTRETURNVALUE = *r;
    return SINGLELINEEDIT::DISPATCH(e);
}

void TBCELLEDIT::KEYDOWN(KEYEVENT& e) {
    auto keep = weak_from_this().lock();
    // Alt with an arrow is left to commit_message, which acts when the key is released.
    if (e.alt) return;
    const unsigned vk = e.KEYCODE();
    // The keys this editor acts on are used up here (no character follows).
    auto used = [&] { EVENTRETURNVALUE = 1; };
    // Key 90 is Z, so this is Ctrl+Z.
    if (e.ctrl && vk == 90) {
        UNDO();
        used();
        return;
    }
    switch (vk) {
    case VK_INSERT:
        // The control handles Insert first; status bar and overwrite mode then follow the
        // resulting state.
        SINGLELINEEDIT::KEYDOWN(e);
        follow_insert_toggle();
        return;
    // A write may run a modal dialog whose events reset the answer: it is
    // given again afterwards, or the key would travel on to the grid.
    case VK_TAB:
        // Each step depends on the one before: a failed validation writes nothing, and a refused
        // commit leaves the cursor where it is. Shift turns the direction to the left.
        if (validate() && commit()) move_across(!e.shift);
        key_done(vk);
        used();
        return;
    case VK_ESCAPE:
        // Escape skips the validation, so an entry that is not valid can still be abandoned.
        discard();
        used();
        return;
    case VK_RETURN:
        if (validate() && commit()) {
            if (auto g = grid()) g->WSTATUS__ = 0;
        }
        key_done(vk);
        used();
        return;
    case VK_UP: case VK_DOWN:
        if (validate() && commit()) move(vk == VK_UP ? "_UP" : "_DOWN", false);
        used();
        return;
    default:
        SINGLELINEEDIT::KEYDOWN(e);
    }
}

void TBCELLEDIT::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    // The right button commits without the validation that the keys and the double click go
    // through.
    if (e.ISRIGHTBUTTON()) commit();
}

void TBCELLEDIT::MOUSEBUTTONDOUBLECLICK(MOUSEEVENT&) {
    if (validate() && commit()) move_across(true);
}

bool TBCELLEDIT::key_input(QKeyEvent* ke) {
    const QString text = ke->text();
    if (case_style_ == 0 || text.isEmpty()) return SINGLELINEEDIT::key_input(ke);
    // The text of a key event cannot be changed in place, so a copy with the same key and
    // modifiers carries the converted text.
    QKeyEvent cased(ke->type(), ke->key(), ke->modifiers(),
                    case_style_ == ES_UPPERCASE ? text.toUpper() : text.toLower());
    return SINGLELINEEDIT::key_input(&cased);
}

long TBCELLEDIT::selection_start() const { return SELECTION()->START(); }
long TBCELLEDIT::selection_end() const { return SELECTION()->FINISH(); }
// A selection that starts and ends at the same position is a caret. The kv:: names the type, which
// the method of the same name hides.
void TBCELLEDIT::set_caret(long pos) { SELECTION(kv::SELECTION(pos, pos)); }

bool TBCELLEDIT::insert_toggle() const { return insert_toggled(); }
bool TBCELLEDIT::ctrl_down() const { return key_down(VK_CONTROL); }
// Without the kv:: the method would call itself endlessly.
void TBCELLEDIT::FRAMEWORKBEEP() { kv::FRAMEWORKBEEP(); }

// ---- TBCELLCOMBO

namespace {
// The combo box needs room for its list, so its area is 90 larger than the cell and starts 90
// lower. A cell at y 200 with height 20 gives y 110 and height 110, and the upper edge stays at
// 220.
BOUNDINGBOX combo_area(const BASETBROWSE& g) {
    const POINT at = g.TBCELLORIGIN();
    const DIMENSION size = g.TBCELLSIZE();
    return {POINT{at.x, at.y - 90}, DIMENSION{size.width - 1, size.height + 90}};
}
} // namespace

TBCELLCOMBO::TBCELLCOMBO(BASETBROWSE& grid)
    : COMBOBOX(&grid, kComboId, combo_area(grid).origin, combo_area(grid).extent, CBS_DROPDOWN),
      CellEditorLink(this), drop_area_(combo_area(grid)) {
    OTBROWSE = std::dynamic_pointer_cast<BASETBROWSE>(grid.shared_from_this());
    // Makes move and commit_and_refresh redraw the whole grid instead of just the current row.
    AUTOREFRESH = true;
    if (QWidget* w = HANDLE()) {
        w->setAccessibleName(QStringLiteral("Zellenauswahl"));
        new DoubleClicks(w, this);
        if (QComboBox* box = combo()) new ComboKeys(box);
    }
}

// A database server is first turned into rows through its lookup table. The box is cleared before
// the rows are checked, so a source that yields no array leaves it empty.
void TBCELLCOMBO::FILLUSING(const Usual& source, const Usual& field1, const Usual& field2) {
    Usual rows = source;
    if (auto db = source.as<DBSERVER>()) rows = Usual(db->GETLOOKUPTABLE(0, field1, field2));
    CLEAR();
    if (!rows.is_array() || !rows.array()) return;
    for (const Usual& item : *rows.array()) {
        Usual shown = item, back = item;
        // A row of three or more entries shows its first and returns its second.
        if (item.is_array() && item.array() && !item.array()->empty()) {
            const Array& row = *item.array();
            shown = row[0];
            // With two entries or more the second is returned, so {Red, 3} shows Red and gives
            // back 3; a single entry is both shown and returned. An item that is no array, or an
            // empty one, stands for itself.
            back = row.size() >= 2 ? row[1] : row[0];
        }
        ADDITEM(shown.is_string() ? shown.str() : spin_display_text(shown), back);
    }
}

long TBCELLCOMBO::DISPATCH(EVENT& e) {
    auto keep = weak_from_this().lock();
    if (const auto r = commit_message(e)) return EVENTRETURNVALUE = *r;
    return COMBOBOX::DISPATCH(e);
}

void TBCELLCOMBO::KEYDOWN(KEYEVENT& e) {
    auto keep = weak_from_this().lock();
    if (e.alt) return;
    const unsigned vk = e.KEYCODE();
    // Shift is noted at its own key-down so that a Tab right after it goes left. Any other key
    // clears the note.
    if (vk == VK_SHIFT) {
        LSHIFTDOWN = true;
        return;
    }
    if (vk == VK_TAB && LSHIFTDOWN) {
        EVENTRETURNVALUE = 1;
        if (commit()) move_across(false);
        key_done(vk);
        return;
    }
    LSHIFTDOWN = false;
    switch (vk) {
    case VK_ESCAPE:
        EVENTRETURNVALUE = 1;
        discard();
        return;
    case VK_RETURN:
        EVENTRETURNVALUE = 1;
        // Unlike the text editor, the box commits without a validation step and redraws the grid
        // after it.
        commit_and_refresh();
        return;
    case VK_TAB:
        EVENTRETURNVALUE = 1;
        if (commit()) move_across(true);
        key_done(vk);
        return;
    default:
        COMBOBOX::KEYDOWN(e);
    }
}

void TBCELLCOMBO::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    if (e.ISRIGHTBUTTON()) commit(false);
}

// ---- TBCELLCHECK

TBCELLCHECK::TBCELLCHECK(BASETBROWSE& grid)
    : CHECKBOX(&grid, kCheckId, grid.TBCELLORIGIN(), grid.TBCELLSIZE()), CellEditorLink(this) {
    OTBROWSE = std::dynamic_pointer_cast<BASETBROWSE>(grid.shared_from_this());
    AUTOREFRESH = true;
    if (QWidget* w = HANDLE()) {
        w->setAccessibleName(QStringLiteral("Zellenschalter"));
        new DoubleClicks(w, this);
    }
}

long TBCELLCHECK::DISPATCH(EVENT& e) {
    auto keep = weak_from_this().lock();
    if (const auto r = commit_message(e)) return EVENTRETURNVALUE = *r;
    return CHECKBOX::DISPATCH(e);
}

void TBCELLCHECK::KEYDOWN(KEYEVENT& e) {
    auto keep = weak_from_this().lock();
    if (e.alt) return;
    const unsigned vk = e.KEYCODE();
    switch (vk) {
    case VK_TAB:
        EVENTRETURNVALUE = 1;
        // Shift is taken from the event or from the keyboard's present state, whichever reports
        // it.
        if (commit()) move_across(!(e.shift || key_down(VK_SHIFT)));
        key_done(vk);
        return;
    case VK_ESCAPE:
        EVENTRETURNVALUE = 1;
        discard();
        return;
    case VK_RETURN:
        EVENTRETURNVALUE = 1;
        commit_and_refresh();
        return;
    case VK_UP: case VK_DOWN:
        EVENTRETURNVALUE = 1;
        if (commit()) move(vk == VK_UP ? "_UP" : "_DOWN", true);
        return;
    default:
        CHECKBOX::KEYDOWN(e);
    }
}

void TBCELLCHECK::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    if (e.ISRIGHTBUTTON()) commit();
}

// ---- TBCELLSPIN

namespace {
// The spin field is placed on the grid's surface, or on the grid's owner when there is none, and
// not inside the grid like the other editors. That is why spin_origin adds the grid's own origin.
WINDOW* surface_of(const BASETBROWSE& g) {
    if (auto* w = dynamic_cast<WINDOW*>(g.SURFACE.get())) return w;
    return g.owner();
}
POINT spin_origin(const BASETBROWSE& g) {
    const POINT cell = g.TBCELLORIGIN(), grid_at = g.ORIGIN();
    // A cell at 40, 100 in a grid at 10, 20 puts the field at 52, 118.
    return {cell.x + grid_at.x + 2, cell.y + grid_at.y - 2};
}
DIMENSION spin_size(const BASETBROWSE& g) {
    const DIMENSION cell = g.TBCELLSIZE();
    // Leaves free the strip at the right that the spinner fills later: a cell 100 wide and a
    // metric of 17 give 83.
    return {cell.width - GETSYSTEMMETRICS(2), cell.height};
}
} // namespace

TBCELLSPIN::TBCELLSPIN(BASETBROWSE& grid)
    : APPBASESPIN(surface_of(grid), kSpinId, spin_origin(grid), spin_size(grid), kSpinEditStyle),
      CellEditorLink(this) {
    OTBROWSE = std::dynamic_pointer_cast<BASETBROWSE>(grid.shared_from_this());
    AUTOREFRESH = true;
    cell_editor(true);
    if (QWidget* w = HANDLE()) {
        w->setAccessibleName(QStringLiteral("Zellendrehfeld"));
        // The field shares its parent with the grid's windows and has to lie above them to be
        // seen.
        w->raise();
        new DoubleClicks(w, this);
    }
    SHOW();
    LSPINPENDING = true;
}

// Handles the closing keys at the message level, before APPBASESPIN sees them. Where an edit ends,
// the order is commit, focus to the grid, then the move, so the grid already has the focus when
// its cursor changes.
long TBCELLSPIN::DISPATCH(EVENT& e) {
    auto keep = weak_from_this().lock();
    auto g = grid();
    const unsigned msg = e.MESSAGE();
    const unsigned vk = e.keycode ? e.keycode : static_cast<unsigned>(e.WPARAM());
    auto focus_grid = [&] {
        if (g) g->SETFOCUS();
    };
    auto done = [&](long r) {
        EVENTRETURNVALUE = r;
        return r;
    };
    if (msg == WM_GETDLGCODE) return done(0x87);
    // The spinner is made at the first paint from the field's actual position and size, directly
    // to the right of it. The pending flag is cleared first, so a paint caused by making it cannot
    // make another.
    if (msg == WM_PAINT && spinner_pending_ && !spin_) {
        spinner_pending_ = false;
        const POINT at = ORIGIN();
        const DIMENSION sz = SIZE();
        LSPINPENDING = true;
        make_spinner(std::make_shared<APPTBVERTICALSPINNER>(owner(), kSpinnerId, POINT{at.x + sz.width, at.y},
                                                            DIMENSION{GETSYSTEMMETRICS(2), sz.height}, kSpinnerStyle),
                     false);
    }
    if (msg == WM_PAINT) {
        LSETBYCODE = true;
        SHOWVALUE();
    }
    // Alt+arrows act on the key-down here.
    if (msg == WM_SYSKEYDOWN && vk >= VK_LEFT && vk <= VK_DOWN) {
        if (!commit()) return done(1);
        focus_grid();
        if (vk == VK_RIGHT || vk == VK_LEFT) move_across(vk == VK_RIGHT);
        else move(vk == VK_UP ? "_UP" : "_DOWN", true);
        return done(1);
    }
    if (msg == WM_KEYDOWN) {
        switch (vk) {
        case VK_ESCAPE:
            // The same steps as discard, with the focus given to the grid before the row is drawn
            // again.
            if (g) {
                g->DESTROYCELLEDIT(Usual(true));
                g->WSTATUS__ = 0;
                focus_grid();
                g->REFRESHCURRENT(Usual(true));
            }
            return done(1);
        case VK_RETURN:
            if (commit()) {
                focus_grid();
                if (g) g->WSTATUS__ = 0;
            }
            // Also called when the commit was refused; it records the key only if the editor is
            // closed.
            key_done(vk);
            return done(1);
        case VK_TAB:
            if (commit()) {
                focus_grid();
                move_across(!(e.shift || key_down(VK_SHIFT)));
            }
            key_done(vk);
            return done(1);
        default: break;
        }
    }
    if (msg == WM_LBUTTONDBLCLK) {
        // Takes the way through MOUSEBUTTONDOUBLECLICK, which validates before it commits.
        MOUSEEVENT me(e);
        MOUSEBUTTONDOUBLECLICK(me);
        return done(1);
    }
    return APPBASESPIN::DISPATCH(e);
}

void TBCELLSPIN::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    if (!e.ISRIGHTBUTTON()) return;
    // The focus goes to the grid only after a successful commit; otherwise the user stays in the
    // field.
    if (commit())
        if (auto g = grid()) g->SETFOCUS();
}

void TBCELLSPIN::MOUSEBUTTONDOUBLECLICK(MOUSEEVENT&) {
    if (!VALIDATEBYFIELDSPEC(*this, false)) return;
    if (commit())
        if (auto g = grid()) g->SETFOCUS();
}

// ---- TBPUSHBUTTON

TBPUSHBUTTON::TBPUSHBUTTON(WINDOW* owner, unsigned id, long x, long y, long width, long height,
                           const std::string& caption, bool dialog_units, long style)
    : PUSHBUTTON(owner, id, POINT{0, 0}, DIMENSION{1, 1}, caption) {
    // Dialog units are converted before anything else, because the canvas values used below are
    // pixels.
    if (dialog_units) {
        x = DIALOGUNITSTOPIXELSX(x);
        width = DIALOGUNITSTOPIXELSX(width);
        y = DIALOGUNITSTOPIXELSY(y);
        height = DIALOGUNITSTOPIXELSY(height);
    }
    if (owner) OCANVASOWNER = owner->weak_from_this();
    const BOUNDINGBOX canvas = owner ? owner->CANVASAREA() : BOUNDINGBOX{};
    // The caller counts y from the top, the canvas from the bottom. With the canvas from 0 to 400,
    // a y of 10 and a height of 25 give 400 - 35 = 365.
    y = canvas.top() - (y + height);
    ORIGIN(POINT{x, y});
    SIZE(DIMENSION{width, height});
    if (style) STYLE(STYLE() | static_cast<unsigned long>(style));
    // Distances for RESIZE: left and right edge measured from the canvas's right side, then lower
    // and upper edge. On a canvas 600 wide and based at 0, a button at x 500, y 365 and sized 80
    // by 25 stores 100, 365, 20 and 390.
    AMARGINS = {canvas.right() - x, y - canvas.bottom(), canvas.right() - x - width, canvas.bottom() + y + height};
}

void TBPUSHBUTTON::RESIZE(EVENT& e) {
    PUSHBUTTON::RESIZE(e);
    auto owner = std::dynamic_pointer_cast<WINDOW>(OCANVASOWNER.lock());
    if (!owner) return;
    const BOUNDINGBOX canvas = owner->CANVASAREA();
    // The button follows the right edge: with those margins and a canvas grown to 700, x becomes
    // 600 and the width 700 - 600 - 20 = 80 again.
    const long x = canvas.right() - AMARGINS[0];
    const long y = canvas.bottom() + AMARGINS[1];
    long width = canvas.right() - x - AMARGINS[2];
    long height = AMARGINS[3] - canvas.bottom() - y;
    const DIMENSION now = SIZE();
    // The size can shrink here but never grow beyond what the button has now.
    width = std::min(width, now.width);
    height = std::min(height, now.height);
    ORIGIN(POINT{x, y});
    SIZE(DIMENSION{width, height});
}

// ---- the memo editor hook

MemoTextEditor& memo_text_editor() {
    // Returned by reference so that a caller can install an editor; being local, it is built at
    // the first call, whichever code makes it.
    static MemoTextEditor hook;
    return hook;
}

std::string EDITMEMOTEXT(WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                         bool& changed, bool unsaved) {
    // Set before the hook runs, so without an installed editor the caller gets its text back,
    // reported as unchanged.
    changed = false;
    if (!memo_text_editor()) return text;
    return memo_text_editor()(owner, caption, text, editable, changed, unsaved);
}

// A text without digits is an empty date field and is allowed. Only a text with digits that CTOD
// cannot turn into a date counts as impossible.
bool impossible_date(const std::string& text) {
    const bool digits = std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits && CTOD(ALLTRIM(text)).empty();
}

FieldSpecPtr NEWCELLFIELDSPEC(const HyperLabelPtr& hl, const std::string& type, long length, long decimals) {
    // A spec made without a label gets a substitute named after its type, such as Dummy_N.
    HyperLabelPtr label = hl ? hl : make_hyperlabel("Dummy_" + type, "", "");
    return std::make_shared<kv::FIELDSPEC>(label, type, length, decimals);
}

} // namespace kv
