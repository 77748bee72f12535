#pragma once
// What an earlier version of the program left when it was cut off while it
// moved a new table into place: the old memo file laid aside under "~kvold"
// and its name, the new table and its memo file under "~kv" and theirs.
// Those names had no journal; what they hold is put right here, and only
// where it is plain what they are.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xbase/memofile.h"

namespace kv {

// A memo file so laid aside: while the new table had not taken its place
// (its work file is still there), the old memo file goes back to its name
// and the new table's files go; after that, the laid-aside file goes when
// the table has a memo file of its name, else it goes back to that name. A
// memo file in its name beside the new table's own under its work name was
// not put there by that move (a set restored since): nothing moves then.
// Nothing is done while the folder holds a journal of this version (the
// work file may then be that command's). Stuck: it could not be put back;
// Left: a left-over one could not be removed.
struct AsideMemo {
    enum What { None, PutBack, Removed, Stuck, Left } what = None;
    std::filesystem::path kept, memo;   // the laid-aside file and its own name
    long os_code = 0;                   // Stuck, Left: the cause
};
AsideMemo settle_aside_memo(const std::filesystem::path& place, xbase::MemoKind memo);
// settle_aside_memo() for each table's FPT memo file: empty, or the box text
// for the first that lies aside and cannot be put back (the file, where it
// lies, the cause); the command then leaves the set alone.
std::string aside_memos_refusal(const std::vector<std::filesystem::path>& tables);

// A set deletion of that version cut off on the way left the set's files
// laid aside under "~kvdel" and their names, in a folder and in the index
// folder INDEX beside it, with no note of it. Each goes back to its name where
// that is free, so that the set is as it was before (its deletion can be
// asked for again); one whose name holds a file again stays where it is.
// The box text of what was found and done; empty when nothing lay there.
std::string old_deletions_settled(const std::filesystem::path& folder);

} // namespace kv
