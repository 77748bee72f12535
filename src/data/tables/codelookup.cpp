/*
 * Keeps one definition per code table and builds working servers from it. The definitions are made
 * once and handed out by code_table_def; the designer objects and the INIT methods keep references
 * into them. Opening has a fixed order: prepare sets the layout and orders on the server and
 * settles the file name, then the base class's INIT opens the file with the DBFCDX driver.
 * Registration makes the classes creatable by name, each behaviour class standing on its designer
 * class, and field aliases lead to the stored field both there and in FIELDPOS.
 */
#include "data/tables/codelookup.h"

#include <map>
#include <mutex>

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// The class name joins designer and field, so DBVERH_FM and VERH_COD give DBVERH_FM_VERH_COD, and
// the same text serves as help context.
FieldSpecDef field_def(const std::string& designer, const char* field, const char* caption, const char* type, long length) {
    FieldSpecDef d;
    d.class_name = designer + "_" + field;
    d.field = field;
    d.caption = caption;
    d.help_context = d.class_name;
    d.type = type;
    d.length = length;
    return d;
}

// The values are matched to the members of CodeTableDef by position, so a new member there shifts
// every entry here. Field names, types and lengths stand twice, in the layout for the table and in
// the specs for the accessors, and must be changed together.
std::vector<CodeTableDef> make_defs() {
    std::vector<CodeTableDef> defs;
    defs.push_back({"DBVERH", "DBVERH_FM", "DB_VERH.DBF", 1, nullptr,
                    {{"VERH_COD", "C", 3}, {"VERH_NAM", "C", 60}, {"VERH_AGRUP", "C", 1}, {"VERH_VERS", "C", 2}},
                    {field_def("DBVERH_FM", "VERH_COD", "Verh Cod", "C", 3), field_def("DBVERH_FM", "VERH_NAM", "Verh Nam", "C", 60),
                     field_def("DBVERH_FM", "VERH_AGRUP", "Verh Agrup", "C", 1),
                     field_def("DBVERH_FM", "VERH_VERS", "Verh Vers", "C", 2)},
                    {}, "db_Verh", "VERH_COD", "UPPER(VERH_NAM)", "VERH_COD", "VERH_NAM"});
    // The table holds ANZS_FILT; the designer's old name ANSS_FILT stays usable as an alias of it.
    defs.push_back({"DBANZSP", "DBANZSP_FM", "DB_ANZSP.DBF", 2, nullptr,
                    {{"ANZS_COD", "C", 3}, {"ANZS_NAM", "C", 25}, {"ANZS_FILT", "C", 2}},
                    {field_def("DBANZSP_FM", "ANZS_COD", "Anzs Cod", "C", 3), field_def("DBANZSP_FM", "ANZS_NAM", "Anzs Nam", "C", 25),
                     field_def("DBANZSP_FM", "ANZS_FILT", "Anzs Filt", "C", 2)},
                    {{"ANSS_FILT", "ANZS_FILT"}}, "db_AnzSp", "ANZS_COD", "UPPER(ANZS_NAM)", "ANZS_COD", "ANZS_NAM"});
    defs.push_back({"DBBIOTOPE", "DBBIOTOPE_FM", "BIOTOPE.DBF", 3, nullptr,
                    {{"BIOCODE", "C", 9}, {"NAME", "C", 130}},
                    {field_def("DBBIOTOPE_FM", "BIOCODE", "Biocode", "C", 9), field_def("DBBIOTOPE_FM", "NAME", "Name", "C", 130)},
                    {}, "Biotope", "BIOCODE", "UPPER(NAME)", "BIOCODE", "NAME"});
    // The number is the REFLIST entry, not the place in this list: it goes from 3 to 5 here.
    defs.push_back({"DBQUELL", "DBQUELL_FM", "DB_QUELL.DBF", 5, nullptr,
                    {{"QUEL_COD", "C", 2}, {"QUEL_NAM", "C", 25}, {"QUEL_FILT", "C", 2}},
                    {field_def("DBQUELL_FM", "QUEL_COD", "Quel Cod", "C", 2), field_def("DBQUELL_FM", "QUEL_NAM", "Quel Nam", "C", 25),
                     field_def("DBQUELL_FM", "QUEL_FILT", "Quel Filt", "C", 2)},
                    {}, "db_Quell", "QUEL_COD", "Upper(QUEL_NAM)", "QUEL_COD", "QUEL_NAM"});
    defs.push_back({"DBNACHW", "DBNACHW_FM", "DB_NACHW.DBF", 6, nullptr,
                    {{"NACH_COD", "C", 5}, {"NACH_NAM", "C", 25}, {"NACH_FILT", "C", 2}},
                    {field_def("DBNACHW_FM", "NACH_COD", "Nach Cod", "C", 5), field_def("DBNACHW_FM", "NACH_NAM", "Nach Nam", "C", 25),
                     field_def("DBNACHW_FM", "NACH_FILT", "Nach Filt", "C", 2)},
                    {}, "db_Nachw", "NACH_COD", "UPPER(NACH_NAM)", "NACH_COD", "NACH_NAM"});
    defs.push_back({"DBSCHUG", "DBSCHUG_FM", "DB_SCHUG.DBF", 7, nullptr,
                    {{"SCHU_COD", "C", 10}, {"SCHU_NAM", "C", 25}},
                    {field_def("DBSCHUG_FM", "SCHU_COD", "Schu Cod", "C", 10), field_def("DBSCHUG_FM", "SCHU_NAM", "Schu Nam", "C", 25)},
                    {}, "db_Schug", "SCHU_COD", "Upper(SCHU_NAM)", "SCHU_COD", "SCHU_NAM"});
    // With reflist 0 the fixed file name is required, because lookup_file builds a string from it.
    // The code field KZ is the second column here, not the first.
    defs.push_back({"DBKREIS", "DBKREIS_FM", "DB_KREIS.DBF", 0, "db_Kreis.dbf",
                    {{"KREIS", "C", 33}, {"KZ", "C", 3}, {"FLAECHE", "N", 6}},
                    {field_def("DBKREIS_FM", "KREIS", "Kreis", "C", 33), field_def("DBKREIS_FM", "KZ", "Kz", "C", 3),
                     field_def("DBKREIS_FM", "FLAECHE", "Flaeche", "N", 6)},
                    {}, "db_Kreis", "KZ", "UPPER(KREIS)", "KZ", "KREIS"});
    // Without a designer name and specs this definition cannot go through register_pair or
    // CodeLookupDesigner; DBSPERR uses only its layout, orders and REFLIST entry.
    defs.push_back({"DBSPERR", nullptr, nullptr, 8, nullptr,
                    {{"Sperr_COD", "C", 3}, {"Sperr_NAM", "C", 50}},
                    {}, {}, "db_Sperr", "Sperr_COD", "Upper(Sperr_NAM)", "SPERR_COD", "SPERR_NAM"});
    return defs;
}

