/*
 * Restores or removes files that an interrupted table replacement or set deletion left under work
 * names. For a replacement, settle_aside_memo judges by which files exist: the table's work file,
 * that file's memo, the laid-aside memo and the memo in its own name. aside_memos_refusal runs
 * this over several tables and turns the first one stuck into a message. Interrupted deletions are
 * handled separately by old_deletions_settled, which goes by the "~kvdel" prefix alone and reports
 * what it moved and what it had to leave.
 */
#include "files/asidememo.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "data/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// ABCDAV.DBF is staged as ~kvABCDAV.DBF, and its memo ABCDAV.FPT is laid aside as
// ~kvoldABCDAV.FPT, both in the same folder.
fs::path staged_name(const fs::path& place) { return place.parent_path() / ("~kv" + place.filename().string()); }
fs::path aside_name(const fs::path& memo) { return memo.parent_path() / ("~kvold" + memo.filename().string()); }

// A journal of a replacement in the folder ("~kv....KVJ"), whole or begun.
bool folder_has_journal(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The extension is searched for anywhere in the name, so a journal with something after
        // ".KVJ" counts too.
        if (n.rfind("~KV", 0) == 0 && n.find(".KVJ") != std::string::npos) return true;
    }
    return false;
}

} // namespace

AsideMemo settle_aside_memo(const fs::path& place, xbase::MemoKind memo) {
    AsideMemo out;
    if (memo == xbase::MemoKind::None) return out;
    out.memo = xbase::memo_path_for(place, memo);
    // kept and memo are filled in before the early returns, so a caller must go by what, not by
    // whether a path is set.
    out.kept = resolve_native(aside_name(out.memo));
    if (!present(out.kept) || folder_has_journal(place.parent_path())) return out;
    {
        // A move of that version going on in another process holds the laid-aside file.
        xbase::OsFile f;
        // Only a file that opens but refuses the lock stops the work. The braces end f's life
        // before the file is moved or deleted below.
        if (f.open(out.kept, true) && !f.lock(xbase::lockpos::staging, 1, true)) return out;
    }
    const fs::path temp = resolve_native(staged_name(place));
    const fs::path temp_memo = xbase::memo_path_for(temp, memo);
    // A memo file in its name while the new one still lies under its work
    // name is none that move put there (a set restored since): nothing moves.
    if (present(temp) && present(out.memo) && present(temp_memo)) return out;
    // If the work file is there but its memo is not, a memo in the proper name counts as the new
    // table's, and the old one is still put back. Without a work file, only a missing memo leads
    // here.
    if (present(temp) || !present(out.memo)) {
        // In its place it stays, also when its folder cannot be written.
        if (!xbase::in_place(xbase::put_back_file(out.kept, out.memo, &out.os_code))) {
            out.what = AsideMemo::Stuck;
            return out;
        }
        out.what = AsideMemo::PutBack;
        // The work files go only once the old memo is back; a failed attempt returns above and
        // leaves them for another try.
        if (present(temp)) {
            // What the cut-off move was to place is of no use now.
            if (present(temp_memo)) xbase::delete_file(temp_memo);
            xbase::delete_file(temp);
        }
        return out;
    }
    out.what = xbase::delete_file(out.kept, &out.os_code) ? AsideMemo::Removed : AsideMemo::Left;
    return out;
}

std::string old_deletions_settled(const fs::path& folder) {
    std::vector<fs::path> folders = {folder};
    std::error_code ec;
    for (fs::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // If folder is itself INDEX, the equivalence test keeps it from being searched twice.
        if (n == "INDEX" && it->is_directory(ec) && !fs::equivalent(it->path(), folder, ec)) folders.push_back(it->path());
    }
    std::vector<std::string> back, left;
    for (const fs::path& dir : folders) {
        // Names are gathered before any file is moved, since a directory iterator need not reflect
        // changes made while it runs.
        std::vector<fs::path> found;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string n = it->path().filename().string();
            // The prefix has six characters, so a longer name is needed for something to remain:
            // ~kvdelABCDAV.DBF goes back to ABCDAV.DBF.
            if (n.size() > 6 && n.compare(0, 6, "~kvdel") == 0 && it->is_regular_file(ec)) found.push_back(it->path());
        }
        // Directory order is unspecified; sorting gives the message a steady order within each
        // folder.
        std::sort(found.begin(), found.end());
        for (const fs::path& aside : found) {
            const fs::path place = dir / aside.filename().string().substr(6);
            long os = 0;
            // Never over a file that has the name now.
            if (!present(place) && xbase::in_place(xbase::put_back_file(aside, place, &os)))
                back.push_back(utf8_to_cp1252(place.string()));
            else
                left.push_back(utf8_to_cp1252(aside.string()) + " (" + native_name(place) + ")");
        }
    }
    if (back.empty() && left.empty()) return {};
    std::string t = "Ein abgebrochenes Löschen einer früheren Programmversion hat Dateien unter anderem Namen zurückgelassen."_cp;
    if (!back.empty()) {
        t += "\r\nWieder an ihrem Platz, wie vor dem Löschen:"_cp;
        for (const std::string& b : back) t += "\r\n" + b;
    }
    if (!left.empty()) {
        t += "\r\nNicht zurückgelegt, weil ihr Name belegt ist oder sie nicht bewegt werden kann:"_cp;
        for (const std::string& l : left) t += "\r\n" + l;
        t += "\r\nWird eine davon nicht mehr gebraucht, kann sie gelöscht werden."_cp;
    }
    return t;
}

std::string aside_memos_refusal(const std::vector<fs::path>& tables) {
    // Tables ahead of the stuck one have already been settled when the refusal returns, and those
    // after it are not touched. A memo that is merely Left does not refuse the command.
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
