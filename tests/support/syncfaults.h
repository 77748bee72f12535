#pragma once
// The engine's syncs (a file's data, a folder's entries) failed through its
// test seam: each listed path's sync fails with EIO; every sync asked for is noted.
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/runtime/safewrite.h"

namespace kvtest {

class SyncFaults {
public:
    explicit SyncFaults(std::vector<std::filesystem::path> failing) : failing_(std::move(failing)) {
        kv::set_sync_fault([this](const std::filesystem::path& p) {
            asked.push_back(p);
            for (const std::filesystem::path& f : failing_)
                if (std::filesystem::weakly_canonical(f) == std::filesystem::weakly_canonical(p)) return EIO;
            return 0;
        });
    }
    ~SyncFaults() { kv::set_sync_fault({}); }
    SyncFaults(const SyncFaults&) = delete;
    SyncFaults& operator=(const SyncFaults&) = delete;
    std::vector<std::filesystem::path> asked;

private:
    std::vector<std::filesystem::path> failing_;
};

// A folder whose entries cannot be written from the moment the file of that
// name begins to move in it (the sync of its data is a move's first step):
// every later sync of the folder fails with EIO.
class FolderFailsOnMove {
public:
    FolderFailsOnMove(std::filesystem::path folder, std::string moving) {
        kv::set_sync_fault([this, folder = std::move(folder), moving = std::move(moving)](const std::filesystem::path& p) {
            if (p.filename() == moving) moved_ = true;
            std::error_code ec;
            return moved_ && std::filesystem::equivalent(p, folder, ec) ? EIO : 0;
        });
    }
    ~FolderFailsOnMove() { kv::set_sync_fault({}); }
    FolderFailsOnMove(const FolderFailsOnMove&) = delete;
    FolderFailsOnMove& operator=(const FolderFailsOnMove&) = delete;

private:
    bool moved_ = false;
};

} // namespace kvtest
