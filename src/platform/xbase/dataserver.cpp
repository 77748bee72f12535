/*
 * Implements the parts of a data server that do not depend on where the records are kept: the
 * client list, notifications, field lookup and the per-column field specs. Clients are held weakly
 * in clients_, and NOTIFY works on a snapshot of the live ones. Field arguments may be a position
 * or a name; position_of turns both into a 1-based position, with 0 for no such field, and
 * DATAFIELD and FIELDSPEC build on it. A static initializer also enters the methods in the
 * dispatch tables, so they can be called by name.
 */
#include "platform/xbase/dataserver.h"

#include <algorithm>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

namespace {
// The class chain, so is_instance_of knows the subclasses.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Runs during static initialization; the bool exists only to trigger it. Arguments a caller leaves
// out reach the lambdas as an empty Usual through arg, so a short argument array is never read
// past its end.
const bool registered = [] {
    using D = DATASERVER;
    define_class("DATASERVER")
        .method<D>("REGISTERCLIENT", [](D& s, const Array& a) { return s.REGISTERCLIENT(arg(a, 0).object()); })
        .method<D>("UNREGISTERCLIENT", [](D& s, const Array& a) {
            // Closing is the default: a second argument that is missing or not a logic counts as
            // true.
            Usual c = arg(a, 1);
            return s.UNREGISTERCLIENT(arg(a, 0).object(), c.is_logic() ? c.logic() : true);
        })
        .method<D>("NOTIFY", [](D& s, const Array& a) { return s.NOTIFY(static_cast<long>(arg(a, 0).integer()), arg(a, 1)); })
        .method<D>("SUSPENDNOTIFICATION", [](D& s, const Array&) { s.SUSPENDNOTIFICATION(); })
        .method<D>("RESETNOTIFICATION", [](D& s, const Array&) { s.RESETNOTIFICATION(); })
        .method<D>("FIELDGET", [](D& s, const Array& a) { return s.FIELDGET(arg(a, 0)); })
        .method<D>("FIELDGETFORMATTED", [](D& s, const Array& a) { return s.FIELDGETFORMATTED(arg(a, 0)); })
        .method<D>("FIELDPUT", [](D& s, const Array& a) { return s.FIELDPUT(arg(a, 0), arg(a, 1)); })
        .method<D>("FIELDPOS", [](D& s, const Array& a) { return s.FIELDPOS(arg(a, 0)); })
        .method<D>("FIELDSYM", [](D& s, const Array& a) { return s.FIELDSYM(static_cast<long>(arg(a, 0).integer())); })
        .method<D>("FIELDNAME", [](D& s, const Array& a) { return s.FIELDNAME(static_cast<long>(arg(a, 0).integer())); })
        .method<D>("CLOSE", [](D& s, const Array&) { return s.CLOSE(); })
        .access<D>("FCOUNT", [](D& s, const Array&) { return s.FCOUNT(); })
        .access<D>("STATUS", [](D& s, const Array&) { return s.STATUS() ? Usual(s.STATUS()) : Usual(); })
        .access<D>("CLIENTS", [](D& s, const Array&) { return s.CLIENTS(); })
        .access<D>("CONCURRENCYCONTROL", [](D& s, const Array&) { return s.CONCURRENCYCONTROL(); })
        .assign<D>("CONCURRENCYCONTROL", [](D& s, const Array& a) { s.CONCURRENCYCONTROL(static_cast<long>(arg(a, 0).integer())); });
    // The members a field spec is read by, where any object with them may stand in (a grid column).
    define_class("FIELDSPEC")
        .access<FIELDSPEC>("HYPERLABEL", [](FIELDSPEC& f, const Array&) { return Usual(ObjectPtr(f.HYPERLABEL())); })
        .access<FIELDSPEC>("VALTYPE", [](FIELDSPEC& f, const Array&) { return Usual(f.VALTYPE()); })
        .access<FIELDSPEC>("LENGTH", [](FIELDSPEC& f, const Array&) { return Usual(f.LENGTH()); })
        .access<FIELDSPEC>("DECIMALS", [](FIELDSPEC& f, const Array&) { return Usual(f.DECIMALS()); })
        .assign<FIELDSPEC>("DECIMALS", [](FIELDSPEC& f, const Array& a) { f.DECIMALS(static_cast<long>(arg(a, 0).integer())); })
        .method<FIELDSPEC>("SETTYPE", [](FIELDSPEC& f, const Array& a) { f.SETTYPE(arg(a, 0).str()); })
        .method<FIELDSPEC>("SETLENGTH", [](FIELDSPEC& f, const Array& a) { f.SETLENGTH(static_cast<long>(arg(a, 0).integer())); })
        .access<FIELDSPEC>("VALIDATION", [](FIELDSPEC& f, const Array&) { return f.VALIDATION(); })
        .access<FIELDSPEC>("REQUIRED", [](FIELDSPEC& f, const Array&) { return Usual(f.REQUIRED()); })
        .access<FIELDSPEC>("MINLENGTH", [](FIELDSPEC& f, const Array&) { return Usual(f.MINLENGTH()); })
        .access<FIELDSPEC>("MINIMUM", [](FIELDSPEC& f, const Array&) { return f.MIN(); })
        .access<FIELDSPEC>("MAXIMUM", [](FIELDSPEC& f, const Array&) { return f.MAX(); })
        .access<FIELDSPEC>("PICTURE", [](FIELDSPEC& f, const Array&) { return Usual(f.PICTURE()); });
    define_class("DATAFIELD");
    return true;
}();
} // namespace

