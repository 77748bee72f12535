/*
 * Binds a report definition to its tables and turns their records into a stream of filled bands.
 * The constructor reads the definition, opens a cursor per source, then the index orders, then
 * checks the field names; only when all this succeeds is the report valid. RPREPORT::walk runs one
 * Walk, which moves the cursors, keeps the totals and passes each band through evaluate to the
 * receiver. PRINTPREVIEW has the pages laid out first and then shows or prints them. Expressions
 * read records through Scope, and the page functions read the report that g_running points to.
 */
#include "platform/report/rpreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QApplication>

#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/script/scriptrun.h"
#include "platform/report/reportpages.h"
#include "platform/report/rppreview.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"

namespace kv {

namespace report {

const char* band_kind_name(BandKind k) {
    switch (k) {
    case BandKind::Title: return "title";
    case BandKind::PageHeader: return "pageheader";
    case BandKind::GroupHeader: return "group";
    case BandKind::Detail: return "detail";
    case BandKind::Child: return "child";
    case BandKind::GroupFooter: return "footer";
    case BandKind::Summary: return "summary";
    case BandKind::PageFooter: return "pagefooter";
    }
    return "";
}

// Field positions past this one name report variables.
constexpr int kVariableBase = 100000;

class Scope;

// One data source: its own table handle and the current record's values.
struct Cursor {
    std::string alias, path;
    xbase::DbfTable table;
    // Expressions read this copy, not the table, which lets go_blank present empty fields without
    // moving the table.
    std::vector<Usual> values;
    uint32_t recno = 0;
    std::unique_ptr<xbase::OrderList> orders;  // the index files of order relations
    std::unique_ptr<Scope> scope;

