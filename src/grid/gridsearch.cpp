// The incremental search: typed characters collect in CSEEKEXP and the
// record moves to the first key that begins with them (a table server
// seeks in its active order, an SQL select walks its rows); and the
// switch of the active order by a column's heading.
#include "forms/fwfunctions.h"
#include "grid/gridkeys.h"
#include "grid/headbutton.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/orderinfo.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {

// Backspace (8) and codes 32 to 255 edit the search text; any other code, such as 13, ends the
// search.
bool typed(long k) { return k == 8 || (k >= 32 && k <= 255); }

void say(BASETBROWSE& g, const std::string& text) { g.SAYSTATUS(Usual(text), Usual(true)); }

// Reads CSEEKEXP at the moment of the call, so a caller that restores the old text must do so
// first or the message shows the rejected character.
void say_result(BASETBROWSE& g, bool found) {
    say(g, FRAMEWORKMESSAGE(2) + g.CSEEKEXP + FRAMEWORKMESSAGE(found ? 5 : 4));
}

// Ends the search text: the prompt shows.
bool end_search(BASETBROWSE& g) {
    say(g, FRAMEWORKMESSAGE(1));
    // PRESEARCH is kept, so the next search starts with the same prefix.
    g.CSEEKEXP.clear();
    return false;
}

// The runtime's comparisons: strings byte by byte; equal means "begins with".
int order_of(const Usual& a, const Usual& b) {
    if (a.is_number() && b.is_number()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
    if (a.is_date() && b.is_date()) return a.date() < b.date() ? -1 : b.date() < a.date() ? 1 : 0;
    if (a.is_string() && b.is_string()) return a.str() < b.str() ? -1 : a.str() > b.str() ? 1 : 0;
    // Values of different kinds compare as neither less nor greater; the type test in equal_to
    // keeps a date and a string from passing as equal.
    return 0;
}
bool less_than(const Usual& a, const Usual& b) { return order_of(a, b) < 0 && !(a.is_string() && a.str().starts_with(b.str()) && b.is_string()); }
// "SMITHSON" sorts after "SMITH" but begins with it, so it is not greater.
bool greater_than(const Usual& a, const Usual& b) { return order_of(a, b) > 0 && !(a.is_string() && b.is_string() && a.str().starts_with(b.str())); }
// Not symmetric for strings: "SMITHSON" equals "SMITH", but "SMITH" does not equal "SMITHSON".
// INCSEEKSCAN asks both ways to recognise an exact match.
bool equal_to(const Usual& a, const Usual& b) {
    if (a.is_string() && b.is_string()) return a.str().starts_with(b.str());
    return a.type() == b.type() && order_of(a, b) == 0;
}

// Gives the value of the row the server stands on, so it must be read again after each SKIP.
// Callers check first that BROWVALUE is a block.
Usual row_value(BASETBROWSE& g) { return g.BROWVALUE.eval({Usual(g.shared_from_this())}); }

} // namespace

bool BASETBROWSE::INCSEEK(long code) {
    // Holds a reference so that the grid outlives whatever the block or the search does.
    auto keep = shared_from_this();
    if (SEEKBLOCK.is_block()) return SEEKBLOCK.eval({Usual(code), Usual(keep)}).logic();
    if (SERVERTYPE_ == 1) return INCSEEKINDEXED(code, *this);
    if (SERVERTYPE_ == 2 || SERVERTYPE_ == 3) return INCSEEKSCAN(code, *this);
    return false;
}

