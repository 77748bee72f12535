/*
 * Seeks a typed text in the table of whichever record window the shell currently shows, and keeps
 * that table's order in step with the index box. orders_ and indexno_ are the shared state from
 * which order_name() derives the order for both PSHSUCHEN and LISTBOXSELECT, so INDEXARRAY has to
 * deliver a list before a search can do anything. Leaving the text field may run ARTCHECK, whose
 * replaced text the next search uses. Closing goes through tell_shell_closed(), which notifies the
 * shell at most once.
 */
#include "search/dlgsuche.h"
#include "search/speciespicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <mutex>

#include "data/dbartref.h"
#include "data/indexkeys.h"
#include "platform/gui/drawing.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// The four record windows the search works in.
enum class Kind { None, Entry, Browse, Address, Literature };

Kind kind_of(const Object& w) {
    if (is_instance_of(w, "DTAARTNEU")) return Kind::Entry;
    if (is_instance_of(w, "DTAARTBROWSE")) return Kind::Browse;
    if (is_instance_of(w, "DTAADRESSE")) return Kind::Address;
    if (is_instance_of(w, "DTALITERATUR")) return Kind::Literature;
    return Kind::None;
}

ObjectPtr object_of(const Usual& v) { return v.is_object() ? v.object() : nullptr; }

Usual get_if(Object& o, const char* name) { return has_access(o, name) ? ivar_get(o, name) : Usual(); }

// The value sought in the find-record windows: the leading number for the
// easting, the sorting date for the find date, else the text.
Usual seek_value(Kind kind, const std::string& order, const std::string& text) {
    // Address and literature windows take the text as it is, whatever the order. In the
    // find-record windows "3456 m" under GK_R becomes the number 3456.
    if (kind != Kind::Entry && kind != Kind::Browse) return Usual(text);
    if (order == "GK_R") return Usual(VAL(text));
    if (order == "DATUM") return Usual(DATUMINDEX(text));
    return Usual(text);
}

} // namespace

