/*
 * Lets the user divide entries between a source and a target list. An entry is an array whose
 * second element is its value, and two entries with equal values count as the same. The tables
 * source_ and target_ hold the state; the list boxes are refilled from them. Button clicks and
 * list box clicks end in MOVESELECTIONS, which changes both tables and sends them through the
 * lookup table setters, source before target. After each command the dialog handles while open,
 * SETBUTTONS adapts the buttons to the marks.
 */
#include "search/dlgsubsetselection.h"

#include <QListWidget>
#include <QScrollBar>
#include <mutex>

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// The controls as the template places them (dialog units).
struct Place {
    unsigned id;
    // Also the name other code finds the control by; for a button it is the name of the member
    // that a click calls.
    const char* name;
    int x, y, w, h;
};

// Counts the entries of the table, not the marked ones.
std::string count_text(const Array& table) { return "Gesamt : " + std::to_string(table.size()); }

// Compares the second element only, so entries with different texts but equal values match.
// Elements that are no array or have fewer than two elements are passed over.
bool has_value(const Array& table, const Usual& value) {
    for (const Usual& e : table)
        if (e.is_array() && e.array() && e.array()->size() > 1 && (*e.array())[1] == value) return true;
    return false;
}

// An entry without a second element yields an empty value instead of an error.
Usual value_of(const Usual& pair) {
    return pair.is_array() && pair.array() && pair.array()->size() > 1 ? (*pair.array())[1] : Usual();
}

// The scroll position of a list's rows.
QScrollBar* rows_bar(XLISTBOX& box) { return box.list() ? box.list()->verticalScrollBar() : nullptr; }

// Brings the moved entries into view in the list they went to, the first of them on top when they all fit.
void show_moved(XLISTBOX& box, const Array& moved) {
    QListWidget* l = box.list();
    if (!l) return;
    int first = -1, last = -1;
    // RETVALUES runs parallel to the rows of the list, so an index found here is used directly as
    // a row number below.
    for (std::size_t i = 0; i < box.RETVALUES().size(); ++i) {
        bool was_moved = false;
        for (const Usual& pair : moved) was_moved = was_moved || value_of(pair) == box.RETVALUES()[i];
        if (!was_moved) continue;
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    if (first < 0) return;
    // scrollToItem moves no further than needed to show the row. When both rows fit, the second
    // call keeps the last one in view; when they do not, the first wins. With ten visible rows and
    // moved entries at 20 and 40, the list ends with row 20 in view and 40 below the edge.
    l->scrollToItem(l->item(last));
    l->scrollToItem(l->item(first));
}

} // namespace

