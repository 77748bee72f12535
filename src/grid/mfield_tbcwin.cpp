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

std::shared_ptr<MFIELD_TBCWIN> grid_of(const Array& a) {
    return a.empty() ? nullptr : a[0].as<MFIELD_TBCWIN>();
}

// The grid's own top or bottom move; then the current line is the record's last.
Usual move_to_end(const Array& a, const char* move) {
    auto g = grid_of(a);
    if (!g) return Usual();
    const Usual r = send(*g, move);
    end_line(*g, g->WMAXMFIELDS, std::string_view(move) == "GOBOTTOM");
    return r;
}

} // namespace

MFIELD_TBCWIN::MFIELD_TBCWIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const Usual& marker)
    : TBROWSECONTROL(owner, id, origin, size, style, marker) {
    GOTOPBLOCK = Usual(CodeBlock([](const Array& a) { return move_to_end(a, "GOTOP"); }));
    GOBOTTOMBLOCK = Usual(CodeBlock([](const Array& a) { return move_to_end(a, "GOBOTTOM"); }));
    SKIPBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        auto g = grid_of(a);
        if (!g) return Usual(0);
        FieldLines steps(*g);
        const long n = a.size() > 1 ? static_cast<long>(a[1].integer()) : 0;
        return Usual(skip_lines(*g, steps, n, a.size() > 2 && a[2].logic()));
    }));
}

void MFIELD_TBCWIN::EXPOSE(EVENT& e) {
    if (LSETUPPENDING) {
        LSETUPPENDING = false;
        WMAXMFIELDS = static_cast<long>(std::max(AMFIELD1.size(), AMFIELD2.size()));
    }
    TBROWSECONTROL::EXPOSE(e);
}

} // namespace kv
