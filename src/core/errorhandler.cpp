/*
 * Decides what happens after a runtime error. INSTALLERRORHANDLER routes errors to MYDEFERROR,
 * which first answers the cases the failing operation can deal with itself and otherwise builds
 * the message, logs it and asks the user. Ignore and retry return a value to the failed operation;
 * any other outcome unwinds to the nearest guarded sequence or, if there is none, ends the
 * process. The dialog and the process exit can be replaced through two stored functions.
 */
#include "core/errorhandler.h"

#include <cfenv>
#include <cstdlib>
#include <system_error>

#include "core/programdirs.h"
#include "core/dlgerror.h"
#include "core/globals.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/programend.h"
#include "platform/gui/window.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/indextag.h"

namespace kv {

namespace {

const char* const CRLF = "\r\n";

// Held in function-local statics, which exist from first use, so a setter may run during the
// start-up of other static objects.
ErrorDialogRunner& dialog_runner() { static ErrorDialogRunner r; return r; }
std::function<void(int)>& exit_fn() { static std::function<void(int)> f; return f; }

unsigned long run_dialog(const std::string& message, const std::vector<std::string>& stack,
                         const std::string& caption) {
    if (dialog_runner()) return dialog_runner()(message, stack, caption);
    return run_dlgerror(message, stack, caption);
}

[[noreturn]] void end_program(int code) {
    if (exit_fn()) exit_fn()(code);
    // Reached also when a replacement exit function returns, because callers rely on this function
    // not coming back. A replacement that wants to keep the process alive has to throw.
    std::exit(code);
}

std::string value_text(const Usual& v) {
    switch (v.type()) {
    case UsualType::String: return v.str();
    // Whole numbers print without decimals and others with two: 3 gives "3", 2.5 gives "2.50".
    case UsualType::Number: return ALLTRIM(STR(v.num(), -1, v.num() == static_cast<double>(v.integer()) ? 0 : 2));
    case UsualType::Logic: return v.logic() ? ".T." : ".F.";
    case UsualType::Date: return DTOC(v.date());
    case UsualType::Symbol: return v.symbol().name();
    case UsualType::Object: return v.object() ? v.object()->class_name() : "NIL";
    default: return type_name(static_cast<long>(v.type()));
    }
}

// The data directory as the registry holds it ("" when unset).
std::string datenpath() {
    Usual v = GETGLOBAL(Symbol("DATENPATH"));
    return v.is_string() ? TRIM(v.str()) : std::string();
}

std::FILE* open_append(const std::filesystem::path& p) {
#ifdef _WIN32
    // The wide call takes the path in its native form, so folder names outside the current code
    // page still open.
    return _wfopen(p.c_str(), L"ab");
#else
    return std::fopen(p.c_str(), "ab");
#endif
}

} // namespace

void INSTALLERRORHANDLER() {
    // The lambda picks the ErrorPtr overload, as the bare name MYDEFERROR would be ambiguous.
    set_error_handler([](const ErrorPtr& e) { return MYDEFERROR(e); });
}

void set_error_dialog_runner(ErrorDialogRunner runner) { dialog_runner() = std::move(runner); }
void set_program_exit(std::function<void(int)> f) { exit_fn() = std::move(f); }

Usual MYDEFERROR(const Usual& value) {
    if (auto e = value.as<Error>()) return MYDEFERROR(e);
    auto e = std::make_shared<Error>();
    // Code 0 makes ERRORMESSAGE print the description itself in place of a text looked up by code.
    e->GENCODE = 0;
    e->SEVERITY = ES_ERROR;
    e->DESCRIPTION = value_text(value);
    e->FUNCSYM = Symbol("DEFERROR");
    return MYDEFERROR(e);
}

Usual MYDEFERROR(const ErrorPtr& in) {
    ErrorPtr e = in;
    // A null error is wrapped by the other overload, which returns here with a real object, so the
    // detour happens only once.
    if (!e) return MYDEFERROR(Usual());

    // Sharing conflicts: the failing operation reports failure to its caller.
    if (e->CANDEFAULT && ((e->GENCODE == EG_OPEN && e->OSCODE == OS_SHARING_VIOLATION) ||
                          e->GENCODE == EG_APPENDLOCK)) {
        // The false result alone does not tell why the operation failed; net_err marks it as a
        // sharing or locking conflict.
        runtime().net_err = true;
        return Usual(false);
    }
    // A damaged index file its table's server builds anew: the operation
    // that met it ends with its default result, the server says the rest.
    if (e->CANDEFAULT && e->GENCODE == EG_CORRUPTION && e->SUBCODE == xbase::kIndexRebuiltSubcode) return Usual(false);

    const std::string caption = e->SEVERITY == ES_WARNING ? "Warnung" : "Fehler";
    // The error object is shared, not copied, so the raised severity is also what a catcher of
    // BreakException finds.
    if (e->SUBSTITUTETYPE == SUBSTITUTE_TYPE_PTR) e->SEVERITY = ES_CATASTROPHIC;

    // Message and stack are gathered once, before logging and the dialog, so that both show the
    // same time and the same calls.
    const std::string message = ERRORMESSAGE(e);
    const std::vector<std::string> stack = error_stack_lines();

    if (runtime().beep) beep(MB_ICONEXCLAMATION);

    if (runtime().error_log) {
        // Counted before the log is opened, because OPENERRORLOG writes this number into the
        // entry's header. The count rises even if the file cannot be opened.
        ++runtime().error_count;
        if (std::FILE* h = OPENERRORLOG()) {
            WRITEERRORLOG(h, message + CRLF);
            for (const auto& line : stack) WRITEERRORLOG(h, line + CRLF);
            std::fclose(h);
        }
    }

    // The log is complete and closed by now, so the entry survives if the program is killed while
    // the dialog waits.
    const unsigned long choice = run_dialog(message, stack, caption);

    if (choice == 1) {
        // Ignoring lets the operation go on with an empty value of the type it expected. The range
        // check keeps the cast within the known types; a substitutable error outside it yields
        // NIL, and one that allows no substitute yields false.
        if (e->CANSUBSTITUTE && e->SUBSTITUTETYPE >= 0 && e->SUBSTITUTETYPE <= static_cast<long>(UsualType::Block))
            return empty_value_of(static_cast<UsualType>(e->SUBSTITUTETYPE));
        if (e->CANSUBSTITUTE) return Usual();
        return Usual(false);
    }
    if (choice == 2) return Usual(true);

    // Everything but ignore and retry lands here, including 0 from a dialog that was simply
    // closed. Stale floating-point flags are cleared so that code running after a caught break
    // does not trip over them.
    std::feclearexcept(FE_ALL_EXCEPT);
    // Inside a guarded sequence the program lives on, so the throw must come before the clean-up
    // below, which is meant for the end of the process.
    if (can_break()) throw BreakException{e};
    // A change begun in a window is abandoned whole, then buffered writes
    // and locks are released before the process goes.
    discard_pending_changes();
    run_close_hooks();
    runtime().exit_code = static_cast<int>(e->GENCODE);
    end_program(static_cast<int>(e->GENCODE));
}

std::string ERRORMESSAGE(const ErrorPtr& e) {
    std::string m;
    m += "Datum   : " + DTOC(Date::today()) + CRLF;
    m += "Uhrzeit : " + TIME_() + CRLF;
    m += e->SEVERITY == ES_WARNING ? "Warnung : " : "Fehlermeldung: ";
    // With code 0 the description is the headline; otherwise the upper-case text of the code comes
    // first and the description follows on its own line.
    if (e->GENCODE == 0) {
        m += e->DESCRIPTION;
    } else {
        m += UPPER(gencode_text(e->GENCODE));
        if (!e->DESCRIPTION.empty()) m += CRLF + e->DESCRIPTION;
    }
    m += CRLF;
    if (!e->SUBSYSTEM.empty()) m += "Subsystem: " + e->SUBSYSTEM + CRLF;
    if (e->SUBCODE != 0) {
        m += "Error Subcode: " + std::to_string(e->SUBCODE);
        if (!e->SUBCODETEXT.empty()) m += " (" + e->SUBCODETEXT + ")";
        m += CRLF;
    }
    if (!e->OPERATION.empty()) m += "Operation: " + e->OPERATION + CRLF;
    if (!e->FUNCSYM.null()) m += "Funktion: " + e->FUNCSYM.name() + CRLF;
    // File names are cut after 40 characters, so a long path loses its end.
    if (!e->FILENAME.empty()) m += "Datei: " + e->FILENAME.substr(0, 40) + CRLF;
    if (!e->ARG.empty()) {
        m += "Argument: " + e->ARG + CRLF;
        if (e->ARGTYPE != 0) m += "Typ: " + type_name(e->ARGTYPE) + CRLF;
    }
    if (e->ARGNUM != 0) m += std::to_string(e->ARGNUM) + ". Argument " + CRLF;
    // The expected type is named only when it differs from the one received, as repeating the same
    // type would explain nothing.
    if (e->ARGTYPEREQ != 0 && e->ARGTYPEREQ != e->ARGTYPE) m += "Erwarteter Typ: " + type_name(e->ARGTYPEREQ) + CRLF;
    if (!e->DESCRIPTION.empty()) m += "Erläuterung: "_cp + e->DESCRIPTION + CRLF;
    return m;
}

std::vector<std::string> error_stack_lines() {
    std::vector<std::string> lines;
    // The line number ends the walk: a routine that reports 0 hides itself and all levels outside
    // it.
    for (int level = 0; PROCLINE(level) != 0; ++level)
        lines.push_back(PROCNAME(level) + " (Zeile: " + std::to_string(PROCLINE(level)) + ")");
    return lines;
}

std::FILE* OPENERRORLOG() {
    namespace fs = std::filesystem;
    // The error_code forms of the file system calls report failure without throwing; an exception
    // here would replace the error being logged.
    std::error_code ec;
    std::FILE* h = nullptr;
    const std::string dp = datenpath();
    // Before the data directory is known the log goes to the working directory.
    const fs::path folder = dp.empty() ? fs::path() : data_dir_native(dp);
    // A data directory that is configured but not there also sends the log to the working
    // directory.
    if (!folder.empty() && fs::is_directory(folder, ec)) {
        h = open_append(resolve_path("FMERROR.LOG", folder));
    } else {
        h = open_append(resolve_path("FMERROR.LOG", fs::current_path(ec)));
    }
    if (!h) return nullptr;
    // The header is sixty asterisks and the running error number, which separates entries in the
    // appended file. The caller gets an open handle and has to close it.
    WRITEERRORLOG(h, std::string(60, '*') + "Fehler :" + std::to_string(runtime().error_count) + CRLF);
    return h;
}

void WRITEERRORLOG(std::FILE* h, const std::string& text) {
    if (h && !text.empty()) std::fwrite(text.data(), 1, text.size(), h);
}

} // namespace kv