// Creates the controls from places given in dialog units, all relative to the template size, which
// is therefore set before the first rectangle is computed.
DLGSUBSETSELECTION_FM::DLGSUBSETSELECTION_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "DLGSUBSETSELECTION_FM", true) {
    KV_ROUTINE("DLGSUBSETSELECTION_FM:INIT");
    if (QWidget* w = HANDLE()) w->setFont(dialog_font());
    CAPTION("Dialog Caption");
    set_template_size(300, 198);
    auto rect = [this](const Place& p) { return template_rect(p.x, p.y, p.w, p.h); };
    auto label = [](const char* name, const std::string& caption = {}) { return make_hyperlabel(name, caption); };
    {
        const Place p{100, "GBSOURCE", 6, 4, 140, 168};
        auto [o, s] = rect(p);
        gbsource_ = std::make_shared<GROUPBOX>(this, p.id, o, s, "Source", 0, label(p.name, "Source"));
    }
    {
        // The target half repeats the source half 148 units further right: the boxes start at 6
        // and 154, the lists at 12 and 160, the second button of a pair at 78 and 226. Move both
        // halves together.
        const Place p{101, "GBTARGET", 154, 4, 140, 168};
        auto [o, s] = rect(p);
        gbtarget_ = std::make_shared<GROUPBOX>(this, p.id, o, s, "Target", 0, label(p.name, "Target"));
    }
    {
        const Place p{102, "FTSOURCESELECTIONS", 12, 126, 128, 9};
        auto [o, s] = rect(p);
        // Same wording as count_text gives for an empty table, so the text is right until the
        // first table is assigned.
        ftsource_ = std::make_shared<FIXEDTEXT>(this, p.id, o, s, "Gesamt : 0", SS_LEFT, label(p.name, "Gesamt : 0"));
    }
    {
        const Place p{103, "FTTARGETSELECTIONS", 160, 126, 128, 9};
        auto [o, s] = rect(p);
        fttarget_ = std::make_shared<FIXEDTEXT>(this, p.id, o, s, "Gesamt : 0", SS_LEFT, label(p.name, "Gesamt : 0"));
    }
    {
        const Place p{104, "LBSOURCE", 12, 16, 128, 106};
        auto [o, s] = rect(p);
        lbsource_ = std::make_shared<XLISTBOX>(this, p.id, o, s, LBS_NOTIFY | LBS_MULTIPLESEL, label(p.name));
    }
    {
        const Place p{105, "LBTARGET", 160, 16, 128, 106};
        auto [o, s] = rect(p);
        lbtarget_ = std::make_shared<XLISTBOX>(this, p.id, o, s, LBS_NOTIFY | LBS_MULTIPLESEL, label(p.name));
    }
    struct Button {
        Place place;
        std::string caption;
    };
    // The names are the link to the code: all but ENDDIALOG are registered as methods in
    // register_subset_selection_classes, and SETBUTTONS looks six of them up. A renamed button has
    // to be renamed there too.
    const Button buttons[] = {
        {{106, "BOK", 180, 178, 54, 14}, "&OK"},
        {{107, "ENDDIALOG", 240, 178, 54, 14}, "&Abbrechen"},
        {{108, "BSOURCE2TARGET", 12, 154, 128, 13}, "Übernehmen >>"_cp},
        {{109, "BTARGET2SOURCE", 160, 154, 128, 13}, "<< Übernehmen"_cp},
        {{110, "BSOURCESELECTALL", 12, 138, 62, 13}, "Alle markieren"},
        {{111, "BSOURCEDESELECTALL", 78, 138, 62, 13}, "Alle demarkieren"},
        {{112, "BTARGETSELECTALL", 160, 138, 62, 13}, "Alle markieren"},
        {{113, "BTARGETDESELECTALL", 226, 138, 62, 13}, "Alle demarkieren"},
    };
    for (const Button& b : buttons) {
        auto [o, s] = rect(b.place);
        auto c = std::make_shared<PUSHBUTTON>(this, b.place.id, o, s, b.caption, label(b.place.name, b.caption));
        if (b.place.id == 106) c->set_default(true);
        buttons_.push_back(c);
    }
}

// Returns null for an unknown name, so a caller has to test the result. The pointer stays owned by
// buttons_.
PUSHBUTTON* DLGSUBSETSELECTION_FM::button(const std::string& name) const {
    for (const auto& b : buttons_)
        if (b->NAMESYM() == name) return b.get();
    return nullptr;
}

DLGSUBSETSELECTION::DLGSUBSETSELECTION(ObjectPtr owner) : DLGSUBSETSELECTION_FM(owner) {
    KV_ROUTINE("DLGSUBSETSELECTION:INIT");
    // The buttons call the dialog's members by name.
    register_subset_selection_classes();
}

void DLGSUBSETSELECTION::SOURCECAPTION(const std::string& text) {
    if (GBSOURCE()) GBSOURCE()->CAPTION(text);
}

void DLGSUBSETSELECTION::TARGETCAPTION(const std::string& text) {
    if (GBTARGET()) GBTARGET()->CAPTION(text);
}

void DLGSUBSETSELECTION::show_counts() {
    if (FTSOURCESELECTIONS()) FTSOURCESELECTIONS()->CAPTION(count_text(source_));
    if (FTTARGETSELECTIONS()) FTTARGETSELECTIONS()->CAPTION(count_text(target_));
}

// Does not compare the new table with the target. Assign the source first and the target second,
// as only the target's setter removes entries that stand in both.
void DLGSUBSETSELECTION::SOURCELOOKUPTABLE(const Array& table) {
    source_ = table;
    show_counts();
    if (LBSOURCE()) LBSOURCE()->FILLUSING(source_);
}

void DLGSUBSETSELECTION::TARGETLOOKUPTABLE(const Array& table) {
    target_ = table;
    // Collects the source entries whose value the target does not hold. With A, B, C in the source
    // and B in the new target, A and C remain. Entries are only ever left out here, so comparing
    // the sizes is enough to tell whether the source list needs a refill.
    Array kept;
    for (const Usual& e : source_)
        if (!has_value(target_, value_of(e))) kept.push_back(e);
    // The source list shows only what its table still holds.
    if (kept.size() != source_.size()) SOURCELOOKUPTABLE(kept);
    show_counts();
    if (LBTARGET()) LBTARGET()->FILLUSING(target_);
}

