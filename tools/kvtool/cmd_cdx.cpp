// kvtool: index files and the index-key functions.
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <unistd.h>

#include "data/indexkeys.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/safewrite.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/cdxfile.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/osfile.h"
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
        // A tag that is there but cannot be used says why.
        Order* there = o->orders->order(kv::Usual(kvtool::arg_cp(tag)));
        error = there && !there->usable() ? kv::cp1252_to_utf8(there->error()) : "no tag " + tag;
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
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e.what()) << "\n";
        return 1;
    }
    return 0;
});

void check_entries(DbfTable& table, Order& order, bool exact, std::vector<std::string>& faults);
bool written_by_us(Order& order);

KVTOOL_COMMAND("cdx walk", "TABLE INDEX TAG [--deleted]", [](const kvtool::Args& a) {
    if (a.size() < 3 || a.size() > 4 || (a.size() == 4 && a[3] != "--deleted"))
        return kvtool::usage_error("cdx walk TABLE INDEX TAG [--deleted]");
    kv::runtime().deleted_hidden = a.size() != 4;
    // A damaged index ends the walk with the engine's error: said, and no order given as whole.
    kvtool::report_engine_errors();
    const long before = kvtool::engine_errors_reported();
    std::string err;
    auto o = open_order(a[0], a[1], a[2], err);
    if (!o) return kvtool::usage_error(err);
    std::string sep;
    for (o->table.go_top(); !o->table.eof(); o->table.skip(1)) {
        std::cout << sep << o->table.recno();
        sep = " ";
    }
    std::cout << "\n";
    if (kvtool::engine_errors_reported() != before) return 1;
    // Pages that decode in order can still name too few records, or wrong
    // ones (a key count cut, a record number changed): the order walked is
    // held against the table, so that no walk of a damaged index passes for whole.
    std::vector<std::string> faults;
    if (Order* walked = o->orders->controlling()) check_entries(o->table, *walked, written_by_us(*walked), faults);
    for (const std::string& f : faults) std::cerr << "kvtool: " << kv::cp1252_to_utf8(kv::names_to_cp1252(f)) << "\n";
    return faults.empty() ? 0 : 1;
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
    for (const auto& cond : conds) {
        const std::string& tag = cond.first;
        auto it = std::find_if(reqs.begin(), reqs.end(), [&](const OrderRequest& r) { return kv::UPPER(r.tag) == tag; });
        if (it == reqs.end()) return kvtool::usage_error("--for names no tag " + kv::cp1252_to_utf8(tag));
        it->cond.for_text = cond.second;
    }

    std::string error;
    const std::filesystem::path out = kv::resolve_path(kvtool::arg_cp(a[1]));
    // Written beside the file as "NAME.part.~<process number>", which the
    // engine builds as "NAME.part.~<number>.~<number>": what runs cut off on
    // the way left there goes first, none that a live run still holds.
    std::filesystem::path part = out;
    part += ".part.~" + std::to_string(::getpid());
    kv::remove_cut_leftovers(out.parent_path().empty() ? std::filesystem::path(".") : out.parent_path(),
                             out.filename().string() + ".part.~");
    // So do the engine's builds of OUT itself that a kill cut off (a ZAP's, a PACK's), none a program still holds.
    remove_build_leftovers(out);
    // The engine knows the file it writes by its temporary name; the user knows it by the one asked for.
    const auto named = [&](std::string text) {
        const std::string from = kv::utf8_to_cp1252(part.filename().string()),
                          to = kv::utf8_to_cp1252(out.filename().string());
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
        return text;
    };
    kv::set_error_handler([&](const kv::ErrorPtr& e) -> kv::Usual {
        // With its cause, as the engine's other failures are said.
        if (error.empty()) error = named(kv::error_line(*e));
        return kv::Usual(false);
    });
    bool ok = false;
    try {
        DbfTable t;
        OpenOptions opt;
        opt.shared = true;
        if (t.open(kvtool::arg_path(a[0]), opt)) {
            OrderList orders(t);
            ok = orders.create_orders(kv::program_path(part), reqs) && error.empty();
        }
    } catch (const std::bad_alloc&) {
        // Outside the build itself (the table's own buffers): no half-made file either.
        if (error.empty())
            error = "Indexdatei " + kv::utf8_to_cp1252(out.filename().string()) +
                    " kann nicht erstellt werden: zu wenig Arbeitsspeicher";
    }
    std::error_code ec;
    if (ok) {
        if (const int e = rename_file(part, out)) {
            error = "Indexdatei " + kv::utf8_to_cp1252(out.filename().string()) + " kann nicht ersetzt werden (" +
                    kvtool::arg_cp(a[1]) + "): " + kv::oscode_text(os_code_from_errno(e));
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

// The entries of an order against its table's records: every record once
// (none when the FOR condition leaves it out; a unique order one record of
// each key) with the key the record gives; `exact` false compares character
// keys regardless of case. Appends a line per fault, a few per order.
void check_entries(DbfTable& table, Order& order, bool exact, std::vector<std::string>& faults) {
    constexpr int kMaxFaults = 20;
    int count = 0;
    auto fault = [&](const std::string& what) {
        if (count++ < kMaxFaults) faults.push_back("Tag " + order.name() + ": " + what);
    };
    const uint32_t n = table.record_count();
    std::vector<std::vector<std::string>> stored(std::size_t(n) + 1);
    IndexTag& tag = order.tag();
    try {
        IndexEntry e;
        std::string before;
        uint64_t walked = 0;
        for (bool ok = tag.first(e); ok; ok = tag.next(IndexEntry(e), e)) {
            if (++walked > uint64_t(n) * 2 + 16) {
                fault("mehr Einträge als Sätze"_cp);
                return;
            }
            if (order.unique() && walked > 1 && e.key == before)
                fault("Satz " + std::to_string(e.recno) + ": Schlüssel steht im eindeutigen Index mehrfach"_cp);
            before = e.key;
            if (e.recno < 1 || e.recno > n) fault("Eintrag für Satz "_cp + std::to_string(e.recno) + ", den es nicht gibt");
            else stored[e.recno].push_back(e.key);
        }
    } catch (const IndexError& x) {
        fault(x.what());
        return;
    }
    const bool fold = !exact && tag.key_type() == 'C';
    auto norm = [&](const std::string& k) { return fold ? kv::UPPER(k) : k; };
    std::string key;
    for (uint32_t r = 1; r <= n; ++r) {
        table.go_to(r);
        const bool in = order.key_of(table.record(), r, key);
        const std::vector<std::string>& got = stored[r];
        if (got.size() > 1) fault("Satz " + std::to_string(r) + " steht mehrfach im Index");
        else if (!got.empty() && !in) fault("Satz " + std::to_string(r) + " gehört nicht in den Index"_cp);
        else if (!got.empty() && norm(got[0]) != norm(key)) fault("Satz " + std::to_string(r) + " hat einen falschen Schlüssel"_cp);
        else if (got.empty() && in && !order.unique()) fault("Satz " + std::to_string(r) + " fehlt im Index");
    }
    // A unique order keeps the first record of each key it was given; when
    // that record takes another key, the key leaves the order although
    // other records still have it, and comes back only when one of them is
    // written. Both engines keep unique orders so, so a missing key is no fault.
}

// Keys another program computed (a file without our table mark) may differ
// from ours in the case of letters outside ASCII (its UPPER and LOWER leave
// umlauts alone).
bool written_by_us(Order& order) {
    IndexFileBase& file = order.tag().file();
    if (auto* cdx = dynamic_cast<CdxFile*>(&file)) return !cdx->table_mark().empty();
    if (auto* ntx = dynamic_cast<NtxFile*>(&file)) return !ntx->table_mark().empty();
    return false;
}

// Checks an index file with its table: the structure of every tag, read with
// the key types the table gives, then each order's entries against the
// table's records. Prints "ok" or each fault.
KVTOOL_COMMAND("cdx check", "TABLE INDEX", [](const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("cdx check TABLE INDEX");
    std::vector<std::string> faults;
    kv::set_error_handler([&](const kv::ErrorPtr& e) -> kv::Usual {
        faults.push_back(e->DESCRIPTION);
        return kv::Usual(false);
    });
    DbfTable table;
    OpenOptions opt;
    opt.read_only = true;
    opt.driver = is_ntx(a[1]) ? "DBFNTX" : "DBFCDX";
    if (!table.open(kvtool::arg_path(a[0]), opt)) return kvtool::usage_error("table cannot be opened");
    OrderList orders(table);
    if (orders.set_index(kvtool::arg_cp(a[1]))) {
        orders.set_order(kv::Usual());
        std::vector<Order*> all = orders.orders();
        bool ours = false;
        if (!all.empty()) {
            if (auto* cdx = dynamic_cast<CdxFile*>(&all.front()->tag().file())) {
                std::vector<std::string> found = cdx->faults();
                faults.insert(faults.end(), found.begin(), found.end());
            }
            ours = written_by_us(*all.front());
        } else if (!is_ntx(a[1])) {
            // A compound file without tags: its check says so.
            try {
                if (auto cdx = CdxFile::open(orders.index_path(kvtool::arg_cp(a[1])), true, true)) {
                    std::vector<std::string> found = cdx->faults();
                    faults.insert(faults.end(), found.begin(), found.end());
                }
            } catch (const IndexError& e) {
                faults.push_back(e.what());
            }
        }
        for (Order* o : all) {
            if (!o->usable()) {
                faults.push_back(o->error());
                continue;
            }
            check_entries(table, *o, ours, faults);
        }
    }
    if (faults.empty()) {
        std::cout << "ok\n";
        return 0;
    }
    for (const std::string& f : faults) std::cout << kv::cp1252_to_utf8(kv::names_to_cp1252(f)) << "\n";
    return 1;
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