// Extends or shortens the text, turns it into the key type of the active order and seeks it. The
// SEEKBLOCK test is repeated because this function can be called without going through INCSEEK.
bool INCSEEKINDEXED(long k, BASETBROWSE& g) {
    if (g.SEEKBLOCK.is_block()) return g.SEEKBLOCK.eval({Usual(k), Usual(g.shared_from_this())}).logic();
    const std::string old = g.CSEEKEXP;
    if (!typed(k)) return end_search(g);
    auto* s = dynamic_cast<DBSERVER*>(g.attached_server().get());
    if (!s) return false;
    // The starting record: a failed seek returns to it, and a successful one is compared with it
    // to see whether the grid must move.
    const long r = s->RECNO();
    const std::string e = LOWER(ORDERINFO(*s, 2, Usual(), Usual()).str());
    const long t = static_cast<long>(ORDERINFO(*s, 24, Usual(), Usual()).integer());
    const bool date_key = t == 2, number_key = t == 3;
    if (k == 8) {
        // Removing the last character would leave nothing to seek, so "A" ends the search while
        // "AB" becomes "A".
        if (g.CSEEKEXP.size() < 2) return end_search(g);
        g.CSEEKEXP.pop_back();
    } else {
        // Number and date keys take digits (a date also its points); the rest is ignored.
        if ((date_key || number_key) && !(k >= '0' && k <= '9') && !(date_key && k == '.')) return false;
        // A key block supplies the text itself, so the case folding below is bypassed.
        if (g.BKEYVALUE.is_block()) {
            g.CSEEKEXP += g.BKEYVALUE.eval({Usual(k)}).str();
        } else {
            std::string c(1, static_cast<char>(g.char_of_code(k)));
            // Typed characters must have the case of the stored keys, or the seek would miss them:
            // under an order on UPPER(NAME), "a" is added as "A". The expression was lowered above
            // so that this test finds either spelling.
            if (e.find("lower") != std::string::npos) c = LOWER(c);
            else if (e.find("upper") != std::string::npos) c = UPPER(c);
            g.CSEEKEXP += c;
        }
    }
    const std::string text = g.PRESEARCH + g.CSEEKEXP;
    Usual v(text);
    if (date_key) {
        const Date d = CTOD(text);
        // A date not typed to its end yet is not sought.
        if (d.empty() || DTOC(d) != text) {
            // Nothing has been sought yet, so the record stays put and the typed digits remain for
            // the next key.
            say_result(g, false);
            return false;
        }
        v = Usual(d);
    } else if (number_key) {
        v = Usual(VAL(text));
    }
    // The character is part of the key event here: no message is taken off the queue.
    const bool found = s->SEEK(v);
    // A key that is found but fails INCONDITION is treated like a miss: the record goes back.
    if (found && g.INCONDITION()) {
        say_result(g, true);
        if (s->RECNO() != r) g.DEFSKIPPER(0);
        return true;
    }
    // Number and date keys keep the digits typed so far: the next digit may complete them.
    if (!date_key && !number_key) g.CSEEKEXP = old;
    s->GOTO(r);
    say_result(g, false);
    return found;
}

// Compares the current row with the new text to choose a direction, then lets INCSEEKWALK move.
// This relies on the rows being sorted in ascending order of BROWVALUE.
bool INCSEEKSCAN(long k, BASETBROWSE& g) {
    const std::string old = g.CSEEKEXP;
    if (!typed(k)) return end_search(g);
    if (!g.BROWVALUE.is_block()) return false;
    const Usual cur = row_value(g);
    if (k == 8) {
        if (g.CSEEKEXP.size() < 2) return end_search(g);
        g.CSEEKEXP.pop_back();
        // Without LUPSEARCH a backspace moves nothing: a row that begins with "SMI" also begins
        // with "SM".
        if (!g.LUPSEARCH) {
            say_result(g, true);
            return true;
        }
    } else if (g.BKEYVALUE.is_block()) {
        g.CSEEKEXP += g.BKEYVALUE.eval({Usual(k)}).str();
    } else {
        g.CSEEKEXP += static_cast<char>(g.char_of_code(k));
    }
    const Usual target(g.PRESEARCH + g.CSEEKEXP);
    long direction = 0;
    bool hit = false;
    if (less_than(cur, target)) direction = 1;
    else if (greater_than(cur, target)) direction = -1;
    else if (equal_to(cur, target)) {
        if (equal_to(target, cur)) hit = true;
        else direction = -1;
    }
    const bool found = hit || INCSEEKWALK(g, direction, target);
    if (found) {
        say_result(g, true);
        if (!hit && !(row_value(g) == cur)) g.REFRESHALL(Usual(true));
        return true;
    }
    g.CSEEKEXP = old;
    say_result(g, false);
    return false;
}

// Steps row by row and counts the net movement in n, so that a failed walk can be undone.
// Direction 0 succeeds without moving.
bool INCSEEKWALK(BASETBROWSE& g, long d, const Usual& target) {
    auto* s = dynamic_cast<SQLSELECT*>(g.attached_server().get());
    if (!s || !g.BROWVALUE.is_block()) return false;
    Usual v = row_value(g);
    if (d == 0) return true;
    long n = 0;
    bool found;
    if (d > 0) {
        // Stops at the first row that is not below the target; in sorted rows, if that one does
        // not match, no later one will.
        while (!s->EOF_() && less_than(v, target)) {
            ++n;
            s->SKIP(1);
            v = row_value(g);
        }
        found = equal_to(v, target);
        // The step that ran into the end is not taken back: three steps ending at EOF are undone
        // by two, otherwise by three.
        if (!found) s->SKIP(s->EOF_() ? -(n - 1) : -n);
    } else {
        // Walks past all matches to a row below the target, then one step forward to the first
        // match. With rows "SL", "SM", "SMITH", target "SM" and a start on "SMITH", n goes to -2
        // on "SL" and back to -1 on "SM".
        while (!s->BOF() && !less_than(v, target)) {
            --n;
            s->SKIP(-1);
            v = row_value(g);
        }
        if (less_than(v, target)) {
            ++n;
            s->SKIP(1);
            v = row_value(g);
        }
        found = equal_to(v, target);
        if (!found) s->SKIP(s->BOF() ? -(n + 1) : -n);
    }
    return found;
}

