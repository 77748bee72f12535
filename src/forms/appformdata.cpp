// What the two form bases share of their data: controls bound to server
// fields (linking, scatter, validation, gather under record locks, undo),
// the condition with the record moves inside it, and the data containers.
//
// Controls are reached through their members by name, so that every control
// class (the library's, the framework's, the grid) takes part alike.
#include <algorithm>

#include "data/mydbserver.h"
#include "forms/appform.h"
#include "forms/fieldvalue.h"
#include "forms/fwfunctions.h"
#include "forms/scopedmoves.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

namespace {

// A member the object lacks reads as NIL, so callers test the type of the answer and need no
// separate check for the member.
Usual get(Object& o, std::string_view name) { return has_access(o, name) ? ivar_get(o, name) : Usual(); }
void put(Object& o, std::string_view name, const Usual& v) {
    if (has_assign(o, name)) ivar_put(o, name, v);
}
// Null stands for "not bound": a missing SERVER member and a value that is no data server look the
// same to the callers.
DataServerPtr server_of(Object& o) { return std::dynamic_pointer_cast<DATASERVER>(get(o, "SERVER").object()); }
FieldSpecPtr fieldspec_of(Object& o) { return std::dynamic_pointer_cast<FIELDSPEC>(get(o, "FIELDSPEC").object()); }
DataServerPtr server_value(const Usual& v) { return v.is_object() ? std::dynamic_pointer_cast<DATASERVER>(v.object()) : nullptr; }

// The framework's controls keep their own modified flag.
bool is_framework_control(const Object& o) {
    // WRITECONTROL__ trusts LMODIFIED for these classes and skips an unmodified one. A control of
    // another class is written on each gather, so a class added here must set the flag itself when
    // its content changes.
    for (const char* cls : {"BASEAPPSLE", "APPMLEDIT", "APPCHECK", "APPRADIO", "APPLISTBOX", "APPBASESPIN", "APPCOMBO"})
        if (is_instance_of(o, cls)) return true;
    return false;
}

// The modified flags go after a read or a write.
void clear_flags(Object& o) {
    // A control may have one flag, both or neither; put() passes over a missing one.
    put(o, "VALUECHANGED", Usual(false));
    put(o, "LMODIFIED", Usual(false));
}

// A value as a single-line edit shows it.
std::string text_of_value(const Usual& v) {
    if (v.is_nil()) return {};
    // Character values may come padded to the field width; the blanks at the end must not show in
    // the edit.
    if (v.is_string()) return RTRIM(v.str());
    // Whole numbers show without decimals, others with two: 12 becomes "12", 12.5 becomes "12.50".
    // ALLTRIM takes off the padding STR may add.
    if (v.is_number()) return ALLTRIM(STR(v.num(), -1, v.num() == static_cast<double>(v.integer()) ? 0 : 2));
    if (v.is_date()) return DTOC(v.date());
    if (v.is_logic()) return v.logic() ? ".T." : ".F.";
    return {};
}

// The empty value of a field type; NIL for an unknown one.
Usual empty_value(const std::string& type) {
    // Memo and character fields share the empty string. READCONTROL__ uses these values for an
    // unbound control that holds NIL.
    if (type == "C" || type == "M") return Usual(std::string());
    if (type == "N") return Usual(0);
    if (type == "D") return Usual(Date());
    if (type == "L") return Usual(false);
    return Usual();
}

// Strings are trimmed and upper-cased before they become a symbol, so " cust " and #CUST name the
// same control. Other types give the null symbol.
Symbol symbol_arg(const Usual& v) {
    if (v.is_symbol()) return v.symbol();
    if (v.is_string() && !v.str().empty()) return Symbol(UPPER(ALLTRIM(v.str())));
    return Symbol();
}

// A server's own move by name, for servers that are not tables.
bool server_move(DATASERVER& s, std::string_view name, const Array& args = {}) {
    // True needs both: the server has taken the message and has answered true. A server without
    // the method therefore reports a failed move.
    Usual r;
    return try_send(s, name, args, &r) && r.logic();
}

} // namespace

// ---- linking

