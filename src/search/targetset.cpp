#include "search/targetset.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "data/dbnest.h"
#include "data/dbshellserver.h"
#include "data/tables/dbadressdbf.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"

namespace kv {

AnsiSwitchOff::AnsiSwitchOff() { runtime().ansi = false; }
AnsiSwitchOff::~AnsiSwitchOff() { runtime().ansi = true; }

std::string resolved_path(const std::string& path) { return program_path(resolve_path(path)); }

void erase_file(const std::string& path) {
    std::error_code ec;
    fs::remove(resolve_path(path), ec);
}

bool ensure_order(DBSHELLSERVER& s, const char* order) {
    if (s.SETORDER(Usual(order))) return true;
    s.INDEXSERVER();
    return s.SETORDER(Usual(order));
}

bool SourceTables::open(const SearchRunSource& source, bool birds) {
    finds = std::make_unique<DBSERVER>(Usual(source.find_path), Usual(true), Usual(false), Usual("DBFCDX"));
    nest = std::make_shared<DBNEST>();
    addresses = std::make_shared<DBADRESSDBF>();
    literature = std::make_shared<DBLITERATUR>();
    bool ok = finds->USED();
    if (ok && birds) ok = nest->INIT(Usual(source.nest_name)) && ensure_order(*nest, "REFNR");
    ok = ok && addresses->INIT(Usual(source.stem + "AD"), nullptr) && literature->INIT(Usual(source.stem + "LI"), nullptr) &&
         ensure_order(*addresses, "NAMECODE") && ensure_order(*literature, "LIT");
    if (!ok) close();
    return ok;
}

void SourceTables::close() {
    if (finds) finds->CLOSE();
    if (nest) nest->CLOSE();
    if (addresses) addresses->CLOSE();
    if (literature) literature->CLOSE();
}

TargetNames::TargetNames(const std::string& find_path) : find(find_path) {
    const std::string folder = path_folder(find_path);
    six = path_stem(find_path).substr(0, 6);
    nest = resolved_path(folder + six + "NK.DBF");
    addresses = resolved_path(folder + six + "AD.DBF");
    literature = resolved_path(folder + six + "LI.DBF");
}

void TargetTables::open_lists(const TargetNames& names, const std::string& data_dir, bool own_folder) {
    const std::string index_dir = data_dir + "\\INDEX\\";
    addresses = std::make_shared<DBSERVER>(Usual(names.addresses), Usual(!own_folder), Usual(false), Usual("DBFCDX"));
    literature = std::make_shared<DBSERVER>(Usual(names.literature), Usual(true), Usual(false), Usual("DBFCDX"));
    if (addresses->USED()) addresses->CREATEORDER(Usual("AdrKurz"), Usual(index_dir + "zieladr"), Usual("NAMECODE"));
    if (literature->USED()) literature->CREATEORDER(Usual("LitNr"), Usual(index_dir + "zielli"), Usual("LIT"));
}

bool TargetTables::used(bool birds) const {
    return finds && finds->USED() && (!birds || (nest && nest->USED())) && addresses && addresses->USED() &&
           literature && literature->USED();
}

void TargetTables::close() {
    for (auto* s : {finds.get(), nest.get(), addresses.get(), literature.get()})
        if (s) s->CLOSE();
}

void erase_stale_index_files(const std::string& data_dir, const TargetNames& target, bool birds) {
    const std::string index_dir = data_dir + "\\INDEX\\";
    erase_file(index_dir + path_stem(target.find) + ".CDX");
    if (birds) erase_file(index_dir + path_stem(target.nest) + ".CDX");
    erase_file(index_dir + "zieladr.CDX");
    erase_file(index_dir + "zielli.CDX");
}

std::string append_question_text() {
    return "JA      - Datensätze anfügen\r\nNEIN - vorhandene Datensätze werden überschrieben"_cp;
}

void erase_target_index_files(const std::string& data_dir, const TargetNames& target, bool birds) {
    const std::string index_dir = data_dir + "\\INDEX\\";
    erase_file(index_dir + "zieladr.CDX");
    erase_file(index_dir + "zielli.CDX");
    erase_file(index_dir + path_stem(target.find) + ".CDX");
    if (birds) erase_file(index_dir + target.six + "NK.CDX");
    erase_file(index_dir + target.six + "AD.CDX");
    erase_file(index_dir + target.six + "LI.CDX");
}

FailureWatch::FailureWatch() : saved_(error_handler()) {
    set_error_handler([this](const ErrorPtr& e) -> Usual {
        if (failed_) return Usual(false);
        Usual answer(false);
        if (saved_) answer = saved_(e);
        else if (!e->CANDEFAULT) throw UnhandledError(e);
        if (!(answer.is_logic() && answer.logic())) failed_ = true;
        return answer;
    });
}

FailureWatch::~FailureWatch() { set_error_handler(saved_); }

namespace {

// Raises a failure of the staging with the target file's name; TRUE when the handler asks for a retry.
bool raise_staging_error(long gencode, long oscode, const fs::path& file, const char* operation, const std::string& text,
                         bool can_retry = true) {
    auto e = std::make_shared<Error>();
    e->GENCODE = gencode;
    e->OSCODE = oscode;
    e->SUBSYSTEM = "DBFCDX";
    e->OPERATION = operation;
    e->FILENAME = program_path(file);
    e->DESCRIPTION = text;
    e->SUBCODETEXT = text;
    e->CANDEFAULT = true;
    e->CANRETRY = can_retry;
    e->SEVERITY = ES_ERROR;
    return raise_wants_retry(e) && can_retry;
}

// The tables of a set that exist, each with its memo file.
std::vector<fs::path> existing_tables(const TargetNames& t, bool birds) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const std::string* name : {&t.find, birds ? &t.nest : nullptr, &t.addresses, &t.literature}) {
        if (!name) continue;
        const fs::path table = resolve_path(*name);
        if (!fs::is_regular_file(table, ec)) continue;
        out.push_back(table);
        const fs::path memo = xbase::memo_path_for(table, xbase::MemoKind::Fpt);
        if (fs::is_regular_file(memo, ec)) out.push_back(memo);
    }
    return out;
}

