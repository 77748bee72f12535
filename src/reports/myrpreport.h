#pragma once
// MYRPREPORT: the program's report class over the engine's RPREPORT; it
// adds only the name of the report's first table alias.
#include <string>

#include "platform/report/rpreport.h"

namespace kv {

class MYRPREPORT : public RPREPORT {
public:
    MYRPREPORT(ObjectPtr owner, const std::string& path, const Usual& unused = {}, const Usual& alias_map = {})
        : RPREPORT(std::move(owner), path, unused, alias_map) {}
    const char* class_name() const override { return "MYRPREPORT"; }
    // The first entry of the name list; "Abbruch" when the list is empty.
    std::string TABALIAS() const;
};

} // namespace kv
