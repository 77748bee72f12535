#pragma once
// Record moves inside a scope and through a filter, as both form bases and
// the grid make them: the condition array {top key, bottom key, while block,
// for block}, evaluated with the form as the blocks' argument, and the six
// moves on a table server with its client notification suspended while they
// scan and one closing SKIP(0) that tells the clients the final position.
// Window-less, so kvtool and the tests use it directly.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

class DBSERVER;

// The key with the code of its last character raised by one ("ABC" gives
// "ABD"). A last character 255 is dropped and the one before raised; ""
// (and a key of 255s only) gives "".
std::string NEXTKEYSTRING(const std::string& key);

// The condition BROWSEWHILE and BROWSEFOR create when there is none: no
// keys, while and for blocks that answer TRUE.
Array default_condition();
// A key element is absent when the stored element is empty (a block never is).
bool condition_key_absent(const Usual& element);

// Element i (0: top key, 1: bottom key) of a condition, a block evaluated with self.
Usual condition_key(const Usual& condition, std::size_t i, const Usual& self);
// 1: the while block; 2: the for block; else both (for only while while holds).
bool condition_holds(const Usual& condition, const Usual& selector, const Usual& self);

class ScopedMoves {
public:
    // condition: NIL (not in force: every move is the server's own) or the
    // four elements (missing ones count as NIL); self: the argument the
    // blocks get (the form).
    ScopedMoves(DBSERVER& server, const Usual& condition, Usual self = Usual());
    bool in_force() const { return in_force_; }

    Usual GETTOPKEY() const;
    Usual GETBOTTOMKEY() const;
    // 1: the while block; 2: the for block; else both (for only while while holds).
    bool INCONDITION(const Usual& selector = Usual()) const;

    bool GOTOP();
    bool GOBOTTOM();
    bool GOTO(long recno);
    bool SKIP(long count = 1);
    bool SKIPNEXT();
    bool SKIPPREVIOUS();

private:
    template <class F> bool framed(F step);
    bool fail();
    Usual element(std::size_t i) const;
    bool while_ok() const { return INCONDITION(Usual(1L)); }
    bool for_ok() const { return INCONDITION(Usual(2L)); }

    DBSERVER& server_;
    bool in_force_;
    Usual condition_;
    Usual self_;
};

} // namespace kv
