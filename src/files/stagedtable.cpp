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
    const fs::path old_memo = memo_ == xbase::MemoKind::None ? fs::path() : xbase::memo_path_for(place_, memo_);
    const fs::path new_memo = memo_ == xbase::MemoKind::None ? fs::path() : xbase::memo_path_for(temp_, memo_);
    // The table first: it is what fails while another user has the old one open.
    if (!xbase::replace_file(temp_, place_)) return false;
    placed_ = true;
    if (new_memo.empty()) return true;
    if (present(new_memo)) {
        if (xbase::replace_file(new_memo, old_memo)) return true;
        xbase::delete_file(new_memo);
        return false;
    }
    return !present(old_memo) || xbase::delete_file(old_memo);
}

} // namespace kv
