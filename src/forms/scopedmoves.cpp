/*
 * Finds records that meet a condition by stepping a table server and asking the blocks at each
 * stop. The moves run their search inside framed, which keeps the clients quiet until the position
 * is final. GOTOP and GOBOTTOM seek their key if there is one, else they scan from the end of the
 * table in question, and go to record 0 through fail when nothing fits. The other moves work from
 * the current record. Without a condition every move is handed to the server unchanged.
 */
#include "forms/scopedmoves.h"

#include "platform/xbase/dbserver.h"

namespace kv {

// In byte order the result sorts after every key that starts with the given one, which lets
// GOBOTTOM seek just past a group of keys.
std::string NEXTKEYSTRING(const std::string& key) {
    std::string next = key;
    // A 255 cannot be raised: the key after "AB\xFF..." starts with "AC".
    while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF) next.pop_back();
    if (next.empty()) return next;
    // The loop has removed every trailing 255, so adding one cannot overflow. The cast matters
    // because plain char may be signed.
    next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
    return next;
}

// The empty strings count as absent keys, so a condition made this way scans the table from its
// ends instead of seeking.
Array default_condition() {
    CodeBlock yes = [](const Array&) { return Usual(true); };
    return Array{Usual(""), Usual(""), Usual(yes), Usual(yes)};
}

bool condition_key_absent(const Usual& element) { return !element.is_block() && element.empty(); }

namespace {
// NIL stands in for a missing element or condition, so callers can index without checking the
// length.
Usual element_of(const Usual& condition, std::size_t i) {
    if (!condition.is_array() || !condition.array() || i >= condition.array()->size()) return Usual();
    return (*condition.array())[i];
}
} // namespace

// A block is evaluated anew at each call, so the key can follow the state of the form.
Usual condition_key(const Usual& condition, std::size_t i, const Usual& self) {
    Usual k = element_of(condition, i);
    return k.is_block() ? k.eval(Array{self}) : k;
}

bool condition_holds(const Usual& condition, const Usual& selector, const Usual& self) {
    auto test = [&](std::size_t i) {
        Usual block = element_of(condition, i);
        return block.is_block() ? block.eval(Array{self}).logic() : block.logic();
    };
    // A selector that is no number becomes 0 and so asks for both tests.
    const long which = selector.is_number() ? static_cast<long>(selector.integer()) : 0;
    if (which == 1) return test(2);
    if (which == 2) return test(3);
    return test(2) && test(3);
}

// Keeps a reference to the server, which must outlive this object. Whether the condition is in
// force is settled here once.
ScopedMoves::ScopedMoves(DBSERVER& server, const Usual& condition, Usual self)
    : server_(server), in_force_(condition.is_array() && condition.array()), self_(std::move(self)) {
    if (in_force_) condition_ = condition;
}

Usual ScopedMoves::element(std::size_t i) const { return element_of(condition_, i); }

Usual ScopedMoves::GETTOPKEY() const { return condition_key(condition_, 0, self_); }
Usual ScopedMoves::GETBOTTOMKEY() const { return condition_key(condition_, 1, self_); }

bool ScopedMoves::INCONDITION(const Usual& selector) const { return condition_holds(condition_, selector, self_); }

template <class F> bool ScopedMoves::framed(F step) {
    server_.SUSPENDNOTIFICATION();
    bool ok = false;
    // The blocks may throw. Notification has to be resumed on that way out too, or the clients
    // would stay cut off from the server.
    try {
        ok = step();
    } catch (...) {
        server_.RESETNOTIFICATION();
        throw;
    }
    server_.RESETNOTIFICATION();
    // Must follow the reset: while notification is suspended the clients would miss the final
    // position.
    server_.SKIP(0);
    return ok;
}

bool ScopedMoves::fail() {
    server_.GOTO(0);
    return false;
}

bool ScopedMoves::GOTOP() {
    if (!in_force_) return server_.GOTOP();
    return framed([this] {
        // Without a top key only the for block decides; the while block is not asked on this path.
        if (condition_key_absent(element(0))) {
            server_.GOTOP();
            while (!server_.EOF_() && !for_ok()) server_.SKIP(1);
            return !server_.EOF_() && for_ok() ? true : fail();
        }
        // The second argument makes the seek soft: with keys A, C, D and top key "B" it lands on
        // C. If that record already fails the while block, the scope is empty.
        server_.SEEK(GETTOPKEY(), Usual(true));
        if (server_.EOF_() || !while_ok()) return fail();
        while (!server_.EOF_() && !for_ok() && while_ok()) server_.SKIP(1);
        // The loop can end for any of three reasons, so all are tested again to tell a hit from
        // the end of the scope.
        return !server_.EOF_() && for_ok() && while_ok() ? true : fail();
    });
}

