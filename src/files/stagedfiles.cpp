#include "files/stagedfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr long kIoError = 1117;

} // namespace

long copy_synced(const fs::path& from, const fs::path& to) {
    xbase::OsFile in, out;
    if (!in.open(from, false)) return in.last_error();
    if (!out.create(to)) return out.last_error();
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

std::string named(const fs::path& p) { return utf8_to_cp1252(p.string()); }

// The phases of a journal, in its first byte: the copies being made (no
// file replaced yet), the files being replaced, the old files being put back.
constexpr char kCopying = 'K', kReplacing = 'E', kPuttingBack = 'Z';
constexpr std::string_view kJournalHead = " KORVAN Ersetzen\n";
constexpr std::string_view kJournalEnd = ".\n";
constexpr long kBadName = 123;   // a name the journal cannot hold

// One file of a journal: its place, its old file's aside name, its copy's
// work name (none for a file that only goes), and whether the place had a file.
struct Noted {
    fs::path to, aside, work;
    bool had_old = false;
};

bool journal_name(const fs::path& p) {
    std::string n = p.filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n.size() > 7 && n.compare(0, 3, "~KV") == 0 && n.compare(n.size() - 4, 4, ".KVJ") == 0;
}

// A path as the journal holds it: beside the journal its name, else
// relative to the journal's folder (a copy of the whole data folder keeps to itself).
std::string noted_path(const fs::path& p, const fs::path& dir) {
    if (p.empty()) return {};
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec).lexically_normal(), d = fs::absolute(dir, ec).lexically_normal();
    const fs::path r = a.parent_path() == d ? a.filename() : a.lexically_relative(d);
    return (r.empty() ? a : r).string();
}

fs::path read_path(const std::string& text, const fs::path& dir) {
    if (text.empty()) return {};
    const fs::path p(text);
    return p.is_absolute() ? p : (dir / p).lexically_normal();
}

// The journal's bytes; empty when a name holds a character the lines cannot.
std::string journal_text(char phase, const fs::path& dir, const std::vector<Noted>& files) {
    std::string t(1, phase);
    t += kJournalHead;
    for (const Noted& n : files) {
        const std::string parts[] = {noted_path(n.to, dir), noted_path(n.aside, dir), noted_path(n.work, dir)};
        for (const std::string& part : parts)
            if (part.find_first_of("\t\r\n") != std::string::npos) return {};
        t += parts[0] + '\t' + parts[1] + '\t' + parts[2] + '\t' + (n.had_old ? "1" : "0") + '\n';
    }
    t += kJournalEnd;
    return t;
}

// False when the bytes are not a whole journal.
bool read_journal(const std::string& bytes, const fs::path& dir, char& phase, std::vector<Noted>& files) {
    if (bytes.size() < 1 + kJournalHead.size() + kJournalEnd.size()) return false;
    phase = bytes[0];
    if (bytes.compare(1, kJournalHead.size(), kJournalHead) != 0 ||
        bytes.compare(bytes.size() - kJournalEnd.size(), kJournalEnd.size(), kJournalEnd) != 0)
        return false;
    std::size_t at = 1 + kJournalHead.size();
    const std::size_t end = bytes.size() - kJournalEnd.size();
    while (at < end) {
        const std::size_t eol = bytes.find('\n', at);
        if (eol == std::string::npos || eol > end) return false;
        std::vector<std::string> parts;
        for (std::size_t from = at;;) {
            const std::size_t tab = bytes.find('\t', from);
            if (tab == std::string::npos || tab > eol) {
                parts.push_back(bytes.substr(from, eol - from));
                break;
            }
            parts.push_back(bytes.substr(from, tab - from));
            from = tab + 1;
        }
        if (parts.size() != 4 || parts[0].empty() || parts[1].empty()) return false;
        files.push_back({read_path(parts[0], dir), read_path(parts[1], dir), read_path(parts[2], dir), parts[3] == "1"});
        at = eol + 1;
    }
    return phase == kCopying || phase == kReplacing || phase == kPuttingBack;
}

} // namespace