    void go(uint32_t n) {
        table.go_to(n);
        recno = n;
        values.clear();
        for (int i = 0; i < table.field_count(); ++i) values.push_back(table.get(i));
    }
    // No record (a missing related record): blank fields.
    void go_blank() {
        // One past the last record, as at end of file. Code that saves recno and later restores it
        // recognises a blank cursor by this: in a table of 5 records it is 6.
        recno = table.record_count() + 1;
        values.clear();
        for (const auto& f : table.layout()) values.push_back(xbase::DbfTable::empty_value(f.type));
    }
};

// What an expression sees from one cursor: its fields, the other cursors by
// alias, the report's variables by name.
class Scope : public xbase::KeyRecord {
public:
    // Keeps pointers to the report's own cursor and variable vectors, so a value set after binding
    // is seen by the next evaluation. Those vectors must outlive the scope.
    Scope(Cursor* own, const std::vector<std::unique_ptr<Cursor>>* all, const std::vector<Variable>* vars)
        : own_(own), all_(all), vars_(vars) {}
    int field_index(std::string_view name) const override {
        // A field of the own table hides a variable of the same name. After loading, variables are
        // only appended, so an index given out earlier still stands for the same one.
        if (own_) {
            const int i = own_->table.field_index(name);
            if (i >= 0) return i;
        }
        for (std::size_t v = 0; v < vars_->size(); ++v)
            if (UPPER((*vars_)[v].name) == UPPER(name)) return kVariableBase + static_cast<int>(v);
        return -1;
    }
    Usual field_value(int index) const override {
        if (index >= kVariableBase) return (*vars_)[static_cast<std::size_t>(index - kVariableBase)].value;
        return own_ && static_cast<std::size_t>(index) < own_->values.size() ? own_->values[static_cast<std::size_t>(index)]
                                                                             : Usual();
    }
    long recno() const override { return own_ ? static_cast<long>(own_->recno) : 0; }
    bool deleted() const override { return false; }
    const KeyRecord* alias_record(std::string_view alias) const override {
        for (const auto& c : *all_)
            if (c->alias == UPPER(alias)) return c->scope.get();
        // An empty scope rather than null: field_index gives -1 for every name there, so an
        // unknown alias is treated like an unknown field.
        return &nowhere();
    }

private:
    // An alias the report has no source for: every field of it is unknown.
    static const Scope& nowhere() {
        static const std::vector<std::unique_ptr<Cursor>> none;
        static const std::vector<Variable> no_vars;
        static const Scope s(nullptr, &none, &no_vars);
        return s;
    }
    Cursor* own_;
    const std::vector<std::unique_ptr<Cursor>>* all_;
    const std::vector<Variable>* vars_;
};

namespace {

std::string number_text(double n, const Format& f) {
    // A width pads to a fixed column: 3.5 with width 8 and 2 decimals gives four spaces and
    // "3.50". Without a width, given decimals yield the trimmed "3.50". With neither, 12.0 prints
    // as "12" and one third as "0.3333333333".
    if (f.width > 0) return STR(n, f.width, f.decimals > 0 ? f.decimals : 0);
    if (f.decimals >= 0) return ALLTRIM(STR(n, 30, f.decimals));
    if (n == std::trunc(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", n);
    return buf;
}

std::string printed(const Usual& v, const Format& f) {
    switch (v.type()) {
    case UsualType::String: return RTRIM(v.str());
    case UsualType::Number: return number_text(v.num(), f);
    case UsualType::Date: return v.date().empty() ? std::string() : DTOC(v.date());
    case UsualType::Logic: return v.logic() ? "T" : "F";
    default: return {};
    }
}

// The text a key is found by.
std::string key_text(const Usual& v) {
    // Dates use the year-first DTOS form, whatever DTOC prints. Texts lose trailing blanks, so a
    // key from a 10-character field matches the same key from a 5-character one.
    if (v.is_date()) return DTOS(v.date());
    return printed(v, Format{});
}

int compare(const Usual& a, const Usual& b) {
    if (a.type() != b.type()) return static_cast<int>(a.type()) < static_cast<int>(b.type()) ? -1 : 1;
    switch (a.type()) {
    case UsualType::String: {
        const int c = a.str().compare(b.str());
        return c < 0 ? -1 : c > 0;
    }
    case UsualType::Number: return a.num() < b.num() ? -1 : a.num() > b.num();
    case UsualType::Date: return a.date() < b.date() ? -1 : b.date() < a.date();
    case UsualType::Logic: return static_cast<int>(a.logic()) - static_cast<int>(b.logic());
    default: return 0;
    }
}

// A reader's alphabetical order: texts without regard to letter case first.
int sort_compare(const Usual& a, const Usual& b) {
    if (a.is_string() && b.is_string()) {
        // Texts equal apart from case fall through to the exact comparison, so "Adler", "ADLER"
        // and "adler" sort as ADLER, Adler, adler. Equal spellings thus lie together, which the
        // group breaks in walk_record rely on, since they compare with case.
        const int c = UPPER(a.str()).compare(UPPER(b.str()));
        if (c) return c < 0 ? -1 : 1;
    }
    return compare(a, b);
}

struct Accumulator {
    // count takes every record, values only those whose expression was not nil.
    long count = 0, values = 0;
    double sum = 0;
    Usual min, max;
    void reset() { *this = Accumulator{}; }
};

std::string aggregate_text(const ReportObject& o, const Accumulator& a) {
    switch (o.function) {
    case Aggregate::Count: return number_text(static_cast<double>(o.expr ? a.values : a.count), o.format);
    case Aggregate::Sum: return number_text(a.sum, o.format);
    case Aggregate::Min: return printed(a.min, o.format);
    case Aggregate::Max: return printed(a.max, o.format);
    case Aggregate::Average: return a.values ? number_text(a.sum / static_cast<double>(a.values), o.format) : "";
    }
    return {};
}

// The report whose expressions run now: the page functions read its page.
thread_local const RPREPORT* g_running = nullptr;

// Sets g_running for its lifetime and puts back the earlier report afterwards, also when an
// expression throws. Nesting works: run holds one and each evaluate inside it another.
struct Walking {
    const RPREPORT* before;
    explicit Walking(const RPREPORT* r) : before(g_running) { g_running = r; }
    ~Walking() { g_running = before; }
};

} // namespace

// Running totals, each with the group level whose start resets it.
struct Totals {
    // Both are negative, so the test level >= l at a group start cannot reach them; group levels
    // count from 0.
    static constexpr long kReport = -1, kPage = -2;
    // Keyed by the address of the object in the definition, so the definition must not be changed
    // while a walk's totals are in use.
    std::map<const ReportObject*, Accumulator> acc;
    std::map<const ReportObject*, long> reset_level;
};

} // namespace report

using namespace report;

namespace {
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
std::string text_of(const Usual& v) { return v.is_symbol() ? v.symbol().name() : v.str(); }
} // namespace

RPREPORT::RPREPORT(ObjectPtr owner, const std::string& path, const Usual&, const Usual& alias_map)
    : owner_(owner), path_(path) {
    std::string reason;
    auto d = read_report_file(path, &reason);
    if (!d) {
        refuse("Die Reportdatei " + path + " kann nicht gelesen werden.\r\n(" + reason + ")");
        return;
    }
    def_ = std::move(*d);
    variables_ = def_.variables;
    valid_ = bind(alias_map);
}

RPREPORT::~RPREPORT() { CLOSE(); }

void RPREPORT::refuse(const std::string& text) {
    auto owner = std::dynamic_pointer_cast<WINDOW>(owner_.lock());
    message_box(owner.get(), "Report", text, MB_OK | MB_ICONEXCLAMATION);
}

// Makes one cursor per source in the same order, which lets later code pair cursors_[i] with
// def_.sources[i]; the first is the primary one. Any failure closes the report and returns false
// after one box.
bool RPREPORT::bind(const Usual& alias_map) {
    // alias_map holds pairs {alias, path}; elements of another shape are passed over, and the
    // first pair for an alias wins.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (alias_map.is_array())
        for (const Usual& p : *alias_map.array())
            if (p.is_array() && p.array()->size() >= 2)
                pairs.emplace_back(UPPER(ALLTRIM(text_of((*p.array())[0]))), text_of((*p.array())[1]));
    alias_pairs_ = pairs;
    const std::string folder = path_folder(program_path(fs::absolute(resolve_path(path_))));
    for (const Source& s : def_.sources) {
        auto c = std::make_unique<Cursor>();
        c->alias = s.alias;
        c->path = s.path;
        bool mapped = false;
        for (const auto& [alias, p] : pairs)
            if (alias == s.alias) { c->path = p; mapped = true; break; }
        // A stored relative path is taken from the report's folder.
        if (!mapped && !c->path.empty() && native_path(c->path).is_relative()) c->path = folder + c->path;
        if (path_ext(c->path).empty()) c->path += ".DBF";
        cursors_.push_back(std::move(c));
    }
    for (auto& c : cursors_) c->scope = std::make_unique<Scope>(c.get(), &cursors_, &variables_);

    // The engine reports its own errors: one box per report, naming the table.
    ErrorHandler before = error_handler();
    std::string engine_error;
    // Takes the place of the program's handler while the tables are opened and keeps the engine's
    // text for the box. The program's handler is set back before that box appears and again after
    // the loop, so every normal way out restores it.
    set_error_handler([&](const ErrorPtr& e) {
        engine_error = e->DESCRIPTION;
        return Usual(false);
    });
    bool ok = true;
    for (auto& c : cursors_) {
        if (!ok) break;
        xbase::OpenOptions o;
        o.shared = true;
        o.read_only = true;
        o.driver = "DBFCDX";
        engine_error.clear();
        bool open = c->table.open(resolve_path(c->path), o);
        if (!open) {
            o.driver = "DBFNTX";  // the predecessor's tables with their DBT memo
            open = c->table.open(resolve_path(c->path), o);
        }
        if (!open) {
            set_error_handler(before);
            refuse("Die Tabelle " + c->path + " (Alias " + c->alias + ") kann nicht geöffnet werden."_cp +
                   (engine_error.empty() ? std::string() : "\r\n(" + engine_error + ")"));
            ok = false;
            break;
        }
        c->go_blank();
    }
    set_error_handler(before);
    if (ok) ok = open_orders();
    ok = ok && check_fields();
    if (!ok) CLOSE();
    return ok;
}

// A relation through an order seeks its child in a tag of the child's index
// file: the child table's own compound index unless the report names another.
// A missing file or tag gives one box naming it.
bool RPREPORT::open_orders() {
    // One entry per relation; null stays where the relation names no order and makes the walk look
    // keys up in a map instead.
    relation_orders_.assign(def_.relations.size(), nullptr);
    std::string failure;
    for (std::size_t i = 0; i < def_.relations.size(); ++i) {
        const Relation& r = def_.relations[i];
        if (r.order.empty()) continue;
        Cursor* c = nullptr;
        for (auto& x : cursors_)
            if (x->alias == r.child) c = x.get();
        if (!c->orders) c->orders = std::make_unique<xbase::OrderList>(c->table);
        const fs::path table = resolve_path(c->path);
        // Example: for C:\D\POS.DBF the default is C:\D\POS without extension. A relative index
        // name is taken from the table's folder, while a relative table path is taken from the
        // report's.
        std::string file = r.index.empty() ? program_path(table.parent_path() / table.stem()) : r.index;
        if (!r.index.empty() && native_path(file).is_relative()) file = path_folder(program_path(table)) + file;
        std::string error;
        ErrorHandler outer = error_handler();
        set_error_handler([&](const ErrorPtr& e) {
            error = e->DESCRIPTION;
            return Usual(false);
        });
        const bool opened = c->orders->set_index(file);
        xbase::Order* o = opened ? c->orders->order(Usual(r.order)) : nullptr;
        if (o && !o->usable()) {
            error = o->error();
            o = nullptr;
        }
        c->orders->set_order(Usual(0.0));  // the walk moves by record number
        set_error_handler(outer);
        if (!opened) {
            failure = "Die Indexdatei " + file + " (Alias " + r.child + ") kann nicht geöffnet werden."_cp +
                      (error.empty() ? std::string() : "\r\n(" + error + ")");
        } else if (!o) {
            failure = "Die Indexdatei " + file + " (Alias " + r.child + ") hat keine Ordnung " + r.order + "." +
                      (error.empty() ? std::string() : "\r\n(" + error + ")");
        }
        if (!failure.empty()) {
            refuse(failure);
            return false;
        }
        relation_orders_[i] = o;
    }
    return true;
}

// Every field an expression names must be in its table (or be a variable):
// a misspelt field fails the report when it is loaded, not halfway through printing.
bool RPREPORT::check_fields() {
    Scope none(nullptr, &cursors_, &variables_);
    // Expressions other than source filters and child keys run against the primary source; a
    // related table's fields are reached by alias from there. The checks below use the same scopes
    // as the walk.
    const Scope& prim = cursors_.empty() ? none : *cursors_.front()->scope;
    auto scope_of = [&](const std::string& alias) -> const Scope& {
        for (auto& c : cursors_)
            if (c->alias == alias) return *c->scope;
        return none;
    };
    auto check = [](const xbase::KeyExprPtr& e, const Scope& s) {
        if (e) e->check_fields(s);
    };
    auto check_band = [&](const Band& b) {
        check(b.print_when, prim);
        for (const ReportObject& o : b.objects) check(o.expr, prim);
    };
    try {
        for (std::size_t i = 0; i < def_.sources.size(); ++i) check(def_.sources[i].filter, *cursors_[i]->scope);
        for (const Relation& r : def_.relations) {
            check(r.parent_key, prim);
            check(r.child_key, scope_of(r.child));
            check_band(r.band);
        }
        for (const SortKey& k : def_.sort) check(k.expr, prim);
        for (const Group& g : def_.groups) {
            check(g.expr, prim);
            check_band(g.header);
            check_band(g.footer);
        }
        for (const Band* b : {&def_.title, &def_.page_header, &def_.detail, &def_.summary, &def_.page_footer})
            check_band(*b);
    } catch (const xbase::KeyExprError& e) {
        refuse("Die Reportdatei " + path_ + " kann nicht gelesen werden.\r\n(" + e.message + ")");
        return false;
    }
    return true;
}

void RPREPORT::SETVARIABLEVALUE(const std::string& name, const Usual& value) {
    if (std::none_of(variables_set_.begin(), variables_set_.end(), [&](const std::string& n) { return UPPER(n) == UPPER(name); }))
        variables_set_.push_back(name);
    for (Variable& v : variables_)
        if (UPPER(v.name) == UPPER(name)) { v.value = value; return; }
    // A name the report does not declare becomes a new variable; a filter set afterwards can use
    // it.
    variables_.push_back(Variable{name, value});
}

// A blank text removes the filter. A text that does not parse or names an unknown field makes the
// report not valid, and a later correct text does not bring it back; the box comes only if the
// report was valid until then.
const std::string& RPREPORT::FILTEREXPRESSION(const std::string& expr) {
    filter_text_ = expr;
    filter_.reset();
    if (ALLTRIM(expr).empty()) return filter_text_;
    try {
        filter_ = xbase::KeyExpr::parse(expr);
        if (!cursors_.empty()) filter_->check_fields(*cursors_.front()->scope);
    } catch (const xbase::KeyExprError& e) {
        if (valid_) refuse("Der Filter des Reports " + path_ + " ist fehlerhaft.\r\n(" + e.message + ")");
        valid_ = false;
    }
    return filter_text_;
}

namespace {

// The preview is shown where someone can see it or a script drives it.
bool preview_visible() {
    // A script drives the preview even on a platform without a display, so the platform test
    // applies only when no script is named.
    const char* script = std::getenv("KORVAN_SCRIPT");
    if (script && *script) return QApplication::instance() != nullptr;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

std::string logic_text(bool b) { return b ? "TRUE" : "FALSE"; }

} // namespace

bool RPREPORT::PRINTPREVIEW(const std::string& job_name, const std::string& print_file, const std::string& caption,
                            const std::string& wait_text, bool flag) {
    ReportPages pages;
    std::string reason;
    // Laid out in full before anything is shown, so a failing expression gives one box and no
    // half-printed report.
    bool ok = valid_ && lay_out(*this, pages, &reason);
    if (valid_ && !ok) refuse("Der Report " + path_ + " kann nicht gedruckt werden.\r\n(" + reason + ")");
    if (ok) {
        if (preview_visible()) {
            auto owner = std::dynamic_pointer_cast<WINDOW>(owner_.lock());
            // The dialog refers to the local pages, so it is shown and destroyed within this
            // block. The result stays true whatever is done in the preview.
            auto preview = std::make_shared<RPPREVIEW>(owner, pages, job_name, print_file, caption, wait_text);
            preview->SHOW();
            preview->DESTROY();
        } else {
            PRINTER printer(job_name);
            const char* pdf = std::getenv("KORVAN_PRINTPDF");
            if (!(pdf && *pdf)) {
                const std::string dir = runtime().default_dir.empty() ? program_path(fs::current_path()) : runtime().default_dir;
                printer.set_pdf_file((native_path(dir) / native_path(job_name + ".pdf")).string());
            }
            ok = print_pages(printer, pages);
        }
    }
    // The block is appended whether or not the report could be laid out, and a line with a single
    // dot ends it. Variables appear in the order they were first set, each with its latest value.
    if (const char* log = std::getenv("KORVAN_REPORTLOG"); log && *log) {
        std::string block = "report " + cp1252_to_utf8(path_) + "\n";
        for (const auto& [alias, p] : alias_pairs_) block += "alias " + cp1252_to_utf8(alias) + " " + cp1252_to_utf8(p) + "\n";
        for (const std::string& name : variables_set_)
            for (const Variable& v : variables_)
                if (UPPER(v.name) == UPPER(name))
                    block += "var " + cp1252_to_utf8(name) + " " + (v.value.is_nil() ? std::string("nil") : snap_quoted(printed(v.value, Format{}))) + "\n";
        if (startrec_ > 0) block += "startrec " + std::to_string(startrec_) + "\n";
        if (!filter_text_.empty()) block += "filter " + snap_quoted(filter_text_) + "\n";
        block += "preview " + snap_quoted(job_name) + " " + snap_quoted(print_file) + " " + snap_quoted(caption) + " " +
                 snap_quoted(wait_text) + " " + logic_text(flag) + "\n";
        block += "pages " + std::to_string(pages.pages.size()) + "\n.\n";
        if (std::FILE* f = std::fopen(log, "ab")) {
            std::fwrite(block.data(), 1, block.size(), f);
            std::fclose(f);
        }
    }
    return ok;
}

void RPREPORT::CLOSE() {
    for (auto& c : cursors_) {
        // The order list was built on the table, so it goes first.
        c->orders.reset();
        c->table.close();
    }
    cursors_.clear();
    // These point into the order lists just released. def_ stays, so NAMELIST and DATEINAME still
    // answer after CLOSE.
    relation_orders_.clear();
    valid_ = false;
}

Array RPREPORT::NAMELIST() const {
    Array out;
    for (const Source& s : def_.sources) out.emplace_back(Usual(s.alias));
    return out;
}

std::string RPREPORT::DATEINAME() const {
    return def_.sources.empty() ? std::string("Abbruch") : def_.sources.front().alias;
}

// One walk of the report: the records in group and sort order, the bands
// they produce, the relations' child records and the running totals. An
// expression that fails on the data throws xbase::KeyExprError.
class RPREPORT::Walk {
public:
    Walk(RPREPORT& report, const std::function<void(const BandOut&)>& receive)
        : r_(report), def_(report.def_), receive_(receive), empty_scope_(nullptr, &report.cursors_, &report.variables_),
          prim_(report.cursors_.empty() ? nullptr : report.cursors_.front().get()),
          scope_(prim_ ? *prim_->scope : empty_scope_), levels_(def_.groups.size()) {}

