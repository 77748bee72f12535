#pragma once
// The registration of the file-set table servers by class name. It sits
// above the servers so the shared file-set rules need not know them.

namespace kv {

// Makes the file-set table servers (DBMELVOS, DBARTREF, DBNEST, DBKOMPLEX and
// their designer and field-spec classes) creatable by name (once).
void register_fileset_classes();

} // namespace kv
