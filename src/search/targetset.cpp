/*
 * Prepares the writing of find records from an open set into a target set, and clears up after it.
 * The names of the target's tables all derive from its find table; plan_target sorts the files
 * into copied, newly made and dropped ones, and work_names gives the names used until the tables
 * are placed. The temporary orders made by open_lists are found again by the erase functions
 * because both get their paths from temporary_order_file. Errors go through the runtime's one
 * error handler, which the staging checks raise into and FailureWatch replaces while it lives.
 */
#include "search/targetset.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "data/dbnest.h"
#include "data/dbshellserver.h"
#include "data/setfiles.h"
#include "data/tables/dbadressdbf.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/safewrite.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"

namespace kv {

// The former value is not saved: the switch is on after the object's end, whatever it was before.
// Objects of this class must therefore not be nested, as the inner one would end the effect for
// the outer.
AnsiSwitchOff::AnsiSwitchOff() { runtime().ansi = false; }
AnsiSwitchOff::~AnsiSwitchOff() { runtime().ansi = true; }

std::string resolved_path(const std::string& path) { return program_path(resolve_path(path)); }

void erase_file(const std::string& path) {
    std::error_code ec;
    // With the error code passed, a file that is missing or cannot be removed raises nothing, so
    // callers may name files that were perhaps never made.
    fs::remove(resolve_path(path), ec);
}

bool ensure_order(DBSHELLSERVER& s, const char* order) {
    if (s.SETORDER(Usual(order))) return true;
    s.INDEXSERVER();
    return s.SETORDER(Usual(order));
}

bool SourceTables::open(const SearchRunSource& source, bool birds) {
    // All four objects are made before the first check, the nest server even when birds is false,
    // so the members are not null whatever the result.
    finds = std::make_unique<DBSERVER>(Usual(source.find_path), Usual(true), Usual(false), Usual("DBFCDX"));
    nest = std::make_shared<DBNEST>();
    addresses = std::make_shared<DBADRESSDBF>();
    literature = std::make_shared<DBLITERATUR>();
    bool ok = finds->USED();
    if (ok && birds) ok = nest->INIT(Usual(source.nest_name)) && ensure_order(*nest, "REFNR");
    // The chain stops at the first failure, so the lists are not opened after a find or nest table
    // that failed; close() then runs over opened and unopened servers alike.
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

std::string temporary_order_file(const std::string& data_dir, const char* stem) {
    return program_path(part_path(resolve_path(data_dir + "\\INDEX\\" + stem + ".CDX")));
}

void TargetTables::open_lists(const TargetNames& names, const std::string& data_dir, bool own_folder) {
    addresses = std::make_shared<DBSERVER>(Usual(names.addresses), Usual(!own_folder), Usual(false), Usual("DBFCDX"));
    literature = std::make_shared<DBSERVER>(Usual(names.literature), Usual(true), Usual(false), Usual("DBFCDX"));
    // A list that did not open gets no order and raises nothing here; the caller learns of it from
    // used().
    if (addresses->USED())
        addresses->CREATEORDER(Usual("AdrKurz"), Usual(temporary_order_file(data_dir, "zieladr")), Usual("NAMECODE"));
    if (literature->USED())
        literature->CREATEORDER(Usual("LitNr"), Usual(temporary_order_file(data_dir, "zielli")), Usual("LIT"));
}

bool TargetTables::used(bool birds) const {
    return finds && finds->USED() && (!birds || (nest && nest->USED())) && addresses && addresses->USED() &&
           literature && literature->USED();
}

void TargetTables::close() {
    // Null entries are passed over, so this also serves a target opened only in part or without
    // nest cards.
    for (auto* s : {finds.get(), nest.get(), addresses.get(), literature.get()})
        if (s) s->CLOSE();
}

void erase_stale_index_files(const std::string& data_dir, const TargetNames& target, bool birds) {
    const std::string index_dir = data_dir + "\\INDEX\\";
    erase_file(index_dir + path_stem(target.find) + ".CDX");
    if (birds) erase_file(index_dir + path_stem(target.nest) + ".CDX");
    erase_file(temporary_order_file(data_dir, "zieladr"));
    erase_file(temporary_order_file(data_dir, "zielli"));
}

std::string append_question_text() {
    return "JA      - Datensätze anfügen\r\nNEIN - vorhandene Datensätze werden überschrieben"_cp;
}

void erase_work_index_files(const std::string& data_dir, const TargetNames& work, bool birds) {
    const std::string index_dir = data_dir + "\\INDEX\\";
    erase_file(temporary_order_file(data_dir, "zieladr"));
    erase_file(temporary_order_file(data_dir, "zielli"));
    if (birds) erase_file(index_dir + work.six + "NK.CDX");
    erase_file(index_dir + work.six + "AD.CDX");
    erase_file(index_dir + work.six + "LI.CDX");
}

// The installed handler holds this object's address, so the former handler has to be put back
// before the object is gone. Watches that overlap must end in reverse order, or a handler of an
// ended one would be set again.
FailureWatch::FailureWatch() : saved_(error_handler()) {
    set_error_handler([this](const ErrorPtr& e) -> Usual {
        // After the first failure the saved handler is no longer asked; later errors get the
        // default answer at once.
        if (failed_) return Usual(false);
        Usual answer(false);
        // Without a saved handler, an error that allows no default is thrown on; one that allows
        // it is answered FALSE and so counts as the failure.
        if (saved_) answer = saved_(e);
        else if (!e->CANDEFAULT) throw UnhandledError(e);
        // Only a logical TRUE, the retry, leaves the watch unfailed; an answer of another type
        // counts as giving up.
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
    // A retry answer counts only when the error offered one.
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
    // The file is tested again after each retry, so the loop lasts until it is free or the handler
    // gives up.
    while (xbase::file_in_use(file))
        if (!raise_staging_error(EG_CREATE, OS_SHARING_VIOLATION, file, "DBCREATE",
                                 "Die Datei ist von einem anderen Benutzer geöffnet"_cp))
            return false;
    return true;
}

bool has_memo_field(DBSERVER& s) {
    // In a structure row the second element is the field type, and "M" marks a memo field.
    for (const Usual& row : s.DBSTRUCT())
        if (const ArrayPtr& r = row.array(); r && r->size() > 1 && r->at(1).is_string() && UPPER(r->at(1).str()) == "M")
            return true;
    return false;
}

} // namespace

bool target_free(const TargetNames& target, bool birds) {
    for (const fs::path& t : existing_tables(target, birds))
        if (!free_to_replace(t)) return false;
    return true;
}

TargetPlan plan_target(const TargetNames& names, SourceTables& sources, bool birds, bool append,
                       const std::string& data_dir, bool find_index) {
    TargetPlan plan;
    const std::pair<const std::string*, DBSERVER*> tables[] = {{&names.find, sources.finds.get()},
                                                               {&names.nest, birds ? sources.nest.get() : nullptr},
                                                               {&names.addresses, sources.addresses.get()},
                                                               {&names.literature, sources.literature.get()}};
    for (const auto& [name, like] : tables) {
        if (!like) continue;
        const fs::path table = resolve_path(*name);
        const fs::path memo = resolve_native(xbase::memo_path_for(table, xbase::MemoKind::Fpt));
        // The append wish is decided per table: one missing from the target is made new even when
        // the others are copied.
        if (append && present(table)) {
            plan.copies.push_back({table, table});
            if (present(memo)) plan.copies.push_back({memo, memo});
            continue;
        }
        // A new table has an empty source path in copies and is also listed in made with the
        // server whose layout it takes.
        plan.copies.push_back({{}, table, true});
        plan.made.emplace_back(table, like);
        // A layout with memo fields gets a new memo file. Without them, a memo file of the former
        // table is dropped, as it would otherwise stay beside a table it does not belong to.
        if (has_memo_field(*like)) plan.copies.push_back({{}, memo, true});
        else if (present(memo)) plan.dropped.push_back(memo);
    }
    const std::string index_dir = data_dir + "\\INDEX\\";
    std::vector<std::string> indexes = {names.six + "AD", names.six + "LI"};
    // The find index is either staged as a new file or, when an old one exists, dropped, but never
    // both.
    if (find_index) plan.copies.push_back({{}, resolve_path(index_dir + path_stem(names.find) + ".CDX"), true});
    else indexes.push_back(path_stem(names.find));
    if (birds) indexes.push_back(names.six + "NK");
    for (const std::string& stem : indexes)
        if (file_exists(index_dir + stem + ".CDX")) plan.dropped.push_back(resolve_path(index_dir + stem + ".CDX"));
    return plan;
}

TargetNames work_names(const TargetNames& names, const StagedFiles& staged, bool birds) {
    const auto work = [&](const std::string& name) { return program_path(staged.work_name(resolve_path(name))); };
    TargetNames w(work(names.find));
    w.addresses = work(names.addresses);
    w.literature = work(names.literature);
    // Without birds the nest table is not staged, so its name is formed from the address table's
    // by replacing the six characters "AD.DBF".
    w.nest = birds ? work(names.nest) : w.addresses.substr(0, w.addresses.size() - 6) + "NK.DBF";
    const std::string ad = path_stem(w.addresses);
    // The constructor cut six characters from the find table's work name. Here the whole base name
    // before "AD" is taken instead, however long, because erase_work_index_files adds "NK", "AD"
    // and "LI" to it.
    w.six = ad.substr(0, ad.size() - 2);
    return w;
}


} // namespace kv
