#include "core/app.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <QApplication>
#include <QCoreApplication>

#include "core/debughelpers.h"
#include "core/errorhandler.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "platform/report/ptrdevice.h"
#include "platform/gui/drawing.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/scriptrun.h"
#include "platform/report/rptclass.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"

namespace fs = std::filesystem;

namespace {

const bool registered = [] {
    kv::define_class("APP", "APPLICATION");
    kv::define_class("APPICO", "ICON");
    // Every shell window answers this developer event with the memory statistics.
    kv::define_class("SHELLWINDOW").method("__SHOWMEMORYDUMP", [](kv::Object&, const kv::Array&) {
        AFMEMORYINFOS();
        return kv::Usual();
    });
    return true;
}();

// Keys of section Setup naming the eight reference tables, in REFLIST order.
const char* const REFERENCE_KEYS[8] = {"DBVERH", "DBANZSPEZ", "DBBIOTOP", "DBORTREF",
                                       "DBQUELLE", "DBNACHWEIS", "DBSCHUG", "DBSPERR"};

std::shared_ptr<kv::INIFILE> program_ini() {
    return kv::GETGLOBAL("OINI").as<kv::INIFILE>();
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
    return kv::program_path(ini_folder() / exe.filename());
}

// Test seam: KORVAN_READYFILE=<file> receives the shell's caption once it is shown.
void write_ready_file(const std::string& caption) {
    const char* f = std::getenv("KORVAN_READYFILE");
    if (!f || !*f) return;
    const std::string tmp = std::string(f) + ".part";
    if (std::FILE* h = std::fopen(tmp.c_str(), "wb")) {
        const std::string utf8 = kv::cp1252_to_utf8(caption);
        std::fwrite(utf8.data(), 1, utf8.size(), h);
        std::fclose(h);
        std::error_code ec;
        fs::rename(tmp, f, ec);
    }
}

} // namespace

bool REFERENZTEST() {
    const std::string datadir = setup_string("DataDir");
    kv::Array names;
    for (const char* key : REFERENCE_KEYS) names.emplace_back(setup_string(key));
    bool result = true;
    const fs::path folder = data_dir_native(datadir);
    for (const auto& n : names) {
        const std::string file = kv::path_file(n.str());
        std::error_code ec;
        const bool found = !file.empty() && fs::is_regular_file(kv::resolve_path(file, folder), ec);
        if (!found) {
            kv::message_box(nullptr, "Referenzdatei",
                            "Die Referenzdatei " + n.str() + " wurde im Verzeichnis \r\n" + datadir + " nicht gefunden!",
                            kv::MB_OK | kv::MB_ICONINFORMATION);
            result = false;
        }
    }
    kv::ADDGLOBAL("REFLIST", kv::Usual(std::move(names)));
    return result;
}

int home_strip_setting(const kv::INIFILE& ini) {
    std::string text = ini.GETSTRING("Setup", "Meridianstreifen");
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') return text[0] - '0';
    return 3;
}

void apply_home_strip(const kv::INIFILE& ini) { kv::set_home_strip(home_strip_setting(ini)); }

bool SETUP() {
    kv::runtime().default_dir = kv::program_path(data_dir_native(setup_string("DataDir")));
    return REFERENZTEST();
}

