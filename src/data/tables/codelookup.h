#pragma once
// The eight code lookup servers: behaviour, count specification, biotope,
// source, evidence, protected area, district and restriction note. Each
// opens its table in the data directory (the configured name, the district
// table under its fixed name), creates it empty when it is missing, and
// offers two orders from one index file in INDEX\: CODE (the code as stored)
// and BEZEICHNUNG (the upper-cased name). Seven are designer pairs
// (DBVERH_FM and DBVERH ...); DBSPERR stands on MYDBSERVER directly.
#include <string>
#include <vector>

#include "data/designerserver.h"
#include "data/tables/tablesupport.h"

namespace kv {

// What tells one code table from another.
struct CodeTableDef {
    const char* server;         // "DBVERH"
    const char* designer;       // "DBVERH_FM"; nullptr for DBSPERR
    const char* default_file;   // the designer's default file name
    int reflist;                // entry of REFLIST, 0 for the fixed name
    const char* fixed_file;     // "db_Kreis.dbf" when reflist is 0
    std::vector<FieldRow> layout;
    std::vector<FieldSpecDef> specs;            // accessor fields, FIELDDESC order
    std::vector<std::pair<const char*, const char*>> aliases;   // {alias, stored field}
    const char* index_file;
    const char* code_key;
    const char* name_key;
    const char* code_field;
    const char* name_field;
};

// The definitions, by server name ("DBVERH"); nullptr for another name.
const CodeTableDef* code_table_def(std::string_view server);

// The designer classes of the seven pairs.
class CodeLookupDesigner : public DesignerServer {
public:
    explicit CodeLookupDesigner(const CodeTableDef& def);
    const char* class_name() const override { return def_.designer; }
    // A field alias reaches the stored field.
    long FIELDPOS(const Usual& name) const override;
    const CodeTableDef& def() const { return def_; }

protected:
    std::vector<const FieldSpecDef*> field_defs() const override;
    // The behaviour class's construction: layout, orders, file name, designer INIT.
    bool open_lookup_table();

private:
    const CodeTableDef& def_;
};

#define KV_CODE_LOOKUP_PAIR(NAME)                                                          \
    class NAME##_FM : public CodeLookupDesigner {                                          \
    public:                                                                                \
        NAME##_FM() : CodeLookupDesigner(*code_table_def(#NAME)) {}                        \
    };                                                                                     \
    class NAME : public NAME##_FM {                                                        \
    public:                                                                                \
        NAME() = default;                                                                  \
        const char* class_name() const override { return #NAME; }                          \
        /* Arguments a caller passes are not used: the server finds its file itself. */    \
        bool INIT() { return open_lookup_table(); }                                        \
    };

KV_CODE_LOOKUP_PAIR(DBVERH)
KV_CODE_LOOKUP_PAIR(DBANZSP)
KV_CODE_LOOKUP_PAIR(DBBIOTOPE)
KV_CODE_LOOKUP_PAIR(DBQUELL)
KV_CODE_LOOKUP_PAIR(DBNACHW)
KV_CODE_LOOKUP_PAIR(DBSCHUG)
KV_CODE_LOOKUP_PAIR(DBKREIS)

#undef KV_CODE_LOOKUP_PAIR

// The restriction-note server: no designer class.
class DBSPERR : public MYDBSERVER {
public:
    DBSPERR() = default;
    const char* class_name() const override { return "DBSPERR"; }
    bool INIT();
    // The restriction-note check's table: always db_Sperr.dbf in the data
    // directory, whatever REFLIST names at position 8.
    bool INIT_FIXED();
};

// Registers the sixteen classes by name (called once by register_reference_table_classes).
void register_code_lookup_classes();

} // namespace kv