    void run() {
        // New totals for each walk; they stay with the report afterwards, so evaluate can still
        // fill bands with them.
        r_.totals_ = std::make_unique<Totals>();
        t_ = r_.totals_.get();
        collect_totals();
        Walking walking(&r_);
        const std::vector<uint32_t> walk = records_to_walk();
        // Finding the records has moved the cursors, so they are set again: on the first record
        // for the title, or with blank primary fields if none passed.
        if (prim_) prim_->go_blank();
        if (!walk.empty()) go(walk.front());
        produce(def_.title, BandKind::Title, 0);
        current_.assign(levels_, Usual());
        for (std::size_t w = 0; w < walk.size(); ++w) walk_record(walk, w);
        // The last groups end with the data, not with a change of value; they close innermost
        // first, while the cursor is still on the last record, which the summary sees too.
        if (!walk.empty())
            for (std::size_t l = levels_; l-- > 0;) produce(def_.groups[l].footer, BandKind::GroupFooter, static_cast<long>(l + 1));
        produce(def_.summary, BandKind::Summary, 0);
    }

private:
    std::pair<Cursor*, const Source*> source_of(const std::string& alias) const {
        for (std::size_t i = 0; i < r_.cursors_.size(); ++i)
            if (r_.cursors_[i]->alias == alias) return {r_.cursors_[i].get(), &def_.sources[i]};
        return {nullptr, nullptr};
    }

