#pragma once
// The free functions the form bases, the framework's edit controls and the
// browse grid share: the framework's message table in German or English,
// the beep and the two boxes, field writes and appends under a record lock
// with a retry question, the validation of one control through its field
// spec, and the framework's frame window and focus brushes.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/drawing.h"
#include "platform/runtime/usual.h"

namespace kv {

class CONTROL;
class DBSERVER;
class WINDOW;

// ---- message table (39 entries)
inline constexpr long FRAMEWORK_MESSAGE_COUNT = 39;
// Text of entry n (1..39) in the current language; "" outside the table.
std::string FRAMEWORKMESSAGE(long n);
// TB_GERMAN and GERMAN select German, any other symbol English; rebuilds the
// table (dropping overrides). A non-symbol changes nothing. Returns the
// previous language symbol.
Usual SETFRAMEWORKLANGUAGE(const Usual& language);
// Without overrides (NIL) the table is rebuilt in the current language.
// An override list (an array, empty counts too) names entries by position
// (a text) or as {number, text}; it changes only those entries of the
// existing table. Returns the table as it was before (empty when none).
std::vector<std::string> BUILDFRAMEWORKMESSAGES(const Usual& overrides = Usual());

// ---- beep and boxes
bool FRAMEWORKBEEP();
// Stop icon and OK (box type 16); beeps first unless beep is a logic FALSE. Result FALSE.
bool FRAMEWORKMESSAGEBOX(WINDOW* owner, const std::string& caption, const std::string& text,
                         const Usual& beep = Usual(true));
// The same box with an empty caption.
bool FRAMEWORKERRORBOX(WINDOW* owner, const std::string& text, const Usual& beep = Usual(true));
bool ERRORMSG(WINDOW* owner, const std::string& text, const Usual& beep = Usual(true));
// A window closes while a change begun in it is pending: asks "Änderungen
// speichern?" (Ja, Nein, Abbrechen) over it. Ja runs save, which answers
// whether the change is now saved (a failed check or write keeps it
// pending); Nein runs abandon. TRUE when the window may close: the change
// saved or abandoned; FALSE after Abbrechen or a save that did not go through.
bool settle_change(WINDOW* owner, const std::function<bool()>& save, const std::function<void()>& abandon);

// ---- record locks
// Whether the server's current record is locked (record information item 2).
bool ISRECORDLOCKED(DBSERVER& server);
// Locks the current record; after each failure asks "Sperren nochmal
// versuchen?" (ask TRUE: Yes retries, No gives up) or just tells it (ask
// FALSE: retried until the lock is free). With brk TRUE a failure breaks to
// the nearest guarded scope instead of returning (FALSE outside any).
bool LOCKRECORDWITHRETRY(DBSERVER& server, bool ask, bool brk);
// Appends a record and locks it; with ask TRUE only after a Yes to "Neuen
// Satz anlegen?". A failed append shows an error box. TRUE when appended.
bool APPENDRECORDLOCKED(DBSERVER& server, bool ask);
// Writes one field of the current record (at end of file: of a new record)
// under a lock and commits. The value written, or FALSE when the record
// could not be locked or appended or the commit failed. A lock the caller
// held stays. When the commit failed, the clients are told of the field
// again, so that they show what the record holds.
Usual FIELDPUTLOCKED(DBSERVER& server, const Usual& field, const Usual& value);
// Several fields of the current record (at end of file: of a new record)
// under one lock and one commit, as FIELDPUTLOCKED writes one; FALSE when
// the record could not be locked or appended or the commit failed.
bool fields_put_locked(DBSERVER& server, const std::vector<std::pair<Usual, Usual>>& values);

// ---- texts and objects
// Every occurrence of search replaced (removed when no replacement is given).
std::string REPLACEALL(const std::string& text, const std::string& search, const std::string& replacement = {});
// The object's class name ("" for a null object).
std::string CLASSNAMESTRING(const ObjectPtr& object);
std::string CLASSNAMESTRING(const Usual& object);

// ---- controls and the frame window
// TRUE when the control's window style lacks WS_DISABLED.
bool ISCONTROLENABLED(const CONTROL& control);
// Runs the control's field-spec validation when it is left (force FALSE) or
// before a form accepts its controls (force TRUE: validate even while a
// failure is pending and leave its STATUS for the caller). TRUE when the
// control may be left.
bool VALIDATEBYFIELDSPEC(CONTROL& control, bool force);
// The framework's frame window; nothing in this program creates one, so it
// stays empty unless the frame window sets itself.
ObjectPtr FRAMEWINDOWOBJECT();
void set_frame_window_object(const ObjectPtr& frame);
// Four brushes (colours 7, 2, 6, 7): unfocused edit, focused edit, required
// field, empty disabled edit. Built once; the same objects for every caller.
const std::array<BrushPtr, 4>& FOCUSCOLOURTABLE();

} // namespace kv
