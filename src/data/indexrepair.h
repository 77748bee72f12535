#pragma once
// Index files of a table server found damaged are built anew from the
// server's order rows, while the program goes on. Every server of the
// program lets go of the file, it is deleted and built on a table handle
// of its own (so that no server moves and no buffered change is written),
// and the servers take it again in its place, with their controlling
// orders and scopes. The user's pending change is never touched: a server
// with one waits until it is saved or dropped.
#include <filesystem>

namespace kv {

class DBSHELLSERVER;

// Whether the user has a change under way on the server: a new record not
// yet written, a record held for editing, or a changed record buffer.
bool change_pending(DBSHELLSERVER& server);

// The damage found while the server opened: mended now, or, while another
// operation waits in its middle (its error handler, a build's progress),
// from the event loop when it is over.
void mend_at_opening(DBSHELLSERVER& server);
// Mends the server's damage from the event loop, as soon as no operation
// waits in its middle and no change of the user is pending on the server.
void mend_later(DBSHELLSERVER& server);

// Builds one of the server's index files anew under the feedback dialog
// and gives it back to every server that held it. A file that cannot be
// deleted or built is said in a box (the servers then go on without its
// orders, and a half-built file is removed, so the next opening builds it).
bool rebuild_index_file(DBSHELLSERVER& server, const std::filesystem::path& file);
// The file being built anew by rebuild_index_file (empty when none).
const std::filesystem::path& index_file_being_rebuilt();

// Whether two paths name one file (the same text, or the same file on disk).
bool same_index_file(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace kv
