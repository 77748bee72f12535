#pragma once
// A species reference list: DBARTREF_FM (designer class with nine field
// specs and accessors) and DBARTREF (layout, five orders, always in the data
// directory; the order "ARTKURZ" is current after INIT).
#include <string>
#include <vector>

#include "data/designerserver.h"

namespace kv {

class DBARTREF_FM : public DesignerServer {
public:
    DBARTREF_FM() : DesignerServer("DBARTREF_FM", "DBARTREF_FM", "ART_REFV.DBF") {}
    const char* class_name() const override { return "DBARTREF_FM"; }

    static const std::vector<const FieldSpecDef*>& field_spec_defs();

#define KV_FIELD(F) \
    Usual F() { return field_read(#F); } \
    Usual F(const Usual& v) { return field_write(#F, v); }
    KV_FIELD(ART) KV_FIELD(RL_KR) KV_FIELD(ARTK_K) KV_FIELD(VWH_NR) KV_FIELD(VWH_LA) KV_FIELD(GATTUNG)
    KV_FIELD(SPECIES) KV_FIELD(KZ) KV_FIELD(SYS_CO)
#undef KV_FIELD

protected:
    std::vector<const FieldSpecDef*> field_defs() const override { return field_spec_defs(); }
};

class DBARTREF : public DBARTREF_FM {
public:
    DBARTREF() = default;
    const char* class_name() const override { return "DBARTREF"; }

    // Opens the list file (a name without folder, with or without ".DBF";
    // when NIL the file name of the owner's OFSART) in the data directory,
    // creating it empty when missing; selects "ARTKURZ" when the open
    // succeeded. TRUE when the table is open.
    bool INIT(const Usual& file, const Usual& owner = Usual());

    // The nine layout rows {name, "C", width, 0}.
    static Array layout();
    // The five order rows for an index base name.
    Array order_rows(const std::string& index_file);
};

// Makes DBARTREF_FM, its field-spec classes and DBARTREF known by name (once).
void register_dbartref_classes();

} // namespace kv