    // Child records of a relation whose key equals the parent's: sought in
    // the relation's order, or found in a map of the child's keys built once.
    std::vector<uint32_t> children(const Relation& r) {
        // The position of r in def_.relations is its index into relation_orders_, so r must be a
        // reference into that vector and never a copy.
        if (xbase::Order* o = r_.relation_orders_[static_cast<std::size_t>(&r - def_.relations.data())])
            return children_in_order(r, *o);
        return children_by_key(r);
    }

    // Seeks the first entry for the parent's value and follows the order while entries start with
    // that key; a key shorter than the stored one matches as a prefix, as "12" does "1201".
    std::vector<uint32_t> children_in_order(const Relation& r, xbase::Order& o) {
        auto [child, src] = source_of(r.child);
        std::vector<uint32_t> out;
        const Usual value = r.parent_key->eval(scope_);
        std::string key;
        if (!o.value_key(value, key))
            throw xbase::KeyExprError("Typfehler in der Verknüpfung mit "_cp + r.child + " (Ordnung " + r.order + ")");
        // The filter needs the child's fields, so the loop moves its cursor; the place is kept
        // here and restored at the end, blank if it was blank.
        const uint32_t here = child->recno;
        try {
            xbase::IndexEntry e, next;
            bool ok = o.t_seek(key, e);
            while (ok && e.key.compare(0, key.size(), key) == 0) {
                child->go(e.recno);
                const bool keep = !child->table.deleted() && (!src->filter || src->filter->eval_logic(*child->scope));
                if (keep) out.push_back(e.recno);
                ok = o.t_next(e, next);
                e = next;
            }
        } catch (const xbase::IndexError& x) {
            throw xbase::KeyExprError(std::string("Indexfehler bei ") + r.child + ": " + x.what());
        }
        if (here > child->table.record_count()) child->go_blank();
        else child->go(here);
        return out;
    }

