/*
 * Lets a command finish on its own path when one of its files fails, and tells the user once at
 * the end. A CommandErrors guard installs a handler that keeps the first file error and answers it
 * with false; its destructor restores the former handler and turns the kept error into a box.
 * CommandFolder holds a reference to the guard and must be declared after it, so that its clean-up
 * runs while the guard still exists and before the box appears. Guards nest through g_innermost
 * and must end in reverse order.
 */
#include "core/commanderrors.h"

#include <exception>
#include <system_error>

#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/text.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace {

const char* const CRLF = "\r\n";

// The operation is looked at before the code: an EG_WRITE error with OPERATION "DELETE" says the
// file cannot be deleted. EG_CLOSE and EG_WRITE share the default text.
std::string what_failed(const Error& e) {
    if (e.OPERATION == "DELETE") return "Die Datei kann nicht gelöscht werden:"_cp;
    if (e.OPERATION == "FOLDER") return "Im Ordner kann keine Datei angelegt werden:";
    switch (e.GENCODE) {
    case EG_CREATE: return "Die Datei kann nicht angelegt werden:";
    case EG_OPEN: return "Die Datei kann nicht geöffnet werden:"_cp;
    case EG_READ: return "Die Datei kann nicht gelesen werden:";
    case EG_CORRUPTION: return "Die Datei ist beschädigt:"_cp;
    case EG_READONLY: return "Die Datei ist schreibgeschützt:"_cp;
    case EG_PRINT: return "Der Druck ist fehlgeschlagen:";
    case EG_MEM: return "Zu wenig Arbeitsspeicher:";
    default: return "Die Datei kann nicht geschrieben werden:";
    }
}

CommandErrors* g_innermost = nullptr;

} // namespace

bool command_failure_pending() { return g_innermost && g_innermost->failed(); }

bool command_file_error(const Error& e) {
    switch (e.GENCODE) {
    case EG_CREATE: case EG_OPEN: case EG_CLOSE: case EG_READ: case EG_WRITE: case EG_PRINT:
    case EG_CORRUPTION: case EG_READONLY:
    // Memory a build ran out of (its file not made): the command ends as on a full disk.
    case EG_MEM:
        break;
    default: return false;
    }
    // Sharing conflicts go back to the operation quietly; the command says them itself.
    return !(e.CANDEFAULT && e.GENCODE == EG_OPEN && e.OSCODE == OS_SHARING_VIOLATION);
}

namespace {

// Whether the engine's words only say again what the heading says of the
// file named ("Indexdatei X.CDX kann nicht geschrieben werden" below
// "Die Datei kann nicht geschrieben werden:" and the file X.CDX).
bool repeats_heading(const Error& e, const std::string& heading) {
    const std::string prefix = "Die Datei ";
    if (heading.rfind(prefix, 0) != 0 || heading.back() != ':') return false;
    // Dropping the ten characters of the prefix and the colon leaves " kann nicht geschrieben
    // werden", leading space included. "Indexdatei X.CDX kann nicht geschrieben werden" ends with
    // that and contains X.CDX, so it counts as a repeat.
    const std::string said = " " + heading.substr(prefix.size(), heading.size() - prefix.size() - 1);
    const std::string& d = e.DESCRIPTION;
    const std::string name = e.FILENAME.substr(e.FILENAME.find_last_of("/\\") + 1);
    return !name.empty() && d.size() > said.size() && d.compare(d.size() - said.size(), said.size(), said) == 0 &&
           d.find(name) != std::string::npos;
}

} // namespace

std::string command_error_text(const Error& e, bool disk_full, const std::string& closing) {
    const std::string heading = what_failed(e);
    std::string t = heading + CRLF;
    if (!e.FILENAME.empty()) t += user_file_names(e.FILENAME) + CRLF;
    // The engine's own words name the part that failed (an index file of the table).
    const bool described =
        !e.DESCRIPTION.empty() && e.DESCRIPTION != gencode_text(e.GENCODE) && !repeats_heading(e, heading);
    if (described) t += error_words(e) + CRLF;
    // One cause at most is added here. A full disk wins over the error's own OS code, an OS code
    // wins over the general text, and the general text comes only when the engine's words were not
    // printed.
    if (disk_full || e.OSCODE == OS_DISK_FULL) t += oscode_text(OS_DISK_FULL) + CRLF;
    else if (e.OSCODE != 0) t += oscode_text(e.OSCODE) + CRLF;
    else if (!described) t += gencode_text(e.GENCODE) + CRLF;
    return t + (closing.empty() ? std::string("Der Vorgang wurde abgebrochen.") : closing);
}

