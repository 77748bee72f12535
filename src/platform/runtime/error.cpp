/*
 * Passes runtime errors to one installed handler and builds the German texts shown for them.
 * raise_error is the central path: the handler's answer becomes the result of the failed
 * operation, and without a handler the error either yields a default or is thrown. Counters track
 * running handlers and nested guarded sections, so other code can ask whether a break would be
 * caught. The text functions turn error codes into cp1252 words and replace work-file names with
 * the user's own.
 */
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"

#include <atomic>

#include "platform/runtime/cp1252.h"

namespace kv {

namespace {
// Atomic, so that disk-full reports from several threads are all counted.
std::atomic<unsigned long> g_disk_full{0};
// Built on first use, which makes it available to static initialisers. An empty function means
// that no handler is installed.
ErrorHandler& handler_slot() { static ErrorHandler h; return h; }
int g_guard_depth = 0;
int g_callouts = 0;
} // namespace

// Counts scopes instead of setting a flag, since a handler may itself raise an error and run a
// second one inside the first.
CalloutScope::CalloutScope() { ++g_callouts; }
CalloutScope::~CalloutScope() { --g_callouts; }
int callouts_running() { return g_callouts; }

void set_error_handler(ErrorHandler h) { handler_slot() = std::move(h); }
const ErrorHandler& error_handler() { return handler_slot(); }

const char* UnhandledError::what() const noexcept {
    // The error pointer may be null; the fixed text covers that case.
    return error ? error->DESCRIPTION.c_str() : "runtime error";
}

Usual raise_error(const ErrorPtr& e) {
    if (const auto& h = handler_slot()) {
        // The scope lasts until the handler returns or throws, so callouts_running is above zero
        // throughout and drops back on either way out.
        CalloutScope handling;
        return h(e);
    }
    // Without a handler an error that allows a default result gets it;
    // any other error is an exception for the caller.
    if (e->CANDEFAULT) return Usual(false);
    throw UnhandledError(e);
}

bool raise_wants_retry(const ErrorPtr& e) {
    Usual r = raise_error(e);
    // Only a logical true means retry; an answer of another type counts as no. Without a handler,
    // an error that allows a default gives false, which keeps a retry loop from running forever,
    // and any other error is thrown from here.
    return r.is_logic() && r.logic();
}

GuardedScope::GuardedScope() { ++g_guard_depth; }
GuardedScope::~GuardedScope() { --g_guard_depth; }
bool can_break() { return g_guard_depth > 0; }

bool guarded(const std::function<void()>& fn, ErrorPtr* broken) {
    // Raises the depth before fn runs, so can_break is true inside it. The destructor lowers it
    // again even when an exception other than BreakException passes through.
    GuardedScope scope;
    try {
        fn();
        return true;
    } catch (const BreakException& b) {
        // Written only on a break; after a normal run the caller's pointer keeps its old value.
        if (broken) *broken = b.error;
        return false;
    }
}

// A command's work file is named as the user's file it stands for: the staged
// "~kv<n>NAME" (and the laid-aside "~kvalt<n>NAME", an earlier version's
// "~kvoldNAME") as NAME, a copy's "NAME.~kv" as NAME.
std::string user_file_names(std::string t) {
    auto starts_component = [&](std::size_t at) {
        // The blank is included so that names inside a sentence are found, not just those at the
        // start or after a folder.
        return at == 0 || t[at - 1] == '/' || t[at - 1] == '\\' || t[at - 1] == ' ';
    };
    // Each round either shortens the text or moves past the match, so the loop ends.
    for (std::size_t at = t.find("~kv"); at != std::string::npos; at = t.find("~kv", at)) {
        if (at > 0 && t[at - 1] == '.') {
            // Removes the dot and "~kv" together: in "KUNDEN.~kv" the match is at 7, and four
            // characters go from 6 on. Stepping back by one resumes the search where the text
            // closed up.
            t.erase(at - 1, 4);
            --at;
        } else if (starts_component(at)) {
            // "~kv", the laid-aside "alt" (or an earlier version's "old"), and the command's number.
            std::size_t end = at + 3;
            // "~kv12KUNDEN.DBF" has no such word, so end moves from 3 to 5 over the digits and
            // "KUNDEN.DBF" remains. With "~kvalt7NAME" it moves to 6 and then 7. At the end of the
            // text, end equals the size, a position compare still accepts.
            if (t.compare(end, 3, "old") == 0 || t.compare(end, 3, "alt") == 0) end += 3;
            while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
            t.erase(at, end - at);
        } else {
            // Inside a longer name the marker belongs to the name and stays; without this step the
            // same match would be found again.
            at += 3;
        }
    }
    return t;
}

std::string error_words(const Error& e) {
    // For the operation "PLACE" the description is passed on unchanged, work-file names included.
    return e.OPERATION == "PLACE" ? e.DESCRIPTION : user_file_names(e.DESCRIPTION);
}

std::string error_line(const Error& e) {
    std::string t = error_words(e);
    // The file name and the system's text are added only when present. "Lesefehler" with the file
    // "~kv3KUNDEN.DBF" and code 0 becomes "Lesefehler (KUNDEN.DBF)".
    if (!e.FILENAME.empty()) t += " (" + user_file_names(e.FILENAME) + ")";
    if (e.OSCODE != 0) t += ": " + oscode_text(e.OSCODE);
    return t;
}

// Texts with umlauts need the _cp suffix, because the source is UTF-8 and the program's text is
// cp1252; plain literals are enough for ASCII.
std::string gencode_text(long g) {
    switch (g) {
    case EG_ARG: return "Argumentfehler";
    case EG_BOUND: return "Bereichsfehler";
    case EG_STROVERFLOW: return "Zeichenkettenüberlauf"_cp;
    case EG_NUMOVERFLOW: return "Numerischer Überlauf"_cp;
    case EG_ZERODIV: return "Division durch Null";
    case EG_NUMERR: return "Numerischer Fehler";
    case EG_SYNTAX: return "Syntaxfehler";
    case EG_COMPLEXITY: return "Ausdruck zu komplex";
    case EG_MEM: return "Speichermangel";
    case EG_NOFUNC: return "Unbekannte Funktion";
    case EG_NOMETHOD: return "Methode nicht vorhanden";
    case EG_NOVAR: return "Variable nicht vorhanden";
    case EG_NOALIAS: return "Alias nicht vorhanden";
    case EG_NOVARMETHOD: return "Zugriff nicht vorhanden";
    case EG_CREATE: return "Fehler beim Anlegen";
    case EG_OPEN: return "Fehler beim Öffnen"_cp;
    case EG_CLOSE: return "Fehler beim Schließen"_cp;
    case EG_READ: return "Lesefehler";
    case EG_WRITE: return "Schreibfehler";
    case EG_PRINT: return "Druckfehler";
    case EG_UNSUPPORTED: return "Nicht unterstützt"_cp;
    case EG_LIMIT: return "Grenze überschritten"_cp;
    case EG_CORRUPTION: return "Datei beschädigt"_cp;
    case EG_DATATYPE: return "Falscher Datentyp";
    case EG_DATAWIDTH: return "Wert zu breit für das Feld"_cp;
    case EG_NOTABLE: return "Keine Tabelle geöffnet"_cp;
    case EG_NOORDER: return "Keine Sortierfolge";
    case EG_SHARED: return "Gemeinsamer Zugriff verletzt";
    case EG_UNLOCKED: return "Satz nicht gesperrt";
    case EG_READONLY: return "Schreibgeschützt"_cp;
    case EG_APPENDLOCK: return "Sperre beim Anhängen fehlgeschlagen"_cp;
    case EG_LOCK: return "Sperre fehlgeschlagen";
    default: return "Unbekannter Fehler";
    }
}

std::string type_name(long t) {
    switch (static_cast<UsualType>(t)) {
    case UsualType::Nil: return "NIL";
    case UsualType::String: return "STRING";
    case UsualType::Number: return "NUMERIC";
    case UsualType::Logic: return "LOGIC";
    case UsualType::Date: return "DATE";
    case UsualType::Array: return "ARRAY";
    case UsualType::Object: return "OBJECT";
    case UsualType::Symbol: return "SYMBOL";
    case UsualType::Block: return "CODEBLOCK";
    }
    // Reached by a number that matches none of the listed types.
    return "UNKNOWN";
}

void raise_type_error(std::string_view operation, std::string_view expected_class) {
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_DATATYPE;
    e->SEVERITY = ES_ERROR;
    e->SUBSYSTEM = "KORVAN";
    e->DESCRIPTION = gencode_text(EG_DATATYPE);
    e->OPERATION = std::string(operation);
    e->ARG = std::string(expected_class);
    e->CANDEFAULT = true;
    // The handler's answer is discarded and, with a default allowed, a missing handler does not
    // throw. The caller therefore continues after this call and has to supply its own fallback
    // value.
    raise_error(e);
}

void note_disk_full() { ++g_disk_full; }
// The count only grows and is not reset here; two readings that differ show that a disk-full
// report came in between.
unsigned long disk_full_count() { return g_disk_full; }

std::string oscode_text(long oscode) {
    switch (oscode) {
    case 0: return "Der Vorgang wurde erfolgreich beendet.";
    case OS_FILE_NOT_FOUND: return "Das System kann die angegebene Datei nicht finden.";
    case OS_PATH_NOT_FOUND: return "Das System kann den angegebenen Pfad nicht finden.";
    case 4: return "Das System kann die Datei nicht öffnen."_cp;
    case OS_ACCESS_DENIED: return "Zugriff verweigert";
    case OS_SHARING_VIOLATION:
        return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird.";
    case OS_DISK_FULL: return "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."_cp;
    case OS_LOCK_VIOLATION:
        return "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat.";
    case 17: return "Das System kann die Datei nicht auf ein anderes Laufwerk verschieben.";
    case 183: return "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist.";
    case 1117: return "Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden."_cp;
    // Codes without a text of their own keep their number, so the message can still be traced to
    // the system error.
    default: return "Betriebssystemfehler " + std::to_string(oscode);
    }
}

} // namespace kv
