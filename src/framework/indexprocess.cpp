/*
 * Builds index files behind a progress window, for one table (PROCESSINDEX) or for a whole table
 * list (INDEXPROCESS). prepare completes the names, deletes the old index files and opens the
 * table exclusively, or takes an open server as it is; CREATENTX or CREATECDX then runs
 * create_tags over the tags. They share server_, own_server_, driver_, cdx_file_ and tags_, so a
 * build needs a prepare that succeeded. During the build the engine calls DISPLAY to move the
 * slider. List entries are read by position: table, driver, and at index 3 the indexes, each with
 * its file at index 4.
 */
#include "framework/indexprocess.h"

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "forms/fwfunctions.h"
#include "platform/gui/application.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/keyexpr.h"
#include "platform/xbase/order.h"

namespace kv {

namespace {

void register_index_process_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("PROCESSINDEX", "PROCESSBAR");
        define_class("INDEXPROCESS", "PROCESSBAR");
    });
}

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool has_separator(const std::string& s) { return s.find_first_of("\\/") != std::string::npos; }

// An empty folder stays empty, because adding a separator would turn it into the root folder.
std::string with_separator(const std::string& folder) {
    if (folder.empty() || is_separator(folder.back())) return folder;
    return folder + "/";
}

// The length is tested first, as the subtraction would wrap round for a text shorter than the
// tail.
bool ends_with_nocase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && UPPER(s.substr(s.size() - tail.size())) == UPPER(tail);
}

// Reading past the end gives NIL, so shorter entries of a list need no checks of their own.
Usual element(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
std::string text_of(const Usual& v) { return v.is_symbol() ? v.symbol().name() : v.str(); }


// Opens a table exclusively; an open failure is answered here (a default
// result), so that the caller's own box is the only one.
std::shared_ptr<DBSERVER> open_exclusive(const std::string& file, const std::string& driver) {
    const ErrorHandler previous = error_handler();
    // Only open errors are answered here. Others go to the handler that was installed before, and
    // without one they get the default if the error allows it, or are thrown as unhandled.
    set_error_handler([previous](const ErrorPtr& e) -> Usual {
        if (e && e->GENCODE == EG_OPEN) return Usual(false);
        if (previous) return previous(e);
        if (e && e->CANDEFAULT) return Usual(false);
        throw UnhandledError(e);
    });
    std::shared_ptr<DBSERVER> s;
    try {
        // Neither shared nor read-only. An empty driver is passed as NIL.
        s = std::make_shared<DBSERVER>(Usual(file), Usual(false), Usual(false),
                                       driver.empty() ? Usual() : Usual(driver));
    } catch (...) {
        // The earlier handler has to be put back on this way out too, or it would stay replaced
        // after an exception.
        set_error_handler(previous);
        throw;
    }
    set_error_handler(previous);
    return s;
}

// A condition text as a block over the server's current record, compiled
// with the table engine's expression functions.
Usual condition_block(const std::string& text, const std::shared_ptr<DBSERVER>& server) {
    // The text is parsed once; the block shares the expression and evaluates it for each record.
    std::shared_ptr<xbase::KeyExpr> expr;
    try {
        expr = xbase::KeyExpr::parse(text);
    } catch (const xbase::KeyExprError&) {
        return Usual();   // the engine reports it when it gets the text
    }
    // Held weakly because the block is handed back to this same server as its order condition, and
    // a strong reference could keep the server alive through itself.
    std::weak_ptr<DBSERVER> weak = server;
    return Usual(CodeBlock([expr, weak](const Array&) -> Usual {
        auto s = weak.lock();
        // Once the server is gone, no record meets the condition.
        if (!s) return Usual(false);
        xbase::RawRecord rec(s->table());
        rec.set(s->table().record(), static_cast<uint32_t>(s->RECNO()));
        return expr->eval(rec);
    }));
}

} // namespace

void index_deletion_box(WINDOW* owner, const std::string& name, int error_number) {
    FRAMEWORKERRORBOX(owner, FRAMEWORKMESSAGE(22) + name + "\r\n" + FRAMEWORKMESSAGE(23) + std::to_string(error_number),
                      Usual(false));
}

