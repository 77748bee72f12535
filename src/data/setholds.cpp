#include "data/stagedfiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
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

// The hold of a set's first file. Where a dead hold lies under that name
// that this user may not remove, the hold takes the next name: "~kv00…".
fs::path hold_path(const fs::path& first, int zeros = 1) {
    return journal_path(first.parent_path(), first, std::string(static_cast<std::size_t>(zeros), '0'));
}

} // namespace

// The holds this thread's commands have taken: never taken for another's.
std::vector<fs::path>& own_holds() {
    thread_local std::vector<fs::path> holds;
    return holds;
}

// A hold file, not a lock on a table read: only that makes a command one
// that already holds a set in the order of commands begun together. A
// restore holds its backup by a table lock; ranked first by it, it and a
// backup of its target begun together could refuse each other.
bool holds_a_set_by_file() { return std::any_of(own_holds().begin(), own_holds().end(), is_hold); }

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

namespace {

std::function<void(const std::string&)>& wait_notice() {
    static std::function<void(const std::string&)> notice;
    return notice;
}

// Longer than this a wait is shown.
constexpr auto kMoment = std::chrono::milliseconds(250);

} // namespace

WaitShown::WaitShown(std::string text) : text_(std::move(text)), from_(std::chrono::steady_clock::now()) {}

WaitShown::~WaitShown() {
    if (shown_ && wait_notice()) wait_notice()({});
}

void WaitShown::tick() {
    if (shown_ || std::chrono::steady_clock::now() - from_ < kMoment) return;
    shown_ = true;
    if (wait_notice()) wait_notice()(text_);
}

// Whether the command of a journal or hold is still looking for others,
// before it goes on or gives way.
bool still_looking(const fs::path& p) { return marked(p, xbase::lockpos::deciding); }

// Waits until the command of a journal or hold has looked for others
// (bounded: one stopped meanwhile counts as at work). False when it has not.
bool wait_until_decided(const fs::path& p) {
    xbase::OsFile f;
    if (!f.open(p, false)) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    WaitShown shown("Es wird auf einen anderen Vorgang an den Dateien " + named_sets(sets_of_damaged(p, journal_bytes(p))) +
                    " in " + named(p.parent_path()) + " gewartet …"_cp);
    while (!f.lock(xbase::lockpos::deciding, 1, false)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        shown.tick();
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

Doing doing_of(const fs::path& journal, const std::string& bytes) {
    if (is_hold(journal)) return Doing::Reading;
    bool copies = false, files = false;
    for (const std::string& line : split(bytes, '\n')) {
        const std::vector<std::string> parts = split(line, '\t');
        if (parts.size() != 4) continue;
        files = true;
        copies = copies || !parts[2].empty();
    }
    return files && !copies ? Doing::Deleting : Doing::Replacing;
}

namespace {

// A reader who could make no hold (one who may only read the folder) holds
// a table of the set by a shared lock at its reading byte: the tables of
// the sets in a folder, each looked at. Those of this thread are passed over.
std::optional<AtWork> reader_without_hold(const fs::path& dir, const std::vector<std::pair<fs::path, std::string>>& mine) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string n = upper(p.filename().string());
        if (begins(n, "~KV") || n.size() < 4 || n.compare(n.size() - 4, 4, ".DBF") != 0 || own_hold(p)) continue;
        const std::string set = set_of(p);
        if (std::none_of(mine.begin(), mine.end(),
                         [&](const auto& m) { return m.second == set && same_dir(m.first, dir); }))
            continue;
        std::error_code st;
        if (!fs::is_regular_file(it->symlink_status(st)) || st) continue;
        xbase::OsFile f;
        if (f.open(p, false) && f.held_elsewhere_at(xbase::lockpos::reading))
            return AtWork{p, {set}, true, Doing::Reading};
    }
    return std::nullopt;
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
            return AtWork{j, std::move(shared), held, doing_of(j, bytes)};
        }
        if (auto reader = reader_without_hold(dir, mine)) return reader;
    }
    return std::nullopt;
}