// Waits for the handler's word while another user holds the file; FALSE when it gives up.
bool free_to_replace(const fs::path& file) {
    while (xbase::file_in_use(file))
        if (!raise_staging_error(EG_CREATE, OS_SHARING_VIOLATION, file, "DBCREATE",
                                 "Die Datei ist von einem anderen Benutzer geöffnet"_cp))
            return false;
    return true;
}

} // namespace

StagedTarget::StagedTarget(const TargetNames& target, const std::string& data_dir, bool birds)
    : target_(target), data_dir_(data_dir), birds_(birds) {
    hook_ = add_close_hook([this] { clean(); });
}

StagedTarget::~StagedTarget() {
    remove_close_hook(hook_);
    clean();
}

bool target_free(const TargetNames& target, bool birds) {
    for (const fs::path& t : existing_tables(target, birds))
        if (!free_to_replace(t)) return false;
    return true;
}

bool StagedTarget::prepare(bool append) {
    if (!target_free(target_, birds_)) return false;
    const std::vector<fs::path> tables = existing_tables(target_, birds_);
    const fs::path place = resolve_path(target_.find).parent_path();
    const std::string stem = path_stem(target_.find);
    std::error_code ec;
    for (int n = 0; folder_.empty(); ++n) {
        const fs::path folder = place / ("~" + stem + "." + std::to_string(n));
        if (fs::create_directory(folder, ec)) {
            folder_ = folder;
        } else if (ec || n > 999) {
            if (!raise_staging_error(EG_CREATE, ec.value() == EACCES ? long(OS_ACCESS_DENIED) : 0L, folder, "DBCREATE",
                                     "Arbeitsordner für das Ergebnis kann nicht angelegt werden"_cp))
                return false;
            n = -1;
        }
    }
    if (append) {
        for (const fs::path& t : tables) {
            while (!fs::copy_file(t, folder_ / t.filename(), fs::copy_options::overwrite_existing, ec))
                if (!raise_staging_error(EG_WRITE, 0, t, "DBCOPY", "Die Datei kann nicht kopiert werden"))
                    return false;
        }
    }
    work_.emplace(program_path(folder_ / fs::path(path_file(target_.find))));
    return true;
}

