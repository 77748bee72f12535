#pragma once
// Index files built under a progress bar. PROCESSINDEX builds the tags of
// one index file of one table; INDEXPROCESS deletes and rebuilds every
// index file of a data dictionary's table list. A driver whose name
// contains "NTX" gets one index file per tag, any other one compound file.
//
// A tag is an array {tag name, key expression, flags, condition}: flags
// "D" descending and "U" unique (any case, stored back upper-cased); the
// condition an expression text (compiled with the table engine's
// functions) or a code block. Tags with fewer elements are ascending,
// not unique and without condition.
#include <functional>
#include <memory>
#include <string>

#include "framework/processbar.h"

namespace kv {

class DBSERVER;

// What both index windows share: the table, the tags, the index file and
// the building of the tags.
class IndexBuildWindow : public PROCESSBAR {
public:
    IndexBuildWindow(const Usual& app, const Usual& owner);

    // Builds every tag into the compound file; TRUE.
    bool CREATECDX();
    // Builds one NTX file per tag; TRUE.
    bool CREATENTX();
    // Reports how far the build has come; always TRUE (a build never stops early).
    bool DISPLAY(const Usual& recno = Usual());

    std::shared_ptr<DBSERVER> server() const { return server_; }
    const std::string& cdx_file() const { return cdx_file_; }
    const std::string& driver() const { return driver_; }
    bool own_server() const { return own_server_; }
    // How many times DISPLAY ran since the window was made (for tests).
    long display_count() const { return display_count_; }

protected:
    // Prepares one index file: deletes the old file(s), opens the table
    // exclusively (unless a server is handed in). FALSE after a failure,
    // whose box has been shown.
    bool prepare(const Usual& driver, const Usual& table, const Usual& index, const Usual& tags);
    // The build of the prepared index file.
    bool build();

    std::shared_ptr<DBSERVER> server_;
    ArrayPtr tags_;
    std::string cdx_file_;
    std::string driver_;
    bool own_server_ = false;

private:
    bool create_tags(bool ntx);
    long display_count_ = 0;
};

class PROCESSINDEX : public IndexBuildWindow {
public:
    // owner: the window; driver: a driver name ("" for the engine's
    // default); table: a file name or an open DBSERVER; index: the index
    // file (compound) or the folder of the NTX files; tags: the tag list.
    // A failed set-up ends the dialog with 0 at once: showing it runs nothing.
    PROCESSINDEX(const Usual& owner, const Usual& driver, const Usual& table, const Usual& index, const Usual& tags);
    const char* class_name() const override { return "PROCESSINDEX"; }
};

class INDEXPROCESS : public IndexBuildWindow {
public:
    // table_list: entries {table file, driver, reserved, index list, alias},
    // index entries {tag, key, flags, condition, index file symbol, base}.
    explicit INDEXPROCESS(const Usual& table_list);
    const char* class_name() const override { return "INDEXPROCESS"; }

    // Deletes every listed index file, then builds the missing ones. FALSE
    // for an empty list or when an old file could not be deleted.
    bool has_run_process() const override { return true; }
    Usual RUNPROCESS() override;
    // Prepares and builds one index file.
    INDEXPROCESS& MAKEINDEXALL(const Usual& driver, const Usual& table, const Usual& index, const Usual& tags);

    bool LBREAK = false;

private:
    ArrayPtr table_list_;
};

// The deletion pass over a table list: fn(entry number from 1, index
// file, base) for each index file where it differs from the one before or
// ends an entry's index list. fn returns FALSE to stop; so does the walk.
bool for_each_listed_index_file(const Array& list,
                                const std::function<bool(std::size_t, const std::string&, const std::string&)>& fn);
// The build pass: fn(entry, index file, tags {tag, key, flags, condition})
// at the end of each run of index entries of one file. fn returns FALSE to
// stop; so does the walk.
bool for_each_index_run(const Array& list,
                        const std::function<bool(const Array&, const std::string&, const Array&)>& fn);

// The box of an index file that could not be deleted (messages 22 and 23
// with the system's error number).
void index_deletion_box(WINDOW* owner, const std::string& name, int error_number);

// Closes the servers of this process that have one of the tables open
// (names as the program writes them); other tables stay open.
void close_tables_of(const std::vector<std::string>& tables);
// A path made absolute against the working folder (program notation kept
// for texts; a path that is absolute stays).
std::string complete_path(const std::string& path);
// Deletes a file when it exists (any case). FALSE with the system's error
// number when it exists and cannot be deleted.
bool delete_if_exists(const std::string& path, int& error_number);

} // namespace kv
