#pragma once
// The relation grid: every record of the parent server takes as many display
// rows as it has matching records in a child server (at least one), and the
// child server follows the current row. BPARENTVALUE gives the parent's key
// to seek in the child server, BCOMPARE tells whether the child's current
// record still belongs to the parent. Without a relation (SETRELATION not
// called) every parent takes one row and the child is never moved.
#include "grid/basetbrowse.h"

namespace kv {

class DBSERVER;

class REL_TBCWIN : public TBROWSECONTROL {
public:
    // The arguments of TBROWSECONTROL; installs the navigation blocks.
    REL_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0, const Usual& marker = Usual());
    const char* class_name() const override { return "REL_TBCWIN"; }

    bool LSETUPPENDING = true;
    long CHLASTREC = 0;
    Usual BCOMPARE;
    Usual BPARENTVALUE;

    // Child server, parent-key block, compare block, close flag (TRUE unless a logic).
    REL_TBCWIN& SETRELATION(const Usual& child, const Usual& parent_value, const Usual& compare,
                            const Usual& close = Usual());
    // The child records of the current parent (0 when none is found); CHLASTREC
    // becomes the parent's display rows, at least 1.
    long CHRECCOUNT();
    // Puts the child server on the child record of the current row.
    REL_TBCWIN& POSCHILD();
    void EXPOSE(EVENT& e) override;

    // The child server while the relation is complete, else null.
    std::shared_ptr<DBSERVER> related_child();
};

} // namespace kv
