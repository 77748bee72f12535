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
using namespace staged;

namespace {

// Whether a file under an aside (old) or work name is the one a journal
// notes there: its length and checksum as noted; a journal of the version
// before, which notes no old file's, takes the file under the aside name.
bool noted_file(const Journal& j, const fs::path& p, bool old) {
    for (const Noted& n : j.files) {
        const fs::path& name = old ? n.aside : n.work;
        if (name.empty() || upper(name.filename().string()) != upper(p.filename().string()) ||
            !same_dir(name.parent_path(), p.parent_path()))
            continue;
        if (!old) return j.phase != kCopying && holds_copy(p, n);
        return n.old_noted ? holds_sum(p, n.old_size, n.old_crc) : j.version == 2 && n.had_old && j.phase != kCopying;
    }
    return false;
}

// The work and aside files of the sets in a folder and the index folder
// beside it, one line for each with the place it belongs to: where a
// journal cannot be used, the box says where each file lies.
// noted: the journal's own notes, where they can be read; a file under an
// aside or work name that is not the one they note (its length and checksum)
// is said to be so, and sets stray.
std::vector<std::string> files_aside(const fs::path& dir, const std::vector<std::string>& sets, const Journal* noted,
                                     bool& stray) {
    std::vector<std::string> out;
    std::vector<fs::path> folders = {dir};
    std::error_code ec;
    for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == "INDEX" && it->is_directory(ec) && !same_dir(it->path(), dir))
            folders.push_back(it->path());
    for (const fs::path& folder : folders) {
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path());
        std::sort(names.begin(), names.end());
        for (const fs::path& p : names) {
            const std::string n = upper(p.filename().string());
            if (!begins(n, "~KV") || journal_name(p) || n.find(".KVJ.~") != std::string::npos) continue;
            const bool old = begins(n, "~KVALT");
            std::string rest = p.filename().string().substr(old ? 6 : 3);
            rest.erase(0, rest.find_first_not_of("0123456789"));
            if (rest.empty() || std::find(sets.begin(), sets.end(), set_of(rest)) == sets.end()) continue;
            const std::string place = same_dir(folder, dir) ? utf8_to_cp1252(rest) : named(folder / rest);
            if (noted && !noted_file(*noted, p, old)) {
                stray = true;
                out.push_back(place + ": unter " + native_name(p) + " liegt eine Datei, die nicht die notierte " +
                              (old ? "alte" : "neue") + " ist");
                continue;
            }
            out.push_back(place + (old ? ": die alte Datei liegt unter " : ": die neue Datei liegt unter ") + native_name(p));
        }
    }
    return out;
}

// What to do about files that could not be put right.
std::string put_back_by_hand(const fs::path& journal, const std::vector<std::string>& sets) {
    std::string t = "\r\nBitte legen Sie entweder alle alten oder alle neuen Dateien an ihren Platz und löschen Sie dann die Notiz "_cp +
                    native_name(journal) + ".";
    if (!sets.empty()) t += " Bis dahin werden die Dateien " + named_sets(sets) + " nicht bearbeitet.";
    return t;
}

// A journal that cannot be used: why (a sentence), and where each file lies; nothing moves.
SettledReplacement refused(const fs::path& journal, const std::string& why, std::vector<std::string> sets,
                           const Journal* noted = nullptr) {
    const fs::path dir = journal.parent_path();
    bool stray = false;
    const std::vector<std::string> aside = files_aside(dir, sets, noted, stray);
    std::string t = "Die Notiz " + native_name(journal) + " eines abgebrochenen Vorgangs in\r\n" + named(dir) +
                    "\r\nkann nicht verwendet werden. " + why + "\r\nDie Dateien " +
                    (sets.empty() ? std::string() : named_sets(sets) + " ") + "bleiben, wie sie sind.";
    if (aside.empty()) {
        t += " Es liegt keine Datei beiseite.\r\nBitte prüfen Sie die Dateien an ihrem Platz und löschen Sie dann die Notiz."_cp;
        if (!sets.empty()) t += " Bis dahin werden die Dateien " + named_sets(sets) + " nicht bearbeitet.";
    } else {
        t += " Beiseite liegen:";
        for (const std::string& line : aside) t += "\r\n" + line;
        // Following the advice with such a file would put a stranger in a set file's place.
        if (stray) t += "\r\nEine Datei, die nicht die notierte ist, gehört an keinen dieser Plätze."_cp;
        t += put_back_by_hand(journal, sets);
    }
    return SettledReplacement{t, false, std::move(sets)};
}

