/*
 * Turns the dictionary text into one nested list and serves all later work from it: index files
 * are created, rebuilt or packed, and tables opened by alias. The constructor does the parsing;
 * the other methods here only read the list. INDEXCHECK and PACKDBALL close the listed tables
 * before they start, and long work runs in process windows whose result is read after SHOW. A
 * failed open travels as a break to the nearest guarded scope, so the pack loop and the framework
 * hook each set one up around OPENDICSERVER.
 */
#include "framework/dictionary.h"

#include <QCoreApplication>
#include <cctype>
#include <filesystem>
#include <map>

#include "core/app.h"
#include "forms/fwfunctions.h"
#include "framework/dd_framemenu.h"
#include "framework/dlgopenerror.h"
#include "framework/frameworkhooks.h"
#include "framework/indexprocess.h"
#include "framework/processbar.h"
#include "platform/gui/application.h"
#include "platform/profile/profile.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Ends a folder with a separator so that a file name can simply be appended: "C:\daten" becomes
// "C:\daten/". A blank text or a value that is no string gives "", which leaves names without a
// folder.
std::string folder_of(const Usual& v) {
    std::string f = v.is_string() ? ALLTRIM(v.str()) : std::string();
    if (!f.empty() && !is_separator(f.back())) f += "/";
    return f;
}

// The file name after the last separator, up to its first ".".
std::string bare_name(const std::string& path) {
    const auto sep = path.find_last_of("\\/");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    return name.substr(0, name.find('.'));
}

// The text between the first "=" and the next one (or the end), trimmed.
std::string setting_value(const std::string& line) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return {};
    const auto next = line.find('=', eq + 1);
    return ALLTRIM(line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1));
}

// Gives exactly seven trimmed fields, so the constructor may index f[0] to f[6] unchecked. A short
// line such as "KUNDEN;;KUNDEN" is filled up with empty strings; text behind a seventh semicolon
// is dropped.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    while (f.size() < 7) {
        const auto semi = line.find(';', start);
        f.push_back(ALLTRIM(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    f.resize(7);
    return f;
}

// Reading past the end gives NIL, so entries with too few elements need no size check by the
// callers.
Usual element(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
std::string text_of(const Usual& v) { return v.is_symbol() ? v.symbol().name() : v.str(); }

// The frame window stands in only when owner is no object at all; an object that is given is used
// without that fallback.
std::shared_ptr<WINDOW> owner_or_frame(const Usual& owner) {
    if (owner.is_object()) return owner.as<WINDOW>();
    return std::dynamic_pointer_cast<WINDOW>(FRAMEWINDOWOBJECT());
}

// Leaves to the caller's guarded scope (outside one the caller gets null).
std::shared_ptr<DBSERVER> break_out() {
    if (!can_break()) return nullptr;
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_OPEN;
    e->OPERATION = "OPENDICSERVER";
    throw BreakException{e};
}

// Keyed by the name exactly as the caller wrote it, and kept for the life of the program.
std::map<std::string, std::string>& located_profiles() {
    static std::map<std::string, std::string> m;
    return m;
}

} // namespace

// ---- INI values

std::string PROFILEFILEPATH(const std::string& name) {
    auto& known = located_profiles();
    if (auto it = known.find(name); it != known.end()) return it->second;
    std::vector<fs::path> folders = {ini_folder()};
    if (!runtime().default_dir.empty()) folders.push_back(native_path(runtime().default_dir));
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const fs::path p = resolve_native(folder / native_path(name));
        std::error_code ec;
        // Only a hit is remembered. A file that is missing now is searched for again at the next
        // call, while a remembered path is returned without another look at the disk or at a
        // changed data directory.
        if (fs::is_regular_file(p, ec)) return known[name] = program_path(p);
    }
    return name;
}

Usual GETPROFILEVALUE(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& type, const Usual& def) {
    const std::string path = PROFILEFILEPATH(file);
    if (type == "C") return Usual(profile_get_string(path, section, key, def.is_string() ? def.str() : "", 200));
    if (type == "N")
        return Usual(static_cast<double>(profile_get_int(path, section, key, static_cast<std::uint32_t>(def.num()))));
    return Usual();
}

// ---- reading

