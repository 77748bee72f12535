#pragma once
// Several files copied whole and put in their places together (a file set
// restored into DATEN\, backed up into a folder, copied for a conversion):
// every copy is written under a work name beside its place and its data
// reach the disk before any file of the set is touched; then each old file
// is laid aside and its copy takes its name. A failure before that leaves
// every file as it was and removes the copies; a failure while replacing
// puts back what was replaced. Files that no longer fit the copies (a set's
// index files) go with the old files, and come back with them.
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

// Copies the bytes of a file into a new one, every write through the
// engine's file layer (a full disk refuses it there as it refuses a
// table's), and the copy's data to the disk. 0, or the os code of the failure.
long copy_synced(const std::filesystem::path& from, const std::filesystem::path& to);

class StagedFiles {
public:
    struct Copy {
        std::filesystem::path from, to;
    };
    // copies: each file and its place; dropped: files that go when the copies
    // have their places (missing ones are passed over).
    StagedFiles(std::vector<Copy> copies, std::vector<std::filesystem::path> dropped);
    // Removes the copies that did not take their places.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Copies every file under its work name, each write checked, each copy's
    // data on the disk. False at the first failure: the copies made are
    // removed, nothing else changed; failure_text() says which and why.
    bool stage();
    // Where the copy of a place lies until place() (after stage()): a table
    // may be changed there first; its memo file follows its name.
    std::filesystem::path work_name(const std::filesystem::path& to) const;
    // The dropped files and the old files laid aside, each copy moved into
    // its place, and the old files removed. False when a move failed: what
    // was moved goes back, and failure_text() says which file failed, why,
    // and where each file lies that could not go back.
    bool place();

    // The box text of the failure: the file, its place, the cause, and that
    // nothing was replaced (or where each file lies). heading, when given,
    // takes the place of the first line (what could not be done).
    std::string failure_text(const std::string& heading = {}) const;

private:
    struct Entry {
        std::filesystem::path from, to, work, aside;   // a dropped file has no from and no work name
        std::filesystem::path old_at, new_at;          // where each lies now; empty: gone, or none
    };
    void roll_back();

    std::vector<Entry> entries_;   // in the order they move: the dropped files, then the copies
    const Entry* failed_ = nullptr;
    long os_code_ = 0;
    // The step that failed: the copy beside the place, the old file's move
    // aside, the copy's move into the place.
    enum class Step { None, Copy, Aside, Move } step_ = Step::None;
};

} // namespace kv
