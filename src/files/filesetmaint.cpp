#include "files/filesetmaint.h"

#include <optional>
#include <system_error>
#include <vector>

#include "core/app.h"
#include "core/commanderrors.h"
#include "core/dlgfeedback.h"
#include "core/globals.h"
#include "files/basestruct.h"
#include "files/shellfeedback.h"
#include "data/stagedfiles.h"
#include "files/tableguards.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/filespec.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

void say(const FilesetIo& io, const std::string& caption, const std::string& text) {
    if (io.box) io.box(caption, text);
}

// A file of a folder, found in any letter case (the name as given when none exists).
fs::path file_in(const fs::path& folder, const std::string& name) {
    return resolve_native(folder / fs::path(cp1252_to_utf8(name)));
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool valid_group(const std::string& g) { return g == "L" || g == "F" || g == "S" || g == "V"; }

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 5) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Why a find table cannot be read at all (damaged, or held alone by another
// user): the first error of its opening through either driver; null when it
// opens. A conversion could not read such a table either.
ErrorPtr table_refusal(const fs::path& table) {
    const QuietErrors quiet;
    for (const char* driver : {"DBFCDX", "DBFNTX"}) {
        xbase::DbfTable t;
        xbase::OpenOptions o;
        o.read_only = true;
        o.driver = driver;
        if (t.open(table, o)) return nullptr;
    }
    return quiet.first();
}

} // namespace

std::string padded_fileset_name(const std::string& name) {
    std::string n = name;
    if (n.size() < 5) n.append(5 - n.size(), '_');
    return n;
}

bool create_fileset(const fs::path& data_dir, const std::string& group, const std::string& name, const FilesetIo& io) {
    const std::string caption = "Datei neu anlegen";
    if (name.empty()) return false;
    // The name becomes part of file names: nothing that could leave DATEN\ or act as a wildcard.
    if (!valid_group(group) || !valid_name(name)) {
        say(io, caption, "Der Name " + name + " ist als Dateiname nicht zulässig!"_cp);
        return false;
    }
    const std::string stem = group + padded_fileset_name(name);
    struct Part {
        const char* kind;
        const char* structure;
    };
    std::vector<Part> parts = {{"AV", "STRUART"}, {"AD", "STRUAD"}, {"LI", "STRULI"}};
    if (group == "V") parts.push_back({"NK", "STRUNEST"});
    for (const Part& p : parts) {
        if (!present(file_in(data_dir, std::string(p.structure) + ".DBF"))) {
            say(io, caption, "Datei " + std::string(p.structure) + ".DBF  nicht vorhanden!");
            return false;
        }
    }
    const fs::path daten = file_in(data_dir, "DATEN");
    // An existing set is never emptied.
    std::vector<std::string> names = {stem + "AV.DBF", stem + "AV.FPT", stem + "AD.DBF", stem + "LI.DBF"};
    if (group == "V") names.push_back(stem + "NK.DBF");
    for (const std::string& n : names) {
        if (present(file_in(daten, n))) {
            say(io, caption, "Datei " + n + "  ist bereits vorhanden!");
            return false;
        }
    }
    std::error_code ec;
    fs::create_directories(daten, ec);
    // Made under their work names and placed together: a failure, or a cut
    // off at any step, leaves no part of a set behind.
    std::vector<StagedFiles::Copy> made;
    for (const std::string& n : names) made.push_back({{}, daten / n, true});
    StagedFiles staged(std::move(made), {});
    const std::string kept = "Der Vorgang wurde abgebrochen. Es wurde keine Datei angelegt.";
    if (!staged.stage()) {
        say(io, caption, staged.failure_text());
        return false;
    }
    {
        QuietErrors quiet;
        AnsiOff ansi;
        for (const Part& p : parts) {
            const fs::path target = daten / (stem + p.kind + ".DBF");
            const fs::path structure = file_in(data_dir, std::string(p.structure) + ".DBF");
            if (dbcreate_from(program_path(staged.work_name(target)), program_path(structure), "DBFCDX")) continue;
            say(io, caption,
                quiet.first() ? command_error_text(*quiet.first(), false, kept)
                              : "Datei " + stem + p.kind + ".DBF kann nicht angelegt werden!\r\n" + kept);
            return false;
        }
    }
    if (!staged.place()) {
        say(io, caption, staged.failure_text());
        return false;
    }
    return true;
}

