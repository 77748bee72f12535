// The framework's message table, its language and overrides; beep and boxes;
// the small text and object helpers.
#include <utility>

#include "forms/fwfunctions.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// Holds bare pointers and owns no text: whatever a row points to must live as long as the table
// does.
struct Entry {
    const char* german;
    const char* english;
};

// The texts are kept exactly, blanks and spellings included.
const std::array<Entry, FRAMEWORK_MESSAGE_COUNT>& entries() {
    // The table keeps only the c_str() pointers of these two converted strings, so they need an
    // owner that lives as long as it does. As statics declared before the table they are built
    // first and destroyed last; temporaries would leave the rows pointing at freed text.
    static const std::string german30 = "Keine Hilfe verfügbar!"_cp;
    static const std::string german31 = "*** Dieser Satz ist gelöscht!"_cp;
    // A row's place is its number less one: FRAMEWORKMESSAGE(13) reads row 12, "Lock Error".
    // Callers use fixed numbers, so a row put in the middle would shift every text after it; the
    // count must match FRAMEWORK_MESSAGE_COUNT.
    static const std::array<Entry, FRAMEWORK_MESSAGE_COUNT> table{{
        {" gesuchte Buchstaben eingeben [...] ", " type in wanted letter [...] "},
        {"Suche: [", "Seek: ["},
        {"]", "]"},
        {"]  Ausdruck nicht gefunden!", "]  expression not found!"},
        {"]  Ausdruck gefunden!", "]  expression found!"},
        {"Datenanfang...", "Begin of file"},
        {"Datenende...", "End of file"},
        {"Die Eingabe fuer <", "The input for <"},
        {"> ist erforderlich", "> is required"},
        {"Ungueltige Eingabe", "A validation error occured"},
        {"Datei Oeffnungsfehler", "File open error"},
        {"Kann Datei nicht anlegen", "Can not create file"},
        {"Sperrfehler", "Lock Error"},
        {"Sperren nochmal versuchen?", "Try locking again?"},
        {"Kann Satz nicht sperren!", "Can not lock a record!"},
        {"Neuer Satz", "New Record"},
        {"Neuen Satz anlegen?", "Create a new record?"},
        {"Satz loeschen", "Delete Record"},
        {"Wirklich diesen Satz loeschen?", "Delete really this record?"},
        {"Kann Satz nicht loeschen! Abbruch!", "Could not delete a record! Break!"},
        {"Kann neuen Satz nicht anlegen! Abbruch!", "Could not append a record! Break!"},
        {"Kann Index nicht loeschen: ", "Can not delete file "},
        {"DOS-Fehler: ", "DOS-Error: "},
        {"Datei: ", "File: "},
        {"Kann Datei nicht exclusive oeffnen! Datei: ", "Can not open file exclusive DBF: "},
        {"Diese Datei wird nicht gepackt", "This file will not be packed"},
        {"Diese Indexorder ist nicht verfuegbar", "This indexorder is not available"},
        {"Keinen Hilfeeintrag gefunden!", "No help topic found!"},
        {"Neuen Hilfeeintrag erzeugen?", "Create a new help topic?"},
        {german30.c_str(), "No help available!"},
        {german31.c_str(), "*** This record is deleted !"},
        {"Die Eingaben werden verworfen !", "The changes will be lost !"},
        {"&Ende", "&Close"},
        {"&Abbruch", "&Cancel"},
        {"&Bearb.", "&Edit"},
        {"&Sichern", "&Save"},
        {"&Verwerf.", "&Undo"},
        {"Verarbeitung...", "Processing..."},
        {"Hilfe zu ", "Help for "},
    }};
    return table;
}

// The working table is a copy of one language column, so overrides change it and leave the
// built-in texts as they are.
struct MessageState {
    Symbol language{"TB_GERMAN"};
    std::vector<std::string> table;   // empty until first built
};

// Built on the first call, so code that runs during static initialization can ask for messages
// too. All callers share this one state.
MessageState& state() {
    static MessageState s;
    return s;
}

// Either symbol means German; any other symbol selects the English column.
bool is_german(Symbol language) { return language == Symbol("TB_GERMAN") || language == Symbol("GERMAN"); }

// Rewrites every entry from the current language, so overrides made before are gone afterwards.
void fill_table(MessageState& s) {
    const bool german = is_german(s.language);
    s.table.assign(static_cast<std::size_t>(FRAMEWORK_MESSAGE_COUNT), std::string());
    for (std::size_t i = 0; i < s.table.size(); ++i) s.table[i] = german ? entries()[i].german : entries()[i].english;
}

// Takes the message number counted from 1. A number out of range or a value that is no string
// leaves the entry as it was; an empty string is a valid text. The table must already be filled,
// since only the number is checked and not the table's size.
void put_entry(MessageState& s, long n, const Usual& text) {
    if (n >= 1 && n <= FRAMEWORK_MESSAGE_COUNT && text.is_string()) s.table[static_cast<std::size_t>(n - 1)] = text.str();
}

} // namespace

