#pragma once
// The named-global registry: the program's one store of process-wide values
// (configuration objects, data directory, reference-table list, shared fonts
// and brushes, current map-set and file-set folders), read by name at use.
#include <string_view>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

// Performs action GET, ADD, SET, KILL or AXIT on the registry.
// GET: the stored value or NIL. ADD/SET: the old value (not destroyed) when the
// key is present, else the new value (appended). KILL: the old value, destroyed
// when destroyable, entry removed. AXIT: destroys the destroyable values, drops
// the list, returns NIL.
Usual FUNGLOBAL(Symbol key, Usual value, Symbol action);

Usual GETGLOBAL(Symbol key);
Usual ADDGLOBAL(Symbol key, Usual value);
Usual SETGLOBAL(Symbol key, Usual value);
Usual AXITGLOBAL();

inline Usual GETGLOBAL(std::string_view key) { return GETGLOBAL(Symbol(key)); }
inline Usual ADDGLOBAL(std::string_view key, Usual value) { return ADDGLOBAL(Symbol(key), std::move(value)); }
inline Usual SETGLOBAL(std::string_view key, Usual value) { return SETGLOBAL(Symbol(key), std::move(value)); }

// True when the name of the object's own class (not a base class) is one of the names.
bool ISINSTANCEINLIST(const ObjectPtr& object, const std::vector<Symbol>& class_names);

} // namespace kv