bool test_fileset(const fs::path& data_dir, const std::string& group, const std::string& file, const FilesetIo& io) {
    const std::string caption = "Datei öffnen"_cp;
    const std::string folder = path_folder(file);
    const std::string base = path_stem(file);
    if (!present(resolve_path(file))) {
        say(io, caption, "Datei " + base + ".DBF  nicht vorhanden!");
        return false;
    }
    if (!present(resolve_path(folder + base + ".FPT"))) {
        say(io, caption, "Datei " + base + ".FPT  nicht vorhanden!");
        return false;
    }
    if (group == "V") {
        const std::string nest = base.substr(0, 6) + "NK";
        if (!present(resolve_path(folder + nest + ".DBF"))) {
            say(io, caption, "Datei " + nest + ".DBF  nicht vorhanden!");
            return false;
        }
    }
    if (CHECKDBSTRUCTURE(program_path(resolve_path(file)), "KORVAN_KVL") > 0) return true;
    // Not another layout but a file that cannot be read: said with its cause, nothing converted.
    if (const ErrorPtr refused = table_refusal(resolve_path(file))) {
        say(io, caption, command_error_text(*refused, false));
        return false;
    }
    say(io, caption, "Datei " + base + ".DBF  wird der neuen KORVAN Dateistruktur für Vandrien angepasst!"_cp);
    return convert_fileset_table(data_dir, file, io);
}

bool fill_work_table(const fs::path& data_dir, const WorkTableRun& run, const FilesetIo& io) {
    const fs::path daten = file_in(data_dir, "DATEN");
    const fs::path w_dbf = file_in(daten, "TEMP.DBF");
    const fs::path structure = file_in(data_dir, "STRUART.DBF");
    DeletedHidden hidden;
    // A predecessor table without a code-page mark is an OEM table: read it with the switch off.
    std::optional<AnsiOff> early;
    if (run.source_oem) early.emplace();
    xbase::DbfTable s;
    xbase::OpenOptions so;
    so.shared = !run.source_exclusive;
    so.driver = run.source_driver;
    if (!s.open(run.source, so)) return false;
    long visible = 0;
    for (s.go_top(); !s.eof(); s.skip(1)) ++visible;
    AnsiOff ansi;
    if (!dbcreate_from(program_path(w_dbf), program_path(structure), "DBFCDX")) return false;
    xbase::DbfTable w;
    xbase::OpenOptions wo;
    wo.shared = false;
    if (!w.open(w_dbf, wo) || w.append_from(s) != visible) return false;
    const int wd = w.field_index("DATUM"), wb = w.field_index("BEOBACHT"), wk = w.field_index("KOMMENT");
    const int sd = s.field_index("DATUM"), sb = s.field_index("BEOBACHT"), sk = s.field_index("KOMMENT");
    // A text date stays as appended; an observer code (up to six) stays and the comment with it.
    const bool from_date = sd >= 0 && wd >= 0 && s.layout()[static_cast<std::size_t>(sd)].type == 'D';
    const bool from_name = sb >= 0 && s.layout()[static_cast<std::size_t>(sb)].width > 6;
    if (io.progress_start) io.progress_start(run.caption, "Datei wird konvertiert!", 10L * w.record_count());
    long count = 0;
    bool ok = true;
    for (w.go_top(), s.go_top(); ok && !w.eof(); w.skip(1), s.skip(1)) {
        if (run.extra) ok = run.extra(w, s);
        if (ok && from_date) ok = w.put(wd, Usual(DTOC(STOD(RTRIM(w.get(wd).str())))));
        if (ok && from_name) {
            if (wb >= 0) ok = w.put(wb, Usual(std::string()));
            const std::string observer = s.get(sb).str();
            if (wk >= 0 && !ALLTRIM(observer).empty()) {
                const std::string comment = sk >= 0 ? s.get(sk).str() : std::string();
                const std::string melder = "Melder: " + observer;
                ok = ok && w.put(wk, Usual(RTRIM(comment).empty() ? melder : comment + "\r\n" + melder));
            }
        }
        ok = ok && w.flush_record();
        ++count;
        if (io.progress_step) io.progress_step(count);
    }
    ok = ok && w.commit() && count == visible;
    w.close();
    s.close();
    if (io.progress_end) io.progress_end();
    return ok;
}