// Relative names are taken from the current folder and "." and ".." are resolved: in /data,
// "idx/../A.DBF" becomes /data/A.DBF.
std::string complete_path(const std::string& path) {
    fs::path p = native_path(path);
    std::error_code ec;
    if (p.is_relative()) p = fs::current_path(ec) / p;
    // Folders and files that exist keep the spelling they have on disk.
    return utf8_to_cp1252(resolve_native(p.lexically_normal()).string());
}

// An empty path or a file that is not there counts as success, so callers need not check first. On
// failure error_number is never 0.
bool delete_if_exists(const std::string& path, int& error_number) {
    error_number = 0;
    if (path.empty()) return true;
    const fs::path p = resolve_native(native_path(path));
    std::error_code ec;
    if (!fs::exists(p, ec)) return true;
    if (fs::remove(p, ec) && !ec) return true;
    // EACCES stands in when remove fails without giving a code.
    error_number = ec ? ec.value() : EACCES;
    return false;
}

// A name without an extension is taken as a .DBF.
void close_tables_of(const std::vector<std::string>& tables) {
    std::vector<fs::path> paths;
    for (const auto& t : tables) {
        std::string name = t;
        if (path_ext(name).empty()) name += ".DBF";
        paths.push_back(resolve_native(native_path(complete_path(name))));
    }
    for (DBSERVER* s : DBSERVER::open_servers()) {
        std::error_code ec;
        for (const auto& p : paths)
            if (fs::equivalent(s->table().path(), p, ec)) {
                s->CLOSE();
                break;
            }
    }
}

namespace {
// An entry of another shape gives an empty list, so the walks below pass over it; index_entry does
// the same for a single index.
Array index_list_of(const Usual& entry) {
    const Usual l = entry.is_array() ? element(*entry.array(), 3) : Usual();
    return l.is_array() ? *l.array() : Array();
}
Array index_entry(const Array& indexes, std::size_t j) {
    return j < indexes.size() && indexes[j].is_array() ? *indexes[j].array() : Array();
}
} // namespace

bool for_each_listed_index_file(const Array& list,
                                const std::function<bool(std::size_t, const std::string&, const std::string&)>& fn) {
    std::string last;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Array indexes = index_list_of(list[i]);
        for (std::size_t j = 0; j < indexes.size(); ++j) {
            const Array ie = index_entry(indexes, j);
            const std::string file = text_of(element(ie, 4));
            // Tags of one file follow each other, so repeats are skipped: A, A, B reports A and B.
            // The last index of a table is reported even as a repeat, so A, A reports A twice; for
            // the deletion the second call finds no file and succeeds.
            if (file == last && j + 1 != indexes.size()) continue;
            last = file;
            if (!fn(i + 1, file, text_of(element(ie, 5)))) return false;
        }
    }
    return true;
}

// Gathers neighbouring indexes with the same file into one call: A, A, B gives A with two tags,
// then B with one. Only neighbours are joined, so A, B, A makes three calls.
bool for_each_index_run(const Array& list,
                        const std::function<bool(const Array&, const std::string&, const Array&)>& fn) {
    for (const Usual& entry : list) {
        if (!entry.is_array()) continue;
        const Array indexes = index_list_of(entry);
        Array tags;
        for (std::size_t j = 0; j < indexes.size(); ++j) {
            const Array ie = index_entry(indexes, j);
            const std::string file = text_of(element(ie, 4));
            // Each tag is a new array of the first four elements, so the names and flags that the
            // build writes into it do not reach the table list.
            tags.push_back(Usual(Array{element(ie, 0), element(ie, 1), element(ie, 2), element(ie, 3)}));
            // Looks one index ahead and goes on collecting while the file stays the same; the last
            // index always closes its run.
            if (j + 1 != indexes.size() && text_of(element(index_entry(indexes, j + 1), 4)) == file) continue;
            if (!fn(*entry.array(), file, tags)) return false;
            tags.clear();
        }
    }
    return true;
}

// ---- the shared build

