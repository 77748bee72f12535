#pragma once
// The map dialogs by class name: made by the entry form, the table view,
// the complex search and the script player's "open", with their buttons'
// methods and the accesses their holders read.
namespace kv {

void register_map_classes();

} // namespace kv
