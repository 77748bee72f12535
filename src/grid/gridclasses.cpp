// The grid classes and their members by name, for the owner forms, the
// call buffer and kvtool. Names are the grid's own spellings (_DOWN,
// __WSTATUS); inside the grid the members are called directly.
#include <mutex>

#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
long arg_long(const Array& a, std::size_t i, long def = 0) {
    return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : def;
}
POINT arg_point(const Array& a, std::size_t i) {
    if (i >= a.size() || !a[i].is_array() || a[i].array()->size() < 2) return {};
    return {static_cast<long>((*a[i].array())[0].integer()), static_cast<long>((*a[i].array())[1].integer())};
}
DIMENSION arg_dim(const Array& a, std::size_t i) {
    POINT p = arg_point(a, i);
    return {p.x, p.y};
}

// Conversions between members and values; an assign of the wrong kind changes nothing.
Usual to_value(long v) { return Usual(v); }
Usual to_value(unsigned long v) { return Usual(static_cast<double>(v)); }
Usual to_value(bool v) { return Usual(v); }
Usual to_value(const std::string& v) { return Usual(v); }
Usual to_value(const Usual& v) { return v; }
Usual to_value(const Symbol& v) { return v.null() ? Usual() : Usual(v); }
Usual to_value(const ObjectPtr& v) { return v ? Usual(v) : Usual(); }
Usual to_value(const Array& v) { return Usual(v); }
Usual to_value(const std::vector<long>& v) {
    Array out;
    for (long x : v) out.emplace_back(x);
    return Usual(std::move(out));
}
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

bool from_value(const Usual& u, long& m) { return u.is_number() ? (m = static_cast<long>(u.integer()), true) : false; }
bool from_value(const Usual& u, unsigned long& m) { return u.is_number() ? (m = static_cast<unsigned long>(u.integer()), true) : false; }
bool from_value(const Usual& u, bool& m) { return u.is_logic() ? (m = u.logic(), true) : false; }
bool from_value(const Usual& u, std::string& m) { return u.is_string() ? (m = u.str(), true) : false; }
bool from_value(const Usual& u, Usual& m) { return (m = u, true); }
bool from_value(const Usual& u, Symbol& m) {
    if (u.is_symbol()) m = u.symbol();
    else if (u.is_string()) m = Symbol(u.str());
    else return false;
    return true;
}
bool from_value(const Usual& u, ObjectPtr& m) {
    if (!u.is_object() && !u.is_nil()) return false;
    m = u.object();
    return true;
}
bool from_value(const Usual& u, Array& m) { return u.is_array() ? (m = *u.array(), true) : false; }
bool from_value(const Usual& u, std::vector<long>& m) {
    if (!u.is_array()) return false;
    m.clear();
    for (const Usual& x : *u.array()) m.push_back(static_cast<long>(x.integer()));
    return true;
}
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
    c.access<T>(name, [member](T& o, const Array&) { return to_value(o.*member); });
    c.assign<T>(name, [member](T& o, const Array& a) {
        M v = o.*member;
        if (from_value(arg(a, 0), v)) o.*member = v;
    });
}

Usual grid_value(BASETBROWSE& g) { return Usual(g.weak_from_this().lock()); }
Usual column_value(const TbColumnPtr& c) { return c ? Usual(ObjectPtr(c)) : Usual(); }
TbColumnPtr arg_column(const Array& a, std::size_t i) { return arg(a, i).as<TBCOLUMN>(); }