// Built on the first call and never changed afterwards, so pointers and references into it hold
// until the program ends.
const std::vector<CodeTableDef>& defs() {
    static const std::vector<CodeTableDef> all = make_defs();
    return all;
}

// The file the server opens: the configured name, or the fixed district table.
std::string lookup_file(const CodeTableDef& d) {
    // fixed_file is nullptr wherever reflist is above 0, so it may be read only in the other case.
    const std::string name = d.reflist > 0 ? reflist_entry(d.reflist) : std::string(d.fixed_file);
    return data_directory() + "\\" + name;
}

Array lookup_orders(const CodeTableDef& d, const std::weak_ptr<DBSERVER>& server) {
    return order_array({{"Code", "CODE", d.code_key}, {"Bezeichnung", "BEZEICHNUNG", d.name_key}}, d.index_file, server);
}

// Sets layout and orders; FALSE (with the server's status set) when the file is not configured.
bool prepare(MYDBSERVER& s, const CodeTableDef& d, std::string& file, const char* fixed = nullptr) {
    // Layout and orders are set before the name is checked, so a server refused below has them
    // too.
    s.FIELDARRAY(Usual(layout_array(d.layout)));
    // weak_from_this gives an empty pointer unless a shared_ptr already owns the server. INIT
    // therefore has to run after make_shared, not in a constructor, if the orders are to know
    // their server.
    s.INDEXARRAY(lookup_orders(d, std::dynamic_pointer_cast<DBSERVER>(s.weak_from_this().lock())));
    // A fixed name passes by REFLIST altogether, so an empty entry there does not refuse the
    // opening.
    if (fixed) {
        file = data_directory() + "\\" + fixed;
        return true;
    }
    // Without this check an empty entry would make a path of the data directory and a backslash
    // alone. file stays untouched on this way out.
    if (d.reflist > 0 && reflist_entry(d.reflist).empty()) {
        s.STATUS(make_hyperlabel("NOTABLE", "Referenzdatei nicht eingetragen",
                                 std::string("Keine Tabelle für "_cp) + d.server + " im Abschnitt Setup"));
        return false;
    }
    file = lookup_file(d);
    return true;
}

} // namespace