IndexBuildWindow::IndexBuildWindow(const Usual& app, const Usual& owner) : PROCESSBAR(app, owner) {
    register_index_process_classes();
}

// FALSE means that an error box has been shown and nothing may be built.
bool IndexBuildWindow::prepare(const Usual& driver, const Usual& table, const Usual& index, const Usual& tags) {
    // The caller's array is used directly, so completed names and upper-case flags are written
    // into the caller's tags.
    tags_ = tags.is_array() ? tags.array() : std::make_shared<Array>();
    // The name is trimmed and upper-cased because the choice of index kind searches it for "NTX";
    // a blank one stands for the default driver.
    driver_ = driver.is_string() && !ALLTRIM(driver.str()).empty() ? UPPER(ALLTRIM(driver.str())) : RDDSETDEFAULT();
    cdx_file_.clear();
    if (auto s = table.as<DBSERVER>()) {
        // A server handed in is used as it stands: no names, no deletions, left open.
        server_ = s;
        // Tells create_tags to put the record pointer back at the end instead of closing the
        // table.
        own_server_ = false;
        driver_ = s->RDDNAME();
        MAXVALUE(Usual(s->LASTREC()));
        return true;
    }
    server_.reset();
    own_server_ = true;
    std::string file = text_of(table);
    if (path_ext(file).empty()) file += ".DBF";
    file = complete_path(file);
    const std::string folder = path_folder(file), base = path_stem(file);
    const std::string index_arg = ALLTRIM(text_of(index));
    int error_number = 0;
    // NTX drivers keep one file per tag, so each tag needs a name and a deletion; any other driver
    // gets a single file for all tags.
    if (UPPER(driver_).find("NTX") != std::string::npos) {
        // An index file named as the folder (as the dictionary hands it) stands for its folder.
        std::string ntx_folder = index_arg.empty()                       ? folder
                                 : ends_with_nocase(index_arg, ".NTX") ? path_folder(index_arg)
                                                                         : with_separator(index_arg);
        // "DATA/A.NTX" and "DATA" both give the folder DATA, and an empty result falls back to the
        // table's own folder.
        ntx_folder = with_separator(complete_path(ntx_folder.empty() ? folder : ntx_folder));
        for (Usual& tag : *tags_) {
            if (!tag.is_array() || tag.array()->empty()) continue;
            Array& t = *tag.array();
            std::string name = text_of(t[0]);
            // A tag named CUST with the folder /data/ becomes /data/CUST.NTX; a name that brings
            // its own folder keeps it.
            if (!has_separator(name)) name = ntx_folder + name;
            if (name.find('.') == std::string::npos || path_ext(name).empty()) name += ".NTX";
            name = complete_path(name);
            // Written back because create_tags takes the file name from the tag.
            t[0] = Usual(name);
            if (!delete_if_exists(name, error_number)) {
                index_deletion_box(this, name, error_number);
                return false;
            }
        }
    } else {
        // Without an index argument, /data/CUST.DBF gets /data/CUST.CDX.
        cdx_file_ = complete_path(index_arg.empty() ? folder + base + ".CDX" : index_arg);
        if (!delete_if_exists(cdx_file_, error_number)) {
            index_deletion_box(this, cdx_file_, error_number);
            return false;
        }
    }
    // Opened only after the deletions, so the open cannot pick up an old index file of the same
    // name.
    auto s = open_exclusive(file, driver.is_string() ? ALLTRIM(driver.str()) : std::string());
    // A failed open may still leave a server object, hence the test of USED as well.
    if (!s || !s->USED()) {
        FRAMEWORKERRORBOX(this, FRAMEWORKMESSAGE(25) + base + ".DBF", Usual(false));
        return false;
    }
    // Stored only now, so after a failed prepare server_ is null and create_tags returns at once.
    server_ = s;
    MAXVALUE(Usual(s->LASTREC()));
    return true;
}

bool IndexBuildWindow::build() {
    return UPPER(driver_).find("NTX") != std::string::npos ? CREATENTX() : CREATECDX();
}

bool IndexBuildWindow::CREATECDX() { return create_tags(false); }
bool IndexBuildWindow::CREATENTX() { return create_tags(true); }