template <class Lib>
Symbol APPFORM<Lib>::control_field_name(Object& control) {
    // The name in the field spec's hyperlabel goes before the control's own, so a control can be
    // named differently from its field. Linking, reading and writing all use this name and so
    // agree on the field.
    if (FieldSpecPtr fs = fieldspec_of(control); fs && fs->HYPERLABEL()) return fs->HYPERLABEL()->NAMESYM();
    return form::namesym_of(control.shared_from_this());
}

// The first control that has the name and an assignable SERVER takes the server and is returned;
// null tells the caller that no control took it. An earlier binding is replaced, unlike in
// link_fields.
template <class Lib>
ObjectPtr APPFORM<Lib>::ASSIGNSERVERTO(const Usual& name, const Usual& server) {
    const Symbol wanted = symbol_arg(name);
    for (const ObjectPtr& c : form_controls()) {
        if (form::namesym_of(c) != wanted || !has_assign(*c, "SERVER")) continue;
        ivar_put(*c, "SERVER", server);
        return c;
    }
    return nullptr;
}

// Binds the controls whose field name the server knows. The result is the form's lasting link
// flag, so a call with a null server just asks whether an earlier call has linked anything.
template <class Lib>
bool APPFORM<Lib>::link_fields(const DataServerPtr& server) {
    // A reference, so that setting it below is remembered by the form and not lost on return.
    bool& linked = field_links_flag();
    if (!server) return linked;
    std::vector<ObjectPtr> list = form_controls();
    if (list.empty()) {
        // The data window lays out controls for the fields; they are linked below.
        autolayout_hook();
        // The list is read again because the layout may have added controls since the first
        // reading.
        list = form_controls();
        linked = true;
    }
    for (const ObjectPtr& c : list) {
        if (!has_assign(*c, "SERVER")) continue;
        const long pos = server->FIELDPOS(Usual(control_field_name(*c).name()));
        // FIELDPOS counts from 1, and 0 means the server has no such field. A control that already
        // has a server keeps it, so linking a second server reaches the controls still free.
        if (pos > 0 && !server_of(*c)) {
            send(*c, "LINKDF", {Usual(server), Usual(pos)});
            linked = true;
        }
    }
    // The form registers for the server's notifications once something is linked. While no shared
    // pointer owns the form yet, as during construction, lock() gives null and the registration is
    // left out.
    if (linked)
        if (ObjectPtr self = this->weak_from_this().lock()) server->REGISTERCLIENT(self);
    return linked;
}

// ---- scatter

template <class Lib>
void APPFORM<Lib>::refresh_grids() {
    if (!ATBROWSERS) return;
    // The loop runs over a copy, because a refresh can run code that changes the form's list of
    // grids and would upset the iteration.
    const Array grids = *ATBROWSERS;
    for (const Usual& g : grids)
        if (g.is_object() && g.object()) send(*g.object(), "REFRESHALL", {Usual(true)});
}

// Brings the current record into the controls. A control's own __SCATTER goes before the general
// READCONTROL__; the grids follow once the controls are filled.
template <class Lib>
void APPFORM<Lib>::scatter_controls() {
    for (const ObjectPtr& c : form_controls()) {
        if (has_method(*c, "__SCATTER")) send(*c, "__SCATTER");
        else READCONTROL__(c);
    }
    refresh_grids();
}

// Moves one field into one control, picking the member to assign by the control's class. The
// modified flags are cleared at the end, so that the value just read does not count as user input.
template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::READCONTROL__(const ObjectPtr& control) {
    if (!control) return *this;
    Object& c = *control;
    const FieldSpecPtr fs = fieldspec_of(c);
    const DataServerPtr server = server_of(c);
    if (!server) {
        // An unbound control gets the empty value of its field type in place of NIL; a value it
        // already holds stays.
        if (fs && get(c, "VALUE").is_nil()) put(c, "VALUE", empty_value(fs->TYPE()));
    } else {
        const Usual value = server->FIELDGET(Usual(control_field_name(c).name()));
        // The class tests run in order and the first match decides. A single-line edit takes
        // formatted text, the other two branches the raw field value.
        if (is_instance_of(c, "BASEAPPSLE")) put(c, "__VALUE", value);
        else if (is_instance_of(c, "SINGLELINEEDIT")) put(c, "TEXTVALUE", Usual(text_of_value(value)));
        else put(c, "VALUE", value);
    }
    clear_flags(c);
    return *this;
}

