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
using namespace staged;

long copy_synced(const fs::path& from, const fs::path& to, const fs::path& replaces) {
    xbase::OsFile in, out;
    if (!in.open(from, false)) return in.last_error();
    // Made new, it has the folder's group access; emptied, its own.
    if (!out.create(to)) return out.last_error();
    // With only the user's umask it would shut the group out.
    // A copy whose access could not be set is no copy the group can use: failed, with the cause.
    if (!replaces.empty() && !out.share_like(replaces)) return out.last_error();
    const uint64_t size = in.size();
    std::vector<char> buffer(1 << 16);
    for (uint64_t off = 0; off < size;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - off));
        if (!in.read_at(off, buffer.data(), n)) return in.last_error() ? in.last_error() : kIoError;
        if (!out.write_at(off, buffer.data(), n)) return out.last_error();
        off += n;
    }
    return out.sync() ? 0 : out.last_error();
}

namespace {

bool readable(const fs::path& p) {
    xbase::OsFile f;
    return f.open(p, false);
}

} // namespace

StagedFiles::StagedFiles(std::vector<Copy> copies, std::vector<fs::path> dropped) {
    // The dropped files go aside first: a folder that refuses that changes nothing.
    for (fs::path& p : dropped) entries_.push_back(Entry{{}, std::move(p), {}, {}, {}, {}});
    for (Copy& c : copies) {
        // A file the command makes counts as its own copy: it has a work name and a place.
        Entry e{c.made ? c.to : std::move(c.from), std::move(c.to), {}, {}, {}, {}};
        e.made = c.made;
        entries_.push_back(std::move(e));
    }
    // The journal lies beside the copies' places (of a deletion: beside its
    // first file), named after the first; a dropped file it cannot name goes
    // before the first move.
    const Entry* first = first_copy();
    if (first)
        for (Entry& e : entries_)
            e.early = e.from.empty() && place_text(e.to, first->to.parent_path()).empty();
    // Work names no file has: a file an earlier failure left under such a
    // name (and named in its box) may be the only copy of something. The
    // journal's name has no number: a second command of these files finds it taken.
    for (int n = 1;; ++n) {
        tag_ = n == 1 ? std::string() : std::to_string(n);
        bool free = true;
        for (Entry& e : entries_) {
            if (e.early) continue;
            e.work = e.from.empty() ? fs::path() : derived(e.to, "~kv" + tag_);
            e.aside = derived(e.to, "~kvalt" + tag_);
            free = free && (e.work.empty() || !present(e.work)) && !present(e.aside);
        }
        if (free || n == 1000) break;
    }
    if (first) journal_ = journal_path(first->to.parent_path(), first->to, {});
}

StagedFiles::~StagedFiles() {
    // Files out of place stay, with the journal, for the next start.
    if (phase_ == kReplacing || phase_ == kPuttingBack) return;
    for (const Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work) xbase::delete_file(e.work);
    end_journal();
}

bool StagedFiles::other_at_work(bool own) {
    // The folder and set of each file this command reads or replaces.
    std::vector<std::pair<fs::path, std::string>> mine;
    for (const Entry& e : entries_)
        for (const fs::path* p : {&e.to, &e.from})
            if (!p->empty()) mine.emplace_back(p->parent_path(), set_of(*p));
    const std::optional<AtWork> other = other_command(mine, own ? journal_ : fs::path(), own ? journal_ : fs::path());
    if (!other) return false;
    busy_ = std::make_shared<const AtWork>(*other);
    return true;
}

