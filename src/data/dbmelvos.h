#pragma once
// The find-record table of a file set: DBMELVOS_FM (designer class with the
// 35 field specs and accessors) and DBMELVOS (layout KORVAN_KVL, the thirteen
// orders, the folder rule and LASTCOUNT).
#include <string>
#include <vector>

#include "data/designerserver.h"

namespace kv {

// The find-record layout: 35 rows {name, type, width, 0}.
Array KORVAN_KVL();

// The key of the date order: the text date DATUM read as a date.
inline constexpr const char* kDateOrderKey = "DatumIndex(DATUM)";

class DBMELVOS_FM : public DesignerServer {
public:
    DBMELVOS_FM() : DesignerServer("DBMELVOS_FM", "dbMelVos_fm", "Vbasisav.dbf") {}
    const char* class_name() const override { return "DBMELVOS_FM"; }

    // The field-spec classes DBMELVOS_FM_ART ... in FIELDDESC order.
    static const std::vector<const FieldSpecDef*>& field_spec_defs();

#define KV_FIELD(F) \
    Usual F() { return field_read(#F); } \
    Usual F(const Usual& v) { return field_write(#F, v); }
    KV_FIELD(ART) KV_FIELD(ARTCODE) KV_FIELD(DATUM) KV_FIELD(UHRZEIT) KV_FIELD(SCHU_GEB) KV_FIELD(ORTSNAME)
    KV_FIELD(ORTLOKAL) KV_FIELD(RL_KAT) KV_FIELD(GK_R) KV_FIELD(GK_H) KV_FIELD(QUADR) KV_FIELD(TOLERANZ)
    KV_FIELD(ANZAHL) KV_FIELD(MAENNL) KV_FIELD(WEIBL) KV_FIELD(ADULT) KV_FIELD(IMMAT) KV_FIELD(ANZSPEZ)
    KV_FIELD(VERH) KV_FIELD(BIOTOP) KV_FIELD(KOMMENT) KV_FIELD(BEOBACHT) KV_FIELD(HOEHE) KV_FIELD(NACHWEIS)
    KV_FIELD(QUELLE) KV_FIELD(MARKE) KV_FIELD(KREIS) KV_FIELD(LIT) KV_FIELD(SPERR) KV_FIELD(WEITERGABE)
    KV_FIELD(SENS) KV_FIELD(KONTROLLE) KV_FIELD(IMPORT) KV_FIELD(JAHRESBER) KV_FIELD(REFNR)
#undef KV_FIELD

protected:
    std::vector<const FieldSpecDef*> field_defs() const override { return field_spec_defs(); }
};

class DBMELVOS : public DBMELVOS_FM {
public:
    DBMELVOS() = default;
    const char* class_name() const override { return "DBMELVOS"; }

    // Opens the set's find-record table: the file name (without folder), or
    // when it is NIL the owner's MELVOSDATEI; the table lies in OPENPATH, or
    // in the data directory's DATEN folder while OPENPATH is unset; a missing
    // table is created. TRUE when the table is open.
    bool INIT(const Usual& file, const Usual& owner = Usual());

    long LASTCOUNT() const { return lastcount_; }
    long LASTCOUNT(const Usual& v) { lastcount_ = static_cast<long>(v.integer()); return lastcount_; }

    // The thirteen order rows {caption, index file, tag, key text, key block} for an index base name.
    Array order_rows(const std::string& index_file);

private:
    long lastcount_ = 0;
};

// Makes DBMELVOS_FM, its field-spec classes and DBMELVOS known by name (once).
void register_dbmelvos_classes();

} // namespace kv