    std::vector<uint32_t> children_by_key(const Relation& r) {
        auto [child, src] = source_of(r.child);
        // The first call for a relation reads the whole child table once; later parents cost one
        // map lookup. That first call leaves the child's cursor moved, and both callers of
        // children place it again afterwards.
        auto [at, fresh] = by_key_.try_emplace(&r);
        auto& keys = at->second;
        if (fresh) {
            const uint32_t n = child->table.record_count();
            for (uint32_t i = 1; i <= n; ++i) {
                child->go(i);
                if (child->table.deleted()) continue;
                if (src->filter && !src->filter->eval_logic(*child->scope)) continue;
                keys[key_text(r.child_key->eval(*child->scope))].push_back(i);
            }
        }
        auto it = keys.find(key_text(r.parent_key->eval(scope_)));
        return it != keys.end() ? it->second : std::vector<uint32_t>{};
    }

    // The primary record and, for each one-to-one relation, its child record.
    void go(uint32_t recno) {
        prim_->go(recno);
        // One-to-one children follow the primary record on each move; with several matches the
        // first one counts, with none the fields are blank. To-many relations are left to
        // child_section.
        for (const Relation& r : def_.relations) {
            if (r.many) continue;
            Cursor* child = source_of(r.child).first;
            const std::vector<uint32_t> found = children(r);
            if (!found.empty()) child->go(found.front());
            else child->go_blank();
        }
    }

