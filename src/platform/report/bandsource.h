#pragma once
// What the page layout needs of a report: its definition, the bands of a
// walk, a band evaluated on demand, and the page it fills. The report engine
// (RPREPORT) is the one source; the layout stays below it.
#include <functional>
#include <string>
#include <vector>

#include "platform/report/reportfile.h"

namespace kv::report {

enum class BandKind { Title, PageHeader, GroupHeader, Detail, Child, GroupFooter, Summary, PageFooter };
const char* band_kind_name(BandKind k);

// One band as produced: its kind, the group level (headers and footers) or
// the record number (details and child records), and each object's printed text.
struct BandOut {
    BandKind kind;
    long number = 0;
    const Band* band = nullptr;
    std::vector<std::string> texts;
};

class BandSource {
public:
    virtual ~BandSource() = default;
    virtual const Definition& definition() const = 0;
    // Hands every band of the report to the receiver; false with a German reason.
    virtual bool walk(const std::function<void(const BandOut&)>& receive, std::string* reason = nullptr) = 0;
    // A band's texts now; false when the band is absent or its condition is not met.
    virtual bool evaluate(const Band& b, BandKind kind, long number, BandOut& out) = 0;
    virtual void begin_page(int page) = 0;
    virtual void set_page_count(int pages) = 0;
};

} // namespace kv::report
