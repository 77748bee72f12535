/*
 * Shows two records beside each other in a grid and hands the user's choice back as a dialog code.
 * The base class builds the window, its buttons and the empty grid from one template; the derived
 * class then gives the grid its rows, hooks and columns. Buttons are tied to their methods by
 * name, through the class registration at the end. What a choice leads to is up to the caller.
 */
#include "search/dlgabgleich.h"

#include <QWidget>
#include <cstdio>
#include <mutex>

#include "grid/arrayrows.h"
#include "grid/basetbrowse.h"
#include "grid/tbcolumn.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "refs/dlgreftol.h"

namespace kv {

namespace {

// An argument left out reads as an empty value, so the hooks and the factory can be called with
// fewer.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Used twice by the constructor, for the controls as a whole and again for the grid as item 100,
// so that number must stay the grid's.
const DIALOGTEMPLATE& duplicate_template() {
    static const DIALOGTEMPLATE t{
        "dlgAbgleich_fm",
        385,
        260,
        {
            {100, "CUSTOMCONTROL", "", "TBC1", WS_CHILD | WS_BORDER | WS_TABSTOP, 5, 4, 373, 233},
            {101, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 8, 243, 53, 12},
            {102, "PUSHBUTTON", "Datensatz löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 221, 243, 72, 12},
            {103, "PUSHBUTTON", "Nächster Datensatz"_cp, "PSHWEITER", WS_TABSTOP, 69, 243, 72, 12},
            {104, "PUSHBUTTON", "Datensatz kopieren", "PSHKOPIEREN", WS_TABSTOP, 306, 243, 72, 12},
            {105, "PUSHBUTTON", "Ändern"_cp, "PSHAENDERN", WS_TABSTOP, 154, 243, 53, 12},
        }};
    return t;
}

// The number is set right in seven places: 42 gets five blanks before it. A longer number is not
// cut, and the buffer has room for any long.
std::string record_caption(const char* text, long recno) {
    char number[32];
    std::snprintf(number, sizeof number, "%7ld", recno);
    return std::string(text) + number;
}

} // namespace

long ARRAYSKIP(BASETBROWSE& grid, long n) { return ARRSKIPPER(grid, n); }

bool WRITECOLUMN(const Usual&, const Usual&, BASETBROWSE&, const Usual&) { return false; }

DLGABGLEICH_FM::DLGABGLEICH_FM(ObjectPtr owner) : APPDIALOGWINDOW(std::move(owner), "dlgAbgleich_fm", true) {
    KV_ROUTINE("DLGABGLEICH_FM:INIT");
    // Needs no check for an earlier call, as the registration runs only once.
    register_duplicate_dialog_classes();
    PREINIT();
    HYPERLABEL(make_hyperlabel("DLGABGLEICH_FM", "Doublettenprüfung"_cp));
    all_ = build_from_template(*this, duplicate_template());
    for (const ControlPtr& c : all_)
        if (auto b = std::dynamic_pointer_cast<PUSHBUTTON>(c)) {
            b->set_default(false);
            // The label takes the template name, such as PSHLOESCHEN, which is also the name of
            // the registered method. Renaming one means renaming the other.
            b->HYPERLABEL(make_hyperlabel(b->NAMESYM().name(), b->CAPTION()));
        }
    grid_ = TBROWSECONTROL::from_item(*this, duplicate_template(), 100, Usual("APP32"));
    if (grid_) {
        grid_->HYPERLABEL(make_hyperlabel("TBC1", ""));
        grid_->ENABLE3D(Usual(true));
        // Puts the first button directly after the grid in the tab order. Both widgets must exist
        // by then, hence the test of the handles.
        if (CONTROL* first = control("PSHABBRECHEN"); first && grid_->HANDLE() && first->HANDLE())
            QWidget::setTabOrder(grid_->HANDLE(), first->HANDLE());
    }
    CAPTION("Doublettenprüfung"_cp);
    POSTINIT();
}

DLGABGLEICH::DLGABGLEICH(ObjectPtr owner, const Usual& rows, long kept, long duplicate)
    : DLGABGLEICH_FM(std::move(owner)) {
    KV_ROUTINE("DLGABGLEICH:INIT");
    // Without a grid there is nothing to fill, and the dialog is left with its buttons.
    if (!grid_) return;
    grid_->USE(rows);
    const long n = row_count(*grid_);
    // The upper limit is at least 1, so an empty row list gives the range 1 to 1 and not 1 to 0.
    grid_->ENABLEVSCROLL(Usual(true), Usual(1L), Usual(std::max(n, 1L)));
    grid_->ENABLEHSCROLL(Usual(false));
    grid_->SETSTYLE(Usual(6L), Usual(true));
    use_row_ends(*grid_);
    // The grid moves through the rows by this block, which answers with the rows actually moved; a
    // call without a grid answers 0.
    grid_->SKIPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        BASETBROWSE* g = grid_arg(a);
        return Usual(g ? ARRAYSKIP(*g, static_cast<long>(arg(a, 1).integer())) : 0L);
    }));
    const std::string captions[] = {"Feldname", record_caption("Originalsatz Satznr.: ", kept),
                                    record_caption("Doublette Satznr.: ", duplicate)};
    const long widths[] = {10, 33, 33};
    // Column i shows element i of each row: the field name, the kept value, the duplicate's value.
    for (std::size_t i = 0; i < 3; ++i)
        grid_->ADDCOLUMN(NEWTBCOLUMN(Usual(captions[i]), row_element_block(i)));
    grid_->BUILDCOLUMNS();
    // Columns count from 1 and widths from 0: column 2 takes widths[1], which is 33.
    for (long pos = 1; pos <= 3; ++pos)
        if (TbColumnPtr c = grid_->GETCOLUMN(pos)) c->CHARCOUNT = widths[pos - 1];
    // Only the duplicate's column opens an edit. Its write block ends in WRITECOLUMN, which stores
    // nothing and returns false, so typed text never reaches the rows through it.
    if (TbColumnPtr third = grid_->GETCOLUMN(3)) {
        third->ENABLEEDIT(Usual(true));
        third->CELLEDITAS(Usual("EDIT"));
        third->CELLWRITEBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
            // The grid is the third argument; the size is tested before the access, and an object
            // of another class gives null and so false.
            BASETBROWSE* g = a.size() > 2 ? dynamic_cast<BASETBROWSE*>(a[2].object().get()) : nullptr;
            return Usual(g ? WRITECOLUMN(arg(a, 0), arg(a, 1), *g, arg(a, 3)) : false);
        }));
        third->AUTOREFRESH(Usual(false));
    }
    grid_->FREEZE_(Usual(3L));
    grid_->CONFIGURE();
    grid_->SHOW();
    OFOCUSCTRL = grid_;
}

