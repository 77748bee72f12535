#pragma once
// The nest-card table of a bird file set: DBNEST_FM (designer class with the
// 29 field specs and accessors) and DBNEST (layout, orders "REFNR" and
// "GELOES", the folder rule, LASTCOUNT, and the drawing of a new reference
// number under the table's append lock).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/designerserver.h"

namespace kv {

class DBNEST_FM : public DesignerServer {
public:
    DBNEST_FM() : DesignerServer("DBNEST_FM", "DBNEST_FM", "VBASISNK.DBF") {}
    const char* class_name() const override { return "DBNEST_FM"; }

    static const std::vector<const FieldSpecDef*>& field_spec_defs();

#define KV_FIELD(F) \
    Usual F() { return field_read(#F); } \
    Usual F(const Usual& v) { return field_write(#F, v); }
    KV_FIELD(REFNR) KV_FIELD(HORSTNR) KV_FIELD(STANDORT) KV_FIELD(BAUMART) KV_FIELD(BAUMHOEHE)
    KV_FIELD(HORSTHOEHE) KV_FIELD(DATUM1) KV_FIELD(DATUM2) KV_FIELD(DATUM3) KV_FIELD(BEFUND1) KV_FIELD(BEFUND2)
    KV_FIELD(BEFUND3) KV_FIELD(VOLLGELEGE) KV_FIELD(GESCHLUEPF) KV_FIELD(AUSGEFLOG) KV_FIELD(EI) KV_FIELD(NAHRUNG)
    KV_FIELD(R_MAENL) KV_FIELD(R_WEIBL) KV_FIELD(R_IMM1) KV_FIELD(R_IMM2) KV_FIELD(R_IMM3) KV_FIELD(R_IMM4)
    KV_FIELD(R_IMM5) KV_FIELD(ALTER_IMM1) KV_FIELD(ALTER_IMM2) KV_FIELD(ALTER_IMM3) KV_FIELD(ALTER_IMM4)
    KV_FIELD(ALTER_IMM5)
#undef KV_FIELD

protected:
    std::vector<const FieldSpecDef*> field_defs() const override { return field_spec_defs(); }
};

class DBNEST : public DBNEST_FM {
public:
    DBNEST() = default;
    const char* class_name() const override { return "DBNEST"; }

    // Opens the set's nest-card table (a name without folder, or when NIL the
    // owner's NESTDATEI) in OPENPATH or the data directory's DATEN folder,
    // creating it when missing. When the open succeeded: LASTCOUNT := the
    // highest REFNR of the cards, order "REFNR" current, first card current.
    bool INIT(const Usual& file, const Usual& owner = Usual());

    std::int32_t LASTCOUNT() const { return lastcount_; }
    std::int32_t LASTCOUNT(const Usual& v) { lastcount_ = static_cast<std::int32_t>(v.integer()); return lastcount_; }

    // A new reference number for a save: takes the table's append lock,
    // reads the highest REFNR now in the table afresh, and hands that number
    // plus one to save (LASTCOUNT holds it by then); save writes it into the
    // find record and the new card and commits both. The lock is held until
    // save returns, so no other server or process draws the same number in
    // between. FALSE, with save not called, when the lock cannot be had or the
    // number would not fit REFNR (a message says so); else save's result.
    bool draw_refnr(const std::function<bool(long refnr)>& save);

    // The 29 layout rows {name, type, width, 0}.
    static Array layout();
    // The two order rows for an index base name.
    Array order_rows(const std::string& index_file);

private:
    std::int32_t lastcount_ = 0;
};

// Deletes the cards of the set that no find carries (finds: the set's find
// table): what a find's deletion leaves when it is cut off (killed, a power
// cut) between the find's write and its card's, or a new card's save
// between the card's write and its find's. A card another user holds (a
// save holds its card until its find is written) is passed over; the finds
// are read after the cards are locked, every record of them, deleted or
// not. The numbers of the cards deleted; one whose deletion failed (its
// server has said why) stays for the next opening. The server's order and
// record are as before.
std::vector<long> drop_cards_without_finds(DBNEST& cards, const std::filesystem::path& finds);

// Makes DBNEST_FM, its field-spec classes and DBNEST known by name (once).
void register_dbnest_classes();

} // namespace kv
