#pragma once
// The predecessor program's find tables (layout "MELVOS", DBFNTX with a DBT
// memo, code page 850): a predecessor table brought in as a new file set,
// and a file set written out as a predecessor table. Apart from the windows:
// boxes, file choices, the busy pointer and the feedback go through the
// callbacks, so the shell and kvtool share one code path.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

struct MelvosIo {
    // A message box: caption, text (CR LF inside), style; the pressed button's id.
    std::function<unsigned(const std::string& caption, const std::string& text, unsigned style)> box;
    // A save dialog: caption and the folder it starts in (program notation);
    // the chosen path in program notation, empty when cancelled.
    std::function<std::string(const std::string& caption, const std::string& folder)> choose_target;
    // The busy pointer on (true) or the normal arrow (false).
    std::function<void(bool busy)> busy;
    // Builds the missing index files of a server (the shell's SETUPINDEX).
    std::function<void(const ObjectPtr& server)> setup_index;
    // The feedback dialog: shown with caption, text and total; a step; ended.
    std::function<void(const std::string& caption, const std::string& text, long total)> progress_start;
    std::function<void(long count)> progress_step;
    std::function<void()> progress_end;
};

// Why a chosen table (path in program notation, shown as given) cannot be
// taken: not a whole DBF, or its fields are not exactly the layout
// ("MELVOS", "KORVAN_KVL"). The error box's text; empty when it can.
std::string table_refusal(const std::string& path, const std::string& layout);
// Why a file set's find table (file) cannot be written out: missing,
// unreadable, held by another for its own use, no whole DBF or not a find
// table, said with the path as the system writes it; empty when it can.
std::string export_refusal(const std::filesystem::path& file);
// The error box "Datei-Fehler!" with that text.
void refuse_table(const std::string& why, const MelvosIo& io);

// The check of a chosen file: a DBF whose header is whole and whose fields
// are the predecessor layout. False after the error box.
bool DOOPENFILE(const std::string& path, const MelvosIo& io);

// The predecessor table at path imported into DATEN\ under its base name (or
// another one the user chooses), with the empty nest-card table for birds.
// True when the new find table is in place.
bool import_melvos(const std::filesystem::path& data_dir, const std::string& path, const MelvosIo& io);

// The visible find records of source (a find table of the current layout)
// written into the new predecessor table target (paths in program
// notation), for a target beginning with "V" with the empty predecessor
// nest-card table beside it. The tables are written under their work names
// and take their names together at the end, under the journal; a failure
// leaves nothing behind, nor does a cut-off export after the next settling.
// True when written.
bool export_melvos(const std::filesystem::path& data_dir, const std::string& source, const std::string& target,
                   const MelvosIo& io);

// The shell's IMPORT, DOOPENFILE and EXPORTDAT by name.
void register_melvos_commands();

} // namespace kv
