#include "core/app.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <QApplication>
#include <QCoreApplication>

#include "core/commanderrors.h"
#include "core/debughelpers.h"
#include "core/errorhandler.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "platform/gui/drawing.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/programend.h"
#include "platform/script/scriptrun.h"
#include "platform/report/rptclass.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/osfile.h"

namespace fs = std::filesystem;

namespace kv {

namespace {

const bool registered = [] {
    define_class("APP", "APPLICATION");
    define_class("APPICO", "ICON");
    // Every shell window answers this developer event with the memory statistics.
    define_class("SHELLWINDOW").method("__SHOWMEMORYDUMP", [](Object&, const Array&) {
        AFMEMORYINFOS();
        return Usual();
    });
    return true;
}();

// Keys of section Setup naming the eight reference tables, in REFLIST order.
const char* const REFERENCE_KEYS[8] = {"DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF",
                                       "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"};

std::shared_ptr<INIFILE> program_ini() {
    return GETGLOBAL("OINI").as<INIFILE>();
}

std::string setup_string(const char* key) {
    auto ini = program_ini();
    return ini ? ini->GETSTRING("Setup", key) : std::string();
}

// The executable's path with the folder that holds the configuration files,
// in the program's notation: the environment and the executable's path are
// the file system's names, converted here once.
std::string configuration_base() {
    const fs::path exe = GETEXENAME();
    return program_path(ini_folder() / exe.filename());
}

// Test seam: KORVAN_READYFILE=<file> receives the shell's caption once it is shown.
void write_ready_file(const std::string& caption) {
    const char* f = std::getenv("KORVAN_READYFILE");
    if (!f || !*f) return;
    const std::string tmp = std::string(f) + ".part";
    if (std::FILE* h = std::fopen(tmp.c_str(), "wb")) {
        const std::string utf8 = cp1252_to_utf8(caption);
        std::fwrite(utf8.data(), 1, utf8.size(), h);
        std::fclose(h);
        std::error_code ec;
        fs::rename(tmp, f, ec);
    }
}

// What the start writes in the data folder: the folder and its INDEX folder
// (the species list and the reference tables' indexes are made there) and
// the tables and index files it opens for writing. (DATEN is the file sets'
// folder: the commands that write there say their own failures.) The first that refuses, as a
// file error with its cause; null when all can be written. Nothing is left
// behind: a probe file made in a folder is removed at once.
ErrorPtr unwritable_part(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return nullptr;
    const std::string probe_name = "~kvprobe" + std::to_string(QCoreApplication::applicationPid());
    auto folder_refuses = [&](const fs::path& dir) -> ErrorPtr {
        if (!fs::is_directory(dir, ec)) return nullptr;
        const fs::path probe = dir / probe_name;
        errno = 0;
        std::FILE* h = std::fopen(probe.c_str(), "wb");
        if (!h) return file_failure(EG_CREATE, dir, static_cast<long>(xbase::os_code_from_errno(errno)), "FOLDER");
        std::fclose(h);
        fs::remove(probe, ec);
        return nullptr;
    };
    auto files_refuse = [&](const fs::path& dir) -> ErrorPtr {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string ext = UPPER(utf8_to_cp1252(it->path().extension().string()));
            if (ext != ".DBF" && ext != ".FPT" && ext != ".CDX") continue;
            errno = 0;
            std::FILE* h = std::fopen(it->path().c_str(), "r+b");
            if (!h)
                return file_failure(EG_OPEN, it->path(), static_cast<long>(xbase::os_code_from_errno(errno)), "START");
            std::fclose(h);
        }
        return nullptr;
    };
    const fs::path index = resolve_native(folder / "INDEX");
    for (const fs::path& dir : {folder, index})
        if (ErrorPtr e = folder_refuses(dir)) return e;
    for (const fs::path& dir : {folder, index})
        if (ErrorPtr e = files_refuse(dir)) return e;
    return nullptr;
}

// What the settings file lacks for a start, said with its full path: the
// file itself, its content, or the data directory in it; "" when nothing.
// The program names its files in upper case (KORVAN.INI): a missing one is
// named so, one found in the case it has on disk.
std::string settings_lacking(const INIFILE& ini) {
    std::string shown = shown_path(ini.FULLPATH());
    std::error_code ec;
    const fs::path file = resolve_path(ini.FULLPATH());
    if (!fs::exists(file, ec)) {
        const std::size_t name = shown.size() - path_file(shown).size();
        shown.replace(name, std::string::npos, UPPER(shown.substr(name)));
        return "Die Einstellungsdatei\r\n" + shown + "\r\nfehlt. Sie nennt im Abschnitt [Setup] mit DataDir das Datenverzeichnis.";
    }
    errno = 0;
    std::FILE* h = fs::is_regular_file(file, ec) ? std::fopen(file.c_str(), "rb") : nullptr;
    if (!h)
        return "Die Einstellungsdatei\r\n" + shown + "\r\nkann nicht gelesen werden: " +
               oscode_text(errno ? xbase::os_code_from_errno(errno) : 5);
    std::fclose(h);
    if (ini.GETSTRING("Setup", "DataDir").empty())
        return "In der Einstellungsdatei\r\n" + shown +
               "\r\nfehlt im Abschnitt [Setup] der Eintrag DataDir (das Datenverzeichnis).";
    return {};
}

// The settings file as the boxes name it.
std::string settings_shown(const INIFILE& ini) { return shown_path(ini.FULLPATH()); }

bool reference_found(const std::string& name, const fs::path& folder) {
    const std::string file = path_file(name);
    std::error_code ec;
    return !file.empty() && fs::is_regular_file(resolve_path(file, folder), ec);
}

// What is wrong with the data directory the settings file names, said with
// both their full paths; "" when it is a folder with a reference table in
// it (each one missing there is then said by the reference test).
std::string data_folder_lacking(const INIFILE& ini, const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    std::string wrong;
    if (!fs::exists(st)) wrong = "gibt es nicht.";
    else if (!fs::is_directory(st)) wrong = "ist kein Ordner, sondern eine Datei.";
    else {
        std::string named;
        for (const char* key : REFERENCE_KEYS) {
            const std::string n = ini.GETSTRING("Setup", key);
            if (reference_found(n, folder)) return {};
            if (!path_file(n).empty()) named += (named.empty() ? "" : ", ") + path_file(n);
        }
        if (named.empty()) return {};
        wrong = "enthält keine der Referenzdateien ("_cp + named + ").";
    }
    return "Das Datenverzeichnis\r\n" + shown_path(program_path(folder)) + "\r\n" + wrong +
           "\r\nEs steht im Abschnitt [Setup] unter DataDir in der Einstellungsdatei\r\n" + settings_shown(ini) + ".";
}

} // namespace

