#include "files/bulkmaint.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/app.h"
#include "core/commanderrors.h"
#include "data/mydbserver.h"
#include "data/setfiles.h"
#include "files/shellfeedback.h"
#include "data/stagedfiles.h"
#include "files/asidememo.h"
#include "files/tableguards.h"
#include "platform/geodll/trans.h"
#include "platform/gui/commands.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kInfo = MB_OK | MB_ICONINFORMATION;

const std::string kRedList = "Roter Liste abgleichen";
const std::string kDedup = "Doublettenprüfung"_cp;
const std::string kMeridian = "Koordinatenkonvertierung";
const std::string kWorking = "Datei wird bearbeitet!";
const std::string kCheckName = "Überprüfen Sie den Dateinamen!"_cp;
const std::string kDupKey = "Padr(ART,4)+ DATUM + Ortsname + Ortlokal + Quadr";

void say(const BulkIo& io, const std::string& caption, const std::string& text) {
    if (io.box) io.box(caption, text, kInfo);
}

// Opens a table for this command alone: no other user may write while the
// command rewrites it. False when it is held elsewhere, damaged or lacks a field.
bool open_alone(DBSERVER& server, const fs::path& file, std::initializer_list<const char*> fields) {
    QuietErrors quiet;
    if (!server.INIT(Usual(program_path(file)), Usual(false), Usual(false), Usual(std::string("DBFCDX")))) return false;
    for (const char* f : fields)
        if (server.table().field_index(f) < 0) return false;
    return true;
}

// Why a table could not be opened alone, in a box with the stop sign.
void refuse_open(const BulkIo& io, const std::string& caption, const fs::path& file,
                 std::initializer_list<const char*> fields) {
    const std::string why = open_alone_refusal(file, fields);
    if (io.box) io.box(caption, why.empty() ? cannot_open(file) : why, MB_OK | MB_ICONSTOP);
}

// Tables created as OEM tables, as the find tables are.
template <class Fn> bool with_ansi_off(Fn fn) {
    runtime().ansi = false;
    const bool ok = fn();
    runtime().ansi = true;
    return ok;
}

void progress_start(const BulkIo& io, const std::string& caption, const std::string& text, long total) {
    if (io.progress_start) io.progress_start(caption, text, total);
}
void progress_step(const BulkIo& io, long n) {
    if (io.progress_step) io.progress_step(n);
}
void progress_end(const BulkIo& io) {
    if (io.progress_end) io.progress_end();
}

// Of each species code (padded to four letters) the category of its first
// listed row that has one: of a code listed twice that row decides.
bool listed_categories(DBSERVER& list, std::map<std::string, Usual>& out) {
    xbase::DbfTable& l = list.table();
    const int code = l.field_index("ARTK_K"), rl = l.field_index("RL_KR");
    for (uint32_t r = 1; r <= l.record_count(); ++r) {
        if (!l.go_to(r)) return false;
        if (l.deleted()) continue;
        const Usual category = l.get(rl);
        if (category.str().substr(0, 1) == " ") continue;
        out.emplace(PADR(l.get(code).str(), 4), category);
    }
    return true;
}

const std::string kRedListKept = "Der Vorgang wurde abgebrochen. Die RL-Kategorien sind unverändert."_cp;

} // namespace

std::string species_list_name(const std::string& group) { return "ART_REF" + group + ".DBF"; }

std::vector<FileFilter> group_file_filter(const std::string& group) {
    std::string what = group;
    if (group == "L") what = "Lurche";
    else if (group == "F") what = "Fische";
    else if (group == "S") what = "Säugetiere"_cp;
    else if (group == "V") what = "Vögel"_cp;
    return {{group + "*AV.DBF", what}};
}