// What a name of a journal's file holds.
enum class Holds { Nothing, Old, New, Other };

struct Lies {
    Holds place = Holds::Nothing, aside = Holds::Nothing, work = Holds::Nothing;
    // The place's file is the copy, the old file, or both (their bytes alike).
    bool place_new = false, place_old = false;
};

// Where the old and the new version of a file lie, from their lengths and
// checksums. A journal of the version before noted no old file's: a file
// under the aside name is taken for it, and one in the place for it while
// none lies aside.
Lies lies_of(const Noted& n, const Journal& j) {
    Lies l;
    const bool old_kind = j.version == 2;
    if (present(n.to)) {
        l.place_new = holds_copy(n.to, n);
        l.place_old = old_kind ? n.had_old && !present(n.aside) && !l.place_new
                               : n.old_noted && holds_sum(n.to, n.old_size, n.old_crc);
        l.place = l.place_new ? Holds::New : l.place_old ? Holds::Old : Holds::Other;
    }
    if (present(n.aside))
        l.aside = old_kind || (n.old_noted && holds_sum(n.aside, n.old_size, n.old_crc)) ? Holds::Old : Holds::Other;
    if (!n.work.empty() && present(n.work)) l.work = holds_copy(n.work, n) ? Holds::New : Holds::Other;
    return l;
}

bool had_old(const Noted& n, const Journal& j) { return j.version == 2 ? n.had_old : n.old_noted; }

// One line: which version of the file lies where.
std::string lies_line(const Noted& n, const Lies& l, const Journal& j, const fs::path& dir) {
    std::string t = (same_dir(n.to.parent_path(), dir) ? native_name(n.to) : named(n.to)) + ": an ihrem Platz ";
    t += l.place == Holds::New ? "die neue Datei" : l.place == Holds::Old ? "die alte Datei" : l.place == Holds::Other ? "eine andere Datei" : "keine Datei";
    if (l.aside == Holds::Old) t += ", die alte unter " + native_name(n.aside);
    else if (l.aside == Holds::Other) t += ", unter " + native_name(n.aside) + " eine andere Datei";
    else if (had_old(n, j) && !l.place_old) t += ", die alte fehlt";
    if (l.work == Holds::New) t += ", die neue unter " + native_name(n.work);
    else if (l.work == Holds::Other) t += ", unter " + native_name(n.work) + " eine andere Datei";
    else if (!n.work.empty() && !l.place_new) t += ", die neue fehlt";
    return t;
}

// The first file a settling could not move or remove, with the cause; each
// later step is tried only while there is none.
struct FirstFailure {
    fs::path file;
    long os = 0;
    bool any() const { return !file.empty(); }
    void note(const fs::path& p, long code) {
        if (file.empty()) {
            file = p;
            os = code;
        }
    }
    void remove(const fs::path& p) {
        long code = 0;
        if (!xbase::delete_file(p, &code)) note(p, code);
    }
    void move(const fs::path& from, const fs::path& to) {
        long code = 0;
        if (!xbase::in_place(xbase::put_back_file(from, to, &code))) note(to, code);
    }
    // The journal goes last, its folder's entry on the disk. Removed while
    // held: the engine's delete would take the lock for another user's.
    void remove_journal(const fs::path& journal) {
        if (any()) return;
        long code = 0;
        if (const int e = xbase::remove_file(journal)) note(journal, xbase::os_code_from_errno(e));
        else if (!xbase::sync_folder(journal.parent_path(), &code)) note(journal, code);
    }
};

// ---- a deletion's journal: no copies, only files that go

