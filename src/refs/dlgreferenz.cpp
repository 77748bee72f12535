/*
 * Builds a modal dialog around a browse grid and turns keys and buttons into a numeric result.
 * INIT must run on an object already held by a shared_ptr; it builds the controls, attaches the
 * source to the grid and installs the key callback, after which SHOW can run. Input comes in two
 * ways: keys in the grid reach TBKEYHANDLER through the callback, while Esc and Return sent to the
 * dialog itself pass through DISPATCH. Both ways end in ENDDIALOG, where 1 means a row was chosen.
 * The free functions for colours, columns and keys serve other pickers as well.
 */
#include "refs/dlgreferenz.h"

#include <QApplication>
#include <QWidget>

#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/gui/event.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// The ids here must agree with those INIT_FM looks up: 100 for the grid, 101 to 103 for the
// buttons.
const DIALOGTEMPLATE& referenz_template() {
    static const DIALOGTEMPLATE t{
        "dlgReferenz_fm",
        320,
        172,
        {
            {100, "CUSTOMCONTROL", "", "TBC1", WS_CHILD | WS_BORDER | WS_TABSTOP, 4, 4, 312, 142},
            {101, "PUSHBUTTON", "Ok", "PSHOK", WS_TABSTOP, 16, 152, 56, 14},
            {102, "PUSHBUTTON", "Index:", "PSHINDEX", WS_TABSTOP, 104, 152, 112, 14},
            {103, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 248, 152, 56, 14},
        }};
    return t;
}

// Takes the first control with the id. An unknown id and a control of another type both give null,
// so callers test the result before use.
template <class T> std::shared_ptr<T> built(const std::vector<ControlPtr>& all, unsigned id) {
    for (const ControlPtr& c : all)
        if (c && c->CONTROLID() == id) return std::dynamic_pointer_cast<T>(c);
    return nullptr;
}

// The highlight: our palette's stand-in for colour 4 on brush 3.
std::shared_ptr<COLOR> highlight_text() {
    // One shared object for every grid, created on first use; changing it would recolour all
    // columns that hold it.
    static auto c = std::make_shared<COLOR>(160, 0, 0);
    return c;
}
std::shared_ptr<BRUSH> highlight_brush() {
    static auto b = std::make_shared<BRUSH>(COLOR(255, 250, 205));
    return b;
}
std::shared_ptr<COLOR> plain_heading() {
    static auto c = std::make_shared<COLOR>(COLORBLACK);
    return c;
}

// Both numbers are captured by value, so the block outlives this call. It ignores its arguments
// and returns the same pair for every row.
Usual pair_block(long ordinary, long current) {
    return Usual(CodeBlock([ordinary, current](const Array&) {
        return Usual(Array{Usual(ordinary), Usual(current)});
    }));
}

void colour_column(BASETBROWSE& grid, long pos, long ordinary, long current, const std::shared_ptr<COLOR>& heading) {
    TbColumnPtr c = grid.GETCOLUMN(pos);
    // A position without a column is skipped silently, so colours can only be set once the column
    // exists.
    if (!c) return;
    c->COLORBLOCK = pair_block(ordinary, current);
    c->HEADCOLOR = Usual(ObjectPtr(heading));
    // A heading button already laid out takes the colour too.
    grid.HEADCOLOR(Usual(pos), Usual(ObjectPtr(heading)));
}

} // namespace

void define_highlight_spec(BASETBROWSE& grid) {
    grid.SETCOLORSPEC(Usual(5L), Usual(ObjectPtr(highlight_text())), Usual(ObjectPtr(highlight_brush())));
}

// Columns marked here use pair (5, 2). Entry 5 is the one define_highlight_spec fills, so that
// call belongs to the grid's setup too.
void highlight_column(BASETBROWSE& grid, long pos) { colour_column(grid, pos, 5, 2, highlight_text()); }
void reset_column(BASETBROWSE& grid, long pos) { colour_column(grid, pos, 3, 4, plain_heading()); }