bool REFERENZTEST() {
    const std::string datadir = setup_string("DataDir");
    Array names;
    for (const char* key : REFERENCE_KEYS) names.emplace_back(setup_string(key));
    bool result = true;
    const fs::path folder = data_dir_native(datadir);
    const auto ini = program_ini();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i].str();
        if (reference_found(n, folder)) continue;
        // An entry missing from the settings file names nothing to look for: its key is said.
        const std::string text =
            path_file(n).empty()
                ? "Die Referenzdatei zum Eintrag " + std::string(REFERENCE_KEYS[i]) +
                      " ist in der Einstellungsdatei \r\n" + (ini ? settings_shown(*ini) : std::string("KORVAN.INI")) +
                      " im Abschnitt [Setup] nicht eingetragen!"
                : "Die Referenzdatei " + n + " wurde im Verzeichnis \r\n" + datadir + " nicht gefunden!";
        message_box(nullptr, "Referenzdatei", text, MB_OK | MB_ICONINFORMATION);
        result = false;
    }
    ADDGLOBAL("REFLIST", Usual(std::move(names)));
    return result;
}

int home_strip_setting(const INIFILE& ini) {
    std::string text = ini.GETSTRING("Setup", "Meridianstreifen");
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') return text[0] - '0';
    return 3;
}

void apply_home_strip(const INIFILE& ini) { set_home_strip(home_strip_setting(ini)); }

namespace {
bool g_start_refused = false;
} // namespace

void refuse_start() { g_start_refused = true; }

bool SETUP() {
    runtime().default_dir = program_path(data_dir_native(setup_string("DataDir")));
    return REFERENZTEST();
}

