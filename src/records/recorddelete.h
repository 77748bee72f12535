#pragma once
// Deleting a find record from the entry form or the table view: the record
// first, then (birds only) its nest card, found by REFNR in the nest table.
#include <functional>
#include <memory>

namespace kv {

class MYDBSERVER;
class WINDOW;

// The question "Eintrag: CODE wirklich löschen ?" over the window, No its
// default (a stray Return keeps the record); true on Yes.
bool delete_find_record_asked(WINDOW* owner, MYDBSERVER& server);

// Deletes the server's current record; when that worked, the record has a
// reference number and birds is TRUE, the nest card of that number goes
// too (nest gives the nest table, or null). The record before the deleted
// one becomes current; at the beginning of the order the one after it.
// A record that could not be deleted stays current (false).
bool delete_find_record(MYDBSERVER& server, bool birds, const std::function<std::shared_ptr<MYDBSERVER>()>& nest);

} // namespace kv
