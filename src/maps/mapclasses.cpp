/*
 * Enters the map dialogs into the class registry, so that they can be created and driven by name.
 * Each entry wraps a C++ call: factories and methods unpack a positional argument array, and
 * accesses return a member as a Usual. Methods common to the sheet dialogs sit on the parent
 * DLGDBCAD_FM, and the derived classes add their own. All of it runs once, through
 * register_map_classes.
 */
#include "maps/mapclasses.h"

#include <mutex>

#include "maps/dlgdbcad.h"
#include "maps/dlgdbcanz.h"
#include "maps/dlgdbckom.h"
#include "maps/dlgdbcaus.h"
#include "maps/dlghinweis.h"
#include "maps/dlglegdat.h"
#include "maps/dlglegende.h"
#include "platform/cad/dbcad.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// A position past the end reads as NIL, so callers may leave out trailing arguments.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
ObjectPtr owner_arg(const Array& a) { return arg(a, 0).is_object() ? arg(a, 0).object() : nullptr; }

// Parents are defined before the classes that name them; keep that order when adding one.
void register_all() {
    register_cad_classes();
    // These wrappers take a MapSheetDialog, so every class defined with this parent must derive
    // from it in C++ too. No factory: the name serves only as a parent.
    define_class("DLGDBCAD_FM", "DIALOGWINDOW")
        .method<MapSheetDialog>("PSHLINKS", [](MapSheetDialog& d, const Array&) { d.PSHLINKS(); })
        .method<MapSheetDialog>("PSHRECHTS", [](MapSheetDialog& d, const Array&) { d.PSHRECHTS(); })
        .method<MapSheetDialog>("PSHOBEN", [](MapSheetDialog& d, const Array&) { d.PSHOBEN(); })
        .method<MapSheetDialog>("PSHUNTEN", [](MapSheetDialog& d, const Array&) { d.PSHUNTEN(); })
        .method<MapSheetDialog>("BLOCK", [](MapSheetDialog& d, const Array&) { d.BLOCK(); })
        .method<MapSheetDialog>("DBCADOVERVIEW", [](MapSheetDialog& d, const Array&) { d.DBCADOVERVIEW(); })
        .method<MapSheetDialog>("BUTTONDISABLE", [](MapSheetDialog& d, const Array&) { d.BUTTONDISABLE(); })
        .method<MapSheetDialog>("BUTTONENABLE", [](MapSheetDialog& d, const Array&) { d.BUTTONENABLE(); })
        .method<MapSheetDialog>("KARTESUCHEN",
                                [](MapSheetDialog& d, const Array& a) {
                                    // Takes easting, northing and grid square in this order; the
                                    // result is an empty string when the sheet table is not open.
                                    return Usual(d.KARTESUCHEN(arg(a, 0).num(), arg(a, 1).num(), arg(a, 2).str()));
                                })
        .access<MapSheetDialog>("CKARTENNAME", [](MapSheetDialog& d, const Array&) { return Usual(d.CKARTENNAME()); })
        .access<MapSheetDialog>("LOVERVIEW", [](MapSheetDialog& d, const Array&) { return Usual(d.LOVERVIEW()); });

    define_class("DLGDBCAD", "DLGDBCAD_FM")
        .factory([](const Array& a) -> ObjectPtr {
            // Reads positions 0, 4, 5 and 6 only; whatever a caller passes at 1 to 3 is ignored,
            // but must be there to keep the later ones in place.
            return DLGDBCAD::create(owner_arg(a), arg(a, 4).logic(), arg(a, 5).num(), arg(a, 6).num());
        })
        .method<DLGDBCAD>("PSHMTB", [](DLGDBCAD& d, const Array& a) { d.PSHMTB(arg(a, 0).logic()); })
        .method<DLGDBCAD>("PSHFUNDPKT", [](DLGDBCAD& d, const Array&) { d.PSHFUNDPKT(); })
        .method<DLGDBCAD>("PSHSCHLIESSEN", [](DLGDBCAD& d, const Array&) { d.PSHSCHLIESSEN(); })
        .method<DLGDBCAD>("ENDDIALOG", [](DLGDBCAD& d, const Array&) { d.ENDDIALOG(); })
        .access<DLGDBCAD>("LRETURN", [](DLGDBCAD& d, const Array&) { return Usual(d.LRETURN()); })
        .access<DLGDBCAD>("NFUNDRW", [](DLGDBCAD& d, const Array&) { return Usual(d.NFUNDRW()); })
        .access<DLGDBCAD>("NFUNDHW", [](DLGDBCAD& d, const Array&) { return Usual(d.NFUNDHW()); })
        .access<DLGDBCAD>("LFUNDPKTAKTIV", [](DLGDBCAD& d, const Array&) { return Usual(d.LFUNDPKTAKTIV()); });

    define_class("DLGDBCANZ", "DLGDBCAD_FM")
        .factory([](const Array& a) -> ObjectPtr { return DLGDBCANZ::create(owner_arg(a)); })
        .method<DLGDBCANZ>("PSHSCHLIESSEN", [](DLGDBCANZ& d, const Array&) { d.PSHSCHLIESSEN(); })
        .method<DLGDBCANZ>("ENDDIALOG", [](DLGDBCANZ& d, const Array&) { d.ENDDIALOG(); });

    define_class("DLGDBCKOM", "DLGDBCAD_FM")
        .factory([](const Array& a) -> ObjectPtr {
            // The complex object is expected at position 2; position 1 is skipped, and anything
            // but an object becomes null.
            return DLGDBCKOM::create(owner_arg(a), arg(a, 2).is_object() ? arg(a, 2).object() : nullptr);
        })
        .method<DLGDBCKOM>("PSHMTB", [](DLGDBCKOM& d, const Array&) { d.PSHMTB(); })
        .method<DLGDBCKOM>("PSHFUNDPKT", [](DLGDBCKOM& d, const Array&) { d.PSHFUNDPKT(); })
        .method<DLGDBCKOM>("PSHSCHLIESSEN", [](DLGDBCKOM& d, const Array&) { d.PSHSCHLIESSEN(); })
        .method<DLGDBCKOM>("ENDDIALOG", [](DLGDBCKOM& d, const Array&) { d.ENDDIALOG(); })
        .access<DLGDBCKOM>("OKOMPLEX", [](DLGDBCKOM& d, const Array&) { return Usual(d.OKOMPLEX()); });

    define_class("DLGHINWEIS_FM", "DIALOGWINDOW");
    define_class("DLGHINWEIS", "DLGHINWEIS_FM").factory([](const Array& a) -> ObjectPtr {
        return std::make_shared<DLGHINWEIS>(owner_arg(a), arg(a, 1).str(), arg(a, 2).str());
    });
    // The legend dialogs may already be registered by a dialog constructed earlier; their own flag
    // makes this call harmless then.
    register_legend_dialogs();
    register_legend_date_dialogs();
    register_evaluation_classes();
}
} // namespace

// Can be called from anywhere before a map class is needed. Simultaneous callers wait for the
// first to finish, and should registration throw, the next call tries again.
void register_map_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

} // namespace kv
