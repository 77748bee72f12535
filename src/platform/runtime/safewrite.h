#pragma once
// Files the program writes whole (its settings files, saved reports): the
// new bytes go into a temporary file beside the old one, reach the disk,
// and only then take the old one's name, after which the folder's entries
// are written to the disk too. A crash or a power cut at any moment leaves
// the old file or the new one, never an empty or a cut one.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// Replaces the whole content of file (created when missing). 0 when done,
// else the errno of the step that failed: before the rename the old file
// stays as it was and the temporary one is removed; a failed write of the
// folder's entries after it leaves the new file in place (reported all the
// same, as it may not last).
// Whoever could write the old file can write the new one: it gets the old
// one's owner (where the writer may give it), group and mode. Where it
// cannot have them, or no temporary file can be made beside the old one (a
// folder the user may not write), the old file is rewritten in place and
// synced; a failure there puts the old bytes back as far as it can. The
// temporary file "NAME.~<process number>" is only ever a new file, never
// opened through a link; ones that earlier writes of the file left behind
// (a killed process) are removed, not ones still being written.
// Test seam: KORVAN_WRITEKILL=<step>[:<file name>] ends the process with
// SIGKILL at that step of the first such write (of a file of that name,
// any case): open (the temporary file made, empty), half (half the bytes
// in it), written (all of them), synced (they are on the disk), renamed
// (the file has the new content, the folder's entries are not yet written),
// done (everything written).
int write_file_safely(const std::filesystem::path& file, std::string_view bytes);

// The temporary file beside target that this process writes in its place
// ("NAME.~<process number>"), for files that other parts of the program
// write aside and rename as write_file_safely does.
std::filesystem::path part_path(const std::filesystem::path& target);
// Removes the temporary files of target that earlier writers left (ended
// before their rename), not ones still being written: a writer holds its
// file locked (any lock of the file) while it writes.
void remove_leftovers(const std::filesystem::path& target);
// The same for every file of the folder dir whose name begins with prefix
// (any, when empty) and ends in ".~<process number>": what a command cut
// off left beside its place (a file written aside, an index being built, a
// file being removed under that name), never one a live writer still holds.
void remove_cut_leftovers(const std::filesystem::path& dir, const std::string& prefix = {});
// Whether a handle of any process holds a lock on the file (a writer holds
// the file it writes); false where the system cannot tell.
bool held_by_a_handle(const std::filesystem::path& p);

// The operating system's part: an open file's data to the disk. 0 or the
// errno; a file system that keeps no writes of its own to force counts as done.
int sync_file_data(std::FILE* file, const std::filesystem::path& name);
// A folder's entries (a rename, a new or removed name in it) to the disk,
// as sync_file_data a file's data. Windows writes them with the rename.
int sync_folder_entries(const std::filesystem::path& dir);

// Test seam: asked before each sync of a file's data and of a folder's
// entries, with the path; a non-zero errno fails that sync as the system
// would. An empty function (the default) asks nothing.
void set_sync_fault(std::function<int(const std::filesystem::path&)> fault);
bool sync_fault_set();
// The errno the seam gives a sync of the path, 0 for none.
int sync_fault_for(const std::filesystem::path& p);

} // namespace kv
