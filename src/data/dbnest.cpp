/*
 * Opens the nest-card table, draws new reference numbers for cards and clears away cards that no
 * find record refers to. The field definitions serve the designer class and the table layout
 * alike, in the same order. INIT sets layout and orders before the base server opens the table,
 * then reads the highest number. Numbers are drawn under the append lock, and cards are deleted
 * only under record locks and after a second look at the find table, so both can run beside other
 * users.
 */
#include "data/dbnest.h"

#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/menuhelpers.h"
#include "data/entryfiles.h"
#include "data/fileset.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"

namespace kv {

namespace {

// Class name and help context are the same text here: REFNR gives DBNEST_FM_REFNR for both. The
// date fields leave the picture empty.
FieldSpecDef field_def(const std::string& field, const std::string& caption, const char* type, long width,
                  std::string picture = {}) {
    FieldSpecDef d;
    d.class_name = "DBNEST_FM_" + field;
    d.field = field;
    d.caption = caption;
    d.help_context = d.class_name;
    d.type = type;
    d.length = width;
    d.picture = std::move(picture);
    return d;
}

// Heights above ground, counts and ages are never below zero.
const std::vector<FieldSpecDef>& defs() {
    // The sequence of this list is also the column sequence in layout(), so moving an entry
    // changes the structure of newly created tables.
    static const std::vector<FieldSpecDef> d = [] {
        const std::string x10(10, 'X');
        // One "!" and 39 "X" make 40 characters, the width of STANDORT and NAHRUNG.
        const std::string cap40 = "!" + std::string(39, 'X');
        std::vector<FieldSpecDef> v{
            field_def("REFNR", "Refnr", "N", 7, "9999999"),
            field_def("HORSTNR", "Horstnr", "C", 5, "XXXXX"),
            field_def("STANDORT", "Standort", "C", 40, cap40),
            field_def("BAUMART", "Baumart", "C", 15, "!" + std::string(14, 'X')),
            not_negative(field_def("BAUMHOEHE", "Baumhoehe", "N", 2, "99")),
            not_negative(field_def("HORSTHOEHE", "Horsthoehe", "N", 2, "99")),
            field_def("DATUM1", "Datum1", "D", 8),
            field_def("DATUM2", "Datum2", "D", 8),
            field_def("DATUM3", "Datum3", "D", 8),
            field_def("BEFUND1", "Befund1", "C", 25, std::string(25, 'X')),
            field_def("BEFUND2", "Befund2", "C", 25, std::string(25, 'X')),
            field_def("BEFUND3", "Befund3", "C", 25, std::string(25, 'X')),
            not_negative(field_def("VOLLGELEGE", "Vollgelege", "N", 2, "99")),
            not_negative(field_def("GESCHLUEPF", "Geschluepf", "N", 2, "99")),
            not_negative(field_def("AUSGEFLOG", "Ausgeflog", "N", 2, "99")),
            field_def("EI", "Ei", "D", 8),
            field_def("NAHRUNG", "Nahrung", "C", 40, cap40),
            field_def("R_MAENL", "R Maenl", "C", 10, x10),
            field_def("R_WEIBL", "R Weibl", "C", 10, x10),
        };
        // Adds all five R_IMM fields before the five ALTER_IMM fields, not in pairs; with the 19
        // above this makes 29.
        for (int i = 1; i <= 5; ++i)
            v.push_back(field_def("R_IMM" + std::to_string(i), "R Imm" + std::to_string(i), "C", 10, x10));
        for (int i = 1; i <= 5; ++i)
            v.push_back(
                not_negative(field_def("ALTER_IMM" + std::to_string(i), "Alter Imm" + std::to_string(i), "N", 2, "99")));
        return v;
    }();
    return d;
}

void register_all() {
    define_designer_class("DBNEST_FM", DBNEST_FM::field_spec_defs());
    define_class("DBNEST", "DBNEST_FM")
        .factory([](const Array& a) -> ObjectPtr {
            auto s = std::make_shared<DBNEST>();
            // The outcome of INIT is dropped, so the object is returned even when its table failed
            // to open.
            s->INIT(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
            return s;
        })
        .method<DBNEST>("INIT", [](DBNEST& s, const Array& a) {
            s.INIT(a.empty() ? Usual() : a[0], a.size() > 1 ? a[1] : Usual());
            return Usual(s.shared_from_this());
        })
        .assign<DBNEST>("LASTCOUNT", [](DBNEST& s, const Array& a) { return Usual(static_cast<long>(s.LASTCOUNT(a.empty() ? Usual() : a[0]))); })
        .access<DBNEST>("LASTCOUNT", [](DBNEST& s, const Array&) { return Usual(static_cast<long>(s.LASTCOUNT())); });
}

// Registers both classes during static set-up; the once-flag lets other code call the function
// again without effect.
const bool registered = (register_dbnest_classes(), true);

} // namespace

void register_dbnest_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

const std::vector<const FieldSpecDef*>& DBNEST_FM::field_spec_defs() {
    static const std::vector<const FieldSpecDef*> p = [] {
        std::vector<const FieldSpecDef*> v;
        for (const FieldSpecDef& d : defs()) v.push_back(&d);
        return v;
    }();
    return p;
}

Array DBNEST::layout() {
    Array rows;
    for (const FieldSpecDef& d : defs()) rows.emplace_back(Array{Usual(d.field), Usual(d.type), Usual(d.length), Usual(0L)});
    return rows;
}

Array DBNEST::order_rows(const std::string& index_file) {
    return Array{
        Usual(Array{Usual("Ref-Nr"), Usual(index_file), Usual("REFNR"), Usual("REFNR"),
                    key_block(*this, [](DBSERVER& s) { return engine_field(s, "REFNR"); })}),
        Usual(Array{Usual("Gelöscht"_cp), Usual(index_file), Usual("GELOES"), Usual("Deleted()"),
                    key_block(*this, [](DBSERVER& s) { return Usual(s.DELETED()); })}),
    };
}

bool DBNEST::INIT(const Usual& file, const Usual& owner) {
    KV_ROUTINE("DBNEST:INIT");
    // The owner's NESTDATEI is asked only when file is NIL; an empty string is taken as given and
    // fails below.
    const std::string name = file.is_nil() ? owner_file_name(owner, "NESTDATEI") : file.str();
    if (name.empty()) {
        // Neither a file name nor an owner that names the file: nothing to open.
        set_failed("Kein Dateiname für die Nestkarten-Tabelle angegeben"_cp);
        return false;
    }
    // Has to precede the base INIT, which creates a missing table from this layout.
    FIELDARRAY(Usual(layout()));
    INDEXARRAY(order_rows(index_base_name(name)));
    const bool ok = DBNEST_FM::INIT(Usual(fileset_table_path(name)), Usual(), Usual(), Usual("DBFCDX"));
    // A table that did not open has no order to select and no record to read.
    if (!ok) return false;
    // From the order "REFNR" when the index file has it, else by a scan.
    lastcount_ = static_cast<std::int32_t>(highest_refnr(*this));
    // Order and position are set last, so they hold whatever reading the highest number left
    // behind.
    SETORDER(Usual("REFNR"));
    GOTOP();
    return true;
}

bool DBNEST::draw_refnr(const std::function<bool(long refnr)>& save) {
    if (!USED()) return false;
    if (READONLY()) {
        BOXACTION(nullptr, "Nestkarte", "Die Nestkarten-Tabelle ist schreibgeschützt geöffnet."_cp);
        return false;
    }
    // The lock is taken before the highest number is read; the other way round, two savers could
    // both read 41 and both use 42.
    if (!table().hold_append_lock()) {
        BOXACTION(nullptr, "Nestkarte",
                  "Die Nestkarten-Tabelle wird gerade von einem anderen Benutzer erweitert.\r\n"
                  "Bitte speichern Sie erneut.");
        return false;
    }
    // Gives the lock back on every way out from here, also when save throws. It is declared after
    // the lock was obtained, so a failed attempt releases nothing.
    struct Release {
        DBNEST* s;
        ~Release() { s->table().release_append_lock(); }
    } release{this};
    // Read from the table and not taken from lastcount_, which does not know of cards other users
    // have added since.
    const long next = highest_refnr(*this) + 1;
    // A highest number of 9999999 would give 10000000, eight digits for a field of seven.
    if (next > refnr_max) {
        BOXACTION(nullptr, "Nestkarte",
                  "Die nächste Referenznummer ("_cp + std::to_string(next) +
                      ") ist größer als 9999999 und passt nicht in das Feld REFNR.\r\n"_cp +
                      "Die Nestkarte wird nicht gespeichert.");
        return false;
    }
    // Set before save runs and not taken back if save fails; the next draw reads the table again,
    // so a number that was never written is simply drawn once more.
    lastcount_ = static_cast<std::int32_t>(next);
    // An empty save counts as success. The result is worked out while the lock is still held,
    // since release is destroyed only afterwards.
    return save ? save(next) : true;
}

namespace {

// The reference numbers the find table's records carry, deleted ones too
// (a deletion of this program blanks them); nullopt when it cannot be read.
std::optional<std::set<long>> carried_refnrs(const std::filesystem::path& finds) {
    xbase::DbfTable t;
    xbase::OpenOptions opt;
    opt.read_only = true;
    // nullopt and an empty set mean opposite things to the caller: with an empty set no card has a
    // find, with nullopt nothing is known and no card may be deleted.
    if (!t.open(finds, opt)) return std::nullopt;
    const int field = t.field_index("REFNR");
    if (field < 0) return std::nullopt;
    std::set<long> out;
    const uint32_t n = t.record_count();
    for (uint32_t r = 1; r <= n; ++r) {
        // One unreadable record gives up the whole reading, because a set with a gap would make a
        // card that has a find look abandoned.
        if (!t.go_to(r)) return std::nullopt;
        // A zero in the set does no harm, since the caller compares only numbers above zero.
        out.insert(static_cast<long>(t.get(field).integer()));
    }
    return out;
}

} // namespace

std::vector<long> drop_cards_without_finds(DBNEST& cards, const std::filesystem::path& finds) {
    KV_ROUTINE("DBNEST:DROP_CARDS_WITHOUT_FINDS");
    std::vector<long> dropped;
    if (!cards.USED() || cards.READONLY() || cards.FIELDPOS(Usual("REFNR")) == 0) return dropped;
    // Order, record and end-of-file state are noted because the walk below changes all three.
    const long order = cards.INDEXORD();
    const long back = cards.RECNO();
    const bool at_end = cards.EOF_();
    // Keeps attached clients from following the walk through the table. RESETNOTIFICATION at the
    // end is the counterpart, so no return may be put in between.
    cards.SUSPENDNOTIFICATION();
    // The cards not deleted, in the file's order, each with its number.
    std::vector<std::pair<long, long>> live;
    // Order 0 is the file's natural order, so the walk does not depend on an index.
    cards.SETORDER(Usual(0L));
    for (cards.GOTOP(); !cards.EOF_(); cards.SKIP(1)) {
        const long refnr = static_cast<long>(engine_field(cards, "REFNR").integer());
        // Cards without a number are left alone. The deletion mark is checked later, under the
        // lock.
        if (refnr > 0) live.emplace_back(cards.RECNO(), refnr);
    }
    std::vector<std::pair<long, long>> locked;
    std::optional<std::set<long>> carried;
    // Without numbered cards the find table is not opened at all; carried stays empty and the
    // steps below have nothing to do.
    if (!live.empty()) carried = carried_refnrs(finds);
    if (carried) {
        // Locked first, read again under the lock: a card a save still
        // holds is passed over, and one whose find was written meanwhile
        // is found below.
        for (const auto& [rec, refnr] : live) {
            // The number is tested before the lock is tried, so a card whose find is already known
            // is never locked.
            if (carried->count(refnr) || !cards.RLOCK(Usual(rec))) continue;
            cards.GOTO(rec);
            // What was read before the lock may be out of date: if the card noted with 57 now
            // carries 58 or is deleted, it is unlocked and left as it is.
            if (!cards.DELETED() && engine_field(cards, "REFNR").integer() == refnr) locked.emplace_back(rec, refnr);
            else cards.UNLOCK(Usual(rec));
        }
        // Replaces the first reading. If this one fails, carried is empty and the loop below
        // unlocks every card without deleting it.
        if (!locked.empty()) carried = carried_refnrs(finds);
    }
    for (const auto& [rec, refnr] : locked) {
        cards.GOTO(rec);
        // Say cards 5, 6 and 7 exist and the first reading found 5 and 7: only 6 was locked. If
        // the second reading has 6 as well, the card is unlocked and stays; otherwise it is
        // deleted and 6 is reported. A deletion that fails is not reported.
        if (carried && !carried->count(refnr) && cards.DELETE_()) dropped.push_back(refnr);
        else cards.UNLOCK(Usual(rec));
    }
    // The order goes back before the position, because the bottom record depends on the order in
    // force.
    cards.SETORDER(Usual(order));
    // At end of file the noted record number stands for no real record, so that state is reached
    // again by stepping past the last one.
    if (at_end) {
        cards.GOBOTTOM();
        cards.SKIP(1);
    } else {
        cards.GOTO(back);
    }
    cards.RESETNOTIFICATION();
    return dropped;
}

} // namespace kv