std::string DICTIONARY::complete_name(const std::string& name, const std::string& folder) const {
    // The last colon splits key and file name. With "DATEN:kunden.dbf" the value of the INI key
    // DATEN is put directly before "kunden.dbf"; no separator is added, so the value has to bring
    // its own. "C:\x.dbf" has its colon at position 1 and a separator at 2, so it counts as a
    // drive path and stays as it is.
    const auto colon = name.rfind(':');
    // "C:\..." names a drive, not an INI key.
    const bool drive = colon == 1 && name.size() > 2 && std::isalpha(static_cast<unsigned char>(name[0])) &&
                       is_separator(name[2]);
    if (colon != std::string::npos && !drive)
        return GETPROFILEVALUE(ini_file_, ini_section_, name.substr(0, colon), "C").str() + name.substr(colon + 1);
    // The default folder is only for bare names; a name with any separator in it is taken as
    // already placed.
    if (name.find_first_of("\\/") == std::string::npos) return folder + name;
    return name;
}

DICTIONARY::DICTIONARY(const Usual& definition, const Usual& db_folder, const Usual& index_folder,
                       const Usual& ini_file, const Usual& ini_section, bool* ok) {
    if (ok) *ok = true;
    db_path_ = folder_of(db_folder);
    index_path_ = folder_of(index_folder);
    // Without an index folder the index files are looked for beside the tables.
    if (index_path_.empty()) index_path_ = db_path_;
    ini_file_ = ini_file.is_string() ? ini_file.str() : std::string();
    ini_section_ = ini_section.is_string() ? ini_section.str() : std::string();
    // The extension is derived from the default driver before any line is read: "DBFCDX" gives
    // ".CDX", and a driver with neither CDX nor MDX in its name gives ".NTX". A later RDD line
    // changes the driver only; the extension is changed by an EXT line.
    std::string driver = RDDSETDEFAULT();
    std::string ext = UPPER(driver).find("CDX") != std::string::npos   ? ".CDX"
                      : UPPER(driver).find("MDX") != std::string::npos ? ".MDX"
                                                                       : ".NTX";
    std::vector<std::string> lines;
    if (definition.is_string()) {
        file_ = definition.str();
        lines = READDEFINITIONLINES(file_);
        if (lines.empty()) {
            if (ok) *ok = false;
            return;
        }
    } else if (definition.is_array()) {
        for (const Usual& l : *definition.array()) lines.push_back(l.str());
    } else {
        if (ok) *ok = false;
        return;
    }

    // Settings count only until the first table line. After it, a line starting with RDD or EXT is
    // read as a table line like any other.
    bool table_seen = false;
    ArrayPtr run;   // the open entry
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (!line.empty() && line[0] == '/') continue;
        if (ALLTRIM(line).empty()) continue;
        if (!table_seen && line.rfind("RDD", 0) == 0) {
            driver = setting_value(line);
            continue;
        }
        if (!table_seen && line.rfind("EXT", 0) == 0) {
            ext = setting_value(line);
            if (!ext.empty() && ext[0] != '.') ext = "." + ext;
            continue;
        }
        table_seen = true;
        const auto f = split_fields(line);
        std::string table = f[0];
        // The extension goes on before the folder, so a dot in the folder's name cannot be
        // mistaken for one in the file name.
        if (table.find('.') == std::string::npos) table += ".DBF";
        table = complete_name(table, db_path_);
        std::string index = f[2];
        if (!index.empty()) {
            if (index.find('.') == std::string::npos) index += ext;
            index = complete_name(index, index_path_);
        }
        const std::string line_driver = f[1].empty() ? driver : f[1];
        // Elements 0 to 5 are tag, key, flags, condition, index file symbol and upper-case base
        // name. A line without a tag name uses the completed index file name as its tag. A line
        // without an index file gets a null symbol, which OPENDICSERVER skips.
        Usual ie(Array{Usual(f[3].empty() ? index : f[3]), Usual(f[4]), Usual(UPPER(f[5])), Usual(f[6]),
                       Usual(index.empty() ? Symbol() : Symbol(index)),
                       Usual(index.empty() ? std::string() : UPPER(bare_name(index)))});
        // Compares the completed table names, and only with the entry still open. Lines for
        // KUNDEN, KUNDEN, ORTE, KUNDEN therefore make three entries, the first with two index
        // elements. The driver comes from the line that opens the entry; one named on a following
        // line of the same run is not used.
        if (!run || (*run)[0].str() != table) {
            if (run) list_->push_back(Usual(run));
            run = std::make_shared<Array>(
                Array{Usual(table), Usual(line_driver), Usual(), Usual(Array{}), Usual(Symbol(bare_name(table)))});
        }
        (*run)[3].array()->push_back(ie);
    }
    // The loop stores an entry only when the next table begins, so the last one has to be added
    // here.
    if (run) list_->push_back(Usual(run));
}