BASETBROWSE& BASETBROWSE::RESETSEARCH(const Usual& prefix) {
    CSEEKEXP.clear();
    // Without a string only the typed text is cleared and the old prefix stays in force.
    if (prefix.is_string()) PRESEARCH = prefix.str();
    return *this;
}

BASETBROWSE& BASETBROWSE::SETPRESEARCH(const Usual& prefix) {
    // Works only while LSEARCH is on, and leaves the typed text alone.
    if (LSEARCH && prefix.is_string()) PRESEARCH = prefix.str();
    return *this;
}

// Takes a column by name, symbol, number or object. An unknown column, or one whose WSRVTYPE is 0,
// changes nothing.
BASETBROWSE& BASETBROWSE::CHANGEBROWSEORDER(const Usual& x) {
    auto keep = shared_from_this();
    TbColumnPtr column;
    if (x.is_string() || x.is_symbol()) column = GETCOLUMN(GETCOLUMNPOS(x.is_string() ? Usual(Symbol(x.str())) : x));
    else if (x.is_number()) column = GETCOLUMN(static_cast<long>(x.integer()));
    else column = x.as<TBCOLUMN>();
    if (!column || column->WSRVTYPE == 0) return *this;
    if (column->WSRVTYPE == 1) {
        auto* s = dynamic_cast<DBSERVER*>(column->SERVER.get());
        // Tested before any heading or order is touched, so a refusal leaves the grid as it was.
        if (!s || ORDERINFO(*s, 5, Usual(), column->COLORDER()).str().empty()) {
            FRAMEWORKERRORBOX(this, FRAMEWORKMESSAGE(27));
            return *this;
        }
    }
    for (const TbColumnPtr& c : ACOLUMNS) {
        // Columns without an order keep their heading colour; among the others only the chosen one
        // is marked active.
        if (!c || c->COLORDER().empty()) continue;
        const auto& colors = c->FREEZED() ? AFROZENHEADCOLOR : AORDERHEADCOLOR;
        c->LACTIVORDER = c == column;
        c->HEADCOLOR = Usual(ObjectPtr(colors[c == column ? 2 : 1]));
    }
    if (column->WSRVTYPE == 1) {
        if (auto* s = dynamic_cast<DBSERVER*>(column->SERVER.get())) s->SETORDER(column->COLORDER());
    } else if (auto* q = dynamic_cast<SQLSELECT*>(column->SERVER.get())) {
        q->ORDERBY(column->COLORDER());
        q->GOTOP();
        // INCSEEKSCAN compares rows through these blocks, so they must follow the new sort column
        // or the walk would go by the wrong values.
        BROWVALUE = column->BROWVALUE;
        BKEYVALUE = column->BKEYVALUE;
    }
    HEADREFRESH();
    // The text typed so far belonged to the former order.
    RESETSEARCH();
    REFRESHALL(Usual(true));
    return *this;
}

void register_key_members(ClassDef& c) {
    using G = BASETBROWSE;
    // Omitted arguments arrive as an empty Usual, which the methods treat as not given.
    auto arg = [](const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); };
    auto self = [](G& g) { return Usual(g.shared_from_this()); };
    c.method<G>("CALLKEYHANDLER", [arg](G& g, const Array& a) {
         long code = key_code_of(arg(a, 0));
         const long r = g.CALLKEYHANDLER(code, static_cast<long>(arg(a, 1).integer()), arg(a, 2));
         // The code is written back after the call, so a change the handler makes to it reaches
         // the caller's argument.
         set_key_code(arg(a, 0), code);
         return Usual(r);
     })
        .method<G>("INCSEEK", [arg](G& g, const Array& a) { return Usual(g.INCSEEK(key_code_of(arg(a, 0)))); })
        .method<G>("RESETSEARCH", [arg, self](G& g, const Array& a) { return self(g.RESETSEARCH(arg(a, 0))); })
        .method<G>("SETPRESEARCH", [arg, self](G& g, const Array& a) { return self(g.SETPRESEARCH(arg(a, 0))); })
        .method<G>("CHANGEBROWSEORDER", [arg, self](G& g, const Array& a) { return self(g.CHANGEBROWSEORDER(arg(a, 0))); });
    define_class("TBROWSECONTROL").method<TBROWSECONTROL>("INKEY", [arg](TBROWSECONTROL& g, const Array& a) {
        auto e = arg(a, 0).as<KEYEVENT>();
        // An argument that is not a key event yields 0 and INKEY is not called.
        return e ? Usual(g.INKEY(*e)) : Usual(0);
    });
}

} // namespace kv