// Returns the table as it was before the call, which is empty when nothing had been built yet. A
// value that is no array resets all texts to the language; an array is laid over the present
// table, so overrides from earlier calls stay unless it names them again.
std::vector<std::string> BUILDFRAMEWORKMESSAGES(const Usual& overrides) {
    MessageState& s = state();
    std::vector<std::string> before = s.table;
    if (s.table.empty() || !overrides.is_array()) fill_table(s);
    if (overrides.is_array()) {
        const Array& list = *overrides.array();
        // Elements beyond the number of messages are not looked at, not even when they are pairs.
        const std::size_t n = std::min<std::size_t>(list.size(), static_cast<std::size_t>(FRAMEWORK_MESSAGE_COUNT));
        for (std::size_t i = 0; i < n; ++i) {
            const Usual& e = list[i];
            // A string replaces the message at its own position, a pair {number, text} the one it
            // names. With {"A", {13, "B"}} message 1 becomes "A" and message 13 becomes "B";
            // message 2 stays. Elements of other kinds, such as NIL, serve as gaps.
            if (e.is_string()) {
                put_entry(s, static_cast<long>(i + 1), e);
            } else if (e.is_array() && e.array()->size() == 2 && (*e.array())[0].is_number()) {
                // Numbers outside 1..39 name no entry and are skipped.
                put_entry(s, static_cast<long>((*e.array())[0].integer()), (*e.array())[1]);
            }
        }
    }
    return before;
}

// Anything but a symbol only asks for the current language and changes nothing.
Usual SETFRAMEWORKLANGUAGE(const Usual& language) {
    MessageState& s = state();
    Usual previous(s.language);
    if (language.is_symbol()) {
        s.language = language.symbol();
        // The table holds text of one language, so it has to be rebuilt after the switch.
        // Overrides are not carried over; the caller must apply them again.
        BUILDFRAMEWORKMESSAGES();
    }
    return previous;
}

// Returns a copy, so a later rebuild does not affect a text already fetched. A number outside the
// table gives "".
std::string FRAMEWORKMESSAGE(long n) {
    MessageState& s = state();
    // The first request fills the table in German if nothing has been built. A language chosen
    // earlier has already filled it and is not overwritten here.
    if (s.table.empty()) SETFRAMEWORKLANGUAGE(Usual(Symbol("TB_GERMAN")));
    if (n < 1 || n > FRAMEWORK_MESSAGE_COUNT) return {};
    return s.table[static_cast<std::size_t>(n - 1)];
}

bool FRAMEWORKBEEP() {
    beep(0xFFFFFFFFu);
    return true;
}

// The answer is FALSE whatever the user does, so a failing caller can return it directly. The
// parameter hides the function beep in here, which is why the sound goes through FRAMEWORKBEEP.
bool FRAMEWORKMESSAGEBOX(WINDOW* owner, const std::string& caption, const std::string& text, const Usual& beep) {
    // Only an explicit FALSE keeps the box silent.
    if (!beep.is_logic() || beep.logic()) FRAMEWORKBEEP();
    message_box(owner, caption, text, MB_OK | MB_ICONSTOP);
    return false;
}

bool FRAMEWORKERRORBOX(WINDOW* owner, const std::string& text, const Usual& beep) {
    return FRAMEWORKMESSAGEBOX(owner, std::string(), text, beep);
}

bool ERRORMSG(WINDOW* owner, const std::string& text, const Usual& beep) { return FRAMEWORKERRORBOX(owner, text, beep); }

// One pass from left to right over the source; inserted text is not searched again, so a
// replacement that contains the search text cannot loop. "aaa" with "aa" replaced by "b" gives
// "ba".
std::string REPLACEALL(const std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text would be found at the same place again and again, and the loop would
    // not end.
    if (search.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(search, from)) != std::string::npos; from = at + search.size()) {
        out.append(text, from, at - from);
        out += replacement;
    }
    // The rest after the last hit, or the whole text when there was none. After a hit at the very
    // end, from equals the size, which append accepts and adds nothing.
    out.append(text, from, std::string::npos);
    return out;
}

std::string CLASSNAMESTRING(const ObjectPtr& object) { return object ? class_name_of(*object) : std::string(); }
std::string CLASSNAMESTRING(const Usual& object) { return CLASSNAMESTRING(object.object()); }

// The answer tells the caller whether it may go on: after Yes it is the result of save, so a
// failed save holds it back; after No the changes are abandoned and it is TRUE.
bool settle_change(WINDOW* owner, const std::function<bool()>& save, const std::function<void()>& abandon) {
    const unsigned reply =
        message_box(owner, "Speichern", "Änderungen speichern?"_cp, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (reply == BOXREPLY_YES) return save();
    // Any reply other than Yes and No counts as Cancel: neither callback runs and the changes stay
    // pending.
    if (reply != BOXREPLY_NO) return false;
    abandon();
    return true;
}

} // namespace kv
