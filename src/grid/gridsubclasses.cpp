// The multi-line, relation and array-bound grids and the browse windows by
// name, and the script step of scripted runs
//   browsewin FILE   a browse window in the shell with its grid over the table (opened shared)
#include <mutex>
#include <sstream>

#include "grid/a2db_tbcwin.h"
#include "grid/fmtbrowsewin.h"
#include "grid/mfield_tbcwin.h"
#include "grid/rel_tbcwin.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// An argument the caller left out reads as nil, so the functions below need no length checks of
// their own.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Reads a point from a two-element array of numbers; anything else gives a default point.
POINT arg_point(const Array& a, std::size_t i) {
    if (i >= a.size() || !a[i].is_array() || a[i].array()->size() < 2) return {};
    return {static_cast<long>((*a[i].array())[0].integer()), static_cast<long>((*a[i].array())[1].integer())};
}

// The six arguments of a grid control's construction.
template <class T>
ObjectPtr make_from_args(const Array& a) {
    // A first argument that is no WINDOW leaves the owner null.
    auto* owner = dynamic_cast<WINDOW*>(arg(a, 0).object().get());
    // The size arrives as a pair like a point does, so {500, 300} becomes a width of 500 and a
    // height of 300.
    const POINT size = arg_point(a, 3);
    return make_grid<T>(owner, static_cast<unsigned>(arg(a, 1).integer()), arg_point(a, 2), DIMENSION{size.x, size.y},
                        static_cast<long>(arg(a, 4).integer()), arg(a, 5));
}

// Lets a method return its own object by name. The object must already be held by a shared
// pointer, as shared_from_this requires.
Usual self(Object& o) { return Usual(o.shared_from_this()); }

// Assigning something that is not an array therefore empties the member rather than keeping its
// old content.
Array array_or_empty(const Usual& v) { return v.is_array() ? *v.array() : Array{}; }

void register_mfield() {
    using G = MFIELD_TBCWIN;
    // Makes the grid known by name, on top of the members of TBROWSECONTROL. LSETUPPENDING gets an
    // access but no assign here, so this registration only lets callers read it.
    define_class("MFIELD_TBCWIN", "TBROWSECONTROL")
        .factory(make_from_args<G>)
        .access<G>("LSETUPPENDING", [](G& g, const Array&) { return Usual(g.LSETUPPENDING); })
        .access<G>("WMAXMFIELDS", [](G& g, const Array&) { return Usual(g.WMAXMFIELDS); })
        .assign<G>("WMAXMFIELDS", [](G& g, const Array& a) {
            // A value that is not a number is ignored and the present limit stays, unlike the two
            // arrays below, which a wrong type empties.
            if (arg(a, 0).is_number()) g.WMAXMFIELDS = static_cast<long>(arg(a, 0).integer());
        })
        .access<G>("AMFIELD1", [](G& g, const Array&) { return Usual(g.AMFIELD1); })
        .assign<G>("AMFIELD1", [](G& g, const Array& a) { g.AMFIELD1 = array_or_empty(arg(a, 0)); })
        .access<G>("AMFIELD2", [](G& g, const Array&) { return Usual(g.AMFIELD2); })
        .assign<G>("AMFIELD2", [](G& g, const Array& a) { g.AMFIELD2 = array_or_empty(arg(a, 0)); });
}