void register_duplicate_dialog_classes() {
    static std::once_flag once;
    // Runs once for the whole program, however many dialogs are made.
    std::call_once(once, [] {
        define_class("DLGABGLEICH_FM", "APPDIALOGWINDOW");
        using D = DLGABGLEICH;
        define_class("DLGABGLEICH", "DLGABGLEICH_FM")
            .factory([](const Array& a) {
                // Arguments in order: owner, rows, record number kept, record number of the
                // duplicate. An owner that is no object becomes null.
                return std::make_shared<D>(arg(a, 0).is_object() ? arg(a, 0).object() : nullptr, arg(a, 1),
                                           static_cast<long>(arg(a, 2).integer()), static_cast<long>(arg(a, 3).integer()));
            })
            .method<D>("PSHABBRECHEN", [](D& d, const Array&) { d.PSHABBRECHEN(); })
            .method<D>("PSHWEITER", [](D& d, const Array&) { d.PSHWEITER(); })
            .method<D>("PSHAENDERN", [](D& d, const Array&) { d.PSHAENDERN(); })
            .method<D>("PSHLOESCHEN", [](D& d, const Array&) { d.PSHLOESCHEN(); })
            .method<D>("PSHKOPIEREN", [](D& d, const Array&) { d.PSHKOPIEREN(); });
    });
}

} // namespace kv
