#include "files/stagedtable.h"

#include <string>
#include <vector>

#include "core/commanderrors.h"
#include "files/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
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
        // In its place it stays, also when its folder cannot be written.
        if (!xbase::in_place(xbase::put_back_file(out.kept, out.memo, &out.os_code))) {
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
    if (in_place_ || keep_) return;
    if (memo_ != xbase::MemoKind::None) {
        const fs::path memo = xbase::memo_path_for(temp_, memo_);
        if (present(memo)) xbase::delete_file(memo);
    }
    if (present(temp_)) xbase::delete_file(temp_);
}

bool StagedTable::place() {
    const bool memos = memo_ != xbase::MemoKind::None;
    const fs::path old_memo = memos ? xbase::memo_path_for(place_, memo_) : fs::path();
    const fs::path new_memo = memos ? xbase::memo_path_for(temp_, memo_) : fs::path();
    // The memo file first, then the table; the old memo file is kept aside
    // until the table is in place, so that a refused move puts it back and
    // the old table keeps the memo file that belongs to it.
    const fs::path kept = memos ? aside_name(old_memo) : fs::path();
    const bool had_memo = memos && present(old_memo);
    // Where each file is while they move (empty: none, or removed).
    fs::path old_memo_at = had_memo ? old_memo : fs::path();
    fs::path new_memo_at = memos && present(new_memo) ? new_memo : fs::path();
    // Held while the files move: an opening meanwhile leaves the laid-aside file alone.
    xbase::OsFile hold;
    if (had_memo && hold.open(old_memo, true)) hold.lock(xbase::lockpos::staging, 1, true);
    long os = 0;
    const auto move = [&](const fs::path& from, const fs::path& to, fs::path* at) {
        const xbase::Placed p = xbase::replace_file(from, to, &os);
        if (at && xbase::in_place(p)) *at = to;
        return p;
    };
    if (had_memo && move(old_memo, kept, &old_memo_at) != xbase::Placed::Done)
        return failed(os, old_memo, old_memo_at, new_memo_at, false);
    if (!new_memo_at.empty() && move(new_memo, old_memo, &new_memo_at) != xbase::Placed::Done)
        return failed(os, old_memo, old_memo_at, new_memo_at, false);
    const xbase::Placed table = move(temp_, place_, nullptr);
    in_place_ = xbase::in_place(table);
    // Swapped: the old table under the temporary name.
    if (table != xbase::Placed::Done)
        return failed(os, place_, old_memo_at, new_memo_at, table == xbase::Placed::Swapped);
    // The old table, swapped to the temporary name, when it could not be removed.
    if (present(temp_)) {
        left_.push_back(temp_);
        left_os_ = os;
    }
    long gone = 0;
    if (had_memo && !xbase::delete_file(kept, &gone)) {
        left_.push_back(kept);
        if (left_os_ == 0) left_os_ = gone;
    }
    return true;
}

bool StagedTable::nothing_left() const {
    if (left_.empty()) return true;
    std::string names;
    for (const fs::path& p : left_) names += (names.empty() ? "" : ", ") + utf8_to_cp1252(p.string());
    ErrorPtr e = file_failure(EG_WRITE, place_, left_os_, "PLACE");
    e->DESCRIPTION = "Die Tabelle ist ersetzt, aber nicht jede Arbeitsdatei konnte entfernt werden: " + names + ".";
    raise_error(e);
    return false;
}

bool StagedTable::failed(long cause, const fs::path& file, fs::path old_memo_at, fs::path new_memo_at,
                         bool old_table_aside) {
    const bool memos = memo_ != xbase::MemoKind::None;
    const fs::path old_memo = memos ? xbase::memo_path_for(place_, memo_) : fs::path();
    const fs::path new_memo = memos ? xbase::memo_path_for(temp_, memo_) : fs::path();
    const auto put_back = [](const fs::path& from, const fs::path& to, fs::path& at) {
        if (!at.empty() && at == from && xbase::in_place(xbase::put_back_file(from, to))) at = to;
    };
    if (!in_place_) {
        // The old table has its name: the new memo file goes back beside the
        // new table, the old one to its own name (over a new one still there).
        put_back(old_memo, new_memo, new_memo_at);
        if (!old_memo_at.empty() && old_memo_at != old_memo) {
            put_back(old_memo_at, old_memo, old_memo_at);
            if (old_memo_at == old_memo && new_memo_at == old_memo) new_memo_at.clear();
        }
    } else if (!old_memo_at.empty()) {
        // The new table has the name, with its memo file: the old memo file
        // goes with the old table under the temporary names, or, that table
        // gone, is of no use.
        if (old_table_aside) put_back(old_memo_at, new_memo, old_memo_at);
        else if (xbase::delete_file(old_memo_at)) old_memo_at.clear();
    }
    const auto named = [](const fs::path& p) { return utf8_to_cp1252(p.string()); };
    std::string where;
    if (in_place_) {
        where = "Die neue Tabelle ist " + named(place_) +
                ", aber ihr Ordner konnte nicht auf die Platte geschrieben werden.";
        if (old_table_aside) {
            where += " Die alte Tabelle liegt unter " + named(temp_);
            if (!old_memo_at.empty()) where += ", ihre Memodatei unter " + named(old_memo_at);
            where += ".";
        }
    } else {
        std::vector<std::string> astray;
        if (!old_memo_at.empty() && old_memo_at != old_memo)
            astray.push_back("ihre Memodatei liegt unter " + named(old_memo_at));
        if (!new_memo_at.empty() && new_memo_at == old_memo)
            astray.push_back("die Memodatei der neuen Tabelle liegt unter " + named(new_memo_at));
        if (!astray.empty()) {
            where = "Die Tabelle ist nicht ersetzt worden, aber nicht jede Memodatei konnte an ihren Platz zurück: "_cp +
                    astray[0];
            if (astray.size() > 1) where += ", " + astray[1];
            where += ".";
        }
    }
    // Files not where they belong stay where they are, named in the error.
    keep_ = !where.empty();
    ErrorPtr e = file_failure(EG_WRITE, file, cause, "PLACE");
    if (keep_) e->DESCRIPTION = where;
    raise_error(e);
    return false;
}

} // namespace kv
