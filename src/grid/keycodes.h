#pragma once
// The grid's key codes, apart from the grid so that the grid itself and its
// key handlers can share them.
#include "platform/runtime/usual.h"

namespace kv {

// The grid key code of a key: virtual key, the key's character (cp1252,
// 0 without one), Shift, a system key-down (Alt, or F10), Ctrl.
long grid_key_code(unsigned vk, unsigned ch, bool shift, bool sys, bool ctrl);
// The cp1252 character of a code in the character range: the seven German
// letters back from their OEM codes, every other code as itself.
unsigned char key_character(long code);

// The key code argument of a key handler: a holder (an array of one
// element the handler may write) or a plain number.
long key_code_of(const Usual& arg);
void set_key_code(const Usual& holder, long code);

} // namespace kv
