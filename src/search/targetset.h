#pragma once
// What the search run and the copy of marked records share when they write
// find records of an open set into another set: the source tables, the
// names of the target's four tables, the append question, the ANSI switch
// while target tables are made, and the index files removed afterwards.
// Paths are in the program's notation.
#include <memory>
#include <string>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbserver.h"

namespace kv {

class DBNEST;
class DBSHELLSERVER;
class DBADRESSDBF;
class DBLITERATUR;

// The table engine's ANSI switch off while target tables are created and
// opened (they are OEM tables, as the source sets are); on again on every way out.
class AnsiSwitchOff {
public:
    AnsiSwitchOff();
    ~AnsiSwitchOff();
    AnsiSwitchOff(const AnsiSwitchOff&) = delete;
    AnsiSwitchOff& operator=(const AnsiSwitchOff&) = delete;
};

// An existing file in any letter case wins; a new one keeps the given spelling.
std::string resolved_path(const std::string& path);
void erase_file(const std::string& path);

// The server's order; its index file is built first when the order is missing.
bool ensure_order(DBSHELLSERVER& s, const char* order);

// The open set a run reads from.
struct SearchRunSource {
    std::string find_path;   // the source find table's full path
    std::string nest_name;   // birds: the nest-card table's file name (DBNEST)
    std::string stem;        // group letter and set name: the address and literature lists' names
};

// The source's tables: a plain server on the find table, for birds the
// nest cards (order REFNR), the address (NAMECODE) and literature (LIT) lists.
struct SourceTables {
    std::unique_ptr<DBSERVER> finds;
    std::shared_ptr<DBNEST> nest;
    std::shared_ptr<DBADRESSDBF> addresses;
    std::shared_ptr<DBLITERATUR> literature;
    // FALSE (all closed again) when one of them cannot be had.
    bool open(const SearchRunSource& source, bool birds);
    void close();
};

// The four tables of a target set, named from its find table.
struct TargetNames {
    std::string find, nest, addresses, literature;
    std::string six;   // the first six characters of the find table's base name
    explicit TargetNames(const std::string& find_path);
};

// The target's tables while a run writes into them.
struct TargetTables {
    std::shared_ptr<DBSERVER> finds, nest, addresses, literature;
    // Opens the address and literature lists (shared) with their temporary
    // controlling orders "AdrKurz" (NAMECODE) and "LitNr" (LIT) in INDEX\zieladr and INDEX\zielli.
    void open_lists(const TargetNames& names, const std::string& data_dir);
    // Every table the run needs is open.
    bool used(bool birds) const;
    void close();
};

// Index files left from a former set of the target's name (and the two
// temporary ones) do not describe the tables about to be written.
void erase_stale_index_files(const std::string& data_dir, const TargetNames& target, bool birds);

// "JA - Datensätze anfügen" / "NEIN - vorhandene Datensätze werden überschrieben".
std::string append_question_text();

// The index files of the target set and the two temporary ones in the data
// directory's INDEX folder: the set's servers build complete ones when it is next opened.
void erase_target_index_files(const std::string& data_dir, const TargetNames& target, bool birds);

} // namespace kv
