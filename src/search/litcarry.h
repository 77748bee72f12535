#pragma once
// Carrying the observer addresses and literature entries of find records from
// a source file set into a target set: the steps the companion pass of a
// search result and the copy of marked records share, and the pass itself.
#include <functional>
#include <memory>
#include <string>

#include "platform/xbase/dbserver.h"

namespace kv {

class DLGFEEDBACK;

// Appends a record to `to`, copies the fields 1 to `last` of the current
// record of `from` by position (as far as `to` has fields) and commits
// (unless told not to: a writer that commits later itself).
bool append_copy_by_position(DBSERVER& from, DBSERVER& to, long last, bool commit = true);

// The observer's address: when `code` is not blank, the target (controlling
// order on NAMECODE) lacks it and the source (same order) holds it, the
// source record is copied by position. A code the target holds is left as it is.
bool carry_address(const std::string& code, DBSERVER& target, DBSERVER& source);

// The master-list step with the source literature record current: adds fields
// 2 onwards to the master list (order VOLL) unless the record found under
// AUTOR + the first 150 characters of TITEL equals them.
bool add_to_master_list(DBSERVER& source, DBSERVER& master);

// Settles the literature number `lit` (blanks, not marks) of one carried
// record and returns the number the record gets. target and source are the
// literature servers of the two sets with their controlling orders on LIT;
// target_file is the target table's full path. Number free in the target and
// held by the source: the source entry is copied under it. Taken with equal
// content, or not held by the source: kept. Taken by other content: the
// number of an equal target entry, else a copy under NEUELITREF. Every copy
// or renumbering also goes to the master list when one is given.
std::string settle_literature(const std::string& lit, DBSERVER& target, const std::string& target_file,
                              DBSERVER& source, DBSERVER* master);

// The master literature list db_liter.DBF in order VOLL (built when its
// index lacks it); none when it cannot be opened.
std::shared_ptr<DBSERVER> open_master_list();

// What the search run hands the companion pass.
struct CompanionPass {
    DBSERVER* finds = nullptr;              // result find table, walked from the top in its order
    DBSERVER* result_addresses = nullptr;   // order "AdrKurz" (NAMECODE)
    DBSERVER* result_literature = nullptr;  // order "LitNr" (LIT)
    std::string result_literature_file;     // its full path
    DBSERVER* source_addresses = nullptr;   // order NAMECODE
    DBSERVER* source_literature = nullptr;  // order LIT
    DLGFEEDBACK* feedback = nullptr;      // may be none
    std::function<bool()> failed;           // TRUE: a write failed, the pass ends
    // The master literature list in order VOLL; opened by the pass when none
    // is given and left open for the run to close.
    std::shared_ptr<DBSERVER> master;
};

// Walks every record of the result find table: copies missing addresses and
// settles the literature of the records whose LIT carries the pending mark "_".
void companion_pass(CompanionPass& pass);

} // namespace kv
