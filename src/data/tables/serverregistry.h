#pragma once
// The server registry of a window that needs several table servers at once
// (the shell and the entry form). The holder lists the servers it wants as
// rows {class, alias, caption}; OPENSERVER creates them (a missing table is
// created by its server) and builds every missing index file of all of them
// in one pass under one feedback dialog that cannot be cancelled. Servers are
// found by alias and closed singly or all at once; there are no reference
// counts: the holder decides when to close.
#include <memory>
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

class ServerRegistry {
public:
    // How the holder's servers are constructed and when the dialog shows.
    enum class Variant {
        Shell,      // each class with no arguments; a flag local to each pass
        EntryForm,  // each class with (NIL, holder); the flag stays set once a pass needed indexes
    };

    explicit ServerRegistry(Variant variant = Variant::Shell) : variant_(variant) {}

    // The holder: owner of the feedback dialog and, for the entry form, of the servers.
    void holder(std::weak_ptr<Object> h) { holder_ = std::move(h); }

    // The open list itself: rows {alias, server}.
    const ArrayPtr& open_list() const { return open_; }
    // The definition list: rows {class, alias, caption}.
    const Array& definitions() const { return definitions_; }
    void definitions(const Array& rows) { definitions_ = rows; }

    // Constructs and registers one server per definition row, then SETUPSERVER.
    void OPENSERVER();
    // Builds the missing index files of every registered server whose indexes are not open.
    void SETUPSERVER();
    // The server of the first row with that alias, or a null object.
    ObjectPtr GETSERVER(Symbol alias) const;
    // The server of the first row whose server is of that class, or a null object.
    ObjectPtr GETSERVERCLASS(Symbol class_name) const;
    // Replaces the server of an existing alias in place (the old one is not closed), else appends.
    // Anything but a table server of the self-installing family is a type error.
    void REGISTERSERVER(Symbol alias, const ObjectPtr& server);
    // Closes the alias's server; the row goes only when the close succeeded.
    void UNREGISTERSERVER(Symbol alias);
    void CLOSESERVER(Symbol alias) { UNREGISTERSERVER(alias); }
    // Closes every server, first to last; the rows stay.
    void CLOSEALLSERVER();

    // The entry form's flag: TRUE once any pass found a server without open indexes.
    bool indexes_needed() const { return indexes_needed_; }

private:
    Variant variant_;
    std::weak_ptr<Object> holder_;
    ArrayPtr open_ = std::make_shared<Array>();
    Array definitions_;
    bool indexes_needed_ = false;
};

} // namespace kv