TbColumnPtr NEWTBFIELDCOLUMN(const Usual& heading, const Usual& server, const std::string& field, bool formatted,
                             const Usual& pre, const Usual& post) {
    auto c = std::make_shared<TBCOLUMN>(heading, Usual(), server, Usual(field), pre, post, Usual(formatted));
    c->PREBLOCK = pre;
    if (!post.is_nil()) c->POSTBLOCK(post);
    return c;
}

// Unpacks the callback's argument array into typed values. The code may come as a plain number or
// as the first element of an array: {grid, {13}, 0} and {grid, 13, 0} both call the handler with
// code 13 and kind 0. A missing code or kind counts as 0.
void install_key_handler(TBROWSECONTROL& grid, std::function<long(BASETBROWSE&, long, long)> handler) {
    grid.KEYEVENTBLOCK = Usual(CodeBlock([handler = std::move(handler)](const Array& a) -> Usual {
        auto* grid = a.empty() ? nullptr : dynamic_cast<BASETBROWSE*>(a[0].object().get());
        // Without a grid the handler can't run; 1 is the same answer TBKEYHANDLER gives for a key
        // it leaves alone.
        if (!grid) return Usual(1L);
        long code = 0;
        if (a.size() > 1 && a[1].is_array() && !a[1].array()->empty()) code = static_cast<long>((*a[1].array())[0].integer());
        else if (a.size() > 1 && a[1].is_number()) code = static_cast<long>(a[1].integer());
        const long kind = a.size() > 2 && a[2].is_number() ? static_cast<long>(a[2].integer()) : 0;
        return Usual(handler(*grid, code, kind));
    }));
}

void show_nearest_rows(TBROWSECONTROL* grid, DBSERVER* table) {
    // The LASTREC test leaves an empty table where it is, since it has no last record to go to.
    if (grid && table && table->EOF_() && table->LASTREC() > 0) grid->GOBOTTOM();
}

bool picker_dialog_keys(EVENT& e, TBROWSECONTROL* grid, const std::vector<PUSHBUTTON*>& buttons,
                        const std::function<void()>& no_choice) {
    // Only commands that come from no control count here. A click on a button carries its control
    // and must go on to the normal dispatch.
    if (e.MESSAGE() != WM_COMMAND || e.control || e.LPARAM() != 0) return false;
    if (e.WPARAM() == IDCANCEL) {
        no_choice();
        return true;
    }
    if (e.WPARAM() != IDOK) return false;
    // No default button: Return in the grid chooses, on a button presses it.
    QWidget* g = grid ? grid->HANDLE() : nullptr;
    // The focus may sit on the grid widget itself or on a child inside it; both count as being in
    // the grid.
    if (g && (g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()))) {
        long code = 13;
        if (grid->KEYEVENTBLOCK.is_block()) grid->CALLKEYHANDLER(code, 0, Usual());
        return true;
    }
    // At most one widget has the focus, so the first match ends the loop.
    for (PUSHBUTTON* b : buttons)
        if (b && b->HANDLE() && b->HANDLE()->hasFocus()) {
            b->click();
            break;
        }
    // Return is consumed even when no listed button has the focus, so it never reaches the base
    // dispatch.
    return true;
}

// ---- the dialog

DLGREFERENZ_FM::DLGREFERENZ_FM(ObjectPtr owner) : APPDIALOGWINDOW(std::move(owner), "dlgReferenz_fm", true) {
    // The buttons' methods are reached by name: known before the first click.
    register_reference_picker_classes();
}