Array DICTIONARY::DICDATABASES() const {
    Array out;
    for (const Usual& e : *list_)
        if (e.is_array()) out.push_back(element(*e.array(), 0));
    return out;
}

std::vector<std::string> DICTIONARY::table_files() const {
    std::vector<std::string> out;
    for (const Usual& e : *list_)
        if (e.is_array()) out.push_back(text_of(element(*e.array(), 0)));
    return out;
}

// ---- index files

bool DICTIONARY::CHECKALLINDEX(const Usual& owner) {
    auto w = owner_or_frame(owner);
    return INDEXCHECK(w ? Usual(w) : Usual(), false);
}

// An empty dictionary answers FALSE. The tables are closed even when nothing is deleted, because a
// missing index file is built from its table.
bool DICTIONARY::INDEXCHECK(const Usual& owner, bool delete_first) {
    if (list_->empty()) return false;
    // Only the dictionary's own tables are closed; other windows keep theirs.
    close_tables_of(table_files());
    WINDOW* box_owner = owner.as<WINDOW>().get();
    if (delete_first) {
        const bool deleted = for_each_listed_index_file(*list_, [&](std::size_t, const std::string& file,
                                                                    const std::string& base) {
            int error_number = 0;
            if (delete_if_exists(file, error_number)) return true;
            index_deletion_box(box_owner, base, error_number);
            return false;
        });
        // A failed deletion ends the call before anything is built, so no new index files are
        // created next to an old one that could not be removed.
        if (!deleted) return false;
    }
    return for_each_index_run(*list_, [&](const Array& e, const std::string& file, const Array& tags) {
        // Answers TRUE for an entry without an index file and for a file that already exists, so
        // only missing files are built. After delete_first the deleted files are missing and get
        // built here as well.
        if (file.empty() || file_exists(file)) return true;
        return CREATEINDEXFILE(owner, element(e, 1), element(e, 0), Usual(file), Usual(tags));
    });
}

bool DICTIONARY::CREATEINDEXFILE(const Usual& owner, const Usual& driver, const Usual& table, const Usual& index,
                                 const Usual& tags) {
    auto p = std::make_shared<PROCESSINDEX>(owner, driver, table, index, tags);
    p->SHOW();
    return p->RESULT() != 0;
}

// The process works on the dictionary's own list, not on a copy. It is made modal before SHOW, and
// its result is read as soon as SHOW returns.
bool DICTIONARY::REINDEXALL() {
    auto p = std::make_shared<INDEXPROCESS>(Usual(list_));
    p->PROCESSMODAL(true);
    p->SHOW();
    return p->RESULTVALUE().logic();
}

// ---- pack

bool DICTIONARY::PACKDBALL(const Usual& owner) {
    // The application is taken from the window's owner; without a window, or when that owner is no
    // APPLICATION, the process bar gets NIL for it.
    auto w = owner_or_frame(owner);
    Usual app;
    if (w)
        if (auto a = std::dynamic_pointer_cast<APPLICATION>(w->OWNER())) app = Usual(ObjectPtr(a));
    if (list_->empty()) return false;
    close_tables_of(table_files());
    auto p = std::make_shared<PROCESSBAR>(app, w ? Usual(w) : Usual(), Usual(CodeBlock([](const Array& a) -> Usual {
                                              auto bar = a.empty() ? nullptr : a[0].as<PROCESSBAR>();
                                              return bar ? DICPACKPROCESS(*bar) : Usual(false);
                                          })),
                                          Usual(static_cast<long>(list_->size())));
    // Has to be set before SHOW, as DICPACKPROCESS finds its dictionary only through CONTAINER.
    // shared_from_this needs a dictionary held by a shared_ptr; one on the stack would throw here.
    p->CONTAINER = Usual(shared_from_this());
    p->SHOW();
    return p->CARGO.logic();
}

// Answers TRUE even when tables were skipped; FALSE means only that the window carries no
// dictionary. Each table has its own guarded scope, so a break in one ends that table's turn,
// brings up the box and lets the loop go on with the next.
Usual DICTIONARY::DICPACKPROCESS(PROCESSBAR& window) {
    auto dict = window.CONTAINER.as<DICTIONARY>();
    if (!dict) return Usual(false);
    window.PROCESSSTEP(Usual(1));
    const ArrayPtr list = dict->list_;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Array entry = (*list)[i].is_array() ? *(*list)[i].array() : Array();
        const std::string table = text_of(element(entry, 0));
        const auto sep = table.find_last_of("\\/");
        const std::string name = sep == std::string::npos ? table : table.substr(sep + 1);
        const bool packed = guarded([&] {
            bool ok = false;
            // PACK needs the table exclusively, hence shared is FALSE. Opening by alias also
            // brings in the listed index files, so they are open while the table is packed.
            auto server = OPENDICSERVER(dict, element(entry, 4).symbol(), Usual(false), Usual(), ok);
            if (!server) throw BreakException{};
            window.MESSAGE("Pack DBF-File " + name);
            // The slider's range is the number of entries, so with four tables it moves from 1 to
            // 4.
            window.SHOWSLIDER(static_cast<double>(i + 1));
            server->PACK();
            server->CLOSE();
        });
        if (!packed)
            FRAMEWORKERRORBOX(nullptr, FRAMEWORKMESSAGE(25) + name + "\r\nThis file will not be packed", Usual(false));
    }
    return Usual(true);
}

