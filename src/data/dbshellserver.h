#pragma once
// DBSHELLSERVER: a self-installing table server. The subclass describes the
// table layout (FIELDARRAY) and the orders (INDEXARRAY) before INIT; INIT
// creates a missing table, places every index file in the data directory's
// INDEX folder, opens the index files that are there and complete, and
// records what is missing; INDEXSERVER (or a server registry, with the same
// steps) builds the missing orders under the feedback dialog.
//
// Order row with the CDX driver: {caption, index file, tag, key text, key
// block, unique}; with another driver: {caption, index file, key text, key
// block, unique}.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/dbdynamic.h"

namespace kv {

class DLGFEEDBACK;

class DBSHELLSERVER : public DBDYNAMIC {
public:
    DBSHELLSERVER() = default;
    const char* class_name() const override { return "DBSHELLSERVER"; }

    bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
              const Usual& driver = Usual()) override;

    const Usual& FIELDARRAY() const { return fieldarray_; }
    void FIELDARRAY(Usual layout) { fieldarray_ = std::move(layout); }
    const Array& INDEXARRAY() const { return indexarray_; }
    void INDEXARRAY(Array rows) { indexarray_ = std::move(rows); }

    // Checks whether the index files are there (and complete); sets
    // INDEXCHECKED and INDEXITEMS.
    DBSHELLSERVER& INDEXCHECK();
    // Opens the index files when INDEXCHECKED.
    DBSHELLSERVER& INDEXOPEN();
    // Builds the missing orders under the feedback dialog.
    DBSHELLSERVER& INDEXSERVER();

    bool INDEXCHECKED() const { return indexchecked_; }
    bool INDEXOPENED() const { return indexopened_; }
    bool ISCDX() const { return iscdx_; }
    long INDEXITEMS() const { return indexitems_; }
    Usual FIELDCARGO() const { return Usual(); }
    // {caption, order name} per row.
    Array INDEXARRAY2DIM() const;

    // Whether the index file of a row is present and holds every order of
    // INDEXARRAY that lives in it, built for this table, each with a key the
    // engine can compile (row: 1-based).
    // `damage` (when given) gets the engine's words for a file that is there but damaged.
    bool index_file_complete(long row, std::string* damage = nullptr);
    // The row's element (1-based) or NIL.
    Usual row_item(long row, long element) const;

    // The build steps of INDEXSERVER for this server under a dialog the caller
    // owns (a server registry builds several servers under one dialog): the
    // text "Datei <display_name>, Index <caption>" per order, progress through
    // the block, which the engine runs every 10 records.
    void build_missing_orders(DLGFEEDBACK& dlg, const std::string& display_name, const Usual& progress);
    // CREATEORDER for every row of INDEXARRAY, the table read once per index
    // file for all its orders, each file new (taking the place of one there
    // once it is whole); the progress block (if any) runs every 10 records for each order.
    // `text` is called with each row before its file is built.
    void create_all_orders(const Usual& progress, const std::function<void(long)>& text = {});

    // An index file of the rows found damaged and not yet built anew: the
    // file, the engine's words, the record the table stood on, and whether
    // the index check found it (nothing of it was opened then).
    struct DamagedIndex {
        std::filesystem::path file;
        std::string text;
        long recno = 0;
        bool at_check = false;
    };
    const std::vector<DamagedIndex>& damaged_indexes() const { return damaged_; }
    // Builds the damaged index files anew: a box names each, the build runs
    // under the feedback dialog, then the orders are open again and the
    // table stands where it stood when the damage was met. FALSE, with
    // nothing done, while a change of the user is pending on the server.
    bool mend_damaged_indexes();
    // Whether an index file is one the rows name (path as the engine resolves it).
    bool own_index_file(const std::filesystem::path& file) const;
    // Whether the user has a change under way on the server: a changed
    // record buffer, or a record held (locked) for editing.
    virtual bool change_pending();

protected:
    // Damage the engine met in one of the rows' index files: at opening it
    // is mended before INIT returns; while working the operation that met
    // it ends with its default result and the file is built anew as soon
    // as no operation is in its middle and no change of the user is pending.
    xbase::DamageAction index_damage(const std::filesystem::path& file, const std::string& text) override;
    // The number of index files INDEXCHECK and INDEXOPEN visit.
    long index_file_count() const;
    // The driver's index extension with its dot.
    std::string default_index_extension();

    Usual fieldarray_;
    Array indexarray_;
    bool indexchecked_ = false;
    bool indexopened_ = false;
    bool iscdx_ = false;
    long indexitems_ = 0;
    std::string index_folder_;

private:
    void note_damage(const std::filesystem::path& file, const std::string& text, bool at_check);
    // Mends now (when asked and nothing waits in its middle), else from the event loop.
    void mend_soon(bool now);
    bool opening_ = false;
    std::vector<DamagedIndex> damaged_;
    std::vector<std::filesystem::path> unmended_;   // could not be built: given up until the next opening
};

} // namespace kv
