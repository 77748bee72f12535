#pragma once
// File specification: a path in the program's notation ("C:\DATEN\X.DBF")
// kept split into drive, folder, base name and extension.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

class FILESPEC : public Object {
public:
    FILESPEC() = default;
    explicit FILESPEC(std::string_view full_path) { FULLPATH(full_path); }

    const char* class_name() const override { return "FILESPEC"; }

    // DRIVE + PATH + FILENAME + EXTENSION.
    std::string FULLPATH() const;
    // Splits the text anew (backslashes or slashes both count as separators).
    void FULLPATH(std::string_view full_path);

    // "C:" or "" when the path has no drive letter.
    const std::string& DRIVE() const { return drive_; }
    void DRIVE(std::string_view drive);          // "C" and "C:" both give "C:"

    // The folder with its closing separator ("\DATEN\"), "" when none.
    const std::string& PATH() const { return path_; }
    void PATH(std::string_view folder);          // a missing closing "\" is added

    // The base name without folder and extension ("X").
    const std::string& FILENAME() const { return name_; }
    // A name given with an extension ("X.DBF") sets the extension as well.
    void FILENAME(std::string_view name);

    // The extension with its dot (".DBF"), "" when none.
    const std::string& EXTENSION() const { return ext_; }
    void EXTENSION(std::string_view ext);        // "DBF" and ".DBF" both give ".DBF"

    // True when the file exists (names are matched without regard to case).
    bool FIND() const;

    // The file-system path: relative names are taken from base, or from the
    // runtime's default directory when base is empty.
    std::filesystem::path native(const std::filesystem::path& base = {}) const;

private:
    std::string drive_, path_, name_, ext_;
};

} // namespace kv