    // Each aggregate's reset level: its group, the page or the report.
    void collect_totals() {
        // A group reset on an object outside the group bands takes the innermost group: with 3
        // groups that is level 2. With no groups it comes to -1, which is kReport.
        auto collect = [&](const Band& b, long level) {
            for (const ReportObject& o : b.objects)
                if (o.kind == ObjectKind::Aggregate)
                    t_->reset_level[&o] = o.reset == Reset::Group ? (level >= 0 ? level : static_cast<long>(levels_) - 1)
                                          : o.reset == Reset::Page ? Totals::kPage
                                                                   : Totals::kReport;
        };
        for (const Band* b : {&def_.title, &def_.page_header, &def_.detail, &def_.summary, &def_.page_footer}) collect(*b, -1);
        for (const Relation& r : def_.relations) collect(r.band, -1);
        for (std::size_t i = 0; i < levels_; ++i) {
            collect(def_.groups[i].header, static_cast<long>(i));
            collect(def_.groups[i].footer, static_cast<long>(i));
        }
    }

    // Page totals take a record after its detail is placed, so that a page
    // broken before a detail does not count it.
    void accumulate(bool page) {
        for (auto& [o, level] : t_->reset_level) {
            // Each call serves one side only: page totals when page is true, group and report
            // totals otherwise.
            if ((level == Totals::kPage) != page) continue;
            Accumulator& a = t_->acc[o];
            ++a.count;
            if (!o->expr) continue;
            const Usual v = o->expr->eval(scope_);
            if (v.is_nil()) continue;
            // A nil result counts as a record but not as a value, so it leaves the average alone.
            // Only numbers add to the sum, while minimum and maximum work for texts and dates too.
            ++a.values;
            if (v.is_number()) a.sum += v.num();
            if (a.min.is_nil() || compare(v, a.min) < 0) a.min = v;
            if (a.max.is_nil() || compare(v, a.max) > 0) a.max = v;
        }
    }

    bool produce(const Band& b, BandKind kind, long number) {
        BandOut out;
        // A band that is absent or whose print condition fails does not reach the receiver; the
        // result tells walk_record whether the detail was shown.
        if (!r_.evaluate(b, kind, number, out)) return false;
        receive_(out);
        return true;
    }

    // The child's cursor comes back where it stood: a lookup of the same
    // alias for the record's own bands still sees its record.
    void child_section(const Relation& r) {
        Cursor* child = source_of(r.child).first;
        const uint32_t here = child->recno;
        for (uint32_t c : children(r)) {
            child->go(c);
            produce(r.band, BandKind::Child, static_cast<long>(c));
        }
        if (here > child->table.record_count()) child->go_blank();
        else child->go(here);
    }