// Registering the same client twice succeeds but keeps one entry, so it is notified once per event
// and one UNREGISTERCLIENT removes it.
bool DATASERVER::REGISTERCLIENT(const ObjectPtr& client) {
    if (!client) return false;
    for (const auto& w : clients_)
        if (w.lock() == client) return true;
    clients_.push_back(client);
    return true;
}

bool DATASERVER::UNREGISTERCLIENT(const ObjectPtr& client, bool allow_close) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const std::weak_ptr<Object>& w) { return w.lock() == client; });
    if (it == clients_.end()) return false;
    clients_.erase(it);
    // Entries of destroyed clients go too, or they would keep the list from becoming empty. With A
    // alive and B destroyed, unregistering A leaves nothing and the server may close.
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](const auto& w) { return w.expired(); }), clients_.end());
    // Reached only after a real removal; an unknown client returns false above and cannot close
    // the server.
    if (clients_.empty() && allow_close) CLOSE();
    return true;
}

// The array holds strong references, so the clients in it stay alive as long as the array does.
Array DATASERVER::CLIENTS() const {
    Array out;
    for (const auto& w : clients_)
        if (auto c = w.lock()) out.emplace_back(c);
    return out;
}

long DATASERVER::CLIENTCOUNT() const {
    return static_cast<long>(std::count_if(clients_.begin(), clients_.end(), [](const auto& w) { return !w.expired(); }));
}

Usual DATASERVER::NOTIFY(long code, const Usual& description) {
    // While suspended no client is asked, and an intended move counts as allowed.
    if (suspended_ > 0) return code == NOTIFYINTENTTOMOVE ? Usual(true) : Usual();
    bool answer = true;
    // A copy: a client may unregister while it is notified.
    for (const auto& c : CLIENTS()) {
        const ObjectPtr& obj = c.object();
        Usual r;
        // A DataClient is called directly, other objects by name through dispatch; an object with
        // no NOTIFY is passed over.
        if (auto* dc = dynamic_cast<DataClient*>(obj.get())) r = dc->NOTIFY(code, description);
        else if (has_method(*obj, "NOTIFY")) r = send(*obj, "NOTIFY", {Usual(code), description});
        // Only an explicit false vetoes the move. Answers of true, empty and false give false, and
        // the loop goes on so that the remaining clients still hear of it.
        if (code == NOTIFYINTENTTOMOVE && r.is_logic() && !r.logic()) answer = false;
    }
    return code == NOTIFYINTENTTOMOVE ? Usual(answer) : Usual();
}

long DATASERVER::position_of(const Usual& field) const {
    if (field.is_number()) {
        long n = static_cast<long>(field.integer());
        // With five fields, 5 stays 5, while 0 and 6 both become 0.
        return n >= 1 && n <= FCOUNT() ? n : 0;
    }
    return FIELDPOS(field);
}

long DATASERVER::FIELDPOS(const Usual& name) const {
    // A symbol's name is compared as it stands, while text is trimmed and uppercased first, so "
    // name " finds NAME. The first match wins.
    std::string n = name.is_symbol() ? name.symbol().name() : UPPER(ALLTRIM(name.str()));
    if (n.empty()) return 0;
    for (long i = 1; i <= FCOUNT(); ++i)
        if (FIELDSYM(i).name() == n) return i;
    return 0;
}

Usual DATASERVER::FIELDGETFORMATTED(const Usual& field) {
    Usual v = FIELDGET(field);
    const FieldSpecPtr fs = FIELDSPEC(field);
    // Without a picture the raw value is returned in its own type.
    if (!fs || fs->PICTURE().empty()) return v;
    return Usual(TRANSFORM(v, fs->PICTURE()));
}

bool DATASERVER::CLOSE() {
    NOTIFY(NOTIFYCLOSE);
    return true;
}

bool DATASERVER::SETDATAFIELD(long pos, DataFieldPtr field) {
    if (pos < 1 || pos > FCOUNT()) return false;
    // Sized to the full field count on first use, leaving null in slots not yet set. With four
    // fields, setting position 3 makes four slots and fills index 2.
    if (static_cast<long>(datafields_.size()) < FCOUNT()) datafields_.resize(static_cast<std::size_t>(FCOUNT()));
    datafields_[static_cast<std::size_t>(pos - 1)] = std::move(field);
    return true;
}

DataFieldPtr DATASERVER::DATAFIELD(const Usual& field) const {
    long pos = position_of(field);
    // Checked against the vector rather than FCOUNT, because it stays empty until SETDATAFIELD is
    // first called.
    if (pos < 1 || pos > static_cast<long>(datafields_.size())) return nullptr;
    return datafields_[static_cast<std::size_t>(pos - 1)];
}

FieldSpecPtr DATASERVER::FIELDSPEC(const Usual& field) const {
    auto df = DATAFIELD(field);
    return df ? df->FIELDSPEC() : nullptr;
}

void DATASERVER::set_failed(const std::string& description) {
    status_ = make_hyperlabel("NOTABLE", "Tabelle nicht geöffnet"_cp, description);
}

} // namespace kv
