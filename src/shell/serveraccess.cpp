/*
 * Forwards the calls of code that holds a plain ObjectPtr to the DBSHELLSERVER behind it. Each
 * function first casts the pointer; for null or another class, the actions do nothing and the
 * queries give a fixed answer. The two index builders change the disk, and server_build_missing
 * then checks and opens what it built.
 */
#include "shell/serveraccess.h"

#include <filesystem>
#include <system_error>

#include "core/dlgfeedback.h"
#include "data/dbshellserver.h"
#include "platform/runtime/paths.h"

namespace kv {

namespace {
std::shared_ptr<DBSHELLSERVER> cast(const ObjectPtr& o) { return std::dynamic_pointer_cast<DBSHELLSERVER>(o); }
} // namespace

bool is_shell_server(const ObjectPtr& o) { return cast(o) != nullptr; }

void server_autoclose_off(const ObjectPtr& o) {
    if (auto s = cast(o)) s->AUTOCLOSE(false);
}

bool server_index_opened(const ObjectPtr& o) {
    auto s = cast(o);
    // Anything but a shell server counts as opened, so a caller waiting for indexes is not held up
    // by it.
    return !s || s->INDEXOPENED();
}

double server_index_items(const ObjectPtr& o) {
    auto s = cast(o);
    return s ? static_cast<double>(s->INDEXITEMS()) : 0.0;
}

void server_build_missing(const ObjectPtr& o, DLGFEEDBACK& dlg, const std::string& caption, const Usual& progress) {
    auto s = cast(o);
    if (!s) return;
    s->build_missing_orders(dlg, caption, progress);
    s->INDEXCHECK();
    s->INDEXOPEN();
}

bool server_close(const ObjectPtr& o) {
    auto s = cast(o);
    return s && s->CLOSE();
}

void server_setup_index(const ObjectPtr& o) {
    auto s = cast(o);
    if (!s) return;
    const Array& rows = s->INDEXARRAY();
    const std::string first = s->row_item(1, 2).str();
    if (rows.empty() || file_exists(first)) return;
    std::error_code ec;
    std::filesystem::create_directories(resolve_path(first).parent_path(), ec);
    if (s->ISCDX()) {
        s->create_all_orders(Usual());
        return;
    }
    // row_item counts from 1, so three rows are read as 1, 2 and 3.
    for (long r = 1; r <= static_cast<long>(rows.size()); ++r)
        s->CREATEINDEX(s->row_item(r, 2), s->row_item(r, 3), s->row_item(r, 4), s->row_item(r, 5));
}

} // namespace kv