// ---- validation

template <class Lib>
bool APPFORM<Lib>::PERFORMVALIDATIONS(const Usual& strict) {
    // A missing or non-logical argument means strict, that is, with messages.
    const bool strict_flag = strict.is_logic() ? strict.logic() : true;
    for (const ObjectPtr& o : form_controls()) {
        const FieldSpecPtr fs = fieldspec_of(*o);
        auto* control = dynamic_cast<CONTROL*>(o.get());
        // A control without a field spec has no rule to check and passes.
        if (!fs || !control) continue;
        bool flag = strict_flag;
        // The control's own setting overrides the argument both ways: it can silence a strict
        // check or give messages in a quiet one.
        if (const Usual own = get(*o, "DEFAULTERRORMSG"); own.is_logic()) flag = own.logic();
        // The first failure ends the loop, so the user deals with one control at a time and later
        // controls are not checked in this call.
        if (VALIDATEBYFIELDSPEC(*control, flag)) continue;
        // Without messages OSTATUS keeps what it held before; the caller then learns of the
        // failure from the result and the focus alone.
        if (flag) {
            const HyperLabelPtr status = fs->STATUS();
            const std::string invalid = FRAMEWORKMESSAGE(10);
            // The field spec's status describes the failure when there is one. Otherwise the text
            // is made of the caption and the general message, as in "Name: " followed by that
            // message.
            const std::string text = status ? status->DESCRIPTION() : control->CAPTION() + ": " + invalid;
            FRAMEWORKMESSAGEBOX(control->owner(), invalid, text);
            if (!is_dialog()) OLASTCTRL = o;
            control->SETFOCUS();
            // The form gets its own copy of the status, so a later validation that changes the
            // field spec's hyperlabel does not alter it.
            OSTATUS = status ? std::make_shared<kv::HYPERLABEL>(*status)
                             : std::make_shared<kv::HYPERLABEL>(control->NAMESYM(), invalid, text);
        }
        control->SETFOCUS();
        return false;
    }
    // A full pass clears the status that an earlier failed one has left.
    OSTATUS = nullptr;
    return true;
}

// ---- gather

template <class Lib>
bool APPFORM<Lib>::WRITECONTROL__(const ObjectPtr& control) {
    if (!control) return true;
    Object& c = *control;
    const DataServerPtr server = server_of(c);
    if (!server) return true;
    // An untouched framework control is not written, so its field keeps the server's value.
    if (is_framework_control(c) && !get(c, "LMODIFIED").logic()) return true;
    const Usual field(control_field_name(c).name());
    const FieldSpecPtr fs = fieldspec_of(c);
    // Without a field spec there is no type to convert text to, so VALUE goes to the field as it
    // is.
    if (!fs) {
        server->FIELDPUT(field, get(c, "VALUE"));
        return true;
    }
    Usual value;
    // List boxes, spinners and combo boxes hold a typed value. The others are read as edited text
    // and converted by the field's type and decimals.
    if (is_instance_of(c, "APPLISTBOX") || is_instance_of(c, "APPBASESPIN") || is_instance_of(c, "APPCOMBO"))
        value = get(c, "VALUE");
    else
        value = field_value_of_text(get(c, "TEXTVALUE").str(), fs->TYPE(), fs->DECIMALS());
    server->FIELDPUT(field, value);
    if (is_instance_of(c, "APPBASESPIN") && has_method(c, "__SET2BUFFER")) send(c, "__SET2BUFFER");
    clear_flags(c);
    return true;
}

