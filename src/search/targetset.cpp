#include "search/targetset.h"

#include "data/dbnest.h"
#include "data/dbshellserver.h"
#include "data/tables/dbadressdbf.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"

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

void TargetTables::open_lists(const TargetNames& names, const std::string& data_dir) {
    const std::string index_dir = data_dir + "\\INDEX\\";
    addresses = std::make_shared<DBSERVER>(Usual(names.addresses), Usual(true), Usual(false), Usual("DBFCDX"));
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

} // namespace kv