bool StagedFiles::begin_journal() {
    if (journal_.empty()) return true;
    const fs::path dir = journal_.parent_path();
    std::vector<Noted> noted;
    for (const Entry& e : entries_)
        if (!e.early) noted.push_back({e.to, e.aside, e.work, present(e.to)});
    const std::string text = journal_text(tag_, dir, noted);
    step_ = Step::Journal;
    if (text.empty()) {
        os_code_ = kBadName;
        return false;
    }
    // Another command of these files, at work or cut off: nothing is touched.
    if (other_at_work(false)) {
        step_ = Step::Busy;
        return false;
    }
    // Noted beside the settings first, so that the next start looks there
    // too; where it cannot be, the command goes on and says so at its end.
    if (const long os = note_folder(dir)) {
        unnoted_code_ = os;
        unnoted_list_ = list_file();
    }
    // Written whole and locked under another name, and only then given its
    // own, never over another's: a settling elsewhere sees no journal, or a
    // whole one whose command is at work.
    remove_leftovers(journal_);
    const fs::path part = part_path(journal_);
    if (!journal_file_.create_new(part)) {
        os_code_ = journal_file_.last_error();
        // A folder that refuses the journal is not left on the list.
        forget_folder(dir);
        return false;
    }
    long os = 0;
    bool taken = false;
    std::error_code ec;
    // Marked as looking for others until this command goes on or gives way,
    // and as one that already holds a set.
    if (!journal_file_.lock(xbase::lockpos::deciding, 1, true) ||
        (holds_a_set_by_file() && !journal_file_.lock(xbase::lockpos::senior, 1, true)) ||
        !journal_file_.lock(xbase::lockpos::staging, 1, true)) {
        os = OS_SHARING_VIOLATION;
    } else if (!journal_file_.write_at(0, text.data(), text.size()) || !journal_file_.sync()) {
        os = journal_file_.last_error();
    } else if (const int e = xbase::move_new(part, journal_)) {
        // Another command of these files has the name.
        taken = e == EEXIST;
        os = taken ? OS_SHARING_VIOLATION : xbase::os_code_from_errno(e);
    } else if (!xbase::sync_folder(dir, &os)) {
        fs::remove(journal_, ec);
        journal_file_.close();
        os_code_ = os;
        forget_folder(dir);
        return false;
    }
    if (os) {
        fs::remove(part, ec);
        journal_file_.close();
        os_code_ = os;
        forget_folder(dir);
        if (taken) {
            const std::string bytes = journal_bytes(journal_);
            // Gone again at once: its command was at work until then.
            busy_ = std::make_shared<const AtWork>(AtWork{journal_, sets_of_damaged(journal_, bytes),
                                                          held_by_a_handle(journal_) || !present(journal_),
                                                          doing_of(journal_, bytes)});
            step_ = Step::Busy;
        }
        return false;
    }
    phase_ = kCopying;
    journal_end_ = text.size();
    journal_sum_ = text.substr(text.size() - 9, 8);
    // Two commands begun together, under journals of other names: each looks
    // once its own has its name, so that at least one of them sees the other.
    if (other_at_work(true)) {
        end_journal();
        step_ = Step::Busy;
        return false;
    }
    journal_file_.unlock(xbase::lockpos::deciding, 1);
    step_ = Step::None;
    return true;
}

bool StagedFiles::set_phase(char phase) {
    if (phase_ == 0) return true;
    std::string data;
    if (phase == kReplacing)
        for (const Entry& e : entries_) {
            if (e.early) continue;
            data += (data.empty() ? "" : " ") + (e.from.empty() ? std::string("-") : sum_text(e.size, e.crc)) + '/' +
                    (e.old_noted ? sum_text(e.old_size, e.old_crc) : std::string("-"));
        }
    const std::string line = step_line(phase, data, journal_sum_);
    if (!journal_file_.write_at(journal_end_, line.data(), line.size()) || !journal_file_.sync()) {
        os_code_ = journal_file_.last_error();
        return false;
    }
    journal_end_ += line.size();
    phase_ = phase;
    return true;
}