void register_rel() {
    using G = REL_TBCWIN;
    // BCOMPARE and BPARENTVALUE take any value unchecked, nil included, while CHLASTREC changes
    // only for a number.
    define_class("REL_TBCWIN", "TBROWSECONTROL")
        .factory(make_from_args<G>)
        .access<G>("LSETUPPENDING", [](G& g, const Array&) { return Usual(g.LSETUPPENDING); })
        .access<G>("CHLASTREC", [](G& g, const Array&) { return Usual(g.CHLASTREC); })
        .assign<G>("CHLASTREC", [](G& g, const Array& a) {
            if (arg(a, 0).is_number()) g.CHLASTREC = static_cast<long>(arg(a, 0).integer());
        })
        .access<G>("BCOMPARE", [](G& g, const Array&) { return g.BCOMPARE; })
        .assign<G>("BCOMPARE", [](G& g, const Array& a) { g.BCOMPARE = arg(a, 0); })
        .access<G>("BPARENTVALUE", [](G& g, const Array&) { return g.BPARENTVALUE; })
        .assign<G>("BPARENTVALUE", [](G& g, const Array& a) { g.BPARENTVALUE = arg(a, 0); })
        .method<G>("SETRELATION", [](G& g, const Array& a) {
            // The four arguments are passed by position, and those left out arrive as nil.
            // Returning the grid lets calls be chained.
            g.SETRELATION(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
            return self(g);
        })
        .method<G>("CHRECCOUNT", [](G& g, const Array&) { return Usual(g.CHRECCOUNT()); })
        .method<G>("POSCHILD", [](G& g, const Array&) { g.POSCHILD(); return self(g); });
}

void register_a2db() {
    using G = A2DB_TBCWIN;
    // The relation takes two arguments here, against four in REL_TBCWIN; further ones are ignored.
    define_class("A2DB_TBCWIN", "TBROWSECONTROL")
        .factory(make_from_args<G>)
        .method<G>("SETRELATION", [](G& g, const Array& a) {
            g.SETRELATION(arg(a, 0), arg(a, 1));
            return self(g);
        });
}

// The form classes are registered first, and FMTBROWSEWIN is defined before TBROWSEWIN, which
// names it as its parent.
void register_windows() {
    register_form_classes();
    define_class("FMTBROWSEWIN", "APPDATAWINDOW")
        .factory([](const Array& a) -> ObjectPtr { return make_browse_window<FMTBROWSEWIN>(arg(a, 0).object(), arg(a, 1), arg(a, 2)); })
        .access<FMTBROWSEWIN>("OTBC", [](FMTBROWSEWIN& w, const Array&) { return w.OTBC ? Usual(w.OTBC) : Usual(); });
    // Only the owner is passed on for this class; the two further arguments FMTBROWSEWIN accepts
    // are not read. The OTBC access is defined on the parent alone.
    define_class("TBROWSEWIN", "FMTBROWSEWIN")
        .factory([](const Array& a) -> ObjectPtr { return make_browse_window<TBROWSEWIN>(arg(a, 0).object()); });
}

// Runs the browsewin step. It fails, returning false, when no file is named, the table does not
// open or the window has no grid. The name is read up to the first blank, so a path containing
// blanks is cut short.
bool browse_window_step(WINDOW& target, const std::string& rest) {
    std::istringstream in(rest);
    std::string file;
    if (!(in >> file)) return false;
    ObjectPtr shell = target.weak_from_this().lock();
    // The step may be aimed at the shell or at a window inside it; in the second case that
    // window's owner is taken as the shell.
    if (!dynamic_cast<SHELLWINDOW*>(&target)) shell = target.OWNER();
    // Script text is UTF-8 while the runtime's strings are in code page 1252, hence the conversion
    // of the path.
    auto server = std::make_shared<DBSERVER>(Usual(utf8_to_cp1252(file)), Usual(true), Usual(false), Usual("DBFCDX"));
    if (!server->USED()) return false;
    auto window = make_browse_window<TBROWSEWIN>(shell);
    if (!window->OTBC) return false;
    // The table is attached before the columns are built, and both are done before the window is
    // shown, so it appears with its grid already filled in.
    window->OTBC->USE(Usual(server));
    window->OTBC->BUILDCOLUMNS();
    window->SHOW();
    // The window lives on with the program, as the frame window's would.
    static auto* kept = new std::vector<ObjectPtr>;
    // The list holds a shared reference beyond this call, where the local one ends. The list
    // itself is never freed, so its windows are not destroyed by static cleanup at exit.
    kept->push_back(window);
    return true;
}

} // namespace

// May be called repeatedly and from several threads: the first call registers everything, a
// concurrent one waits until that is done, and later ones do nothing. Classes and the script step
// are thus not registered twice from here.
void register_browse_window_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_mfield();
        register_rel();
        register_a2db();
        register_windows();
        register_script_step("browsewin", browse_window_step);
    });
}

} // namespace kv
