#include "data/dbshellserver.h"

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/dlgfeedback.h"
#include "core/globals.h"
#include "data/fileset.h"
#include "data/indexrepair.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/order.h"

namespace kv {

namespace {

const bool registered = [] {
    define_class("DBSHELLSERVER", "DBDYNAMIC")
        .access<DBSHELLSERVER>("FIELDARRAY", [](DBSHELLSERVER& s, const Array&) { return s.FIELDARRAY(); })
        .assign<DBSHELLSERVER>("FIELDARRAY", [](DBSHELLSERVER& s, const Array& a) {
            s.FIELDARRAY(a.empty() ? Usual() : a[0]);
            return s.FIELDARRAY();
        })
        .access<DBSHELLSERVER>("INDEXARRAY", [](DBSHELLSERVER& s, const Array&) { return Usual(s.INDEXARRAY()); })
        .assign<DBSHELLSERVER>("INDEXARRAY", [](DBSHELLSERVER& s, const Array& a) {
            s.INDEXARRAY(!a.empty() && a[0].is_array() ? *a[0].array() : Array());
            return Usual(s.INDEXARRAY());
        })
        .method<DBSHELLSERVER>("INDEXCHECK", [](DBSHELLSERVER& s, const Array&) { s.INDEXCHECK(); return Usual(s.shared_from_this()); })
        .method<DBSHELLSERVER>("INDEXOPEN", [](DBSHELLSERVER& s, const Array&) { s.INDEXOPEN(); return Usual(s.shared_from_this()); })
        .method<DBSHELLSERVER>("INDEXSERVER", [](DBSHELLSERVER& s, const Array&) { s.INDEXSERVER(); return Usual(s.shared_from_this()); })
        .access<DBSHELLSERVER>("INDEXCHECKED", [](DBSHELLSERVER& s, const Array&) { return s.INDEXCHECKED(); })
        .access<DBSHELLSERVER>("INDEXOPENED", [](DBSHELLSERVER& s, const Array&) { return s.INDEXOPENED(); })
        .access<DBSHELLSERVER>("ISCDX", [](DBSHELLSERVER& s, const Array&) { return s.ISCDX(); })
        .access<DBSHELLSERVER>("INDEXITEMS", [](DBSHELLSERVER& s, const Array&) { return s.INDEXITEMS(); })
        .access<DBSHELLSERVER>("FIELDCARGO", [](DBSHELLSERVER& s, const Array&) { return s.FIELDCARGO(); })
        .access<DBSHELLSERVER>("INDEXARRAY2DIM", [](DBSHELLSERVER& s, const Array&) { return Usual(s.INDEXARRAY2DIM()); });
    return true;
}();

bool contains_dot(const std::string& s) { return s.find('.') != std::string::npos; }

// The table file the engine opens for a name: ".DBF" when its file name has no extension.
std::string engine_table_name(const std::string& name) {
    std::string file = path_file(name);
    return file.find('.') == std::string::npos ? name + ".DBF" : name;
}

// Whether the engine can use every order of an index file: each key and FOR
// text compiles and the key gives a value for a blank record, as the engine
// asks when it opens them. An order it cannot use is damage: the file is
// built anew from the order rows, not opened with that order missing.
bool orders_compile(const std::filesystem::path& index, bool cdx, xbase::DbfTable& table,
                    const std::vector<std::string>& tags) {
    ensure_index_key_functions();
    try {
        std::unique_ptr<xbase::CdxFile> compound;
        std::unique_ptr<xbase::NtxFile> single;
        std::vector<xbase::IndexTag*> orders;
        if (cdx) {
            compound = xbase::CdxFile::open(index, true, true);
            if (!compound) return false;
            for (const std::string& t : tags) {
                xbase::IndexTag* tag = compound->tag(t);
                if (!tag) return false;
                orders.push_back(tag);
            }
        } else {
            single = xbase::NtxFile::open(index, true, true);
            if (!single) return false;
            orders.push_back(single.get());
        }
        const std::string blank(static_cast<std::size_t>(std::max(1, table.record_length())), ' ');
        xbase::RawRecord record(table);
        record.set(blank, 0);
        for (xbase::IndexTag* o : orders) {
            const auto key = xbase::KeyExpr::parse(o->key_expr());
            if (!o->for_expr().empty()) xbase::KeyExpr::parse(o->for_expr());
            key->eval(record);
        }
    } catch (const xbase::IndexError&) {
        return false;
    } catch (const xbase::KeyExprError&) {
        return false;
    }
    return true;
}

// The box and the feedback dialog of a mend need the program's windows.
bool windows_to_mend_in() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void refuse_without_data_dir(const std::string& table) {
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_OPEN;
    e->SUBSYSTEM = "DBSHELLSERVER";
    e->OPERATION = "INIT";
    e->FILENAME = table;
    e->SEVERITY = ES_ERROR;
    e->CANDEFAULT = true;
    e->DESCRIPTION = "Kein Datenverzeichnis festgelegt: die Indexdateien der Tabelle haben keinen Ort";
    raise_error(e);
}

} // namespace

Usual DBSHELLSERVER::row_item(long row, long element) const {
    if (row < 1 || row > static_cast<long>(indexarray_.size())) return Usual();
    const Usual& r = indexarray_[static_cast<std::size_t>(row - 1)];
    if (!r.is_array() || element < 1 || element > static_cast<long>(r.array()->size())) return Usual();
    return (*r.array())[static_cast<std::size_t>(element - 1)];
}

long DBSHELLSERVER::index_file_count() const {
    return iscdx_ ? (indexarray_.empty() ? 0 : 1) : static_cast<long>(indexarray_.size());
}

bool DBSHELLSERVER::INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver) {
    KV_ROUTINE("DBSHELLSERVER:INIT");
    Usual drv = driver;
    if (drv.is_nil() || (drv.is_string() && drv.str().empty())) drv = Usual("DBFNTX");
    std::string name;
    if (file.is_string()) name = file.str();
    else if (auto fs = file.as<kv::FILESPEC>()) name = fs->FULLPATH();
    // A dot anywhere in the path counts as an extension.
    if (!contains_dot(name)) name += ".DBF";

    // The index files live in the data directory's INDEX folder; without a
    // data directory that would be "\INDEX\" at the root of the drive.
    Usual datenpath = GETGLOBAL(Symbol("DATENPATH"));
    const std::string data_dir = datenpath.is_string() ? TRIM(datenpath.str()) : std::string();
    if (data_dir.empty() && !indexarray_.empty()) {
        refuse_without_data_dir(name);
        return false;
    }

    if (fieldarray_.is_array() && !name.empty() && !file_exists(engine_table_name(name))) {
        std::string drvname = drv.is_string() ? drv.str()
                              : (drv.is_array() && !drv.array()->empty() ? (*drv.array())[0].str() : std::string());
        DBCREATE(name, *fieldarray_.array(), UPPER(drvname));   // a failure shows at the open
    }

    DBDYNAMIC::INIT(Usual(name), shared, read_only, drv);
    iscdx_ = RDDNAME() == "DBFCDX";
    index_folder_ = (datenpath.is_string() ? datenpath.str() : std::string()) + "\\INDEX\\";

    indexitems_ = 0;
    const std::string ext = default_index_extension();
    for (auto& row : indexarray_) {
        if (!row.is_array()) continue;
        Array& r = *row.array();
        if (r.size() < 2) continue;
        std::string f = r[1].str();
        r[1] = Usual(index_folder_ + f + (contains_dot(f) ? std::string() : ext));
        if (!r.back().is_logic()) r.emplace_back(false);
    }
    damaged_.clear();
    unmended_.clear();
    {
        struct Opening {
            bool& flag;
            explicit Opening(bool& f) : flag(f) { flag = true; }
            ~Opening() { flag = false; }
        } opening(opening_);
        INDEXCHECK();
        INDEXOPEN();
        // The first and last leaves of every order are read now (a few
        // pages): damage there is mended before the server is used.
        if (USED())
            for (xbase::Order* o : orders().orders())
                if (o->usable()) {
                    o->first();
                    o->last();
                }
    }
    // Damage met at opening is mended before anyone uses the server.
    if (!damaged_.empty()) mend_soon(true);
    return USED();
}

