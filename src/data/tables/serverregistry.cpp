#include "data/tables/serverregistry.h"

#include "core/dlgfeedback.h"
#include "data/dbshellserver.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"

namespace kv {

namespace {

std::shared_ptr<DBSHELLSERVER> table_server(const ObjectPtr& o) { return std::dynamic_pointer_cast<DBSHELLSERVER>(o); }

Symbol row_symbol(const Array& row, std::size_t i) {
    if (i >= row.size()) return Symbol();
    if (row[i].is_symbol()) return row[i].symbol();
    return row[i].is_string() ? Symbol(row[i].str()) : Symbol();
}

ObjectPtr row_server(const Usual& r) {
    const auto& row = r.is_array() ? r.array() : nullptr;
    return row && row->size() >= 2 && (*row)[1].is_object() ? (*row)[1].object() : nullptr;
}

bool row_has_alias(const Usual& r, Symbol alias) {
    const auto& row = r.is_array() ? r.array() : nullptr;
    return row && !row->empty() && (*row)[0].is_symbol() && (*row)[0].symbol() == alias;
}

// A value of the wrong class where a table server is expected.
void raise_not_a_server(std::string_view operation) { raise_type_error(operation, "DBSHELLSERVER"); }

} // namespace

void ServerRegistry::OPENSERVER() {
    KV_ROUTINE("SERVERREGISTRY:OPENSERVER");
    for (const Usual& d : definitions_) {
        const auto& row = d.is_array() ? d.array() : nullptr;
        if (!row || row->size() < 2) continue;
        const Symbol cls = row_symbol(*row, 0);
        if (cls.null()) continue;
        Array args;
        if (variant_ == Variant::EntryForm) args = Array{Usual(), Usual(holder_.lock())};
        ObjectPtr obj = create_instance(cls.name(), args);   // an unknown class is reported there
        if (!obj) continue;
        auto server = table_server(obj);
        if (!server) {
            raise_not_a_server("OPENSERVER");
            continue;
        }
        // A window that lets go of the server must not close it.
        server->AUTOCLOSE(false);
        REGISTERSERVER(row_symbol(*row, 1), obj);
    }
    SETUPSERVER();
}

void ServerRegistry::SETUPSERVER() {
    KV_ROUTINE("SERVERREGISTRY:SETUPSERVER");
    double total = 0;
    bool needed = false;
    for (const Usual& r : *open_) {
        auto s = table_server(row_server(r));
        if (s && !s->INDEXOPENED()) {
            total += static_cast<double>(s->INDEXITEMS());
            needed = true;
        }
    }
    if (needed) indexes_needed_ = true;
    const bool show = variant_ == Variant::EntryForm ? indexes_needed_ : needed;
    if (!show) return;

    auto dlg = std::make_shared<DLGFEEDBACK>(holder_.lock());
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(false);
    dlg->COUNT(total);
    dlg->SHOW(SHOWCENTERED);
    auto counter = std::make_shared<long>(0);
    // The engine runs the block every 10 records; the build always goes on.
    Usual progress(CodeBlock([dlg, counter](const Array&) {
        dlg->UPDATEBAR(static_cast<double>(++*counter));
        return Usual(true);
    }));
    for (std::size_t i = 0; i < open_->size(); ++i) {
        auto s = table_server(row_server((*open_)[i]));
        if (!s || s->INDEXOPENED()) continue;
        // The caption of the definition with the server's alias: a row left
        // out (or a server registered by hand) does not shift the captions.
        std::string caption;
        const Symbol alias = row_symbol(*(*open_)[i].array(), 0);
        for (const Usual& d : definitions_) {
            const auto& row = d.is_array() ? d.array() : nullptr;
            if (row && row->size() > 2 && row_symbol(*row, 1) == alias) {
                caption = (*row)[2].str();
                break;
            }
        }
        s->build_missing_orders(*dlg, caption, progress);
        s->INDEXCHECK();
        s->INDEXOPEN();
    }
    dlg->ENDDIALOG();
}

ObjectPtr ServerRegistry::GETSERVER(Symbol alias) const {
    for (const Usual& r : *open_)
        if (row_has_alias(r, alias)) return row_server(r);
    return nullptr;
}

ObjectPtr ServerRegistry::GETSERVERCLASS(Symbol cls) const {
    for (const Usual& r : *open_) {
        ObjectPtr s = row_server(r);
        if (s && Symbol(class_name_of(*s)) == cls) return s;
    }
    return nullptr;
}

void ServerRegistry::REGISTERSERVER(Symbol alias, const ObjectPtr& server) {
    KV_ROUTINE("SERVERREGISTRY:REGISTERSERVER");
    if (!table_server(server)) {
        raise_not_a_server("REGISTERSERVER");
        return;
    }
    for (Usual& r : *open_) {
        if (row_has_alias(r, alias)) {
            (*r.array())[1] = Usual(server);
            return;
        }
    }
    open_->push_back(Usual(Array{Usual(alias), Usual(server)}));
}

void ServerRegistry::UNREGISTERSERVER(Symbol alias) {
    KV_ROUTINE("SERVERREGISTRY:UNREGISTERSERVER");
    for (std::size_t i = 0; i < open_->size(); ++i) {
        if (!row_has_alias((*open_)[i], alias)) continue;
        auto s = table_server(row_server((*open_)[i]));
        // A server that refuses to close keeps its row and can be closed again later.
        if (s && s->CLOSE()) open_->erase(open_->begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void ServerRegistry::CLOSEALLSERVER() {
    KV_ROUTINE("SERVERREGISTRY:CLOSEALLSERVER");
    // By index: a server's close may not change the list, but nothing stops it.
    for (std::size_t i = 0; i < open_->size(); ++i)
        if (auto s = table_server(row_server((*open_)[i]))) s->CLOSE();
}

} // namespace kv