// Builds the tags one after another on the same server. Without a server or tags there is nothing
// to do, which counts as success.
bool IndexBuildWindow::create_tags(bool ntx) {
    if (!server_ || !tags_) return true;
    const std::size_t n = tags_->size();
    // A server handed in is left where it stood.
    const long recno = server_->RECNO();
    PROCESSSTEP(Usual(0));
    // Aims at about twenty slider steps: 1000 records give 50, and fewer than 20 records give 0.
    const long interval = server_->RECCOUNT() / 20;
    CAPTION(ntx ? std::string("Create index...") : "Create " + path_file(cdx_file_) + "...");
    // The engine receives this block, so it holds the window weakly; if the window is gone, the
    // block just answers TRUE.
    std::weak_ptr<Object> weak = weak_from_this();
    const Usual display(CodeBlock([weak](const Array& a) -> Usual {
        if (auto self = std::dynamic_pointer_cast<IndexBuildWindow>(weak.lock()))
            return Usual(self->DISPLAY(a.empty() ? Usual() : a[0]));
        return Usual(true);
    }));
    for (std::size_t i = 0; i < n; ++i) {
        Usual& entry = (*tags_)[i];
        if (!entry.is_array()) continue;
        Array& tag = *entry.array();
        // Order 0 is the natural record order, so the tag built before does not govern how records
        // are read for this one.
        server_->SETORDER(Usual(0));
        std::string flags;
        if (tag.size() >= 3) {
            // Flags may be combined and in either case: "du" is stored as "DU" and gives a
            // descending, unique index.
            flags = UPPER(text_of(tag[2]));
            tag[2] = Usual(flags);
        }
        const bool descending = flags.find('D') != std::string::npos;
        const bool unique = flags.find('U') != std::string::npos;
        Usual condition;
        std::string condition_text;
        // A condition is read only from a tag of exactly four elements. A block is used as it is,
        // a text is compiled first.
        if (tag.size() == 4 && !tag[3].empty()) {
            if (tag[3].is_block()) condition = tag[3];
            else {
                condition_text = text_of(tag[3]);
                condition = condition_block(condition_text, server_);
            }
        }
        std::string name = text_of(element(tag, 0));
        // Applies to a server handed in, since prepare has already completed the names for a table
        // it opened itself.
        if (ntx && name.find('.') == std::string::npos) {
            name += server_->INDEXEXT();
            if (!tag.empty()) tag[0] = Usual(name);
        }
        const std::string counter = std::to_string(i + 1) + "/" + std::to_string(n) + ":  ";
        MESSAGE(ntx ? "Indexing file " + counter + path_file(name) : "Indexing Tag " + counter + name);
        // A condition text the engine's functions cannot read goes to the engine as text, which reports it.
        const Usual for_text = condition.is_nil() && !condition_text.empty() ? Usual(condition_text) : Usual();
        // For NTX it is set only when there is a condition, be it block or text; for CDX it is
        // always TRUE.
        const Usual additive = ntx ? (condition.is_nil() && condition_text.empty() ? Usual() : Usual(true)) : Usual(true);
        server_->SETORDERCONDITION(for_text, condition, Usual(), Usual(), display, Usual(interval), Usual(), Usual(),
                                   Usual(), Usual(), Usual(descending), additive);
        const Usual key = element(tag, 1);
        // NTX writes a file for each tag, while CREATEORDER puts the tag into the common file.
        // With a server handed in, cdx_file_ is empty and NIL goes to the engine instead.
        if (ntx) server_->CREATEINDEX(Usual(name), key, Usual(), Usual(unique));
        else server_->CREATEORDER(Usual(name), cdx_file_.empty() ? Usual() : Usual(cdx_file_), key, Usual(),
                                  Usual(unique));
        server_->COMMIT();
        CLEARSLIDER();
    }
    // A table opened by prepare is closed again; a server handed in goes back to the record it
    // stood on.
    if (own_server_) server_->CLOSE();
    else server_->GOTO(recno);
    return true;
}

