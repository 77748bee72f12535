/*
 * Gives table servers their shared helpers: settings read from named globals, and the arrays that
 * describe fields and orders. Order rows carry a key both as text and as a block; the block parses
 * the text once and evaluates it through ServerRecord, which shows the server's current record to
 * the key expression. Wrongly typed settings and unusable keys end in empty strings or NIL instead
 * of an error.
 */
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
        // FIELDPOS counts from 1 and key expressions from 0: position 3 becomes index 2, and
        // position 0 becomes -1.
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
    // n counts from 1, so entry 1 is element 0; the range is tested before the subtraction.
    if (!list.is_array() || n < 1 || n > static_cast<int>(list.array()->size())) return {};
    const Usual& v = (*list.array())[static_cast<std::size_t>(n - 1)];
    return v.is_string() ? v.str() : std::string();
}

// "db_Gemei.dbf" gives "db_Gemei". The first dot counts, so "a.b.dbf" gives "a".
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
    // The block holds the server weakly, so keeping the block does not keep the server alive.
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
        // The row has five elements unless has_unique is set, so an unset flag differs from an
        // explicit false.
        if (o.has_unique) row.emplace_back(o.unique);
        rows.emplace_back(std::move(row));
    }
    return rows;
}

} // namespace kv