void StagedFiles::end_journal() {
    if (phase_ == 0) return;
    // Held by this handle, which the engine's delete would take for another user's.
    if (const int e = xbase::remove_file(journal_); e == 0) xbase::sync_folder(journal_.parent_path());
    else if (e != ENOENT) journal_code_ = xbase::os_code_from_errno(e);
    journal_file_.close();
    phase_ = 0;
    forget_folder(journal_.parent_path());
}

const StagedFiles::Entry* StagedFiles::first_copy() const {
    for (const Entry& e : entries_)
        if (!e.from.empty()) return &e;
    return entries_.empty() ? nullptr : &entries_.front();
}

fs::path StagedFiles::work_name(const fs::path& to) const {
    for (const Entry& e : entries_)
        if (!e.from.empty() && e.to == to) return e.work;
    return {};
}

bool StagedFiles::stage() {
    if (!begin_journal()) return false;
    for (Entry& e : entries_) {
        if (e.from.empty()) continue;
        e.new_at = e.work;
        if (e.made) continue;
        if (const long os = copy_synced(e.from, e.work, e.to)) {
            failed_ = &e;
            os_code_ = os;
            step_ = Step::Copy;
            roll_back();
            return false;
        }
    }
    return true;
}

bool StagedFiles::place() {
    long os = 0;
    const auto fail = [&](const Entry& e, Step step) {
        failed_ = &e;
        os_code_ = os;
        step_ = step;
        roll_back();
        return false;
    };
    // A table changed under its work name (a conversion) is noted as it is
    // now; an old file as it is laid aside, so that a settling puts back
    // only that file.
    for (Entry& e : entries_) {
        if (e.early) continue;
        if (!e.from.empty() && (os = file_sum(e.work, e.size, e.crc))) return fail(e, Step::Move);
        e.old_noted = present(e.to);
        if (e.old_noted && (os = file_sum(e.to, e.old_size, e.old_crc))) return fail(e, Step::Aside);
    }
    // Index files the journal cannot name go first; they are built again.
    for (Entry& e : entries_) {
        if (!e.early || !present(e.to)) continue;
        if (!xbase::delete_file(e.to, &os)) return fail(e, Step::Aside);
    }
    // Noted before the first file moves: a cut-off replacement is found and put right.
    if (phase_ == kCopying && !set_phase(kReplacing)) {
        os = os_code_;
        return fail(*first_copy(), Step::Note);
    }
    for (Entry& e : entries_) {
        if (e.early) continue;
        if (present(e.to)) {
            // A file come since the sums were taken is none this command may lay aside.
            if (!e.old_noted) {
                os = OS_SHARING_VIOLATION;
                return fail(e, Step::Aside);
            }
            e.old_at = e.to;
            // Held open anywhere, the file stays (a sharing violation): nothing is replaced then.
            const xbase::Placed p = xbase::replace_file(e.to, e.aside, &os);
            if (xbase::in_place(p)) e.old_at = e.aside;
            if (p != xbase::Placed::Done) return fail(e, Step::Aside);
        }
        if (e.from.empty()) continue;
        // The copy's data are on the disk since stage(); the move writes the folder's entry.
        const xbase::Placed p = xbase::replace_file(e.work, e.to, &os);
        if (xbase::in_place(p)) e.new_at = e.to;
        if (p != xbase::Placed::Done) return fail(e, Step::Move);
    }
    // Every copy has its place: noted so before the old files go (where it
    // cannot be, a settling finds every copy in its place all the same).
    // One that cannot be removed stays under its aside name, and is said.
    (void)set_phase(kFinishing);
    for (Entry& e : entries_) {
        long code = 0;
        if (e.old_at == e.aside && !e.aside.empty()) {
            if (xbase::delete_file(e.aside, &code)) e.old_at.clear();
            else if (!left_code_) left_code_ = code;
        }
    }
    end_journal();
    return true;
}

