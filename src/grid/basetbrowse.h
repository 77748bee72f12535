#pragma once
// The browse grid: BASETBROWSE is the engine (an owner-drawn CUSTOMCONTROL
// that holds the whole state), TBROWSECONTROL the control the forms place
// (registration with the owner form, deferred showing until a source is
// attached, form view). The grid is a cursor window on a table server, an
// SQL select or an array, not a model of rows: each column reads the cell of
// the current record (READSERVER), and the moves walk the server.
//
// Coordinates are the library's canvas coordinates (origin bottom left, y
// up), as the layout arithmetic is written; only drawing and mouse
// positions convert. Requests that come while a paint is pending wait in
// ACALLBUFFER; each posted WM_USER + 6 runs one of them.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/tbcolumn.h"
#include "platform/gui/customcontrol.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/xbase/dataserver.h"

class QRegion;

namespace kv {

class CellEditorLink;
class TBCELLEDIT;

// Messages the grid answers itself.
inline constexpr unsigned WM_ERASEBKGND = 0x14, WM_MOUSEACTIVATE = 0x21, WM_WINDOWPOSCHANGING = 0x46,
                          WM_SETFONT = 0x30, WM_TBCALLBUFFER = WM_USER + 6;

// MAKERGB(red, green, blue): red | green << 8 | blue << 16, each part modulo 256.
unsigned long MAKERGB(long red, long green, long blue);
// The colour value of a system colour index (GetSysColor) from the application palette.
unsigned long system_color_value(int index);
// The colour of a colour value.
QColor rgb_color(unsigned long v);
std::shared_ptr<COLOR> system_color(int index);
std::shared_ptr<BRUSH> system_brush(int index);
// The colour value of a colour or a brush (__WCGetBrushColor).
unsigned long color_value(const QColor& c);

// Text measuring of the grid font; tests inject fixed metrics.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width and height of a text in pixels.
    virtual DIMENSION measure(const std::string& text) const = 0;
};
// Measures through QFontMetrics of a font.
std::shared_ptr<TextMetrics> font_metrics(const QFont& font);

// Dialog units of the template font in pixels.
long DIALOGUNITSTOPIXELSX(long units);
long DIALOGUNITSTOPIXELSY(long units);