DLGSUCHE_FM::DLGSUCHE_FM(ObjectPtr owner) : DLGWINDOW(owner, "DLGSUCHE_FM", false) {
    KV_ROUTINE("DLGSUCHE_FM:INIT");
    register_simple_search_classes();
    CAPTION("Suche");
    HYPERLABEL(make_hyperlabel("DLGSUCHE_FM", "Suche", "", "IndexSuchen"));
    // No fixed positions: a grid of label and field rows, the buttons below.
    txtsuche_ = std::make_shared<FIXEDTEXT>(this, 100, POINT{}, DIMENSION{}, "S&uche:", SS_LEFT,
                                            make_hyperlabel("TXTSUCHE", "S&uche:"));
    slesuche_ = std::make_shared<SLESTANDARD>(this, 101, POINT{}, DIMENSION{}, long(WS_TABSTOP | WS_BORDER),
                                              make_hyperlabel("SLESUCHE", "Suche"));
    txtindex_ = std::make_shared<FIXEDTEXT>(this, 102, POINT{}, DIMENSION{}, "&Index:", SS_LEFT,
                                            make_hyperlabel("TXTINDEX", "&Index:"));
    cmbindex_ = std::make_shared<COMBOBOX>(this, 103, POINT{}, DIMENSION{}, CBS_DROPDOWNLIST,
                                           make_hyperlabel("CMBINDEX", "Index"));
    pshsuchen_ = std::make_shared<PUSHBUTTON>(this, 104, POINT{}, DIMENSION{}, "&Suchen",
                                              make_hyperlabel("PSHSUCHEN", "&Suchen"));
    pshcancel_ = std::make_shared<PUSHBUTTON>(this, 105, POINT{}, DIMENSION{}, "&Abbruch",
                                              make_hyperlabel("PSHCANCEL", "&Abbruch"));
    auto font = std::make_shared<FONT>(0, 8, "MS Sans Serif");
    for (CONTROL* c : std::initializer_list<CONTROL*>{txtsuche_.get(), slesuche_.get(), txtindex_.get(),
                                                      cmbindex_.get(), pshsuchen_.get(), pshcancel_.get()})
        c->FONT(font);
    if (QWidget* canvas = this->canvas()) {
        auto* grid = new QGridLayout(canvas);
        grid->addWidget(txtsuche_->HANDLE(), 0, 0);
        grid->addWidget(slesuche_->HANDLE(), 0, 1);
        grid->addWidget(txtindex_->HANDLE(), 1, 0);
        grid->addWidget(cmbindex_->HANDLE(), 1, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(pshsuchen_->HANDLE());
        buttons->addWidget(pshcancel_->HANDLE());
        grid->addLayout(buttons, 2, 0, 1, 2);
        grid->setColumnMinimumWidth(1, 160);
        // The labels' mnemonics move the focus to their fields.
        if (QLabel* l = txtsuche_->label()) l->setBuddy(slesuche_->HANDLE());
        if (QLabel* l = txtindex_->label()) l->setBuddy(cmbindex_->HANDLE());
        // Each call places its second widget right after its first, so the three calls run in this
        // order to give text, index, search, cancel.
        QWidget::setTabOrder(slesuche_->HANDLE(), cmbindex_->HANDLE());
        QWidget::setTabOrder(cmbindex_->HANDLE(), pshsuchen_->HANDLE());
        QWidget::setTabOrder(pshsuchen_->HANDLE(), pshcancel_->HANDLE());
        canvas->adjustSize();
    }
    pshsuchen_->set_default(true);
}

DLGSUCHE::DLGSUCHE(ObjectPtr owner) : DLGSUCHE_FM(std::move(owner)) {
    KV_ROUTINE("DLGSUCHE:INIT");
    orders_.clear();
    indexno_ = 1;
}

void DLGSUCHE::INDEXARRAY(const Usual& orders) {
    KV_ROUTINE("DLGSUCHE:INDEXARRAY");
    if (!orders.is_array() || !orders.array()) return;
    orders_ = *orders.array();
    if (COMBOBOX* box = CMBINDEX()) {
        box->FILLUSING(orders_);
        // The old number is shown again only if the new list reaches that far. With number 4 and a
        // list of 3, indexno_ stays 4 and order_name() returns empty, so PSHSUCHEN does not seek.
        if (indexno_ >= 1 && indexno_ <= box->ITEMCOUNT()) box->CURRENTITEMNO(indexno_);
    }
}

void DLGSUCHE::INDEXNO(const Usual& no) {
    KV_ROUTINE("DLGSUCHE:INDEXNO");
    if (!no.is_number()) return;
    const long n = static_cast<long>(no.integer());
    // The shell hands over its toolbar's number, which can lie beyond this list.
    if (n < 1 || n > static_cast<long>(orders_.size())) return;
    indexno_ = n;
    if (COMBOBOX* box = CMBINDEX()) box->CURRENTITEMNO(n);
}

std::string DLGSUCHE::SUCHE() const { return SLESUCHE() ? SLESUCHE()->TEXTVALUE() : std::string(); }

void DLGSUCHE::SUCHE(const std::string& text) {
    if (SLESUCHE()) SLESUCHE()->TEXTVALUE(text);
}

void DLGSUCHE::ENABLECONTROLS(bool enable) {
    KV_ROUTINE("DLGSUCHE:ENABLECONTROLS");
    // The cancel button is not in this list, so the dialog can still be closed while the search is
    // disabled.
    for (CONTROL* c : std::initializer_list<CONTROL*>{TXTSUCHE(), SLESUCHE(), TXTINDEX(), CMBINDEX(), PSHSUCHEN_BUTTON()}) {
        if (!c) continue;
        if (enable) c->ENABLE();
        else c->DISABLE();
    }
}

// Turns the one-based number into a name: number 2 takes orders_[1], whose second element, say
// "datum ", gives "DATUM". seek_value() compares with upper-case names. A malformed entry gives
// the empty name, which callers treat as nothing to do.
std::string DLGSUCHE::order_name() const {
    if (indexno_ < 1 || indexno_ > static_cast<long>(orders_.size())) return {};
    const Usual& entry = orders_[static_cast<std::size_t>(indexno_ - 1)];
    if (!entry.is_array() || !entry.array() || entry.array()->size() < 2) return {};
    return UPPER(TRIM((*entry.array())[1].str()));
}

ObjectPtr DLGSUCHE::record_window() const {
    ObjectPtr shell = OWNER();
    if (!shell) return nullptr;
    // Asked afresh on every call, because the dialog is modeless and the user can change windows
    // while it is open.
    ObjectPtr w = object_of(get_if(*shell, "CURRENTCHILD"));
    // A window of another kind (the nest card, a map window) counts as none:
    // the order list kept from the previous window belongs to another table.
    return w && kind_of(*w) != Kind::None ? w : nullptr;
}

std::shared_ptr<DBSERVER> DLGSUCHE::table_of(Object& window) const {
    // The table view holds its server on its grid, the other kinds on the window itself.
    if (kind_of(window) == Kind::Browse) {
        ObjectPtr grid = object_of(get_if(window, "OTBROWSE"));
        return grid ? std::dynamic_pointer_cast<DBSERVER>(object_of(get_if(*grid, "SERVER"))) : nullptr;
    }
    return std::dynamic_pointer_cast<DBSERVER>(object_of(get_if(window, "SERVER")));
}

void DLGSUCHE::PSHSUCHEN() {
    KV_ROUTINE("DLGSUCHE:PSHSUCHEN");
    // Storing a cell or moving the table can run other windows' code; this reference keeps the
    // dialog alive until the method ends.
    auto keep = weak_from_this().lock();
    ObjectPtr w = record_window();
    if (!w) return;
    const std::string order = order_name();
    if (order.empty()) return;
    auto table = table_of(*w);
    // settled() stands last because it can store an edit or show a box, which makes sense only
    // when a seek can follow.
    if (!table || !table->USED() || !settled(*w)) return;
    // A soft seek: the first key equal to or after the value; no message when none is equal.
    table->SEEK(seek_value(kind_of(*w), order, SUCHE()), Usual(true));
}

bool DLGSUCHE::settled(Object& window) {
    // The table view's open cell would lose its edit to the move or the new
    // order: it is stored first, or its editor stays with a box and nothing moves.
    auto* w = dynamic_cast<WINDOW*>(&window);
    return kind_of(window) != Kind::Browse || !w || w->settle_pending_change();
}

void DLGSUCHE::LISTBOXSELECT(CONTROLEVENT& e) {
    KV_ROUTINE("DLGSUCHE:LISTBOXSELECT");
    auto keep = weak_from_this().lock();
    DLGSUCHE_FM::LISTBOXSELECT(e);
    if (!CMBINDEX() || e.CONTROL() != CMBINDEX()) return;
    const long n = CMBINDEX()->CURRENTITEMNO();
    if (n < 1) return;
    // This must come before indexno_ changes: the old number is what puts the box back when the
    // edit could not be stored.
    if (ObjectPtr w = record_window(); w && !settled(*w)) {
        // The order stays: the box shows it again.
        CMBINDEX()->CURRENTITEMNO(indexno_);
        return;
    }
    indexno_ = n;
    if (ObjectPtr shell = OWNER(); shell && has_assign(*shell, "INDEXNO")) ivar_put(*shell, "INDEXNO", Usual(n));
    // Looked up again, since the shell's INDEXNO and the stored edit have run in between and may
    // have changed the current window.
    ObjectPtr w = record_window();
    if (!w) return;
    if (has_assign(*w, "INDEXNO")) ivar_put(*w, "INDEXNO", Usual(n));
    const std::string order = order_name();
    if (order.empty()) return;
    // The table gets its order by name, also when the window has no INDEXNO of its own to assign.
    if (auto table = table_of(*w); table && table->USED()) table->SETORDER(Usual(order));
}

// Runs the species check when the text field loses the focus while the box stands on ART. The
// checking_ flag goes with it because ARTCHECK can open the picker while this event is still being
// handled.
void DLGSUCHE::EDITFOCUSCHANGE(CONTROLEVENT& e) {
    auto keep = weak_from_this().lock();
    // Left for "Abbruch" (a click or its letter): the dialog closes unchecked.
    if (e.NOTIFICATION() == EN_KILLFOCUS && SLESUCHE() && e.CONTROL() == SLESUCHE() && CMBINDEX() &&
        UPPER(TRIM(CMBINDEX()->VALUE().str())) == "ART" && !focus_goes_to("PSHCANCEL"))
        run_once(checking_, [this] { ARTCHECK(); });
    DLGSUCHE_FM::EDITFOCUSCHANGE(e);
}

// Looks the text up by a route chosen from its trimmed length, then writes the short code into the
// field or lets the user pick one. The result is true on both ways out and says nothing about a
// match.
bool DLGSUCHE::ARTCHECK() {
    KV_ROUTINE("DLGSUCHE:ARTCHECK");
    auto keep = weak_from_this().lock();
    ObjectPtr shell = OWNER();
    // Group "X" opens ART_REFX.dbf; without a shell or a group it is ART_REF.dbf. If INIT fails,
    // the text stays unchanged.
    const std::string group = shell ? TRIM(get_if(*shell, "CARTGRU").str()) : std::string();
    auto server = std::make_shared<DBARTREF>();
    if (!server->INIT(Usual("ART_REF" + group + ".dbf"))) {
        server->CLOSE();
        return true;
    }
    // The server has to outlast the picker, because the chosen code is read from its current
    // record afterwards; CLOSE at the end releases it.
    server->AUTOCLOSE(false);
    const std::string text = SUCHE();
    const std::string t = TRIM(text);
    bool found = false;
    if (t.size() < 5) {
        // Up to four characters: a short code, however it looks.
        found = server->SEEK(Usual(LEFT(text, 4)));
        // Not found: a soft seek places the picker.
        if (!found) server->SEEK(Usual(text), Usual(true));
    } else if (t.size() == 7 && t[3] == ' ') {
        // Three letters of the genus, a blank, three of the species.
        server->SETORDER(Usual("GATT_SPEC"));
        // "par maj" becomes "PARMAJ": the blank at position 4 is dropped and the rest put in upper
        // case.
        found = server->SEEK(Usual(UPPER(t.substr(0, 3) + t.substr(4))));
    } else {
        // Longer text is tried as GATTUNG first, then as ART. Going to ART after a hit keeps the
        // record, so ARTK_K below still belongs to the match.
        server->SETORDER(Usual("GATTUNG"));
        found = server->SEEK(Usual(text));
        server->SETORDER(Usual("ART"));
        if (!found) {
            found = server->SEEK(Usual(text));
            if (!found) server->SEEK(Usual(text), Usual(true));
        }
    }
    // An empty field never counts as a match, whatever SEEK reported; it goes to the picker.
    if (found && !t.empty()) {
        SUCHE(server->ARTK_K().str());
    } else if (pick_species(keep, server) && is_open()) {
        // The dialog may have been closed while the picker was up, hence the is_open() test before
        // the field is written.
        SUCHE(server->ARTK_K().str());
    }
    server->CLOSE();
    return true;
}

void DLGSUCHE::tell_shell_closed() {
    if (forgotten_) return;
    // Set before the message goes out, so a CLOSESUCHE that ends this dialog again returns above
    // at once instead of being sent twice.
    forgotten_ = true;
    ObjectPtr shell = OWNER();
    if (!shell || !has_method(*shell, "CLOSESUCHE")) return;
    // A newer search dialog the shell holds stays its own.
    if (has_access(*shell, "ODLGSUCHE")) {
        ObjectPtr held = object_of(ivar_get(*shell, "ODLGSUCHE"));
        if (held && held.get() != this) return;
    }
    send(*shell, "CLOSESUCHE");
}

void DLGSUCHE::ENDDIALOG(long result) {
    KV_ROUTINE("DLGSUCHE:ENDDIALOG");
    auto keep = weak_from_this().lock();
    tell_shell_closed();
    DLGSUCHE_FM::ENDDIALOG(result);
}

void DLGSUCHE::on_closed() {
    auto keep = weak_from_this().lock();
    // Does nothing after ENDDIALOG; it serves the ends that come here without it, such as the
    // close box.
    tell_shell_closed();
    DLGSUCHE_FM::on_closed();
}

void register_simple_search_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_dialog_classes();
        define_class("DLGSUCHE_FM", "DLGWINDOW");
        define_class("DLGSUCHE", "DLGSUCHE_FM")
            .factory([](const Array& a) { return std::make_shared<DLGSUCHE>(arg(a, 0).object()); })
            .access<DLGSUCHE>("INDEXARRAY", [](DLGSUCHE& d, const Array&) { return Usual(d.INDEXARRAY()); })
            .assign<DLGSUCHE>("INDEXARRAY", [](DLGSUCHE& d, const Array& a) { d.INDEXARRAY(arg(a, 0)); })
            .access<DLGSUCHE>("INDEXNO", [](DLGSUCHE& d, const Array&) { return Usual(d.INDEXNO()); })
            .assign<DLGSUCHE>("INDEXNO", [](DLGSUCHE& d, const Array& a) { d.INDEXNO(arg(a, 0)); })
            .access<DLGSUCHE>("SUCHE", [](DLGSUCHE& d, const Array&) { return Usual(d.SUCHE()); })
            .assign<DLGSUCHE>("SUCHE", [](DLGSUCHE& d, const Array& a) { d.SUCHE(arg(a, 0).str()); })
            .method<DLGSUCHE>("ENABLECONTROLS", [](DLGSUCHE& d, const Array& a) {
                // Called without an argument it enables, like the C++ default.
                d.ENABLECONTROLS(arg(a, 0).is_nil() || arg(a, 0).logic());
            })
            .method<DLGSUCHE>("DISABLECONTROLS", [](DLGSUCHE& d, const Array&) { d.DISABLECONTROLS(); })
            .method<DLGSUCHE>("PSHSUCHEN", [](DLGSUCHE& d, const Array&) { d.PSHSUCHEN(); })
            .method<DLGSUCHE>("PSHCANCEL", [](DLGSUCHE& d, const Array&) { d.PSHCANCEL(); })
            .method<DLGSUCHE>("ARTCHECK", [](DLGSUCHE& d, const Array&) { return Usual(d.ARTCHECK()); })
            .method<DLGSUCHE>("ENDDIALOG", [](DLGSUCHE& d, const Array& a) {
                d.ENDDIALOG(static_cast<long>(arg(a, 0).integer()));
            });
    });
}

} // namespace kv
