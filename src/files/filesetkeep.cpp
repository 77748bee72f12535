#include "files/filesetkeep.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <vector>

#include "core/app.h"
#include "core/dlgfeedback.h"
#include "core/globals.h"
#include "core/commanderrors.h"
#include "core/tablekeep.h"
#include "data/setfiles.h"
#include "data/stagedfiles.h"
#include "files/asidememo.h"
#include "files/tableguards.h"
#include "files/shellfeedback.h"
#include "geo/funquadr.h"
#include "platform/gui/commands.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"
#include "platform/xbase/filespec.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kYes = 6;
constexpr unsigned kQuestion = MB_YESNO | MB_ICONEXCLAMATION; // 52
constexpr unsigned kInfo = MB_OK | MB_ICONINFORMATION;

unsigned say(const FilekeepIo& io, const std::string& caption, const std::string& text, unsigned style = kInfo) {
    return io.box ? io.box(caption, text, style) : 0;
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// DOS wildcards, letter case not mattering: "*" any run, "?" one character.
bool wild_match(const std::string& mask, const std::string& name) {
    std::size_t m = 0, n = 0, star = std::string::npos, mark = 0;
    auto eq = [](char a, char b) { return upper_char(a) == upper_char(b); };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || eq(mask[m], name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// Whether two files hold the same bytes (false when either cannot be read).
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code e1, e2;
    const auto size = fs::file_size(a, e1);
    if (e1 || size != fs::file_size(b, e2) || e2) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// The species codes of a list's records, deleted ones left out; none when
// it cannot be read whole (not a table, no code field, damaged).
std::set<std::string> species_codes(const fs::path& list) {
    std::error_code ec;
    if (!fs::is_regular_file(list, ec)) return {};
    QuietErrors quiet;
    xbase::DbfTable t;
    xbase::OpenOptions opt;
    opt.read_only = true;
    if (!t.open(list, opt)) return {};
    const int field = t.field_index("ARTK_K");
    std::set<std::string> codes;
    const uint32_t count = field < 0 ? 0 : t.record_count();
    for (uint32_t n = 1; n <= count && !quiet.first(); ++n) {
        if (!t.go_to(n)) return {};
        if (t.deleted()) continue;
        std::string code = RTRIM(t.get(field).str());
        if (!code.empty()) codes.insert(std::move(code));
    }
    if (quiet.first()) return {};
    return codes;
}

} // namespace

std::string species_list_group(const fs::path& folder, const std::string& wanted) {
    const fs::path in_use = resolve_path("ART_REF.DBF", folder);
    std::vector<std::string> letters = {wanted};
    for (const char* l : {"L", "F", "S", "V"})
        if (wanted != l) letters.emplace_back(l);
    for (const std::string& letter : letters)
        if (same_bytes(in_use, resolve_path("ART_REF" + letter + ".DBF", folder))) return letter;
    // An update of a list changes its date, categories and a few rows, never
    // its species: the group whose list holds most of them, the wanted one on a tie.
    const std::set<std::string> codes = species_codes(in_use);
    std::string best;
    std::size_t most = 0;
    for (const std::string& letter : letters) {
        const std::set<std::string> theirs = species_codes(resolve_path("ART_REF" + letter + ".DBF", folder));
        const auto shared = static_cast<std::size_t>(
            std::count_if(codes.begin(), codes.end(), [&](const std::string& c) { return theirs.count(c) > 0; }));
        if (shared > most) {
            most = shared;
            best = letter;
        }
    }
    return most * 2 > codes.size() ? best : std::string();
}

SpeciesCopy copy_species_list(const fs::path& folder, const std::string& letter, ErrorPtr* why) {
    std::error_code ec;
    const fs::path source = resolve_path("ART_REF" + letter + ".DBF", folder);
    if (!fs::is_regular_file(source, ec)) return SpeciesCopy::NoSource;
    const fs::path target = resolve_path("ART_REF.DBF", folder);
    const fs::path part = folder / "ART_REF.KV$";
    // Through the engine's file layer, which a full disk refuses as it refuses a table.
    if (const long os = copy_synced(source, part, target)) {
        if (why) *why = file_failure(EG_WRITE, target, os, "ART_REF");
        fs::remove(part, ec);
        return SpeciesCopy::Failed;
    }
    // The engine refuses the move while any handle of any process has either file open.
    long os_code = 0;
    const xbase::Placed placed = xbase::replace_file(part, target, &os_code);
    if (placed == xbase::Placed::Done) return SpeciesCopy::Copied;
    if (xbase::in_place(placed)) {
        // The list has its name, its folder is not on the disk: said, and
        // nothing removed (the old list, when its swap back failed, under the copy's name).
        if (why) {
            *why = file_failure(EG_WRITE, target, os_code, "PLACE");
            (*why)->DESCRIPTION =
                "Die Artenliste ist kopiert, aber ihr Ordner konnte nicht auf die Platte geschrieben werden.";
            if (placed == xbase::Placed::Swapped)
                (*why)->DESCRIPTION += " Die alte Artenliste liegt unter " + utf8_to_cp1252(part.string()) + ".";
        }
        return SpeciesCopy::Copied;
    }
    fs::remove(part, ec);
    if (os_code == OS_SHARING_VIOLATION) return SpeciesCopy::Refused;
    if (why) *why = file_failure(EG_WRITE, target, os_code, "ART_REF");
    return SpeciesCopy::Failed;
}

namespace {

struct Step {
    const char* kind;
    const char* ext;
    bool birds_only;
    bool report_missing;
};
constexpr Step kSteps[] = {
    {"AV", ".DBF", false, true}, {"NK", ".DBF", true, true},   {"AD", ".DBF", false, false},
    {"LI", ".DBF", false, false}, {"AV", ".FPT", false, true},
};

std::string not_there(const std::string& name) { return "Die Datei " + name + " ist nicht vorhanden!"; }

// The five copy steps as one replacement of the target's files; false, with
// one box naming the file and the cause, when a copy or a move failed: the
// target's files are then as they were. A set without its find table, its
// memo file or a bird set's nest table is no whole set: nothing is copied,
// and the box says which file is missing. An address or literature table
// the source lacks is none of the set's: the target's file of that name (of
// an older set) goes with the old ones, without a word, so that the target
// is exactly the source. dropped: files that go with the old ones.
bool copy_steps(const std::string& group, const fs::path& from_dir, const std::string& from_stem, const fs::path& to_dir,
                const std::string& to_stem, const std::string& caption, const FilekeepIo& io,
                std::vector<fs::path> dropped = {}) {
    std::vector<StagedFiles::Copy> copies;
    for (const Step& s : kSteps) {
        if (s.birds_only && group != "V") continue;
        const std::string from_name = from_stem + s.kind + s.ext;
        const fs::path from = file_in(from_dir, from_name);
        const fs::path to = file_in(to_dir, to_stem + s.kind + s.ext);
        if (!present(from)) {
            if (s.report_missing) {
                say(io, caption,
                    not_there(from_name) + "\r\nDer Vorgang wurde abgebrochen. Es wurde keine Datei kopiert.",
                    MB_OK | MB_ICONSTOP);
                return false;
            }
            dropped.push_back(to);
            continue;
        }
        copies.push_back({from, to});
    }
    StagedFiles staged(std::move(copies), std::move(dropped));
    if (staged.stage() && staged.place()) {
        // Replaced, but an old file left beside its place: said, and the
        // command did not end clean.
        const std::string left = staged.leftover_text();
        if (left.empty()) return true;
        say(io, caption, left, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    say(io, caption, staged.failure_text(), MB_OK | MB_ICONSTOP);
    return false;
}

// A cut-off earlier replacement in the folders a command reads and writes is
// put right first, each said in a box; false when it could not be.
// sets: the sets the command reads and writes; another set's journal that
// cannot be used stops nothing.
bool folders_settled(const std::vector<fs::path>& folders, const std::string& caption, const FilekeepIo& io,
                     const std::vector<std::string>& sets) {
    return replacements_settled(
        folders,
        [&](const std::string& text, bool put_right) {
            say(io, caption, text, MB_OK | (put_right ? MB_ICONEXCLAMATION : MB_ICONSTOP));
        },
        sets);
}

std::vector<std::string> set_kinds(const std::string& group) {
    std::vector<std::string> kinds = {"AV"};
    if (group == "V") kinds.push_back("NK");
    kinds.push_back("AD");
    kinds.push_back("LI");
    return kinds;
}

std::string stem6(const std::string& base) { return base.substr(0, 6); }

const std::string kExport = "Korvan Wirbeltierdateien exportieren";
const std::string kImport = "Korvan Wirbeltierdateien importieren";
const std::string kDelete = "Korvan Wirbeltierdateien löschen"_cp;
const std::string kReorg = "Datei Reorganisieren";
const std::string kQuadr = "Quadranten Neuberechnung";
const std::string kCheckName = "Überprüfen Sie den Dateinamen!"_cp;

} // namespace

Usual WINWTFILE(const std::string& group, const std::string& name, const std::string& kind) {
    if (name.size() == 8) return Usual(name.substr(0, 1) == group && name.substr(6, 2) == kind);
    if (name.size() >= 3 && name.substr(0, 1) == group && name.substr(name.size() - 2) == kind) {
        std::string middle = name.substr(1, name.size() - 3);
        middle.resize(5, '_');
        return Usual(group + middle + kind);
    }
    return Usual(false);
}

long DEL(const std::string& pattern, bool all) {
    const std::size_t cut = pattern.find_last_of(":\\/");
    const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const fs::path dir = folder.empty() ? fs::current_path() : resolve_path(folder);
    std::vector<fs::path> hits;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = native_name(it->path());
        if (!all && !name.empty() && name[0] == '.') continue;
        if (!wild_match(mask, name)) continue;
        std::error_code st;
        const fs::file_status s = it->symlink_status(st);
        // Regular files, and links themselves: what a link points to is never touched.
        if (st || !(fs::is_regular_file(s) || fs::is_symlink(s))) continue;
        hits.push_back(it->path());
    }
    long count = 0;
    for (const fs::path& p : hits) {
        std::error_code rm;
        const bool ok = fs::is_symlink(fs::symlink_status(p, rm)) ? fs::remove(p, rm) : xbase::delete_file(p);
        if (ok) ++count;
    }
    return count;
}

bool backup_fileset(const fs::path& data_dir, const std::string& group, const fs::path& source, const fs::path& target,
                    const FilekeepIo& io) {
    (void)data_dir;
    const fs::path to_dir = target.parent_path();
    std::string base = native_stem(target);
    const std::string ext = target.has_extension() ? utf8_to_cp1252(target.extension().string()) : ".DBF";
    const Usual w = WINWTFILE(group, base, "AV");
    if (w.is_string()) base = w.str();
    if (!folders_settled({source.parent_path(), to_dir}, kExport, io, {set_of(source), set_of(cp1252_to_utf8(base))}))
        return false;
    bool ok = w.logic();
    if (w.is_string()) ok = !present(file_in(to_dir, base + ext));
    // A target that is the source itself would copy every file onto itself.
    if (ok && same_file(source, file_in(to_dir, base + ext))) ok = false;
    if (!ok) {
        say(io, kExport, kCheckName);
        return false;
    }
    // The set is held from before the first read until every copy is whole:
    // no command replaces it meanwhile, so the backup is of one state of it.
    SetHold held(source);
    if (!held.take()) {
        say(io, kExport, held.failure_text("Der Vorgang wurde abgebrochen. Es wurde keine Datei kopiert."),
            MB_OK | MB_ICONSTOP);
        return false;
    }
    return copy_steps(group, source.parent_path(), stem6(native_stem(source)), to_dir, stem6(base), kExport, io);
}

bool restore_fileset(const fs::path& data_dir, const std::string& group, const fs::path& source, const FilekeepIo& io) {
    const fs::path daten = file_in(data_dir, "DATEN");
    std::string base = native_stem(source);
    const Usual w = WINWTFILE(group, base, "AV");
    // Copied from the chosen files; only the name in DATEN\ is normalised.
    if (w.is_string()) base = w.str();
    if (!folders_settled({source.parent_path(), daten}, kImport, io, {set_of(source), set_of(cp1252_to_utf8(base))}))
        return false;
    bool ok = w.logic();
    if (w.is_string()) ok = !present(file_in(daten, base + ".DBF"));
    if (ok && same_folder(source.parent_path(), daten)) ok = false;
    if (!ok) {
        say(io, kImport, kCheckName);
        return false;
    }
    const fs::path find_table = file_in(daten, base + ".DBF");
    if (present(find_table) && xbase::file_in_use(find_table)) {
        // Held by another command of the set begun meanwhile: its box says so.
        if (!folders_settled({source.parent_path(), daten}, kImport, io, {set_of(source), set_of(cp1252_to_utf8(base))}))
            return false;
        say(io, kImport, open_elsewhere(find_table));
        return false;
    }
    // The backup is held as a reader holds a set: no command replaces it
    // (a backup of another folder's set of this name) while it is read. By
    // its find table alone: a restore killed on the way leaves nothing there.
    SetHold held(source, true);
    if (!held.take()) {
        say(io, kImport, held.failure_text("Der Vorgang wurde abgebrochen. Es wurde keine Datei ersetzt."),
            MB_OK | MB_ICONSTOP);
        return false;
    }
    const std::string to_stem = stem6(base);
    // The chosen name less its kind letters names the companions, whatever its length.
    const std::string chosen = native_stem(source);
    // Index files of an earlier set of this name no longer fit the new tables:
    // they go with the old tables, to be rebuilt at the next opening.
    const fs::path index_dir = file_in(data_dir, "INDEX");
    std::vector<fs::path> indexes;
    for (const std::string& k : set_kinds(group)) indexes.push_back(file_in(index_dir, to_stem + k + ".CDX"));
    return copy_steps(group, source.parent_path(), chosen.substr(0, chosen.size() - 2), daten, to_stem, kImport, io,
                      std::move(indexes));
}

bool delete_fileset(const fs::path& data_dir, const std::string& group, const fs::path& file, const FilekeepIo& io) {
    const fs::path dir = file.parent_path();
    const std::string stem = stem6(native_stem(file));
    const fs::path index_dir = file_in(data_dir, "INDEX");
    std::vector<fs::path> files;
    for (const std::string& k : set_kinds(group)) files.push_back(file_in(dir, stem + k + ".DBF"));
    files.push_back(file_in(dir, stem + "AV.FPT"));
    // Only a set in DATEN\ has its index files in INDEX\: those of a set of
    // the same name elsewhere (a backup folder) are the live set's.
    if (same_folder(dir, file_in(data_dir, "DATEN")))
        for (const std::string& k : set_kinds(group)) files.push_back(file_in(index_dir, stem + k + ".CDX"));
    // A cut-off replacement of the set is put right first: its old files laid aside are never taken for the set's.
    if (!folders_settled({dir}, kDelete, io, {stem})) return false;
    // No table or memo file of the set there: there is no set to delete (index files alone are none).
    if (std::none_of(files.begin(), files.end(), [&](const fs::path& f) { return same_folder(f.parent_path(), dir) && present(f); })) {
        say(io, kDelete, not_there(stem + "AV.DBF") + "\r\nEs wurde keine Datei gelöscht."_cp, MB_OK | MB_ICONSTOP);
        return false;
    }
    // A file of the set open elsewhere keeps every file.
    for (const fs::path& f : files)
        if (present(f) && xbase::file_in_use(f)) {
            say(io, kDelete, open_elsewhere(f));
            return false;
        }
    // The set named in the question, No its default: a slip of Return deletes nothing.
    if (say(io, kDelete, "Wirbeltierdatei " + stem + "AV.DBF\r\n" + "Es werden alle zugehörigen Dateien gelöscht!"_cp,
            kQuestion | MB_DEFBUTTON2) != kYes)
        return false;
    // Every file is laid aside under the journal first: a folder that refuses
    // one takes those laid aside back, and the set is as it was. Only then do
    // they go; cut off on the way, the next settling finishes the deletion.
    StagedFiles gone({}, files);
    if (!gone.stage() || !gone.place()) {
        say(io, kDelete, gone.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    }
    // The set is gone; what could not be removed only takes room.
    const std::string left =
        gone.leftover_text("Die Wirbeltierdatei ist gelöscht, aber nicht jede ihrer Dateien konnte entfernt werden:"_cp,
                           "Die Wirbeltierdatei ist gelöscht."_cp);
    if (left.empty()) return true;
    say(io, kDelete, left, MB_OK | MB_ICONSTOP);
    return false;
}

namespace {

std::vector<fs::path> index_files(const fs::path& index_dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(index_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code st;
        const fs::file_status s = it->symlink_status(st);
        if (st || !(fs::is_regular_file(s) || fs::is_symlink(s))) continue;
        if (wild_match("*.cdx", native_name(it->path()))) out.push_back(it->path());
    }
    return out;
}

} // namespace

bool reorganise_indexes(const fs::path& data_dir, const FilekeepIo& io) {
    if (say(io, kReorg, "Es werden alle Indexdateien gelöscht!"_cp, kQuestion) != kYes) return false;
    const fs::path index_dir = file_in(data_dir, "INDEX");
    // The old index files are kept aside until the new ones stand: a build
    // that fails (a full disk) takes its files away and puts the old back.
    const fs::path aside = index_dir / "~kvreorg";
    std::error_code ec;
    fs::remove_all(aside, ec);
    if (!fs::create_directory(aside, ec) || ec) {
        raise_error(file_failure(EG_CREATE, aside, ec, "FOLDER"));
        return false;
    }
    std::vector<fs::path> moved, held;
    // The files moved aside go back; the side folder goes only when it is
    // empty then. Those that could not go back are named in the error.
    std::string astray;
    auto move_back = [&] {
        for (const fs::path& p : moved)
            if (xbase::rename_file(aside / p.filename(), p) != 0)
                astray += (astray.empty() ? "" : ", ") + native_name(p) + " liegt unter " +
                          utf8_to_cp1252((aside / p.filename()).string());
        std::error_code rm;
        if (astray.empty()) fs::remove(aside, rm);
    };
    auto refused = [&](ErrorPtr e) {
        if (!astray.empty()) {
            e->OPERATION = "PLACE";
            e->DESCRIPTION = "Nicht jede Indexdatei konnte an ihren Platz zurück: "_cp + astray + ".";
        }
        raise_error(e);
        return false;
    };
    // After a failed build: the files it made go, the old ones come back.
    auto put_back = [&] {
        for (const fs::path& p : index_files(index_dir)) {
            if (std::find(held.begin(), held.end(), p) != held.end()) continue;
            std::error_code rm;
            fs::remove(p, rm);
        }
        move_back();
    };
    for (const fs::path& p : index_files(index_dir)) {
        // An index another window holds open stays where it is.
        if (!fs::is_symlink(p, ec) && xbase::file_in_use(p)) {
            held.push_back(p);
            continue;
        }
        if (const int e = xbase::rename_file(p, aside / p.filename())) {
            // Those not yet moved stay as they are: only the moved ones go back.
            move_back();
            return refused(file_failure(EG_WRITE, p, std::error_code(e, std::generic_category()), "REORG"));
        }
        moved.push_back(p);
    }
    // Did the build fail? The errors pass on to the handler (the command's guard) as before.
    bool failed = false;
    const ErrorHandler outer = error_handler();
    set_error_handler([&failed, outer](const ErrorPtr& e) -> Usual {
        if (e && command_file_error(*e)) failed = true;
        if (outer) return outer(e);
        return Usual(false);
    });
    try {
        if (io.open_shared_servers) io.open_shared_servers();
    } catch (...) {
        set_error_handler(outer);
        put_back();
        throw;
    }
    set_error_handler(outer);
    if (failed) {
        put_back();
        return false;
    }
    fs::remove_all(aside, ec);
    say(io, kReorg, "Weitere Indexe werden beim öffnen der Dateien aufgebaut!"_cp);
    return true;
}

std::string open_alone_refusal(const fs::path& table, std::initializer_list<const char*> fields) {
    xbase::DbfTable probe;
    std::string lacking;
    ErrorPtr cause;
    {
        QuietErrors quiet;
        xbase::OpenOptions opt;
        opt.shared = false;
        if (probe.open(table, opt)) {
            for (const char* f : fields)
                if (lacking.empty() && probe.field_index(f) < 0) lacking = f;
            probe.close();
            if (lacking.empty()) return {};
        }
        cause = quiet.first();
    }
    if (xbase::file_in_use(table)) return open_elsewhere(table);
    std::string t = cannot_open(table);
    if (!lacking.empty()) return t + "\r\nIhr fehlt das Feld " + lacking + ": sie ist keine Wirbeltierdatei.";
    if (cause && !cause->DESCRIPTION.empty()) return t + "\r\n" + cause->DESCRIPTION;
    if (cause && cause->OSCODE) return t + "\r\n" + oscode_text(cause->OSCODE);
    return t;
}

bool recalc_grid_squares(const fs::path& data_dir, const fs::path& file, const FilekeepIo& io) {
    const fs::path index_file = file_in(file_in(data_dir, "INDEX"), native_stem(file) + ".CDX");
    // A cut-off command on the set is put right first; so is a memo file an
    // earlier version left aside.
    if (!folders_settled({file.parent_path()}, kQuadr, io, {set_of(file)})) return false;
    if (const std::string why = aside_memos_refusal({file}); !why.empty()) {
        say(io, kQuadr, why + "\r\nDer Vorgang wurde abgebrochen.", MB_OK | MB_ICONSTOP);
        return false;
    }
    // The set is held before its table is opened: of two commands begun
    // together one goes on. Nothing is written unless the table is ours
    // alone: another user's open table or a damaged file ends the command
    // with a box that says which.
    SetHold held(file);
    if (!held.take()) {
        say(io, kQuadr, held.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    }
    if (const std::string why = open_alone_refusal(file, {"GK_R", "GK_H", "QUADR"}); !why.empty()) {
        say(io, kQuadr, why, MB_OK | MB_ICONSTOP);
        return false;
    }
    // The squares are written into a copy that replaces the table (with its
    // memo file) only when complete, under the journal: a failure on the way
    // leaves the table as it was, and so does a cut-off run at the next
    // settling, or it finishes it. The set's orders, those on QUADR among
    // them, go with the old table and are rebuilt at the next opening.
    const fs::path memo = xbase::memo_path_for(file, xbase::MemoKind::Fpt);
    std::vector<StagedFiles::Copy> copies = {{file, file}};
    if (present(memo)) copies.push_back({memo, memo});
    StagedFiles staged(std::move(copies), {index_file});
    if (!staged.stage()) {
        say(io, kQuadr, staged.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    }
    xbase::DbfTable t;
    xbase::OpenOptions opt;
    opt.shared = false;
    if (!t.open(staged.work_name(file), opt)) return false;
    const int f_r = t.field_index("GK_R"), f_h = t.field_index("GK_H"), f_q = t.field_index("QUADR");
    const uint32_t total = t.record_count();
    if (io.progress_start) io.progress_start(kQuadr, "Datei wird konvertiert!", 10L * static_cast<long>(total));
    long counter = 0;
    bool written = true;
    for (uint32_t n = 1; n <= total && written; ++n) {
        if (!t.go_to(n)) {
            written = false;
            break;
        }
        if (t.deleted()) continue;
        const std::string q = QUA_STRING(t.get(f_r).num(), t.get(f_h).num()).substr(0, 7);
        written = t.put(f_q, Usual(q)) && t.flush_record();
        if (io.progress_step) io.progress_step(++counter);
    }
    if (written) written = t.commit();
    if (io.progress_end) io.progress_end();
    t.close();
    if (!written) return false;
    if (!staged.place()) {
        say(io, kQuadr, staged.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    }
    const std::string left =
        staged.leftover_text("Die Quadranten sind neu berechnet, aber nicht jede alte Datei konnte entfernt werden:",
                             "Die Quadranten sind neu berechnet.");
    if (left.empty()) return true;
    say(io, kQuadr, left, MB_OK | MB_ICONSTOP);
    return false;
}

namespace {

FilekeepIo shell_io(Object& shell) {
    auto* owner = dynamic_cast<WINDOW*>(&shell);
    ObjectPtr keep = shell.shared_from_this();
    FilekeepIo io;
    io.box = [owner](const std::string& caption, const std::string& text, unsigned style) {
        return message_box(owner, caption, text, style);
    };
    attach_shell_feedback(shell, io, true);
    io.open_shared_servers = [keep] {
        try_send(*keep, "OPENSERVER", {});
        try_send(*keep, "CLOSEALLSERVER", {});
    };
    return io;
}

} // namespace

// The group's find-record file chosen in the shell's file-set picker: empty
// when the list is empty, the user left it, or the picker is not there.
std::string pick_fileset(Object& shell, const std::string& caption) {
    if (!class_creatable("DLGOPEN")) return {};
    ObjectPtr dlg = create_instance("DLGOPEN", Array{Usual(shell.shared_from_this()), Usual(shell_group(shell))});
    if (!dlg) return {};
    if (has_access(*dlg, "ADIRECTORY")) {
        const Usual list = ivar_get(*dlg, "ADIRECTORY");
        if (!list.array() || list.array()->empty()) return {};
    }
    if (auto* w = dynamic_cast<WINDOW*>(dlg.get())) w->CAPTION(caption);
    try_send(*dlg, "SHOW", {});
    return has_access(*dlg, "FILENAME") ? ivar_get(*dlg, "FILENAME").str() : "";
}

namespace {

std::vector<FileFilter> group_filter(const std::string& group) {
    return {{group + "?????AV.DBF", "Korvan-Dateien"}};
}

fs::path native_of(const std::string& program_name) { return resolve_path(program_name); }

} // namespace

void register_filekeep_commands() {
    // Only the names: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("DATEIEXPORT",
                [](Object& shell, const Array&) {
                    const std::string group = shell_group(shell);
                    const std::string source =
                        pick_fileset(shell, "Korvan Wirbeltierdateien sichern (exportieren)");
                    if (source.empty()) return Usual();
                    const fs::path data_dir = shell_data_dir();
                    const std::string target =
                        file_dialog(dynamic_cast<WINDOW*>(&shell), "Zielverzeichnis festlegen",
                                    program_path(data_dir) + "\\" + path_stem(source) + ".DBF", group_filter(group),
                                    1, true);
                    if (target.empty()) return Usual();
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kExport);
                    backup_fileset(data_dir, group, native_of(source), native_of(target), shell_io(shell));
                    return Usual();
                })
        .method("DATEIIMPORT",
                [](Object& shell, const Array&) {
                    const std::string group = shell_group(shell);
                    const fs::path data_dir = shell_data_dir();
                    const std::string source =
                        file_dialog(dynamic_cast<WINDOW*>(&shell), "Korvan Wirbeltierdateien rücksichern (importieren)"_cp,
                                    program_path(data_dir) + "\\" + group + "?????AV.DBF", group_filter(group), 1,
                                    false);
                    if (source.empty()) return Usual();
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kImport);
                    restore_fileset(data_dir, group, native_of(source), shell_io(shell));
                    return Usual();
                })
        .method("DATEIDELETE",
                [](Object& shell, const Array&) {
                    const std::string file = pick_fileset(shell, kDelete);
                    if (file.empty()) return Usual();
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kDelete);
                    delete_fileset(shell_data_dir(), shell_group(shell), native_of(file), shell_io(shell));
                    return Usual();
                })
        .method("REORGANISIEREN",
                [](Object& shell, const Array&) {
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kReorg);
                    reorganise_indexes(shell_data_dir(), shell_io(shell));
                    return Usual();
                })
        .method("QUADRANTBER", [](Object& shell, const Array&) {
            const std::string file = pick_fileset(shell, kQuadr);
            if (file.empty()) return Usual();
            CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kQuadr);
            recalc_grid_squares(shell_data_dir(), native_of(file), shell_io(shell));
            return Usual();
        });
    register_commands("SHLWINDOW", {"DATEIEXPORT", "DATEIIMPORT", "DATEIDELETE", "REORGANISIEREN", "QUADRANTBER"});
}

} // namespace kv
