#include "files/stagedtable.h"

#include "files/setfiles.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

fs::path staged_name(const fs::path& place) { return place.parent_path() / ("~kv" + place.filename().string()); }
fs::path aside_name(const fs::path& memo) { return memo.parent_path() / ("~kvold" + memo.filename().string()); }

} // namespace

AsideMemo settle_aside_memo(const fs::path& place, xbase::MemoKind memo) {
    AsideMemo out;
    if (memo == xbase::MemoKind::None) return out;
    out.memo = xbase::memo_path_for(place, memo);
    out.kept = resolve_native(aside_name(out.memo));
    if (!present(out.kept)) return out;
    {
        // A move going on in another process holds the laid-aside file.
        xbase::OsFile f;
        if (f.open(out.kept, true) && !f.lock(xbase::lockpos::staging, 1, true)) return out;
    }
    const fs::path temp = resolve_native(staged_name(place));
    if (present(temp)) {
        if (!xbase::replace_file(out.kept, out.memo, &out.os_code)) {
            out.what = AsideMemo::Stuck;
            return out;
        }
        out.what = AsideMemo::PutBack;
        // What the cut-off move was to place is of no use now.
        const fs::path temp_memo = xbase::memo_path_for(temp, memo);
        if (present(temp_memo)) xbase::delete_file(temp_memo);
        xbase::delete_file(temp);
        return out;
    }
    out.what = xbase::delete_file(out.kept, &out.os_code) ? AsideMemo::Removed : AsideMemo::Left;
    return out;
}

StagedTable::StagedTable(fs::path place, xbase::MemoKind memo) : place_(std::move(place)), memo_(memo) {
    temp_ = staged_name(place_);
    settle_aside_memo(place_, memo_);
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
    const fs::path kept = aside_name(old_memo);
    const bool had_memo = present(old_memo);
    // Held while the files move: an opening meanwhile leaves the laid-aside file alone.
    xbase::OsFile hold;
    if (had_memo && hold.open(old_memo, true)) hold.lock(xbase::lockpos::staging, 1, true);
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
