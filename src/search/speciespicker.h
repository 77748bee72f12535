#pragma once
// What the species checks of the two search dialogs share: the species
// picker, made by its class name, and the guard against a second check
// while the picker of the first one has the focus.
#include <functional>
#include <memory>

#include "platform/runtime/usual.h"

namespace kv {

class DBSERVER;

// The picker {owner, list} shown modally and destroyed; TRUE when the user
// confirmed (the list's current record is then the chosen species).
bool pick_species(const ObjectPtr& owner, const std::shared_ptr<DBSERVER>& list);

// Runs the check unless one is running already (flag is the caller's).
void run_once(bool& running, const std::function<void()>& check);

} // namespace kv
