#pragma once
// The file-set commands the shell reaches by name.

namespace kv {

// Attaches the reference layouts, the structure check and the file-set
// commands to SHLWINDOW by name; a later registration of a name wins.
void register_files_classes();

} // namespace kv
