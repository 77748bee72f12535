#pragma once
// What the table servers of a file set ask their owner (the find-record entry
// form) when they are created without a file name: the file names of the open
// set's find-record and nest-card tables and the file spec of the active
// group's species list. The entry form implements this interface; an owner
// that only has the accessors registered by name is asked by name instead.
#include <memory>
#include <string>

#include "platform/runtime/usual.h"
#include "platform/xbase/filespec.h"

namespace kv {

class EntryFiles {
public:
    virtual ~EntryFiles() = default;
    // Six-character stem of the opened file followed by "AV.DBF"; no folder.
    virtual std::string MELVOSDATEI() const = 0;
    // The same stem followed by "NK.DBF"; no folder.
    virtual std::string NESTDATEI() const = 0;
    // The group's species list ("ART_REFL.DBF" ...); only its file name is read.
    virtual std::shared_ptr<kv::FILESPEC> OFSART() const = 0;
};

// The owner's answer to one of the three accessors, as a bare file name
// (OFSART gives the name and extension of its file spec); empty when the owner
// is missing or does not answer.
std::string owner_file_name(const Usual& owner, std::string_view accessor);

} // namespace kv
