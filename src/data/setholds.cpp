#include "data/stagedfiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/safewrite.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "data/stagedshared.h"

namespace kv {

namespace fs = std::filesystem;

namespace staged {

// ---- holds: a set's files held by a command without a journal beside them

namespace {

// The hold of a set's first file.
fs::path hold_path(const fs::path& first) { return journal_path(first.parent_path(), first, "0"); }

} // namespace

// The holds this thread's commands have taken: never taken for another's.
std::vector<fs::path>& own_holds() {
    thread_local std::vector<fs::path> holds;
    return holds;
}

bool own_hold(const fs::path& p) {
    return std::any_of(own_holds().begin(), own_holds().end(), [&](const fs::path& h) {
        return h.filename() == p.filename() && same_dir(h.parent_path(), p.parent_path());
    });
}

namespace {

// A hold nobody holds (its command was killed) removed under its own lock,
// so that one taken again meanwhile stays. False when it could not be.
bool drop_stale_hold(const fs::path& p) {
    xbase::OsFile f;
    if (!f.open(p, true) && !f.open(p, false)) return false;
    if (!f.lock(xbase::lockpos::staging, 1, f.writable()) || !f.same_file_as(p)) return false;
    std::error_code ec;
    return fs::remove(p, ec);
}

// Whether a byte of a journal or hold is locked by its command.
bool marked(const fs::path& p, uint64_t pos) {
    xbase::OsFile f;
    if (!f.open(p, false)) return false;
    if (!f.lock(pos, 1, false)) return true;
    f.unlock(pos, 1);
    return false;
}

} // namespace

// Whether the command of a journal or hold is still looking for others,
// before it goes on or gives way.
bool still_looking(const fs::path& p) { return marked(p, xbase::lockpos::deciding); }

// Waits until the command of a journal or hold has looked for others
// (bounded: one stopped meanwhile counts as at work). False when it has not.
bool wait_until_decided(const fs::path& p) {
    xbase::OsFile f;
    if (!f.open(p, false)) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!f.lock(xbase::lockpos::deciding, 1, false)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    f.unlock(xbase::lockpos::deciding, 1);
    return true;
}

namespace {

// Of two commands that see each other still looking, the one whose journal
// or hold comes first in this order goes on, the other gives way: so that
// two begun together are never both refused. Both sides compute the same.
// A command that already holds a set (its journal marked so) comes first:
// one that looked for others before it began is refused by that hold.
std::string rank_of(const fs::path& p) {
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::absolute(p.parent_path(), ec), ec);
    return (marked(p, xbase::lockpos::senior) ? "0" : "1") + upper(p.filename().string()) + '\n' +
           (ec ? p.parent_path() : dir).generic_string();
}

} // namespace

// The journals and holds of other commands in the folders of the files a
// command reads or replaces (mine: each file's folder and set). own: the
// command's own journal, passed over, as are the holds of this thread. A
// hold nobody holds is nothing: the next settling removes it. ranked: the
// command's own journal or hold, there and marked as looking; another one
// still looking gives way to it, or it to that one (rank_of). Without it
// (nothing of this command's there yet) one still looking is awaited.
std::optional<AtWork> other_command(const std::vector<std::pair<fs::path, std::string>>& mine, const fs::path& own,
                                    const fs::path& ranked) {
    std::vector<fs::path> folders;
    for (const auto& [dir, set] : mine)
        if (std::none_of(folders.begin(), folders.end(), [&](const fs::path& f) { return same_dir(f, dir); }))
            folders.push_back(dir);
    for (const fs::path& dir : folders) {
        std::vector<fs::path> journals;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code st;
            if (journal_name(it->path()) && fs::is_regular_file(it->symlink_status(st)) && !st) journals.push_back(it->path());
        }
        for (const fs::path& j : journals) {
            if (!own.empty() && j.filename() == own.filename() && same_dir(dir, own.parent_path())) continue;
            if (own_hold(j)) continue;
            const std::string bytes = journal_bytes(j);
            std::vector<std::string> shared;
            for (const std::string& s : sets_of_damaged(j, bytes))
                for (const auto& [folder, set] : mine)
                    if (set == s && same_dir(folder, dir) && std::find(shared.begin(), shared.end(), s) == shared.end())
                        shared.push_back(s);
            if (shared.empty()) continue;
            // A command still looking for others goes on or gives way (taking
            // its journal or hold away) in a moment: awaited, unless this one
            // is looking too and gives way to it. Asked before whether it is
            // held: one that gave way has its journal gone before it stops looking.
            if (still_looking(j) && (ranked.empty() || rank_of(ranked) < rank_of(j)) && wait_until_decided(j) &&
                !present(j))
                continue;
            // Gone meanwhile: its command has ended.
            const bool held = held_by_a_handle(j);
            if ((!held && !present(j)) || (!held && is_hold(j))) continue;
            return AtWork{j, std::move(shared), held};
        }
    }
    return std::nullopt;
}

