/*
 * Opens the address and literature lists, each as a set's own list and as a master list with a
 * fixed name in the data directory. A set list first goes through open_set_list, which finds its
 * file name and path or refuses; all of them then meet in open_list, which sets layout and orders,
 * opens the table and moves to the top of the first order. Set and master lists share their
 * layouts, and the two address lists their orders too, while the literature lists have different
 * ones. The factories create the server and call INIT at once.
 */
#include "data/tables/dbadressdbf.h"

#include "core/globals.h"
#include "data/tables/tablesupport.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// Used for the set's list and the master list alike, so a change of a field reaches both tables.
const std::vector<FieldRow>& address_layout() {
    static const std::vector<FieldRow> rows{{"NR", "N", 7},       {"NAMECODE", "C", 6}, {"ANREDE", "C", 10},
                                            {"NNAME", "C", 40},   {"VORNAME", "C", 20}, {"PLZ", "C", 5},
                                            {"ORT", "C", 30},     {"STRASSE", "C", 30}, {"TEL", "C", 20},
                                            {"FAX", "C", 20},     {"FIRMA", "C", 60}};
    return rows;
}

const std::vector<FieldRow>& literature_layout() {
    static const std::vector<FieldRow> rows{{"LIT", "C", 6},       {"AUTOR", "C", 65},   {"JAHR", "C", 10},
                                            {"TITEL", "C", 200},   {"ZEITSCHR", "C", 60}, {"NUMMER", "C", 7},
                                            {"SEITEN", "C", 9},    {"AUFLAGE", "C", 2},   {"ERSCHORT", "C", 25},
                                            {"VERLAG", "C", 40}};
    return rows;
}

// The second text of a row is the name by which SETORDER selects the order, the third its key.
const std::vector<OrderRow>& address_orders() {
    static const std::vector<OrderRow> rows{{"Namecode", "NAMECODE", "NAMECODE"}, {"Name", "NAME", "NNAME"}};
    return rows;
}

// The key of VOLL is 225 characters long: 65 of AUTOR, 100 of TITEL and 60 of ZEITSCHR. Titles of
// one author that differ only after the 100th character are therefore ordered by ZEITSCHR.
const std::vector<OrderRow>& set_literature_orders() {
    static const std::vector<OrderRow> rows{{"Autor", "AUTOR", "AUTOR"},
                                            {"Titel", "TITEL", "TITEL"},
                                            {"ohne Index", "OHNEIND", "RECNO()"},
                                            {"LitReferenz", "LIT", "Lit"},
                                            {"Autor+Titel", "VOLL", "AUTOR+substr(TITEL,1,100)+Zeitschr"},
                                            {"Gelöscht"_cp, "GELOES", "DELETED()"}};
    return rows;
}

// VOLL has another key here than in the set's list: 65 characters of AUTOR and 150 of TITEL, 215
// in all, without ZEITSCHR. There is no LIT order, so code working on both lists cannot count on
// it.
const std::vector<OrderRow>& master_literature_orders() {
    static const std::vector<OrderRow> rows{{"Autor", "AUTOR", "AUTOR"},
                                            {"Titel", "TITEL", "TITEL"},
                                            {"ohne Index", "OHNEIND", "RECNO()"},
                                            {"AutorTitel", "VOLL", "AUTOR+Substr(TITEL,1,150)"},
                                            {"Gelöscht"_cp, "GELOES", "DELETED()"}};
    return rows;
}

// Empty unless a shared_ptr owns the server, so INIT is to be called on an object made by
// make_shared.
std::weak_ptr<DBSERVER> self_of(DBSERVER& s) {
    return std::dynamic_pointer_cast<DBSERVER>(s.weak_from_this().lock());
}

// The set list's file name: the argument, else the owner's access of that name.
std::string set_file_name(const Usual& file, const ObjectPtr& owner, std::string_view owner_access) {
    // A text counts even when it is empty: the owner is then not asked and the opening is refused.
    if (file.is_string()) return file.str();
    // The owner is asked only when the file is NIL; a value of any other kind gives no name.
    if (!file.is_nil() || !owner) return {};
    Usual v = ivar_get(*owner, owner_access);
    return v.is_string() ? v.str() : std::string();
}