// Works in fixed steps: lock the existing records, append where a table stands at its end, write
// the controls, commit, unlock. Until the writing starts a failure goes through give_up(); after
// that it just makes the result false and the remaining steps still run.
template <class Lib>
bool APPFORM<Lib>::gather_controls() {
    if (has_method(*this, "WRITETOSERVER")) {
        const Usual go = send(*this, "WRITETOSERVER");
        // The form's own WRITETOSERVER can hold back the general write. Any answer but true, NIL
        // included, ends here, and the gather counts as successful.
        if (!(go.is_logic() && go.logic())) return true;
    }
    // The record number is kept with the server, because the table may stand on another record by
    // the time the lock is released.
    struct Lock {
        std::shared_ptr<DBSERVER> server;
        long recno;
    };
    std::vector<Lock> locks;
    // Holds each server once, for the commit. The list named bound below can hold a table several
    // times, once for each control on it.
    std::vector<DataServerPtr> servers;
    std::vector<std::shared_ptr<DBSERVER>> appended;
    auto lock = [&locks](const std::shared_ptr<DBSERVER>& s) {
        // A lock that was there before the gather is not put on the list, so release() does not
        // take it from whoever set it.
        if (ISRECORDLOCKED(*s)) return true;
        if (!LOCKRECORDWITHRETRY(*s, true, false)) return false;
        locks.push_back({s, s->RECNO()});
        return true;
    };
    auto release = [&locks] {
        for (const Lock& l : locks) l.server->UNLOCK(Usual(l.recno));
    };
    // Nothing may stay of a gather that writes nothing: no appended record, no pending append.
    auto give_up = [&] {
        // Runs before release(), while the locks taken here are still held. A buffered server
        // drops its pending append; for another table the new record exists already and is marked
        // deleted.
        for (const auto& s : appended) {
            if (auto* buffered = dynamic_cast<MYDBSERVER*>(s.get())) buffered->CANCEL();
            else s->DELETE_();
        }
        release();
        return false;
    };

    // The form's own server comes first and is committed even when no control is bound to it.
    if (const DataServerPtr own = form_server()) {
        if (auto db = std::dynamic_pointer_cast<DBSERVER>(own); db && !lock(db)) return give_up();
        servers.push_back(own);
    }
    const std::vector<ObjectPtr> list = form_controls();
    std::vector<std::shared_ptr<DBSERVER>> bound;
    for (const ObjectPtr& c : list) {
        const DataServerPtr s = server_of(*c);
        if (!s) continue;
        // Several controls usually share one server; the search keeps it from being committed once
        // for each of them.
        if (std::find(servers.begin(), servers.end(), s) == servers.end()) servers.push_back(s);
        if (auto db = std::dynamic_pointer_cast<DBSERVER>(s)) bound.push_back(db);
    }
    // The records that exist are locked first, so that a refused lock leaves no new record behind.
    for (const auto& db : bound)
        if (!db->EOF_() && !lock(db)) return give_up();
    for (const auto& db : bound) {
        // With three controls on one table at its end, the first round appends; the table then
        // stands on the new record, and the other two rounds pass over it.
        if (!db->EOF_()) continue;
        if (!db->APPEND()) return give_up();
        // Noted before the lock is tried, so that a refused lock still lets give_up() take the new
        // record back.
        appended.push_back(db);
        if (!lock(db)) return give_up();
    }

    // From here on nothing is taken back: a refusal is remembered and the other controls are still
    // written.
    bool result = true;
    for (const ObjectPtr& c : list) {
        if (has_method(*c, "__GATHER")) {
            const Usual r = send(*c, "__GATHER");
            // Only a logical false is a refusal; a __GATHER that returns NIL counts as done.
            if (r.is_logic() && !r.logic()) result = false;
        } else {
            WRITECONTROL__(c);
        }
    }
    refresh_grids();
    // A refused commit does not stop the loop, so the other servers still get theirs.
    for (const DataServerPtr& s : servers) {
        bool committed = true;
        if (auto db = std::dynamic_pointer_cast<DBSERVER>(s)) committed = db->COMMIT();
        else if (has_method(*s, "COMMIT")) committed = send(*s, "COMMIT").logic();
        if (!committed) result = false;
    }
    // The locks last through the commits, so that no other user can change a record between
    // writing and committing.
    release();
    return result;
}

// ---- undo

