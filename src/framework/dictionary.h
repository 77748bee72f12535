#pragma once
// The data dictionary: tables and their index files described in a short
// text, one table line per tag:
//   table file; driver; index file; tag name; key; flags; condition
// with "/" comment lines, blank lines, and "RDD = driver" and "EXT = ext"
// settings before the first table line. It creates missing index files,
// rebuilds or packs them all, and opens a listed table by its alias with
// all its index files.
//
// Table list (DICARRAY): entries {table file, driver, reserved, index list,
// alias symbol}; index entries {tag, key, flags, condition, index file
// symbol, base}. A run of consecutive lines of the same table is one entry.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"

namespace kv {

class DBSERVER;
class PROCESSBAR;
class WINDOW;

class DICTIONARY : public Object {
public:
    // definition: a file name (read with READDEFINITIONLINES) or an array of
    // lines; ini_file and ini_section: where keys before a ":" in a name are
    // looked up. ok is FALSE when the definition could not be read.
    DICTIONARY(const Usual& definition, const Usual& db_folder = Usual(), const Usual& index_folder = Usual(),
               const Usual& ini_file = Usual(), const Usual& ini_section = Usual(), bool* ok = nullptr);
    const char* class_name() const override { return "DICTIONARY"; }

    const Array& DICARRAY() const { return *list_; }
    ArrayPtr dic_array_ptr() const { return list_; }
    Array DICDATABASES() const;
    const std::string& DICDBPATH() const { return db_path_; }
    const std::string& DICINDEXPATH() const { return index_path_; }
    const std::string& DICFILE() const { return file_; }

    // Creates the missing index files (owner: a window, else the frame window).
    bool CHECKALLINDEX(const Usual& owner = Usual());
    // With delete_first the listed index files are deleted before. TRUE when
    // every missing index file was created.
    bool INDEXCHECK(const Usual& owner, bool delete_first);
    // Deletes and rebuilds every index file.
    bool REINDEXALL();
    // Packs every table; a table that cannot be opened exclusively is skipped
    // with a box. TRUE.
    bool PACKDBALL(const Usual& owner = Usual());

    // Builds one index file in a PROCESSINDEX; FALSE when its set-up failed.
    bool CREATEINDEXFILE(const Usual& owner, const Usual& driver, const Usual& table, const Usual& index,
                         const Usual& tags);
    // The pack's process function.
    static Usual DICPACKPROCESS(PROCESSBAR& window);

private:
    std::string complete_name(const std::string& name, const std::string& folder) const;
    std::vector<std::string> table_files() const;

    ArrayPtr list_ = std::make_shared<Array>();
    std::string db_path_, index_path_, file_;
    std::string ini_file_, ini_section_;
};
using DictionaryPtr = std::shared_ptr<DICTIONARY>;

// Opens a listed table by its alias with all its index files, order 1
// selected and on the first record. An unknown alias or a failed open sets
// ok FALSE and breaks out to the caller's guarded scope (outside one: null).
// An open error, of the table or of an index file, meets OPENERRORRETRY
// first: the open-error dialog offers a retry.
// (Without the flag, the framework hook's form answers null on failure.)
std::shared_ptr<DBSERVER> OPENDICSERVER(const ObjectPtr& dictionary, Symbol alias, const Usual& shared,
                                        const Usual& read_only, bool& ok);

// The INI file of a name: the program's folder (KORVAN_HOME when set), then
// the data directory; the first that holds it is remembered per name. The
// bare name when none does.
std::string PROFILEFILEPATH(const std::string& name);
// A value of an INI file found so: type "C" a string (default ""), "N" a
// number (default 0); any other type NIL.
Usual GETPROFILEVALUE(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& type = "C", const Usual& def = Usual());

// Puts OPENDICSERVER behind the framework's hook (the help display opens its topics through it).
void register_dictionary_hooks();

} // namespace kv
