/*
 * Shows help topics kept as records of a table, or leaves them to the base class when the source
 * is a help file. The constructor only notes which source was given; a table named by dictionary
 * or file is opened by the first SHOW that needs it. SHOW then seeks the key, may append a new
 * topic, hands the text to the memo editor and writes it back if it was changed. The two functions
 * for locked writes at the end do the record work and can be used on any server. Registration
 * makes the class available by name to the runtime.
 */
#include "framework/apphelpdisplay.h"

#include <mutex>

#include "forms/fwfunctions.h"
#include "framework/frameworkhooks.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// An empty string or a value of another type gives the default Symbol.
Symbol as_symbol(const Usual& v) {
    if (v.is_symbol()) return v.symbol();
    if (v.is_string() && !v.str().empty()) return Symbol(v.str());
    return Symbol();
}

// Elements that are no array or have fewer than two entries are skipped. Neither locks nor
// commits: both callers take the lock before and commit after.
void put_fields(DBSERVER& server, const Array& fields) {
    for (const Usual& pair : fields) {
        if (!pair.is_array() || pair.array()->size() < 2) continue;
        server.FIELDPUT((*pair.array())[0], (*pair.array())[1]);
    }
}

} // namespace

// Runs while the base class is being built, before any member exists, so it must work from its
// argument alone. A table source gives the base an empty file name.
std::string APPHELPDISPLAY::library_file(const Usual& source) {
    if (source.is_array() || source.as<DBSERVER>()) return {};
    return source.is_string() ? source.str() : std::string();
}

APPHELPDISPLAY::APPHELPDISPLAY(const Usual& source, const Usual& key_field, const Usual& text_field,
                               const Usual& editable)
    : HELPDISPLAY(library_file(source)) {
    if (source.is_array()) {
        const Array& a = *source.array();
        // Too short to name a source: the constructor ends here, before the fields, the editable
        // switch and the captions are set.
        if (a.size() < 2) return;
        // An object in first place is a dictionary and the second element an alias in it;
        // otherwise the two are the table file and the index file.
        if (a[0].is_object()) {
            dictionary_ = a[0].object();
            alias_ = as_symbol(a[1]);
        } else {
            table_file_ = a[0].is_string() ? a[0].str() : std::string();
            index_file_ = a[1].is_string() ? a[1].str() : std::string();
        }
        key_field_ = as_symbol(key_field);
        text_field_ = as_symbol(text_field);
    } else if (auto server = source.as<DBSERVER>()) {
        // A server handed in is shared, and SHOW leaves it open, but DESTROY closes it as it does
        // one opened here.
        server_ = server;
        key_field_ = as_symbol(key_field);
        text_field_ = as_symbol(text_field);
    } else {
        file_mode_ = true;
    }
    if (editable.is_logic()) editable_ = editable.logic();
    captions_ = STDMEMOBUTTON();
    // Fixes the list at four captions, which is also the limit BUTTONCAPTION works to.
    captions_.resize(4);
}

APPHELPDISPLAY::~APPHELPDISPLAY() = default;

// Replaces captions by position. An empty string or another type keeps the present one, so {"",
// "Store"} changes only the second.
void APPHELPDISPLAY::BUTTONCAPTION(const Array& captions) {
    for (std::size_t i = 0; i < captions.size() && i < captions_.size(); ++i)
        if (captions[i].is_string() && !captions[i].str().empty()) captions_[i] = captions[i].str();
}

void APPHELPDISPLAY::DESTROY() {
    if (server_) {
        server_->CLOSE();
        server_.reset();
    }
    HELPDISPLAY::DESTROY();
}

// Opens the help table for a request. False when there is no source or the
// open failed; a failed open breaks out to the raiser's guarded scope when
// there is one.
bool APPHELPDISPLAY::open_server() {
    // Held locally until it proves usable, so server_ is not set to one that failed to open.
    std::shared_ptr<DBSERVER> server;
    try {
        // A dictionary takes precedence over file names.
        if (dictionary_) server = OPENDICSERVER(dictionary_, alias_);
        else if (!table_file_.empty()) {
            server = OPENDBSERVER(table_file_, Usual(false), Usual(false));
            // The index file is set only when the opened table has no order active yet.
            if (server && server->INDEXORD() == 0 && !index_file_.empty()) server->SETINDEX(Usual(index_file_));
        } else {
            return false;
        }
    } catch (const BreakException&) {
        // Passed on only if a guarded scope exists to take it; otherwise the failure becomes a
        // plain FALSE.
        if (can_break()) throw;
        return false;
    }
    if (!server || !server->USED()) {
        if (can_break()) throw BreakException{};
        return false;
    }
    server_ = server;
    return true;
}