template <class Lib>
void APPFORM<Lib>::undo_controls() {
    std::vector<DataServerPtr> servers;
    const std::vector<ObjectPtr> list = form_controls();
    for (const ObjectPtr& c : list)
        if (const DataServerPtr s = server_of(*c); s && std::find(servers.begin(), servers.end(), s) == servers.end())
            servers.push_back(s);
    // Every server is silenced before the first one is refreshed. Otherwise the first refresh
    // would notify the form while the other servers still hold their edited values.
    for (const DataServerPtr& s : servers) s->SUSPENDNOTIFICATION();
    for (const DataServerPtr& s : servers) {
        if (auto db = std::dynamic_pointer_cast<DBSERVER>(s)) db->REFRESH();
        else if (has_method(*s, "REFRESH")) send(*s, "REFRESH");
    }
    for (const DataServerPtr& s : servers) s->RESETNOTIFICATION();
    // The controls come last, when the servers already hold the refreshed values.
    for (const ObjectPtr& c : list)
        if (has_method(*c, "UNDO")) send(*c, "UNDO");
}

// ---- condition

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::BROWSEWHILE(const Usual& top, const Usual& bottom, const Usual& while_block) {
    if (!std::dynamic_pointer_cast<DBSERVER>(form_server())) return *this;
    if (!ACONDITION.is_array() || !ACONDITION.array()) ACONDITION = Usual(default_condition());
    Array& c = *ACONDITION.array();
    // The condition array is {top, bottom, while block, for block}. A shorter one is filled up to
    // four elements so that the indexes below are valid; elements beyond these stay.
    c.resize(std::max<std::size_t>(c.size(), 4));
    c[0] = top;
    c[1] = bottom;
    c[2] = while_block;
    return *this;
}

// Sets the fourth element alone, so it combines with an earlier BROWSEWHILE in either order.
template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::BROWSEFOR(const Usual& for_block) {
    if (!std::dynamic_pointer_cast<DBSERVER>(form_server())) return *this;
    if (!ACONDITION.is_array() || !ACONDITION.array()) ACONDITION = Usual(default_condition());
    Array& c = *ACONDITION.array();
    c.resize(std::max<std::size_t>(c.size(), 4));
    c[3] = for_block;
    return *this;
}

// A grid's condition goes before the form's. The form's own moves and key methods below go by
// ACONDITION whether there is a grid or not.
template <class Lib>
Usual APPFORM<Lib>::DBCONDITION() const {
    if (const ObjectPtr grid = OTBROWSE()) return get(*grid, "DBCONDITION");
    return ACONDITION;
}

namespace {
// Nested arrays are copied, blocks and objects shared.
Usual deep_copy(const Usual& v) {
    // For {1, {2, 3}} both the outer and the inner array are new, so changing an element on one
    // side does not show on the other.
    if (!v.is_array() || !v.array()) return v;
    Array out;
    for (const Usual& e : *v.array()) out.push_back(deep_copy(e));
    return Usual(std::move(out));
}
} // namespace

// Takes a copy because BROWSEWHILE and BROWSEFOR change the array in place, which would otherwise
// reach the caller's array. NIL is ignored and so does not remove a condition.
template <class Lib>
void APPFORM<Lib>::DBCONDITION(const Usual& condition) {
    if (condition.is_array()) ACONDITION = deep_copy(condition);
}

// Element 0 of the condition array, the top bound BROWSEWHILE stores.
template <class Lib>
Usual APPFORM<Lib>::GETTOPKEY() {
    return condition_key(ACONDITION, 0, self_value());
}

// Element 1, the bottom bound.
template <class Lib>
Usual APPFORM<Lib>::GETBOTTOMKEY() {
    return condition_key(ACONDITION, 1, self_value());
}

template <class Lib>
bool APPFORM<Lib>::INCONDITION(const Usual& selector) {
    return condition_holds(ACONDITION, selector, self_value());
}

// The whole body of a move: every path returns, so nothing may follow it in a method. Tables move
// through ScopedMoves within the condition, other servers by message and without it. ARGS can hold
// one element at most, since the preprocessor would split a braced list at its comma.
#define KV_FORM_MOVE(CALL, NAME, ARGS)                                                \
    const DataServerPtr server = form_server();                                         \
    if (!server) return false;                                                          \
    if (auto db = std::dynamic_pointer_cast<DBSERVER>(server)) {                        \
        ScopedMoves moves(*db, ACONDITION, self_value());                               \
        return moves.CALL;                                                              \
    }                                                                                   \
    return server_move(*server, NAME, ARGS);