StagedFiles::StagedFiles(std::vector<Copy> copies, std::vector<fs::path> dropped) {
    // The dropped files go aside first: a folder that refuses that changes nothing.
    for (fs::path& p : dropped) entries_.push_back(Entry{{}, std::move(p), {}, {}, {}, {}});
    for (Copy& c : copies) entries_.push_back(Entry{std::move(c.from), std::move(c.to), {}, {}, {}, {}});
    // Work names no file has: a file an earlier failure left under such a
    // name (and named in its box) may be the only copy of something.
    // The journal lies beside the copies' places, named after the first.
    const Entry* first = first_copy();
    for (int n = 1;; ++n) {
        const std::string tag = n == 1 ? std::string() : std::to_string(n);
        bool free = true;
        for (Entry& e : entries_) {
            const fs::path dir = e.to.parent_path(), name = e.to.filename();
            e.work = e.from.empty() ? fs::path() : dir / ("~kv" + tag + name.string());
            e.aside = dir / ("~kvalt" + tag + name.string());
            free = free && (e.work.empty() || !present(e.work)) && !present(e.aside);
        }
        if (first) {
            journal_ = first->to.parent_path() / ("~kv" + tag + first->to.stem().string() + ".KVJ");
            free = free && !present(journal_);
        }
        if (free || n == 1000) break;
    }
}

StagedFiles::~StagedFiles() {
    // Files out of place stay, with the journal, for the next start.
    if (phase_ == kReplacing || phase_ == kPuttingBack) return;
    for (const Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work) xbase::delete_file(e.work);
    end_journal();
}

bool StagedFiles::begin_journal() {
    if (journal_.empty()) return true;
    std::vector<Noted> noted;
    for (const Entry& e : entries_) noted.push_back({e.to, e.aside, e.work, present(e.to)});
    const std::string text = journal_text(kCopying, journal_.parent_path(), noted);
    // A journal that cannot be written is said as the first copy's failure: its folder and cause.
    step_ = Step::Copy;
    failed_ = first_copy();
    if (text.empty()) {
        os_code_ = kBadName;
        return false;
    }
    if (!journal_file_.create(journal_)) {
        os_code_ = journal_file_.last_error();
        return false;
    }
    // Taken meanwhile by another process's start, the file is that one's now.
    if (!journal_file_.lock(xbase::lockpos::staging, 1, true)) {
        os_code_ = OS_SHARING_VIOLATION;
        journal_file_.close();
        return false;
    }
    long os = 0;
    if (!journal_file_.write_at(0, text.data(), text.size()) || !journal_file_.sync())
        os = journal_file_.last_error();
    else
        xbase::sync_folder(journal_.parent_path(), &os);
    if (os) {
        os_code_ = os;
        xbase::delete_file(journal_);
        journal_file_.close();
        return false;
    }
    phase_ = kCopying;
    step_ = Step::None;
    failed_ = nullptr;
    return true;
}

bool StagedFiles::set_phase(char phase) {
    if (phase_ == 0) return true;
    if (!journal_file_.write_at(0, &phase, 1) || !journal_file_.sync()) {
        os_code_ = journal_file_.last_error();
        return false;
    }
    phase_ = phase;
    return true;
}

