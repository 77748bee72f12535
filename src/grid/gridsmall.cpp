// The grid's form view, help request, background by colour specification,
// row records, scroll-bar switches and the value hooks the forms send.
#include "forms/fwfunctions.h"
#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

// Only names the class; open_edit_form creates the form. An empty string or another type keeps the
// earlier name.
BASETBROWSE& BASETBROWSE::EDITFORM(const Usual& cls) {
    if (cls.is_symbol()) SEDITFORM = cls.symbol();
    else if (cls.is_string() && !cls.str().empty()) SEDITFORM = Symbol(cls.str());
    return *this;
}

BASETBROWSE& BASETBROWSE::VIEWFORM(const Usual& a, const Usual& b) {
    // The form's constructor gets the grid, the grid's owner and the two caller values, in that
    // order.
    open_edit_form({Usual(weak_from_this().lock()), Usual(OWNER()), a, b});
    return *this;
}

void BASETBROWSE::open_edit_form(const Array& args) {
    // Nothing happens without a form class or when the form view is already current, so a repeated
    // call opens no second form.
    if (SEDITFORM.null() || SEDITFORM.name().empty() || CURRENTVIEW == Symbol("FORMVIEW")) return;
    ObjectPtr form = create_instance(SEDITFORM.name(), args);
    HIDE();
    if (form) {
        // A form that is not a WINDOW gets its SHOW by name.
        if (auto w = std::dynamic_pointer_cast<WINDOW>(form)) w->SHOW();
        else try_send(*form, "SHOW", {});
    }
    CURRENTVIEW = Symbol("FORMVIEW");
}

void BASETBROWSE::HELPREQUEST(HELPREQUESTEVENT& e) {
    if (e.HELPCONTEXT().empty()) {
        // The help display lies above the grid: it is reached by name.
        if (ObjectPtr help = HELPDISPLAY()) try_send(*help, "SHOW", {Usual(CLASSNAMESTRING(OWNER()))});
        return;
    }
    if (WINDOW* form = owner()) form->HELPREQUEST(e);
}

std::shared_ptr<BRUSH> BASETBROWSE::SETTBCOLOR(long n) {
    // Zero stands for the default: the first entry of ADEFCOLOR, or specification 1 when there is
    // none. An unknown number returns null and leaves the background alone.
    if (n == 0) n = !ADEFCOLOR.empty() && ADEFCOLOR[0].is_number() ? static_cast<long>(ADEFCOLOR[0].integer()) : 1;
    const ColorSpec* spec = color_spec(n);
    if (!spec) return nullptr;
    BACKGROUND(spec->back);
    return spec->back;
}

// Records which record a screen row, counted from 1, shows. The list grows as needed, with 0 in
// rows not yet written.
BASETBROWSE& BASETBROWSE::WRITEROWREC(long row) {
    if (row < 1) return *this;
    if (static_cast<long>(AROWREC.size()) < row) AROWREC.resize(static_cast<std::size_t>(row), 0);
    long value = 0;
    // The server type decides the source: a record number for types 1 and 2, a constant 1 for type
    // 3 and the XPTR position otherwise. A server of an unexpected class leaves 0.
    switch (SERVERTYPE_) {
    case 1:
        if (auto* db = dynamic_cast<DBSERVER*>(server_.get())) value = db->RECNO();
        break;
    case 2:
        if (auto* sql = dynamic_cast<SQLSELECT*>(server_.get())) value = static_cast<long>(sql->RECNO().integer());
        break;
    case 3: value = 1; break;
    default: value = static_cast<long>(XPTR.integer()); break;
    }
    AROWREC[static_cast<std::size_t>(row - 1)] = value;
    return *this;
}

// Returns the switch as it was before the call; a value that is not logic only reads it.
bool BASETBROWSE::ENABLEHORIZONTALSCROLL(const Usual& on) {
    const bool before = LHSCROLL;
    if (on.is_logic()) LHSCROLL = on.logic();
    return before;
}

bool BASETBROWSE::ENABLEVERTICALSCROLL(const Usual& on) {
    const bool before = LVSCROLL;
    if (on.is_logic()) LVSCROLL = on.logic();
    return before;
}

} // namespace kv
