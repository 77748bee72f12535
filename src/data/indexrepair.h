#pragma once
// Index files found damaged while the program runs are built anew from the
// order rows of their table's server, on a table handle of their own (so
// that no server moves and no buffered change is written) into a work file.
// Then, with no event handled in between, every server of the program lets
// go of the damaged file, the new one takes its place, and the servers take
// it again, with their controlling orders and scopes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

// One order of an index file: CDX tags by name, NTX files by file alone.
struct IndexRow {
    std::string caption;   // for the feedback dialog
    std::string file;      // as the rows name it (program notation)
    std::string tag;
    std::string key;
    bool unique = false;
};

// What a build needs to know of the table.
struct IndexTable {
    std::filesystem::path table;
    std::string driver;
    std::string display;   // the name the feedback dialog gives
    bool cdx = true;
    long records = 0;
};

// Builds the rows' file anew under the feedback dialog and gives it back to
// every server that held it. A file that cannot be built or replaced is said
// in a box: the servers then go on without its orders, the damaged file
// stays for a later opening to find, and no work file is left.
bool rebuild_index_file(const IndexTable& table, const std::vector<IndexRow>& rows, const std::filesystem::path& file);
// The file rebuild_index_file is building (empty when none).
const std::filesystem::path& index_file_being_rebuilt();

// Whether open tables may be rearranged now: no operation waits in its
// middle (its error handler, a build's progress), no mending runs and the
// program is not ending.
bool mending_possible_now();
// Calls mend from the event loop as soon as that is possible, again a
// little later while it answers FALSE (a change of the user pending), until
// it answers TRUE or the owner is gone. One call waits per owner.
void mend_later(const std::weak_ptr<Object>& owner, std::function<bool()> mend);

// Whether two paths name one file (the same text, or the same file on disk).
bool same_index_file(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether the list names the file.
bool lists_index_file(const std::vector<std::filesystem::path>& files, const std::filesystem::path& file);

} // namespace kv