// Only the argument is upper-cased, so "dbverh" finds DBVERH and the names in the definitions must
// be in capitals. The callers here dereference the result at once, so the names they pass must
// stay defined.
const CodeTableDef* code_table_def(std::string_view server) {
    for (const CodeTableDef& d : defs())
        if (UPPER(std::string(server)) == d.server) return &d;
    return nullptr;
}

// The definition is kept by reference and has to outlive the server, as those from code_table_def
// do.
CodeLookupDesigner::CodeLookupDesigner(const CodeTableDef& def)
    : DesignerServer(def.designer, def.designer, def.default_file), def_(def) {}

std::vector<const FieldSpecDef*> CodeLookupDesigner::field_defs() const {
    std::vector<const FieldSpecDef*> out;
    for (const FieldSpecDef& f : def_.specs) out.push_back(&f);
    return out;
}

// The stored names are asked first, so an alias cannot hide a real field. For ANSS_FILT the first
// look finds nothing, the alias matches, and the position of ANZS_FILT is returned. A symbol is
// compared as it stands, a text after trimming and upper-casing. Both looks name the base class,
// which keeps the second from coming back here.
long CodeLookupDesigner::FIELDPOS(const Usual& name) const {
    const long pos = DesignerServer::FIELDPOS(name);
    if (pos > 0 || def_.aliases.empty()) return pos;
    const std::string n = name.is_symbol() ? name.symbol().name() : UPPER(ALLTRIM(name.str()));
    for (const auto& [alias, field] : def_.aliases)
        if (n == alias) return DesignerServer::FIELDPOS(Usual(Symbol(field)));
    return 0;
}

// When prepare refuses, the base INIT is not reached and the status set there tells the reason.
bool CodeLookupDesigner::open_lookup_table() {
    std::string file;
    if (!prepare(*this, def_, file)) return false;
    return DesignerServer::INIT(Usual(file), Usual(), Usual(), Usual("DBFCDX"));
}

bool DBSPERR::INIT() {
    KV_ROUTINE("DBSPERR:INIT");
    const CodeTableDef& d = *code_table_def("DBSPERR");
    std::string file;
    if (!prepare(*this, d, file)) return false;
    return MYDBSERVER::INIT(Usual(file), Usual(), Usual(), Usual("DBFCDX"));
}

// Differs from INIT only in handing prepare a fixed name; layout, orders and index file are the
// same.
bool DBSPERR::INIT_FIXED() {
    KV_ROUTINE("DBSPERR:INIT");
    const CodeTableDef& d = *code_table_def("DBSPERR");
    std::string file;
    if (!prepare(*this, d, file, "db_Sperr.dbf")) return false;
    return MYDBSERVER::INIT(Usual(file), Usual(), Usual(), Usual("DBFCDX"));
}

