#include "shell/winshellserver.h"

namespace kv {

WINSHELLSERVER::WINSHELLSERVER(ObjectPtr owner) : SHELLWINDOW(owner) {}

void WINSHELLSERVER::CLOSE(EVENT& e) {
    CLOSEALLSERVER();
    SHELLWINDOW::CLOSE(e);
}

WINSHELLSERVER& WINSHELLSERVER::CLOSEALLSERVER() {
    registry_.CLOSEALLSERVER();
    return *this;
}

ObjectPtr WINSHELLSERVER::GETSERVER(Symbol alias) const { return registry_.GETSERVER(alias); }

ObjectPtr WINSHELLSERVER::GETSERVERCLASS(Symbol cls) const { return registry_.GETSERVERCLASS(cls); }

WINSHELLSERVER& WINSHELLSERVER::REGISTERSERVER(Symbol alias, const ObjectPtr& server) {
    registry_.REGISTERSERVER(alias, server);
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::SERVER(const Array& definitions) {
    registry_.definitions(definitions);
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::UNREGISTERSERVER(Symbol alias) {
    registry_.UNREGISTERSERVER(alias);
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::OPENSERVER() {
    registry_.holder(weak_from_this());
    registry_.OPENSERVER();
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::SETUPSERVER() {
    registry_.holder(weak_from_this());
    registry_.SETUPSERVER();
    return *this;
}

} // namespace kv