bool convert_fileset_table(const fs::path& data_dir, const std::string& file, const FilesetIo& io) {
    if (file.empty()) return false;
    const std::string caption = "Datei öffnen"_cp;
    const std::string base = path_stem(file);
    const std::string refused = "Datei " + base + ".DBF  kann nicht angepasst werden!";
    const fs::path s_dbf = resolve_path(file);
    const fs::path s_fpt = resolve_path(path_folder(file) + base + ".FPT");
    const fs::path s_cdx = file_in(file_in(data_dir, "INDEX"), base + ".CDX");
    const fs::path daten = file_in(data_dir, "DATEN");
    const fs::path w_dbf = file_in(daten, "TEMP.DBF");
    const fs::path w_fpt = file_in(daten, "TEMP.FPT");
    const fs::path structure = file_in(data_dir, "STRUART.DBF");
    // A cut-off earlier replacement of the set is put right first.
    if (!replacements_settled({s_dbf.parent_path()}, [&](const std::string& text, bool) { say(io, caption, text); },
                              {set_of(s_dbf)}))
        return false;
    if (!present(structure)) {
        say(io, caption, "Datei STRUART.DBF  nicht vorhanden!");
        return false;
    }
    // The set is held before its table is opened, so that no other command
    // begun meanwhile finds it open and both give way.
    SetHold held(s_dbf);
    if (!held.take()) {
        say(io, caption, held.failure_text(refused));
        return false;
    }
    // A file another process holds could be neither read whole nor replaced.
    for (const fs::path& p : {s_dbf, s_fpt, s_cdx, w_dbf, w_fpt}) {
        if (present(p) && xbase::file_in_use(p)) {
            say(io, caption, refused);
            return false;
        }
    }
    QuietErrors quiet;
    WorkTableRun run;
    run.source = s_dbf;
    run.source_exclusive = true;
    run.caption = "Datei importieren aus KORVAN";
    if (!fill_work_table(data_dir, run, io)) {
        say(io, caption, refused);
        return false;
    }
    // The work table's files are copied beside the set's and reach the disk;
    // only then do they replace the old ones, and the index goes with those.
    const bool had_memo = present(s_fpt);
    const fs::path target_fpt = had_memo ? s_fpt : s_dbf.parent_path() / (cp1252_to_utf8(base) + ".FPT");
    std::vector<StagedFiles::Copy> copies = {{w_dbf, s_dbf}};
    std::vector<fs::path> dropped = {s_cdx};
    if (present(w_fpt)) copies.push_back({w_fpt, target_fpt});
    else if (had_memo) dropped.push_back(s_fpt);
    StagedFiles staged(std::move(copies), std::move(dropped));
    if (!staged.stage() || !staged.place()) {
        say(io, caption, staged.failure_text(refused));
        return false;
    }
    // An old file that could not be removed lies beside its place: said.
    if (const std::string left = staged.leftover_text(); !left.empty()) say(io, caption, left);
    xbase::delete_file(w_dbf);
    if (present(w_fpt)) xbase::delete_file(w_fpt);
    return true;
}

namespace {

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Boxes owned by the shell, and the feedback dialog for the conversion.
FilesetIo shell_io(Object& shell) {
    auto* owner = dynamic_cast<WINDOW*>(&shell);
    FilesetIo io;
    io.box = [owner](const std::string& caption, const std::string& text) {
        message_box(owner, caption, text, MB_OK | MB_ICONINFORMATION);
    };
    attach_shell_feedback(shell, io, false);
    return io;
}

// A file-name object's full path, or the text itself.
std::string full_path_of(const Usual& v) {
    if (v.is_string()) return v.str();
    if (auto spec = v.as<FILESPEC>()) return spec->FULLPATH();
    return {};
}

} // namespace

void register_fileset_commands() {
    // Only the names: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("NEUDATEI",
                [](Object& shell, const Array&) {
                    if (!class_creatable("DLGNEUDATEI")) return Usual();
                    ObjectPtr dlg = create_instance("DLGNEUDATEI", Array{Usual(shell.shared_from_this())});
                    if (!dlg) return Usual();
                    try_send(*dlg, "SHOW", {});
                    const std::string name = has_access(*dlg, "FILENAME") ? ivar_get(*dlg, "FILENAME").str() : "";
                    if (name.empty()) return Usual();
                    // A set that could not be made whole leaves none of its files.
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), "Datei neu anlegen");
                    CommandFolder made(errors, file_in(shell_data_dir(), "DATEN"));
                    create_fileset(shell_data_dir(), shell_group(shell), name, shell_io(shell));
                    return Usual();
                })
        .method("DATEITEST",
                [](Object& shell, const Array& a) {
                    return Usual(test_fileset(shell_data_dir(), shell_group(shell), full_path_of(arg(a, 0)),
                                              shell_io(shell)));
                })
        .method("KVL_STRUKTUR", [](Object& shell, const Array& a) {
            return Usual(convert_fileset_table(shell_data_dir(), full_path_of(arg(a, 0)), shell_io(shell)));
        });
}

} // namespace kv