ErrorPtr file_failure(long gencode, const std::filesystem::path& file, const std::error_code& why,
                      std::string operation) {
    return file_failure(gencode, file, why ? xbase::os_code_from_errno(why.value()) : 0L, std::move(operation));
}

ErrorPtr file_failure(long gencode, const std::filesystem::path& file, long os_code, std::string operation) {
    auto e = std::make_shared<Error>();
    e->GENCODE = gencode;
    e->OSCODE = os_code;
    e->DESCRIPTION = gencode_text(gencode);
    e->FILENAME = utf8_to_cp1252(file.string());
    e->OPERATION = std::move(operation);
    e->SUBSYSTEM = "KORVAN";
    e->CANDEFAULT = true;
    return e;
}

void CommandErrors::names(const std::filesystem::path& work, const std::filesystem::path& user) {
    // The full path must come before the bare name, because the destructor replaces in this order;
    // the bare name first would change only the tail of a path quoted in the description.
    names_.emplace_back(utf8_to_cp1252(work.string()), utf8_to_cp1252(user.string()));
    names_.emplace_back(utf8_to_cp1252(work.filename().string()), utf8_to_cp1252(user.filename().string()));
}

void CommandErrors::note(const ErrorPtr& e) {
    if (e && !first_) first_ = e;
}

CommandErrors::CommandErrors(WINDOW* owner, std::string caption)
    : owner_(owner), caption_(std::move(caption)), saved_(error_handler()), full_before_(disk_full_count()),
      outer_(g_innermost) {
    g_innermost = this;
    set_error_handler([this](const ErrorPtr& e) -> Usual {
        if (e && command_file_error(*e) && !(leave_damage_ && e->GENCODE == EG_CORRUPTION)) {
            if (!first_) first_ = e;
            return Usual(false);
        }
        // What this guard does not take goes to the former handler, which for a nested guard is
        // the outer guard's. With none installed, an error that allows a default gets false and
        // the rest is thrown.
        if (saved_) return saved_(e);
        if (e && e->CANDEFAULT) return Usual(false);
        throw UnhandledError(e);
    });
}

CommandErrors::~CommandErrors() {
    g_innermost = outer_;
    // Restored before the box is built, so that an error raised while showing it no longer reaches
    // this guard.
    set_error_handler(saved_);
    if (!first_ || std::uncaught_exceptions() > 0) return;
    try {
        Error shown = *first_;
        for (const auto& [work, user] : names_) {
            if (shown.FILENAME == work) shown.FILENAME = user;
            // The search resumes behind the inserted name. With work "A.DBF" and user "DATA.DBF"
            // the new text contains the old one, and searching again from the same place would
            // never end.
            for (std::size_t at = shown.DESCRIPTION.find(work); at != std::string::npos;
                 at = shown.DESCRIPTION.find(work, at + user.size()))
                shown.DESCRIPTION.replace(at, work.size(), user);
        }
        // The count differs from the constructor's when a full disk was met meanwhile, even if the
        // first error does not carry that OS code.
        message_box(owner_, caption_, command_error_text(shown, disk_full_count() != full_before_, closing_),
                    MB_OK | MB_ICONSTOP);
    } catch (...) {
        // The box is all that is left to do; a failure to show it ends nothing.
    }
}

namespace {
std::set<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) out.insert(entry.path().filename());
    return out;
}
} // namespace

CommandFolder::CommandFolder(const CommandErrors& errors, std::filesystem::path folder, bool own_builds_only)
    : errors_(errors), folder_(std::move(folder)), own_builds_only_(own_builds_only), before_(files_in(folder_)) {}

CommandFolder::~CommandFolder() {
    if (!errors_.failed()) return;
    std::error_code ec;
    for (const auto& name : files_in(folder_)) {
        if (before_.count(name)) continue;
        // Another user may have opened our index meanwhile: it stays while anyone holds it.
        xbase::OsFile held;
        // Here a file goes only if this process made it and it can be both opened and locked. held
        // lives until the end of the loop turn, beyond the remove.
        if (own_builds_only_) {
            if (!xbase::made_by_this_process(folder_ / name)) continue;
            if (!held.open(folder_ / name, true) || !held.lock(xbase::lockpos::open_mode, 1, true)) continue;
            xbase::forget_made_by_this_process(folder_ / name);
        }
        std::filesystem::remove(folder_ / name, ec);
    }
}

} // namespace kv
