// The grid's conditions and scopes, the default skipper, the data
// containers, concurrency control, the forced repaint and the call buffer.
#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {
Usual true_block() {
    return Usual(CodeBlock([](const Array&) { return Usual(true); }));
}

// A condition block's answer; anything but a block holds.
bool holds(const Usual& block, BASETBROWSE& g) {
    if (!block.is_block()) return true;
    return block.eval({Usual(g.weak_from_this().lock())}).logic();
}

Usual key_of(const Usual& key, BASETBROWSE& g) {
    return key.is_block() ? key.eval({Usual(g.weak_from_this().lock())}) : key;
}

bool less(const Usual& a, const Usual& b) {
    if (a.is_number() && b.is_number()) return a.num() < b.num();
    if (a.is_date() && b.is_date()) return a.date() < b.date();
    if (a.is_string() && b.is_string()) return a.str() < b.str();
    return false;
}
} // namespace

void BASETBROWSE::DBCONDITION_(const Usual& v) {
    if (v.is_array() && v.array()->size() == 4) DBCONDITION = *v.array();
}

BASETBROWSE& BASETBROWSE::BROWSEWHILE(const Usual& top, const Usual& bottom, const Usual& block) {
    if (SERVERTYPE_ != 1) return *this;
    DBCONDITION[0] = top;
    DBCONDITION[1] = bottom;
    DBCONDITION[2] = block;
    return *this;
}

BASETBROWSE& BASETBROWSE::BROWSEFOR(const Usual& block) {
    if (SERVERTYPE_ != 1) return *this;
    DBCONDITION[3] = block.is_block() ? block : true_block();
    return *this;
}

Usual BASETBROWSE::GETTOPKEY() { return key_of(DBCONDITION[0], *this); }

Usual BASETBROWSE::GETBOTTOMKEY() { return key_of(DBCONDITION[1], *this); }

bool BASETBROWSE::INCONDITION(const Usual& which) {
    const long n = which.is_number() ? static_cast<long>(which.integer()) : 0;
    if (n == 1) return holds(DBCONDITION[2], *this);
    if (n == 2) return holds(DBCONDITION[3], *this);
    return holds(DBCONDITION[2], *this) && holds(DBCONDITION[3], *this);
}

BASETBROWSE& BASETBROWSE::TBSUSPENDNOTIFY() {
    if (NSUSPENDCOUNT++ == 0 && server_) server_->SUSPENDNOTIFICATION();
    return *this;
}

BASETBROWSE& BASETBROWSE::TBRESETNOTIFY() {
    // The server clears every level at once: only the outermost release may reset it.
    if (NSUSPENDCOUNT > 0 && --NSUSPENDCOUNT == 0 && server_) server_->RESETNOTIFICATION();
    return *this;
}

long BASETBROWSE::DEFSKIPPER(long n, const Usual& mode_value) {
    auto keep = weak_from_this().lock();
    TBSUSPENDNOTIFY();
    auto* db = dynamic_cast<DBSERVER*>(server_.get());
    if (SERVERTYPE_ != 0 && n == 0 && db && runtime().deleted_hidden && db->DELETED()) {
        db->SKIP(1);
        if (db->EOF_() || !INCONDITION(Usual(1))) {
            // The deleted record is not counted by the skip: one step back is the previous record.
            db->SKIP(-1);
            if (db->BOF() || !INCONDITION(Usual(1))) {
                db->GOBOTTOM();
                db->SKIP(1);
            }
        }
    }
    long result = 0;
    if (SKIPBLOCK.is_block()) {
        const long mode = mode_value.is_number() ? static_cast<long>(mode_value.integer()) : 0;
        result = static_cast<long>(SKIPBLOCK.eval({Usual(keep), Usual(n), Usual(mode == 1), Usual(mode)}).integer());
    } else if (server_) {
        result = SKIP(n);
    }
    if (n == 0 && ROWBLOCK.is_block()) ROWBLOCK.eval({Usual(keep)});
    TBRESETNOTIFY();
    return result;
}