void APP::START() {
    KV_ROUTINE("APP:START");
    // Logging out, SIGTERM, SIGHUP and SIGINT end the program past its questions;
    // a change begun in a window is abandoned whole first. Watched before the
    // instance lock is taken, so that no such end leaves the lock behind.
    watch_outside_ends([this](int code) {
        ended_outside_ = true;
        exit_code_ = code;
        QUIT();
    });
    // 1. Only one instance per user.
    if (!instance_lock_.acquire()) {
        watch_outside_ends(nullptr);
        return;
    }

    // 2. Runtime conventions: German dates with four-digit years (the runtime's
    // only format), byte-order collation (its only order), deleted records hidden.
    runtime().deleted_hidden = true;
    // 3. From here on errors reach the error dialog and the log.
    INSTALLERRORHANDLER();
    // 4. Two-digit years.
    set_date_epoch(epoch_for_today(Date::today()));
    // 5. Shared opening unless a table asks for exclusive use.
    runtime().exclusive = false;
    // Every table of the program is CDX: one opened or indexed without a driver name is too.
    RDDSETDEFAULT("DBFCDX");
    // 6. The report engine's language.
    SETRPLANGDLL("RP2GER32.DLL");

    // 8. Shared drawing objects.
    auto editfont = std::make_shared<FONT>(9);
    editfont->BOLD(true);
    ADDGLOBAL("EDITFONT", Usual(editfont));
    ADDGLOBAL("BRUSHFOCUS", Usual(std::make_shared<BRUSH>(COLORWHITE)));
    ADDGLOBAL("BRUSHNOTFOCUS", Usual(std::make_shared<BRUSH>(COLORWHITE)));
    ADDGLOBAL("BRUSHGOTFOCUS", Usual(std::make_shared<BRUSH>(COLOR(127, 127, 127))));

    // 9. The three configuration files, nothing read yet.
    const std::string base = configuration_base();
    auto oini = std::make_shared<INIFILE>(base);
    oini->EXTENSION("INI");
    ADDGLOBAL("OINI", Usual(oini));
    auto otab = std::make_shared<INIFILE>(base);
    otab->FILENAME("CABROWSE");
    otab->EXTENSION("TAB");
    ADDGLOBAL("OTAB", Usual(otab));
    auto oinikart = std::make_shared<INIFILE>(base);
    oinikart->FILENAME("DBCAUSW");
    oinikart->EXTENSION("INF");
    ADDGLOBAL("OINIKART", Usual(oinikart));
    apply_home_strip(*oini);

    // Without its settings file, or without the data directory in it, the
    // program has nothing to work on: said once, naming the file, and the
    // program ends before anything is written.
    const std::string lacking = settings_lacking(*oini);
    if (!lacking.empty())
        message_box(nullptr, "Einstellungsdatei", lacking + "\r\nKORVAN wird beendet.", MB_OK | MB_ICONSTOP);

    // 10. The data directory as written; a relative one counts from the INI file's folder, so
    // that DATENPATH + "\INDEX\" is not read from inside the data directory again.
    const std::string datadir = oini->GETSTRING("Setup", "DataDir");
    const bool relative = !datadir.empty() && datadir[0] != '\\' && datadir[0] != '/' &&
                          !(datadir.size() > 1 && datadir[1] == ':');
    ADDGLOBAL("DATENPATH", Usual(relative ? program_path(data_dir_native(datadir)) : datadir));

    // A data directory that is not there, is a file or holds none of the
    // reference tables is one mistake in the settings file, said once.
    const fs::path data_folder = data_dir_native(GETGLOBAL("DATENPATH").str());
    const std::string folder_wrong = lacking.empty() ? data_folder_lacking(*oini, data_folder) : std::string();
    if (!folder_wrong.empty())
        message_box(nullptr, "Datenverzeichnis", folder_wrong + "\r\nKORVAN wird beendet.", MB_OK | MB_ICONSTOP);
    // A data folder the program cannot write would fail at its first table:
    // said once, and the program ends before anything is written.
    const ErrorPtr unwritable = lacking.empty() && folder_wrong.empty() ? unwritable_part(data_folder) : nullptr;
    if (unwritable)
        message_box(nullptr, "Datenverzeichnis",
                    "In das Datenverzeichnis kann nicht geschrieben werden.\r\n" +
                        command_error_text(*unwritable, false, "KORVAN wird beendet."),
                    MB_OK | MB_ICONSTOP);

    // 11./12. Reference tables, then the shell and the message loop.
    if (lacking.empty() && folder_wrong.empty() && !unwritable && SETUP() && !ended_outside_) {
        // Every window, dialog and MDI child carries the program's icon.
        QApplication::setWindowIcon(APPICO().qicon());
        // The main shell registers itself by name (the shell library lies above this one).
        bool start_failed = false;
        if (class_creatable("SHLWINDOW")) {
            // The shell opens the reference tables and builds their missing
            // indexes: a file that fails there (a full disk) is said, the
            // indexes begun are removed, and the program ends.
            CommandErrors errors(nullptr, "KORVAN");
            errors.closing("KORVAN wird beendet.");
            errors.leave_damage();
            CommandFolder index_files(errors, resolve_native(data_folder / "INDEX"), true);
            shell_ = std::dynamic_pointer_cast<SHELLWINDOW>(
                create_instance("SHLWINDOW", Array{Usual(weak_from_this().lock())}));
            start_failed = errors.failed();
            if (start_failed && shell_) {
                shell_->DESTROY();
                shell_.reset();
            }
        }
        if (!start_failed && !shell_) {
            shell_ = std::make_shared<SHELLWINDOW>(weak_from_this().lock());
            shell_->ICON(std::make_shared<APPICO>());
            shell_->CAPTION(INSTANCE_TITLE);
        }
        if (shell_) {
            shell_->SHOW(SHOWNORMAL);
            g_start_refused = false;
            for (const char* step : {"ARTGRUPPE", "KARTENSATZ", "KARTENMENU"})
                if (has_method(*shell_, step) && !g_start_refused) send(*shell_, step);
            // A start step that refused the start has said why in its box.
            if (!g_start_refused) {
                write_ready_file(shell_->CAPTION());
                start_script_player(shell_);
                if (!ended_outside_) EXEC();
                if (script_exit_code() && !ended_outside_) exit_code_ = script_exit_code();
            }
            shell_->DESTROY();
            shell_.reset();
        }
    }

    // 13. Fonts and brushes destroyed, the registry emptied.
    AXITGLOBAL();
    watch_outside_ends(nullptr);
}

} // namespace kv