// Answers TRUE in every case, so the display does not ask the engine to stop. Without a record
// number the server's own position is shown.
bool IndexBuildWindow::DISPLAY(const Usual& recno) {
    ++display_count_;
    // The engine names the record it has reached; it reads in blocks and does not move the server.
    SHOWSLIDER(recno.is_number() ? recno.num() : (server_ ? double(server_->RECNO()) : 0.0));
    return true;
}

// ---- one index file

namespace {
// The application is found as the owner of the owning window; with any other owner the result is
// NIL.
Usual application_of_owner(const Usual& owner) {
    if (auto w = owner.as<WINDOW>())
        if (auto app = std::dynamic_pointer_cast<APPLICATION>(w->OWNER())) return Usual(ObjectPtr(app));
    return Usual();
}
} // namespace

PROCESSINDEX::PROCESSINDEX(const Usual& owner, const Usual& driver, const Usual& table, const Usual& index,
                           const Usual& tags)
    : IndexBuildWindow(application_of_owner(owner), owner) {
    PROCESSMODAL(true);
    if (!prepare(driver, table, index, tags)) {
        // A failed prepare ends the dialog in the constructor, and no process function is set.
        ENDDIALOG(0);
        return;
    }
    // The block captures nothing and takes the window from its first argument, so the window does
    // not hold a reference to itself.
    PROCESSFUNC(Usual(CodeBlock([](const Array& a) -> Usual {
        auto self = a.empty() ? nullptr : a[0].as<IndexBuildWindow>();
        return self ? Usual(self->driver().find("NTX") != std::string::npos ? self->CREATENTX() : self->CREATECDX())
                    : Usual(false);
    })));
}

// ---- every index file of a table list

INDEXPROCESS::INDEXPROCESS(const Usual& table_list)
    : IndexBuildWindow(Usual(), Usual(FRAMEWINDOWOBJECT())),
      table_list_(table_list.is_array() ? table_list.array() : std::make_shared<Array>()) {}

// After a failed prepare the build is skipped, but the object is returned as usual and the caller
// is not told.
INDEXPROCESS& INDEXPROCESS::MAKEINDEXALL(const Usual& driver, const Usual& table, const Usual& index,
                                         const Usual& tags) {
    if (prepare(driver, table, index, tags)) build();
    return *this;
}

// Works in two passes: all listed index files are deleted first, then the missing ones are built.
// An empty list gives FALSE.
Usual INDEXPROCESS::RUNPROCESS() {
    const Array& list = *table_list_;
    if (list.empty()) return Usual(false);
    // Only the listed tables are closed; the tables of other windows stay open.
    std::vector<std::string> tables;
    for (const Usual& entry : list)
        if (entry.is_array()) tables.push_back(text_of(element(*entry.array(), 0)));
    // Has to come before both passes, since prepare opens each table exclusively and that fails
    // while the table is open elsewhere.
    close_tables_of(tables);
    // During the deletions the slider counts tables; later prepare sets the maximum to the record
    // count of each table.
    MAXVALUE(Usual(static_cast<long>(list.size())));
    PROCESSSTEP(Usual(1));
    CAPTION("Create Indexfiles...");

    const bool deleted = for_each_listed_index_file(list, [this](std::size_t i, const std::string& file,
                                                                 const std::string& base) {
        MESSAGE("Deleting Indexfile..." + file);
        SHOWSLIDER(static_cast<double>(i));
        int error_number = 0;
        if (delete_if_exists(file, error_number)) return true;
        index_deletion_box(nullptr, base, error_number);
        return false;
    });
    // One file that cannot be deleted stops the run before anything is built; files deleted up to
    // then stay deleted.
    if (!deleted) {
        LBREAK = true;
        return Usual(false);
    }
    for_each_index_run(list, [this](const Array& e, const std::string& file, const Array& tags) {
        // A file that is already there, such as one listed in two separate runs and built in the
        // first, is not built again.
        if (!file.empty() && !file_exists(file)) MAKEINDEXALL(element(e, 1), element(e, 0), Usual(file), Usual(tags));
        // The walk goes on after a table that failed, so one bad table does not keep the others
        // from being indexed.
        return true;
    });
    return Usual(true);
}

} // namespace kv