class BASETBROWSE : public CUSTOMCONTROL {
public:
    // owner, control identifier, origin, size, window style; the grid starts hidden.
    BASETBROWSE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0);
    ~BASETBROWSE() override;
    const char* class_name() const override { return "BASETBROWSE"; }

    // ---- exported members
    long ROWCOUNT = 0;
    long COLCOUNT = 0;
    long ROWPOS = 1;
    long COLPOS = 1;
    Usual SKIPBLOCK;
    Usual GOTOPBLOCK;
    Usual GOBOTTOMBLOCK;
    Usual ROWBLOCK;
    Usual HITTOPBLOCK;
    Usual HITBOTTOMBLOCK;
    Usual KEYEVENTBLOCK;
    Usual CELLWRITEBLOCK;
    Usual SEEKBLOCK;
    Usual EXPOSEEVENTBLOCK;
    Usual BROWVALUE;
    Usual BKEYVALUE;
    bool HITBOTTOM = false;
    bool HITTOP = false;
    bool LDBCLOSE = true;
    bool LMENUCALL = false;
    bool LUPSEARCH = true;
    long WBLOCKCNT = 1;
    long LEFTVISIBLE = 1;
    long RIGHTVISIBLE = 0;
    long FULLRVISIBLE = 0;
    long AVECHARWIDTH = 0;
    std::vector<POINT> AROWPOINT;
    std::vector<long> AROWREC;
    std::vector<long> AROWMARK{1};
    std::array<bool, 6> ASTYLE{false, false, true, true, false, false};
    Array ADEFCOLOR{Usual(1), Usual(2)};
    std::string PRESEARCH;
    std::string CSEEKEXP;
    std::string CTBID__;     // __CTBID
    Usual CARGO;
    Usual XPTR{1};
    Usual XDATA;
    ObjectPtr OVSCROLL;
    ObjectPtr OHSCROLL;
    ObjectPtr OPARENT;

    // ---- window, owner, view and pointers
    ObjectPtr SURFACE;
    bool LHASFOCUS = true;
    Symbol CURRENTVIEW{"BROWSEVIEW"};
    Symbol SEDITFORM;
    Symbol TBWINNAME;
    Symbol NAMESYM_;          // NAMESYM (the access prefers the hyperlabel's)
    std::vector<Symbol> ACALLBUFFER;
    bool LEDITPREPARED = false;
    long WSTATUS__ = 7;       // __WSTATUS
    bool LFIRSTEXPOSE = true;
    PointerPtr ODEFAULTPOINTER;
    PointerPtr OCOLSIZEPOINTER;
    PointerPtr OCOLMOVEPOINTER;
    PointerPtr ONODRAGPOINTER;

    // ---- data binding and navigation
    long SERVERTYPE_ = 0;     // SERVERTYPE (the access and assign below)
    bool LMOVESERVER = false;
    bool LCHECKINTENT = false;
    long NSUSPENDCOUNT = 0;
    bool LNOTIFYPENDING = false;
    bool LEDITBUFFER = true;
    ObjectPtr CHILDDB;
    bool LCLOSECHILDDB = true;
    Array DBCONDITION;
    Array ACONTAINERS;
    long SQLSKIPRANGE = 20;
    bool LSEARCH = false;

    // ---- columns
    std::vector<TbColumnPtr> ACOLUMNS;
    Array AHEADERS;
    Array AFIELDS;
    Array ACOLTYPE;
    std::vector<long> AVISCOLUMNS;
    bool LHASHEADINGS = false;
    bool LHASFOOTINGS = false;
    long FREEZE = 0;
    bool DISABLEFREEZE = false;
    long MINLEFTCOL = 1;
    Array AMOVECOL{Usual(0), Usual(0)};
    Array AMOVEROW{Usual(0), Usual(0)};

    // ---- appearance: colour specifications are pairs of text colour and background brush
    struct ColorSpec {
        std::shared_ptr<COLOR> text;
        std::shared_ptr<BRUSH> back;
    };
    std::vector<ColorSpec> ACOLORSPEC;
    std::vector<std::pair<unsigned long, unsigned long>> ACOLORSPECRGB;
    std::array<ObjectPtr, 6> AHEADCOLOR__;     // __AHEADCOLOR
    std::array<std::shared_ptr<COLOR>, 3> AORDERHEADCOLOR;
    std::array<std::shared_ptr<COLOR>, 3> AFROZENHEADCOLOR;
    ObjectPtr HGRIDFONT;
    std::shared_ptr<kv::PEN> PEN;
    std::shared_ptr<kv::PEN> PENSHADOW, PENBORDER, PENWHITE, PENDKGRAY, PENBLACK, HDEFCOLORPEN;
    unsigned long NSTATUSBACKCOLOR = 0;
    bool LINECURSOR = false;
    bool ENABLEGRID = true;
    long COLSEP = 2;
    long FOOTSEP = 3;
    bool ENABLEHEADER = true;
    bool L3D = false;
    bool L3DCELL = false;
    long AUTOREFRESH_ = 1;    // AUTOREFRESH (0 off, 2 on by the assign)
    bool LINSERTMODE = true;
    bool LSCROLLWINDOW = true;
    bool ENABLERETURNKEY_ = false;  // ENABLERETURNKEY
    std::array<long, 4> AFONTWIDTH{0, 0, 0, 0};

    // ---- layout and painting
    std::array<long, 4> AGRIDAREA{0, 0, 0, 0};
    std::array<long, 4> ASUBFORMMARGIN{0, 0, 0, 0};
    std::optional<BOUNDINGBOX> ACANVASAREA;
    long NLEFT = 0, NTOP = 0, NRIGHT = 0, NBOTTOM = 0;
    long NDATATOP = 0, NDATABOTTOM = 0;
    long FONTHEIGHT = 0;
    long ROWHEIGHT = 0;
    long NROWHEIGHTSET = 0;
    long NHEADLINES = 1;
    long NHEADHEIGHT = 0;
    long NSTATUSHEIGHT = 25;
    long NCOLSPACING = 6;
    long NCELLHEIGHT = 0;
    long NTEXTYOFFSET = 0;
    long NVSCROLLWIDTH = 0;
    long NHSCROLLHEIGHT = 0;
    POINT ODATAORIGIN;
    DIMENSION OHEADSIZE;
    POINT CELLWINORIGIN;
    DIMENSION CELLWINSIZE;
    bool ISACTCELLPRINT = false, ISACTROWPRINT = false;
    long CURRENTROWPRINT = 0, CURRENTCOLPRINT = 0;
    bool LRESIZED = false;
    long NREPAINTMODE = 0;
    std::optional<BOUNDINGBOX> OREPAINTBOX;
    long NREPAINTCOL = 0;
    long NPREVROW = 0;
    long NREFRESH = 0;
    bool LREFRESHWIN = false;
    bool LHEADREDRAW = false;
    bool LVSCROLLED = false;
    long NPOSCOUNT = 0;
    Array AREFRESHROWS;
    // TRUE, text, pen, text, pen, FALSE
    Array ASTATUSLINE;

    // ---- scrolling and mouse
    bool LVSCROLL = true, LHSCROLL = true;
    bool LVRANGESET = false;
    ObjectPtr OVSCROLLRANGE, OHSCROLLRANGE;
    bool LSCROLLBUSY = false;
    long NTHUMBSTART = 0;
    bool LMOUSEDOWN = false;
    bool LCOLSIZING = false;
    bool LDRAGMOVED = false;
    long NHEADBUTTONDOWN = 0;
    long NDRAGCOLUMN = 0;
    bool LCOLDRAGSHOWN = false;
    long HCAPTURE = 0;
    Array AHEADBUTTONS;

    // ---- cell editing
    bool EDITMODE = false;
    ObjectPtr OCELLEDITOR;
    bool LEDITAUTOREFRESH = false;
    std::string CEDITORIGTEXT;
    bool LCELLWRITTEN = false;
    std::string CEDITVALTYPE;
    Usual BEDITSTARTBLOCK;
    // The key whose key-up the grid lets pass: an editor acted on its key-down and closed.
    unsigned editor_key_ = 0;
    // The last WRITECELL failed to write a file: its box is said, the value is not stored.
    bool cell_write_failed_ = false;

    // ---- construction and lifecycle
    // Sets every default (the owner argument becomes the control's owner).
    BASETBROWSE& SETDEFAULTVALUES(const ObjectPtr& owner);
    // The window handle (the window comes with the control).
    long CREATETBCONTROL() { return hwnd(); }
    long DISPATCH(EVENT& e) override;
    void SHOW(int state = SHOWNORMAL) override;
    // For scripted runs: "NAME grid recno N", then each column's caption and
    // the current record's cell, then "NAME editor TEXT" while a cell editor is open.
    std::vector<std::string> snap_lines() const override;
    BASETBROWSE& SETCAPTION(const Usual&) { return *this; }
    void DESTROY() override;
    bool STABLE() const { return WSTATUS__ == 0; }

    // ---- in-cell editing (gridedit.cpp; the editors in tbcelledit.h)
    // Starts, commits (no argument or TRUE) or discards (FALSE) the edit of the current cell.
    BASETBROWSE& CELLEDIT(const Usual& on = Usual());
    // A column, the character of a typed key, or nothing: TRUE when an editor opened.
    bool PREPCELLEDIT(const Usual& what = Usual());
    BASETBROWSE& ENDCELLEDIT(const Usual& column = Usual());
    BASETBROWSE& DESTROYCELLEDIT(const Usual& refresh = Usual());
    // Before the grid is left (another cell clicked, another record, another
    // view, the window closed): an open editor is written and closed. FALSE
    // when it stays open on its text (its write failed and a box said why,
    // or its text is no value the field takes).
    bool settle_cell_edit();
    BASETBROWSE& WRITECELL(const Usual& value, const TbColumnPtr& column);
    // FALSE when the column's server is no table or nothing was written.
    bool WRITECELL2SERVER(const Usual& value, const TbColumnPtr& column);

    // ---- data binding
    // A data server is attached and registered with; anything else goes to XDATA.
    virtual BASETBROWSE& USE(const Usual& source, const Usual& close = Usual(), const Usual& kind = Usual());
    BASETBROWSE& SETSRVTYPE();
    // The attached server while SERVERTYPE is above 0, else XDATA.
    Usual SERVER() const;
    DataServerPtr attached_server() const { return server_; }
    long SERVERTYPE() const { return SERVERTYPE_; }
    void SERVERTYPE(const Usual& kind);
    // The display value of a column's cell offset rows from the current record.
    Usual READSERVER(TBCOLUMN& column, long offset, const Usual& flag);
    Usual CURRENTCELLVALUE(const Usual& column = Usual());
    bool ENABLEBUFFER(const Usual& on = Usual());
    BASETBROWSE& NOTIFYSERVER(bool on);
    BASETBROWSE& FILECLOSE() { return *this; }
    BASETBROWSE& SETTBKOOR();
    BASETBROWSE& SUBFORM(long left, long top, long width, long height, const Usual& dialog_units = Usual());

    // ---- columns
    std::vector<TbColumnPtr>& BUILDCOLUMNS();
    BASETBROWSE& CHECKCOLUMN();
    BASETBROWSE& ADDCOLUMN(const TbColumnPtr& column, const Usual& buffer = Usual());
    BASETBROWSE& INSCOLUMN(long pos, const TbColumnPtr& column);
    BASETBROWSE& SETCOLUMN(long pos, const TbColumnPtr& column);
    BASETBROWSE& DELCOLUMN(long pos);
    // The column at a position, null for 0, a negative position or one past the last.
    TbColumnPtr GETCOLUMN(long pos) const;
    const std::vector<TbColumnPtr>& GETALLCOLUMNS() const { return ACOLUMNS; }
    long GETCOLUMNPOS(const Usual& name) const;
    long GETRELCOLUMNPOS(const Usual& name) const;
    BASETBROWSE& SETFIELDS(const Usual& list);
    BASETBROWSE& SETHEADERS(const Usual& list);

    // ---- small switches
    bool ENABLERETURNKEY() const { return ENABLERETURNKEY_; }
    void ENABLERETURNKEY(const Usual& on);

    // ---- header buttons, header and footer (gridheader.cpp)
    // The focus look of the header; TRUE when it changed.
    bool HEADERFOCUS(bool on);
    // Draws the buttons (all, or those marked to show) on a painter.
    BASETBROWSE& DRAWHEADER(QPainter* dc, bool all, bool caption_only);
    BASETBROWSE& CALLHEADERUDF(const ObjectPtr& button, const TbColumnPtr& column, long n);
    // A column by name (its place on screen) or by place; the previous value,
    // or the grid when there is no button at that place.
    Usual HEADCAPTION(const Usual& column, const Usual& text);
    Usual HEADCOLOR(const Usual& column, const Usual& colour);
    Usual HEADUDF(const Usual& column, const Usual& block);
    BASETBROWSE& HEADDOWN(const Usual& column);
    BASETBROWSE& HEADUP(const Usual& column);
    BASETBROWSE& HEADENABLE(const Usual& column);
    BASETBROWSE& HEADDISABLE(const Usual& column);
    BASETBROWSE& HEADREFRESH(const Usual& column = Usual());
    // The footer; columns first to last, or those on screen when either is 0.
    void WRITEFOOT(QPainter* dc, long first, long last);
    // The header strip of the canvas.
    BOUNDINGBOX header_strip() const;

    // ---- column moves and the horizontal scroll bar (gridcolumns.cpp)
    BASETBROWSE& RIGHT();
    BASETBROWSE& LEFT();
    BASETBROWSE& HOME();
    BASETBROWSE& END_();      // _END
    BASETBROWSE& PANRIGHT();
    BASETBROWSE& PANLEFT();
    BASETBROWSE& PANHOME();
    BASETBROWSE& PANEND();
    BASETBROWSE& RIGHTSKIP(long n);
    BASETBROWSE& LEFTSKIP(long n);
    BASETBROWSE& MOVEINSIDE(long row, long column, bool force);
    BASETBROWSE& DIMHSCROLLBAR();
    void HORIZONTALSCROLL(SCROLLEVENT& e) override;
    // The horizontal thumb, when there is a bar.
    void set_hthumb(long pos);

    // ---- keys, incremental search and order switching (gridkeys.cpp, gridsearch.cpp)
    // The owner's key handler, else the edit-start block; the handler may replace the code.
    long CALLKEYHANDLER(long& code, long flag, const Usual& event);
    void FOCUSCHANGE(EVENT& e) override;
    bool INCSEEK(long code);
    BASETBROWSE& RESETSEARCH(const Usual& prefix = Usual());
    BASETBROWSE& SETPRESEARCH(const Usual& prefix);
    BASETBROWSE& CHANGEBROWSEORDER(const Usual& column);
    // The character a search or an edit start takes for a code: the typed
    // one when the code is the one the key made.
    unsigned char char_of_code(long code) const;
    long typed_code_ = 0;
    unsigned char typed_char_ = 0;
    // What the wheel turned short of a whole notch, and the steps still to
    // take (negative: down or right), down and sideways.
    int wheel_rest_[2] = {0, 0};
    int wheel_steps_[2] = {0, 0};
    bool wheel_scheduled_ = false;
    void wheel_step();

    // ---- mouse, column move and resize (gridmouse.cpp)
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void MOUSEBUTTONUP(MOUSEEVENT& e) override;
    void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) override;
    // The wheel scrolls the view: rows, with Shift (or sideways) columns.
    bool wheel(int delta, bool horizontal) override;
    // Wheel steps still to take.
    bool wheel_pending() const { return wheel_steps_[0] != 0 || wheel_steps_[1] != 0; }
    // The drag tracking, before each message while a heading drag lasts.
    BASETBROWSE& CHECKMOUSEDRAG();
    // {row, column} a click while editing moves to.
    std::pair<long, long> GETMROWCOL(POINT p);
    bool MOUSEINTBCOL(const MOUSEEVENT& e) const;
    bool MOUSEINTBROW(const MOUSEEVENT& e) const;
    long MOUSEINHEADER(const MOUSEEVENT& e) const;
    BASETBROWSE& MOUSETRAPON();
    BASETBROWSE& MOUSETRAPOFF();
    // Ends a heading drag without a drop (the focus went).
    void cancel_heading_drag();
    // Where the drag stands: the last mouse event's position, kept inside the drag's box.
    POINT drag_point_;

    // ---- appearance settings (gridsettings.cpp)
    bool ENABLEAPPEND(const Usual& on = Usual());
    bool ENABLEEDIT(const Usual& edit = Usual(), const Usual& typing = Usual());
    // Flag 1 to 6; the previous value. Flag 5 couples flag 2 to it; flag 2 clears flag 5.
    bool SETSTYLE(const Usual& flag, const Usual& on);
    bool ENABLE3D(const Usual& on = Usual());
    // With a logic argument the grid (answered as TRUE by name), else L3DCELL.
    bool ENABLE3DCELL(const Usual& on = Usual());
    bool ENABLESTATUSBAR(const Usual& on = Usual());
    BASETBROWSE& SETCOLTYPE(const Usual& types);
    void ADDCOLORSPEC(const Usual& text, const Usual& back);
    void SETCOLORSPEC(const Usual& n, const Usual& text, const Usual& back);
    // The pair of a specification as a value; the whole table for 0 or a number past its end.
    Usual GETCOLORSPEC(const Usual& n) const;
    Usual GETCOLORSPECITEM(const Usual& n, const Usual& item) const;
    long COUNTCOLORSPEC() const { return static_cast<long>(ACOLORSPEC.size()); }
    BASETBROWSE& DEFAULTHEADCOLOR(const Usual& movable, const Usual& frozen);
    long GETFONTWIDTH(const Usual& type = Usual()) const;
    long FONTWIDTH() const { return AVECHARWIDTH; }
    // Draws a bitmap into a cell; only during a paint (the painter of the paint event).
    BASETBROWSE& DRAWBITMAP(POINT at, DIMENSION size, const ObjectPtr& bitmap);
    // The picture DRAWBITMAP kept for a row of a column that draws its own cells.
    void draw_cell_picture(QPainter& p, const TBCOLUMN& column, long row) const;
    bool AUTOREFRESH() const { return AUTOREFRESH_ != 0; }
    void AUTOREFRESH(const Usual& v);
    const Array& DEFCOLOR() const { return ADEFCOLOR; }
    void DEFCOLOR(const Usual& v);
    void COLSEP_(const Usual& v);     // the COLSEP and FOOTSEP assigns: 2 or 3
    void FOOTSEP_(const Usual& v);
    void FREEZE_(const Usual& n);     // the FREEZE assign
    void ROWHEIGHT_(const Usual& v);  // the ROWHEIGHT assign
    Symbol NAMESYM() const;
    void NAMESYM(const Usual& v);
    std::string NAME() const;
    void HYPERLABEL(HyperLabelPtr hl) override;
    using CUSTOMCONTROL::HYPERLABEL;
    void FONT(std::shared_ptr<kv::FONT> font);
    std::shared_ptr<kv::FONT> FONT() const { return CUSTOMCONTROL::FONT(); }
    long NWIDTH() const { return NRIGHT - NLEFT + 1; }
    long NHEIGHT() const { return NTOP - NBOTTOM + 1; }
    long NDATAHEIGHT() const { return NDATATOP - NDATABOTTOM + 1; }

    // ---- layout and geometry (gridlayout.cpp)
    BASETBROWSE& CALCBROWSE();
    // The column layout pass (the header buttons come with the header).
    BASETBROWSE& WRITEHEADER();
    long CALCLEFTCOL(long right) const;
    long CALCRIGHTCOL(long left) const;
    DIMENSION SIZETEXT(const Usual& text) const;
    // The client box, kept until CONFIGURE drops it.
    BOUNDINGBOX CANVASAREA();
    void RESIZE(EVENT& e) override;
    BASETBROWSE& CONFIGURE();
    POINT WINCOLORIGIN() const;
    DIMENSION WINCOLSIZE() const;
    POINT TBCELLORIGIN() const;
    DIMENSION TBCELLSIZE() const;
    std::optional<POINT> TBCELLORIGINOF(long n) const;
    std::optional<DIMENSION> TBCELLSIZEOF(long n) const;
    void set_metrics(std::shared_ptr<TextMetrics> m) { metrics_ = std::move(m); }

    // ---- conditions, containers, call buffer (gridconditions.cpp)
    void DBCONDITION_(const Usual& v);   // the DBCONDITION assign
    BASETBROWSE& BROWSEWHILE(const Usual& top, const Usual& bottom, const Usual& block);
    BASETBROWSE& BROWSEFOR(const Usual& block);
    Usual GETTOPKEY();
    Usual GETBOTTOMKEY();
    bool INCONDITION(const Usual& which = Usual());
    long DEFSKIPPER(long n, const Usual& mode = Usual());
    BASETBROWSE& ADDDBCONTAINER(const Usual& name, const Usual& server, const Usual& close = Usual());
    Usual GETDBCONTAINER(const Usual& name = Usual()) const;
    BASETBROWSE& CLOSEDBCONTAINER(const Usual& name = Usual());
    BASETBROWSE& COPYDBCONTAINER(const Usual& owner, const Usual& close = Usual());
    long CONCURRENCYCONTROLL() const;
    void CONCURRENCYCONTROLL(const Usual& mode);
    BASETBROWSE& FORCESTABLE();
    BASETBROWSE& ADDCALLBUFFER(const Usual& name);
    const std::vector<Symbol>& GETCALLBUFFER() const { return ACALLBUFFER; }
    BASETBROWSE& CLEARCALLBUFFER() { ACALLBUFFER.clear(); return *this; }
    // Suspends the server's notifications; they resume when the outermost suspension ends.
    BASETBROWSE& TBSUSPENDNOTIFY();
    BASETBROWSE& TBRESETNOTIFY();
    // The grid's own skipper under the conditions: the records moved that
    // satisfy the for-condition (negative backwards).
    virtual long SKIP(long n);
    // Repaints a box of the canvas.
    BASETBROWSE& REPAINTBOUNDINGBOX(const BOUNDINGBOX& box);

    // ---- repaint and refresh requests (gridrequests.cpp)
    // The whole client area, at once.
    void REPAINT();
    BASETBROWSE& REPAINTWIN(const Usual& now = Usual());
    BASETBROWSE& REPAINTDATA(const Usual& now = Usual());
    BASETBROWSE& REPAINTCURRENT(const Usual& whole = Usual(), const Usual& col = Usual(), const Usual& now = Usual());
    BASETBROWSE& REPAINTROW(long row, const Usual& whole = Usual(), const Usual& col = Usual());
    BASETBROWSE& REPAINTPREVIOUS(const Usual& whole = Usual(), const Usual& col = Usual());
    BASETBROWSE& REPAINTNEXT(const Usual& whole = Usual(), const Usual& col = Usual());
    BASETBROWSE& REPAINTMOVE(const Usual& direction = Usual());
    BASETBROWSE& REPAINTCELL(const Usual& col, const Usual& now = Usual());
    // Refreshes coalesce by strength: one cell < the current row < all rows.
    BASETBROWSE& REFRESHALL(const Usual& now = Usual());
    BASETBROWSE& REFRESHCURRENT(const Usual& now = Usual());
    BASETBROWSE& REFRESHCELL(const Usual& col = Usual(), const Usual& now = Usual());
    BASETBROWSE& REFRESHSPECIAL(const Usual& row, const Usual& col = Usual(), const Usual& now = Usual());
    BASETBROWSE& REFRESHWIN(const Usual& now = Usual());
    // Paint reason 1, repaint, layout.
    BASETBROWSE& INVALIDATE();
    using CUSTOMCONTROL::INVALIDATE;
    // The window has an invalid region (GetUpdateRect): set by the repaint
    // requests, cleared when a paint starts, empty while the grid is hidden.
    bool has_update_region() const;
    void paint_started() { invalid_region_ = false; }

    // ---- status line (gridstatus.cpp)
    std::string SAYSTATUS(const Usual& text, const Usual& show = Usual(), const Usual& colour = Usual(),
                          const Usual& permanent = Usual());
    std::string SAYPERMANENTSTATUS(const Usual& text, const Usual& colour = Usual());
    BASETBROWSE& SHOWSTATUS();
    // Draws the strip on the painter of the paint being delivered.
    BASETBROWSE& SAYSTATUS_(bool force);

    // ---- painting (gridpaint.cpp). A paint runs in two steps: the state
    // step (WRITEDATA) does what the paint reason asks for and reads the
    // rows it touches into the columns' AVALUE; the draw step then draws
    // everything the paint region covers from those buffers.
    void EXPOSE(EVENT& e) override;
    BASETBROWSE& WRITEDATA();
    BASETBROWSE& WRITEROW(long y, bool current, long from, long to, bool relative, long row);
    BASETBROWSE& SETACTROW(bool active, bool whole, bool relative);
    BASETBROWSE& SETACTCELL(long col, bool active, bool relative);
    BASETBROWSE& ASHIFT(long n);
    Usual READCELL(TBCOLUMN& column) { return READSERVER(column, 0, Usual(false)); }

    // ---- row navigation (gridnavigation.cpp)
    BASETBROWSE& UP_();
    BASETBROWSE& DOWN_();
    BASETBROWSE& SKIPPREVIOUS() { return UP_(); }
    BASETBROWSE& SKIPNEXT() { return DOWN_(); }
    BASETBROWSE& PAGEUP();
    BASETBROWSE& PAGEDOWN();
    bool GOTOP();
    bool GOBOTTOM();
    bool SETGOTOP();
    bool SETGOBOTTOM();
    BASETBROWSE& PREPGOTOP();
    BASETBROWSE& PREPGOBOTTOM();
    // FALSE, or TRUE for the grid.
    bool GOTO(long record);
    BASETBROWSE& HITTOP__();
    BASETBROWSE& HITBOTTOM__();
    // Releases every suspension level; the count released.
    long FORCENOTIFY();
    BASETBROWSE& RESETNOTIFY(long levels);
    BASETBROWSE& REFRESHSKIP(bool force);
    bool ENABLESEARCH(const Usual& on = Usual(), const Usual& text = Usual());

    // ---- notifications, appending and deleting, vertical bar (gridfollow.cpp)
    Usual NOTIFY(long code, const Usual& description = Usual());
    BASETBROWSE& UPDATEPOSITION(long code);
    bool APPEND();
    bool DELETE_();
    BASETBROWSE& ENABLEVSCROLL(const Usual& on = Usual(), const Usual& min = Usual(), const Usual& max = Usual());
    BASETBROWSE& ENABLEHSCROLL(const Usual& on = Usual(), const Usual& min = Usual(), const Usual& max = Usual());
    BASETBROWSE& SETVSCROLLRANGE(long min, long max);
    BASETBROWSE& DIMVSCROLLBAR();
    BASETBROWSE& SETVTHUMBPOS(const Usual& skip = Usual(), const Usual& bottom = Usual(), const Usual& top = Usual());
    void VERTICALSCROLL(SCROLLEVENT& e) override;

    // ---- form view, help and small members (gridsmall.cpp)
    BASETBROWSE& EDITFORM(const Usual& cls);
    // Opens the edit form SEDITFORM with (grid, owner, a, b) and hides the grid.
    BASETBROWSE& VIEWFORM(const Usual& a = Usual(), const Usual& b = Usual());
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    std::shared_ptr<BRUSH> SETTBCOLOR(long n);
    BASETBROWSE& WRITEROWREC(long row);
    bool ENABLEHORIZONTALSCROLL(const Usual& on = Usual());
    bool ENABLEVERTICALSCROLL(const Usual& on = Usual());
    bool ISINAREA(const Usual& key);

