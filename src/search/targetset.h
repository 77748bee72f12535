#pragma once
// What the search run and the copy of marked records share when they write
// find records of an open set into another set: the source tables, the
// names of the target's four tables, the append question, the ANSI switch
// while target tables are made, the target's files as they are staged, and
// the index files removed afterwards.
// Paths are in the program's notation.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/stagedfiles.h"
#include "platform/runtime/error.h"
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
    // Opens the address and literature lists with their temporary controlling
    // orders "AdrKurz" (NAMECODE) and "LitNr" (LIT) in INDEX\zieladr and
    // INDEX\zielli, under this process's part names (temporary_order_file()).
    // Shared, but the address list of a run's own work folder
    // (own_folder), which nobody else reaches; the literature list stays
    // shared for the numbering functions that open it beside.
    void open_lists(const TargetNames& names, const std::string& data_dir, bool own_folder = false);
    // Every table the run needs is open.
    bool used(bool birds) const;
    void close();
};

// A temporary order's file in INDEX ("zieladr", "zielli") under the part
// name of this process: one a run cut off left there is recognised as the
// program's and goes at the next settling of the data folder.
std::string temporary_order_file(const std::string& data_dir, const char* stem);

// Index files left from a former set of the target's name (and the two
// temporary ones) do not describe the tables about to be written.
void erase_stale_index_files(const std::string& data_dir, const TargetNames& target, bool birds);

// Waits for the handler's word while another user holds a table of the
// target (or its memo file); FALSE, the failure raised, when it gives up.
bool target_free(const TargetNames& target, bool birds);

// "JA - Datensätze anfügen" / "NEIN - vorhandene Datensätze werden überschrieben".
std::string append_question_text();

// The index files a run made beside the target's work tables (the two
// temporary orders; the card, address and literature lists' indexes), erased
// on every way out: only the find table's goes with the staged files.
void erase_work_index_files(const std::string& data_dir, const TargetNames& work, bool birds);

// Watches the engine's errors while a run writes: the first one the handler
// answers with the default result (not a retry) is the run's failure. The
// user sees that one as usual; the errors that follow from it are not shown again.
class FailureWatch {
public:
    FailureWatch();
    ~FailureWatch();
    FailureWatch(const FailureWatch&) = delete;
    FailureWatch& operator=(const FailureWatch&) = delete;
    bool failed() const { return failed_; }

private:
    ErrorHandler saved_;
    bool failed_ = false;
};

// The target's files as a run stages them (StagedFiles): each table (with
// its memo file) copied from the target's own when appending to it, else
// made new in its source's layout; the index files of the old tables go
// with them. find_index: the find table's server builds its index beside
// the work table under the work name; that index is then made and placed
// with the tables, so that one cut off half way is the journal's to remove.
struct TargetPlan {
    std::vector<StagedFiles::Copy> copies;
    std::vector<std::filesystem::path> dropped;
    std::vector<std::pair<std::filesystem::path, DBSERVER*>> made;   // a table's place, the source it takes its layout from
};
TargetPlan plan_target(const TargetNames& names, SourceTables& sources, bool birds, bool append,
                       const std::string& data_dir, bool find_index);
// The target's names under which a run writes its tables until they are placed.
TargetNames work_names(const TargetNames& names, const StagedFiles& staged, bool birds);

} // namespace kv
