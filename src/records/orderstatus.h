#pragma once
// The status text of the find-record windows: the shell's CMELDUNG keeps its
// first 91 characters and gets the name of an order appended.
#include "platform/runtime/usual.h"

namespace kv {

// Code 1 to 11 (9 blanks the text, any other code leaves it); the table view
// names orders 5 and 11 by ORTLOKAL. The text goes into the status bar.
void put_order_status(const ObjectPtr& shell, long code, bool table_view);

} // namespace kv