void StagedFiles::end_journal() {
    if (phase_ == 0) return;
    if (xbase::delete_file(journal_)) xbase::sync_folder(journal_.parent_path());
    journal_file_.close();
    phase_ = 0;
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
        if (const long os = copy_synced(e.from, e.work)) {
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
    // Noted before the first file moves: a cut-off replacement is found and put right.
    if (phase_ == kCopying && !set_phase(kReplacing)) {
        os = os_code_;
        return fail(*first_copy(), Step::Copy);
    }
    for (Entry& e : entries_) {
        if (present(e.to)) {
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
    // Every copy has its place: the old files are of no use now. One that
    // cannot be removed only takes room under its work name.
    for (Entry& e : entries_)
        if (e.old_at == e.aside && xbase::delete_file(e.aside)) e.old_at.clear();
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
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        if (!e.old_at.empty() && e.old_at == e.aside) {
            // Over the copy where it took the place; one that cannot go back
            // leaves the copy there, so that the name keeps a file.
            if (xbase::in_place(xbase::put_back_file(e.aside, e.to))) {
                e.old_at = e.to;
                if (e.new_at == e.to) e.new_at.clear();
            }
        } else if (!e.new_at.empty() && e.new_at == e.to && xbase::in_place(xbase::put_back_file(e.to, e.work))) {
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
    if (!failed_) return {};
    const Entry& f = *failed_;
    std::string t = "Die Datei ";
    if (!heading.empty()) t = heading;
    else if (step_ == Step::Copy) t += native_name(f.from) + " konnte nicht kopiert werden!";
    else if (step_ == Step::Aside) t += native_name(f.to) + " konnte nicht beiseitegelegt werden!";
    else t += native_name(f.to) + (f.old_at.empty() ? " konnte nicht angelegt werden!" : " konnte nicht ersetzt werden!");
    t += "\r\n" + named(f.to);
    if (os_code_) t += "\r\n" + oscode_text(os_code_);
    t += "\r\nDer Vorgang wurde abgebrochen.";
    std::vector<std::string> astray;
    for (const Entry& e : entries_) {
        if (!e.old_at.empty() && e.old_at == e.aside)
            astray.push_back("die alte Datei " + named(e.to) + " liegt unter " + named(e.aside));
        if (!e.from.empty() && !e.new_at.empty() && e.new_at == e.to)
            astray.push_back("unter " + named(e.to) + " liegt die Kopie von " + named(e.from));
    }
    if (astray.empty()) {
        const bool replacing = std::any_of(entries_.begin(), entries_.end(),
                                           [](const Entry& e) { return !e.from.empty() && present(e.to); });
        return t + (replacing ? " Es wurde keine Datei ersetzt." : " Es wurde keine Datei angelegt.");
    }
    t += " Nicht jede Datei ist wieder an ihrem Platz: ";
    for (std::size_t i = 0; i < astray.size(); ++i) t += (i ? "; " : "") + astray[i];
    return t + ".";
}

namespace {

// Settles one journal; no text when there was nothing to say.
std::optional<SettledReplacement> settle_journal(const fs::path& journal) {
    const fs::path dir = journal.parent_path();
    const std::string folder = named(dir);
    xbase::OsFile f;
    if (!f.open(journal, true))
        return SettledReplacement{"In " + folder + " liegt die Notiz " + native_name(journal) +
                                      " eines abgebrochenen Vorgangs, die nicht bearbeitet werden kann:\r\n" +
                                      oscode_text(f.last_error()) + "\r\nDie Dateien bleiben, wie sie sind.",
                                  false};
    // Held: the command that wrote it is still at work.
    if (!f.lock(xbase::lockpos::staging, 1, true)) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(f.size()), '\0');
    char phase = 0;
    std::vector<Noted> files;
    const bool read = f.read_at(0, bytes.data(), bytes.size());
    if (!read || !read_journal(bytes, dir, phase, files)) {
        // Begun and not written whole: no copy was made yet, nothing replaced.
        if (read && (bytes.empty() || bytes[0] == kCopying)) {
            if (xbase::delete_file(journal)) xbase::sync_folder(dir);
            return std::nullopt;
        }
        return SettledReplacement{"In " + folder + " liegt die Notiz " + native_name(journal) +
                                      " eines abgebrochenen Vorgangs, die nicht gelesen werden kann.\r\n"
                                      "Die Dateien bleiben, wie sie sind.",
                                  false};
    }
    std::string list;
    bool any_old = false;
    for (const Noted& n : files) {
        if (n.work.empty()) continue;
        list += (list.empty() ? "" : ", ") + native_name(n.to);
        any_old = any_old || n.had_old;
    }
    std::string t = "Ein abgebrochener Vorgang hat die Dateien " + list + " in\r\n" + folder + "\r\nnicht zu Ende ersetzt.";
    long os = 0;
    fs::path failed;
    const auto note_failure = [&](const fs::path& p, long code) {
        if (failed.empty()) {
            failed = p;
            os = code;
        }
    };
    const auto placed = [](const Noted& n) { return !present(n.work) && present(n.to); };
    const bool finish =
        phase == kReplacing && std::all_of(files.begin(), files.end(), [&](const Noted& n) { return n.work.empty() || placed(n); });
    if (finish) {
        // Every new file has its place: the old ones laid aside go.
        for (const Noted& n : files) {
            long code = 0;
            if (present(n.aside) && !xbase::delete_file(n.aside, &code)) note_failure(n.aside, code);
        }
        t += "\r\nJede neue Datei war schon an ihrem Platz: das Ersetzen wurde zu Ende geführt."_cp;
        t += "\r\nEs gelten die neuen Dateien.";
    } else {
        if (phase == kReplacing) {
            const char back = kPuttingBack;
            if (!f.write_at(0, &back, 1) || !f.sync()) note_failure(journal, f.last_error());
            else phase = kPuttingBack;
        }
        if (phase == kPuttingBack) {
            // The old files back over the new ones; a new file in a place that had none goes.
            for (auto it = files.rbegin(); it != files.rend(); ++it) {
                long code = 0;
                if (present(it->aside)) {
                    if (!xbase::in_place(xbase::put_back_file(it->aside, it->to, &code))) note_failure(it->to, code);
                } else if (!it->work.empty() && !it->had_old && present(it->to)) {
                    if (!xbase::in_place(xbase::put_back_file(it->to, it->work, &code))) note_failure(it->to, code);
                }
            }
        }
        if (failed.empty()) {
            for (const Noted& n : files) {
                long code = 0;
                if (!n.work.empty() && present(n.work) && !xbase::delete_file(n.work, &code)) note_failure(n.work, code);
            }
        }
        t += any_old ? "\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang."
                     : "\r\nDie angefangenen Dateien wurden wieder entfernt.";
    }
    if (failed.empty()) {
        long code = 0;
        if (!xbase::delete_file(journal, &code) || !xbase::sync_folder(dir, &code)) note_failure(journal, code);
    }
    if (failed.empty()) return SettledReplacement{t, true};
    // Said with where each file lies; nothing more is removed, the journal stays for the next try.
    t = "Ein abgebrochener Vorgang hat die Dateien " + list + " in\r\n" + folder +
        "\r\nnicht zu Ende ersetzt, und sie konnten nicht wieder in Ordnung gebracht werden:\r\n" + named(failed) +
        "\r\n" + oscode_text(os);
    std::vector<std::string> astray;
    for (const Noted& n : files) {
        if (present(n.aside)) astray.push_back("die alte Datei " + named(n.to) + " liegt unter " + named(n.aside));
        if (!n.work.empty() && present(n.work)) astray.push_back("die neue Datei " + named(n.to) + " liegt unter " + named(n.work));
    }
    if (!astray.empty()) {
        t += "\r\nNicht jede Datei ist an ihrem Platz: ";
        for (std::size_t i = 0; i < astray.size(); ++i) t += (i ? "; " : "") + astray[i];
        t += ".";
    }
    return SettledReplacement{t + "\r\nEs wurde keine Datei gelöscht."_cp, false};
}

} // namespace

std::vector<SettledReplacement> settle_replacements(const fs::path& folder) {
    std::vector<fs::path> journals;
    // Named in the box as it is ("DATEN/." as DATEN).
    fs::path dir = folder.lexically_normal();
    if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st;
        if (journal_name(it->path()) && fs::is_regular_file(it->symlink_status(st)) && !st) journals.push_back(it->path());
    }
    std::sort(journals.begin(), journals.end());
    std::vector<SettledReplacement> out;
    for (const fs::path& j : journals)
        if (auto text = settle_journal(j)) out.push_back(std::move(*text));
    return out;
}

bool replacements_settled(const std::vector<fs::path>& folders,
                          const std::function<void(const std::string&, bool)>& say) {
    bool ok = true;
    std::vector<fs::path> seen;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path key = fs::weakly_canonical(folder, ec);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        for (const SettledReplacement& s : settle_replacements(folder)) {
            if (say) say(s.text, s.put_right);
            ok = ok && s.put_right;
        }
    }
    return ok;
}

} // namespace kv
