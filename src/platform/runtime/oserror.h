#pragma once
// The operating system's message for an error's OS code (OSCODE, in the
// Windows numbering), as Windows words it.
#include <string>

namespace kv {

std::string oscode_text(long oscode);

// A disk without room for the write (ERROR_DISK_FULL); a file grown past
// what the system allows it is reported the same way.
inline constexpr long OS_DISK_FULL = 112;
// Counts the writes refused for want of room, so that a command can tell
// afterwards whether a full disk stopped it.
void note_disk_full();
unsigned long disk_full_count();

} // namespace kv
