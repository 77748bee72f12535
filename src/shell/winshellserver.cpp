#include "shell/winshellserver.h"

#include <memory>

#include "core/dlgfeedback.h"
#include "platform/runtime/dispatch.h"
#include "shell/serveraccess.h"
#include "shell/shellerrors.h"

namespace kv {

namespace {
Symbol row_symbol(const Array& row, std::size_t i) {
    if (i >= row.size()) return Symbol();
    return row[i].is_symbol() ? row[i].symbol() : Symbol(row[i].str());
}
} // namespace

WINSHELLSERVER::WINSHELLSERVER(ObjectPtr owner) : SHELLWINDOW(owner) {}

void WINSHELLSERVER::CLOSE(EVENT& e) {
    CLOSEALLSERVER();
    SHELLWINDOW::CLOSE(e);
}

WINSHELLSERVER& WINSHELLSERVER::CLOSEALLSERVER() {
    // The list is read afresh each step: a server's close may not change it, but nothing stops it.
    for (std::size_t i = 0; i < open_->size(); ++i) {
        const auto& row = (*open_)[i].array();
        if (!row || row->size() < 2) continue;
        if (is_shell_server((*row)[1].object())) server_close((*row)[1].object());
    }
    return *this;
}

ObjectPtr WINSHELLSERVER::GETSERVER(Symbol alias) const {
    for (const Usual& r : *open_) {
        const auto& row = r.array();
        if (row && row->size() >= 2 && (*row)[0].symbol() == alias) return (*row)[1].object();
    }
    return NULL_OBJECT;
}

ObjectPtr WINSHELLSERVER::GETSERVERCLASS(Symbol cls) const {
    for (const Usual& r : *open_) {
        const auto& row = r.array();
        if (!row || row->size() < 2) continue;
        const ObjectPtr& s = (*row)[1].object();
        if (s && Symbol(class_name_of(*s)) == cls) return s;
    }
    return NULL_OBJECT;
}

WINSHELLSERVER& WINSHELLSERVER::REGISTERSERVER(Symbol alias, const ObjectPtr& server) {
    if (!is_shell_server(server)) {
        raise_type_error("REGISTERSERVER", "DBSHELLSERVER");
        return *this;
    }
    for (Usual& r : *open_) {
        const auto& row = r.array();
        if (row && row->size() >= 2 && (*row)[0].symbol() == alias) {
            (*row)[1] = Usual(server);
            return *this;
        }
    }
    open_->push_back(Usual(Array{Usual(alias), Usual(server)}));
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::SERVER(const Array& definitions) {
    definitions_ = definitions;
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::UNREGISTERSERVER(Symbol alias) {
    for (auto it = open_->begin(); it != open_->end(); ++it) {
        const auto& row = it->array();
        if (!row || row->size() < 2 || (*row)[0].symbol() != alias) continue;
        if (server_close((*row)[1].object())) open_->erase(it);
        break;
    }
    return *this;
}

WINSHELLSERVER& WINSHELLSERVER::OPENSERVER() {
    for (const Usual& d : definitions_) {
        const auto& row = d.array();
        if (!row || row->size() < 2) continue;
        ObjectPtr obj = create_instance(row_symbol(*row, 0).name());
        if (!obj) continue;
        if (!is_shell_server(obj)) {
            raise_type_error("OPENSERVER", "DBSHELLSERVER");
            continue;
        }
        server_autoclose_off(obj);
        REGISTERSERVER(row_symbol(*row, 1), obj);
    }
    return SETUPSERVER();
}

WINSHELLSERVER& WINSHELLSERVER::SETUPSERVER() {
    double total = 0;
    bool needed = false;
    for (const Usual& r : *open_) {
        const auto& row = r.array();
        ObjectPtr s = row && row->size() >= 2 ? (*row)[1].object() : nullptr;
        if (s && !server_index_opened(s)) {
            total += server_index_items(s);
            needed = true;
        }
    }
    if (!needed) return *this;

    auto dlg = std::make_shared<DLGFEEDBACK>(weak_from_this().lock());
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(false);
    dlg->COUNT(total);
    dlg->SHOW(SHOWCENTERED);
    auto counter = std::make_shared<long>(0);
    Usual progress(CodeBlock([dlg, counter](const Array&) {
        dlg->UPDATEBAR(static_cast<double>(++*counter));
        return Usual(true); // the build always goes on
    }));
    for (std::size_t i = 0; i < open_->size(); ++i) {
        const auto& row = (*open_)[i].array();
        ObjectPtr s = row && row->size() >= 2 ? (*row)[1].object() : nullptr;
        if (!s || server_index_opened(s)) continue;
        std::string caption;
        if (i < definitions_.size() && definitions_[i].array() && definitions_[i].array()->size() > 2)
            caption = (*definitions_[i].array())[2].str();
        server_build_missing(s, *dlg, caption, progress);
    }
    dlg->ENDDIALOG();
    return *this;
}

} // namespace kv
