#pragma once
// DBABSTRACT: the first link above the engine's table server; it adds
// nothing, but every table server of the program derives from it.
#include "platform/xbase/dbserver.h"

namespace kv {

class DBABSTRACT : public DBSERVER {
public:
    DBABSTRACT() = default;
    const char* class_name() const override { return "DBABSTRACT"; }
};

} // namespace kv
