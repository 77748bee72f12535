#pragma once
// New file sets, the opening check of a find-record file and its upgrade
// to the current layout, apart from the windows: boxes and progress go
// through the callbacks, so the shell and kvtool share one code path.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/xbase/dbftable.h"

namespace kv {

struct FilesetIo {
    // An information box: caption and text.
    std::function<void(const std::string& caption, const std::string& text)> box;
    // The feedback of the conversion: shown with caption, text and total; a step; closed.
    std::function<void(const std::string& caption, const std::string& text, long total)> progress_start;
    std::function<void(long count)> progress_step;
    std::function<void()> progress_end;
};

// The set name filled up with "_" to five characters.
std::string padded_fileset_name(const std::string& name);

// Creates the empty tables of the set "group + name" in the data
// directory's DATEN folder from the structure files (OEM tables). Creates
// nothing, with a box, when the name holds other characters than A-Z, 0-9
// and "_", when a structure file is missing or when a file of the set
// exists already. True when the set was created.
bool create_fileset(const std::filesystem::path& data_dir, const std::string& group, const std::string& name,
                    const FilesetIo& io);

// The opening check of a find-record file (full name in program notation):
// the table, its memo file and, for the group "V", the nest-card table must
// exist; a table of another layout is converted. True when it may be opened.
bool test_fileset(const std::filesystem::path& data_dir, const std::string& group, const std::string& file,
                  const FilesetIo& io);

// One run of the work table DATEN\TEMP.DBF: created from STRUART, filled
// with the visible records of the source (fields by name), then both walked
// in step: extra first, then the date turned into text and the old observer
// name moved into the comment.
struct WorkTableRun {
    std::filesystem::path source;
    std::string source_driver = "DBFCDX";
    bool source_exclusive = false;
    bool source_oem = false;  // read with the ANSI switch off already (predecessor tables)
    std::string caption;      // of the feedback dialog
    std::function<bool(xbase::DbfTable& w, xbase::DbfTable& s)> extra;
};
// False when a table could not be opened, created or written; TEMP.DBF may then be left.
bool fill_work_table(const std::filesystem::path& data_dir, const WorkTableRun& run, const FilesetIo& io);

// Converts a find-record file to the current layout through DATEN\TEMP.DBF.
// The file and its memo file are replaced only when the whole conversion
// succeeded and their copies are on the disk; otherwise they stay as they
// were, with a box, and the result is false.
bool convert_fileset_table(const std::filesystem::path& data_dir, const std::string& file, const FilesetIo& io);

// The shell's NEUDATEI, DATEITEST and KVL_STRUKTUR by name.
void register_fileset_commands();

} // namespace kv
