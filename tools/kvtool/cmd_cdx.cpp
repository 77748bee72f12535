// kvtool: index files and the index-key functions.
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "data/indexkeys.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/order.h"

namespace {

using namespace kv::xbase;
using kv::operator""_cp;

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
    if (!o->table.open(kvtool::arg_path(table), opt)) {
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

// Builds tags on a table with the engine's own build (as the table servers'
// index check does). The file is written beside OUT under another name and
// takes OUT's place only when every tag was built.
int cdx_make(const kvtool::Args& a) {
    const char* usage = "cdx make TABLE.DBF OUT.CDX TAG=EXPRESSION [TAG=EXPRESSION ...] [--for TAG=CONDITION]";
    if (a.size() < 3) return kvtool::usage_error(usage);
    std::vector<OrderRequest> reqs;
    std::vector<std::pair<std::string, std::string>> conds;
    for (std::size_t i = 2; i < a.size(); ++i) {
        bool cond = a[i] == "--for";
        if (cond && ++i >= a.size()) return kvtool::usage_error(usage);
        std::string arg = kvtool::arg_cp(a[i]);
        auto eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) return kvtool::usage_error(usage);
        std::string tag = arg.substr(0, eq), text = arg.substr(eq + 1);
        if (cond) {
            conds.emplace_back(kv::UPPER(tag), text);
            continue;
        }
        if (tag.size() > 10) {
            std::cerr << "kvtool: " << kv::cp1252_to_utf8("Tagname " + tag + " ist länger als zehn Zeichen"_cp) << "\n";
            return 1;
        }
        reqs.push_back({tag, text, false, {}});
    }
    if (reqs.empty()) return kvtool::usage_error(usage);
    for (auto& [tag, text] : conds) {
        auto it = std::find_if(reqs.begin(), reqs.end(), [&](const OrderRequest& r) { return kv::UPPER(r.tag) == tag; });
        if (it == reqs.end()) return kvtool::usage_error("--for names no tag " + kv::cp1252_to_utf8(tag));
        it->cond.for_text = text;
    }

    std::string error;
    kv::set_error_handler([&](const kv::ErrorPtr& e) -> kv::Usual {
        if (error.empty()) error = e->DESCRIPTION + (e->FILENAME.empty() ? "" : " (" + e->FILENAME + ")");
        return kv::Usual(false);
    });
    const std::filesystem::path out = kv::resolve_path(kvtool::arg_cp(a[1]));
    std::filesystem::path part = out;
    part += ".part" + std::to_string(::getpid());
    bool ok = false;
    {
        DbfTable t;
        OpenOptions opt;
        opt.shared = true;
        if (t.open(kvtool::arg_cp(a[0]), opt)) {
            OrderList orders(t);
            ok = orders.create_orders(part.string(), reqs) && error.empty();
        }
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(part, out, ec);
        if (ec) {
            error = "Indexdatei " + out.filename().string() + " kann nicht ersetzt werden";
            ok = false;
        }
    }
    if (!ok) {
        std::filesystem::remove(part, ec);
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(error.empty() ? std::string("Index nicht erstellt") : error) << "\n";
        return 1;
    }
    return 0;
}

KVTOOL_COMMAND("cdx make", "TABLE.DBF OUT.CDX TAG=EXPRESSION [TAG=EXPRESSION ...] [--for TAG=CONDITION]", cdx_make);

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