// The files a deletion's journal notes as there, each with its folder:
// "A, B in\r\n<folder>", and the index files "\r\nund C, D in\r\n<INDEX>".
std::string deleted_files_where(const Journal& j, const fs::path& dir) {
    std::string here, index;
    fs::path index_dir;
    for (const Noted& n : j.files) {
        if (!n.had_old) continue;
        std::string& list = same_dir(n.to.parent_path(), dir) ? here : index;
        if (&list == &index) index_dir = n.to.parent_path();
        list += (list.empty() ? "" : ", ") + native_name(n.to);
    }
    const std::string in_index = index.empty() ? std::string() : index + " in\r\n" + named(index_dir.lexically_normal());
    if (here.empty() && !in_index.empty()) return in_index;
    return here + " in\r\n" + named(dir) + (in_index.empty() ? "" : "\r\nund " + in_index);
}

// A deletion cut off on the way is finished, the user having asked for it:
// the files laid aside and those not yet reached go. Only one that was
// being put back after a failure (said to the user then) is put back. A
// file under an aside name that is not the one laid aside (its length and
// checksum as noted) is never moved or removed: the journal then stays.
SettledReplacement settle_deletion(const fs::path& journal, const Journal& j, std::vector<std::string> sets) {
    const fs::path dir = journal.parent_path();
    const std::string list = deleted_files_where(j, dir);
    std::string t = "Ein abgebrochener Vorgang hat die Dateien " + list +
                    "\r\nnicht zu Ende gelöscht."_cp;
    FirstFailure failed;
    std::string why;
    // Every file checked before any goes: where one is not the file noted, nothing moves.
    for (const Noted& n : j.files) {
        if (failed.any()) break;
        if (lies_of(n, j).aside == Holds::Other) {
            failed.note(n.aside, 0);
            why = "Dort liegt eine andere Datei als die beiseitegelegte.";
        } else if (present(n.aside) && present(n.to)) {
            // A file come into the place of one laid aside.
            failed.note(n.to, 0);
            why = "Dort liegt schon wieder eine Datei.";
        } else if (j.phase != kPuttingBack && j.phase != kCopying && n.had_old && present(n.to) && !present(n.aside) &&
                   !lies_of(n, j).place_old) {
            // Before the first move no sums are noted: the file there is the one the user chose.
            failed.note(n.to, 0);
            why = "Dort liegt eine andere Datei als die, die gelöscht werden sollte."_cp;
        }
    }
    if (failed.any()) {
        // Nothing is moved.
    } else if (j.phase == kPuttingBack) {
        for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
            if (!present(it->aside)) continue;
            if (present(it->to)) {
                failed.note(it->to, 0);
                why = "Dort liegt schon wieder eine Datei.";
            } else {
                failed.move(it->aside, it->to);
            }
        }
        t += "\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang.";
    } else {
        // Each try goes on from what is there: no step to note.
        for (const Noted& n : j.files) {
            // The file laid aside, or the one not yet reached in its place.
            if (present(n.aside)) failed.remove(n.aside);
            else if (n.had_old && present(n.to)) failed.remove(n.to);
        }
        t += "\r\nDas Löschen wurde zu Ende geführt: die Dateien sind gelöscht."_cp;
    }
    failed.remove_journal(journal);
    if (!failed.any()) return SettledReplacement{t, true, std::move(sets)};
    t = "Ein abgebrochener Vorgang hat die Dateien " + list +
        "\r\nnicht zu Ende gelöscht, und das konnte nicht nachgeholt werden:\r\n"_cp + named(failed.file) + "\r\n" +
        (why.empty() ? oscode_text(failed.os) : why);
    std::vector<std::string> left;
    for (const Noted& n : j.files) {
        if (present(n.aside)) left.push_back(named(n.to) + " liegt unter " + named(n.aside));
        else if (n.had_old && present(n.to)) left.push_back(named(n.to));
    }
    if (!left.empty()) t += "\r\nNoch nicht gelöscht:"_cp;
    for (const std::string& l : left) t += "\r\n" + l;
    return SettledReplacement{t, false, std::move(sets)};
}