protected:
    // The heading colour of a column the header walk reaches, and its button.
    void choose_head_color(TBCOLUMN& column, long n);
    void make_head_button(TBCOLUMN& column, long n, bool first);
    // The filler button right of the last column; x is where the next column would start.
    void make_filler_button(long n, long x);

    // Moves the focus to the next (previous) tab stop of the owner form.
    void next_tab_stop(bool previous);
    // The owner form as an object (null without one).
    ObjectPtr owner_object() const { return OWNER(); }
    // Runs one buffered call.
    void run_buffered_call();

    // Creates the edit form SEDITFORM with the arguments, hides the grid and shows the form.
    void open_edit_form(const Array& args);
    // The colour specification n as it may be painted: ADEFCOLOR's (1 and 2 when those are bad too) for a bad n.
    const ColorSpec* color_spec(long n) const;
    std::shared_ptr<TextMetrics> metrics() const;

    // The row box of a screen row for a column (canvas), as the row repaints take it.
    BOUNDINGBOX row_box(long row, bool whole, long col, bool drawn_width) const;
    // Records a scoped request and invalidates the box unless now is the logic FALSE.
    void scoped_repaint(const BOUNDINGBOX& box, long scope, const Usual& now);

    // The steps of opening a cell editor (PREPCELLEDIT).
    struct CellEditPlan;
    bool cell_edit_allowed(TBCOLUMN& col);
    bool read_cell_value(CellEditPlan& p);
    void describe_cell(CellEditPlan& p);
    // A key that opened the editor: put into the value, or deciding a logic
    // cell at once (then the result PREPCELLEDIT gives).
    std::optional<bool> take_typed_key(CellEditPlan& p);
    void edit_memo_cell(CellEditPlan& p);
    std::shared_ptr<CONTROL> make_cell_editor(CellEditPlan& p, CellEditorLink*& link, TBCELLEDIT*& plain);
    bool show_cell_editor(CellEditPlan& p);
    // A selection change of the open combo editor (its WM_COMMAND to the grid):
    // the editor's kept item follows the list.
    void follow_combo_selection(const EVENT& e);

    // Navigation and painting helpers (gridnavigation.cpp, gridpaint.cpp).
    bool busy(bool top_protocol) const;
    bool may_move();
    long identity() const;
    // Puts the source on the record of screen row r and makes r the ROWPOS.
    void goto_row(long r);
    void reset_hit_status();
    // Clears a hit flag that is set, and the status line with it.
    void leave_hit(bool& flag);
    // Queues the call by name when the grid is busy.
    bool queued_when_busy(const char* name, bool top_protocol);
    bool gotop_in_block();
    bool gobottom_in_block();
    // Moves the pixels of the rows by dy (scroll-window mode).
    void scroll_strip(long dy);
    // The steps of the state step (WRITEDATA).
    struct PaintRange {
        long from = 0, to = 0;
    };
    void reread_current_row();
    void eval_row_block();
    // The current row, one cell and the rows asked for one by one; true when
    // the current row was all there was to do.
    bool paint_refreshes(long reason, bool full);
    // What the paint reason asks for alone; true when that was all.
    bool paint_by_reason(long reason, bool& full, PaintRange& range);
    // Every row read and drawn anew; true at the end of the data. thumb_after:
    // the thumb is placed once the source stands on the current row again.
    bool paint_all_rows(long reason, bool full, const PaintRange& range, bool& thumb_after);
    // From the last drawn row back to the current one after a full repaint.
    void return_to_current_row(long reason, long last, long noted, bool& end_of_data);
    void draw_step(const QRect& region);
    // Whether colour specification n exists with both colours.
    bool spec_filled(long n) const;
    // ADEFCOLOR's specification i (0 normal, 1 selected) when filled, else i + 1.
    long default_spec(std::size_t i) const;
    // The specification a cell paints with: n, else ADEFCOLOR's for its
    // selection; null when neither is filled.
    const ColorSpec* paint_spec(long n, bool selected) const;
    // The draw step's parts: the column separators, the rows, one cell, the grid line under a row.
    void draw_separators(QPainter& p);
    void draw_rows(QPainter& p, const QRegion& dirty);
    void draw_cell(QPainter& p, const QRegion& dirty, const TBCOLUMN& c, long pos, long j, long bottom_y);
    void draw_row_line(QPainter& p, int dy, unsigned long line_rgb);
    // The header buttons when the dirty region reaches the header strip.
    void draw_header_in(QPainter* dc, const QRegion& dirty);
    // The layout's last step: the first vertical range and the bar made anew.
    void vertical_range_step();

    DataServerPtr server_;
    std::shared_ptr<TextMetrics> metrics_;
    bool invalid_region_ = false;
    bool rows_walked_ = false;   // the last state step read the page anew
};
using BaseTBrowsePtr = std::shared_ptr<BASETBROWSE>;

