/*
 * Defines the species reference table: its fields, its index orders and how it is opened. One
 * static list of field specs feeds both the designer class and the table layout, so a width is
 * changed in one place. INIT settles the file name, hands layout and orders to the server, and
 * only then opens the table and selects an order. The classes are registered by name at program
 * start, or earlier if the public function is called first.
 */
#include "data/dbartref.h"

#include <mutex>

#include "core/globals.h"
#include "data/entryfiles.h"
#include "data/fileset.h"
#include "data/indexkeys.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// The name made of prefix and field serves as spec class name and as help context. Without a
// picture argument the picture stays empty.
FieldSpecDef field_def(const char* field, const char* caption, long width, std::string picture = {}) {
    FieldSpecDef d;
    d.class_name = std::string("DBARTREF_FM_") + field;
    d.field = field;
    d.caption = caption;
    d.help_context = d.class_name;
    d.type = "C";
    d.length = width;
    d.picture = std::move(picture);
    return d;
}

// Built on first use, so it is ready even when registration runs during static initialisation. The
// vector must not change afterwards, because field_spec_defs() hands out pointers to its elements.
const std::vector<FieldSpecDef>& defs() {
    static const std::vector<FieldSpecDef> d{
        field_def("ART", "Art", 28, "!" + std::string(27, 'X')),
        field_def("RL_KR", "Rl Kr", 1),
        field_def("ARTK_K", "Artk K", 4),
        field_def("VWH_NR", "Vwh Nr", 4),
        field_def("VWH_LA", "Vwh La", 6),
        field_def("GATTUNG", "Gattung", 14),
        field_def("SPECIES", "Species", 16),
        field_def("KZ", "Kz", 1),
        field_def("SYS_CO", "Sys Co", 4),
    };
    return d;
}

void register_all() {
    define_designer_class("DBARTREF_FM", DBARTREF_FM::field_spec_defs());
    define_class("DBARTREF", "DBARTREF_FM")
        .factory([](const Array& a) -> ObjectPtr {
            // The object is returned whether or not INIT could open the table, since its result is
            // not passed on here. Missing arguments become NIL.
            auto s = std::make_shared<DBARTREF>();
            s->INIT(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
            return s;
        })
        .method<DBARTREF>("INIT", [](DBARTREF& s, const Array& a) {
            s.INIT(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
            // Called by name, INIT gives back the object instead of the C++ method's bool.
            return Usual(s.shared_from_this());
        });
}

// Its initialiser runs the registration at program start; the value itself is not used.
const bool registered = (register_dbartref_classes(), true);

std::string text_of(DBSERVER& s, std::string_view field) { return engine_field(s, field).str(); }

} // namespace

void register_dbartref_classes() {
    // Both the initialiser above and outside callers come through here, and the flag lets
    // register_all run once.
    static std::once_flag once;
    std::call_once(once, register_all);
}

const std::vector<const FieldSpecDef*>& DBARTREF_FM::field_spec_defs() {
    static const std::vector<const FieldSpecDef*> p = [] {
        std::vector<const FieldSpecDef*> v;
        for (const FieldSpecDef& d : defs()) v.push_back(&d);
        return v;
    }();
    return p;
}

Array DBARTREF::layout() {
    Array rows;
    for (const FieldSpecDef& d : defs()) rows.emplace_back(Array{Usual(d.field), Usual("C"), Usual(d.length), Usual(0L)});
    return rows;
}

// Each row gives the key twice, as text and as a C++ block. Both must describe the same key, so
// change them together.
Array DBARTREF::order_rows(const std::string& index_file) {
    DBSERVER& self = *this;
    auto row = [&](const std::string& caption, const char* tag, const char* key_text,
                   std::function<Usual(DBSERVER&)> key) {
        return Usual(Array{Usual(caption), Usual(index_file), Usual(tag), Usual(key_text), key_block(self, std::move(key))});
    };
    return Array{
        row("Art", "ART", "ART", [](DBSERVER& s) { return Usual(text_of(s, "ART")); }),
        row("Abkürzung2"_cp, "UPPERKURZ", "Umlaut(UPPER(ARTK_K))",
            [](DBSERVER& s) { return Usual(UMLAUT(UPPER(text_of(s, "ARTK_K")))); }),
        row("Gattung", "GATTUNG", "GATTUNG", [](DBSERVER& s) { return Usual(text_of(s, "GATTUNG")); }),
        row("Gatt+Speci", "GATT_SPEC", "substr(UPPER(GATTUNG),1,3)+substr(UPPER(SPECIES),1,3)", [](DBSERVER& s) {
            // Three capitals from each field: "Quercus" and "robur" give "QUEROB".
            return Usual(SUBSTR(UPPER(text_of(s, "GATTUNG")), 1, 3) + SUBSTR(UPPER(text_of(s, "SPECIES")), 1, 3));
        }),
        row("Abkürzung"_cp, "ARTKURZ", "ARTK_K", [](DBSERVER& s) { return Usual(text_of(s, "ARTK_K")); }),
    };
}

bool DBARTREF::INIT(const Usual& file, const Usual& owner) {
    KV_ROUTINE("DBARTREF:INIT");
    ensure_index_key_functions();
    // A file name given by the caller takes precedence; the owner is asked only when file is NIL.
    const std::string name = file.is_nil() ? owner_file_name(owner, "OFSART") : file.str();
    if (name.empty()) {
        // Neither a file name nor an owner that names the file: nothing to open.
        set_failed("Kein Dateiname für die Artenliste angegeben"_cp);
        return false;
    }
    // Layout and orders are set before the base INIT, so that they are in place when the table is
    // opened.
    FIELDARRAY(Usual(layout()));
    INDEXARRAY(order_rows(index_base_name(name)));
    const Usual datenpath = GETGLOBAL("DATENPATH");
    // The backslash is added here, so DATENPATH "C:\DATEN" and name "ARTEN" give "C:\DATEN\ARTEN".
    // A DATENPATH that is not a string counts as empty.
    const std::string path = (datenpath.is_string() ? datenpath.str() : std::string()) + "\\" + name;
    const bool ok = DBARTREF_FM::INIT(Usual(path), Usual(), Usual(), Usual("DBFCDX"));
    // A table that did not open has no order to select.
    if (ok) SETORDER(Usual("ARTKURZ"));
    return ok;
}

} // namespace kv