// Direction 1 moves from source to target, any other value moves back. Kind 1 moves the
// double-clicked entries, any other kind the marked ones.
void DLGSUBSETSELECTION::MOVESELECTIONS(int direction, int kind) {
    KV_ROUTINE("DLGSUBSETSELECTION:MOVESELECTIONS");
    XLISTBOX* from = direction == 1 ? LBSOURCE() : LBTARGET();
    XLISTBOX* to = direction == 1 ? LBTARGET() : LBSOURCE();
    if (!from || !to) return;
    // References to the members themselves, so the loop below changes the dialog's tables
    // directly.
    Array& origin = direction == 1 ? source_ : target_;
    Array& destination = direction == 1 ? target_ : source_;
    // 1.
    const Array moving = kind == 1 ? from->DOUBLECLICKEDSELECTION() : from->SELECTIONS();
    // A double click may leave other entries marked in the origin, and the refill would lose those
    // marks. A move by button takes the marked entries themselves, so nothing remains to be
    // restored.
    const Array origin_marks = kind == 1 ? from->SELECTIONS() : Array{};
    const Array destination_marks = to->SELECTIONS();
    // 2.
    bool changed = false;
    for (const Usual& pair : moving) {
        const Usual value = value_of(pair);
        // An entry the destination already holds is not added again, but it is still taken out of
        // the origin below.
        if (!has_value(destination, value)) {
            destination.push_back(pair);
            changed = true;
        }
        for (auto it = origin.begin(); it != origin.end(); ++it) {
            if (value_of(*it) == value) {
                // Erasing invalidates the iterator, so the loop must end right here. Just the
                // first entry with this value goes.
                origin.erase(it);
                changed = true;
                break;
            }
        }
    }
    // 3. Both lists follow their tables whenever one changed, not only after an addition.
    if (!changed) return;
    // The refill starts both lists at the top: the origin stays where the user was.
    QScrollBar* origin_bar = rows_bar(*from);
    const int origin_at = origin_bar ? origin_bar->value() : 0;
    // The setters take their table by reference and write to these same members, and the target's
    // setter may also replace the source. Local copies keep both arguments unchanged through the
    // two calls.
    const Array source = source_, target = target_;
    SOURCELOOKUPTABLE(source);
    TARGETLOOKUPTABLE(target);
    // Marks can be set again only after both refills, which rebuild the lists.
    to->SELECTIONS(destination_marks);
    if (kind == 1) from->SELECTIONS(origin_marks);
    show_counts();
    // The old scroll position comes after refill and marks, so that neither of them displaces it.
    if (origin_bar) origin_bar->setValue(origin_at);
    show_moved(*to, moving);
}

void DLGSUBSETSELECTION::mark_all(bool source, bool on) {
    XLISTBOX* box = source ? LBSOURCE() : LBTARGET();
    if (!box) return;
    if (!on) {
        box->clear_marks();
        return;
    }
    // The count comes from the table, which the list was filled from; mark_item numbers its
    // entries from 1, not 0.
    const long n = static_cast<long>((source ? source_ : target_).size());
    for (long i = 1; i <= n; ++i) box->mark_item(i);
}

void DLGSUBSETSELECTION::SETBUTTONS() {
    auto set = [this](XLISTBOX* box, const Array& table, const char* move, const char* all, const char* none) {
        if (!box) return;
        const std::size_t marked = box->marked_items().size();
        auto enable = [this](const char* name, bool on) {
            if (PUSHBUTTON* b = button(name)) on ? b->ENABLE() : b->DISABLE();
        };
        // Moving and unmarking need at least one mark; marking all needs an entry that is not yet
        // marked. With 5 entries and 2 marks all three buttons are on, with 5 marks "Alle
        // markieren" is off, and with an empty table all three are off.
        enable(move, marked > 0);
        enable(none, marked > 0);
        enable(all, marked == 0 ? !table.empty() : marked < table.size());
    };
    set(LBSOURCE(), source_, "BSOURCE2TARGET", "BSOURCESELECTALL", "BSOURCEDESELECTALL");
    set(LBTARGET(), target_, "BTARGET2SOURCE", "BTARGETSELECTALL", "BTARGETDESELECTALL");
}