// A journal opened and read whole under its lock, so that its command, if
// it still works, is seen, and no step it notes meanwhile is missed.
struct OpenedJournal {
    xbase::OsFile file;
    // Whoever may move the files may settle them: a journal this user may
    // only read is held by a shared lock, and its steps are not noted.
    bool writable = false;
    std::string bytes;
};

// Opens, locks and reads a journal. False where there is nothing more to do
// with it: said then holds the text, if any (one that cannot be read, one
// whose command is at work; none where it went meanwhile).
bool open_journal(const fs::path& journal, OpenedJournal& o, std::optional<SettledReplacement>& said) {
    const fs::path dir = journal.parent_path();
    xbase::OsFile& f = o.file;
    if (!f.open(journal, true) && !f.open(journal, false)) {
        // Gone meanwhile: its command is through.
        if (present(journal))
            said = refused(journal, "Sie kann nicht gelesen werden:\r\n" + cause_text(f.last_error(), journal),
                           sets_of_damaged(journal, {}));
        return false;
    }
    o.writable = f.writable();
    // Gone or replaced meanwhile: the next settling finds what is there then.
    if (!f.same_file_as(journal)) return false;
    const uint64_t size = f.size();
    std::string bytes(static_cast<std::size_t>(std::min<uint64_t>(size, kJournalMost)), '\0');
    const bool read = f.read_at(0, bytes.data(), bytes.size());
    // Held: the command that wrote it is still at work; its files are left alone.
    if (!f.lock(xbase::lockpos::staging, 1, o.writable)) {
        // One still looking for others goes on or gives way in a moment.
        if (still_looking(journal)) (void)wait_until_decided(journal);
        if (!f.same_file_as(journal)) return false;
        std::vector<std::string> sets = sets_of_damaged(journal, read ? bytes : std::string());
        said = SettledReplacement{at_work_text(dir, sets, doing_of(journal, read ? bytes : std::string())), false,
                                  std::move(sets), true};
        return false;
    }
    if (size > kJournalMost || !read || !f.same_file_as(journal)) {
        if (f.same_file_as(journal))
            said = refused(journal, "Sie kann nicht gelesen werden.", sets_of_damaged(journal, bytes));
        return false;
    }
    // Read again under the lock: the command may have noted a step meanwhile.
    bytes.assign(static_cast<std::size_t>(std::min<uint64_t>(f.size(), kJournalMost)), '\0');
    if (f.size() > kJournalMost || !f.read_at(0, bytes.data(), bytes.size())) {
        said = refused(journal, "Sie kann nicht gelesen werden.", sets_of_damaged(journal, bytes));
        return false;
    }
    o.bytes = std::move(bytes);
    return true;
}

// The journal read into j; a refusal where it cannot be used, or where no
// step is noted but the files say otherwise (a step's line damaged at its
// end reads as one being noted): those are left alone.
std::optional<SettledReplacement> unusable(const fs::path& journal, const std::string& bytes, Journal& j) {
    switch (read_journal(bytes, journal, j)) {
    case JournalFault::None:
        break;
    case JournalFault::Cut:
        return refused(journal, "Sie ist nicht vollständig."_cp, sets_of_damaged(journal, bytes));
    case JournalFault::Damaged:
        return refused(journal, "Sie ist beschädigt."_cp, sets_of_damaged(journal, bytes));
    case JournalFault::Name:
        return refused(journal, "Sie nennt eine Datei außerhalb ihrer Ordner oder unter einem falschen Namen."_cp,
                       sets_of_damaged(journal, bytes));
    case JournalFault::Foreign:
        return refused(journal, "Sie gehört zu anderen Dateien, als ihr Name sagt."_cp, sets_of_damaged(journal, bytes), &j);
    }
    if (j.phase == kCopying && std::any_of(j.files.begin(), j.files.end(), [](const Noted& n) {
            return present(n.aside) || n.had_old != present(n.to);
        }))
        return refused(journal, "Sie passt nicht zu den Dateien.", sets_of_damaged(journal, bytes));
    return std::nullopt;
}

