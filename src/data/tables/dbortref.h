#pragma once
// The place presets: a list the users build themselves, one complete place
// description per row with the ten place values of a find record. The file
// is the fourth configured reference table; its index file keeps the fixed
// base name "db_Ortre" whatever the table is called.
#include "data/designerserver.h"

namespace kv {

class DBORTREF_FM : public DesignerServer {
public:
    DBORTREF_FM();
    const char* class_name() const override { return "DBORTREF_FM"; }

protected:
    std::vector<const FieldSpecDef*> field_defs() const override;
};

class DBORTREF : public DBORTREF_FM {
public:
    DBORTREF() = default;
    const char* class_name() const override { return "DBORTREF"; }
    // Arguments a caller passes (the entry form passes the configured name) are not used.
    bool INIT();
};

// The municipalities: the fixed table db_Gemei.dbf, opened in order GEMEINDE.
class DBGEMEIN : public MYDBSERVER {
public:
    DBGEMEIN() = default;
    const char* class_name() const override { return "DBGEMEIN"; }
    bool INIT();
};

void register_place_classes();

} // namespace kv
