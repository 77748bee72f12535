#pragma once
// A new table written under a temporary name beside its place and moved
// there only when it is complete: a command that fails on the way (a full
// disk, a folder that cannot be written) leaves neither a part of the table
// nor its temporary files, and an older table of the name stays until the move.
#include <filesystem>

#include "platform/xbase/memofile.h"

namespace kv {

class StagedTable {
public:
    // place: the table's final DBF path; memo: the kind of its memo file.
    StagedTable(std::filesystem::path place, xbase::MemoKind memo);
    // Removes the temporary table and memo file unless they were placed.
    ~StagedTable();
    StagedTable(const StagedTable&) = delete;
    StagedTable& operator=(const StagedTable&) = delete;

    // Where the table is written until it is placed.
    const std::filesystem::path& path() const { return temp_; }
    // Moves the memo file and then the table into place, replacing an older
    // table of the name (an older memo file without a new one is removed).
    // False when a move failed: the older table and memo file are then as
    // they were, and the temporary files go with this object.
    bool place();

private:
    std::filesystem::path place_, temp_;
    xbase::MemoKind memo_;
    bool placed_ = false;
};

} // namespace kv