namespace {

// "ANSS_FILT" -> "Anss Filt", as the designer captions its fields.
std::string caption_of(std::string_view field) {
    std::string out;
    bool start = true;
    for (char c : field) {
        // The character after an underscore keeps its case and is not raised, so the field name
        // must come in capitals: in ANSS_FILT the A and F stay, the others are lowered.
        if (c == '_') { out += ' '; start = true; continue; }
        out += start ? c : LOWER(std::string(1, c))[0];
        start = false;
    }
    return out;
}

// Designer has to be the class of d.designer and Behaviour that of d.server, for the names
// registered come from the definition and the objects from the template arguments.
template <class Designer, class Behaviour> void register_pair(const CodeTableDef& d) {
    std::vector<const FieldSpecDef*> fields;
    for (const FieldSpecDef& f : d.specs) fields.push_back(&f);
    ClassDef& c = define_designer_class(d.designer, fields);
    c.factory([](const Array& a) -> ObjectPtr {
        auto s = std::make_shared<Designer>();
        auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : Usual(); };
        // The designer class opens what its caller names, without prepare; arguments left out are
        // passed as empty values.
        s->DesignerServer::INIT(arg(0), arg(1), arg(2), arg(3));
        return s;
    });
    for (const auto& [alias, field] : d.aliases) {
        // The symbol is captured by value, since the accessors are called long after this loop has
        // ended.
        const Symbol sym(field);
        c.access<DesignerServer>(alias, [sym](DesignerServer& s, const Array&) { return s.FIELDGET(Usual(sym)); });
        c.assign<DesignerServer>(alias, [sym](DesignerServer& s, const Array& a) {
            return s.FIELDPUT(Usual(sym), a.empty() ? Usual() : a[0]);
        });
        // The old field-spec class name describes the stored field too.
        for (const FieldSpecDef& f : d.specs) {
            if (f.field != field) continue;
            // The copy keeps type, length and stored field; only the names and the caption change.
            // ANSS_FILT becomes DBANZSP_FM_ANSS_FILT with the caption "Anss Filt".
            FieldSpecDef old = f;
            old.class_name = std::string(d.designer) + "_" + alias;
            old.help_context = old.class_name;
            old.caption = caption_of(alias);
            register_field_spec_class(old);
        }
    }
    // The arguments are dropped and the object is returned whatever INIT reports, so a caller
    // learns from the server itself whether the table is open.
    define_class(d.server, d.designer).factory([](const Array&) -> ObjectPtr {
        auto s = std::make_shared<Behaviour>();
        s->INIT();
        return s;
    });
}

} // namespace

void register_code_lookup_classes() {
    register_pair<DBVERH_FM, DBVERH>(*code_table_def("DBVERH"));
    register_pair<DBANZSP_FM, DBANZSP>(*code_table_def("DBANZSP"));
    register_pair<DBBIOTOPE_FM, DBBIOTOPE>(*code_table_def("DBBIOTOPE"));
    register_pair<DBQUELL_FM, DBQUELL>(*code_table_def("DBQUELL"));
    register_pair<DBNACHW_FM, DBNACHW>(*code_table_def("DBNACHW"));
    register_pair<DBSCHUG_FM, DBSCHUG>(*code_table_def("DBSCHUG"));
    register_pair<DBKREIS_FM, DBKREIS>(*code_table_def("DBKREIS"));
    // Registered by hand on MYDBSERVER, as its definition has no designer to build a pair from.
    define_class("DBSPERR", "MYDBSERVER").factory([](const Array&) -> ObjectPtr {
        auto s = std::make_shared<DBSPERR>();
        s->INIT();
        return s;
    });
}

} // namespace kv
