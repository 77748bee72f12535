#pragma once
// What the program's edits ask of the window that owns them, by member name
// only: the owner may be any form, and a member it lacks is skipped.
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/singlelineedit.h"

namespace kv {

namespace editowner {

// TRUE only when the owner has a READONLY access that answers TRUE.
bool read_only(Object* owner);
// The owner's logic access, or the fallback when it has none.
bool logic_access(Object* owner, std::string_view name, bool fallback);
// Assigns when the owner has the assign.
void assign(Object* owner, std::string_view name, const Usual& value);
// Calls the method when the owner has it.
void call(Object* owner, std::string_view name, const Array& args = {});
// The owner is of that class (or a subclass).
bool is(const Object* owner, std::string_view cls);
// The window that takes the focus moves: a data window's form surface, else the owner itself.
long form_window(const CONTROL& c);
// Delete (forward) or Backspace at caret s in a text of fixed parts: from
// the position at the caret (Delete: after it), stepped right over
// separators, the rest of that part moves one to the left and a blank fills
// its end. Returns the new caret; at the text's start nothing is deleted.
long erase_in_part(std::string& text, long s, bool forward, long length, const std::function<bool(char)>& separator);
// Sends the focus moves of Return, Down and Up (a dialog-code query) to the form window at once.
void send_focus_move(const EVENT& getdlgcode, long form_window);
// Shows a text typed through a filter with the caret at a position; the edit counts as changed.
void put_typed(SINGLELINEEDIT& e, const std::string& text, long caret);
// A text made as long as its template by the template's rest.
std::string padded(std::string text, const std::string& tmpl);
// The creation steps of the filtering edits: every message through their
// DISPATCH, no context menu (a paste would pass by the filter); returns the form window.
long take_over(SINGLELINEEDIT& e);
// Runs a block with the control (a block's error goes to the program's handler).
Usual run_block(const Usual& block, CONTROL& c);
// Gives the focus back to the control once the current message is done.
void queue_focus(CONTROL& c);
// A key-down of Ctrl with a letter as the control character it types (Ctrl+V: 22), else 0.
unsigned control_char(const EVENT& keydown);
// The shared look of the program's edits on a focus change: the colours by
// the owner's read-only state; gained: the event is WM_SETFOCUS.
void colour_on_focus(CONTROL& c, bool gained);
// The edit font of the named globals, without rescaling; nothing when none was made.
void edit_font(CONTROL& c);

} // namespace editowner

} // namespace kv