std::string at_work_text(const fs::path& dir, const std::vector<std::string>& sets) {
    return files_in(sets, dir) +
           "\r\nwerden gerade von einem anderen Vorgang ersetzt.\r\nBitte versuchen Sie es erneut, wenn er beendet ist.";
}

// The refusal's text: another command at work on the files, or one cut off that is to be put right first.
std::string at_work_refusal(const fs::path& journal, const std::vector<std::string>& sets, bool held) {
    const fs::path dir = journal.parent_path();
    if (held) return at_work_text(dir, sets);
    return files_in(sets, dir) + "\r\nsind nach einem abgebrochenen Vorgang noch nicht wieder in Ordnung (Notiz " +
           native_name(journal) + ").\r\nBitte versuchen Sie es erneut: dann werden sie zuerst in Ordnung gebracht.";
}


} // namespace staged

using namespace staged;

SetHold::SetHold(const fs::path& file) : file_(file), hold_(hold_path(file)) {}

SetHold::~SetHold() { release(); }

bool SetHold::take() {
    const fs::path dir = hold_.parent_path();
    const std::string set = set_of(file_);
    bool looked_only = false;
    for (int attempt = 0; attempt < 20 && !taken_ && !looked_only; ++attempt) {
        xbase::OsFile f;
        if (f.create_new(hold_)) {
            // Locked under its name, marked as looking for others first; one
            // a settling took for left over (and removed) is made again.
            if (f.lock(xbase::lockpos::deciding, 1, true) &&
                (own_holds().empty() || f.lock(xbase::lockpos::senior, 1, true)) &&
                f.lock(xbase::lockpos::staging, 1, true) && f.same_file_as(hold_)) {
                held_ = std::move(f);
                taken_ = true;
                own_holds().push_back(hold_);
            }
            continue;
        }
        const long os = f.last_error();
        if (os == 183) {
            // Another command's hold of the set: at work, or left by one killed.
            const std::string bytes = journal_bytes(hold_);
            const bool held = held_by_a_handle(hold_);
            if (!held && !present(hold_)) continue;   // gone meanwhile
            if (!held && is_hold(hold_)) {
                (void)drop_stale_hold(hold_);
                continue;
            }
            busy_ = hold_;
            busy_sets_ = sets_of_damaged(hold_, bytes);
            busy_held_ = held;
            release();
            return false;
        }
        // A folder this user may only read, or none: looked in all the same.
        looked_only = os == OS_ACCESS_DENIED || os == OS_PATH_NOT_FOUND || os == OS_FILE_NOT_FOUND;
        if (!looked_only) {
            os_code_ = os;
            release();
            return false;
        }
    }
    if (!taken_ && !looked_only) {
        // Made and taken away again and again: others are at work on the set.
        busy_ = hold_;
        busy_sets_ = {set};
        busy_held_ = true;
        release();
        return false;
    }
    if (const std::optional<AtWork> other = other_command({{dir, set}}, {}, taken_ ? hold_ : fs::path())) {
        busy_ = other->journal;
        busy_sets_ = other->sets;
        busy_held_ = other->held;
        release();
        return false;
    }
    if (taken_) held_.unlock(xbase::lockpos::deciding, 1);
    return true;
}

void SetHold::release() {
    if (taken_) {
        // Held by this handle, which the engine's delete would take for another user's.
        std::error_code ec;
        fs::remove(hold_, ec);
        held_.close();
        taken_ = false;
        auto& holds = own_holds();
        holds.erase(std::remove(holds.begin(), holds.end(), hold_), holds.end());
    }
}

std::string SetHold::failure_text(const std::string& closing) const {
    if (!busy_.empty()) return at_work_refusal(busy_, busy_sets_, busy_held_) + "\r\n" + closing;
    if (os_code_ == 0) return {};
    return files_in({set_of(file_)}, hold_.parent_path()) + "\r\nkonnten nicht für den Vorgang gehalten werden:\r\n"_cp +
           cause_text(os_code_, hold_) + "\r\n" + closing;
}

} // namespace kv
