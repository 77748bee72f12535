/*
 * Registers the table servers of a file set by calling each server's own registration function in
 * turn.
 */
#include "data/filesetclasses.h"

#include "data/dbartref.h"
#include "data/dbkomplex.h"
#include "data/dbmelvos.h"
#include "data/dbnest.h"

namespace kv {

void register_fileset_classes() {
    register_dbmelvos_classes();
    register_dbartref_classes();
    register_dbnest_classes();
    register_dbkomplex_classes();
}

} // namespace kv
