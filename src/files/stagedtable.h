#pragma once
// A new table written under a temporary name beside its place and moved
// there only when it is complete: a command that fails on the way (a full
// disk, a folder that cannot be written) leaves neither a part of the table
// nor its temporary files, and an older table of the name stays until the move.
#include <filesystem>
#include <vector>

#include "platform/xbase/memofile.h"

namespace kv {

class StagedTable {
public:
    // place: the table's final DBF path; memo: the kind of its memo file. A
    // memo file an earlier move left aside is settled first (settle_aside_memo).
    StagedTable(std::filesystem::path place, xbase::MemoKind memo);
    // Removes the temporary table and memo file unless they were placed.
    ~StagedTable();
    StagedTable(const StagedTable&) = delete;
    StagedTable& operator=(const StagedTable&) = delete;

    // Where the table is written until it is placed.
    const std::filesystem::path& path() const { return temp_; }
    // Moves the memo file and then the table into place, replacing an older
    // table of the name (an older memo file without a new one is removed).
    // False when a move failed, raised as an error naming the file that
    // could not be moved (the table or its memo file) and the cause: the older table and memo file are then as they were, and the
    // temporary files go with this object. Where the folder could not be
    // written and a file could not go back, the error says where each file
    // is, and no file is removed: the new table may have the name (in_place),
    // the older one then lies under the temporary names, with its memo file.
    bool place();
    // Whether the new table has the name; after a failed place() too.
    bool in_place() const { return in_place_; }
    // After a place() that succeeded: true when its work files are gone;
    // else (the old table under the temporary name, the old memo file laid
    // aside could not be removed) one error names each where it lies, and false.
    bool nothing_left() const;

private:
    // After a failed move of `file` (named as the user knows it): the files
    // go back where they can, the failure is raised.
    bool failed(long cause, const std::filesystem::path& file, std::filesystem::path old_memo_at,
                std::filesystem::path new_memo_at, bool old_table_aside);

    std::filesystem::path place_, temp_;
    xbase::MemoKind memo_;
    bool in_place_ = false;
    bool keep_ = false;   // the temporary names hold what is no longer only this object's
    std::vector<std::filesystem::path> left_;   // work files a placing could not remove
    long left_os_ = 0;                          // why the first could not
};

// A memo file that a move into place laid aside (under "~kvold" and its
// name) and a crash left there: while the staged table had not yet taken
// its place (its temporary file is still there), the old memo file goes
// back to its name, so that the old table has its own memo again; after
// that, the laid-aside file is only left over and goes. Stuck: it could not
// be put back; Left: a left-over one could not be removed.
struct AsideMemo {
    enum What { None, PutBack, Removed, Stuck, Left } what = None;
    std::filesystem::path kept, memo;   // the laid-aside file and its own name
    long os_code = 0;                   // Stuck, Left: the cause
};
AsideMemo settle_aside_memo(const std::filesystem::path& place, xbase::MemoKind memo);

} // namespace kv