template <class Lib>
bool APPFORM<Lib>::GOTOP() {
    KV_FORM_MOVE(GOTOP(), "GOTOP", {})
}

template <class Lib>
bool APPFORM<Lib>::GOBOTTOM() {
    KV_FORM_MOVE(GOBOTTOM(), "GOBOTTOM", {})
}

template <class Lib>
bool APPFORM<Lib>::GOTO(const Usual& recno) {
    KV_FORM_MOVE(GOTO(static_cast<long>(recno.integer())), "GOTO", {recno})
}

// SKIP without a number moves one record on; a negative count goes through unchanged.
template <class Lib>
bool APPFORM<Lib>::SKIP(const Usual& count) {
    const long n = count.is_number() ? static_cast<long>(count.integer()) : 1;
    KV_FORM_MOVE(SKIP(n), "SKIP", {Usual(n)})
}

// Servers that are not tables are asked for a plain SKIP, here by 1 and in SKIPPREVIOUS by -1, so
// they need no methods of their own for single steps.
template <class Lib>
bool APPFORM<Lib>::SKIPNEXT() {
    KV_FORM_MOVE(SKIPNEXT(), "SKIP", {Usual(1)})
}

template <class Lib>
bool APPFORM<Lib>::SKIPPREVIOUS() {
    KV_FORM_MOVE(SKIPPREVIOUS(), "SKIP", {Usual(-1)})
}

#undef KV_FORM_MOVE

// ---- data containers

template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::ADDDBCONTAINER(const Usual& name, const Usual& server, const Usual& close) {
    // A row is {name, server, close flag}, and the flag is true unless a logical value says
    // otherwise. With no list the call does nothing, which is the state CLOSEDBCONTAINER leaves
    // after closing everything.
    if (!server.is_object() || !ADBCONTAINERS) return *this;
    ADBCONTAINERS->push_back(Usual(Array{name, server, Usual(close.is_logic() ? close.logic() : true)}));
    return *this;
}

// With a symbol the first row of that name is closed and removed, whatever its close flag says.
// With anything else the rows flagged for closing are closed and the whole list is dropped.
template <class Lib>
void APPFORM<Lib>::CLOSEDBCONTAINER(const Usual& name) {
    if (!ADBCONTAINERS) return;
    Array& rows = *ADBCONTAINERS;
    auto row_at = [&rows](std::size_t i) -> const Array& { return *rows[i].array(); };
    if (name.is_symbol()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].is_array() || row_at(i).empty() || !(row_at(i)[0] == Usual(name.symbol()))) continue;
            // The server is closed before the row is erased, as the row is read from the list
            // itself.
            if (const DataServerPtr s = server_value(row_at(i).size() > 1 ? row_at(i)[1] : Usual())) s->CLOSE();
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        // An unknown name ends here and must not fall through to closing the whole list.
        return;
    }
    const DataServerPtr own = form_server();
    // Closing a server can notify its clients and so reach this list again; the loop runs over a
    // copy.
    const Array copy = rows;
    for (const Usual& r : copy) {
        if (!r.is_array() || r.array()->size() < 3) continue;
        const Array& row = *r.array();
        const DataServerPtr s = server_value(row[1]);
        if (!s || !row[2].logic()) continue;
        // The data window closes its own server only when it may; the dialog never here.
        if (s == own && (is_dialog() || !LDBCLOSE)) continue;
        s->CLOSE();
    }
    ADBCONTAINERS = nullptr;
}

