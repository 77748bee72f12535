#pragma once
// Observers' addresses and literature sources, each kept as a program-wide
// master list in the data directory and as one set list per file set (the
// set's stem followed by "AD.DBF" or "LI.DBF"). Master and set tables of one
// kind share their fields in the same order, so rows pass between them by
// position. A set list lies in OPENPATH once a file set was chosen through
// the shell, else in the data directory's DATEN folder.
#include "data/mydbserver.h"

namespace kv {

// The set's addresses: file name without folder (with or without ".DBF"),
// or NIL to take the owner's ADRESSDATEI. Opens in order NAMECODE.
class DBADRESSDBF : public MYDBSERVER {
public:
    DBADRESSDBF() = default;
    const char* class_name() const override { return "DBADRESSDBF"; }
    bool INIT(const Usual& file, const ObjectPtr& owner);
    // The 11 layout rows {name, type, width, decimals} of every address list.
    static Array layout();
};

// The master addresses db_Adres.DBF. Opens in order NAMECODE.
class DBHAUPTADRDBF : public MYDBSERVER {
public:
    DBHAUPTADRDBF() = default;
    const char* class_name() const override { return "DBHAUPTADRDBF"; }
    bool INIT();
};

// The set's literature: as DBADRESSDBF with the owner's LITERADATEI. Opens in order LIT.
class DBLITERATUR : public MYDBSERVER {
public:
    DBLITERATUR() = default;
    const char* class_name() const override { return "DBLITERATUR"; }
    bool INIT(const Usual& file, const ObjectPtr& owner);
    // The 10 layout rows {name, type, width, decimals} of every literature list.
    static Array layout();
};

// The master literature db_liter.DBF. Opens in order VOLL.
class DBHAUPTLITDBF : public MYDBSERVER {
public:
    DBHAUPTLITDBF() = default;
    const char* class_name() const override { return "DBHAUPTLITDBF"; }
    bool INIT();
};

// The folder rule of a set list: OPENPATH + name, else the data directory, "\DATEN\" and the name.
std::string set_list_path(const std::string& file);

void register_address_literature_classes();

} // namespace kv
