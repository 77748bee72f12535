// kvtool: INI files and the scrambler.
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "core/inifile.h"
#include "kvtool.h"
#include "platform/profile/profile.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"

namespace {

// File names are handed on as typed (the file system's own spelling).
kv::INIFILE ini_of(const std::string& file) { return kv::INIFILE(kvtool::arg_cp(file)); }

// The exit code of a writing command: a write the file refused (a full
// disk, a missing folder) is said on stderr and gives 1; the file is then as it was.
int written(kv::INIFILE& ini) {
    // Has to be asked after the write or delete and on the same INIFILE object, since the failure
    // is kept there and not returned by the writing call.
    const kv::ErrorPtr failure = ini.take_write_failure();
    if (!failure) return 0;
    std::cerr << "kvtool: "
              << kv::cp1252_to_utf8("Die Datei kann nicht geschrieben werden: " + failure->FILENAME + " - " +
                                    kv::oscode_text(failure->OSCODE))
              << "\n";
    return 1;
}

// Names or a value an INI file cannot hold: said on stderr, nothing
// written, exit code 1; -1 when they can be written.
int refused(const std::string& file, std::string_view section, std::optional<std::string_view> key,
            std::optional<std::string_view> value) {
    // Leaving out the value asks about deleting a key, leaving out the key as well asks about a
    // whole section. An empty answer means there is no objection.
    const std::string why = kv::profile_refusal(section, key, value);
    if (why.empty()) return -1;
    // The file name is printed as it was typed, while the program's own texts are converted from
    // code page 1252 first.
    std::cerr << "kvtool: " << kv::cp1252_to_utf8("In die Datei wird nichts geschrieben: ") << file << " - "
              << kv::cp1252_to_utf8(why) << "\n";
    return 1;
}

// The value is printed quoted, so that an empty value or blanks at its ends stay visible in the
// output.
int cmd_get(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("ini get: Datei, Abschnitt und Schlüssel angeben");
    std::cout << kvtool::quoted(ini_of(a[0]).GETSTRING(kvtool::arg_cp(a[1]), kvtool::arg_cp(a[2]))) << "\n";
    return 0;
}

int cmd_set(const kvtool::Args& a) {
    if (a.size() != 4) return kvtool::usage_error("ini set: Datei, Abschnitt, Schlüssel und Wert angeben");
    const std::string section = kvtool::arg_cp(a[1]), key = kvtool::arg_cp(a[2]), value = kvtool::arg_cp(a[3]);
    // Checked before the INIFILE is created, so a refusal ends the command without touching the
    // file. The result is -1 to go on, so the test is for 0 and above and not for a non-zero
    // value.
    if (const int rc = refused(a[0], section, key, value); rc >= 0) return rc;
    auto ini = ini_of(a[0]);
    ini.WRITESTRING(section, key, value);
    return written(ini);
}

int cmd_int(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("ini int: Datei, Abschnitt und Schlüssel angeben");
    std::cout << ini_of(a[0]).GETINT(kvtool::arg_cp(a[1]), kvtool::arg_cp(a[2])) << "\n";
    return 0;
}

// The answer is only in the printed word: the exit code is 0 for FALSE too, so a script has to
// read the output.
int cmd_logic(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("ini logic: Datei, Abschnitt und Schlüssel angeben");
    std::cout << (ini_of(a[0]).GETLOGIC(kvtool::arg_cp(a[1]), kvtool::arg_cp(a[2])) ? "TRUE" : "FALSE") << "\n";
    return 0;
}

// One line for each entry, key first and then value; a section that yields no entries prints
// nothing and ends with 0.
int cmd_array(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("ini array: Datei und Abschnitt angeben");
    for (const auto& [k, v] : ini_of(a[0]).GETARRAY(kvtool::arg_cp(a[1])))
        std::cout << kvtool::quoted(k) << " " << kvtool::quoted(v) << "\n";
    return 0;
}

int cmd_section(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("ini section: Datei und Abschnitt angeben");
    // Empty for the first key and a blank from then on, so the line neither starts nor ends with a
    // separator. Without keys a bare line end is printed.
    const char* sep = "";
    for (const auto& k : ini_of(a[0]).GETSECTION(kvtool::arg_cp(a[1]))) {
        std::cout << sep << kvtool::quoted(k);
        sep = " ";
    }
    std::cout << "\n";
    return 0;
}

int cmd_delentry(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("ini delentry: Datei, Abschnitt und Schlüssel angeben");
    const std::string section = kvtool::arg_cp(a[1]), key = kvtool::arg_cp(a[2]);
    // No value is given, as a deletion writes none; section and key still have to be names that
    // the file can hold.
    if (const int rc = refused(a[0], section, key, std::nullopt); rc >= 0) return rc;
    auto ini = ini_of(a[0]);
    ini.DELETEENTRY(section, key);
    return written(ini);
}

int cmd_delsection(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("ini delsection: Datei und Abschnitt angeben");
    const std::string section = kvtool::arg_cp(a[1]);
    // Only the section name is checked, since neither a key nor a value is involved.
    if (const int rc = refused(a[0], section, std::nullopt, std::nullopt); rc >= 0) return rc;
    auto ini = ini_of(a[0]);
    ini.DELETESECTION(section);
    // The deletion is a write like any other, so a file that refuses it is reported here with exit
    // code 1.
    return written(ini);
}

// TEXT [INIFILE]: the key from section Setup of the INI file when one is given.
int scramble(const kvtool::Args& a, bool forward) {
    if (a.empty() || a.size() > 2)
        return kvtool::usage_error(forward ? "crypt: Text [INI-Datei] angeben" : "decrypt: Text [INI-Datei] angeben");
    // Stays in use when no INI file is given; otherwise it is replaced as a whole below.
    kv::ScramblerKey key = kv::default_scrambler_key();
    if (a.size() == 2) {
        kv::INIFILE ini(a[1]);
        // The key is held outside this block because the INIFILE is gone at its end.
        key = kv::scrambler_key(&ini);
    }
    // The text is converted first, so the scrambler works on the program's form of it and not on
    // the characters as the command line delivered them.
    const std::string text = kvtool::arg_cp(a[0]);
    std::cout << kvtool::quoted(forward ? kv::CRYPT(text, key) : kv::DECRYPT(text, key)) << "\n";
    return 0;
}

} // namespace

KVTOOL_COMMAND("ini get", "FILE SECTION KEY", cmd_get);
KVTOOL_COMMAND("ini set", "FILE SECTION KEY VALUE", cmd_set);
KVTOOL_COMMAND("ini int", "FILE SECTION KEY", cmd_int);
KVTOOL_COMMAND("ini logic", "FILE SECTION KEY", cmd_logic);
KVTOOL_COMMAND("ini array", "FILE SECTION", cmd_array);
KVTOOL_COMMAND("ini section", "FILE SECTION", cmd_section);
KVTOOL_COMMAND("ini delentry", "FILE SECTION KEY", cmd_delentry);
KVTOOL_COMMAND("ini delsection", "FILE SECTION", cmd_delsection);
// The flag picks the direction: true scrambles, false on the next command unscrambles.
KVTOOL_COMMAND("crypt", "TEXT [INIFILE]", [](const kvtool::Args& a) { return scramble(a, true); });
KVTOOL_COMMAND("decrypt", "TEXT [INIFILE]", [](const kvtool::Args& a) { return scramble(a, false); });
