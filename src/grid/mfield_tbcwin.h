#pragma once
// The multi-field grid: every record takes WMAXMFIELDS display rows, as many
// as the longer of the owner's per-line lists AMFIELD1 and AMFIELD2 has
// entries; the first paint counts them.
#include "grid/basetbrowse.h"

namespace kv {

class MFIELD_TBCWIN : public TBROWSECONTROL {
public:
    // The arguments of TBROWSECONTROL; installs the navigation blocks.
    MFIELD_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                  const Usual& marker = Usual());
    const char* class_name() const override { return "MFIELD_TBCWIN"; }

    bool LSETUPPENDING = true;
    long WMAXMFIELDS = 0;
    Array AMFIELD1;
    Array AMFIELD2;

    void EXPOSE(EVENT& e) override;
};

} // namespace kv
