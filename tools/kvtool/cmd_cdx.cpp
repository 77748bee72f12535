// kvtool: index files and the index-key functions.
#include <iostream>
#include <memory>

#include "data/indexkeys.h"
#include "kvtool.h"
#include "platform/runtime/date.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/order.h"

namespace {

using namespace kv::xbase;

// The program's own key functions are known to every command, as at program start.
[[maybe_unused]] const bool registered = [] {
    kv::register_index_key_functions();
    return true;
}();

bool is_ntx(const std::string& p) { return kv::UPPER(kv::path_ext(p)) == ".NTX"; }

struct Opened {
    DbfTable table;
    std::unique_ptr<OrderList> orders;
};

// Opens the table shared and read-only with the index file; selects the tag.
std::unique_ptr<Opened> open_order(const std::string& table, const std::string& index, const std::string& tag,
                                   std::string& error) {
    auto o = std::make_unique<Opened>();
    OpenOptions opt;
    opt.read_only = true;
    opt.driver = is_ntx(index) ? "DBFNTX" : "DBFCDX";
    if (!o->table.open(kvtool::arg_cp(table), opt)) {
        error = "table cannot be opened";
        return nullptr;
    }
    o->orders = std::make_unique<OrderList>(o->table);
    if (!o->orders->set_index(kvtool::arg_cp(index))) {
        error = "index cannot be opened";
        return nullptr;
    }
    if (!tag.empty() && !o->orders->set_order(kv::Usual(kvtool::arg_cp(tag)))) {
        error = "no tag " + tag;
        return nullptr;
    }
    return o;
}

void print_tag(IndexTag& t) {
    std::cout << t.name() << " key " << kvtool::quoted(t.key_expr()) << " for " << kvtool::quoted(t.for_expr())
              << " unique " << (t.unique() ? 'T' : 'F') << " descend " << (t.descending() ? 'T' : 'F') << "\n";
}

KVTOOL_COMMAND("cdx tags", "FILE.CDX", [](const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("cdx tags FILE.CDX");
    std::string p = kvtool::arg_cp(a[0]);
    try {
        if (is_ntx(p)) {
            auto f = NtxFile::open(kv::resolve_path(p), true, true);
            if (!f) return kvtool::usage_error("cannot open " + a[0]);
            print_tag(*f);
            return 0;
        }
        auto f = CdxFile::open(kv::resolve_path(p), true, true);
        if (!f) return kvtool::usage_error("cannot open " + a[0]);
        for (CdxTag* t : f->tags()) print_tag(*t);
    } catch (const IndexError& e) {
        std::cerr << "kvtool: " << e.what() << "\n";
        return 1;
    }
    return 0;
});

KVTOOL_COMMAND("cdx walk", "TABLE INDEX TAG [--deleted]", [](const kvtool::Args& a) {
    if (a.size() < 3 || a.size() > 4 || (a.size() == 4 && a[3] != "--deleted"))
        return kvtool::usage_error("cdx walk TABLE INDEX TAG [--deleted]");
    kv::runtime().deleted_hidden = a.size() != 4;
    std::string err;
    auto o = open_order(a[0], a[1], a[2], err);
    if (!o) return kvtool::usage_error(err);
    std::string sep;
    for (o->table.go_top(); !o->table.eof(); o->table.skip(1)) {
        std::cout << sep << o->table.recno();
        sep = " ";
    }
    std::cout << "\n";
    return 0;
});

KVTOOL_COMMAND("seek", "TABLE INDEX TAG VALUE [--soft]", [](const kvtool::Args& a) {
    if (a.size() < 4 || a.size() > 5 || (a.size() == 5 && a[4] != "--soft"))
        return kvtool::usage_error("seek TABLE INDEX TAG VALUE [--soft]");
    kv::runtime().deleted_hidden = true;
    std::string err;
    auto o = open_order(a[0], a[1], a[2], err);
    if (!o) return kvtool::usage_error(err);
    std::string text = kvtool::arg_cp(a[3]);
    // The value takes the type of the order's key.
    std::string probe;
    kv::Usual value(text);
    Order* ord = o->orders->controlling();
    if (!ord->value_key(value, probe)) {
        if (ord->value_key(kv::Usual(kv::VAL(text)), probe)) value = kv::Usual(kv::VAL(text));
        else if (ord->value_key(kv::Usual(kv::CTOD(text)), probe)) value = kv::Usual(kv::CTOD(text));
        else value = kv::Usual(text == "T" || text == ".T.");
    }
    bool found = o->orders->seek(value, a.size() == 5);
    if (o->table.eof()) std::cout << "eof\n";
    else std::cout << (found ? "found " : "notfound ") << o->table.recno() << "\n";
    return 0;
});

KVTOOL_COMMAND("umlaut", "TEXT", [](const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("umlaut TEXT");
    std::cout << kvtool::quoted(kv::UMLAUT(kvtool::arg_cp(a[0]))) << "\n";
    return 0;
});

KVTOOL_COMMAND("datumindex", "TEXT", [](const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("datumindex TEXT");
    std::cout << kv::DTOC(kv::DATUMINDEX(kvtool::arg_cp(a[0]))) << "\n";
    return 0;
});

} // namespace
