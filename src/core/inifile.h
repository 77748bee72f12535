#pragma once
// Configuration files: INIFILE reads and writes one INI file through the
// private-profile functions at every call (nothing is kept in memory), and
// the character-shift scrambler CRYPT / DECRYPT used for scrambled entries
// and the map-sheet tables.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/filespec.h"

namespace kv {

class INIFILE : public FILESPEC {
public:
    // A name without any "." gets ".INI"; a bare name (no drive, no folder) is
    // placed in the current directory as it is now.
    explicit INIFILE(std::string_view file_name) { INIT(file_name); }

    const char* class_name() const override { return "INIFILE"; }

    void INIT(std::string_view file_name);

    std::string GETSTRING(std::string_view section, std::string_view key) const;
    std::string GETSTRINGUPPER(std::string_view section, std::string_view key) const;
    std::string GETSTRINGPROPER(std::string_view section, std::string_view key) const;
    std::string GETSTRINGOEM(std::string_view section, std::string_view key) const;
    std::string GETSTRINGCRYPT(std::string_view section, std::string_view key) const;
    std::uint32_t GETINT(std::string_view section, std::string_view key) const;
    bool GETLOGIC(std::string_view section, std::string_view key) const;
    // The section's key names; empty for a missing or empty section.
    std::vector<std::string> GETSECTION(std::string_view section) const;
    // {key, value} per key in file order, values read like GETSTRING.
    std::vector<std::pair<std::string, std::string>> GETARRAY(std::string_view section) const;

    INIFILE& WRITESTRING(std::string_view section, std::string_view key, std::string_view value);
    INIFILE& WRITESTRINGUPPER(std::string_view section, std::string_view key, std::string_view value);
    INIFILE& WRITESTRINGPROPER(std::string_view section, std::string_view key, std::string_view value);
    INIFILE& WRITESTRINGOEM(std::string_view section, std::string_view key, std::string_view value);
    INIFILE& WRITESTRINGCRYPT(std::string_view section, std::string_view key, std::string_view value);
    INIFILE& WRITEINT(std::string_view section, std::string_view key, long long number);
    INIFILE& WRITELOGIC(std::string_view section, std::string_view key, bool value);
    INIFILE& DELETEENTRY(std::string_view section, std::string_view key);
    INIFILE& DELETESECTION(std::string_view section);
    // Several keys of one section in one write: all of them, or none when the file cannot be written.
    INIFILE& write_strings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& pairs);
    // The first write since the last call that the file refused (a full disk,
    // a read-only file), as an error naming the file and its cause; null when none.
    ErrorPtr take_write_failure();

protected:
    INIFILE() = default;

private:
    void note_write(bool written);
    ErrorPtr write_failure_;
};

// The INI file of the Windows directory ("win.ini").
class WININIFILE : public INIFILE {
public:
    WININIFILE();
    const char* class_name() const override { return "WININIFILE"; }
};

// Logic value of a dynamic value: a logic as it is; a number when it equals 1;
// a text when it is one of "ein", "on", "ja", "yes", "true", "j", "y", "1" (any case).
bool USUAL2LOGIC(const Usual& value);

// Each word's first letter in upper case, the other letters in lower case.
std::string proper_case(std::string_view text);

// The key of the character-shift scrambler: a shift per position (repeated
// when the text is longer) and the wrap amount taken off a code above 255.
struct ScramblerKey {
    std::vector<int> shifts;
    int wrap = 255;
};

// Our key: shifts from 1 to 8 with the wrap amount 255, so that blanks, digits
// and all printable ASCII never wrap (scrambled blanks and digits keep their
// code order), and no character of a printable text scrambles into a zero,
// a blank, a tab or a line break (wrapped codes land on 1 to 8).
const ScramblerKey& default_scrambler_key();

// The scrambler key in use: keys "CryptShift" (comma list of shifts, 1 to 255)
// and "CryptWrap" (wrap amount, from the largest shift to 256) of section
// "Setup" in the given INI file, else in the program INI (named global OINI);
// a missing or unusable setting gives the default key.
ScramblerKey scrambler_key(const INIFILE* ini = nullptr);

// Same length as the argument; DECRYPT(CRYPT(t)) == t for every text without
// zero characters. The one-argument forms use scrambler_key() at each call;
// a table server that unscrambles many values may read the key once and
// pass it.
std::string CRYPT(std::string_view text);
std::string DECRYPT(std::string_view text);
std::string CRYPT(std::string_view text, const ScramblerKey& key);
std::string DECRYPT(std::string_view text, const ScramblerKey& key);

} // namespace kv