BASETBROWSE& BASETBROWSE::ADDDBCONTAINER(const Usual& name, const Usual& server, const Usual& close) {
    if (!server.is_object()) return *this;
    Symbol s = name.is_symbol() ? name.symbol() : Symbol(name.str());
    ACONTAINERS.emplace_back(Array{Usual(s), server, Usual(close.is_logic() ? close.logic() : true)});
    return *this;
}

Usual BASETBROWSE::GETDBCONTAINER(const Usual& name) const {
    if (name.empty()) return Usual(ACONTAINERS);
    const Symbol s = name.is_symbol() ? name.symbol() : Symbol(name.str());
    for (const Usual& row : ACONTAINERS)
        if (row.is_array() && !row.array()->empty() && (*row.array())[0].symbol() == s) return (*row.array())[1];
    return Usual();
}

BASETBROWSE& BASETBROWSE::CLOSEDBCONTAINER(const Usual& name) {
    if (name.is_symbol() || (name.is_string() && !name.str().empty())) {
        const Symbol s = name.is_symbol() ? name.symbol() : Symbol(name.str());
        for (auto it = ACONTAINERS.begin(); it != ACONTAINERS.end(); ++it) {
            if (!it->is_array() || it->array()->size() < 2 || (*it->array())[0].symbol() != s) continue;
            if (auto srv = (*it->array())[1].as<DATASERVER>()) srv->CLOSE();
            ACONTAINERS.erase(it);
            break;
        }
        return *this;
    }
    for (const Usual& row : ACONTAINERS) {
        if (!row.is_array() || row.array()->size() < 3) continue;
        auto srv = (*row.array())[1].as<DATASERVER>();
        if (!srv) continue;
        if (srv == server_ && !LDBCLOSE) continue;
        if ((*row.array())[2].logic()) srv->CLOSE();
    }
    ACONTAINERS.clear();
    return *this;
}

BASETBROWSE& BASETBROWSE::COPYDBCONTAINER(const Usual& owner, const Usual& close) {
    ObjectPtr o = owner.object();
    if (!o) return *this;
    Usual list;
    if (!try_send(*o, "GETDBCONTAINER", {}, &list) || !list.is_array()) return *this;
    const bool flag = close.is_logic() && close.logic();
    ACONTAINERS.clear();
    for (const Usual& row : *list.array()) {
        if (!row.is_array()) continue;
        Array copy = *row.array();
        copy.resize(std::max<std::size_t>(copy.size(), 3));
        copy[2] = Usual(flag);
        ACONTAINERS.emplace_back(std::move(copy));
    }
    return *this;
}

long BASETBROWSE::CONCURRENCYCONTROLL() const { return server_ ? server_->CONCURRENCYCONTROL() : 0; }

void BASETBROWSE::CONCURRENCYCONTROLL(const Usual& mode) {
    if (server_ && mode.is_number()) server_->CONCURRENCYCONTROL(static_cast<long>(mode.integer()));
}

BASETBROWSE& BASETBROWSE::FORCESTABLE() {
    if ((NREFRESH == 1 || NREFRESH == 2) && OREPAINTBOX) REPAINTBOUNDINGBOX(*OREPAINTBOX);
    return *this;
}

BASETBROWSE& BASETBROWSE::ADDCALLBUFFER(const Usual& name) {
    if (name.is_symbol()) ACALLBUFFER.push_back(name.symbol());
    else if (name.is_string() && !name.str().empty()) ACALLBUFFER.emplace_back(name.str());
    return *this;
}

bool BASETBROWSE::ISINAREA(const Usual& key) {
    const Usual top = GETTOPKEY();
    const Usual bottom = GETBOTTOMKEY();
    return !less(key, top) && !less(bottom, key);
}

} // namespace kv