void APP::START() {
    KV_ROUTINE("APP:START");
    // 1. Only one instance per user.
    if (!instance_lock_.acquire()) return;

    // 2. Runtime conventions: German dates with four-digit years (the runtime's
    // only format), byte-order collation (its only order), deleted records hidden.
    kv::runtime().deleted_hidden = true;
    // 3. From here on errors reach the error dialog and the log.
    INSTALLERRORHANDLER();
    // 4. Two-digit years.
    kv::set_date_epoch(kv::epoch_for_today(kv::Date::today()));
    // 5. Shared opening unless a table asks for exclusive use.
    kv::runtime().exclusive = false;
    // Every table of the program is CDX: one opened or indexed without a driver name is too.
    kv::RDDSETDEFAULT("DBFCDX");
    // 6. The report engine's language.
    kv::SETRPLANGDLL("RP2GER32.DLL");

    // 8. Shared drawing objects.
    auto editfont = std::make_shared<kv::FONT>(9);
    editfont->BOLD(true);
    kv::ADDGLOBAL("EDITFONT", kv::Usual(editfont));
    kv::ADDGLOBAL("BRUSHFOCUS", kv::Usual(std::make_shared<kv::BRUSH>(kv::COLORWHITE)));
    kv::ADDGLOBAL("BRUSHNOTFOCUS", kv::Usual(std::make_shared<kv::BRUSH>(kv::COLORWHITE)));
    kv::ADDGLOBAL("BRUSHGOTFOCUS", kv::Usual(std::make_shared<kv::BRUSH>(kv::COLOR(127, 127, 127))));

    // 9. The three configuration files, nothing read yet.
    const std::string base = configuration_base();
    auto oini = std::make_shared<kv::INIFILE>(base);
    oini->EXTENSION("INI");
    kv::ADDGLOBAL("OINI", kv::Usual(oini));
    // The printer's orientation is kept in the program INI.
    kv::set_printer_settings_file([] {
        auto ini = kv::GETGLOBAL("OINI").as<kv::INIFILE>();
        return ini ? ini->FULLPATH() : std::string();
    });
    auto otab = std::make_shared<kv::INIFILE>(base);
    otab->FILENAME("CABROWSE");
    otab->EXTENSION("TAB");
    kv::ADDGLOBAL("OTAB", kv::Usual(otab));
    auto oinikart = std::make_shared<kv::INIFILE>(base);
    oinikart->FILENAME("DBCAUSW");
    oinikart->EXTENSION("INF");
    kv::ADDGLOBAL("OINIKART", kv::Usual(oinikart));
    apply_home_strip(*oini);

    // 10. The data directory as written; a relative one counts from the INI file's folder, so
    // that DATENPATH + "\INDEX\" is not read from inside the data directory again.
    const std::string datadir = oini->GETSTRING("Setup", "DataDir");
    const bool relative = !datadir.empty() && datadir[0] != '\\' && datadir[0] != '/' &&
                          !(datadir.size() > 1 && datadir[1] == ':');
    kv::ADDGLOBAL("DATENPATH", kv::Usual(relative ? kv::program_path(data_dir_native(datadir)) : datadir));

    // 11./12. Reference tables, then the shell and the message loop.
    if (SETUP()) {
        // Every window, dialog and MDI child carries the program's icon.
        QApplication::setWindowIcon(APPICO().qicon());
        // The main shell registers itself by name (the shell library lies above this one).
        if (kv::class_creatable("SHLWINDOW"))
            shell_ = std::dynamic_pointer_cast<kv::SHELLWINDOW>(
                kv::create_instance("SHLWINDOW", kv::Array{kv::Usual(weak_from_this().lock())}));
        if (!shell_) {
            shell_ = std::make_shared<kv::SHELLWINDOW>(weak_from_this().lock());
            shell_->ICON(std::make_shared<APPICO>());
            shell_->CAPTION(INSTANCE_TITLE);
        }
        shell_->SHOW(kv::SHOWNORMAL);
        for (const char* step : {"ARTGRUPPE", "KARTENSATZ", "KARTENMENU"})
            if (kv::has_method(*shell_, step)) kv::send(*shell_, step);
        write_ready_file(shell_->CAPTION());
        kv::start_script_player(shell_);
        EXEC();
        if (kv::script_exit_code()) exit_code_ = kv::script_exit_code();
        shell_->DESTROY();
        shell_.reset();
    }

    // 13. Fonts and brushes destroyed, the registry emptied.
    kv::AXITGLOBAL();
}
