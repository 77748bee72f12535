/*
 * Copies a table's files beside the originals and can move those copies back. The constructor
 * makes the copies, all or none, and the caller checks failure() before changing the table. From
 * then on the list of pairs decides: put_back() moves the copies and empties it, and the
 * destructor deletes whatever is still listed.
 */
#include "core/tablekeep.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include "core/commanderrors.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/order.h"

namespace kv {

namespace fs = std::filesystem;

// A failed copy may leave a partial target, which the caller has to remove.
bool copy_file_bytes(const fs::path& from, const fs::path& to, std::error_code* why) {
    // By hand rather than fs::copy_file, which names every short write an
    // input/output error: the box is to name the cause (a full disk).
    auto fail = [why](int cause) {
        if (why) *why = std::error_code(cause ? cause : EIO, std::generic_category());
        return false;
    };
    // Cleared before the call so that an older errno is not reported as its cause.
    errno = 0;
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return fail(errno);
    errno = 0;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        // Saved first, as fclose may change errno.
        const int cause = errno;
        std::fclose(in);
        return fail(cause);
    }
    std::vector<char> buffer(1 << 16);
    int cause = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) {
            if (std::ferror(in)) cause = errno ? errno : EIO;
            break;
        }
        errno = 0;
        if (std::fwrite(buffer.data(), 1, n, out) != n) {
            cause = errno ? errno : EIO;
            break;
        }
    }
    std::fclose(in);
    errno = 0;
    // Buffered bytes may reach the disk only here or in fclose, so a full disk can show up this
    // late. The first cause is kept.
    if (std::fflush(out) != 0 && !cause) cause = errno ? errno : EIO;
    errno = 0;
    if (std::fclose(out) != 0 && !cause) cause = errno ? errno : EIO;
    return cause ? fail(cause) : true;
}


TableKeep::TableKeep(DBSERVER& server) {
    xbase::DbfTable& t = server.table();
    if (!t.is_open()) return;
    std::vector<fs::path> files{t.path()};
    if (!t.memo_path().empty()) files.push_back(t.memo_path());
    // Several orders can live in one index file, which is to be copied once.
    std::set<fs::path> bags;
    for (xbase::Order* o : server.orders().orders())
        if (bags.insert(o->bag()).second) files.push_back(o->bag());
    for (const fs::path& file : files) {
        std::error_code exists;
        if (!fs::exists(file, exists)) continue;
        const fs::path copy = file.parent_path() / ("~kv" + file.filename().string());
        std::error_code why;
        if (!copy_file_bytes(file, copy, &why)) {
            std::error_code ignored;
            fs::remove(copy, ignored);
            failure_ = file_failure(EG_WRITE, file, why, "COPY");
            // Without a full set of copies the old state could not be restored, so the earlier
            // ones go too.
            for (const auto& [kept, aside] : kept_) fs::remove(aside, ignored);
            kept_.clear();
            return;
        }
        kept_.emplace_back(file, copy);
    }
}

TableKeep::~TableKeep() {
    for (const auto& [file, copy] : kept_) {
        std::error_code ignored;
        fs::remove(copy, ignored);
    }
}

bool TableKeep::put_back() {
    left_.clear();
    // A copy in its place stays there, also when its folder could not be written.
    for (const auto& [file, copy] : kept_)
        if (!xbase::in_place(xbase::put_back_file(copy, file))) left_.push_back(copy);
    // Keeps the destructor from deleting the copies named in left_, which still hold the old
    // state.
    kept_.clear();
    return left_.empty();
}

std::string TableKeep::left_text() const {
    std::string t =
        "Der Vorgang wurde abgebrochen. Der alte Stand konnte nicht zurückgelegt werden; er liegt unter "_cp;
    // Paths are converted because the sentence around them is cp1252.
    for (std::size_t i = 0; i < left_.size(); ++i) t += (i ? ", " : "") + utf8_to_cp1252(left_[i].string());
    return t + ".";
}

} // namespace kv