    // The records in group and sort order (ties keep the natural order),
    // from the start record on, that pass the source's and the report's filter.
    std::vector<uint32_t> records_to_walk() {
        struct Item {
            uint32_t recno;
            std::vector<Usual> keys;
        };
        std::vector<Item> items;
        if (prim_) {
            const uint32_t n = prim_->table.record_count();
            for (uint32_t i = 1; i <= n; ++i) {
                // Read alone first, so that no related records are looked up for a deleted one; go
                // then reads it with its children, whose fields the keys may name.
                prim_->go(i);
                if (prim_->table.deleted()) continue;
                go(i);
                Item it{i, {}};
                // Group values come first in the key list, then the sort keys, so records of one
                // group lie together and are sorted within it.
                for (const Group& g : def_.groups) it.keys.push_back(g.expr->eval(scope_));
                for (const SortKey& k : def_.sort) it.keys.push_back(k.expr->eval(scope_));
                items.push_back(std::move(it));
            }
        }
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            for (std::size_t k = 0; k < a.keys.size(); ++k) {
                int c = sort_compare(a.keys[k], b.keys[k]);
                if (k >= levels_ && def_.sort[k - levels_].descending) c = -c;
                if (c) return c < 0;
            }
            return false;
        });
        if (r_.startrec_ > 0) {
            // The start is found by place in the sorted list: in the order 7, 3, 9 a start of 3
            // leaves 3 and 9. Filters come later, so a record they drop can still mark the start;
            // a number not in the list leaves nothing.
            auto at = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.recno == static_cast<uint32_t>(r_.startrec_); });
            items.erase(items.begin(), at);
        }
        const Source* prim_src = prim_ ? &def_.sources.front() : nullptr;
        std::vector<uint32_t> walk;
        for (const Item& it : items) {
            go(it.recno);
            if (prim_src->filter && !prim_src->filter->eval_logic(scope_)) continue;
            if (r_.filter_ && !r_.filter_->eval_logic(scope_)) continue;
            walk.push_back(it.recno);
        }
        return walk;
    }

    // One record: the footers of the groups it ends, the headers of those it
    // starts (with their child sections), its detail and the detail's child section.
    void walk_record(const std::vector<uint32_t>& walk, std::size_t w) {
        go(walk[w]);
        std::vector<Usual> values;
        for (const Group& g : def_.groups) values.push_back(g.expr->eval(scope_));
        // first becomes the outermost level whose value changed; every level from there inwards
        // ends and starts again. With groups country and city, a new city gives 1 and touches only
        // the city group; a new country gives 0 and restarts both, even if the city value is the
        // same. The first record opens all levels.
        std::size_t first = 0;
        if (w > 0) {
            while (first < levels_ && compare(values[first], current_[first]) == 0) ++first;
            if (first < levels_) {
                go(walk[w - 1]);  // a footer shows its group's last record
                for (std::size_t l = levels_; l-- > first;)
                    produce(def_.groups[l].footer, BandKind::GroupFooter, static_cast<long>(l + 1));
                go(walk[w]);
            }
        }
        for (std::size_t l = first; l < levels_; ++l) {
            // Totals at this level or deeper are cleared only now, after the footers above have
            // printed the old group's figures and before the new header.
            for (auto& [o, level] : t_->reset_level)
                if (level >= static_cast<long>(l)) t_->acc[o].reset();
            current_[l] = values[l];
            produce(def_.groups[l].header, BandKind::GroupHeader, static_cast<long>(l + 1));
            for (const Relation& r : def_.relations)
                if (r.many && r.group == l + 1) child_section(r);
        }
        // Group and report totals take the record before its detail is produced, so such an
        // aggregate there includes it. Records whose detail is not printed are counted too.
        accumulate(false);
        // A record's child section goes with its detail.
        const bool shown = produce(def_.detail, BandKind::Detail, static_cast<long>(walk[w]));
        accumulate(true);
        for (const Relation& r : def_.relations) {
            // Group 0 means the section belongs to the detail. A detail whose print condition
            // fails takes its child section with it, while a report without a detail band still
            // gets the section.
            if (!r.many || r.group > 0 || (def_.detail.present && !shown)) continue;
            child_section(r);
        }
    }

    RPREPORT& r_;
    const Definition& def_;
    const std::function<void(const BandOut&)>& receive_;
    // scope_ is chosen from prim_ and empty_scope_, and members are built in the order of their
    // declaration, so these must stay above it.
    Scope empty_scope_;
    Cursor* prim_;
    const Scope& scope_;
    const std::size_t levels_;
    Totals* t_ = nullptr;
    std::map<const Relation*, std::map<std::string, std::vector<uint32_t>>> by_key_;
    std::vector<Usual> current_;  // per group level: the value of the group open now
};

