#pragma once
// ORDERINFO with an order: what the grid asks of a table server's orders.
#include "platform/xbase/dbserver.h"

namespace kv {

// Of the order given by name or number (NIL: the active one): 2 its key
// text, 3 the current record's place in it (0 at the end of file), 5 its
// name (empty when the open index files lack it), 24 its key type (2 date,
// 3 number, 1 the others); other requests as ORDERINFO(request).
Usual ORDERINFO(DBSERVER& server, long request, const Usual& file, const Usual& order);

} // namespace kv
