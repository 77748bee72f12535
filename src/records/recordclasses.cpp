// The entry form by name: creation from the shell's open command, the
// commands of its buttons and the shell's menu, the accessors the set's
// servers and the other windows read.
#include <mutex>

#include "platform/gui/commands.h"
#include "platform/runtime/dispatch.h"
#include "records/dtaartneu.h"
#include "records/dtanest.h"
#include "records/entrymenus.h"

namespace kv {

namespace {
// Reads argument i, or an empty Usual when the caller passed fewer, so the handlers below can
// index without checking the length: with two arguments, arg(a, 3) gives Usual() instead of
// reading past the end.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// The first argument as an alias: a symbol is taken as it is, anything else is turned into one
// from its text. The server methods below therefore accept both forms.
Symbol alias(const Array& a) {
    const Usual v = arg(a, 0);
    return v.is_symbol() ? v.symbol() : Symbol(v.str());
}
} // namespace

// Registers what the form relies on first (menus, nest card, check and lookup methods), then the
// commands, then the form's class with its accessors and methods. Each handler is a thin adapter
// that unpacks the argument array, calls the member of DTAARTNEU and wraps a result in a Usual.
void register_entry_form_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Runs inside this function's call_once, which works because the menu registration guards
        // itself with a once_flag of its own. If it has already run, the call does nothing.
        register_entry_menu_classes();
        register_nest_card_classes();
        register_entry_check_methods();
        register_entry_lookup_methods();
        // The record commands the shell's menu sends to the active form.
        register_commands("DTAARTNEU", {"PSHNEU", "PSHAENDERN", "PSHSPEICHERN", "PSHLOESCHEN", "SKIPPREVIOUS",
                                        "SKIPNEXT", "GOTOP", "GOBOTTOM", "PSHENDE", "VIEWFORM", "VIEWTABLE"});
        // The base comes first, since the next definition names it as its parent. It gets no
        // factory here; the one below belongs to DTAARTNEU.
        define_class("DTAARTNEU_FM", "DTAWINDOW");
        ClassDef& c = define_class("DTAARTNEU", "DTAARTNEU_FM");
        // Creates the form in two steps: make_form builds it from the owner (argument 0) and the
        // control id (argument 1), then INIT gets arguments 3 and 4. Argument 2 is not read, so a
        // caller has to keep its place filled for the later ones to land correctly.
        c.factory([](const Array& a) -> ObjectPtr {
            const unsigned id = static_cast<unsigned>(arg(a, 1).integer());
            auto form = make_form<DTAARTNEU>(arg(a, 0).object(), id);
            form->INIT(arg(a, 3), arg(a, 4).str());
            return form;
        });
        using F = DTAARTNEU;
        // An access handler reads a property and ignores its arguments; an assign handler finds
        // the new value in argument 0. INDEXNO, ABBRUCH, ARROWDOWN and DWSERVER have both, LFOCUS
        // can only be assigned, and the others are read-only by name. A new writable property
        // needs both entries.
        c.access<F>("MELVOSDATEI", [](F& f, const Array&) { return Usual(f.MELVOSDATEI()); })
            .access<F>("NESTDATEI", [](F& f, const Array&) { return Usual(f.NESTDATEI()); })
            .access<F>("FILE", [](F& f, const Array&) { return Usual(f.FILE()); })
            .access<F>("OFSART", [](F& f, const Array&) { return Usual(f.OFSART()); })
            .access<F>("ADTAMENU", [](F& f, const Array&) { return Usual(f.ADTAMENU()); })
            .access<F>("AMENUOPTIONS", [](F& f, const Array&) { return Usual(f.AMENUOPTIONS()); })
            .access<F>("ADRESSDATEI", [](F& f, const Array&) { return Usual(f.ADRESSDATEI()); })
            .access<F>("LITERADATEI", [](F& f, const Array&) { return Usual(f.LITERADATEI()); })
            .access<F>("ADRSERVER", [](F& f, const Array&) { return Usual(f.ADRSERVER()); })
            .access<F>("LITERASERVER", [](F& f, const Array&) { return Usual(f.LITERASERVER()); })
            .access<F>("CARTGRUPPE", [](F& f, const Array&) { return Usual(f.CARTGRUPPE()); })
            .access<F>("CONTROLS", [](F& f, const Array&) { return Usual(f.CONTROLS()); })
            .access<F>("OLDCONTROL", [](F& f, const Array&) { return Usual(f.OLDCONTROL()); })
            .access<F>("INDEXARRAY", [](F& f, const Array&) { return Usual(f.INDEXARRAY()); })
            .access<F>("INDEXNO", [](F& f, const Array&) { return Usual(f.INDEXNO()); })
            .assign<F>("INDEXNO", [](F& f, const Array& a) { f.INDEXNO(static_cast<long>(arg(a, 0).integer())); })
            .access<F>("ABBRUCH", [](F& f, const Array&) { return Usual(f.ABBRUCH()); })
            .assign<F>("ABBRUCH", [](F& f, const Array& a) { f.ABBRUCH(arg(a, 0).logic()); })
            .access<F>("ARROWDOWN", [](F& f, const Array&) { return Usual(f.ARROWDOWN()); })
            .assign<F>("ARROWDOWN", [](F& f, const Array& a) { f.ARROWDOWN(arg(a, 0).logic()); })
            .assign<F>("LFOCUS", [](F& f, const Array& a) { f.LFOCUS(arg(a, 0).logic()); })
            .access<F>("DWSERVER", [](F& f, const Array&) { return Usual(f.DWSERVER()); })
            .assign<F>("DWSERVER", [](F& f, const Array& a) {
                // The test has to come before the dereference: only an array value can be unpacked
                // here. Any other value is ignored and the form keeps the DWSERVER it had.
                if (arg(a, 0).is_array()) f.DWSERVER(*arg(a, 0).array());
            })
            .method<F>("OPENSERVER", [](F& f, const Array&) { return Usual(f.OPENSERVER().shared_from_this()); })
            .method<F>("SETUPSERVER", [](F& f, const Array&) { return Usual(f.SETUPSERVER().shared_from_this()); })
            .method<F>("REGISTERSERVER", [](F& f, const Array& a) {
                // Alias first, server object second. As with OPENSERVER and SETUPSERVER, the
                // member returns a reference, and shared_from_this turns it into a shared pointer,
                // so the caller's Usual holds a share in the object and not a bare reference.
                return Usual(f.REGISTERSERVER(alias(a), arg(a, 1).object()).shared_from_this());
            })
            .method<F>("GETSERVER", [](F& f, const Array& a) { return Usual(f.GETSERVER(alias(a))); })
            .method<F>("UNREGISTERSERVER", [](F& f, const Array& a) { f.UNREGISTERSERVER(alias(a)); })
            .method<F>("CLOSESERVER", [](F& f, const Array& a) { f.CLOSESERVER(alias(a)); })
            .method<F>("CLOSEALLSERVER", [](F& f, const Array&) { f.CLOSEALLSERVER(); })
            .method<F>("PSHNEU", [](F& f, const Array&) { f.PSHNEU(); })
            .method<F>("PSHAENDERN", [](F& f, const Array&) { f.PSHAENDERN(); })
            .method<F>("PSHSPEICHERN", [](F& f, const Array&) { f.PSHSPEICHERN(); })
            .method<F>("SPEICHUEBERNAHME", [](F& f, const Array&) { f.SPEICHUEBERNAHME(); })
            .method<F>("SPEICHOHNEUEBER", [](F& f, const Array&) { f.SPEICHOHNEUEBER(); })
            .method<F>("PSHLOESCHEN", [](F& f, const Array&) { f.PSHLOESCHEN(); })
            .method<F>("PSHENDE", [](F& f, const Array&) { f.PSHENDE(); })
            .method<F>("SETBUTTON", [](F& f, const Array& a) { f.SETBUTTON(arg(a, 0).logic()); })
            .method<F>("SETREADWRITE", [](F& f, const Array&) { f.SETREADWRITE(); })
            .method<F>("SETREADONLY", [](F& f, const Array&) { f.SETREADONLY(); })
            .method<F>("REFWINDOW", [](F& f, const Array&) { f.REFWINDOW(); })
            .method<F>("STATUSMELDUNG", [](F& f, const Array& a) { f.STATUSMELDUNG(static_cast<long>(arg(a, 0).integer())); })
            .method<F>("PSHKARTEN", [](F& f, const Array&) { f.PSHKARTEN(); })
            .method<F>("PSHBRUTVOGEL", [](F& f, const Array&) { f.PSHBRUTVOGEL(); })
            .method<F>("TBROWSEINI", [](F& f, const Array&) { f.TBROWSEINI(); })
            .method<F>("REFADRCOPY", [](F& f, const Array& a) { f.REFADRCOPY(arg(a, 0).str()); });
    });
}

} // namespace kv
