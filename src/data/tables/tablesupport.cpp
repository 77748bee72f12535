#include "data/tables/tablesupport.h"

#include "core/globals.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/keyexpr.h"

namespace kv {

namespace {

// The server's current record as a key expression sees it.
class ServerRecord : public xbase::KeyRecord {
public:
    explicit ServerRecord(DBSERVER& s) : s_(s) {}
    int field_index(std::string_view name) const override {
        return static_cast<int>(s_.FIELDPOS(Usual(std::string(name)))) - 1;
    }
    Usual field_value(int index) const override { return s_.FIELDGET(Usual(static_cast<long>(index + 1))); }
    long recno() const override { return s_.RECNO(); }
    bool deleted() const override { return s_.DELETED(); }

private:
    DBSERVER& s_;
};

} // namespace

std::string data_directory() {
    Usual d = GETGLOBAL("DATENPATH");
    return d.is_string() ? d.str() : std::string();
}

std::string reflist_entry(int n) {
    Usual list = GETGLOBAL("REFLIST");
    if (!list.is_array() || n < 1 || n > static_cast<int>(list.array()->size())) return {};
    const Usual& v = (*list.array())[static_cast<std::size_t>(n - 1)];
    return v.is_string() ? v.str() : std::string();
}

std::string name_before_dot(std::string_view file) {
    auto dot = file.find('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

Array layout_array(const std::vector<FieldRow>& fields) {
    Array rows;
    for (const FieldRow& f : fields)
        rows.emplace_back(Array{Usual(f.name), Usual(f.type), Usual(f.length), Usual(f.decimals)});
    return rows;
}

Usual key_block(const std::string& key_text, const std::weak_ptr<DBSERVER>& server) {
    std::shared_ptr<xbase::KeyExpr> expr;
    try {
        expr = xbase::KeyExpr::parse(key_text);
    } catch (const xbase::KeyExprError&) {
        expr = nullptr;   // the engine reports a bad key when it builds the order
    }
    return Usual(CodeBlock([expr, server](const Array&) -> Usual {
        auto s = server.lock();
        if (!expr || !s || !s->USED()) return Usual();
        try {
            return expr->eval(ServerRecord(*s));
        } catch (const xbase::KeyExprError&) {
            return Usual();
        }
    }));
}

Array order_array(const std::vector<OrderRow>& orders, const std::string& index_file,
                  const std::weak_ptr<DBSERVER>& server) {
    Array rows;
    for (const OrderRow& o : orders) {
        Array row{Usual(o.caption), Usual(index_file), Usual(o.tag), Usual(o.key), key_block(o.key, server)};
        if (o.has_unique) row.emplace_back(o.unique);
        rows.emplace_back(std::move(row));
    }
    return rows;
}

} // namespace kv

#include <mutex>

#include "data/indexkeys.h"
#include "data/tables/codelookup.h"
#include "data/tables/dbadressdbf.h"
#include "data/tables/dblegende.h"
#include "data/tables/dbortref.h"

namespace kv {

Array reference_table_layout(int n) {
    if (n == 4)
        return layout_array({{"ORT_NAME", "C", 35}, {"ORT_LOCAL", "C", 50}, {"ORT_QUADR", "C", 7}, {"ORT_GK_R", "N", 7},
                             {"ORT_GK_H", "N", 7}, {"ORT_SCHUG", "C", 10}, {"ORT_BIOTOP", "C", 8}, {"ORT_HOEHE", "N", 4},
                             {"ORT_TOL", "C", 1}, {"ORT_KREIS", "C", 3}});
    for (const char* server : {"DBVERH", "DBANZSP", "DBBIOTOPE", "DBQUELL", "DBNACHW", "DBSCHUG", "DBSPERR"}) {
        const CodeTableDef* d = code_table_def(server);
        if (d && d->reflist == n) return layout_array(d->layout);
    }
    return {};
}

void register_reference_table_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The legend key folds umlauts through UMLAUT.
        register_index_key_functions();
        register_code_lookup_classes();
        register_place_classes();
        register_address_literature_classes();
        register_legend_classes();
    });
}

} // namespace kv
