/*
 * Gets a table's bare file name from its owner object. An owner implementing EntryFiles answers
 * through its virtual methods, another through an accessor looked up by name.
 */
#include "data/entryfiles.h"

#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
std::string file_name_of(const Usual& v) {
    if (v.is_string()) return v.str();
    if (auto fs = v.as<kv::FILESPEC>()) return fs->FILENAME() + fs->EXTENSION();
    return {};
}
} // namespace

std::string owner_file_name(const Usual& owner, std::string_view accessor) {
    const ObjectPtr& o = owner.is_object() ? owner.object() : nullptr;
    if (!o) return {};
    if (auto* files = dynamic_cast<const EntryFiles*>(o.get())) {
        if (accessor == "MELVOSDATEI") return files->MELVOSDATEI();
        if (accessor == "NESTDATEI") return files->NESTDATEI();
        if (accessor == "OFSART") return file_name_of(Usual(files->OFSART()));
        return {};
    }
    // Checked before ivar_get, so an accessor the owner lacks gives an empty name.
    if (!has_access(*o, accessor)) return {};
    return file_name_of(ivar_get(*o, accessor));
}

} // namespace kv