class TBROWSECONTROL : public BASETBROWSE {
public:
    // owner form, control identifier, origin, size, style, marker ("APP32"
    // for a dialog item the window is built from).
    TBROWSECONTROL(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                   const Usual& marker = Usual());
    const char* class_name() const override { return "TBROWSECONTROL"; }
    // The construction steps that need the grid as a shared object:
    // registration with the owner form, its data-control set-up, SURFACE,
    // and the show of a grid on a dialog window. make_grid runs them.
    void register_with_owner();
    // Makes a grid from a form template's dialog item. With the marker
    // "APP32" the grid takes the item's place and style; with an empty
    // marker the place of a temporary fixed text of the item and the style
    // WS_CHILD | WS_BORDER.
    static std::shared_ptr<TBROWSECONTROL> from_item(WINDOW& owner, const DIALOGTEMPLATE& tmpl, unsigned id,
                                                     const Usual& marker = Usual("APP32"));

    bool LSHOWDEFERRED = false;
    Usual USHOWSTATE;
    // Set when the grid is made; read by nobody.
    bool LACTIVE = true;
    // The columns in display order.
    const std::vector<TbColumnPtr>& ACOL() const { return ACOLUMNS; }
    long CTRLORDER__ = 0;     // __CTRLORDER (16-bit)
    bool LTBRESIZEABLE = false;