// ---- open by alias

std::shared_ptr<DBSERVER> OPENDICSERVER(const ObjectPtr& dictionary, Symbol alias, const Usual& shared,
                                        const Usual& read_only, bool& ok) {
    KV_ROUTINE("OPENDICSERVER");
    ok = true;
    // The open-error dialog for the open; the previous handler comes back on every way out.
    struct Restore {
        ErrorHandler previous = error_handler();
        ~Restore() { set_error_handler(previous); }
    } restore;
    set_error_handler([](const ErrorPtr& e) { return OPENERRORRETRY(e); });
    // The flag is set before the break, since nothing after break_out runs inside a guarded scope.
    // The caller's variable keeps FALSE although no value is returned.
    auto fail = [&] {
        ok = false;
        return break_out();
    };
    auto dict = std::dynamic_pointer_cast<DICTIONARY>(dictionary);
    if (!dict) return fail();
    const Array* entry = nullptr;
    // The first entry with the alias wins. When a table's lines are split over several entries,
    // only the index files of the first one are opened.
    for (const Usual& e : dict->DICARRAY())
        if (e.is_array() && element(*e.array(), 4).symbol() == alias) {
            entry = e.array().get();
            break;
        }
    if (!entry) return fail();
    const std::string table = text_of(element(*entry, 0));
    const std::string driver = text_of(element(*entry, 1));
    const bool cdx = UPPER(driver).find("CDX") != std::string::npos;
    const std::string table_base = UPPER(bare_name(table));
    std::shared_ptr<DBSERVER> server;
    // "Wiederholen" opens again, "Abbruch" gives up.
    retry_open_errors([&] {
        server = std::make_shared<DBSERVER>(Usual(table), shared, read_only, driver.empty() ? Usual() : Usual(driver));
    });
    if (!server || !server->USED() || server->STATUS()) {
        if (server) server->CLOSE();
        return fail();
    }
    const Usual indexes = element(*entry, 3);
    const Array list = indexes.is_array() ? *indexes.array() : Array();
    // The engine does not open an index file with its table: one named like
    // the table is skipped only when the open brought orders of its own.
    const bool opened_with_table = !server->order_list().empty();
    Symbol last;
    for (const Usual& u : list) {
        const Array ie = u.is_array() ? *u.array() : Array();
        const Symbol file = element(ie, 4).symbol();
        // Several tags of one file stand in neighbouring elements, so comparing with the last
        // opened file is enough to open it once. A skipped element leaves last unchanged.
        if (file.null() || file == last) continue;
        if (cdx && opened_with_table && text_of(element(ie, 5)) == table_base) continue;
        const std::string path = utf8_to_cp1252(resolve_path(file.name()).string());
        // Giving up on one index file gives up the whole open: the table is closed, so the caller
        // never gets it with only some of its orders.
        if (!retry_open_errors([&] { server->SETINDEX(Usual(path)); })) {
            server->CLOSE();
            return fail();
        }
        last = file;
    }
    // A table without index elements stays as the open left it, with no order chosen and no move
    // to the top.
    if (!list.empty()) {
        server->SETORDER(Usual(1));
        server->GOTOP();
    }
    return server;
}

void register_dictionary_hooks() {
    auto& hooks = framework_hooks();
    // A hook that is already set is kept, so a repeated call changes nothing.
    if (hooks.open_dic_server) return;
    hooks.open_dic_server = [](const ObjectPtr& dictionary, Symbol alias, const Usual& shared, const Usual& read_only) {
        std::shared_ptr<DBSERVER> server;
        bool ok = false;
        // The guarded scope catches the break of a failed open; server is then still null, and
        // that is all the caller sees of the failure.
        guarded([&] { server = OPENDICSERVER(dictionary, alias, shared, read_only, ok); });
        return server;
    };
}

} // namespace kv
