#pragma once
// What the map dialogs reach of their owner by name: the shell's entry form,
// its find-record server, and a member that may be an access or a method.
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

// A member read by name: an access, else a method without arguments; NIL when neither.
Usual member(Object& o, std::string_view name);
// The owner's OARTNEU (the entry form), or null.
ObjectPtr entry_form(const ObjectPtr& owner);
// The entry form's SERVER (its find-record server), or null.
ObjectPtr entry_form_server(const ObjectPtr& owner);
// FIELDGET and FIELDPUT by field name on a server.
Usual field_get(Object& server, const char* field);
void field_put(Object& server, const char* field, const Usual& value);

} // namespace kv
