#pragma once
// The framework's field-bound controls by name: created with their form
// registration, and the members the form bases send them.
namespace kv {

// Registers APPCHECK, APPRADIO, APPRADIOBUTTONGROUP, APPCOMBO, APPLISTBOX,
// APPPUSHBUTTON, APPFIXEDTEXT, APPGROUPBOX and APPMLEDIT (once).
void register_bound_control_classes();

} // namespace kv
