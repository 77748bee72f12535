/*
 * Splits a path into four parts and joins them again by plain concatenation. That works because
 * each part carries its own punctuation: the drive its colon, the folder its closing separator,
 * the extension its dot. The setters add what is missing, and FIND tests the joined path after
 * native() has resolved it.
 */
#include "platform/xbase/filespec.h"

#include <system_error>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
// The class chain, so is_instance_of knows the subclasses.
const bool registered = [] {
    define_class("FILESPEC");
    return true;
}();

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Splits "name.ext" at its last dot; a leading dot alone (".profile") is a name.
void split_name(std::string_view file, std::string& name, std::string& ext) {
    // "A.B.DBF" gives "A.B" and ".DBF"; "X." gives "X" and ".", so joining restores the text.
    auto d = file.rfind('.');
    if (d == std::string_view::npos || d == 0) {
        name.assign(file);
        ext.clear();
    } else {
        name.assign(file.substr(0, d));
        ext.assign(file.substr(d));
    }
}
} // namespace

std::string FILESPEC::FULLPATH() const { return drive_ + path_ + name_ + ext_; }

void FILESPEC::FULLPATH(std::string_view p) {
    drive_.clear();
    if (p.size() >= 2 && p[1] == ':' && is_alpha_cp(p[0])) {
        drive_.assign(p.substr(0, 2));
        p.remove_prefix(2);
    }
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (is_sep(p[i])) last = i;
    if (last == std::string_view::npos) {
        path_.clear();
    } else {
        // For "C:\DATEN\X.DBF" the drive is already cut off and last is 6, so path_ becomes
        // "\DATEN\" and "X.DBF" remains.
        path_.assign(p.substr(0, last + 1));
        p.remove_prefix(last + 1);
    }
    split_name(p, name_, ext_);
}

void FILESPEC::DRIVE(std::string_view d) {
    drive_.assign(d);
    if (drive_.size() == 1) drive_ += ':';
}

void FILESPEC::PATH(std::string_view folder) {
    path_.assign(folder);
    // An empty folder stays empty; adding a separator would turn a relative path into one from the
    // root.
    if (!path_.empty() && !is_sep(path_.back())) path_ += '\\';
}

void FILESPEC::FILENAME(std::string_view name) {
    // A folder in the name is not a file name: keep only the last component.
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (is_sep(name[i])) last = i;
    if (last != std::string_view::npos) name.remove_prefix(last + 1);
    // Without an extension in the name the present one stays: "Y" set on "X.DBF" gives "Y.DBF".
    if (name.find('.') != std::string_view::npos && name.rfind('.') != 0) split_name(name, name_, ext_);
    else name_.assign(name);
}

void FILESPEC::EXTENSION(std::string_view ext) {
    if (ext.empty()) ext_.clear();
    else if (ext.front() == '.') ext_.assign(ext);
    else ext_ = "." + std::string(ext);
}

bool FILESPEC::FIND() const {
    // With neither name nor extension the path names at most a drive or folder.
    if (name_.empty() && ext_.empty()) return false;
    std::error_code ec;
    // The error_code overload reports failures as false instead of throwing; a directory also
    // gives false.
    return std::filesystem::is_regular_file(native(), ec);
}

std::filesystem::path FILESPEC::native(const std::filesystem::path& base) const {
    return resolve_path(FULLPATH(), base);
}

} // namespace kv
