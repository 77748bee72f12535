/*
 * Sets up and opens the place reference table and the table db_Gemei.dbf. One static list of field
 * specs serves both the designer class and the layout that DBORTREF hands to its base, so a change
 * there reaches both. Each INIT first sets the field and order lists and then lets the base class
 * open the file. The place table's file name comes from a configured entry, the other one is
 * fixed.
 */
#include "data/tables/dbortref.h"

#include "data/tables/tablesupport.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// The spec's class name doubles as its help context: ORT_NAME gives "DBORTREF_FM_ORT_NAME" for
// both.
FieldSpecDef place_spec(const char* field, const char* caption, const char* type, long length) {
    FieldSpecDef d;
    d.class_name = std::string("DBORTREF_FM_") + field;
    d.field = field;
    d.caption = caption;
    d.help_context = d.class_name;
    d.type = type;
    d.length = length;
    return d;
}

const std::vector<FieldSpecDef>& place_specs() {
    static const std::vector<FieldSpecDef> specs{
        place_spec("ORT_NAME", "Ort Name", "C", 35),    place_spec("ORT_LOCAL", "Ort Local", "C", 50),
        place_spec("ORT_QUADR", "Ort Quadr", "C", 7),   place_spec("ORT_GK_R", "Ort Gk R", "N", 7),
        place_spec("ORT_GK_H", "Ort Gk H", "N", 7),     place_spec("ORT_SCHUG", "Ort Schug", "C", 10),
        place_spec("ORT_BIOTOP", "Ort Biotop", "C", 8), place_spec("ORT_HOEHE", "Ort Hoehe", "N", 4),
        place_spec("ORT_TOL", "Ort Tol", "C", 1),       place_spec("ORT_KREIS", "Ort Kreis", "C", 3)};
    return specs;
}

std::vector<const FieldSpecDef*> place_spec_pointers() {
    std::vector<const FieldSpecDef*> out;
    // The pointers refer to elements of the static list, which is never changed after it is built,
    // so they stay valid until the program ends.
    for (const FieldSpecDef& d : place_specs()) out.push_back(&d);
    return out;
}

std::weak_ptr<DBSERVER> self_of(DBSERVER& s) {
    return std::dynamic_pointer_cast<DBSERVER>(s.weak_from_this().lock());
}

} // namespace

DBORTREF_FM::DBORTREF_FM() : DesignerServer("DBORTREF_FM", "DBORTREF_FM", "DB_ORTRE.DBF") {}

std::vector<const FieldSpecDef*> DBORTREF_FM::field_defs() const { return place_spec_pointers(); }

bool DBORTREF::INIT() {
    KV_ROUTINE("DBORTREF:INIT");
    std::vector<FieldRow> layout;
    // The row borrows the texts of the static specs through c_str(). The reference in the loop
    // matters: a copy would leave the pointers dangling after each pass.
    for (const FieldSpecDef& d : place_specs())
        layout.push_back({d.field.c_str(), d.type.c_str(), d.length, 0});
    FIELDARRAY(Usual(layout_array(layout)));
    // The key of ORT_LOCAL begins with the 35 characters of ORT_NAME, so a search there needs the
    // place name, padded to 35, before the local name.
    INDEXARRAY(order_array({{"ORT_NAME", "ORTSNAME", "ORT_NAME"},
                            {"ORT_LOCAL", "ORT_LOCAL", "ORT_NAME+ORT_LOCAL"},
                            {"ORT_QUADR", "ORTQUADR", "ORT_QUADR"},
                            {"ORT_KREIS", "ORTKREIS", "ORT_KREIS"}},
                           "db_Ortre", self_of(*this)));
    // Without an entry nothing is opened: the reason goes to STATUS and the caller gets false.
    const std::string name = reflist_entry(4);
    if (name.empty()) {
        STATUS(make_hyperlabel("NOTABLE", "Referenzdatei nicht eingetragen", "Keine Ortsreferenz im Abschnitt Setup"));
        return false;
    }
    return DesignerServer::INIT(Usual(data_directory() + "\\" + name), Usual(), Usual(), Usual("DBFCDX"));
}

bool DBGEMEIN::INIT() {
    KV_ROUTINE("DBGEMEIN:INIT");
    FIELDARRAY(Usual(layout_array({{"GEMNAME", "C", 35},
                                   {"GEMNR", "C", 8},
                                   {"KREISKZ", "C", 3},
                                   {"RPKZ", "C", 1},
                                   {"GK_R", "N", 7},
                                   {"GK_H", "N", 7}})));
    // The first key is 35 + 7 + 7 = 49 characters long. Upper case makes the name's sorting ignore
    // case, and the coordinates keep places of the same name apart; str right-aligns them so that
    // they sort by value.
    INDEXARRAY(order_array({{"Gemeinde", "GEMEINDE", "UPPER(GEMNAME)+ str(GK_R,7) + str(GK_H,7)"},
                            {"GK_R", "GK_R", "GK_R"}},
                           "db_Gemei", self_of(*this)));
    const bool ok = MYDBSERVER::INIT(Usual(data_directory() + "\\db_Gemei.dbf"), Usual(), Usual(), Usual("DBFCDX"));
    // Selected so that callers start in name order. The return value tells only whether the open
    // succeeded, not whether this order was found.
    SETORDER(Usual("Gemeinde"));
    return ok;
}

void register_place_classes() {
    define_designer_class("DBORTREF_FM", place_spec_pointers()).factory([](const Array& a) -> ObjectPtr {
        auto s = std::make_shared<DBORTREF_FM>();
        // Arguments left out become NIL, so this factory takes zero to four of them; the two
        // factories below ignore theirs.
        auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : Usual(); };
        s->DesignerServer::INIT(arg(0), arg(1), arg(2), arg(3));
        return s;
    });
    // Names DBORTREF_FM as its parent class, which is why that one is defined first.
    define_class("DBORTREF", "DBORTREF_FM").factory([](const Array&) -> ObjectPtr {
        auto s = std::make_shared<DBORTREF>();
        s->INIT();
        return s;
    });
    define_class("DBGEMEIN", "MYDBSERVER").factory([](const Array&) -> ObjectPtr {
        auto s = std::make_shared<DBGEMEIN>();
        s->INIT();
        return s;
    });
}

} // namespace kv
