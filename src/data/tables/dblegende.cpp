/*
 * Opens the two legend tables and reads, lists and deletes the rows of a named legend. The common
 * base does the work, while the derived classes supply the default file and group_key, which must
 * build the same key as the order LEG. Reading a legend scopes LEG to that key and walks the rows
 * inside it. The scope stays set afterwards, so clear_scope must run before the whole table is
 * wanted again.
 */
#include "data/tables/dblegende.h"

#include "data/indexkeys.h"
#include "data/tables/tablesupport.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Used for the field width and for the padding in both group_key methods, so seek keys and stored
// names keep the same length.
constexpr long kNameWidth = 25;   // LEG_GRUP

std::weak_ptr<DBSERVER> self_of(DBSERVER& s) {
    return std::dynamic_pointer_cast<DBSERVER>(s.weak_from_this().lock());
}

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

} // namespace

bool LegendServer::open_legend(const Usual& file, const char* default_file, const Usual& shared) {
    const std::string name = file.is_string() && !file.str().empty() ? file.str() : std::string(default_file);
    const std::string index_file = name_before_dot(name);
    // class_name() is virtual and already gives the derived name here, since INIT runs after
    // construction. It decides the field list and whether LEG folds umlauts.
    const bool count_legend = class_name() == std::string("DBLEGENDE");
    if (count_legend)
        FIELDARRAY(Usual(layout_array({{"SYM", "C", 1},
                                       {"ANZ_VON", "N", 8},
                                       {"ANZ_BIS", "N", 8},
                                       {"SYM_GROE", "N", 4},
                                       {"LEG_GRUP", "C", kNameWidth},
                                       {"FONT", "C", 35}})));
    else
        FIELDARRAY(Usual(layout_array({{"DAT_VON", "D", 8}, {"DAT_BIS", "D", 8}, {"SYM_FARB", "N", 3},
                                       {"LEG_GRUP", "C", kNameWidth}})));
    OrderRow leg{"Legende", "LEG", count_legend ? "Umlaut(LEG_GRUP)" : "LEG_GRUP", false, true};
    OrderRow legname{"Legenden Name", "LegName", "LEG_GRUP", true, true};
    INDEXARRAY(order_array({leg, legname}, index_file, self_of(*this)));
    return MYDBSERVER::INIT(Usual(data_directory() + "\\" + name), shared, Usual(), Usual("DBFCDX"));
}

bool LegendServer::scope_legend(const std::string& name) {
    if (!SETORDER(Usual("LEG"))) return false;
    const std::string key = group_key(name);
    // The same key as top and bottom limit leaves just the rows with exactly this key visible.
    ORDERSCOPE(0, Usual(key));
    ORDERSCOPE(1, Usual(key));
    return GOTOP();
}

void LegendServer::clear_scope() {
    ORDERSCOPE(0, Usual());
    ORDERSCOPE(1, Usual());
}

bool LegendServer::is_legend_row(const std::string& name) {
    if (EOF_()) return false;
    // Both sides go through group_key, so they are compared at full width: "A" with 24 blanks
    // differs from "AB" with 23.
    return group_key(TRIM(FIELDGET(Usual("LEG_GRUP")).str())) == group_key(TRIM(name));
}

std::vector<long> LegendServer::legend_rows(const std::string& name) {
    std::vector<long> rows;
    if (!scope_legend(name)) return rows;
    // The group holds every name that folds alike; only the legend's own name counts.
    for (; !EOF_(); SKIP(1))
        if (is_legend_row(name)) rows.push_back(RECNO());
    // Leaves the server on the legend's first row, with LEG selected and still scoped.
    GOTOP();
    return rows;
}

std::vector<std::string> LegendServer::legend_names() {
    std::vector<std::string> names;
    if (!SETORDER(Usual("LegName"))) return names;
    for (GOTOP(); !EOF_(); SKIP(1)) names.push_back(TRIM(FIELDGET(Usual("LEG_GRUP")).str()));
    GOTOP();
    return names;
}

bool LegendServer::delete_legend(const std::string& name) {
    // Packing needs the table to itself.
    if (!USED() || SHARED()) return false;
    // The record numbers are gathered before anything is deleted, so the deletions cannot disturb
    // the walk through the order.
    const std::vector<long> rows = legend_rows(name);
    bool ok = true;
    for (long rec : rows) {
        if (!GOTO(rec) || !DELETE_()) ok = false;
    }
    clear_scope();
    // PACK renumbers the records, so it has to wait until all gathered numbers are used. A name
    // without rows skips it and still counts as success.
    if (!rows.empty() && !PACK()) ok = false;
    return ok;
}

bool DBLEGENDE::INIT(const Usual& file, const Usual&, const Usual& shared) {
    KV_ROUTINE("DBLEGENDE:INIT");
    return open_legend(file, "LEGENDE.DBF", shared);
}

// Pads first and folds second, because the order's expression Umlaut(LEG_GRUP) also folds the
// field with its trailing blanks.
std::string DBLEGENDE::group_key(const std::string& name) const { return UMLAUT(PADR(name, kNameWidth)); }

bool DBLEGDAT::INIT(const Usual& file, const Usual&, const Usual& shared) {
    KV_ROUTINE("DBLEGDAT:INIT");
    return open_legend(file, "LEGDATUM.DBF", shared);
}

// No folding here, matching the plain LEG_GRUP key: "Grün" and "Gruen" remain two date legends.
std::string DBLEGDAT::group_key(const std::string& name) const { return PADR(name, kNameWidth); }

void register_legend_classes() {
    define_class("DBLEGENDE", "MYDBSERVER").factory([](const Array& a) -> ObjectPtr {
        auto s = std::make_shared<DBLEGENDE>();
        s->INIT(arg(a, 0), arg(a, 1), arg(a, 2));
        return s;
    });
    define_class("DBLEGDAT", "MYDBSERVER").factory([](const Array& a) -> ObjectPtr {
        auto s = std::make_shared<DBLEGDAT>();
        s->INIT(arg(a, 0), arg(a, 1), arg(a, 2));
        return s;
    });
}

} // namespace kv