// Every step done (the finishing noted, no file left aside or under its
// work name): only the journal stayed, its removal at the end having
// failed (and said then).
bool only_journal_left(const Journal& j) {
    return j.phase == kFinishing && std::none_of(j.files.begin(), j.files.end(), [](const Noted& n) {
               return present(n.aside) || (!n.work.empty() && present(n.work));
           });
}

// Such a journal goes without a word; the files in the places may have
// changed since, the work on them going on.
std::optional<SettledReplacement> remove_finished_journal(const fs::path& journal, const std::vector<std::string>& sets) {
    FirstFailure failed;
    failed.remove_journal(journal);
    if (!failed.any()) return std::nullopt;
    return SettledReplacement{"Die Notiz " + native_name(journal) + " eines zu Ende geführten Vorgangs in\r\n"_cp +
                                  named(journal.parent_path()) + "\r\nkonnte nicht entfernt werden:\r\n" +
                                  cause_text(failed.os, journal) + "\r\nDie Dateien " + named_sets(sets) +
                                  " sind in Ordnung. Bitte löschen Sie die Notiz."_cp,
                              true, sets};
}

// Which way a replacement cut off after its first move is put right.
enum class Way { Forward, Back, Neither };

// From where each version lies: forward where the journal says every copy
// had its place (or finishing was noted) and every copy is whole; else
// back where every old file is known, else forward where every copy is
// whole. why: the cause where neither can be done.
Way way_of(const Journal& j, const std::vector<Lies>& lies, std::string& why, bool& all_placed) {
    all_placed = true;
    bool back = true, forward = true;
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const Noted& n = j.files[i];
        const Lies& l = lies[i];
        const bool place_free = l.place == Holds::Nothing || l.place_new;
        // Placed: the copy in its place and no work copy beside it.
        if (!n.work.empty() && (!l.place_new || l.work != Holds::Nothing)) all_placed = false;
        // Back: each old file in its place or known aside, over nothing but the copy.
        back = back && (had_old(n, j) ? l.place_old || (l.aside == Holds::Old && place_free) : place_free);
        // Forward: each copy whole, in its place or beside it over nothing but the old file.
        const bool old_or_free = l.place == Holds::Nothing || l.place_old;
        forward = forward && (n.work.empty() ? old_or_free : l.place_new || (l.work == Holds::New && old_or_free));
    }
    Way way = Way::Neither;
    if (j.phase == kFinishing || (j.phase == kReplacing && all_placed)) way = forward ? Way::Forward : Way::Neither;
    else if (back) way = Way::Back;
    else if (forward) way = Way::Forward;
    if (j.phase == kFinishing && way == Way::Neither)
        why = "Die Notiz sagt, das Ersetzen sei zu Ende geführt, aber nicht jede neue Datei ist an ihrem Platz."_cp;
    else if (way == Way::Neither)
        why = "Weder die alten noch die neuen Dateien sind alle vollständig da."_cp;
    return way;
}

// The step about to be taken, noted in the journal where this user may write it.
void note_step(OpenedJournal& o, const fs::path& journal, const Journal& j, char step, FirstFailure& failed) {
    if (!o.writable) return;
    const std::string line = step_line(step, {}, j.sum);
    if (!o.file.write_at(o.file.size(), line.data(), line.size()) || !o.file.sync())
        failed.note(journal, o.file.last_error());
}

// Every new file whole: each takes its place, the old ones go. Each
// move is tried; the first failure is the one said.
void move_forward(const Journal& j, const std::vector<Lies>& lies, FirstFailure& failed) {
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const Noted& n = j.files[i];
        if (!n.work.empty() && !lies[i].place_new) failed.move(n.work, n.to);
        else if (n.work.empty() && lies[i].place_old) failed.remove(n.to);
    }
    // The old files laid aside go, and a copy whose place already held its bytes.
    if (failed.any()) return;
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const Noted& n = j.files[i];
        if (lies[i].aside == Holds::Old) failed.remove(n.aside);
        if (lies[i].work == Holds::New && present(n.work)) failed.remove(n.work);
    }
}

