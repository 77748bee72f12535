#pragma once
// A reference table opened for one lookup: created and opened, its
// automatic closing off (a picker's grid must not close it), and closed
// however the lookup ends.
#include <memory>
#include <string>

#include "platform/xbase/dbserver.h"

namespace kv {

template <class S> struct LookupServer {
    std::shared_ptr<S> s = std::make_shared<S>();
    LookupServer() {
        s->INIT();
        s->AUTOCLOSE(false);
    }
    ~LookupServer() {
        if (s->USED()) s->CLOSE();
    }
    LookupServer(const LookupServer&) = delete;
    LookupServer& operator=(const LookupServer&) = delete;
    S* operator->() const { return s.get(); }
    S& operator*() const { return *s; }
    // The server as a picker takes it.
    Usual as_usual() const { return Usual(ObjectPtr(s)); }
};

// An exact (or soft) seek that found a record.
inline bool seek_found(DBSERVER& s, const std::string& key, bool soft = false) {
    return s.SEEK(Usual(key), Usual(soft)) && s.FOUND();
}

} // namespace kv
