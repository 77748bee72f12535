#pragma once
// The ready-made browse window: a data window (template "fmTbrowseWin")
// whose only control is a grid, OTBC, that follows the window's size.
// TBROWSEWIN is the same window made from its owner alone.
#include "forms/appdatawindow.h"
#include "grid/basetbrowse.h"

namespace kv {

class FMTBROWSEWIN : public APPDATAWINDOW {
public:
    // Owner window; the second argument goes to the data window's
    // construction, both go to the PREINIT and POSTINIT hooks. The window is
    // complete once make_browse_window has run finish_init.
    explicit FMTBROWSEWIN(ObjectPtr owner = nullptr, const Usual& second = Usual(), const Usual& third = Usual());
    const char* class_name() const override { return "FMTBROWSEWIN"; }

    TBrowseControlPtr OTBC;

    // The hooks around the construction; empty here.
    virtual void PREINIT(const Usual& owner, const Usual& second, const Usual& third) {}
    virtual void POSTINIT(const Usual& owner, const Usual& second, const Usual& third) {}

    // The construction steps that need the window as a shared object: the
    // hooks, the grid from the template's item 100, captions and labels.
    void finish_init();

private:
    Usual owner_arg_, second_, third_;
};
using FmTbrowseWinPtr = std::shared_ptr<FMTBROWSEWIN>;

class TBROWSEWIN : public FMTBROWSEWIN {
public:
    explicit TBROWSEWIN(ObjectPtr owner = nullptr) : FMTBROWSEWIN(std::move(owner)) {}
    const char* class_name() const override { return "TBROWSEWIN"; }
};

// Creates a browse window (or subclass) and completes its construction.
template <class T, class... A>
std::shared_ptr<T> make_browse_window(A&&... a) {
    auto w = std::make_shared<T>(std::forward<A>(a)...);
    w->finish_init();
    return w;
}

// Registers the multi-line, relation and array-bound grids and the browse windows by name.
void register_browse_window_classes();

} // namespace kv
