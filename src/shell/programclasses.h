#pragma once
// The one place where the program makes known, at start-up, every class it
// creates by name (windows by their command, table servers by the registries'
// rows) and the index-key functions its tables' keys call. Each library's own
// registration function is called from here; a new subsystem adds its call to
// register_program_classes() and its names to program_class_names().
#include <string>
#include <vector>

namespace kv {

// Registers everything once; later calls do nothing.
void register_program_classes();

// The class names the shell and the registries create by name; each must be
// creatable after register_program_classes().
std::vector<std::string> program_class_names();

} // namespace kv
