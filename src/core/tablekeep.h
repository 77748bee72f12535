#pragma once
// A table's files (the DBF, its memo file, its open index files) kept aside
// as copies before a change that takes several writes (rows deleted, the
// table packed, new rows appended): when the change fails on the way (a
// full disk), the copies are moved back over the files and the table is as
// it was, byte for byte, its indexes with it. The copies go with the keeper.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/runtime/error.h"

namespace kv {

class DBSERVER;

// Copies the bytes of a file into a new file (replacing one of the name);
// why (when given) receives the cause of a failure, a full disk among them.
bool copy_file_bytes(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code* why = nullptr);

class TableKeep {
public:
    // Copies the files of the server's open table aside, each in its own
    // folder under "~kv" and its name. A copy that cannot be made (the disk
    // is full) is failure(), and nothing is kept: the change must not begin.
    explicit TableKeep(DBSERVER& server);
    // Removes the copies that were not put back.
    ~TableKeep();
    TableKeep(const TableKeep&) = delete;
    TableKeep& operator=(const TableKeep&) = delete;

    const ErrorPtr& failure() const { return failure_; }
    // Moves the copies back over the files (the table must be closed, and
    // an index file the change removed comes back too). False when a move
    // was refused; the others are put back all the same, and the copies not
    // put back stay (left_text names them).
    bool put_back();
    // After a failed put_back(): the box's last line, naming the copies that hold the files as they were.
    std::string left_text() const;

private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept_;   // the file, its copy
    std::vector<std::filesystem::path> left_;   // copies put_back() could not move
    ErrorPtr failure_;
};

} // namespace kv
