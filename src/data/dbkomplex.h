#pragma once
// DBKOMPLEX: the server the complex search and the copy of marked records
// open on the find-record table of their target set. It stands on the
// engine's plain table server (no edit buffer, no reuse of deleted records):
// it makes sure the order "REFNR" is in the target's index file and reads the
// highest reference number already there (LASTCOUNT), after which the caller
// numbers the nest-card references of the records it appends.
#include <memory>
#include <string>

#include "platform/xbase/dbserver.h"

namespace kv {

class DBKOMPLEX : public DBSERVER {
public:
    DBKOMPLEX() = default;
    const char* class_name() const override { return "DBKOMPLEX"; }

    // Opens the target table (a file spec or a path), makes sure of its order
    // "REFNR", sets LASTCOUNT and stands on the first record in that order.
    bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
              const Usual& driver = Usual()) override;

    // Creates the index file with the order "REFNR" when it is missing (or
    // cannot serve this table and nobody has it open). Returns the server.
    DBKOMPLEX& INDEXCHECK(const Usual& file);
    // Opens the index file.
    DBKOMPLEX& INDEXOPEN(const Usual& file);

    long LASTCOUNT() const { return lastcount_; }
    long LASTCOUNT(const Usual& v) { lastcount_ = static_cast<long>(v.integer()); return lastcount_; }

    const std::string& DBMELVOS_DBF_PATH() const { return dbf_path_; }
    void DBMELVOS_DBF_PATH(const Usual& v) { dbf_path_ = v.is_string() ? v.str() : std::string(); }

    // The index file without extension: default directory + "Index\" + the table's base name.
    std::string index_file(const Usual& file) const;

private:
    Array orders_list_;   // {caption, tag} per order
    Array keys_list_;     // {key text, key block} per order
    std::string dbf_path_;
    long lastcount_ = 0;
};

// Makes DBKOMPLEX known by name (once).
void register_dbkomplex_classes();

} // namespace kv
