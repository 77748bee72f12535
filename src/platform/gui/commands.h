#pragma once
// Menu commands by name. A menu event reaches only what a class has
// declared as a command: a method of that name on the window, or a window
// class that a command may construct. Other members of the same name (a
// DESTROY, a CLOSE, an accessor) are never reached from a menu.
#include <initializer_list>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

// Declares methods of a class (and its subclasses) as commands.
void register_commands(std::string_view cls, std::initializer_list<std::string_view> names);
// Declares a class as a window that a command of its name may construct.
void register_command_class(std::string_view cls);

// True when the object's class chain declares the name as a command and has the method.
bool is_command(const Object& o, std::string_view name);
// True when the class is declared as a command window and can be created by name.
bool is_command_class(std::string_view cls);

} // namespace kv
