#pragma once
// Text metrics for grid tests: every character 7 pixels wide, lines 13
// high, the 62-character sample of the layout 620 wide.
#include "grid/basetbrowse.h"

namespace kvtest {

class SevenWide : public kv::TextMetrics {
public:
    kv::DIMENSION measure(const std::string& text) const override {
        return {text.size() == 62 ? 620 : static_cast<long>(text.size()) * 7, 13};
    }
};

} // namespace kvtest
