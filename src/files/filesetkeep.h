#pragma once
// Keeping whole file sets: backup to a folder, restore into DATEN\, deletion
// with the index files, the reorganisation of the index folder and the
// recalculation of the grid squares. Apart from the windows: boxes, the
// progress and the shared servers go through callbacks, so the shell and
// kvtool share one code path. Paths are the file system's (native).
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"

namespace kv {

struct FilekeepIo {
    // A message box: caption, text, style; the id of the pressed button (6 Yes).
    std::function<unsigned(const std::string& caption, const std::string& text, unsigned style)> box;
    // The feedback dialog: shown with caption, text and total; a step; ended.
    std::function<void(const std::string& caption, const std::string& text, long total)> progress_start;
    std::function<void(long count)> progress_step;
    std::function<void()> progress_end;
    // Opens and closes the shared reference tables, building their missing indexes.
    std::function<void()> open_shared_servers;
};

// The naming rule of a set file: a logic verdict for a name of eight
// characters, else the normalised name as a text, or FALSE.
Usual WINWTFILE(const std::string& group, const std::string& name, const std::string& kind);

// Erases the files of a folder that match the mask at the end of the pattern
// (program notation, letter case not mattering); with all, dot-files too.
// Regular files and links themselves only. Returns the count erased.
long DEL(const std::string& pattern = "*.*", bool all = false);

// The five copy steps from the set of the chosen find table source into the
// chosen target (a find-table name whose folder receives the set). The files
// are copied beside their places and replace the older ones only when every
// copy is complete; a failure leaves the target's files as they were. A set
// that lacks its find table's memo file or a bird set's nest table is no
// whole set: nothing is copied, and the box says which file is missing. A
// set without address or literature table is copied as it is, without a
// word: an older table of that name at the target goes with the old files.
bool backup_fileset(const std::filesystem::path& data_dir, const std::string& group, const std::filesystem::path& source,
                    const std::filesystem::path& target, const FilekeepIo& io);
// The copy steps from a backed-up find table into DATEN\, as the backup's
// (a backup without address or literature table restored as it is); the
// set's index files go when the new tables have their places.
bool restore_fileset(const std::filesystem::path& data_dir, const std::string& group,
                     const std::filesystem::path& source, const FilekeepIo& io);
// After the question: the set's tables, memo and index files erased, each
// laid aside first under a journal, so that a deletion cut off on the way
// is finished by the next settling; a file that cannot be laid aside puts
// back those that were, and the set stays. A set none of whose tables is
// there is said not to exist, and nothing is deleted.
bool delete_fileset(const std::filesystem::path& data_dir, const std::string& group, const std::filesystem::path& file,
                    const FilekeepIo& io);
// After the question: every index file erased, the shared servers opened and closed.
bool reorganise_indexes(const std::filesystem::path& data_dir, const FilekeepIo& io);
// QUADR of every find record recomputed from GK_R and GK_H in a copy of the
// table (and its memo file) that takes its place under the journal, the
// set's index file going with the old table.
bool recalc_grid_squares(const std::filesystem::path& data_dir, const std::filesystem::path& file,
                         const FilekeepIo& io);

// Why a command cannot have a table of a set to itself, in a box text:
// another program or user has it open, it cannot be read (the cause), or it
// lacks a field the command works on; empty when it can (it is not left open).
std::string open_alone_refusal(const std::filesystem::path& table, std::initializer_list<const char*> fields);

// The group's species list ART_REF<letter>.DBF copied over ART_REF.DBF of the
// folder, through a copy beside it: a list in use (Refused) or a failed copy
// leaves ART_REF.DBF as it was; why (when given) names a failure's file and
// cause. Copied with why set: the list has its name, but its folder could not
// be written to the disk, and why says where each file is.
enum class SpeciesCopy { Copied, NoSource, Refused, Failed };
SpeciesCopy copy_species_list(const std::filesystem::path& folder, const std::string& letter, ErrorPtr* why = nullptr);
// The group whose species list ART_REF.DBF of the folder is, the wanted one
// looked at first: the same bytes as its ART_REF<letter>.DBF, or most of its
// species codes (ARTK_K) found in that list and in no other more, so that an
// older or newer list of a group (other categories, another date, species
// added or changed) is still the group's. "" when it is no group's or
// cannot be read.
std::string species_list_group(const std::filesystem::path& folder, const std::string& wanted);

// The group's find-record file chosen in the shell's file-set picker with
// that caption (program notation); empty when nothing was chosen.
std::string pick_fileset(Object& shell, const std::string& caption);

// The shell's DATEIEXPORT, DATEIIMPORT, DATEIDELETE, REORGANISIEREN and QUADRANTBER by name.
void register_filekeep_commands();

} // namespace kv