// The old files back over the copies; a copy in a place that had no file goes.
void move_back(const Journal& j, const std::vector<Lies>& lies, FirstFailure& failed) {
    for (std::size_t k = j.files.size(); k-- > 0;) {
        const Noted& n = j.files[k];
        const Lies& l = lies[k];
        if (had_old(n, j) && !l.place_old) failed.move(n.aside, n.to);
        else if (!had_old(n, j) && l.place_new) failed.remove(n.to);
    }
    // The copies go, and an old file aside whose bytes its place holds already.
    if (failed.any()) return;
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const Noted& n = j.files[i];
        if (lies[i].work == Holds::New) failed.remove(n.work);
        if (lies[i].place_old && lies[i].aside == Holds::Old) failed.remove(n.aside);
    }
}

// A replacement cut off on the way put right from its journal: the copies
// being made go; after the first move, forward or back as way_of() says.
SettledReplacement settle_replacement(const fs::path& journal, OpenedJournal& o, const Journal& j,
                                      const std::vector<std::string>& sets) {
    const fs::path dir = journal.parent_path();
    const std::string folder = named(dir);
    std::string list;
    bool any_old = false;
    for (const Noted& n : j.files) {
        if (n.work.empty()) continue;
        list += (list.empty() ? "" : ", ") + native_name(n.to);
        any_old = any_old || n.had_old;
    }
    const std::string back_text = any_old ? "\r\nEs gelten wieder die alten Dateien, wie vor dem Vorgang."
                                          : "\r\nDie angefangenen Dateien wurden wieder entfernt.";
    std::string t = "Ein abgebrochener Vorgang hat die Dateien " + list + " in\r\n" + folder + "\r\nnicht zu Ende ersetzt.";
    FirstFailure failed;
    std::string why;
    if (j.phase == kCopying) {
        // The copies were being made: they go, nothing else was touched.
        for (const Noted& n : j.files)
            if (!n.work.empty() && present(n.work)) failed.remove(n.work);
        t += back_text;
    } else {
        std::vector<Lies> lies;
        for (const Noted& n : j.files) lies.push_back(lies_of(n, j));
        bool all_placed = true;
        const Way way = way_of(j, lies, why, all_placed);
        if (way == Way::Neither) {
            failed.note(journal, 0);
        } else if (way == Way::Forward) {
            if (j.phase == kReplacing) note_step(o, journal, j, kFinishing, failed);
            if (!failed.any()) move_forward(j, lies, failed);
            t += all_placed ? "\r\nJede neue Datei war schon an ihrem Platz: das Ersetzen wurde zu Ende geführt."_cp
                            : "\r\nNicht jede alte Datei lag noch beiseite, aber jede neue war vollständig da: das Ersetzen wurde zu Ende geführt."_cp;
            t += "\r\nEs gelten die neuen Dateien.";
        } else {
            if (j.phase == kReplacing) note_step(o, journal, j, kPuttingBack, failed);
            if (!failed.any()) move_back(j, lies, failed);
            t += back_text;
        }
    }
    failed.remove_journal(journal);
    if (!failed.any()) return SettledReplacement{t, true, sets};
    // Said with which version lies where; nothing more is removed, the journal stays for the next try.
    t = "Ein abgebrochener Vorgang hat die Dateien " + list + " in\r\n" + folder +
        "\r\nnicht zu Ende ersetzt, und sie konnten nicht wieder in Ordnung gebracht werden:\r\n" +
        (why.empty() ? named(failed.file) + "\r\n" + cause_text(failed.os, failed.file) : why);
    if (j.phase != kCopying) {
        t += "\r\nEs liegen:";
        for (const Noted& n : j.files) t += "\r\n" + lies_line(n, lies_of(n, j), j, dir);
    }
    return SettledReplacement{t + put_back_by_hand(journal, sets) + "\r\nEs wurde keine Datei gelöscht."_cp, false, sets};
}