bool ScopedMoves::GOBOTTOM() {
    if (!in_force_) return server_.GOBOTTOM();
    return framed([this] {
        if (condition_key_absent(element(1))) {
            server_.GOBOTTOM();
            while (!server_.BOF() && !for_ok()) server_.SKIP(-1);
            return !server_.BOF() && for_ok() ? true : fail();
        }
        // Read once and kept, since a block could answer differently the second time.
        const Usual bottom = GETBOTTOMKEY();
        Usual seek;
        if (bottom.is_string()) seek = Usual(NEXTKEYSTRING(bottom.str()));
        else if (bottom.is_number()) seek = Usual(bottom.num() + 1);
        else if (bottom.is_date()) seek = Usual(bottom.date() + 1);
        // This happens when the bottom key is "" or consists of 255s only.
        if (seek.is_string() && seek.str().empty()) {
            // No key follows it: past the last record, as a soft seek beyond every key lands.
            server_.GOBOTTOM();
            // Steps past the last record so that the first SKIP(-1) of the loop below comes back
            // to it.
            server_.SKIP(1);
        } else {
            server_.SEEK(seek, Usual(true));
        }
        // The server stands one past the scope, so it steps before it tests. With keys A, B1, B2,
        // C1 and bottom key "B", the seek for "C" lands on C1 and the first step reaches B2.
        for (;;) {
            server_.SKIP(-1);
            if (server_.BOF() || for_ok() || !while_ok()) break;
        }
        return !server_.BOF() && for_ok() && while_ok() ? true : fail();
    });
}

bool ScopedMoves::GOTO(long recno) {
    if (!in_force_) return server_.GOTO(recno);
    return framed([this, recno] {
        // Kept so that a record outside the condition can be refused by going back.
        const long kept = server_.RECNO();
        if (!server_.GOTO(recno)) return false;
        if (while_ok() && for_ok()) return true;
        server_.GOTO(kept);
        return false;
    });
}

// Counts only records that pass the for block. The answer is TRUE if at least one was reached,
// even if fewer than asked: SKIP(3) with two left stops on the second and gives TRUE. A count of 0
// gives FALSE.
bool ScopedMoves::SKIP(long count) {
    if (!in_force_) return server_.SKIP(count);
    return framed([this, count] {
        bool result = false;
        long done = 0;
        // The last accepted position, at first the starting record, to which a forward move
        // returns when it runs out of scope.
        long good = server_.RECNO();
        if (count > 0) {
            while (done < count) {
                server_.SKIP(1);
                if (server_.EOF_() || !while_ok()) {
                    server_.GOTO(good);
                    break;
                }
                if (for_ok()) {
                    result = true;
                    good = server_.RECNO();
                    ++done;
                }
            }
        } else if (count < 0) {
            // Going back, done counts down from 0 to the negative count.
            while (done > count) {
                server_.SKIP(-1);
                if (server_.BOF()) {
                    server_.GOTO(good);
                    break;
                }
                if (!while_ok()) {
                    server_.SKIP(1);
                    break;
                }
                if (for_ok()) {
                    result = true;
                    good = server_.RECNO();
                    --done;
                }
            }
        }
        return result;
    });
}

bool ScopedMoves::SKIPNEXT() {
    if (!in_force_) return server_.SKIP(1);
    return framed([this] {
        // The place to return to when the scope ends before another record passes the for block.
        const long kept = server_.RECNO();
        for (;;) {
            if (!server_.SKIP(1)) return false;
            if (server_.EOF_() || !while_ok()) {
                server_.GOTO(kept);
                return false;
            }
            if (for_ok()) return true;
        }
    });
}

bool ScopedMoves::SKIPPREVIOUS() {
    if (!in_force_) return server_.SKIP(-1);
    return framed([this] {
        const long kept = server_.RECNO();
        for (;;) {
            if (!server_.SKIP(-1)) return false;
            // The mirror of SKIPNEXT: the limit is the beginning of the file instead of its end.
            if (server_.BOF() || !while_ok()) {
                server_.GOTO(kept);
                return false;
            }
            if (for_ok()) return true;
        }
    });
}

} // namespace kv