bool update_red_list(const fs::path& data_dir, const std::string& group, const fs::path& file, const BulkIo& io) {
    const fs::path list_file = file_in(data_dir, species_list_name(group));
    // A cut-off command on the set is put right first; then the set is held
    // before any of its tables is opened, so that no other command works on
    // it meanwhile, nor this one beside another at work.
    const bool settled = replacements_settled(
        {file.parent_path()},
        [&](const std::string& text, bool put_right) {
            if (io.box) io.box(kRedList, text, MB_OK | (put_right ? MB_ICONEXCLAMATION : MB_ICONSTOP));
        },
        {set_of(file)});
    if (!settled) return false;
    SetHold held(file);
    if (!held.take()) {
        if (io.box) io.box(kRedList, held.failure_text(kRedListKept), MB_OK | MB_ICONSTOP);
        return false;
    }
    // The list is read before any category is cleared: without it every category would be lost.
    std::map<std::string, Usual> listed;
    {
        DBSERVER list;
        QuietErrors quiet;
        if (!list.INIT(Usual(program_path(list_file)), Usual(true), Usual(true), Usual(std::string("DBFCDX"))) ||
            list.table().field_index("ARTK_K") < 0 || list.table().field_index("RL_KR") < 0 ||
            !listed_categories(list, listed)) {
            say(io, kRedList, cannot_open(list_file));
            return false;
        }
    }
    if (const std::string why = open_alone_refusal(file, {"ART", "RL_KAT"}); !why.empty()) {
        if (io.box) io.box(kRedList, why, MB_OK | MB_ICONSTOP);
        return false;
    }
    // The categories are written into a copy of the table (with its memo
    // file, which follows its name) that takes its place under the journal
    // only when whole: a failure leaves every category as it was, and a
    // cut-off run is put right at the next settling. No order of the set
    // uses RL_KAT: its index file stays.
    const fs::path memo = xbase::memo_path_for(file, xbase::MemoKind::Fpt);
    std::vector<StagedFiles::Copy> copies = {{file, file}};
    if (present(memo)) copies.push_back({memo, memo});
    StagedFiles staged(std::move(copies), {});
    if (!staged.stage()) {
        if (io.box)
            io.box(kRedList, staged.failure_text() + "\r\nDie RL-Kategorien sind unverändert."_cp, MB_OK | MB_ICONSTOP);
        return false;
    }
    DBSERVER finds;
    if (!open_alone(finds, staged.work_name(file), {"ART", "RL_KAT"})) {
        say(io, kRedList, cannot_open(file));
        return false;
    }
    xbase::DbfTable& t = finds.table();
    const int f_art = t.field_index("ART"), f_rl = t.field_index("RL_KAT");
    const uint32_t total = t.record_count();
    progress_start(io, kRedList, kWorking, 10L * static_cast<long>(total));
    // Every category is worked out before any is written: the list's
    // category of each live find's species, else a blank.
    std::vector<std::optional<Usual>> wanted(static_cast<std::size_t>(total) + 1);
    bool ok = true;
    long counter = 0;
    for (uint32_t n = 1; n <= total && ok; ++n) {
        ok = t.go_to(n);
        if (ok && !t.deleted()) {
            const auto it = listed.find(PADR(t.get(f_art).str(), 4));
            wanted[n] = it == listed.end() ? Usual(std::string(" ")) : it->second;
        }
        progress_step(io, ++counter);
    }
    progress_end(io);
    if (ok) {
        progress_start(io, kRedList, "RL-Kat wird eingetragen!", 10L * static_cast<long>(total));
        counter = 0;
        // Only the records whose category changes are written.
        for (uint32_t n = 1; n <= total && ok; ++n) {
            progress_step(io, ++counter);
            if (!wanted[n]) continue;
            ok = t.go_to(n);
            const std::string was(t.raw_field(t.stored_record(), f_rl));
            ok = ok && t.put(f_rl, *wanted[n]);
            if (!ok || t.raw_field(t.record(), f_rl) == was) {
                t.refresh();
                continue;
            }
            ok = t.flush_record();
        }
        ok = ok && t.commit();
        progress_end(io);
    }
    ok = finds.CLOSE() && ok;
    // A failure raised by the engine (with its file and cause) leaves the
    // table as it was: the copies go with the journal.
    if (!ok) {
        if (io.closing) io.closing(kRedListKept);
        return false;
    }
    if (!staged.place()) {
        if (io.box) io.box(kRedList, staged.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    }
    const std::string left =
        staged.leftover_text("Die RL-Kategorien sind abgeglichen, aber nicht jede alte Datei konnte entfernt werden:",
                             "Die RL-Kategorien sind abgeglichen.");
    if (left.empty()) return true;
    if (io.box) io.box(kRedList, left, MB_OK | MB_ICONSTOP);
    return false;
}

long remove_duplicates(const fs::path& data_dir, const std::string& group, const fs::path& file, const BulkIo& io) {
    const fs::path daten = file_in(data_dir, "DATEN");
    const fs::path index_dir = file_in(data_dir, "INDEX");
    const fs::path dup_file = file_in(daten, group + "DOUBLAV.DBF");
    // The duplicates table cleaned into itself would be emptied first.
    if (same_file(file, dup_file)) {
        say(io, kDedup, kCheckName);
        return -1;
    }
    const std::string stem = native_stem(file).substr(0, 6);
    const fs::path nest_file = file_in(file.parent_path(), stem + "NK.DBF");
    const fs::path dup_nest = file_in(daten, "VDOUBLNK.DBF");
    // A cut-off command on these files is put right first; so is a memo file
    // an earlier version left aside.
    const bool settled = replacements_settled(
        {file.parent_path(), daten},
        [&](const std::string& text, bool put_right) {
            if (io.box) io.box(kDedup, text, MB_OK | (put_right ? MB_ICONEXCLAMATION : MB_ICONSTOP));
        },
        {set_of(file), set_of(dup_file)});
    if (!settled) return -1;
    if (const std::string why = aside_memos_refusal({file, dup_file, dup_nest}); !why.empty()) {
        if (io.box) io.box(kDedup, why + "\r\nDer Vorgang wurde abgebrochen.", MB_OK | MB_ICONSTOP);
        return -1;
    }
    // The set is held before its table is opened, so that of two commands
    // begun together one goes on; the journal below is this command's too.
    SetHold held(file);
    if (!held.take()) {
        if (io.box) io.box(kDedup, held.failure_text(), MB_OK | MB_ICONSTOP);
        return -1;
    }
    DBSERVER hold;
    if (!open_alone(hold, file, {"ART", "DATUM", "ORTSNAME", "ORTLOKAL", "QUADR"})) {
        refuse_open(io, kDedup, file, {"ART", "DATUM", "ORTSNAME", "ORTLOKAL", "QUADR"});
        return -1;
    }
    // The last run's duplicates table, open elsewhere, could not be replaced.
    if (xbase::file_in_use(dup_file) || (group == "V" && xbase::file_in_use(dup_nest))) {
        say(io, kDedup, cannot_open(xbase::file_in_use(dup_file) ? dup_file : dup_nest));
        return -1;
    }
    // Birds' sets get an empty nest-card table beside the duplicates.
    xbase::DbfTable nest;
    bool with_nest = false;
    if (group == "V") {
        QuietErrors quiet;
        xbase::OpenOptions ro;
        ro.read_only = true;
        with_nest = nest.open(nest_file, ro);
    }
    // The find table is marked in a copy, and the duplicates tables are made
    // under their work names: all take their places together, under the
    // journal, only when complete. A failure leaves every file as it was; a
    // cut-off run is put right at the next settling. The orders of the
    // tables replaced no longer fit and go with their old files.
    const fs::path memo = xbase::memo_path_for(file, xbase::MemoKind::Fpt);
    std::vector<StagedFiles::Copy> copies = {{file, file}};
    if (present(memo)) copies.push_back({memo, memo});
    copies.push_back({{}, dup_file, true});
    if (hold.table().memo_kind() != xbase::MemoKind::None) copies.push_back({{}, xbase::memo_path_for(dup_file, xbase::MemoKind::Fpt), true});
    if (with_nest) {
        copies.push_back({{}, dup_nest, true});
        if (nest.memo_kind() != xbase::MemoKind::None) copies.push_back({{}, xbase::memo_path_for(dup_nest, xbase::MemoKind::Fpt), true});
    }
    std::vector<fs::path> dropped = {file_in(index_dir, native_stem(file) + ".CDX"),
                                     file_in(index_dir, group + "DOUBLAV.CDX")};
    if (group == "V") dropped.push_back(file_in(index_dir, stem + "NK.CDX"));
    if (with_nest) dropped.push_back(file_in(index_dir, "VDOUBLNK.CDX"));
    StagedFiles staged(std::move(copies), std::move(dropped));
    const auto refused = [&] {
        if (io.box) io.box(kDedup, staged.failure_text(), MB_OK | MB_ICONSTOP);
        return -1L;
    };
    if (!staged.stage()) return refused();
    hold.CLOSE();
    // A table that cannot be made is the engine's to say (the command's guard
    // puts it in its one box), not this command's.
    const fs::path dup_work = staged.work_name(dup_file);
    if (with_nest) {
        const bool made = with_ansi_off([&] { return nest.copy_structure(staged.work_name(dup_nest)); });
        nest.close();
        if (!made) return -1;
    }
    DBSERVER walk, dups;
    if (!open_alone(walk, staged.work_name(file), {"ART", "DATUM", "ORTSNAME", "ORTLOKAL", "QUADR"})) {
        say(io, kDedup, cannot_open(file));
        return -1;
    }
    if (!with_ansi_off([&] { return walk.table().copy_structure(dup_work); })) return -1;
    if (!open_alone(dups, dup_work, {})) {
        say(io, kDedup, cannot_open(dup_file));
        return -1;
    }
    std::error_code ec;
    fs::create_directories(index_dir, ec);
    const fs::path key_cdx = index_dir / "Abgleich.cdx";
    bool ok = walk.CREATEINDEX(Usual(program_path(key_cdx)), Usual(kDupKey), Usual(), Usual(false));
    xbase::DbfTable& t = walk.table();
    const int f_art = t.field_index("ART"), f_datum = t.field_index("DATUM"), f_ort = t.field_index("ORTSNAME"),
              f_lokal = t.field_index("ORTLOKAL"), f_quadr = t.field_index("QUADR");
    const long fields = walk.FCOUNT();
    const uint32_t total = t.record_count();
    progress_start(io, kDedup, kWorking, 10L * static_cast<long>(total));
    long counter = 0;
    // Record-number order: of equal records the lowest number stays. A record
    // copied counts as moved at once, so that no later comparison finds it;
    // the records are marked when every copy is written.
    std::vector<bool> moved(static_cast<std::size_t>(total) + 1, false);
    std::vector<long> to_delete;
    for (uint32_t n = 1; n <= total && ok; ++n) {
        progress_step(io, ++counter);
        if (moved[n] || !t.go_to(n) || t.deleted()) continue;
        const Array mine = GETALLFIELDS(walk);
        // Compared as stored (memo texts by value): a blank count, "not counted", is no 0, "none seen".
        std::vector<std::optional<std::string>> mine_stored;
        for (long f = 1; f <= fields; ++f)
            mine_stored.push_back(t.layout()[static_cast<std::size_t>(f - 1)].type == 'M' ? std::nullopt
                                                                                          : walk.field_stored(f));
        const std::string key = PADR(t.get(f_art).str(), 4) + t.get(f_datum).str() + t.get(f_ort).str() +
                                t.get(f_lokal).str() + t.get(f_quadr).str();
        const Usual scope(key);
        walk.ORDERSCOPE(0, scope);
        walk.ORDERSCOPE(1, scope);
        for (walk.GOTOP(); ok && !walk.EOF_(); walk.SKIP(1)) {
            const long rec = walk.RECNO();
            if (rec == static_cast<long>(n) || moved[static_cast<std::size_t>(rec)] || t.deleted()) continue;
            bool equal = true;
            for (long f = 1; f <= fields && equal; ++f) {
                const auto k = static_cast<std::size_t>(f - 1);
                equal = mine_stored[k] ? walk.field_stored(f) == mine_stored[k] : walk.FIELDGET(Usual(f)) == mine[k];
            }
            if (!equal) continue;
            ok = dups.APPEND() && copy_fields(walk, dups) && dups.COMMIT();
            moved[static_cast<std::size_t>(rec)] = true;
            to_delete.push_back(rec);
        }
        walk.ORDERSCOPE(0, Usual());
        walk.ORDERSCOPE(1, Usual());
    }
    ok = dups.CLOSE() && ok;
    progress_end(io);
    for (std::size_t i = 0; ok && i < to_delete.size(); ++i) ok = walk.GOTO(to_delete[i]) && walk.DELETE_() && walk.COMMIT();
    ok = walk.CLOSE() && ok;
    // A key index that stays is said at the end, with where it lies.
    const fs::path key_file = resolve_native(key_cdx);
    long key_os = 0;
    const bool key_left = present(key_file) && !xbase::delete_file(key_file, &key_os);
    // A failure raised by the engine (with its file and cause) leaves the
    // files as they were: the copies go with the journal.
    if (!ok) return -1;
    if (!staged.place()) return refused();
    std::string removed = STR(static_cast<long>(to_delete.size())) + "  Datensätze gelöscht!"_cp;
    if (key_left)
        removed += "\r\nNicht jede Arbeitsdatei konnte entfernt werden: " + utf8_to_cp1252(key_file.string()) + ".\r\n" +
                   oscode_text(key_os);
    const std::string left = staged.leftover_text(removed + "\r\nNicht jede alte Datei konnte entfernt werden:", removed);
    if (left.empty() && !key_left) say(io, kDedup, removed);
    else if (io.box) io.box(kDedup, left.empty() ? removed : left, MB_OK | MB_ICONSTOP);
    return static_cast<long>(to_delete.size());
}

bool convert_meridian(const fs::path& data_dir, const std::string& group, int strip, const fs::path& source,
                      const std::string& target, const BulkIo& io) {
    const fs::path daten = file_in(data_dir, "DATEN");
    // The find table and its companions under one set name in DATEN\, never over an existing file.
    std::string base = path_stem(target);
    if (base.size() < 2 || base.substr(base.size() - 2) != "AV") base += "AV";
    const Usual w = WINWTFILE(group, base, "AV");
    if (w.is_string()) base = w.str();
    // A cut-off earlier replacement of either set is put right first.
    const bool settled = replacements_settled(
        {source.parent_path(), daten},
        [&](const std::string& text, bool put_right) {
            if (io.box) io.box(kMeridian, text, MB_OK | (put_right ? MB_ICONEXCLAMATION : MB_ICONSTOP));
        },
        {set_of(source), set_of(cp1252_to_utf8(base))});
    if (!settled) return false;
    // The companions in the order they are copied, each only when the source has it.
    std::vector<std::string> companions;
    if (group == "V") companions.push_back("NK.DBF");
    for (const char* k : {"AD.DBF", "LI.DBF", "AV.FPT"}) companions.push_back(k);
    bool free = w.is_string() || w.logic();
    const std::string to_stem = base.substr(0, 6);
    free = free && !present(file_in(daten, to_stem + "AV.DBF"));
    for (const std::string& k : companions) free = free && !present(file_in(daten, to_stem + k));
    if (!free || strip < 0 || strip > 6) {
        say(io, kMeridian, kCheckName);
        return false;
    }
    // The source set held from before its first read until its copy is whole.
    SetHold held(source);
    if (!held.take()) {
        if (io.box)
            io.box(kMeridian, held.failure_text("Der Vorgang wurde abgebrochen. Es wurde keine Datei angelegt."),
                   MB_OK | MB_ICONSTOP);
        return false;
    }
    // The source held while it is copied, so that the copy is one state of it.
    DBSERVER hold;
    if (!open_alone(hold, source, {"GK_R", "GK_H"})) {
        refuse_open(io, kMeridian, source, {"GK_R", "GK_H"});
        return false;
    }
    // The set is copied beside its place and converted there; it takes its
    // names only when whole, so that a failure leaves no set behind.
    const std::string from_stem = native_stem(source).substr(0, 6);
    const fs::path copy_file = file_in(daten, to_stem + "AV.DBF");
    std::vector<StagedFiles::Copy> copies = {{source, copy_file}};
    for (const std::string& k : companions) {
        const fs::path from = file_in(source.parent_path(), from_stem + k);
        if (present(from)) copies.push_back({from, file_in(daten, to_stem + k)});
    }
    StagedFiles staged(std::move(copies), {});
    const auto refused = [&] {
        if (io.box) io.box(kMeridian, staged.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    };
    bool ok = staged.stage();
    hold.CLOSE();
    if (!ok) return refused();
    DBSERVER conv;
    if (!open_alone(conv, staged.work_name(copy_file), {"GK_R", "GK_H"})) {
        say(io, kMeridian, cannot_open(copy_file));
        return false;
    }
    xbase::DbfTable& t = conv.table();
    const int f_r = t.field_index("GK_R"), f_h = t.field_index("GK_H");
    const uint32_t total = t.record_count();
    const int expected_strip = strip == 0 ? home_strip() : strip;
    decltype(io.trans) convert = io.trans;
    if (!convert) convert = kv::trans;
    progress_start(io, kMeridian, kWorking, 10L * static_cast<long>(total));
    long counter = 0, failed = 0;
    QuietErrors quiet;
    for (uint32_t n = 1; n <= total && ok; ++n) {
        progress_step(io, ++counter);
        if (!t.go_to(n) || t.deleted()) continue;
        const double e = t.get(f_r).num(), h = t.get(f_h).num();
        if (e == 0 || h == 0) continue;
        double eo = NAN, ho = NAN;
        convert(e, h, 2, 0, 0, &eo, &ho, 2, 0, 0, static_cast<std::uint16_t>(strip));
        // A failed conversion leaves the record as it was: in the target strip's
        // band of eastings, and a northing of the Gauss-Krueger grid, or nothing.
        const bool plausible = std::isfinite(eo) && std::isfinite(ho) &&
                               std::trunc(eo / 1000000.0) == expected_strip && ho > 0 && ho < 10000000.0;
        if (!plausible) {
            ++failed;
            continue;
        }
        // A record that cannot be written fails the conversion: its set would hold finds of two strips.
        ok = t.put(f_r, Usual(std::trunc(eo))) && t.put(f_h, Usual(std::trunc(ho))) && t.flush_record();
    }
    ok = ok && t.commit();
    progress_end(io);
    ok = conv.CLOSE() && ok;
    // A conversion that could not be written whole leaves no set behind.
    if (!ok) {
        if (io.box && quiet.first())
            io.box(kMeridian,
                   command_error_text(*quiet.first(), false,
                                      "Der Vorgang wurde abgebrochen. Es wurde keine Datei angelegt."),
                   MB_OK | MB_ICONSTOP);
        return false;
    }
    if (!staged.place()) return refused();
    if (failed > 0) say(io, kMeridian, std::to_string(failed) + " Datensätze konnten nicht umgerechnet werden!"_cp);
    // The set is made; a journal that stayed is said, and the end is no clean one.
    const std::string left = staged.leftover_text({}, "Die konvertierte Datei ist angelegt.");
    if (left.empty()) return true;
    if (io.box) io.box(kMeridian, left, MB_OK | MB_ICONSTOP);
    return false;
}

namespace {

BulkIo bulk_shell_io(Object& shell) {
    auto* owner = dynamic_cast<WINDOW*>(&shell);
    BulkIo io;
    io.box = [owner](const std::string& caption, const std::string& text, unsigned style) {
        return message_box(owner, caption, text, style);
    };
    attach_shell_feedback(shell, io, true);
    return io;
}

std::string daten_pattern(const std::string& group) {
    return program_path(shell_data_dir()) + "\\DATEN\\" + group + "?????AV.DBF";
}

} // namespace

void register_bulk_commands() {
    // Only the names: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("RLUPDATE",
                [](Object& shell, const Array&) {
                    const std::string group = shell_group(shell);
                    const std::string file =
                        file_dialog(dynamic_cast<WINDOW*>(&shell), "Bestandsdatei mit Roter Liste abgleichen",
                                    daten_pattern(group), group_file_filter(group), 1, false);
                    if (file.empty()) return Usual();
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kRedList);
                    BulkIo io = bulk_shell_io(shell);
                    io.closing = [&errors](const std::string& text) { errors.closing(text); };
                    update_red_list(shell_data_dir(), group, resolve_path(file), io);
                    return Usual();
                })
        .method("DATENABGLEICH",
                [](Object& shell, const Array&) {
                    const std::string file = pick_fileset(shell, "Doublettenprüfung in einer Wirbeltierdatei"_cp);
                    if (file.empty()) return Usual();
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), kDedup);
                    remove_duplicates(shell_data_dir(), shell_group(shell), resolve_path(file), bulk_shell_io(shell));
                    return Usual();
                })
        .method("MERIDIAN", [](Object& shell, const Array&) {
            // The strip dialog comes with the map windows; without it the last choice stands.
            if (class_creatable("DLGMERIDIAN")) {
                if (ObjectPtr dlg = create_instance("DLGMERIDIAN", Array{Usual(shell.shared_from_this())}))
                    try_send(*dlg, "SHOW", {});
            }
            const long strip = has_access(shell, "NSTREIFEN") ? static_cast<long>(ivar_get(shell, "NSTREIFEN").num()) : 0;
            const std::string group = shell_group(shell);
            auto* owner = dynamic_cast<WINDOW*>(&shell);
            const std::string source = file_dialog(owner, "Koordinatenkonvertierung - Quelldatei",
                                                   daten_pattern(group), group_file_filter(group), 1, false);
            if (source.empty()) return Usual();
            const std::string target = file_dialog(owner, "Koordinatenkonvertierung - Zieldatei", daten_pattern(group),
                                                   group_file_filter(group), 1, true);
            if (target.empty()) return Usual();
            CommandErrors errors(owner, kMeridian);
            convert_meridian(shell_data_dir(), group, static_cast<int>(strip), resolve_path(source), target,
                             bulk_shell_io(shell));
            return Usual();
        });
    register_commands("SHLWINDOW", {"RLUPDATE", "DATENABGLEICH", "MERIDIAN"});
}

} // namespace kv
