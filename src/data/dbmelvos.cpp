/*
 * Describes the find-record table and opens it with its layout and its orders in place. One static
 * list of field definitions feeds both the designer class and the table layout, though the two use
 * different field orders. INIT settles the file name, hands layout and orders to the base server,
 * and only then lets it open the table. Each order carries its key twice, as text and as a block
 * that computes the same value, so the two have to be changed together.
 */
#include "data/dbmelvos.h"

#include <mutex>

#include "data/entryfiles.h"
#include "data/fileset.h"
#include "data/indexkeys.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Builds a picture of n characters: 4 gives "!XXX". n must be at least 1, because 0 would turn
// into a huge unsigned length.
std::string bang_x(long n) { return "!" + std::string(static_cast<std::size_t>(n - 1), 'X'); }

// The class name is derived from the field (ART gives DBMELVOS_FM_ART), while the help context is
// passed separately because its spelling varies and REFNR has none. A picture, where there is one,
// is as long as the field is wide.
FieldSpecDef field_def(const char* field, const char* caption, const char* description, const char* help,
                  const char* type, long width, std::string picture) {
    FieldSpecDef d;
    d.class_name = std::string("DBMELVOS_FM_") + field;
    d.field = field;
    d.caption = caption;
    d.description = description;
    d.help_context = help;
    d.type = type;
    d.length = width;
    d.picture = std::move(picture);
    return d;
}

// Counts, and the Gauss-Krueger coordinates (an easting carries the strip
// and the false easting, a northing counts from the equator), are never
// below zero; the height (above sea level) may be.
// In FIELDDESC order: WEITERGABE comes right after MARKE.
const std::vector<FieldSpecDef>& defs() {
    // Built on the first call, so it is ready even when the static registration below asks for it
    // during start-up. The list does not change afterwards, which keeps the pointers handed out by
    // field_spec_defs valid.
    static const std::vector<FieldSpecDef> d{
        field_def("ART", "Art", "Bezeichnung der Art", "DBMELVOS_FM_ART", "C", 4, "!XXX"),
        field_def("ARTCODE", "Artcode", "", "dbMelVos_fm_ARTCODE", "C", 7, ""),
        field_def("DATUM", "Datum", "", "DBMELVOS_FM_DATUM", "C", 21, ""),
        field_def("UHRZEIT", "Uhrzeit", "", "DBMELVOS_FM_UHRZEIT", "C", 9, "XXXXXXXXX"),
        field_def("SCHU_GEB", "Schu Geb", "", "dbMelVos_fm_SCHU_GEB", "C", 10, ""),
        field_def("ORTSNAME", "Ortsname", "Bezeichnung des Ortes", "DBMELVOS_FM_ORTSNAME", "C", 35, bang_x(35)),
        field_def("ORTLOKAL", "Ortlokal", "", "dbMelVos_fm_ORTLOKAL", "C", 50, bang_x(50)),
        field_def("RL_KAT", "Rl Kat", "", "dbMelVos_fm_RL_KAT", "C", 1, ""),
        not_negative(field_def("GK_R", "Gk R", "", "DBMELVOS_FM_GK_R", "N", 7, "9999999")),
        not_negative(field_def("GK_H", "Gk H", "", "DBMELVOS_FM_GK_H", "N", 7, "9999999")),
        field_def("QUADR", "Quadr", "", "DBMELVOS_FM_QUADR", "C", 7, "XXXXXXX"),
        field_def("TOLERANZ", "Toleranz", "", "dbMelVos_fm_TOLERANZ", "C", 1, ""),
        not_negative(field_def("ANZAHL", "Anzahl", "", "DBMELVOS_FM_ANZAHL", "N", 6, "999999")),
        not_negative(field_def("MAENNL", "Maennl", "", "DBMELVOS_FM_MAENNL", "N", 4, "9999")),
        not_negative(field_def("WEIBL", "Weibl", "", "DBMELVOS_FM_WEIBL", "N", 4, "9999")),
        not_negative(field_def("ADULT", "Adult", "", "DBMELVOS_FM_ADULT", "N", 4, "9999")),
        not_negative(field_def("IMMAT", "Immat", "", "DBMELVOS_FM_IMMAT", "N", 4, "9999")),
        field_def("ANZSPEZ", "Anzspez", "", "dbMelVos_fm_ANZSPEZ", "C", 3, ""),
        field_def("VERH", "Verh", "", "dbMelVos_fm_VERH", "C", 3, ""),
        field_def("BIOTOP", "Biotop", "", "dbMelVos_fm_BIOTOP", "C", 8, ""),
        field_def("KOMMENT", "Komment", "", "dbMelVos_fm_KOMMENT", "M", 10, ""),
        field_def("BEOBACHT", "Beobacht", "Name des Beobachter", "DBMELVOS_FM_BEOBACHT", "C", 6, "!XX!XX"),
        field_def("HOEHE", "Hoehe", "", "DBMELVOS_FM_HOEHE", "N", 4, "9999"),
        field_def("NACHWEIS", "Nachweis", "", "dbMelVos_fm_NACHWEIS", "C", 5, ""),
        field_def("QUELLE", "Quelle", "", "dbMelVos_fm_QUELLE", "C", 2, ""),
        field_def("MARKE", "Marke", "", "dbMelVos_fm_MARKE", "C", 1, ""),
        field_def("WEITERGABE", "Weitergabe", "", "dbMelVos_fm_WEITERGABE", "C", 1, ""),
        field_def("KREIS", "Kreis", "", "dbMelVos_fm_KREIS", "C", 3, ""),
        field_def("LIT", "Lit", "", "dbMelVos_fm_LIT", "C", 6, ""),
        field_def("SPERR", "Sperr", "", "dbMelVos_fm_SPERR", "C", 3, ""),
        field_def("SENS", "Sens", "", "dbMelVos_fm_SENS", "C", 1, ""),
        field_def("KONTROLLE", "Kontrolle", "", "dbMelVos_fm_KONTROLLE", "C", 1, ""),
        field_def("IMPORT", "Import", "", "DBMELVOS_FM_IMPORT", "C", 1, "!"),
        field_def("JAHRESBER", "Jahresber", "", "DBMELVOS_FM_JAHRESBER", "C", 1, "!"),
        field_def("REFNR", "RefNr", "", "", "N", 7, "9999999"),
    };
    return d;
}