    // Shows at once, or waits for a source when none is attached (without force).
    void SHOW(int state = SHOWNORMAL) override { SHOW(Usual(state), Usual()); }
    void SHOW(const Usual& state, const Usual& force);
    BASETBROWSE& USE(const Usual& source, const Usual& close = Usual(), const Usual& kind = Usual()) override;
    // Opens the edit form of SEDITFORM with (owner, grid, a, b) and hides the grid.
    TBROWSECONTROL& VIEWFORM(const Usual& owner = Usual(), const Usual& a = Usual(), const Usual& b = Usual());
    // The grid key code of a key event, and the key-down handling.
    long INKEY(const KEYEVENT& e) const;
    void KEYDOWN(KEYEVENT& e) override;
    TBROWSECONTROL& SETCOLSEP(const Usual& style);
    void RESIZEENABLE(const Usual& on);
    void RESIZEORIGIN(const Usual& anchor);
    TBROWSECONTROL& TBRESIZEABLE(const Usual& on);

private:
    POINT creation_origin_;
    DIMENSION creation_size_;
};
using TBrowseControlPtr = std::shared_ptr<TBROWSECONTROL>;

// Creates a grid control (or subclass) and runs its construction steps.
template <class T, class... A>
std::shared_ptr<T> make_grid(A&&... a) {
    auto g = std::make_shared<T>(std::forward<A>(a)...);
    g->register_with_owner();
    return g;
}

// Registers the grid classes and their members by name.
void register_grid_classes();

// Whether a server stands at end of file (servers answer EOF as an access).
bool server_at_end(DATASERVER& s);

} // namespace kv
