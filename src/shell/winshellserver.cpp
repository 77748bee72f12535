/*
 * Ties a server registry to the shell window's life: the work on servers is passed on to
 * registry_, and the methods that change it return the window for chaining. Definitions are set
 * with SERVER before OPENSERVER or SETUPSERVER works on them, and CLOSE ends the servers.
 */
#include "shell/winshellserver.h"

#include "platform/runtime/callstack.h"

namespace kv {

WINSHELLSERVER::WINSHELLSERVER(ObjectPtr owner) : SHELLWINDOW(owner) {}

void WINSHELLSERVER::CLOSE(EVENT& e) {
    KV_ROUTINE("WINSHELLSERVER:CLOSE");
    // The servers go first, while the window still exists, and only then does the base class
    // handle the close.
    CLOSEALLSERVER();
    SHELLWINDOW::CLOSE(e);
}

WINSHELLSERVER& WINSHELLSERVER::CLOSEALLSERVER() {
    KV_ROUTINE("WINSHELLSERVER:CLOSEALLSERVER");
    registry_.CLOSEALLSERVER();
    return *this;
}

ObjectPtr WINSHELLSERVER::GETSERVER(Symbol alias) const { return registry_.GETSERVER(alias); }

ObjectPtr WINSHELLSERVER::GETSERVERCLASS(Symbol cls) const { return registry_.GETSERVERCLASS(cls); }

WINSHELLSERVER& WINSHELLSERVER::REGISTERSERVER(Symbol alias, const ObjectPtr& server) {
    KV_ROUTINE("WINSHELLSERVER:REGISTERSERVER");
    registry_.REGISTERSERVER(alias, server);
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::SERVER(const Array& definitions) {
    KV_ROUTINE("WINSHELLSERVER:SERVER");
    registry_.definitions(definitions);
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::UNREGISTERSERVER(Symbol alias) {
    KV_ROUTINE("WINSHELLSERVER:UNREGISTERSERVER");
    registry_.UNREGISTERSERVER(alias);
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::OPENSERVER() {
    KV_ROUTINE("WINSHELLSERVER:OPENSERVER");
    // Set here and not in the constructor, where weak_from_this is still empty because no shared
    // pointer owns the window yet. Being weak, it does not keep the window alive through its own
    // member.
    registry_.holder(weak_from_this());
    registry_.OPENSERVER();
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::SETUPSERVER() {
    KV_ROUTINE("WINSHELLSERVER:SETUPSERVER");
    registry_.holder(weak_from_this());
    registry_.SETUPSERVER();
    return *this;
}

} // namespace kv
