// The grid classes and their members by name, for the owner forms, the
// call buffer and kvtool. Names are the grid's own spellings (_DOWN,
// __WSTATUS); inside the grid the members are called directly.
#include <mutex>

#include "grid/basetbrowse.h"
#include "grid/gridkeys.h"
#include "grid/gridmouse.h"
#include "grid/mark_tbcwin.h"
#include "grid/headbutton.h"
#include "grid/tbcelledit.h"
#include "platform/runtime/dispatch.h"

namespace kv {

// The paint, row moves, notifications and vertical bar (gridmoveclasses.cpp).
void register_grid_moves(ClassDef& c);
// The grid subclasses and the browse windows (gridsubclasses.cpp).
void register_browse_window_classes();

namespace {

// An argument past the end reads as nil, so a member called by name cannot tell a left-out
// argument from an explicit nil. The lambdas below can index through this without checking the
// length.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// The fallback covers both a missing argument and one that is no number. With a fallback of 1, as
// SKIP passes, no argument gives 1 while an explicit 0 stays 0.
long arg_long(const Array& a, std::size_t i, long def = 0) {
    return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def;
}
// Reads {x, y} from an array argument. A missing argument, another kind of value or an array of
// fewer than two elements gives a default POINT; elements after the second are ignored, so {5, 6,
// 7} gives x 5 and y 6.
POINT arg_point(const Array& a, std::size_t i) {
    if (i >= a.size() || !a[i].is_array() || a[i].array()->size() < 2) return {};
    return {static_cast<long>((*a[i].array())[0].integer()), static_cast<long>((*a[i].array())[1].integer())};
}
// Shares the checks of arg_point, so a size argument has the same form: {198, 146} is first read
// as x 198 and y 146 and then handed on as width 198 and height 146.
DIMENSION arg_dim(const Array& a, std::size_t i) {
    POINT p = arg_point(a, i);
    return {p.x, p.y};
}

// Conversions between members and values; an assign of the wrong kind changes nothing.
Usual to_value(long v) { return Usual(v); }
// A double holds every 32-bit unsigned number exactly. Where long has 32 bits, 4294967295 cast to
// long would come out as -1 instead.
Usual to_value(unsigned long v) { return Usual(static_cast<double>(v)); }
// Keeps a logic a logic: from_value for bool accepts no number, so a flag read as 0 or 1 could not
// be assigned back.
Usual to_value(bool v) { return Usual(v); }
Usual to_value(const std::string& v) { return Usual(v); }
// Lets field treat members that already hold a Usual with the same code as the typed ones.
Usual to_value(const Usual& v) { return v; }
// A null symbol reads as nil, but the way back is closed: from_value takes symbols and strings
// only, so assigning that nil to a Symbol member leaves it as it was.
Usual to_value(const Symbol& v) { return v.null() ? Usual() : Usual(v); }
// An empty pointer becomes nil rather than a Usual around no object, and from_value accepts that
// nil for an ObjectPtr member.
Usual to_value(const ObjectPtr& v) { return v ? Usual(v) : Usual(); }
Usual to_value(const Array& v) { return Usual(v); }
// Builds a new array on each read, so a caller that changes an element of it changes nothing in
// the object; the whole list has to be assigned back by name.
Usual to_value(const std::vector<long>& v) {
    Array out;
    for (long x : v) out.emplace_back(x);
    return Usual(std::move(out));
}
// N comes from the member's type, and the array built here has exactly the length that from_value
// asks for on the way back.
template <std::size_t N> Usual to_value(const std::array<long, N>& v) {
    Array out;
    for (long x : v) out.emplace_back(x);
    return Usual(std::move(out));
}
template <std::size_t N> Usual to_value(const std::array<bool, N>& v) {
    Array out;
    for (bool x : v) out.emplace_back(x);
    return Usual(std::move(out));
}

// The comma expression stores the number and then yields true; when the kind is wrong, m is not
// touched. field relies on the returned flag to decide whether to store anything.
bool from_value(const Usual& u, long& m) { return u.is_number() ? (m = static_cast<long>(u.integer()), true) : false; }
bool from_value(const Usual& u, unsigned long& m) { return u.is_number() ? (m = static_cast<unsigned long>(u.integer()), true) : false; }
bool from_value(const Usual& u, bool& m) { return u.is_logic() ? (m = u.logic(), true) : false; }
bool from_value(const Usual& u, std::string& m) { return u.is_string() ? (m = u.str(), true) : false; }
// Takes any value, nil included. An assign without an argument therefore sets a Usual member to
// nil, while a long, bool or string member keeps its old value.
bool from_value(const Usual& u, Usual& m) { return (m = u, true); }
// A string is turned into a symbol, so a member can be set from either; everything else is refused
// before m changes.
bool from_value(const Usual& u, Symbol& m) {
    if (u.is_symbol()) m = u.symbol();
    else if (u.is_string()) m = Symbol(u.str());
    else return false;
    return true;
}
// Nil is accepted beside objects and goes through object() as they do. The class of the object is
// not checked, because the member is a general ObjectPtr.
bool from_value(const Usual& u, ObjectPtr& m) {
    if (!u.is_object() && !u.is_nil()) return false;
    m = u.object();
    return true;
}
bool from_value(const Usual& u, Array& m) { return u.is_array() ? (m = *u.array(), true) : false; }
// Takes a list of any length; an empty array gives an empty list. The clear is needed because
// field passes in a copy of the member that still holds the old entries, and the new ones would be
// appended to them.
bool from_value(const Usual& u, std::vector<long>& m) {
    if (!u.is_array()) return false;
    m.clear();
    for (const Usual& x : *u.array()) m.push_back(static_cast<long>(x.integer()));
    return true;
}
// The length must match exactly and is tested before the first write: for N = 4 an array of three
// or five numbers is refused whole and all four old values stay.
template <std::size_t N> bool from_value(const Usual& u, std::array<long, N>& m) {
    if (!u.is_array() || u.array()->size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) m[i] = static_cast<long>((*u.array())[i].integer());
    return true;
}
template <std::size_t N> bool from_value(const Usual& u, std::array<bool, N>& m) {
    if (!u.is_array() || u.array()->size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) m[i] = (*u.array())[i].logic();
    return true;
}

// A member readable and writable by name.
template <class T, class M>
void field(ClassDef& c, std::string_view name, M T::*member) {
    // The member pointer is captured by value because the lambda is kept in the class definition
    // and runs after field has returned. Each read takes the member's value at the time of the
    // call.
    c.access<T>(name, [member](T& o, const Array&) { return to_value(o.*member); });
    // Writes the member itself and nothing more: no layout is recalculated and nothing is
    // repainted. A member whose assign has to go through a method, such as ROWHEIGHT with
    // ROWHEIGHT_, gets its own lambda instead of a field line.
    c.assign<T>(name, [member](T& o, const Array& a) {
        // The conversion works on a copy that is stored only after it has succeeded, so a refused
        // value leaves the member whole. M needs a from_value overload that takes exactly M&: an
        // int16_t member, for example, does not bind to long& and would not compile here.
        M v = o.*member;
        if (from_value(arg(a, 0), v)) o.*member = v;
    });
}

// The result of calls that hand back the grid itself, so that they can be chained by name.
// weak_from_this().lock() gives an empty pointer when no shared_ptr owns the grid, where
// shared_from_this would throw bad_weak_ptr.
Usual grid_value(BASETBROWSE& g) { return Usual(g.weak_from_this().lock()); }
// An empty pointer gives nil, so an empty result of GETCOLUMN reaches the caller as nil.
Usual column_value(const TbColumnPtr& c) { return c ? Usual(ObjectPtr(c)) : Usual(); }
// The result can be empty when the argument holds no column. READSERVER tests for that because it
// dereferences the column; ADDCOLUMN, INSCOLUMN and SETCOLUMN are handed the pointer as it is.
TbColumnPtr arg_column(const Array& a, std::size_t i) { return arg(a, i).as<TBCOLUMN>(); }

// Plain data members go in through field; members behind a pair of methods follow as access and
// assign lambdas. Those assigns pass on the raw value from arg, so conversion and refusal are
// decided in TBCOLUMN and not here.
void register_column() {
    using C = TBCOLUMN;
    ClassDef& c = define_class("TBCOLUMN");
    // Creates a column by name. All eight constructor arguments are passed, with nil for those the
    // caller left out: a call with two arguments reaches the constructor as two values and six
    // nils.
    c.factory([](const Array& a) -> ObjectPtr {
        return std::make_shared<C>(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
    });
    field(c, "LSYSWRITE", &C::LSYSWRITE);
    field(c, "ISMEMO", &C::ISMEMO);
    field(c, "LFIELDFORMATED", &C::LFIELDFORMATED);
    // _WIDTH is the stored member, while WIDTH further down goes through the WIDTH() methods. C++
    // reserves identifiers that begin with an underscore and a capital, and WIDTH_ avoids that;
    // __LFREEZED and LFREEZED__ pair up the same way.
    field(c, "_WIDTH", &C::WIDTH_);
    field(c, "CHARCOUNT", &C::CHARCOUNT);
    field(c, "XCHARCOUNT", &C::XCHARCOUNT);
    field(c, "XWIDTH", &C::XWIDTH);
    field(c, "_WIDTH0", &C::WIDTH0_);
    field(c, "AVECHARWIDTH", &C::AVECHARWIDTH);
    field(c, "HEADSEP", &C::HEADSEP);
    field(c, "FIELDNAME", &C::FIELDNAME);
    field(c, "CCAPTION", &C::CCAPTION);
    field(c, "CARGO", &C::CARGO);
    field(c, "FOOTING", &C::FOOTING);
    field(c, "FIELDPOS", &C::FIELDPOS);
    field(c, "BLOCK", &C::BLOCK);
    field(c, "COLORBLOCK", &C::COLORBLOCK);
    field(c, "PREBLOCK", &C::PREBLOCK);
    field(c, "BROWVALUE", &C::BROWVALUE);
    field(c, "BKEYVALUE", &C::BKEYVALUE);
    field(c, "CELLWRITEBLOCK", &C::CELLWRITEBLOCK);
    field(c, "X", &C::X);
    field(c, "HEIGHT", &C::HEIGHT);
    field(c, "SERVER", &C::SERVER);
    field(c, "ASEPLINE", &C::ASEPLINE);
    field(c, "AVALUE", &C::AVALUE);
    field(c, "ASTYLE", &C::ASTYLE);
    field(c, "LBUFFER", &C::LBUFFER);
    field(c, "LCOLMETHOD", &C::LCOLMETHOD);
    field(c, "__LFREEZED", &C::LFREEZED__);
    field(c, "LACTIVORDER", &C::LACTIVORDER);
    field(c, "HEADCOLOR", &C::HEADCOLOR);
    field(c, "FOOTCOLOR", &C::FOOTCOLOR);
    field(c, "WSRVTYPE", &C::WSRVTYPE);
    field(c, "SYCAP", &C::SYCAP);
    field(c, "RIGHTALIGN", &C::RIGHTALIGN);
    field(c, "DEFCOLOR", &C::DEFCOLOR);
    // SETSRVTYPE returns a reference, and shared_from_this turns it into an owning pointer. That
    // needs a column already held by a shared_ptr, as the factory's make_shared provides; without
    // one it throws bad_weak_ptr.
    c.method<C>("SETSRVTYPE", [](C& o, const Array&) { return Usual(o.SETSRVTYPE().shared_from_this()); })
        .method<C>("CELLEDITAS", [](C& o, const Array& a) {
            // Without an argument, or with nil, the call is a read; any other value is set and the
            // column comes back for chaining. Nil can therefore not be set through this name.
            if (a.empty() || arg(a, 0).is_nil()) return Usual(o.CELLEDITAS());
            return Usual(o.CELLEDITAS(arg(a, 0)).shared_from_this());
        })
        .method<C>("ENABLEBUFFER", [](C& o, const Array& a) { return o.ENABLEBUFFER(arg(a, 0)); })
        .method<C>("ENABLESYSWRITE", [](C& o, const Array& a) { return o.ENABLESYSWRITE(arg(a, 0)); })
        .method<C>("ENABLEEDIT", [](C& o, const Array& a) { return o.ENABLEEDIT(arg(a, 0), arg(a, 1)); })
        .method<C>("SETSTYLE", [](C& o, const Array& a) { return o.SETSTYLE(arg(a, 0), arg(a, 1)); })
        .access<C>("AUTOREFRESH", [](C& o, const Array&) { return o.AUTOREFRESH(); })
        .assign<C>("AUTOREFRESH", [](C& o, const Array& a) { o.AUTOREFRESH(arg(a, 0)); })
        .access<C>("__WAUTOREFRESH", [](C& o, const Array&) { return Usual(o.WAUTOREFRESH__); })
        .access<C>("NAMESYM", [](C& o, const Array&) { return to_value(o.NAMESYM()); })
        .assign<C>("NAMESYM", [](C& o, const Array& a) { o.NAMESYM(arg(a, 0)); })
        .access<C>("POSTBLOCK", [](C& o, const Array&) { return o.POSTBLOCK(); })
        .assign<C>("POSTBLOCK", [](C& o, const Array& a) { return o.POSTBLOCK(arg(a, 0)); })
        .access<C>("COLEDITAS", [](C& o, const Array&) { return to_value(o.COLEDITAS()); })
        .assign<C>("COLEDITAS", [](C& o, const Array& a) { o.COLEDITAS(arg(a, 0)); })
        .access<C>("COLORDER", [](C& o, const Array&) { return o.COLORDER(); })
        .assign<C>("COLORDER", [](C& o, const Array& a) { o.COLORDER(arg(a, 0)); })
        .access<C>("COLSEP", [](C& o, const Array&) { return Usual(o.COLSEP()); })
        .assign<C>("COLSEP", [](C& o, const Array& a) { o.COLSEP(arg(a, 0)); })
        .access<C>("FOOTSEP", [](C& o, const Array&) { return Usual(o.FOOTSEP()); })
        .assign<C>("FOOTSEP", [](C& o, const Array& a) { o.FOOTSEP(arg(a, 0)); })
        .access<C>("COLTYPE", [](C& o, const Array&) { return Usual(o.COLTYPE()); })
        .assign<C>("COLTYPE", [](C& o, const Array& a) { o.COLTYPE(arg(a, 0)); })
        .access<C>("ENABLEHEADERUDF", [](C& o, const Array&) { return o.ENABLEHEADERUDF(); })
        .assign<C>("ENABLEHEADERUDF", [](C& o, const Array& a) { return o.ENABLEHEADERUDF(arg(a, 0)); })
        .access<C>("HEADERUDF", [](C& o, const Array&) { return o.HEADERUDF(); })
        .assign<C>("HEADERUDF", [](C& o, const Array& a) { o.HEADERUDF(arg(a, 0)); })
        .access<C>("FIELDSPEC", [](C& o, const Array&) { return o.FIELDSPEC() ? Usual(ObjectPtr(o.FIELDSPEC())) : Usual(); })
        .assign<C>("FIELDSPEC", [](C& o, const Array& a) { o.FIELDSPEC(arg(a, 0)); })
        .access<C>("FREEZED", [](C& o, const Array&) { return o.FREEZED(); })
        .access<C>("HEADING", [](C& o, const Array&) { return o.HEADING(); })
        .assign<C>("HEADING", [](C& o, const Array& a) { o.HEADING(arg(a, 0)); })
        .access<C>("PICTURE", [](C& o, const Array&) { return Usual(o.PICTURE()); })
        .assign<C>("PICTURE", [](C& o, const Array& a) { o.PICTURE(arg(a, 0)); })
        .assign<C>("SERVERTYPE", [](C& o, const Array& a) { o.SERVERTYPE(arg(a, 0)); })
        .access<C>("WIDTH", [](C& o, const Array&) { return Usual(o.WIDTH()); })
        .assign<C>("WIDTH", [](C& o, const Array& a) { o.WIDTH(arg(a, 0)); });
}

// The same {x, y} form that arg_point reads, so an origin taken from the grid can be passed back
// as an argument, for example to DRAWBITMAP.
Usual point_value(POINT p) { return Usual(Array{Usual(p.x), Usual(p.y)}); }
// Width comes first, matching arg_dim: a cell 80 wide and 16 high is {80, 16}.
Usual size_value(DIMENSION d) { return Usual(Array{Usual(d.width), Usual(d.height)}); }
Usual pen_value(const std::shared_ptr<PEN>& p) { return p ? Usual(ObjectPtr(p)) : Usual(); }

// Appearance settings and the one-member accesses and assigns.
void register_settings(ClassDef& c) {
    using G = BASETBROWSE;
    // These three are stored directly. The ENABLE methods in the chain below differ: they run the
    // grid's own method and pass on what it returns.
    field(c, "ENABLEGRID", &G::ENABLEGRID);
    field(c, "ENABLEHEADER", &G::ENABLEHEADER);
    field(c, "SQLSKIPRANGE", &G::SQLSKIPRANGE);
    // ENABLEAPPEND, ENABLEEDIT and their neighbours get their arguments unconverted, nil when left
    // out, and the grid's method decides what nil means. Further down, ODW and OWNERWINDOW both
    // read OWNER(), but only ODW can be assigned.
    c.method<G>("ENABLEAPPEND", [](G& g, const Array& a) { return g.ENABLEAPPEND(arg(a, 0)); })
        .method<G>("ENABLEEDIT", [](G& g, const Array& a) { return g.ENABLEEDIT(arg(a, 0), arg(a, 1)); })
        .method<G>("SETSTYLE", [](G& g, const Array& a) { return g.SETSTYLE(arg(a, 0), arg(a, 1)); })
        .method<G>("ENABLE3D", [](G& g, const Array& a) { return g.ENABLE3D(arg(a, 0)); })
        .method<G>("ENABLE3DCELL", [](G& g, const Array& a) {
            // The method is called in either case, but the answer depends on the argument: with a
            // logic the grid is returned for chaining, otherwise the flag that the call gave.
            const bool v = g.ENABLE3DCELL(arg(a, 0));
            return arg(a, 0).is_logic() ? grid_value(g) : Usual(v);
        })
        .method<G>("ENABLESTATUSBAR", [](G& g, const Array& a) { return g.ENABLESTATUSBAR(arg(a, 0)); })
        .method<G>("SETCOLTYPE", [](G& g, const Array& a) { g.SETCOLTYPE(arg(a, 0)); return grid_value(g); })
        .method<G>("ADDCOLORSPEC", [](G& g, const Array& a) {
            // Adds first and then reads GETCOLORSPEC(0), so the caller receives the state after
            // the addition.
            g.ADDCOLORSPEC(arg(a, 0), arg(a, 1));
            return g.GETCOLORSPEC(Usual(0));
        })
        .method<G>("SETCOLORSPEC", [](G& g, const Array& a) {
            // As with ADDCOLORSPEC, the reply is read after the change and is not the value that
            // was replaced.
            g.SETCOLORSPEC(arg(a, 0), arg(a, 1), arg(a, 2));
            return g.GETCOLORSPEC(Usual(0));
        })
        .method<G>("GETCOLORSPEC", [](G& g, const Array& a) { return g.GETCOLORSPEC(arg(a, 0)); })
        .method<G>("GETCOLORSPECITEM", [](G& g, const Array& a) { return g.GETCOLORSPECITEM(arg(a, 0), arg(a, 1)); })
        .access<G>("COUNTCOLORSPEC", [](G& g, const Array&) { return Usual(g.COUNTCOLORSPEC()); })
        .method<G>("DEFAULTHEADCOLOR", [](G& g, const Array& a) { g.DEFAULTHEADCOLOR(arg(a, 0), arg(a, 1)); return grid_value(g); })
        .method<G>("GETFONTWIDTH", [](G& g, const Array& a) { return Usual(g.GETFONTWIDTH(arg(a, 0))); })
        .method<G>("DRAWBITMAP", [](G& g, const Array& a) {
            // Position and size are {x, y} and {width, height} pairs, and a missing pair falls
            // back to the defaults of arg_point. The third argument goes on as a general object
            // pointer.
            g.DRAWBITMAP(arg_point(a, 0), arg_dim(a, 1), arg(a, 2).object());
            return grid_value(g);
        })
        .access<G>("AUTOREFRESH", [](G& g, const Array&) { return g.AUTOREFRESH(); })
        .assign<G>("AUTOREFRESH", [](G& g, const Array& a) { g.AUTOREFRESH(arg(a, 0)); })
        .access<G>("DEFCOLOR", [](G& g, const Array&) { return Usual(g.DEFCOLOR()); })
        .assign<G>("DEFCOLOR", [](G& g, const Array& a) { g.DEFCOLOR(arg(a, 0)); })
        .access<G>("ODW", [](G& g, const Array&) { return Usual(g.OWNER()); })
        .assign<G>("ODW", [](G& g, const Array& a) { g.set_owner(arg(a, 0).object()); })
        .access<G>("OWNERWINDOW", [](G& g, const Array&) { return Usual(g.OWNER()); })
        .access<G>("NAME", [](G& g, const Array&) { return Usual(g.NAME()); })
        .access<G>("NAMESYM", [](G& g, const Array&) { return to_value(g.NAMESYM()); })
        .assign<G>("NAMESYM", [](G& g, const Array& a) { g.NAMESYM(arg(a, 0)); })
        .access<G>("EDITFORMBLOCK", [](G&, const Array&) { return Usual(); })
        .access<G>("__AHEADCOLOR", [](G& g, const Array&) {
            // Empty entries are kept as nil, so the reply has the same length and order as
            // AHEADCOLOR__.
            Array out;
            for (const auto& o : g.AHEADCOLOR__) out.push_back(to_value(o));
            return Usual(std::move(out));
        })
        .access<G>("__HEADPARA", [](G& g, const Array&) {
            // The order is fixed: an NHEADLINES of 2, an NHEADHEIGHT of 36 and a FONTHEIGHT of 16
            // read as {2, 36, 16}. Callers pick the numbers by position, so a new one can only go
            // at the end.
            return Usual(Array{Usual(g.NHEADLINES), Usual(g.NHEADHEIGHT), Usual(g.FONTHEIGHT)});
        })
        .assign<G>("__LHEADDRAW", [](G& g, const Array& a) {
            // Sets the same flag as the LHEADREDRAW field under a second name; anything but a
            // logic is ignored and the flag stays.
            if (arg(a, 0).is_logic()) g.LHEADREDRAW = arg(a, 0).logic();
        })
        .assign<G>("__CURRENTVIEW", [](G& g, const Array& a) {
            // Stricter than the CURRENTVIEW field on the same member: only a symbol is stored, and
            // a string, which the field accepts, is ignored.
            if (arg(a, 0).is_symbol()) g.CURRENTVIEW = arg(a, 0).symbol();
        })
        .access<G>("ISACTCELLPRINT", [](G& g, const Array&) { return g.ISACTCELLPRINT; })
        .access<G>("ISACTROWPRINT", [](G& g, const Array&) { return g.ISACTROWPRINT; })
        .access<G>("CURRENTCOLPRINT", [](G& g, const Array&) { return Usual(g.CURRENTCOLPRINT); })
        .access<G>("CURRENTROWPRINT", [](G& g, const Array&) { return Usual(g.CURRENTROWPRINT); })
        .access<G>("CELLWINORIGIN", [](G& g, const Array&) { return point_value(g.CELLWINORIGIN); })
        .access<G>("CELLWINSIZE", [](G& g, const Array&) { return size_value(g.CELLWINSIZE); })
        .access<G>("FONTHEIGHT", [](G& g, const Array&) { return Usual(g.FONTHEIGHT); })
        .access<G>("FONTWIDTH", [](G& g, const Array&) { return Usual(g.FONTWIDTH()); })
        .access<G>("PENWHITE", [](G& g, const Array&) { return pen_value(g.PENWHITE); })
        .access<G>("PENSHADOW", [](G& g, const Array&) { return pen_value(g.PENSHADOW); })
        .access<G>("PENBORDER", [](G& g, const Array&) { return pen_value(g.PENBORDER); })
        .access<G>("PENDKGRAY", [](G& g, const Array&) { return pen_value(g.PENDKGRAY); })
        .access<G>("PENBLACK", [](G& g, const Array&) { return pen_value(g.PENBLACK); })
        .access<G>("NWIDTH", [](G& g, const Array&) { return Usual(g.NWIDTH()); })
        .access<G>("NHEIGHT", [](G& g, const Array&) { return Usual(g.NHEIGHT()); })
        .access<G>("NDATAHEIGHT", [](G& g, const Array&) { return Usual(g.NDATAHEIGHT()); })
        .access<G>("ROWHEIGHT", [](G& g, const Array&) { return Usual(g.ROWHEIGHT); })
        .assign<G>("ROWHEIGHT", [](G& g, const Array& a) { g.ROWHEIGHT_(arg(a, 0)); })
        .access<G>("FONT", [](G& g, const Array&) { return to_value(ObjectPtr(g.FONT())); })
        .assign<G>("FONT", [](G& g, const Array& a) { g.FONT(arg(a, 0).as<FONT>()); })
        .access<G>("PEN", [](G& g, const Array&) { return pen_value(g.PEN); })
        .assign<G>("PEN", [](G& g, const Array& a) {
            // A value that is no pen is ignored, so the grid keeps the pen it has and cannot lose
            // it through nil. FONT just above differs: its result goes to the grid's method even
            // when it is empty.
            if (auto p = arg(a, 0).as<kv::PEN>()) g.PEN = p;
        })
        .access<G>("TEXTCOLOR", [](G& g, const Array&) { return to_value(ObjectPtr(g.TEXTCOLOR())); })
        .assign<G>("TEXTCOLOR", [](G& g, const Array& a) {
            if (auto col = arg(a, 0).as<COLOR>()) g.TEXTCOLOR(col);
        })
        .access<G>("HELPDISPLAY", [](G& g, const Array&) { return to_value(g.HELPDISPLAY()); })
        .assign<G>("HELPDISPLAY", [](G& g, const Array& a) { g.HELPDISPLAY(arg(a, 0).object()); })
        .assign<G>("POINTER", [](G& g, const Array& a) {
            // Only a pointer object gets through to the setter, and this list offers no access to
            // read it back.
            if (auto p = arg(a, 0).as<kv::POINTER>()) g.POINTER(p);
        })
        .access<G>("COLSEP", [](G& g, const Array&) { return Usual(g.COLSEP); })
        .assign<G>("COLSEP", [](G& g, const Array& a) { g.COLSEP_(arg(a, 0)); })
        .access<G>("FOOTSEP", [](G& g, const Array&) { return Usual(g.FOOTSEP); })
        .assign<G>("FOOTSEP", [](G& g, const Array& a) { g.FOOTSEP_(arg(a, 0)); })
        .access<G>("FREEZE", [](G& g, const Array&) { return Usual(g.FREEZE); })
        .assign<G>("FREEZE", [](G& g, const Array& a) { g.FREEZE_(arg(a, 0)); })
        .method<G>("EDITFORM", [](G& g, const Array& a) { g.EDITFORM(arg(a, 0)); return grid_value(g); })
        .method<G>("VIEWFORM", [](G& g, const Array& a) { g.VIEWFORM(arg(a, 0), arg(a, 1)); return grid_value(g); })
        .method<G>("HELPREQUEST", [](G& g, const Array& a) {
            // HELPREQUEST takes a reference, which cannot be empty, so the cast is tested first.
            // An object of another class skips the call, and the grid is returned either way.
            if (auto* e = dynamic_cast<HELPREQUESTEVENT*>(arg(a, 0).object().get())) g.HELPREQUEST(*e);
            return grid_value(g);
        })
        .method<G>("SETTBCOLOR", [](G& g, const Array& a) { return to_value(ObjectPtr(g.SETTBCOLOR(arg_long(a, 0)))); })
        .method<G>("WRITEROWREC", [](G& g, const Array& a) { g.WRITEROWREC(arg_long(a, 0)); return grid_value(g); })
        .method<G>("ENABLEHORIZONTALSCROLL", [](G& g, const Array& a) { return g.ENABLEHORIZONTALSCROLL(arg(a, 0)); })
        .method<G>("ENABLEVERTICALSCROLL", [](G& g, const Array& a) { return g.ENABLEVERTICALSCROLL(arg(a, 0)); })
        .method<G>("ISINAREA", [](G& g, const Array& a) { return g.ISINAREA(arg(a, 0)); })
        .method<G>("__GATHER", [](G& g, const Array&) { return grid_value(g); })
        .method<G>("__SCATTER", [](G& g, const Array&) { return grid_value(g); })
        .method<G>("__UPDATE", [](G& g, const Array&) { return grid_value(g); });
}

// Layout and geometry.
void register_layout(ClassDef& c) {
    using G = BASETBROWSE;
    // An empty optional becomes nil, which lets the caller tell no position from a real {0, 0}.
    // The lambdas below capture this helper by value since they outlive the function.
    auto opt_point = [](const std::optional<POINT>& p) { return p ? point_value(*p) : Usual(); };
    auto opt_size = [](const std::optional<DIMENSION>& d) { return d ? size_value(*d) : Usual(); };
    // CALCBROWSE, WRITEHEADER and CONFIGURE run for their effect and hand back the grid; the
    // others return what they compute. Number arguments become 0 when missing or not numeric, and
    // the grid's method decides what 0 means.
    c.method<G>("CALCBROWSE", [](G& g, const Array&) { g.CALCBROWSE(); return grid_value(g); })
        .method<G>("WRITEHEADER", [](G& g, const Array&) { g.WRITEHEADER(); return grid_value(g); })
        .method<G>("CALCLEFTCOL", [](G& g, const Array& a) { return Usual(g.CALCLEFTCOL(arg_long(a, 0))); })
        .method<G>("CALCRIGHTCOL", [](G& g, const Array& a) { return Usual(g.CALCRIGHTCOL(arg_long(a, 0))); })
        .method<G>("SIZETEXT", [](G& g, const Array& a) { return size_value(g.SIZETEXT(arg(a, 0))); })
        .access<G>("CANVASAREA", [](G& g, const Array&) {
            // Four edges rather than an origin and a size. A box with left 10, top 20, right 110
            // and bottom 70 reads as {10, 20, 110, 70}, so its width is the third number less the
            // first, 100.
            const BOUNDINGBOX b = g.CANVASAREA();
            return Usual(Array{Usual(b.left()), Usual(b.top()), Usual(b.right()), Usual(b.bottom())});
        })
        .method<G>("CONFIGURE", [](G& g, const Array&) { g.CONFIGURE(); return grid_value(g); })
        .access<G>("WINCOLORIGIN", [](G& g, const Array&) { return point_value(g.WINCOLORIGIN()); })
        .access<G>("WINCOLSIZE", [](G& g, const Array&) { return size_value(g.WINCOLSIZE()); })
        .access<G>("TBCELLORIGIN", [](G& g, const Array&) { return point_value(g.TBCELLORIGIN()); })
        .access<G>("TBCELLSIZE", [](G& g, const Array&) { return size_value(g.TBCELLSIZE()); })
        .method<G>("TBCELLORIGINOF", [opt_point](G& g, const Array& a) { return opt_point(g.TBCELLORIGINOF(arg_long(a, 0))); })
        .method<G>("TBCELLSIZEOF", [opt_size](G& g, const Array& a) { return opt_size(g.TBCELLSIZEOF(arg_long(a, 0))); });
}

// Conditions, containers and the call buffer.
void register_conditions(ClassDef& c) {
    using G = BASETBROWSE;
    // GETCALLBUFFER does not touch the member itself but asks for ACALLBUFFER by name, so both
    // give the same list of symbols. DEFSKIPPER, unlike SKIP, gets 0 for a missing count.
    c.method<G>("BROWSEWHILE", [](G& g, const Array& a) { g.BROWSEWHILE(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<G>("BROWSEFOR", [](G& g, const Array& a) { g.BROWSEFOR(arg(a, 0)); return grid_value(g); })
        .method<G>("GETTOPKEY", [](G& g, const Array&) { return g.GETTOPKEY(); })
        .method<G>("GETBOTTOMKEY", [](G& g, const Array&) { return g.GETBOTTOMKEY(); })
        .method<G>("INCONDITION", [](G& g, const Array& a) { return g.INCONDITION(arg(a, 0)); })
        .method<G>("DEFSKIPPER", [](G& g, const Array& a) { return Usual(g.DEFSKIPPER(arg_long(a, 0), arg(a, 1))); })
        .method<G>("ADDDBCONTAINER", [](G& g, const Array& a) { g.ADDDBCONTAINER(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<G>("GETDBCONTAINER", [](G& g, const Array& a) { return g.GETDBCONTAINER(arg(a, 0)); })
        .method<G>("CLOSEDBCONTAINER", [](G& g, const Array& a) { g.CLOSEDBCONTAINER(arg(a, 0)); return grid_value(g); })
        .method<G>("COPYDBCONTAINER", [](G& g, const Array& a) { g.COPYDBCONTAINER(arg(a, 0), arg(a, 1)); return grid_value(g); })
        .access<G>("CONCURRENCYCONTROLL", [](G& g, const Array&) { return Usual(g.CONCURRENCYCONTROLL()); })
        .assign<G>("CONCURRENCYCONTROLL", [](G& g, const Array& a) { g.CONCURRENCYCONTROLL(arg(a, 0)); })
        .method<G>("FORCESTABLE", [](G& g, const Array&) { g.FORCESTABLE(); return grid_value(g); })
        .method<G>("ADDCALLBUFFER", [](G& g, const Array& a) { g.ADDCALLBUFFER(arg(a, 0)); return grid_value(g); })
        .method<G>("GETCALLBUFFER", [](G& g, const Array&) { return ivar_get(g, "ACALLBUFFER"); })
        .method<G>("CLEARCALLBUFFER", [](G& g, const Array&) { g.CLEARCALLBUFFER(); return grid_value(g); })
        .method<G>("TBSUSPENDNOTIFY", [](G& g, const Array&) { g.TBSUSPENDNOTIFY(); return grid_value(g); })
        .method<G>("TBRESETNOTIFY", [](G& g, const Array&) { g.TBRESETNOTIFY(); return grid_value(g); })
        .method<G>("SKIP", [](G& g, const Array& a) { return Usual(g.SKIP(arg_long(a, 0, 1))); });
}

// State members go in through field, computed or guarded ones as lambdas, and the four calls at
// the end add the groups kept in functions of their own.
void register_engine() {
    using G = BASETBROWSE;
    // CUSTOMCONTROL is named as the parent here, and the later calls for BASETBROWSE name none.
    // This function sets no factory; register_control sets one for TBROWSECONTROL.
    ClassDef& c = define_class("BASETBROWSE", "CUSTOMCONTROL");
    // From here to BEDITSTARTBLOCK each line opens the raw member. An assign to ROWPOS or COLPOS
    // through such a line only changes the number; it moves no record and paints nothing by
    // itself.
    field(c, "ROWCOUNT", &G::ROWCOUNT);
    field(c, "COLCOUNT", &G::COLCOUNT);
    field(c, "ROWPOS", &G::ROWPOS);
    field(c, "COLPOS", &G::COLPOS);
    field(c, "SKIPBLOCK", &G::SKIPBLOCK);
    field(c, "GOTOPBLOCK", &G::GOTOPBLOCK);
    field(c, "GOBOTTOMBLOCK", &G::GOBOTTOMBLOCK);
    field(c, "ROWBLOCK", &G::ROWBLOCK);
    field(c, "HITTOPBLOCK", &G::HITTOPBLOCK);
    field(c, "HITBOTTOMBLOCK", &G::HITBOTTOMBLOCK);
    field(c, "KEYEVENTBLOCK", &G::KEYEVENTBLOCK);
    field(c, "CELLWRITEBLOCK", &G::CELLWRITEBLOCK);
    field(c, "SEEKBLOCK", &G::SEEKBLOCK);
    field(c, "EXPOSEEVENTBLOCK", &G::EXPOSEEVENTBLOCK);
    field(c, "BROWVALUE", &G::BROWVALUE);
    field(c, "BKEYVALUE", &G::BKEYVALUE);
    field(c, "HITBOTTOM", &G::HITBOTTOM);
    field(c, "HITTOP", &G::HITTOP);
    field(c, "LDBCLOSE", &G::LDBCLOSE);
    field(c, "LMENUCALL", &G::LMENUCALL);
    field(c, "LUPSEARCH", &G::LUPSEARCH);
    field(c, "WBLOCKCNT", &G::WBLOCKCNT);
    field(c, "LEFTVISIBLE", &G::LEFTVISIBLE);
    field(c, "RIGHTVISIBLE", &G::RIGHTVISIBLE);
    field(c, "FULLRVISIBLE", &G::FULLRVISIBLE);
    field(c, "AVECHARWIDTH", &G::AVECHARWIDTH);
    field(c, "AROWREC", &G::AROWREC);
    field(c, "AROWMARK", &G::AROWMARK);
    field(c, "ASTYLE", &G::ASTYLE);
    field(c, "ADEFCOLOR", &G::ADEFCOLOR);
    field(c, "PRESEARCH", &G::PRESEARCH);
    field(c, "CSEEKEXP", &G::CSEEKEXP);
    field(c, "__CTBID", &G::CTBID__);
    field(c, "CARGO", &G::CARGO);
    field(c, "XPTR", &G::XPTR);
    field(c, "XDATA", &G::XDATA);
    field(c, "OVSCROLL", &G::OVSCROLL);
    field(c, "OHSCROLL", &G::OHSCROLL);
    field(c, "OPARENT", &G::OPARENT);
    field(c, "SURFACE", &G::SURFACE);
    field(c, "LHASFOCUS", &G::LHASFOCUS);
    // The same member that __CURRENTVIEW sets; this line also makes it readable.
    field(c, "CURRENTVIEW", &G::CURRENTVIEW);
    field(c, "SEDITFORM", &G::SEDITFORM);
    field(c, "TBWINNAME", &G::TBWINNAME);
    field(c, "LEDITPREPARED", &G::LEDITPREPARED);
    field(c, "__WSTATUS", &G::WSTATUS__);
    field(c, "LFIRSTEXPOSE", &G::LFIRSTEXPOSE);
    field(c, "LMOVESERVER", &G::LMOVESERVER);
    field(c, "LCHECKINTENT", &G::LCHECKINTENT);
    field(c, "NSUSPENDCOUNT", &G::NSUSPENDCOUNT);
    field(c, "LNOTIFYPENDING", &G::LNOTIFYPENDING);
    field(c, "LEDITBUFFER", &G::LEDITBUFFER);
    field(c, "CHILDDB", &G::CHILDDB);
    field(c, "LCLOSECHILDDB", &G::LCLOSECHILDDB);
    field(c, "ACONTAINERS", &G::ACONTAINERS);
    field(c, "LSEARCH", &G::LSEARCH);
    field(c, "AHEADERS", &G::AHEADERS);
    field(c, "AFIELDS", &G::AFIELDS);
    field(c, "ACOLTYPE", &G::ACOLTYPE);
    field(c, "AVISCOLUMNS", &G::AVISCOLUMNS);
    field(c, "LHASHEADINGS", &G::LHASHEADINGS);
    field(c, "LHASFOOTINGS", &G::LHASFOOTINGS);
    field(c, "DISABLEFREEZE", &G::DISABLEFREEZE);
    field(c, "MINLEFTCOL", &G::MINLEFTCOL);
    field(c, "AMOVECOL", &G::AMOVECOL);
    field(c, "AMOVEROW", &G::AMOVEROW);
    field(c, "NSTATUSBACKCOLOR", &G::NSTATUSBACKCOLOR);
    field(c, "LINECURSOR", &G::LINECURSOR);
    field(c, "L3D", &G::L3D);
    field(c, "L3DCELL", &G::L3DCELL);
    field(c, "LINSERTMODE", &G::LINSERTMODE);
    field(c, "LSCROLLWINDOW", &G::LSCROLLWINDOW);
    field(c, "AFONTWIDTH", &G::AFONTWIDTH);
    field(c, "AGRIDAREA", &G::AGRIDAREA);
    field(c, "ASUBFORMMARGIN", &G::ASUBFORMMARGIN);
    // The edges are stored one by one, and assigning one leaves the others as they are. Moving an
    // area from 0..200 to 10..210 across takes two assigns, NLEFT 10 and NRIGHT 210.
    field(c, "NLEFT", &G::NLEFT);
    field(c, "NTOP", &G::NTOP);
    field(c, "NRIGHT", &G::NRIGHT);
    field(c, "NBOTTOM", &G::NBOTTOM);
    field(c, "NDATATOP", &G::NDATATOP);
    field(c, "NDATABOTTOM", &G::NDATABOTTOM);
    field(c, "NROWHEIGHTSET", &G::NROWHEIGHTSET);
    // NHEADLINES and NHEADHEIGHT are also part of the __HEADPARA triple; there they can only be
    // read, here they can be assigned too.
    field(c, "NHEADLINES", &G::NHEADLINES);
    field(c, "NHEADHEIGHT", &G::NHEADHEIGHT);
    field(c, "NSTATUSHEIGHT", &G::NSTATUSHEIGHT);
    field(c, "NCOLSPACING", &G::NCOLSPACING);
    field(c, "NCELLHEIGHT", &G::NCELLHEIGHT);
    field(c, "NTEXTYOFFSET", &G::NTEXTYOFFSET);
    field(c, "NVSCROLLWIDTH", &G::NVSCROLLWIDTH);
    field(c, "NHSCROLLHEIGHT", &G::NHSCROLLHEIGHT);
    field(c, "LRESIZED", &G::LRESIZED);
    field(c, "NREPAINTMODE", &G::NREPAINTMODE);
    field(c, "NREPAINTCOL", &G::NREPAINTCOL);
    field(c, "NPREVROW", &G::NPREVROW);
    field(c, "NREFRESH", &G::NREFRESH);
    field(c, "LREFRESHWIN", &G::LREFRESHWIN);
    // The readable side of the flag that __LHEADDRAW sets.
    field(c, "LHEADREDRAW", &G::LHEADREDRAW);
    field(c, "LVSCROLLED", &G::LVSCROLLED);
    field(c, "NPOSCOUNT", &G::NPOSCOUNT);
    field(c, "AREFRESHROWS", &G::AREFRESHROWS);
    field(c, "ASTATUSLINE", &G::ASTATUSLINE);
    field(c, "LVSCROLL", &G::LVSCROLL);
    field(c, "LHSCROLL", &G::LHSCROLL);
    field(c, "LVRANGESET", &G::LVRANGESET);
    field(c, "LSCROLLBUSY", &G::LSCROLLBUSY);
    field(c, "NTHUMBSTART", &G::NTHUMBSTART);
    field(c, "LMOUSEDOWN", &G::LMOUSEDOWN);
    field(c, "LCOLSIZING", &G::LCOLSIZING);
    field(c, "LDRAGMOVED", &G::LDRAGMOVED);
    field(c, "NHEADBUTTONDOWN", &G::NHEADBUTTONDOWN);
    field(c, "NDRAGCOLUMN", &G::NDRAGCOLUMN);
    field(c, "LCOLDRAGSHOWN", &G::LCOLDRAGSHOWN);
    field(c, "AHEADBUTTONS", &G::AHEADBUTTONS);
    field(c, "EDITMODE", &G::EDITMODE);
    field(c, "OCELLEDITOR", &G::OCELLEDITOR);
    field(c, "LEDITAUTOREFRESH", &G::LEDITAUTOREFRESH);
    field(c, "CEDITORIGTEXT", &G::CEDITORIGTEXT);
    field(c, "LCELLWRITTEN", &G::LCELLWRITTEN);
    field(c, "CEDITVALTYPE", &G::CEDITVALTYPE);
    field(c, "BEDITSTARTBLOCK", &G::BEDITSTARTBLOCK);
    // DBCONDITION, ACALLBUFFER, ACOLUMNS, STABLE and SERVER get an access and no assign in this
    // function, so here they are open for reading alone.
    c.access<G>("DBCONDITION", [](G& g, const Array&) { return Usual(g.DBCONDITION); })
        .access<G>("ACALLBUFFER", [](G& g, const Array&) {
            // Copies the buffered symbols into a new array. Adding to that array queues nothing in
            // the grid; that takes a call of ADDCALLBUFFER.
            Array out;
            for (const Symbol& s : g.ACALLBUFFER) out.emplace_back(s);
            return Usual(std::move(out));
        })
        .access<G>("ACOLUMNS", [](G& g, const Array&) {
            // The array is new on each read, but its entries point to the grid's own columns:
            // changing a column found in it changes the grid's column, while adding or removing an
            // entry leaves the grid alone. ADDCOLUMN, INSCOLUMN and DELCOLUMN are the calls for
            // that.
            Array out;
            for (const auto& col : g.ACOLUMNS) out.push_back(column_value(col));
            return Usual(std::move(out));
        })
        .access<G>("STABLE", [](G& g, const Array&) { return g.STABLE(); })
        .access<G>("SERVER", [](G& g, const Array&) { return g.SERVER(); })
        .access<G>("SERVERTYPE", [](G& g, const Array&) { return Usual(g.SERVERTYPE()); })
        .assign<G>("SERVERTYPE", [](G& g, const Array& a) { g.SERVERTYPE(arg(a, 0)); })
        .access<G>("ENABLERETURNKEY", [](G& g, const Array&) { return g.ENABLERETURNKEY(); })
        .assign<G>("ENABLERETURNKEY", [](G& g, const Array& a) { g.ENABLERETURNKEY(arg(a, 0)); })
        .method<G>("SETDEFAULTVALUES", [](G& g, const Array& a) { g.SETDEFAULTVALUES(arg(a, 0).object()); return grid_value(g); })
        .method<G>("CREATETBCONTROL", [](G& g, const Array&) { return Usual(g.CREATETBCONTROL()); })
        .method<G>("DISPATCH", [](G& g, const Array& a) {
            // An object that is no EVENT gives 0 without reaching the grid. The bare pointer stays
            // good for the call because the argument array still holds the object.
            auto* e = dynamic_cast<EVENT*>(arg(a, 0).object().get());
            return e ? Usual(g.DISPATCH(*e)) : Usual(0);
        })
        .method<G>("SHOW", [](G& g, const Array& a) { g.SHOW(static_cast<int>(arg_long(a, 0, SHOWNORMAL))); return grid_value(g); })
        .method<G>("SETCAPTION", [](G& g, const Array&) { return grid_value(g); })
        .method<G>("DESTROY", [](G& g, const Array&) { g.DESTROY(); return grid_value(g); })
        .method<G>("USE", [](G& g, const Array& a) { g.USE(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<G>("SETSRVTYPE", [](G& g, const Array&) { g.SETSRVTYPE(); return grid_value(g); })
        .method<G>("READSERVER", [](G& g, const Array& a) {
            // READSERVER takes the column by reference, so without one it is not called and the
            // reply is nil. A missing second argument is passed as 0.
            auto col = arg_column(a, 0);
            return col ? g.READSERVER(*col, arg_long(a, 1), arg(a, 2)) : Usual();
        })
        .method<G>("CURRENTCELLVALUE", [](G& g, const Array& a) { return g.CURRENTCELLVALUE(arg(a, 0)); })
        .method<G>("ENABLEBUFFER", [](G& g, const Array& a) { return g.ENABLEBUFFER(arg(a, 0)); })
        .method<G>("NOTIFYSERVER", [](G& g, const Array& a) { g.NOTIFYSERVER(arg(a, 0).logic()); return grid_value(g); })
        .method<G>("FILECLOSE", [](G& g, const Array&) { return grid_value(g); })
        .method<G>("SETTBKOOR", [](G& g, const Array&) { g.SETTBKOOR(); return grid_value(g); })
        .method<G>("SUBFORM", [](G& g, const Array& a) {
            // Four numbers, 0 for each one that is missing or not numeric, and a last value that
            // is passed on unconverted.
            g.SUBFORM(arg_long(a, 0), arg_long(a, 1), arg_long(a, 2), arg_long(a, 3), arg(a, 4));
            return grid_value(g);
        })
        .method<G>("BUILDCOLUMNS", [](G& g, const Array&) {
            // The reply is read after the build, by name through the ACOLUMNS access, so it lists
            // the columns as the build left them. CHECKCOLUMN, by contrast, returns the grid.
            g.BUILDCOLUMNS();
            return ivar_get(g, "ACOLUMNS");
        })
        .method<G>("CHECKCOLUMN", [](G& g, const Array&) { g.CHECKCOLUMN(); return grid_value(g); })
        .method<G>("ADDCOLUMN", [](G& g, const Array& a) { g.ADDCOLUMN(arg_column(a, 0), arg(a, 1)); return grid_value(g); })
        .method<G>("INSCOLUMN", [](G& g, const Array& a) { g.INSCOLUMN(arg_long(a, 0), arg_column(a, 1)); return grid_value(g); })
        .method<G>("SETCOLUMN", [](G& g, const Array& a) { g.SETCOLUMN(arg_long(a, 0), arg_column(a, 1)); return grid_value(g); })
        .method<G>("DELCOLUMN", [](G& g, const Array& a) { g.DELCOLUMN(arg_long(a, 0)); return grid_value(g); })
        .method<G>("GETCOLUMN", [](G& g, const Array& a) { return column_value(g.GETCOLUMN(arg_long(a, 0))); })
        .method<G>("GETALLCOLUMNS", [](G& g, const Array&) { return ivar_get(g, "ACOLUMNS"); })
        .method<G>("GETCOLUMNPOS", [](G& g, const Array& a) { return Usual(g.GETCOLUMNPOS(arg(a, 0))); })
        .method<G>("GETRELCOLUMNPOS", [](G& g, const Array& a) { return Usual(g.GETRELCOLUMNPOS(arg(a, 0))); })
        .method<G>("SETFIELDS", [](G& g, const Array& a) { g.SETFIELDS(arg(a, 0)); return grid_value(g); })
        .method<G>("SETHEADERS", [](G& g, const Array& a) { g.SETHEADERS(arg(a, 0)); return grid_value(g); });
    // The groups take c itself and so extend the definition begun above; a name added in one of
    // them is a BASETBROWSE member like the fields.
    register_settings(c);
    register_layout(c);
    register_conditions(c);
    register_grid_moves(c);
}

// SHOW, USE and VIEWFORM are registered again although BASETBROWSE has them, because here they are
// called on TBROWSECONTROL, in part with other arguments: SHOW gets two raw values instead of one
// number, VIEWFORM three values instead of two.
void register_control() {
    using T = TBROWSECONTROL;
    ClassDef& c = define_class("TBROWSECONTROL", "BASETBROWSE");
    c.factory([](const Array& a) -> ObjectPtr {
        // An owner object that is no WINDOW ends as a null pointer, and make_grid is called with
        // it all the same.
        auto* owner = dynamic_cast<WINDOW*>(arg(a, 0).object().get());
        // For the arguments owner, 100, {5, 6} and {198, 146} this passes 100, the point 5, 6 and
        // the size 198 by 146, then 0 and nil for the two left out. The second argument is cast to
        // unsigned, so it should not be negative.
        return make_grid<T>(owner, static_cast<unsigned>(arg_long(a, 1)), arg_point(a, 2), arg_dim(a, 3), arg_long(a, 4),
                            arg(a, 5));
    });
    field(c, "LSHOWDEFERRED", &T::LSHOWDEFERRED);
    field(c, "USHOWSTATE", &T::USHOWSTATE);
    // Not a field line, because the value is cast to int16_t and from_value has no overload for
    // that type.
    c.access<T>("__CTRLORDER", [](T& g, const Array&) { return Usual(g.CTRLORDER__); })
        .assign<T>("__CTRLORDER", [](T& g, const Array& a) {
            // Only -32768 to 32767 survive the cast to 16 bits: 70000 would be kept as 70000 -
            // 65536 = 4464. A value that is no number leaves the order unchanged.
            if (arg(a, 0).is_number()) g.CTRLORDER__ = static_cast<int16_t>(arg(a, 0).integer());
        })
        .method<T>("SHOW", [](T& g, const Array& a) { g.SHOW(arg(a, 0), arg(a, 1)); return grid_value(g); })
        .method<T>("USE", [](T& g, const Array& a) { g.USE(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<T>("VIEWFORM", [](T& g, const Array& a) { g.VIEWFORM(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<T>("SETCOLSEP", [](T& g, const Array& a) { g.SETCOLSEP(arg(a, 0)); return grid_value(g); })
        .assign<T>("RESIZEENABLE", [](T& g, const Array& a) { g.RESIZEENABLE(arg(a, 0)); })
        .assign<T>("RESIZEORIGIN", [](T& g, const Array& a) { g.RESIZEORIGIN(arg(a, 0)); })
        .method<T>("TBRESIZEABLE", [](T& g, const Array& a) { g.TBRESIZEABLE(arg(a, 0)); return grid_value(g); })
        .access<T>("ACOL", [](T& g, const Array&) { return ivar_get(g, "ACOLUMNS"); })
        .access<T>("LACTIVE", [](T& g, const Array&) { return Usual(g.LACTIVE); });
}

} // namespace

// Can be called from many places, as the FMTBROWSEWIN constructor does for each window: the first
// call registers everything and later ones find the work done.
void register_grid_classes() {
    // One flag shared by all callers. call_once makes other threads wait until the first has
    // finished, so none goes on with half the classes registered; if the registration throws, the
    // flag stays unset and the next call tries again.
    static std::once_flag once;
    // Nothing called in this lambda may call register_grid_classes in turn, for example by
    // creating a FMTBROWSEWIN: entering call_once again on the same flag from inside can deadlock.
    std::call_once(once, [] {
        // Runs first so that the general GUI classes are registered before register_engine names
        // CUSTOMCONTROL as a parent.
        register_gui_classes();
        register_column();
        // Has to precede the five calls below, which reach BASETBROWSE by its name alone; this is
        // the call that names its parent.
        register_engine();
        register_header_members(define_class("BASETBROWSE"));
        register_column_moves(define_class("BASETBROWSE"));
        register_key_members(define_class("BASETBROWSE"));
        register_mouse_members(define_class("BASETBROWSE"));
        register_edit_members(define_class("BASETBROWSE"));
        // Follows the engine, since TBROWSECONTROL names BASETBROWSE as its parent and its ACOL
        // access reads ACOLUMNS from there.
        register_control();
        register_mark_grid();
        register_browse_window_classes();
    });
}

} // namespace kv