void register_column() {
    using C = TBCOLUMN;
    ClassDef& c = define_class("TBCOLUMN");
    c.factory([](const Array& a) -> ObjectPtr {
        return std::make_shared<C>(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
    });
    field(c, "LSYSWRITE", &C::LSYSWRITE);
    field(c, "ISMEMO", &C::ISMEMO);
    field(c, "LFIELDFORMATED", &C::LFIELDFORMATED);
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
    c.method<C>("SETSRVTYPE", [](C& o, const Array&) { return Usual(o.SETSRVTYPE().shared_from_this()); })
        .method<C>("CELLEDITAS", [](C& o, const Array& a) {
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

void register_engine() {
    using G = BASETBROWSE;
    ClassDef& c = define_class("BASETBROWSE", "CUSTOMCONTROL");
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
    field(c, "SQLSKIPRANGE", &G::SQLSKIPRANGE);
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
    field(c, "NLEFT", &G::NLEFT);
    field(c, "NTOP", &G::NTOP);
    field(c, "NRIGHT", &G::NRIGHT);
    field(c, "NBOTTOM", &G::NBOTTOM);
    field(c, "NDATATOP", &G::NDATATOP);
    field(c, "NDATABOTTOM", &G::NDATABOTTOM);
    field(c, "NROWHEIGHTSET", &G::NROWHEIGHTSET);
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
    c.access<G>("DBCONDITION", [](G& g, const Array&) { return Usual(g.DBCONDITION); })
        .access<G>("ACALLBUFFER", [](G& g, const Array&) {
            Array out;
            for (const Symbol& s : g.ACALLBUFFER) out.emplace_back(s);
            return Usual(std::move(out));
        })
        .access<G>("ACOLUMNS", [](G& g, const Array&) {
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
            auto* e = dynamic_cast<EVENT*>(arg(a, 0).object().get());
            return e ? Usual(g.DISPATCH(*e)) : Usual(0);
        })
        .method<G>("SHOW", [](G& g, const Array& a) { g.SHOW(static_cast<int>(arg_long(a, 0, SHOWNORMAL))); return grid_value(g); })
        .method<G>("SETCAPTION", [](G& g, const Array&) { return grid_value(g); })
        .method<G>("DESTROY", [](G& g, const Array&) { g.DESTROY(); return grid_value(g); })
        .method<G>("USE", [](G& g, const Array& a) { g.USE(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<G>("SETSRVTYPE", [](G& g, const Array&) { g.SETSRVTYPE(); return grid_value(g); })
        .method<G>("READSERVER", [](G& g, const Array& a) {
            auto col = arg_column(a, 0);
            return col ? g.READSERVER(*col, arg_long(a, 1), arg(a, 2)) : Usual();
        })
        .method<G>("CURRENTCELLVALUE", [](G& g, const Array& a) { return g.CURRENTCELLVALUE(arg(a, 0)); })
        .method<G>("ENABLEBUFFER", [](G& g, const Array& a) { return g.ENABLEBUFFER(arg(a, 0)); })
        .method<G>("NOTIFYSERVER", [](G& g, const Array& a) { g.NOTIFYSERVER(arg(a, 0).logic()); return grid_value(g); })
        .method<G>("FILECLOSE", [](G& g, const Array&) { return grid_value(g); })
        .method<G>("SETTBKOOR", [](G& g, const Array&) { g.SETTBKOOR(); return grid_value(g); })
        .method<G>("SUBFORM", [](G& g, const Array& a) {
            g.SUBFORM(arg_long(a, 0), arg_long(a, 1), arg_long(a, 2), arg_long(a, 3), arg(a, 4));
            return grid_value(g);
        })
        .method<G>("BUILDCOLUMNS", [](G& g, const Array&) {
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
}

void register_control() {
    using T = TBROWSECONTROL;
    ClassDef& c = define_class("TBROWSECONTROL", "BASETBROWSE");
    c.factory([](const Array& a) -> ObjectPtr {
        auto* owner = dynamic_cast<WINDOW*>(arg(a, 0).object().get());
        return make_grid<T>(owner, static_cast<unsigned>(arg_long(a, 1)), arg_point(a, 2), arg_dim(a, 3), arg_long(a, 4),
                            arg(a, 5));
    });
    field(c, "LSHOWDEFERRED", &T::LSHOWDEFERRED);
    field(c, "USHOWSTATE", &T::USHOWSTATE);
    c.access<T>("__CTRLORDER", [](T& g, const Array&) { return Usual(g.CTRLORDER__); })
        .assign<T>("__CTRLORDER", [](T& g, const Array& a) {
            if (arg(a, 0).is_number()) g.CTRLORDER__ = static_cast<int16_t>(arg(a, 0).integer());
        })
        .method<T>("SHOW", [](T& g, const Array& a) { g.SHOW(arg(a, 0), arg(a, 1)); return grid_value(g); })
        .method<T>("USE", [](T& g, const Array& a) { g.USE(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<T>("VIEWFORM", [](T& g, const Array& a) { g.VIEWFORM(arg(a, 0), arg(a, 1), arg(a, 2)); return grid_value(g); })
        .method<T>("SETCOLSEP", [](T& g, const Array& a) { g.SETCOLSEP(arg(a, 0)); return grid_value(g); })
        .assign<T>("RESIZEENABLE", [](T& g, const Array& a) { g.RESIZEENABLE(arg(a, 0)); })
        .assign<T>("RESIZEORIGIN", [](T& g, const Array& a) { g.RESIZEORIGIN(arg(a, 0)); })
        .method<T>("TBRESIZEABLE", [](T& g, const Array& a) { g.TBRESIZEABLE(arg(a, 0)); return grid_value(g); });
}

} // namespace

void register_grid_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_gui_classes();
        register_column();
        register_engine();
        register_control();
    });
}

} // namespace kv
