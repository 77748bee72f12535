#pragma once
// The steps of the grid's incremental search, as free functions the grid
// methods and the tests share, and the key codes they take.
#include "grid/basetbrowse.h"
#include "grid/keycodes.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// The search steps of a table server and of an SQL select, and the SQL row walk.
bool INCSEEKINDEXED(long code, BASETBROWSE& grid);
bool INCSEEKSCAN(long code, BASETBROWSE& grid);
bool INCSEEKWALK(BASETBROWSE& grid, long direction, const Usual& target);

void register_key_members(ClassDef& grid);

} // namespace kv