bool StagedTarget::commit() {
    if (folder_.empty()) return false;
    const fs::path place = resolve_path(target_.find).parent_path();
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) files.push_back(entry.path());
    // The find table last: a set is whole once its find table is in place.
    const std::string find = UPPER(path_file(target_.find));
    std::stable_partition(files.begin(), files.end(),
                          [&](const fs::path& f) { return UPPER(f.filename().string()) != find; });
    for (const fs::path& f : files)
        if (!free_to_replace(resolve_native(place / f.filename()))) return false;
    // Each replaced file waits in the work folder until the whole set is in
    // place: a move refused later puts back what was already moved.
    const fs::path aside = folder_ / "~old";
    fs::create_directory(aside, ec);
    struct Moved {
        fs::path from, to, kept;   // kept: the old file, empty when there was none
    };
    for (;;) {
        std::vector<Moved> moved;
        fs::path refused;
        long os = 0;
        for (const fs::path& f : files) {
            Moved m{f, resolve_native(place / f.filename()), {}};
            if (fs::exists(m.to, ec)) {
                m.kept = aside / f.filename();
                const xbase::Placed aside_move = xbase::replace_file(m.to, m.kept, &os);
                if (aside_move != xbase::Placed::Done) {
                    // An old file that went aside and could not come back goes back with the others.
                    if (xbase::in_place(aside_move)) moved.push_back({{}, m.to, m.kept});
                    refused = m.to;
                    break;
                }
            }
            const xbase::Placed placed = xbase::replace_file(f, m.to, &os);
            if (placed != xbase::Placed::Done) {
                // This file's old one goes back with the others; a new one
                // that took the place and could not leave it goes back first.
                if (xbase::in_place(placed)) moved.push_back(m);
                else if (!m.kept.empty()) moved.push_back({{}, m.to, m.kept});
                refused = m.to;
                break;
            }
            moved.push_back(m);
        }
        if (refused.empty()) break;
        // Put back in reverse order: each new file into the work folder, each
        // old one into its place, where it stays when its folder fails.
        bool back = true;
        for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
            if (!m->from.empty()) back = xbase::in_place(xbase::put_back_file(m->to, m->from)) && back;
            if (!m->kept.empty()) back = xbase::in_place(xbase::put_back_file(m->kept, m->to)) && back;
        }
        // Files that could not be put back stay where they are, and the box says where.
        if (!back) kept_ = true;
        const std::string text = back ? std::string("Die Datei kann nicht ersetzt werden")
                                       : "Die Datei kann nicht ersetzt werden; die ersetzten Dateien liegen im Ordner " +
                                             utf8_to_cp1252(aside.string());
        // A retry starts again from the first file; none when something could not be put back.
        if (!raise_staging_error(EG_CREATE, os, refused, "DBCREATE", text, back)) return false;
    }
    committed_ = true;
    erase_target_index_files(data_dir_, target_, birds_);
    return true;
}

void StagedTarget::clean() {
    std::error_code ec;
    if (!folder_.empty() && !kept_) fs::remove_all(folder_, ec);
    folder_.clear();
    if (committed_) return;
    // What the run made in INDEX: the temporary orders and, for birds, the find table's REFNR order.
    const std::string index_dir = data_dir_ + "\\INDEX\\";
    erase_file(index_dir + "zieladr.CDX");
    erase_file(index_dir + "zielli.CDX");
    if (birds_) erase_file(index_dir + path_stem(target_.find) + ".CDX");
}

} // namespace kv
