/*
 * Gives each record of a grid the same number of display rows and lets the shared line skipper do
 * the navigation. FieldLines answers its questions with WMAXMFIELDS, which stays 0 until the first
 * paint has counted the lists.
 */
#include "grid/mfield_tbcwin.h"

#include <algorithm>

#include "grid/lineskipper.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

class FieldLines : public LineSteps {
public:
    explicit FieldLines(MFIELD_TBCWIN& g) : g_(g) {}
    long lines() override { return g_.WMAXMFIELDS; }
    long recount() override { return g_.WMAXMFIELDS; }
    void refresh() override {
        if (auto* db = dynamic_cast<DBSERVER*>(g_.attached_server().get())) db->REFRESH();
    }

private:
    MFIELD_TBCWIN& g_;
};

} // namespace

MFIELD_TBCWIN::MFIELD_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const Usual& marker)
    : TBROWSECONTROL(owner, id, origin, size, style, marker) {
    set_line_blocks<MFIELD_TBCWIN, FieldLines>(*this, [](MFIELD_TBCWIN& g) { return g.WMAXMFIELDS; });
}

void MFIELD_TBCWIN::EXPOSE(EVENT& e) {
    // Counted once: lists of 3 and 5 entries give 5 rows, and entries added later do not change
    // that.
    if (LSETUPPENDING) {
        LSETUPPENDING = false;
        WMAXMFIELDS = static_cast<long>(std::max(AMFIELD1.size(), AMFIELD2.size()));
    }
    TBROWSECONTROL::EXPOSE(e);
}

} // namespace kv
