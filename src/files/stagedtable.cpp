#include "files/stagedtable.h"

#include "files/setfiles.h"
#include "platform/xbase/dbftable.h"

namespace kv {

namespace fs = std::filesystem;

StagedTable::StagedTable(fs::path place, xbase::MemoKind memo) : place_(std::move(place)), memo_(memo) {
    temp_ = place_.parent_path() / ("~kv" + place_.filename().string());
}

StagedTable::~StagedTable() {
    if (placed_) return;
    if (memo_ != xbase::MemoKind::None) {
        const fs::path memo = xbase::memo_path_for(temp_, memo_);
        if (present(memo)) xbase::delete_file(memo);
    }
    if (present(temp_)) xbase::delete_file(temp_);
}

bool StagedTable::place() {
    if (memo_ == xbase::MemoKind::None) return placed_ = xbase::replace_file(temp_, place_);
    const fs::path old_memo = xbase::memo_path_for(place_, memo_);
    const fs::path new_memo = xbase::memo_path_for(temp_, memo_);
    // The memo file first, then the table; the old memo file is kept aside
    // until the table is in place, so that a refused move puts it back and
    // the old table keeps the memo file that belongs to it.
    const fs::path kept = place_.parent_path() / ("~kvold" + old_memo.filename().string());
    const bool had_memo = present(old_memo);
    if (had_memo && !xbase::replace_file(old_memo, kept)) return false;
    const auto put_back = [&] {
        if (had_memo) xbase::replace_file(kept, old_memo);
    };
    const bool new_one = present(new_memo);
    if (new_one && !xbase::replace_file(new_memo, old_memo)) {
        put_back();
        return false;
    }
    if (!xbase::replace_file(temp_, place_)) {
        if (new_one) xbase::replace_file(old_memo, new_memo);
        put_back();
        return false;
    }
    placed_ = true;
    if (had_memo) xbase::delete_file(kept);
    return true;
}

} // namespace kv
