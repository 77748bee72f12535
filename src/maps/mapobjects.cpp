/*
 * Reads and writes members of loosely typed objects by name, testing first that the member exists,
 * so that an absent one yields NIL or null instead of a failed send.
 */
#include "maps/mapobjects.h"

#include "platform/runtime/dispatch.h"

namespace kv {

Usual member(Object& o, std::string_view name) {
    if (has_access(o, name)) return ivar_get(o, name);
    Usual r;
    // The access is preferred; a method is only called when no access exists, and it gets no
    // arguments.
    if (has_method(o, name)) try_send(o, name, {}, &r);
    return r;
}

ObjectPtr entry_form(const ObjectPtr& owner) {
    if (!owner) return nullptr;
    const Usual form = member(*owner, "OARTNEU");
    return form.is_object() ? form.object() : nullptr;
}

ObjectPtr entry_form_server(const ObjectPtr& owner) {
    ObjectPtr form = entry_form(owner);
    if (!form) return nullptr;
    // The server is fetched anew on each call, so a changed one is noticed.
    const Usual server = member(*form, "SERVER");
    return server.is_object() ? server.object() : nullptr;
}

Usual field_get(Object& server, const char* field) {
    Usual r;
    if (has_method(server, "FIELDGET")) try_send(server, "FIELDGET", {Usual(field)}, &r);
    return r;
}

void field_put(Object& server, const char* field, const Usual& value) {
    if (has_method(server, "FIELDPUT")) try_send(server, "FIELDPUT", {Usual(field), value});
}

} // namespace kv