void StagedFiles::roll_back() {
    // Once files have moved, the journal says first that they go back: a
    // cut-off putting back is then finished so, never taken for a finished
    // replacement. Where that cannot be noted, the files stay as they are.
    if (phase_ == kReplacing) {
        const long cause = os_code_;
        const bool noted = set_phase(kPuttingBack);
        os_code_ = cause;
        if (!noted) return;
    }
    // Only this command's own copy is moved off a place: a file there that
    // is not the copy (another's) stays.
    const auto own_copy = [](const Entry& e) { return !e.from.empty() && holds_sum(e.to, e.size, e.crc); };
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        if (!e.old_at.empty() && e.old_at == e.aside) {
            // Over the copy where it took the place; one that cannot go back
            // leaves the copy there, so that the name keeps a file.
            const bool free = e.new_at == e.to ? own_copy(e) : !present(e.to);
            if (free && xbase::in_place(xbase::put_back_file(e.aside, e.to))) {
                e.old_at = e.to;
                if (e.new_at == e.to) e.new_at.clear();
            }
        } else if (!e.new_at.empty() && e.new_at == e.to && own_copy(e) &&
                   xbase::in_place(xbase::put_back_file(e.to, e.work))) {
            e.new_at = e.work;   // a place that had no file before has none again
        }
    }
    for (Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work && xbase::delete_file(e.work)) e.new_at.clear();
    // Not every file back: the journal stays, so that the next start puts them back.
    const bool back = std::none_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return (!e.old_at.empty() && e.old_at == e.aside) || (!e.from.empty() && !e.new_at.empty() && e.new_at == e.to);
    });
    if (back) end_journal();
}

std::string StagedFiles::failure_text(const std::string& heading) const {
    // A journal of a command that took everything back, left where it could
    // not be removed; a folder not noted beside the settings.
    const auto journal_tail = [this] {
        const std::string j = end_notes();
        return j.empty() ? j : "\r\n" + j;
    };
    if (!failed_ && step_ != Step::Journal && step_ != Step::Busy) return {};
    const bool replacing = std::any_of(entries_.begin(), entries_.end(),
                                       [](const Entry& e) { return !e.from.empty() && present(e.to); });
    const bool deleting = std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.from.empty(); });
    const std::string nothing = deleting    ? " Es wurde keine Datei gelöscht."_cp
                                : replacing ? " Es wurde keine Datei ersetzt."
                                            : " Es wurde keine Datei angelegt.";
    if (step_ == Step::Busy) {
        std::string t = heading.empty() ? std::string() : heading + "\r\n";
        return t + at_work_refusal(*busy_) + "\r\nDer Vorgang wurde abgebrochen." + nothing +
               journal_tail();
    }
    if (step_ == Step::Journal) {
        // The journal's folder refused it (read-only, full): no file was touched.
        std::string t = heading.empty() ? (deleting ? "Das Löschen der Dateien in "_cp : "Das Ersetzen der Dateien in ") +
                                              named(journal_.parent_path()) + " konnte nicht begonnen werden!"
                                        : heading;
        // A deletion names the set's first file: the journal is no file of the user's.
        const fs::path& said = deleting && !entries_.empty() ? entries_.front().to : journal_;
        t += "\r\n" + named(said);
        if (os_code_) t += "\r\n" + cause_text(os_code_, said);
        return t + "\r\nDer Vorgang wurde abgebrochen." + nothing;
    }
    const Entry& f = *failed_;
    std::string t = "Die Datei ";
    if (!heading.empty()) t = heading;
    else if (step_ == Step::Copy) t += native_name(f.from) + " konnte nicht kopiert werden!";
    else if (step_ == Step::Aside && deleting) t += native_name(f.to) + " konnte nicht gelöscht werden!"_cp;
    else if (step_ == Step::Note) t = "Die Notiz " + native_name(journal_) + " konnte nicht geschrieben werden!";
    else if (step_ == Step::Aside) t += native_name(f.to) + (f.early ? " konnte nicht entfernt werden!" : " konnte nicht beiseitegelegt werden!");
    else t += native_name(f.to) + (f.old_at.empty() ? " konnte nicht angelegt werden!" : " konnte nicht ersetzt werden!");
    // A copy refused: the file read or the folder written; any other step: the file named.
    const fs::path denied = step_ == Step::Note ? journal_ : step_ != Step::Copy ? f.to : readable(f.from) ? f.work : f.from;
    // A source that cannot be read (gone meanwhile) is named where it lies, not its place.
    t += "\r\n" + named(step_ == Step::Note ? journal_ : denied == f.from ? f.from : f.to);
    if (os_code_) t += "\r\n" + cause_text(os_code_, denied);
    t += "\r\nDer Vorgang wurde abgebrochen.";
    // One line for each file out of place.
    std::string astray;
    for (const Entry& e : entries_) {
        if (!e.old_at.empty() && e.old_at == e.aside)
            astray += "\r\n" + named(e.to) + ": die alte Datei liegt unter " + native_name(e.aside);
        if (!e.from.empty() && !e.new_at.empty() && e.new_at == e.to)
            astray += "\r\n" + named(e.to) + ": an ihrem Platz liegt die Kopie von " + named(e.from);
        else if (!e.from.empty() && !e.new_at.empty() && e.new_at == e.work && present(e.work))
            astray += "\r\n" + named(e.to) + ": die Kopie liegt noch unter " + native_name(e.work);
    }
    if (astray.empty()) return t + nothing + journal_tail();
    return t + " Nicht jede Datei ist wieder an ihrem Platz:" + astray + journal_tail();
}