// Takes over another form's containers. The close flag defaults to false here, unlike in
// ADDDBCONTAINER, so the source form stays in charge of closing its servers.
template <class Lib>
APPFORM<Lib>& APPFORM<Lib>::COPYDBCONTAINER(const Usual& source, const Usual& close) {
    const ObjectPtr src = source.is_object() ? source.object() : nullptr;
    if (!src || !has_method(*src, "GETDBCONTAINER")) return *this;
    const Usual list = send(*src, "GETDBCONTAINER");
    const bool flag = close.is_logic() && close.logic();
    auto rows = std::make_shared<Array>();
    if (list.is_array() && list.array())
        for (const Usual& r : *list.array()) {
            if (!r.is_array() || !r.array()) continue;
            // The row is copied before its flag is set: {#CUST, server, true} stays so in the
            // source and becomes {#CUST, server, false} here.
            Array row = *r.array();
            row.resize(std::max<std::size_t>(row.size(), 3));
            row[2] = Usual(flag);
            rows->push_back(Usual(std::move(row)));
        }
    // Replaces the former list without closing its servers, even when the source had no rows.
    ADBCONTAINERS = rows;
    return *this;
}

// Without a symbol the caller gets the live list, not a copy, and changes to it reach the form.
// With one, the server of the first row of that name, or NIL.
template <class Lib>
Usual APPFORM<Lib>::GETDBCONTAINER(const Usual& name) const {
    if (!name.is_symbol()) return ADBCONTAINERS ? Usual(ADBCONTAINERS) : Usual();
    if (!ADBCONTAINERS) return Usual();
    for (const Usual& r : *ADBCONTAINERS)
        if (r.is_array() && r.array()->size() > 1 && (*r.array())[0] == Usual(name.symbol())) return (*r.array())[1];
    return Usual();
}

// The members above for both twins (the class itself is instantiated with the rest of APPFORM).
#define KV_FORM_DATA_MEMBERS(L)                                                                        \
    template Symbol APPFORM<L>::control_field_name(Object&);                                           \
    template ObjectPtr APPFORM<L>::ASSIGNSERVERTO(const Usual&, const Usual&);                         \
    template bool APPFORM<L>::link_fields(const DataServerPtr&);                                       \
    template void APPFORM<L>::refresh_grids();                                                         \
    template void APPFORM<L>::scatter_controls();                                                      \
    template APPFORM<L>& APPFORM<L>::READCONTROL__(const ObjectPtr&);                                  \
    template bool APPFORM<L>::PERFORMVALIDATIONS(const Usual&);                                        \
    template bool APPFORM<L>::WRITECONTROL__(const ObjectPtr&);                                        \
    template bool APPFORM<L>::gather_controls();                                                       \
    template void APPFORM<L>::undo_controls();                                                         \
    template APPFORM<L>& APPFORM<L>::BROWSEWHILE(const Usual&, const Usual&, const Usual&);            \
    template APPFORM<L>& APPFORM<L>::BROWSEFOR(const Usual&);                                          \
    template Usual APPFORM<L>::DBCONDITION() const;                                                    \
    template void APPFORM<L>::DBCONDITION(const Usual&);                                               \
    template Usual APPFORM<L>::GETTOPKEY();                                                            \
    template Usual APPFORM<L>::GETBOTTOMKEY();                                                         \
    template bool APPFORM<L>::INCONDITION(const Usual&);                                               \
    template bool APPFORM<L>::GOTOP();                                                                 \
    template bool APPFORM<L>::GOBOTTOM();                                                              \
    template bool APPFORM<L>::GOTO(const Usual&);                                                      \
    template bool APPFORM<L>::SKIP(const Usual&);                                                      \
    template bool APPFORM<L>::SKIPNEXT();                                                              \
    template bool APPFORM<L>::SKIPPREVIOUS();                                                          \
    template APPFORM<L>& APPFORM<L>::ADDDBCONTAINER(const Usual&, const Usual&, const Usual&);         \
    template void APPFORM<L>::CLOSEDBCONTAINER(const Usual&);                                          \
    template APPFORM<L>& APPFORM<L>::COPYDBCONTAINER(const Usual&, const Usual&);                      \
    template Usual APPFORM<L>::GETDBCONTAINER(const Usual&) const;

// The templates are defined in this source file, so other sources can link to them only through
// these instantiations. A new member needs a line in the macro, or its callers fail to link.
KV_FORM_DATA_MEMBERS(DATAWINDOW)
KV_FORM_DATA_MEMBERS(DIALOGWINDOW)

} // namespace kv
