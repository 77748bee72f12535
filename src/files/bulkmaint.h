#pragma once
// Bulk corrections of one file set: the red-list categories taken from the
// group's species list, exact duplicates moved into the group's duplicates
// table, and the coordinates of a copy converted into another meridian
// strip. Apart from the windows: boxes, progress and the coordinate
// library go through the io, so the shell and kvtool share one code path.
// Paths are the file system's (native).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/filesetkeep.h"
#include "platform/gui/messagebox.h"

namespace kv {

struct BulkIo : FilekeepIo {
    // The coordinate library's trans (the library itself when empty); a test puts a stand-in.
    std::function<void(double e, double n, std::uint16_t, std::uint16_t, std::uint16_t, double* e_out, double* n_out,
                       std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t strip)>
        trans;
    // The last line of the command's box when a file failed, in place of
    // "Der Vorgang wurde abgebrochen.": what the run left.
    std::function<void(const std::string&)> closing;
};

// The species list of a group in the data directory: "ART_REFL.DBF" and its like.
std::string species_list_name(const std::string& group);

// RL_KAT of every live record of the find table cleared, then filled from
// RL_KR of the group's species list. False (with a box where it is the
// user's business) when nothing or not everything could be written: what
// was written is then taken back, and io.closing hears whether the table
// is as it was.
bool update_red_list(const std::filesystem::path& data_dir, const std::string& group,
                     const std::filesystem::path& file, const BulkIo& io);

// Moves every record equal in all fields to a live record of lower number
// into DATEN\ + group + "DOUBLAV.DBF" and marks it deleted. The number
// moved, or -1 when the table was refused or could not be worked on.
long remove_duplicates(const std::filesystem::path& data_dir, const std::string& group,
                       const std::filesystem::path& file, const BulkIo& io);

// Copies the set of the find table source into DATEN\ under the set name
// made of target's base name and converts GK_R and GK_H of the copy into the
// strip (0 the home strip, 1 to 6). True when the copy was made and nothing
// of the command was left behind (its journal).
bool convert_meridian(const std::filesystem::path& data_dir, const std::string& group, int strip,
                      const std::filesystem::path& source, const std::string& target, const BulkIo& io);

// The file-dialog filter of a group's find tables: "Lurche" "L*AV.DBF" and its like.
std::vector<FileFilter> group_file_filter(const std::string& group);

// The shell's RLUPDATE, DATENABGLEICH and MERIDIAN by name.
void register_bulk_commands();

} // namespace kv