// A hold its command left when it was killed: nothing was replaced, it
// only goes. One this user may not remove (another user's, in a folder
// with the sticky bit) stops nothing all the same: it is named, where it
// lies, for its owner to delete.
std::optional<SettledReplacement> drop_dead_hold(const fs::path& hold) {
    std::error_code ec;
    if (fs::remove(hold, ec)) (void)xbase::sync_folder(hold.parent_path());
    if (!ec || !present(hold)) return std::nullopt;
    const long os = xbase::os_code_from_errno(ec.value());
    std::vector<std::string> sets = sets_of_damaged(hold, {});
    return SettledReplacement{"Die Datei " + native_name(hold) + " eines abgebrochenen Vorgangs in\r\n" +
                                  named(hold.parent_path()) + "\r\nkonnte nicht entfernt werden:\r\n" +
                                  cause_text(os, hold) +
                                  "\r\nSie hält nichts auf und kann gelöscht werden."_cp,
                              true, std::move(sets)};
}

// Settles one journal; no text when there was nothing to say.
std::optional<SettledReplacement> settle_journal(const fs::path& journal) {
    OpenedJournal o;
    std::optional<SettledReplacement> said;
    if (!open_journal(journal, o, said)) return said;
    if (is_hold(journal)) return drop_dead_hold(journal);
    Journal j;
    if (auto refusal = unusable(journal, o.bytes, j)) return refusal;
    std::vector<std::string> sets;
    for (const Noted& n : j.files)
        if (std::find(sets.begin(), sets.end(), set_of(n.to)) == sets.end()) sets.push_back(set_of(n.to));
    if (only_journal_left(j)) return remove_finished_journal(journal, sets);
    if (std::all_of(j.files.begin(), j.files.end(), [](const Noted& n) { return n.work.empty(); }))
        return settle_deletion(journal, j, std::move(sets));
    return settle_replacement(journal, o, j, sets);
}

// Whether NAME is one the program writes beside a set and leaves as
// "NAME.~<number>" when cut off: a table, its memo file, an index (also
// "Abgleich.cdx"), a journal, the list beside the settings, a settings file.
// A file of the user's ("Notizen.txt", "Brief.doc") is never one.
bool programs_name(const std::string& name) {
    std::string n = upper(name);
    // A part file itself (a run's temporary order "zieladr.CDX.~<number>"),
    // whose index is built aside under its name in turn.
    if (const std::size_t part = n.rfind(".~");
        part != std::string::npos && part > 0 && part + 2 < n.size() &&
        n.find_first_not_of("0123456789", part + 2) == std::string::npos)
        n.resize(part);
    if (n == "KVERSETZ.LST") return true;
    const std::size_t dot = n.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = n.substr(dot + 1);
    return ext == "DBF" || ext == "DBT" || ext == "FPT" || ext == "CDX" || ext == "NTX" || ext == "KVJ" || ext == "INI";
}