bool RPREPORT::walk(const std::function<void(const BandOut&)>& receive, std::string* reason) {
    if (!valid_) {
        if (reason) *reason = "Der Report ist nicht bereit";
        return false;
    }
    try {
        Walk(*this, receive).run();
    } catch (const xbase::KeyExprError& e) {
        if (reason) *reason = "Fehler im Report " + path_ + ": " + e.message;
        return false;
    }
    return true;
}

// Reads the cursors where they stand and moves none of them. Walk calls it for its own bands but
// never for the page header and footer, whose texts come from a direct call.
bool RPREPORT::evaluate(const Band& b, BandKind kind, long number, BandOut& out) {
    if (!b.present || !valid_) return false;
    Walking walking(this);
    Scope none(nullptr, &cursors_, &variables_);
    const Scope& rec = cursors_.empty() ? none : *cursors_.front()->scope;
    if (b.print_when && !b.print_when->eval_logic(rec)) return false;
    out = BandOut{kind, number, &b, {}};
    for (const ReportObject& o : b.objects) {
        switch (o.kind) {
        case ObjectKind::Text: out.texts.push_back(o.text); break;
        case ObjectKind::Field:
        case ObjectKind::Memo: out.texts.push_back(printed(o.expr->eval(rec), o.format)); break;
        case ObjectKind::Aggregate:
            // An object without an entry yet gets an empty accumulator, so it prints a count or
            // sum of zero rather than failing.
            out.texts.push_back(aggregate_text(o, totals_ ? totals_->acc[&o] : Accumulator{}));
            break;
        case ObjectKind::System:
            if (o.text == "date") out.texts.push_back(DTOC(Date::today()));
            else if (o.text == "file") out.texts.push_back(path_file(path_));
            else if (page_ > 0) out.texts.push_back(std::to_string(o.text == "page" ? page_ : page_count_));
            else out.texts.push_back({});  // page numbers: known only when the pages are laid out
            break;
        // Lines and boxes add no text, so out.texts has one entry per object that has a text, in
        // their order, and is not indexed like b.objects.
        case ObjectKind::Line:
        case ObjectKind::Box: break;
        }
    }
    return true;
}

// Sets the number that PAGENO and the page objects read and starts the page totals anew; group and
// report totals run on across the break.
void RPREPORT::begin_page(int page) {
    page_ = page;
    if (totals_)
        for (auto& [o, level] : totals_->reset_level)
            if (level == Totals::kPage) totals_->acc[o].reset();
}

namespace {
// Runs while static objects are set up, so the class and the page functions become known without a
// call from elsewhere.
const bool registered = (register_report_classes(), true);
} // namespace

void register_report_classes() {
    // Page functions: the page being laid out and the page count (0 while it is not yet known).
    xbase::register_key_function("PAGENO", [](const Array&) {
        return Usual(static_cast<double>(report::g_running ? report::g_running->page() : 0));
    });
    xbase::register_key_function("PAGECOUNT", [](const Array&) {
        return Usual(static_cast<double>(report::g_running ? report::g_running->page_count() : 0));
    });
    define_class("RPREPORT")
        .factory([](const Array& a) -> ObjectPtr {
            return std::make_shared<RPREPORT>(arg(a, 0).object(), arg(a, 1).str(), arg(a, 2), arg(a, 3));
        })
        .access<RPREPORT>("ISVALID", [](RPREPORT& r, const Array&) { return Usual(r.ISVALID()); })
        .access<RPREPORT>("NAMELIST", [](RPREPORT& r, const Array&) { return Usual(r.NAMELIST()); })
        .access<RPREPORT>("DATEINAME", [](RPREPORT& r, const Array&) { return Usual(r.DATEINAME()); })
        .assign<RPREPORT>("STARTREC", [](RPREPORT& r, const Array& a) { return Usual(r.STARTREC(static_cast<long>(arg(a, 0).integer()))); })
        .assign<RPREPORT>("FILTEREXPRESSION", [](RPREPORT& r, const Array& a) { return Usual(r.FILTEREXPRESSION(arg(a, 0).str())); })
        .method<RPREPORT>("SETVARIABLEVALUE", [](RPREPORT& r, const Array& a) { r.SETVARIABLEVALUE(text_of(arg(a, 0)), arg(a, 1)); })
        .method<RPREPORT>("CLOSE", [](RPREPORT& r, const Array&) { r.CLOSE(); })
        .method<RPREPORT>("PRINTPREVIEW", [](RPREPORT& r, const Array& a) {
            // Missing arguments become nil through arg rather than reading past the array; a fifth
            // one that is no logic value counts as false.
            return Usual(r.PRINTPREVIEW(text_of(arg(a, 0)), text_of(arg(a, 1)), text_of(arg(a, 2)), text_of(arg(a, 3)),
                                        arg(a, 4).is_logic() && arg(a, 4).logic()));
        });
}

} // namespace kv
