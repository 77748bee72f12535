// The shell's import from and export to the predecessor format, by name.
#include <QCursor>
#include <QWidget>

#include "core/commanderrors.h"
#include "files/melvosformat.h"
#include "files/shellfeedback.h"
#include "platform/gui/commands.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"

namespace kv {

namespace {

// A missing argument reads as an empty value, so a handler can test its type without checking the
// count first.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// The group filter of the file dialogs.
std::vector<FileFilter> group_filter(const std::string& group) {
    // Another group leaves the caption empty but still gets its pattern. The list holds exactly
    // one entry in every case, which EXPORTDAT relies on when it reads filter[0].
    std::string caption;
    if (group == "L") caption = "Lurche";
    else if (group == "F") caption = "Fische";
    else if (group == "S") caption = "Säugetiere"_cp;
    else if (group == "V") caption = "Vögel"_cp;
    // Group "V" gives the pattern "V*AV.DBF" under the caption for birds.
    return {{group + "*AV.DBF", caption}};
}

// Built afresh for each command. The callbacks capture pointers by value, so they stay usable
// after this function has returned.
MelvosIo shell_io(Object& shell) {
    auto* owner = dynamic_cast<WINDOW*>(&shell);
    // The callbacks hold a plain pointer to the window; this shared reference, captured by
    // setup_index, keeps the shell alive as long as the returned object exists.
    ObjectPtr keep = shell.shared_from_this();
    MelvosIo io;
    io.box = [owner](const std::string& caption, const std::string& text, unsigned style) {
        return message_box(owner, caption, text, style);
    };
    io.choose_target = [owner](const std::string& caption, const std::string& folder) {
        // The last argument is true for a file to be written and false for one to be read, as in
        // the commands below.
        return file_dialog(owner, caption, folder + "*.dbf", {}, 1, true);
    };
    io.busy = [owner](bool busy) {
        // A shell that is no WINDOW, or has no widget yet, just keeps its cursor.
        if (QWidget* w = owner ? owner->HANDLE() : nullptr) {
            if (busy) w->setCursor(Qt::WaitCursor);
            else w->unsetCursor();
        }
    };
    io.setup_index = [keep](const ObjectPtr& server) { try_send(*keep, "SETUPINDEX", {Usual(server)}); };
    attach_shell_feedback(shell, io, true);
    return io;
}

} // namespace

void register_melvos_commands() {
    // Only the names: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("DOOPENFILE",
                [](Object& shell, const Array& a) {
                    // The type test comes first: without a text argument the result is false and
                    // nothing is opened.
                    return Usual(arg(a, 0).is_string() && DOOPENFILE(arg(a, 0).str(), shell_io(shell)));
                })
        .method("IMPORT",
                [](Object& shell, const Array&) {
                    const std::filesystem::path data_dir = shell_data_dir();
                    const std::string chosen = file_dialog(dynamic_cast<WINDOW*>(&shell), "Import aus MELVOSWT 4.3",
                                                           program_path(data_dir) + "\\*.dbf", {}, 1, false);
                    // Cancelling ends the command before error handling is set up or a file is
                    // touched.
                    if (chosen.empty()) return Usual();
                    CommandErrors errors(dynamic_cast<WINDOW*>(&shell), "Dateiimport");
                    // The work table stands for the set the import makes, named like the chosen file.
                    const std::filesystem::path daten = resolve_native(data_dir / "DATEN");
                    const std::string stem = cp1252_to_utf8(path_stem(chosen));
                    // Must precede the import, so that an error on TEMP.DBF can be told under the
                    // set's name: choosing LTEICH.DBF makes it stand for DATEN\LTEICH.DBF.
                    errors.names(daten / "TEMP.DBF", daten / (stem + ".DBF"));
                    errors.names(daten / "TEMP.FPT", daten / (stem + ".FPT"));
                    import_melvos(data_dir, chosen, shell_io(shell));
                    return Usual();
                })
        .method("EXPORTDAT", [](Object& shell, const Array&) {
            const std::string group = shell_group(shell);
            const auto filter = group_filter(group);
            const std::filesystem::path data_dir = shell_data_dir();
            auto* owner = dynamic_cast<WINDOW*>(&shell);
            const std::string source = file_dialog(owner, "Quelldatei für den Export nach MELVOSWT 4.3"_cp,
                                                   program_path(data_dir) + "\\DATEN\\" + filter[0].pattern, filter, 1,
                                                   false);
            if (source.empty()) return Usual();
            // The target dialog starts in the data directory itself, the source dialog in its
            // DATEN folder.
            const std::string target = file_dialog(owner, "Zieldatei für den Export nach MELVOSWT 4.3"_cp,
                                                   program_path(data_dir) + "\\" + filter[0].pattern, filter, 1, true);
            if (target.empty()) return Usual();
            CommandErrors errors(owner, "Dateiexport");
            // The target's first letter, not the group, decides on a nest-card table: VTEICHAV.DBF
            // also brings VTEICHZ1.DBF.
            export_melvos(data_dir, source, target, shell_io(shell));
            return Usual();
        });
    // These two ask for their files themselves; DOOPENFILE needs a name passed in and is not
    // listed.
    register_commands("SHLWINDOW", {"IMPORT", "EXPORTDAT"});
}

} // namespace kv