// Opens a table through the base with the orders and selects the first order.
bool open_list(MYDBSERVER& s, const std::string& path, const std::vector<FieldRow>& layout,
               const std::vector<OrderRow>& orders, const std::string& index_file, const char* first_order) {
    s.FIELDARRAY(Usual(layout_array(layout)));
    s.INDEXARRAY(order_array(orders, index_file, self_of(s)));
    // The base is named outright because the derived classes have an INIT of their own that leads
    // here. The result tells of the opening alone, not of whether the order could be selected.
    const bool ok = s.MYDBSERVER::INIT(Usual(path), Usual(), Usual(), Usual("DBFCDX"));
    // Without its index file the server stays in record order.
    s.SETORDER(Usual(first_order));
    // Comes after SETORDER, so that the server stands on the first record of that order and not of
    // the file.
    s.GOTOP();
    return ok;
}

bool open_set_list(MYDBSERVER& s, const Usual& file, const ObjectPtr& owner, std::string_view owner_access,
                   const std::vector<FieldRow>& layout, const std::vector<OrderRow>& orders, const char* first_order) {
    const std::string name = set_file_name(file, owner, owner_access);
    if (name.empty()) {
        s.STATUS(make_hyperlabel("NOTABLE", "Tabelle nicht geöffnet"_cp, "Kein Dateiname der Satzliste"));
        return false;
    }
    // The index name is derived from the list's own file name, whereas the master lists pass a
    // fixed one.
    return open_list(s, set_list_path(name), layout, orders, name_before_dot(name), first_order);
}

// Arguments left out count as NIL, which makes INIT turn to the owner for the name.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

} // namespace

// OPENPATH is put directly before the name, so it must end in a backslash: "D:\SATZ\" and "A.DBF"
// give "D:\SATZ\A.DBF", without it "D:\SATZA.DBF". It is read anew on each call, and only NIL
// leads to the DATEN folder.
std::string set_list_path(const std::string& file) {
    Usual openpath = GETGLOBAL("OPENPATH");
    if (openpath.is_nil()) return data_directory() + "\\DATEN\\" + file;
    return openpath.str() + file;
}

bool DBADRESSDBF::INIT(const Usual& file, const ObjectPtr& owner) {
    KV_ROUTINE("DBADRESSDBF:INIT");
    return open_set_list(*this, file, owner, "ADRESSDATEI", address_layout(), address_orders(), "NAMECODE");
}

Array DBADRESSDBF::layout() { return layout_array(address_layout()); }

Array DBLITERATUR::layout() { return layout_array(literature_layout()); }

// OPENPATH has no part in this path: the master list stays in the data directory whichever set is
// open.
bool DBHAUPTADRDBF::INIT() {
    KV_ROUTINE("DBHAUPTADRDBF:INIT");
    return open_list(*this, data_directory() + "\\db_Adres.DBF", address_layout(), address_orders(), "db_adres",
                     "NAMECODE");
}

// Starts in the LIT order, which only the set's list has; the master list starts in VOLL.
bool DBLITERATUR::INIT(const Usual& file, const ObjectPtr& owner) {
    KV_ROUTINE("DBLITERATUR:INIT");
    return open_set_list(*this, file, owner, "LITERADATEI", literature_layout(), set_literature_orders(), "LIT");
}

bool DBHAUPTLITDBF::INIT() {
    KV_ROUTINE("DBHAUPTLITDBF:INIT");
    return open_list(*this, data_directory() + "\\db_liter.DBF", literature_layout(), master_literature_orders(),
                     "db_liter", "VOLL");
}

// A second argument that is no object counts as no owner. The factories return the server also
// when INIT fails; for a set list without a name its status then says so.
void register_address_literature_classes() {
    define_class("DBADRESSDBF", "MYDBSERVER").factory([](const Array& a) -> ObjectPtr {
        auto s = std::make_shared<DBADRESSDBF>();
        s->INIT(arg(a, 0), arg(a, 1).is_object() ? arg(a, 1).object() : nullptr);
        return s;
    });
    define_class("DBLITERATUR", "MYDBSERVER").factory([](const Array& a) -> ObjectPtr {
        auto s = std::make_shared<DBLITERATUR>();
        s->INIT(arg(a, 0), arg(a, 1).is_object() ? arg(a, 1).object() : nullptr);
        return s;
    });
    define_class("DBHAUPTADRDBF", "MYDBSERVER").factory([](const Array&) -> ObjectPtr {
        auto s = std::make_shared<DBHAUPTADRDBF>();
        s->INIT();
        return s;
    });
    define_class("DBHAUPTLITDBF", "MYDBSERVER").factory([](const Array&) -> ObjectPtr {
        auto s = std::make_shared<DBHAUPTLITDBF>();
        s->INIT();
        return s;
    });
}

} // namespace kv