std::string StagedFiles::journal_left_text() const {
    if (!journal_code_) return {};
    return "Die Notiz des Vorgangs konnte nicht entfernt werden; sie liegt unter\r\n" + named(journal_) + "\r\n" +
           cause_text(journal_code_, journal_) +
           "\r\nSie wird beim nächsten Vorgang in diesem Ordner entfernt und kann auch gelöscht werden."_cp;
}

std::string StagedFiles::end_notes() const {
    std::string t = journal_left_text();
    // A folder not noted matters only while the journal is there: a command
    // whose journal went has nothing left for a start to find.
    if (unnoted_code_ && (phase_ != 0 || journal_code_ != 0))
        t += (t.empty() ? "" : "\r\n") + std::string("Der Ordner\r\n") + named(journal_.parent_path()) +
             "\r\nkonnte nicht in der Liste " + named(unnoted_list_) + " vermerkt werden: " +
             (unnoted_code_ == OS_SHARING_VIOLATION ? "ein anderes Programm hält sie gesperrt."_cp
                                                    : cause_text(unnoted_code_, unnoted_list_));
    return t;
}

std::string StagedFiles::leftover_text(const std::string& heading, const std::string& done) const {
    if (failed_ || step_ != Step::None) return {};
    const std::string journal = end_notes();
    std::string files;
    int count = 0;
    fs::path first;
    for (const Entry& e : entries_)
        if (!e.aside.empty() && e.old_at == e.aside && present(e.aside)) {
            files += "\r\n" + named(e.aside) + " (die alte Datei " + native_name(e.to) + ")";
            if (!count++) first = e.aside;
        }
    if (!count) return journal.empty() ? std::string() : (done.empty() ? "Der Vorgang ist zu Ende geführt."_cp : done) + "\r\n" + journal;
    std::string t = (heading.empty() ? "Die Dateien sind ersetzt, aber nicht jede alte Datei konnte entfernt werden:" : heading) +
                    files;
    if (left_code_) t += "\r\n" + cause_text(left_code_, first);
    t += count == 1 ? "\r\nSie wird nicht mehr gebraucht und kann gelöscht werden."_cp
                    : "\r\nSie werden nicht mehr gebraucht und können gelöscht werden."_cp;
    return journal.empty() ? t : t + "\r\n" + journal;
}

} // namespace kv