std::string DBSHELLSERVER::default_index_extension() {
    Usual e = ORDERINFO(8);
    if (e.is_string() && !e.str().empty()) return e.str();
    return iscdx_ ? ".CDX" : ".NTX";
}

bool DBSHELLSERVER::index_file_complete(long row, std::string* damage) {
    const std::string file = row_item(row, 2).str();
    if (file.empty() || !file_exists(file)) return false;
    if (!USED()) return true;   // nothing to compare against
    // Every tag of the rows that name this file must be there.
    std::vector<std::string> tags;
    if (iscdx_)
        for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r)
            if (UPPER(row_item(r, 2).str()) == UPPER(file)) tags.push_back(row_item(r, 3).str());
    const std::filesystem::path path = resolve_path(file);
    return xbase::index_file_usable(path, table_, tags, damage) && orders_compile(path, iscdx_, table_, tags);
}

DBSHELLSERVER& DBSHELLSERVER::INDEXCHECK() {
    KV_ROUTINE("DBSHELLSERVER:INDEXCHECK");
    indexchecked_ = true;
    if (!USED()) return *this;   // a table that did not open has nothing to build
    // A file that is there but damaged is said and built anew at once; a
    // missing or incomplete one is built by the caller's rules.
    auto check = [&](long row) {
        std::string damage;
        const bool complete = index_file_complete(row, &damage);
        // At opening; later checks (after a build) leave it to the caller's rules.
        if (!damage.empty() && opening_ && windows_to_mend_in())
            note_damage(resolve_path(row_item(row, 2).str()), damage, true);
        return complete;
    };
    if (iscdx_) {
        if (!indexarray_.empty() && !check(1)) {
            indexchecked_ = false;
            indexitems_ = LASTREC() * static_cast<long>(indexarray_.size());
        }
    } else {
        for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r) {
            if (!check(r)) {
                indexchecked_ = false;
                indexitems_ += LASTREC();
            }
        }
    }
    return *this;
}