APPHELPDISPLAY& APPHELPDISPLAY::SHOW(const Usual& key_value) {
    // A request that arrives while a topic is on display is dropped.
    if (busy_) return *this;
    std::string key = key_value.is_symbol() ? key_value.symbol().name()
                      : key_value.is_string() ? key_value.str() : std::string();
    // Keys are sought and stored in upper case, so a topic whose key is in lower case would not be
    // found by an exact seek.
    key = UPPER(key);
    if (file_mode_) {
        HELPDISPLAY::SHOW(key);
        return *this;
    }
    // Only table mode refuses an empty key; in file mode the base class has already received it.
    if (key.empty()) return *this;
    bool opened_here = false;
    if (!server_) {
        if (!open_server()) return *this;
        opened_here = true;
    }
    busy_ = true;
    // Clears the flag on every way out, exceptions included. Without it one early return would
    // block all later requests.
    struct Done {
        APPHELPDISPLAY& d;
        ~Done() { d.busy_ = false; }
    } done{*this};
    // A reference of its own keeps the server object alive if DESTROY resets server_ while a box
    // or the editor is open.
    std::shared_ptr<DBSERVER> server = server_;

    if (!server->SEEK(Usual(key))) {
        // A reader gets the message only; the offer to create a topic is for editable help.
        if (!editable_) {
            ERRORMSG(nullptr, FRAMEWORKMESSAGE(30));
            return *this;
        }
        FRAMEWORKBEEP();
        if (message_box(nullptr, FRAMEWORKMESSAGE(28), FRAMEWORKMESSAGE(29), MB_ICONINFORMATION | MB_YESNO) !=
            BOXREPLY_YES)
            return *this;
        // A topic is only shown for a record that holds its key.
        if (!APPENDFIELDSLOCKED(*server, Array{Usual(Array{Usual(key_field_), Usual(key)})}, false)) return *this;
    }
    // Reads the current record, the one found or the one just appended. A value that is no string
    // is shown as empty text.
    const Usual stored = server->FIELDGET(Usual(text_field_));
    bool changed = false;
    const std::string text = MEMOEDIT(nullptr, FRAMEWORKMESSAGE(39) + key, stored.is_string() ? stored.str() : std::string(),
                                      editable_, changed, captions_);
    // An unchanged text is not written, so merely reading a topic takes no record lock.
    if (changed) WRITEFIELDSLOCKED(*server, Array{Usual(Array{Usual(text_field_), Usual(text)})});
    // Closes only what this call opened. The comparison skips this when DESTROY has already closed
    // and released the server.
    if (opened_here && server_ == server) {
        server->CLOSE();
        server_.reset();
    }
    return *this;
}

// Appends a record and fills it, with the lock released at the end. With ask the user must first
// agree to the new record.
bool APPENDFIELDSLOCKED(DBSERVER& server, const Array& fields, bool ask) {
    if (!APPENDRECORDLOCKED(server, ask)) return false;
    // APPENDRECORDLOCKED does not report whether its lock was granted, so it is checked here
    // before the fields are written.
    if (!ISRECORDLOCKED(server) && !LOCKRECORDWITHRETRY(server, true, false)) return false;
    put_fields(server, fields);
    server.COMMIT();
    // The appended record, not the number that was current before the
    // append: another user may have appended in between.
    server.UNLOCK(Usual(server.RECNO()));
    return true;
}

// At end of file a record is appended; otherwise the current one is written. A lock that was there
// before belongs to the caller and is left in place.
bool WRITEFIELDSLOCKED(DBSERVER& server, const Array& fields) {
    const long recno = server.RECNO();
    const bool at_end = server.EOF_();
    bool unlock = false;
    if (at_end) {
        if (!APPENDRECORDLOCKED(server, false)) return false;
        unlock = true;
    } else if (!ISRECORDLOCKED(server)) {
        if (!LOCKRECORDWITHRETRY(server, true, false)) return false;
        unlock = true;
    }
    put_fields(server, fields);
    server.COMMIT();
    // At end of file recno names no record, so the number is read again after the append.
    if (unlock) server.UNLOCK(Usual(at_end ? server.RECNO() : recno));
    return true;
}

void register_framework_help_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The base class comes first because the definition below names HELPDISPLAY as its parent.
        register_help_classes();
        define_class("APPHELPDISPLAY", "HELPDISPLAY")
            .factory([](const Array& a) {
                // Missing arguments become NIL, so the constructor can be called with fewer than
                // four.
                auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : Usual(); };
                return std::make_shared<APPHELPDISPLAY>(arg(0), arg(1), arg(2), arg(3));
            })
            .method<APPHELPDISPLAY>("SHOW", [](APPHELPDISPLAY& h, const Array& a) {
                h.SHOW(a.empty() ? Usual() : a[0]);
                return Usual(h.shared_from_this());
            })
            .method<APPHELPDISPLAY>("DESTROY", [](APPHELPDISPLAY& h, const Array&) {
                h.DESTROY();
                return Usual(h.shared_from_this());
            })
            .access<APPHELPDISPLAY>("HELPSERVER", [](APPHELPDISPLAY& h, const Array&) {
                // Without an open server the answer is NIL and not a null object.
                return h.HELPSERVER() ? Usual(h.HELPSERVER()) : Usual();
            })
            .assign<APPHELPDISPLAY>("BUTTONCAPTION", [](APPHELPDISPLAY& h, const Array& a) {
                if (!a.empty() && a[0].is_array()) h.BUTTONCAPTION(*a[0].array());
            });
    });
}

} // namespace kv