// The part and aside files "NAME.~<number>" of the program's names that
// commands cut off on the way left in a folder (a file written aside, an
// index being built, a file being removed under that name): those no live
// process holds go.
void sweep_folder(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        const std::size_t mark = n.rfind(".~");
        if (mark == std::string::npos || mark == 0 || mark + 2 == n.size() ||
            n.find_first_not_of("0123456789", mark + 2) != std::string::npos)
            continue;
        const std::string name = n.substr(0, mark);
        if (programs_name(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (const std::string& name : names) remove_leftovers(dir / name);
}

// The same in a folder and the index folder beside it.
void sweep_cut_leftovers(const fs::path& dir) {
    sweep_folder(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == "INDEX" && it->is_directory(ec) && !same_dir(it->path(), dir))
            sweep_folder(it->path());
}

// The files under an aside name ("~kvalt…") of each set in a folder and
// the index folder beside it, with the place each belongs to.
std::vector<std::pair<fs::path, std::string>> aside_files(const fs::path& dir) {
    std::vector<std::pair<fs::path, std::string>> out;
    std::vector<fs::path> folders = {dir};
    std::error_code ec;
    for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (upper(it->path().filename().string()) == "INDEX" && it->is_directory(ec) && !same_dir(it->path(), dir))
            folders.push_back(it->path());
    for (const fs::path& folder : folders)
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            const std::string n = upper(p.filename().string());
            // Only the aside names are the staged replacement's alone: other
            // parts of the program write "~kv…" names of their own.
            if (!begins(n, "~KVALT") || journal_name(p)) continue;
            std::string rest = p.filename().string().substr(6);
            rest.erase(0, rest.find_first_not_of("0123456789"));
            if (rest.size() >= 6) out.emplace_back(p, rest);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// Files under an aside name of sets no journal in the folder concerns
// (left where they could not be removed, and said then): named, where they lie; nothing is moved or removed. The journals are looked for
// after the files, and each file is looked for again after the journals,
// so that a command begun meanwhile, whose journal comes before its files
// and goes after them, never has its files named.
std::optional<SettledReplacement> stray_files(const fs::path& dir) {
    std::vector<std::pair<fs::path, std::string>> files = aside_files(dir);
    if (files.empty()) return std::nullopt;
    const std::vector<std::string> with_journals = sets_with_journals(dir);
    std::vector<std::string> sets, lines;
    for (const auto& [p, place] : files) {
        const std::string set = set_of(place);
        if (std::find(with_journals.begin(), with_journals.end(), set) != with_journals.end() || !present(p)) continue;
        if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
        lines.push_back(named(p) + " (eine alte Datei " + utf8_to_cp1252(place) + ")");
    }
    if (lines.empty()) return std::nullopt;
    std::string t = "In\r\n" + named(dir) + "\r\nliegen Dateien eines früheren Vorgangs, zu denen es keine Notiz gibt:"_cp;
    for (const std::string& l : lines) t += "\r\n" + l;
    t += "\r\nKORVAN verwendet sie nicht. Bitte prüfen Sie sie und löschen Sie sie dann."_cp;
    return SettledReplacement{t, true, std::move(sets)};
}

} // namespace

std::vector<SettledReplacement> settle_replacements(const fs::path& folder) {
    std::vector<fs::path> journals;
    // Named in the box as it is ("DATEN/." as DATEN).
    fs::path dir = folder.lexically_normal();
    if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();
    sweep_cut_leftovers(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st;
        const std::string n = upper(it->path().filename().string());
        // A journal begun by a command that was stopped before it had its name.
        const std::size_t part = n.find(".KVJ.~");
        if (begins(n, "~KV") && part != std::string::npos) {
            remove_leftovers(it->path().parent_path() / it->path().filename().string().substr(0, part + 4));
            continue;
        }
        // The hold of this thread's own command is no other's.
        if (journal_name(it->path()) && fs::is_regular_file(it->symlink_status(st)) && !st && !own_hold(it->path()))
            journals.push_back(it->path());
    }
    std::sort(journals.begin(), journals.end());
    std::vector<SettledReplacement> out;
    for (const fs::path& j : journals)
        if (auto text = settle_journal(j)) out.push_back(std::move(*text));
    if (auto text = stray_files(dir)) out.push_back(std::move(*text));
    return out;
}

bool replacements_settled(const std::vector<fs::path>& folders,
                          const std::function<void(const std::string&, bool)>& say,
                          const std::vector<std::string>& sets) {
    std::vector<std::string> wanted;
    for (const std::string& s : sets) wanted.push_back(upper(s.substr(0, 6)));
    bool ok = true;
    std::vector<fs::path> seen;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path key = fs::weakly_canonical(folder, ec);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        for (const SettledReplacement& s : settle_replacements(folder)) {
            // Another set's journal that cannot be used stops no work on these.
            const bool ours = wanted.empty() || std::any_of(s.sets.begin(), s.sets.end(), [&](const std::string& set) {
                                  return std::find(wanted.begin(), wanted.end(), set) != wanted.end();
                              });
            if (!s.put_right && !ours) continue;
            // A command at work on files of no set asked for is its own business.
            if (s.at_work && wanted.empty()) continue;
            if (say) say(s.text, s.put_right);
            ok = ok && s.put_right;
        }
    }
    return ok;
}

bool replacements_settled_at_start(const fs::path& folder, const std::function<void(const std::string&, bool)>& say) {
    std::vector<fs::path> folders = {folder};
    for (const fs::path& p : listed_replacement_folders()) folders.push_back(p);
    const bool settled = replacements_settled(folders, say);
    prune_replacement_list();
    return settled;
}

} // namespace kv