void DLGREFERENZ_FM::INIT_FM(const Usual&) {
    KV_ROUTINE("DLGREFERENZ_FM:INIT");
    PREINIT();
    HYPERLABEL(make_hyperlabel("DLGREFERENZ_FM", "Auswahldialog..."));
    all_ = build_from_template(*this, referenz_template());
    ok_ = built<PUSHBUTTON>(all_, 101);
    index_ = built<PUSHBUTTON>(all_, 102);
    cancel_ = built<PUSHBUTTON>(all_, 103);
    // A default button would take Return away from the grid.
    for (const auto& b : {ok_, index_, cancel_})
        if (b) b->set_default(false);
    grid_ = TBROWSECONTROL::from_item(*this, referenz_template(), 100, Usual("APP32"));
    if (grid_) {
        grid_->HYPERLABEL(make_hyperlabel("TBC1", ""));
        grid_->ENABLE3D(Usual(true));
        grid_->ENABLEEDIT(Usual(false));
        // The grid comes first in the tab order, before the buttons: the
        // keyboard is in it when the picker comes up.
        place_control(*grid_, nullptr);
    }
    CAPTION("Auswahldialog...");
    POSTINIT();
}

// ---- the picker base

DLGREFERENZ::DLGREFERENZ(ObjectPtr owner) : DLGREFERENZ_FM(std::move(owner)) {}

// The owner is held weakly, so a picker doesn't keep its opener alive. Once that is gone, or
// before INIT has set it, the base class answers.
ObjectPtr DLGREFERENZ::OWNER() const {
    if (ObjectPtr o = owner_.lock()) return o;
    return DLGREFERENZ_FM::OWNER();
}

DLGREFERENZ& DLGREFERENZ::INIT(const ObjectPtr& owner, const Usual& source, bool close, long kind) {
    KV_ROUTINE("DLGREFERENZ:INIT");
    // Creates grid_, so it has to come before everything that follows.
    INIT_FM();
    owner_ = owner;
    if (!grid_) return *this;
    grid_->USE(source, Usual(close), Usual(kind));
    // The picker owns the grid and the grid owns this block, so a strong pointer would form a
    // cycle and neither would be freed. If the picker is gone, the key gets 1.
    std::weak_ptr<Object> self = weak_from_this();
    install_key_handler(*grid_, [self](BASETBROWSE& grid, long code, long kind) {
        auto picker = std::dynamic_pointer_cast<DLGREFERENZ>(self.lock());
        return picker ? picker->TBKEYHANDLER(grid, code, kind) : 1L;
    });
    return *this;
}

DBSERVER* DLGREFERENZ::table() const { return grid_ ? dynamic_cast<DBSERVER*>(grid_->attached_server().get()) : nullptr; }

void DLGREFERENZ::SHOW(int state) {
    // The row has to be set before the base SHOW, which is modal and returns only after the dialog
    // has ended.
    show_nearest_rows(grid_.get(), table());
    DLGREFERENZ_FM::SHOW(state);
}

void DLGREFERENZ::PSHOK() {
    KV_ROUTINE("DLGREFERENZ:PSHOK");
    // No row under the cursor: nothing to hand back.
    if (DBSERVER* s = table(); s && s->EOF_()) return ENDDIALOG(kNothingChosen);
    ENDDIALOG(1);
}

void DLGREFERENZ::PSHABBRECHEN() {
    KV_ROUTINE("DLGREFERENZ:PSHABBRECHEN");
    // The button gives 0, while Esc gives kNoChoice (2); a caller testing for a choice should
    // compare with 1 and not with nonzero.
    ENDDIALOG(0);
}

// Returns 0 for a key dealt with here and 1 for one left to the grid. Kind 2 chooses whatever the
// code is. PSHOK is virtual, so a derived picker's own version runs for Enter as well as for the
// button.
long DLGREFERENZ::TBKEYHANDLER(BASETBROWSE&, long code, long kind) {
    if (code == 13 || kind == 2) {
        PSHOK();
        return 0;
    }
    if (code == 27 || code == 4006) {
        ENDDIALOG(kNoChoice);
        return 0;
    }
    return 1;
}

long DLGREFERENZ::DISPATCH(EVENT& e) {
    // ok_, index_ and cancel_ may be null; picker_dialog_keys skips such entries.
    if (picker_dialog_keys(e, grid_.get(), {ok_.get(), index_.get(), cancel_.get()}, [this] { ENDDIALOG(kNoChoice); }))
        return EVENTRETURNVALUE;
    return DLGREFERENZ_FM::DISPATCH(e);
}

} // namespace kv
