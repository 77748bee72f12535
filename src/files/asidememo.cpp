#include "files/asidememo.h"

#include <cctype>
#include <string>
#include <system_error>

#include "files/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

fs::path staged_name(const fs::path& place) { return place.parent_path() / ("~kv" + place.filename().string()); }
fs::path aside_name(const fs::path& memo) { return memo.parent_path() / ("~kvold" + memo.filename().string()); }

// A journal of a replacement in the folder ("~kv....KVJ"), whole or begun.
bool folder_has_journal(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (n.rfind("~KV", 0) == 0 && n.find(".KVJ") != std::string::npos) return true;
    }
    return false;
}

} // namespace

AsideMemo settle_aside_memo(const fs::path& place, xbase::MemoKind memo) {
    AsideMemo out;
    if (memo == xbase::MemoKind::None) return out;
    out.memo = xbase::memo_path_for(place, memo);
    out.kept = resolve_native(aside_name(out.memo));
    if (!present(out.kept) || folder_has_journal(place.parent_path())) return out;
    {
        // A move of that version going on in another process holds the laid-aside file.
        xbase::OsFile f;
        if (f.open(out.kept, true) && !f.lock(xbase::lockpos::staging, 1, true)) return out;
    }
    const fs::path temp = resolve_native(staged_name(place));
    if (present(temp) || !present(out.memo)) {
        // In its place it stays, also when its folder cannot be written.
        if (!xbase::in_place(xbase::put_back_file(out.kept, out.memo, &out.os_code))) {
            out.what = AsideMemo::Stuck;
            return out;
        }
        out.what = AsideMemo::PutBack;
        if (present(temp)) {
            // What the cut-off move was to place is of no use now.
            const fs::path temp_memo = xbase::memo_path_for(temp, memo);
            if (present(temp_memo)) xbase::delete_file(temp_memo);
            xbase::delete_file(temp);
        }
        return out;
    }
    out.what = xbase::delete_file(out.kept, &out.os_code) ? AsideMemo::Removed : AsideMemo::Left;
    return out;
}

std::string aside_memos_refusal(const std::vector<fs::path>& tables) {
    for (const fs::path& t : tables) {
        const AsideMemo aside = settle_aside_memo(t, xbase::MemoKind::Fpt);
        if (aside.what != AsideMemo::Stuck) continue;
        return "Die Datei " + utf8_to_cp1252(aside.memo.string()) +
               " liegt nach einer abgebrochenen Ersetzung noch unter dem Namen " + native_name(aside.kept) +
               " und kann nicht zurückgelegt werden:\r\n"_cp + oscode_text(aside.os_code);
    }
    return {};
}

} // namespace kv