DBSHELLSERVER& DBSHELLSERVER::INDEXOPEN() {
    KV_ROUTINE("DBSHELLSERVER:INDEXOPEN");
    if (!indexchecked_) return *this;
    indexopened_ = true;
    if (!USED()) return *this;
    for (long r = 1; r <= index_file_count(); ++r) SETINDEX(row_item(r, 2));
    return *this;
}

void DBSHELLSERVER::build_missing_orders(DLGFEEDBACK& dlg, const std::string& display_name, const Usual& progress) {
    if (!USED()) return;
    auto text = [&](long r) { dlg.UPDATETEXT("Datei " + display_name + ", " + "Index " + row_item(r, 1).str()); };
    std::error_code ec;
    std::filesystem::create_directories(resolve_path(index_folder_), ec);
    if (iscdx_) {
        if (indexarray_.empty() || index_file_complete(1)) return;
        // An incomplete or foreign file is built anew; the new one takes its
        // place once whole (another user's whole build is taken instead).
        create_all_orders(progress, text);
    } else {
        for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r) {
            text(r);
            if (index_file_complete(r)) continue;
            SETORDERCONDITION(Usual(), Usual(), Usual(), Usual(), progress, Usual(10));
            CREATEINDEX(row_item(r, 2), row_item(r, 3), row_item(r, 4), row_item(r, 5));
        }
    }
}

void DBSHELLSERVER::create_all_orders(const Usual& progress, const std::function<void(long)>& text) {
    const long n = static_cast<long>(indexarray_.size());
    for (long first = 1; first <= n;) {
        const std::string file = UPPER(row_item(first, 2).str());
        std::vector<std::array<Usual, 3>> rows;
        long r = first;
        for (; r <= n && UPPER(row_item(r, 2).str()) == file; ++r) {
            if (text) text(r);
            rows.push_back({row_item(r, 3), row_item(r, 4), row_item(r, 6)});
        }
        create_orders(row_item(first, 2), rows, progress, progress.is_nil() ? Usual() : Usual(10), true);
        first = r;
    }
}

DBSHELLSERVER& DBSHELLSERVER::INDEXSERVER() {
    KV_ROUTINE("DBSHELLSERVER:INDEXSERVER");
    if (indexopened_) return *this;
    auto dlg = std::make_shared<DLGFEEDBACK>(nullptr);
    dlg->CAPTION("Erzeuge fehlende Indexe...");
    dlg->CANCEL(false);
    dlg->COUNT(indexitems_);
    dlg->SHOW(SHOWCENTERED);
    // One count for every order built in this call; the engine runs the block every 10 records.
    auto counter = std::make_shared<long>(0);
    Usual progress(CodeBlock([dlg, counter](const Array&) { return Usual(dlg->UPDATEBAR(++*counter)); }));
    build_missing_orders(*dlg, FILESPEC() ? FILESPEC()->FILENAME() : std::string(), progress);
    INDEXCHECK();
    INDEXOPEN();
    dlg->ENDDIALOG();
    return *this;
}

Array DBSHELLSERVER::INDEXARRAY2DIM() const {
    KV_ROUTINE("DBSHELLSERVER:INDEXARRAY2DIM");
    Array out;
    for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r) {
        std::string name;
        if (iscdx_) {
            name = row_item(r, 3).str();
        } else {
            name = row_item(r, 2).str();
            auto slash = name.find_last_of('\\');
            if (slash != std::string::npos) name = name.substr(slash + 1);
            auto dot = name.find('.');
            if (dot != std::string::npos) name = name.substr(0, dot);
        }
        out.emplace_back(Array{row_item(r, 1), Usual(name)});
    }
    return out;
}

// ---- damaged index files