void DLGSUBSETSELECTION::SHOW(int state) {
    // Right before the first click (Windows does it on the list's focus notification).
    SETBUTTONS();
    DLGSUBSETSELECTION_FM::SHOW(state);
}

long DLGSUBSETSELECTION::DISPATCH(EVENT& e) {
    // Esc: ends the dialog without a result, as "Abbrechen" does.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        ENDDIALOG();
        return EVENTRETURNVALUE;
    }
    const long result = DLGSUBSETSELECTION_FM::DISPATCH(e);
    // The command may just have ended the dialog, so the buttons are touched only while it is
    // still open.
    if (e.MESSAGE() == WM_COMMAND && is_open()) SETBUTTONS();
    return result;
}

void DLGSUBSETSELECTION::LISTBOXCLICK(CONTROLEVENT& e) {
    DLGSUBSETSELECTION_FM::LISTBOXCLICK(e);
    // Kind 1 takes the entry from DOUBLECLICKEDSELECTION, so the marks in the list do not move
    // along.
    if (e.CONTROL() == LBSOURCE()) MOVESELECTIONS(1, 1);
    else if (e.CONTROL() == LBTARGET()) MOVESELECTIONS(2, 1);
}

void DLGSUBSETSELECTION::HELPREQUEST(HELPREQUESTEVENT&) {
    // Without a help display the request is dropped.
    if (ObjectPtr help = HELPDISPLAY()) try_send(*help, "SHOW", Array{Usual("Einstellung")});
}

void register_subset_selection_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The list box class is registered ahead of the two dialog classes.
        register_xlistbox_class();
        define_class("DLGSUBSETSELECTION_FM", "DIALOGWINDOW");
        using D = DLGSUBSETSELECTION;
        // A missing or non-array argument becomes an empty table, so such an assignment by name
        // empties the list.
        auto table = [](const Array& a) { return !a.empty() && a[0].is_array() && a[0].array() ? *a[0].array() : Array{}; };
        auto text = [](const Array& a) { return a.empty() ? std::string() : a[0].str(); };
        define_class("DLGSUBSETSELECTION", "DLGSUBSETSELECTION_FM")
            .factory([](const Array& a) -> ObjectPtr {
                return std::make_shared<DLGSUBSETSELECTION>(a.empty() ? nullptr : a[0].object());
            })
            .assign<D>("SOURCECAPTION", [text](D& d, const Array& a) { d.SOURCECAPTION(text(a)); })
            .assign<D>("TARGETCAPTION", [text](D& d, const Array& a) { d.TARGETCAPTION(text(a)); })
            .access<D>("SOURCELOOKUPTABLE", [](D& d, const Array&) { return Usual(d.SOURCELOOKUPTABLE()); })
            .assign<D>("SOURCELOOKUPTABLE", [table](D& d, const Array& a) { d.SOURCELOOKUPTABLE(table(a)); })
            .access<D>("TARGETLOOKUPTABLE", [](D& d, const Array&) { return Usual(d.TARGETLOOKUPTABLE()); })
            .assign<D>("TARGETLOOKUPTABLE", [table](D& d, const Array& a) { d.TARGETLOOKUPTABLE(table(a)); })
            .method<D>("BOK", [](D& d, const Array&) { d.BOK(); })
            .method<D>("BSOURCE2TARGET", [](D& d, const Array&) { d.BSOURCE2TARGET(); })
            .method<D>("BTARGET2SOURCE", [](D& d, const Array&) { d.BTARGET2SOURCE(); })
            .method<D>("BSOURCESELECTALL", [](D& d, const Array&) { d.BSOURCESELECTALL(); })
            .method<D>("BSOURCEDESELECTALL", [](D& d, const Array&) { d.BSOURCEDESELECTALL(); })
            .method<D>("BTARGETSELECTALL", [](D& d, const Array&) { d.BTARGETSELECTALL(); })
            .method<D>("BTARGETDESELECTALL", [](D& d, const Array&) { d.BTARGETDESELECTALL(); })
            .method<D>("MOVESELECTIONS", [](D& d, const Array& a) {
                // Called by name without arguments, it moves the marked source entries to the
                // target: direction 1, kind 2.
                d.MOVESELECTIONS(a.size() > 0 ? static_cast<int>(a[0].integer()) : 1,
                                 a.size() > 1 ? static_cast<int>(a[1].integer()) : 2);
            })
            .method<D>("SETBUTTONS", [](D& d, const Array&) { d.SETBUTTONS(); });
    });
}

} // namespace kv
