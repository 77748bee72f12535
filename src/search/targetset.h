#pragma once
// What the search run and the copy of marked records share when they write
// find records of an open set into another set: the source tables, the
// names of the target's four tables, the append question, the ANSI switch
// while target tables are made, and the index files removed afterwards.
// Paths are in the program's notation.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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
    // INDEX\zielli. Shared, but the address list of a run's own work folder
    // (own_folder), which nobody else reaches; the literature list stays
    // shared for the numbering functions that open it beside.
    void open_lists(const TargetNames& names, const std::string& data_dir, bool own_folder = false);
    // Every table the run needs is open.
    bool used(bool birds) const;
    void close();
};

// Index files left from a former set of the target's name (and the two
// temporary ones) do not describe the tables about to be written.
void erase_stale_index_files(const std::string& data_dir, const TargetNames& target, bool birds);

// Waits for the handler's word while another user holds a table of the
// target (or its memo file); FALSE, the failure raised, when it gives up.
bool target_free(const TargetNames& target, bool birds);

// "JA - Datensätze anfügen" / "NEIN - vorhandene Datensätze werden überschrieben".
std::string append_question_text();

// The index files of the target set and the two temporary ones in the data
// directory's INDEX folder: the set's servers build complete ones when it is next opened.
void erase_target_index_files(const std::string& data_dir, const TargetNames& target, bool birds);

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

// A target set written in a work folder beside its place and moved into
// place only when the run has finished, so that a failure on the way (a
// full disk, a table another user holds) leaves the target's folder as it
// was. The work folder and the run's index files in INDEX go on every way
// out, also when the program ends through the error handler.
class StagedTarget {
public:
    StagedTarget(const TargetNames& target, const std::string& data_dir, bool birds);
    ~StagedTarget();
    StagedTarget(const StagedTarget&) = delete;
    StagedTarget& operator=(const StagedTarget&) = delete;

    // Makes the work folder; to append, the target's existing tables are
    // copied into it first. FALSE, the failure raised, when a table of the
    // target is in use elsewhere or a copy cannot be made.
    bool prepare(bool append);
    // The tables to write: the target's names in the work folder.
    const TargetNames& work() const { return *work_; }
    // Moves every table of the work folder over its place. FALSE, raised, when
    // one cannot be; the files already moved are then put back as they were.
    // When a put-back fails too, the work folder stays with what it holds
    // (the replaced files in its folder ~old), and the error names it.
    bool commit();

private:
    void clean();

    TargetNames target_;
    std::string data_dir_;
    bool birds_;
    std::filesystem::path folder_;
    std::optional<TargetNames> work_;
    int hook_ = 0;
    bool committed_ = false;
    bool kept_ = false;   // holds files that could not be put back
};

} // namespace kv
