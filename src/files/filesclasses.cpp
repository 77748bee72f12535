#include "files/filesclasses.h"

#include "files/basestruct.h"
#include "files/bulkmaint.h"
#include "files/filesetkeep.h"
#include "files/filesetmaint.h"
#include "files/melvosformat.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/usual.h"

namespace kv {

namespace {
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
} // namespace

void register_files_classes() {
    // Only the name: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("GETBASESTRUCT",
                [](Object&, const Array& a) { return arg(a, 0).is_string() ? GETBASESTRUCT(arg(a, 0).str()) : Usual(); })
        .method("CHECKDBSTRUCTURE", [](Object&, const Array& a) {
            if (!arg(a, 0).is_string() || !arg(a, 1).is_string()) return Usual(0L);
            return Usual(CHECKDBSTRUCTURE(arg(a, 0).str(), arg(a, 1).str()));
        });
    // Backup, restore and deletion of sets, the index reorganisation and the grid squares.
    register_filekeep_commands();
    // New file sets, the opening check and the structure upgrade.
    register_fileset_commands();
    // Import from and export to the predecessor format.
    register_melvos_commands();
    // The red-list update, the duplicate removal and the meridian conversion.
    register_bulk_commands();
}

} // namespace kv