std::string at_work_text(const fs::path& dir, const std::vector<std::string>& sets, Doing doing) {
    const std::string what = doing == Doing::Reading    ? std::string("gelesen")
                             : doing == Doing::Deleting ? "gelöscht"_cp
                                                        : std::string("ersetzt");
    return files_in(sets, dir) + "\r\nwerden gerade von einem anderen Vorgang " + what +
           ".\r\nBitte versuchen Sie es erneut, wenn er beendet ist.";
}

std::string at_work_refusal(const AtWork& other) {
    const fs::path dir = other.journal.parent_path();
    const std::vector<std::string>& sets = other.sets;
    const fs::path& journal = other.journal;
    if (other.held) return at_work_text(dir, sets, other.doing);
    return files_in(sets, dir) + "\r\nsind nach einem abgebrochenen Vorgang noch nicht wieder in Ordnung (Notiz " +
           native_name(journal) + ").\r\nBitte versuchen Sie es erneut: dann werden sie zuerst in Ordnung gebracht.";
}


} // namespace staged

using namespace staged;

void set_wait_notice(std::function<void(const std::string& text)> notice) { wait_notice() = std::move(notice); }

SetHold::SetHold(const fs::path& file, bool by_table) : file_(file), hold_(hold_path(file)), by_table_(by_table) {}

SetHold::~SetHold() { release(); }

bool SetHold::take() {
    const fs::path dir = hold_.parent_path();
    const std::string set = set_of(file_);
    bool looked_only = by_table_;
    int zeros = 1;
    for (int attempt = 0; attempt < 20 && !taken_ && !looked_only; ++attempt) {
        xbase::OsFile f;
        if (f.create_new(hold_)) {
            // Locked under its name, marked as looking for others first; one
            // a settling took for left over (and removed) is made again.
            if (f.lock(xbase::lockpos::deciding, 1, true) &&
                (!holds_a_set_by_file() || f.lock(xbase::lockpos::senior, 1, true)) &&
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
                // One this user may not remove (another user's, in a folder
                // with the sticky bit) stops nothing: the hold takes the next
                // name, and the settling names the dead one.
                if (!drop_stale_hold(hold_) && present(hold_) && !held_by_a_handle(hold_) && zeros < 8)
                    hold_ = hold_path(file_, ++zeros);
                continue;
            }
            busy_ = std::make_shared<const AtWork>(AtWork{hold_, sets_of_damaged(hold_, bytes), held, Doing::Reading});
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
        busy_ = std::make_shared<const AtWork>(AtWork{hold_, {set}, true, Doing::Reading});
        release();
        return false;
    }
    // Where no hold can be made, the set's table, opened to read, is held by
    // a shared lock at its reading byte, which every command that replaces
    // or holds the set looks for: so a user who may only read the folder
    // holds it too. A table that is not there is nothing to read.
    if (looked_only && !hold_table()) {
        release();
        return false;
    }
    if (const std::optional<AtWork> other = other_command({{dir, set}}, {}, taken_ ? hold_ : fs::path())) {
        busy_ = std::make_shared<const AtWork>(*other);
        release();
        return false;
    }
    if (taken_) held_.unlock(xbase::lockpos::deciding, 1);
    return true;
}

bool SetHold::hold_table() {
    xbase::OsFile t;
    if (!t.open(file_, false)) return true;
    if (!t.lock(xbase::lockpos::reading, 1, false)) {
        os_code_ = OS_SHARING_VIOLATION;
        return false;
    }
    table_ = std::move(t);
    own_holds().push_back(file_);
    return true;
}

void SetHold::release() {
    auto& holds = own_holds();
    if (table_.is_open()) {
        table_.close();
        holds.erase(std::remove(holds.begin(), holds.end(), file_), holds.end());
    }
    if (taken_) {
        // Held by this handle, which the engine's delete would take for another user's.
        std::error_code ec;
        fs::remove(hold_, ec);
        held_.close();
        taken_ = false;
        holds.erase(std::remove(holds.begin(), holds.end(), hold_), holds.end());
    }
}

std::string SetHold::failure_text(const std::string& closing) const {
    if (busy_) return at_work_refusal(*busy_) + "\r\n" + closing;
    if (os_code_ == 0) return {};
    return files_in({set_of(file_)}, hold_.parent_path()) + "\r\nkonnten nicht für den Vorgang gehalten werden:\r\n"_cp +
           cause_text(os_code_, hold_) + "\r\n" + closing;
}

} // namespace kv