bool DBSHELLSERVER::own_index_file(const std::filesystem::path& file) const {
    for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r) {
        const std::string name = row_item(r, 2).str();
        if (!name.empty() && same_index_file(resolve_path(name), file)) return true;
    }
    return false;
}

bool DBSHELLSERVER::change_pending() {
    if (!USED()) return false;
    if (table_.dirty()) return true;
    // A table held alone counts every record as locked: there the buffer tells.
    return table_.shared() && !EOF_() && RECNO() > 0 && table_.record_locked(static_cast<uint32_t>(RECNO()));
}

void DBSHELLSERVER::note_damage(const std::filesystem::path& file, const std::string& text, bool at_check) {
    for (const DamagedIndex& d : damaged_)
        if (same_index_file(d.file, file)) return;
    // The record the table stood on before the operation that met it.
    damaged_.push_back({file, text, opening_ ? 0 : RECNO(), at_check});
    // Met in the middle of an operation: mended once it is over.
    if (!opening_) mend_soon(false);
}

void DBSHELLSERVER::mend_soon(bool now) {
    if (now && mending_possible_now() && mend_damaged_indexes()) return;
    std::weak_ptr<Object> self = weak_from_this();
    mend_later(self, [self] {
        auto s = std::dynamic_pointer_cast<DBSHELLSERVER>(self.lock());
        return !s || s->mend_damaged_indexes();
    });
}

xbase::DamageAction DBSHELLSERVER::index_damage(const std::filesystem::path& file, const std::string& text) {
    // Only the rows' own files are built here; the one being built right now is not built again.
    if (!own_index_file(file)) return xbase::DamageAction::Raise;
    // One that could not be built stays given up, without a word more.
    if (lists_index_file(unmended_, file)) return xbase::DamageAction::RebuildSilently;
    if (!index_file_being_rebuilt().empty() && same_index_file(index_file_being_rebuilt(), file)) {
        // Said already: the server only goes back where it stood once the new file is in.
        if (!opening_ && weak_from_this().lock()) note_damage(file, text, false);
        return xbase::DamageAction::RebuildSilently;
    }
    // Said in a box and mended from the event loop: without windows (the
    // tools), or for a server nobody holds, the error goes on as it is.
    if (!windows_to_mend_in() || (!opening_ && !weak_from_this().lock())) return xbase::DamageAction::Raise;
    note_damage(file, text, false);
    // At opening the box comes before the build; while working the
    // operation that met it ends first (its handler keeps quiet, a command's
    // guard ends the command).
    return opening_ ? xbase::DamageAction::RebuildSilently : xbase::DamageAction::Rebuild;
}

bool DBSHELLSERVER::mend_damaged_indexes() {
    if (damaged_.empty()) return true;
    if (!USED()) {
        damaged_.clear();
        return true;
    }
    if (change_pending()) return false;
    std::vector<DamagedIndex> todo;
    todo.swap(damaged_);
    const IndexTable table{table_.path(), RDDNAME(), FILESPEC() ? FILESPEC()->FILENAME() : std::string(), iscdx_,
                           LASTREC()};
    long back = 0;
    bool reopen = false;
    for (const DamagedIndex& d : todo) {
        if (back == 0) back = d.recno;
        // A file that could not be built is not tried again while the server is open.
        if (lists_index_file(unmended_, d.file)) continue;
        // Another server may have built it anew meanwhile and given it back to this one.
        if (!d.at_check && !lists_index_file(orders().given_up_files(), d.file)) continue;
        std::vector<IndexRow> rows;
        for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r) {
            const std::string name = row_item(r, 2).str();
            if (name.empty() || !same_index_file(resolve_path(name), d.file)) continue;
            if (iscdx_) rows.push_back({row_item(r, 1).str(), name, row_item(r, 3).str(), row_item(r, 4).str(),
                                        row_item(r, 6).logic()});
            else rows.push_back({row_item(r, 1).str(), name, {}, row_item(r, 3).str(), row_item(r, 5).logic()});
        }
        message_box(nullptr, "Indexdatei beschädigt"_cp, d.text + ".\r\nDie Indexdatei wird neu erstellt.",
                    MB_OK | MB_ICONEXCLAMATION);
        if (!rebuild_index_file(table, rows, d.file)) unmended_.push_back(d.file);
        else if (d.at_check) reopen = true;
    }
    // A file the check found damaged was not opened: now it is.
    if (reopen) {
        INDEXCHECK();
        INDEXOPEN();
    }
    if (back > 0) {
        // The move that met the damage did not happen: the table goes back where it stood.
        if (EOF_()) GOTO(back);
        NOTIFY(NOTIFYFILECHANGE);
    }
    return true;
}

} // namespace kv
