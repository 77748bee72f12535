#pragma once

namespace kv {

// Registers the program's edits and the tab control by class name with their members (once).
void register_control_classes();

} // namespace kv