// The result of INIT is not passed on: the caller receives a server object even when the table did
// not open, and has to ask it whether it is in use.
std::shared_ptr<DBMELVOS> make_dbmelvos(const Array& a) {
    auto s = std::make_shared<DBMELVOS>();
    s->INIT(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
    return s;
}

void register_all() {
    // The designer class is defined first because DBMELVOS names it as its parent.
    define_designer_class("DBMELVOS_FM", DBMELVOS_FM::field_spec_defs());
    define_class("DBMELVOS", "DBMELVOS_FM")
        .factory([](const Array& a) -> ObjectPtr { return make_dbmelvos(a); })
        .method<DBMELVOS>("INIT", [](DBMELVOS& s, const Array& a) {
            s.INIT(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
            return Usual(s.shared_from_this());
        })
        .access<DBMELVOS>("LASTCOUNT", [](DBMELVOS& s, const Array&) { return s.LASTCOUNT(); })
        .assign<DBMELVOS>("LASTCOUNT", [](DBMELVOS& s, const Array& a) { return s.LASTCOUNT(a.empty() ? Usual() : a[0]); });
}

// Registers the classes during static set-up. The once-flag makes further calls from elsewhere
// harmless, and defs() being a function-local static means no other static of this file has to be
// ready first.
const bool registered = (register_dbmelvos_classes(), true);

Usual text_of(DBSERVER& s, std::string_view field) { return Usual(engine_field(s, field).str()); }

} // namespace

void register_dbmelvos_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

Array KORVAN_KVL() {
    // Layout order (FIELDDESC keeps WEITERGABE earlier).
    static const char* const order[] = {"ART",      "ARTCODE",  "DATUM",     "UHRZEIT",   "SCHU_GEB", "ORTSNAME",
                                        "ORTLOKAL", "RL_KAT",   "GK_R",      "GK_H",      "QUADR",    "TOLERANZ",
                                        "ANZAHL",   "MAENNL",   "WEIBL",     "ADULT",     "IMMAT",    "ANZSPEZ",
                                        "VERH",     "BIOTOP",   "KOMMENT",   "BEOBACHT",  "HOEHE",    "NACHWEIS",
                                        "QUELLE",   "MARKE",    "KREIS",     "LIT",       "SPERR",    "WEITERGABE",
                                        "SENS",     "KONTROLLE", "IMPORT",   "JAHRESBER", "REFNR"};
    // Each row takes its type and width from defs(), so ART becomes {"ART", "C", 4, 0}; the last
    // column is zero for all fields, including the numeric ones.
    Array rows;
    // The outer loop fixes the column order and the inner one looks the definition up by name. A
    // name that defs() does not hold yields no row and no error, so a new field has to be entered
    // in both lists with the same spelling.
    for (const char* name : order)
        for (const FieldSpecDef& d : defs())
            if (d.field == name) rows.emplace_back(Array{Usual(d.field), Usual(d.type), Usual(d.length), Usual(0L)});
    return rows;
}

const std::vector<const FieldSpecDef*>& DBMELVOS_FM::field_spec_defs() {
    // The pointers refer to the elements of the static list in defs(), so they need no owner and
    // keep its order, with WEITERGABE right after MARKE.
    static const std::vector<const FieldSpecDef*> p = [] {
        std::vector<const FieldSpecDef*> v;
        for (const FieldSpecDef& d : defs()) v.push_back(&d);
        return v;
    }();
    return p;
}

Array DBMELVOS::order_rows(const std::string& index_file) {
    DBSERVER& self = *this;
    // All rows share the one index file name and differ by tag. The key block is bound to this
    // server, so the rows belong to the object that made them.
    auto row = [&](const std::string& caption, const char* tag, const char* key_text, std::function<Usual(DBSERVER&)> key) {
        return Usual(Array{Usual(caption), Usual(index_file), Usual(tag), Usual(key_text), key_block(self, std::move(key))});
    };
    // The closures keep the character pointer and not a copy of the name, so field and join must
    // be given string literals or other text that outlives the key block.
    auto field = [](const char* f) { return [f](DBSERVER& s) { return text_of(s, f); }; };
    // Joins the two texts as they come, with no separator and no trimming, just as the "+" in the
    // key text does.
    auto join = [](const char* a, const char* b) {
        return [a, b](DBSERVER& s) { return Usual(text_of(s, a).str() + text_of(s, b).str()); };
    };
    // Text keys go through text_of, while REFNR and GK_R use engine_field directly and so keep the
    // field's own type instead of sorting as text. SUBSTR counts from 1: for a QUADR of "4711123"
    // the MTB_LOKAL key starts with "4711" and goes on with ORTLOKAL. OHNEIND uses the record
    // number as its key and therefore gives the order of the file itself.
    return Array{
        row("ohne Index", "OHNEIND", "RECNO()", [](DBSERVER& s) { return Usual(s.RECNO()); }),
        row("Datum", "DATUM", kDateOrderKey, [](DBSERVER& s) { return Usual(DATUMINDEX(text_of(s, "DATUM").str())); }),
        row("Art", "ART", "ART", field("ART")),
        row("Art+Ortlokal", "ART_ORT", "ART + ORTLOKAL", join("ART", "ORTLOKAL")),
        row("Biotop+Art", "BIO_ART", "BIOTOP + ART", join("BIOTOP", "ART")),
        row("Quadrant+Ortlokal", "QUA_LOKAL", "QUADR + ORTLOKAL", join("QUADR", "ORTLOKAL")),
        row("MTB+Ortlokal", "MTB_LOKAL", "Substr(QUADR,1,4) + ORTLOKAL",
            [](DBSERVER& s) { return Usual(SUBSTR(text_of(s, "QUADR").str(), 1, 4) + text_of(s, "ORTLOKAL").str()); }),
        row("Ortsname", "Ortsname", "ORTSNAME", field("ORTSNAME")),
        row("Artcode+Datum", "CODE_DATUM", "ARTCODE+DTOC(DatumIndex(DATUM))",
            [](DBSERVER& s) { return Usual(text_of(s, "ARTCODE").str() + DTOC(DATUMINDEX(text_of(s, "DATUM").str()))); }),
        row("ReferenzNr", "REFNR", "REFNR", [](DBSERVER& s) { return engine_field(s, "REFNR"); }),
        row("Rechtswert", "GK_R", "GK_R", [](DBSERVER& s) { return engine_field(s, "GK_R"); }),
        row("Gelöscht"_cp, "GELOES", "DELETED()", [](DBSERVER& s) { return Usual(s.DELETED()); }),
        row("Ortsname2", "UPPERORT", "UPPER(Umlaut(ORTSNAME))",
            [](DBSERVER& s) { return Usual(UPPER(UMLAUT(text_of(s, "ORTSNAME").str()))); }),
    };
}

bool DBMELVOS::INIT(const Usual& file, const Usual& owner) {
    KV_ROUTINE("DBMELVOS:INIT");
    // Comes before the open because key texts such as kDateOrderKey call functions by name, and
    // these have to be known when an index is built or used.
    ensure_index_key_functions();
    // Only NIL falls back to the owner's MELVOSDATEI. An empty string counts as a given name and
    // ends in the failure branch below.
    const std::string name = file.is_nil() ? owner_file_name(owner, "MELVOSDATEI") : file.str();
    if (name.empty()) {
        // Neither a file name nor an owner that names the file: nothing to open.
        set_failed("Kein Dateiname für die Fundtabelle angegeben"_cp);
        return false;
    }
    // Layout and orders must be set before the base INIT runs, since a missing table is created
    // from them there.
    FIELDARRAY(Usual(KORVAN_KVL()));
    INDEXARRAY(order_rows(index_base_name(name)));
    // Shared and read-only are passed as NIL and so left to the base server. LASTCOUNT is not
    // touched by this INIT: it stays 0 until somebody assigns it.
    return DBMELVOS_FM::INIT(Usual(fileset_table_path(name)), Usual(), Usual(), Usual("DBFCDX"));
}

} // namespace kv
