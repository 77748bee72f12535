#pragma once
// What the two form bases share: the data window base APPDATAWINDOW and the
// dialog base APPDIALOGWINDOW add the same instance data and members to
// their library base, so both derive from APPFORM over that base. Where the
// twins differ, the twin overrides.
//
// Grids are reached by name (the grid control registers itself with its
// owner form); the grid forwarding family (TB*) sends to the first grid or
// to all of them by one rule table.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/usual.h"

namespace kv {

// Process-wide defaults of new forms: the value before the call; a logic
// argument replaces it. Both FALSE at start.
bool DEFAULTWINDOWFLAG(const Usual& value = Usual());
bool DEFAULTSLECOLOUR(const Usual& value = Usual());

// The grid's popup menu of a form (TBSHOWPOPUPMENU): TRUE when it took the
// click. FALSE until the grid installs its hook.
using TbShowPopupMenuHook = std::function<bool(Object& form, MOUSEEVENT& e)>;
void set_tbshowpopupmenu_hook(TbShowPopupMenuHook hook);
bool TBSHOWPOPUPMENU(Object& form, MOUSEEVENT& e);

// How a forwarding member reaches the grids.
enum class GridReach {
    First,           // the first grid (OTBROWSE)
    AllIfTrue,       // every grid when the all-flag is a logic TRUE, else the first
    AllUnlessFalse,  // every grid unless the all-flag is a logic FALSE, then the first
    All,             // every grid
};
struct GridRule {
    const char* form_member;  // TBGOTOP
    const char* grid_member;  // GOTOP
    int args;                 // arguments handed on; an all-flag follows them
    GridReach reach;
    bool pass_form = false;   // the form itself is the argument (VIEWFORM)
};
// The rule table of a twin (the twins differ in TBCONFIGURE, TBINVALIDATE and PANHOME).
const std::vector<GridRule>& grid_rules(bool dialog);

// Helpers the twins share.
namespace form {
std::size_t count(const ArrayPtr& a);
// TRUE when the object is a window whose native window exists.
bool window_exists(const ObjectPtr& o);
// The NAMESYM of a window or of an object that has the access.
Symbol namesym_of(const ObjectPtr& o);
// A symbol from a symbol or a text (upper case); anything else gives the null symbol.
Symbol symbol_of(const Usual& v);
// Group and view names: texts or symbols, compared as upper-case names; never an empty one.
bool same_name(const Usual& a, const Usual& b);
Usual point_value(POINT p);
Usual size_value(DIMENSION d);
} // namespace form

template <class Lib>
class APPFORM : public Lib {
public:
    template <class... A>
    explicit APPFORM(A&&... a) : Lib(std::forward<A>(a)...) {}

    // ---- instance data; every field holds its default from the moment the object exists
    ArrayPtr ADBCONTAINERS = std::make_shared<Array>();
    ArrayPtr ATBROWSERS = std::make_shared<Array>();
    bool LFIRSTEXPOSE = true;
    bool LCENTER = false;
    bool LDETAILHELP = false;
    // Resize rows {control, x distance, y distance, anchor, stretch, origin, size}.
    ArrayPtr ARESIZECTRL = std::make_shared<Array>();
    long NLASTHEIGHT = 0;
    long NLASTWIDTH = 0;
    Symbol SNAMESYM;
    unsigned long NRESIZEORIGIN = 2;
    ObjectPtr OFOCUSCTRL;
    bool LENABLESLECOLOR = false;
    HyperLabelPtr OSTATUS;
    bool LNORETURNEVAL = false;
    bool LVALIDMODE = false;
    bool LSELECTEDSLE = false;
    bool LENABLERETURNKEY = false;
    bool LCENTERFRAME = false;
    ObjectPtr OPARENTWIN__;          // __OPARENTWIN
    bool LDBCLOSE = true;
    ArrayPtr ACTRLGROUP = std::make_shared<Array>();
    ObjectPtr OLASTCTRL;
    Usual ACONDITION;
    Usual TBSERVER;

    // ---- hyperlabel: one without help context gets the form's class name
    void HYPERLABEL(HyperLabelPtr hl) override;
    using Lib::HYPERLABEL;

    // ---- registry
    // The first control of the form's control list with that name (symbol or text), or null.
    ObjectPtr SYMCONTROL(const Usual& name) const;
    APPFORM& REGISTERTBROWSE(const ObjectPtr& grid);
    ObjectPtr SYMTBROWSE(const Usual& name) const;
    // A new array of the controls of the resize rows, in row order.
    Array GETWINDOWCONTROLS() const;
    // Enters a control into the resize rows or updates its row (found by window handle).
    APPFORM& REGISTERRESIZECTRL(const ObjectPtr& control, const Usual& anchor = Usual(), const Usual& stretch = Usual());
    ObjectPtr SETFOCUSTO(const Usual& control);

    // ---- plain accessors
    ArrayPtr ATBROWSE() const { return ATBROWSERS; }
    // The form's grid: the first registered one, or null. A subclass may redirect it.
    virtual ObjectPtr OTBROWSE() const;
    ObjectPtr PARENTFORM() const { return OPARENTWIN__; }
    bool SELECTEDSLE() const { return LSELECTEDSLE; }
    void SELECTEDSLE(bool on);
    bool ENABLESLECOLOR() const { return LENABLESLECOLOR; }
    void ENABLESLECOLOR(bool on) { LENABLESLECOLOR = on; }
    Symbol NAMESYM() const { return SNAMESYM; }
    void NAMESYM(Symbol s) { SNAMESYM = s; }
    bool DETAILHELP() const { return LDETAILHELP; }
    void DETAILHELP(bool on) { LDETAILHELP = on; }
    bool ENABLERETURNKEY() const { return LENABLERETURNKEY; }
    // Hands the value on to the controls of the resize rows; grids, framework
    // push buttons and multi-line edits take only FALSE.
    void ENABLERETURNKEY(bool on);
    // The library's key-handling flag: TRUE first switches the Return key off.
    bool KEYHANDLING() const;
    void KEYHANDLING(bool on);
    // A control is being validated: focus losses are not checked meanwhile.
    void SETVALIDMODE__(bool on) { LVALIDMODE = on; }
    bool LNORETURNEVAL__() const { return LNORETURNEVAL; }
    void LNORETURNEVAL__(bool on) { LNORETURNEVAL = on; }

    // ---- help and keys
    // The form's own topic on its help display (with DETAILHELP a request
    // with help context goes to the library instead).
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    // TRUE when GETTOPKEY <= key <= GETBOTTOMKEY.
    bool ISINAREA(const Usual& key);

    // ---- layout
    // An anchor 1 to 4 becomes the default anchor and that of every row without one.
    void RESIZEORIGIN(const Usual& anchor);
    // A logic value switches centring; a number switches it on (1 also relative to the frame window).
    void CENTERWIN(const Usual& value);
    // Centres the form over its reference: a logic value sets the frame
    // flag, an object is the reference, 1 sets the frame flag.
    virtual void CENTER(const Usual& reference) = 0;

    // ---- hooks of the later form-base members (filled by the twins or their subclasses)
    WINDOW& CENTER() override {
        CENTER(Usual());
        return *this;
    }

    // ---- grid forwarding: the rule of the form member decides the grids reached
    APPFORM& tb_forward(std::string_view form_member, const Array& args);
    APPFORM& TBADDCOLUMN(const Usual& column, const Usual& setting = Usual()) { return tb_forward("TBADDCOLUMN", {column, setting}); }
    APPFORM& TBBROWSEFOR(const Usual& block) { return tb_forward("TBBROWSEFOR", {block}); }
    APPFORM& TBBROWSEWHILE(const Usual& top, const Usual& bottom, const Usual& block) { return tb_forward("TBBROWSEWHILE", {top, bottom, block}); }
    APPFORM& TBDELCOLUMN(const Usual& pos) { return tb_forward("TBDELCOLUMN", {pos}); }
    APPFORM& TBDOWN() { return tb_forward("TBDOWN", {}); }
    APPFORM& TBEDITFORM(const Usual& cls) { return tb_forward("TBEDITFORM", {cls}); }
    APPFORM& TBEND() { return tb_forward("TBEND", {}); }
    APPFORM& TBFORCESTABLE(const Usual& all = Usual()) { return tb_forward("TBFORCESTABLE", {all}); }
    APPFORM& TBGETCOLUMN(const Usual& pos) { return tb_forward("TBGETCOLUMN", {pos}); }
    APPFORM& TBGOBOTTOM() { return tb_forward("TBGOBOTTOM", {}); }
    APPFORM& TBGOTO(const Usual& recno) { return tb_forward("TBGOTO", {recno}); }
    APPFORM& TBGOTOP() { return tb_forward("TBGOTOP", {}); }
    APPFORM& TBHOME() { return tb_forward("TBHOME", {}); }
    APPFORM& TBINCONDITION(const Usual& selector) { return tb_forward("TBINCONDITION", {selector}); }
    APPFORM& TBINSCOLUMN(const Usual& pos, const Usual& column) { return tb_forward("TBINSCOLUMN", {pos, column}); }
    APPFORM& TBINVALIDATE(const Usual& all = Usual()) { return tb_forward("TBINVALIDATE", {all}); }
    APPFORM& TBLEFT() { return tb_forward("TBLEFT", {}); }
    APPFORM& TBLEFTSKIP(const Usual& n) { return tb_forward("TBLEFTSKIP", {n}); }
    APPFORM& TBPAGEDOWN() { return tb_forward("TBPAGEDOWN", {}); }
    APPFORM& TBPAGEUP() { return tb_forward("TBPAGEUP", {}); }
    APPFORM& TBPANEND() { return tb_forward("TBPANEND", {}); }
    APPFORM& TBPANLEFT() { return tb_forward("TBPANLEFT", {}); }
    APPFORM& TBPANRIGHT() { return tb_forward("TBPANRIGHT", {}); }
    APPFORM& TBREFRESHALL(const Usual& arg = Usual(), const Usual& all = Usual()) { return tb_forward("TBREFRESHALL", {arg, all}); }
    APPFORM& TBREFRESHCURRENT(const Usual& arg = Usual(), const Usual& all = Usual()) { return tb_forward("TBREFRESHCURRENT", {arg, all}); }
    APPFORM& TBRIGHT() { return tb_forward("TBRIGHT", {}); }
    APPFORM& TBRIGHTSKIP(const Usual& n) { return tb_forward("TBRIGHTSKIP", {n}); }
    APPFORM& TBSETCOLUMN(const Usual& pos, const Usual& column) { return tb_forward("TBSETCOLUMN", {pos, column}); }
    APPFORM& TBSKIP(const Usual& n) { return tb_forward("TBSKIP", {n}); }
    APPFORM& TBSKIPNEXT() { return tb_forward("TBSKIPNEXT", {}); }
    APPFORM& TBSKIPPREVIOUS() { return tb_forward("TBSKIPPREVIOUS", {}); }
    APPFORM& TBUP() { return tb_forward("TBUP", {}); }
    APPFORM& TBVIEWFORM() { return tb_forward("TBVIEWFORM", {}); }

    // ---- data binding and the edit buffer
    // The server attached to the form; null when none.
    virtual DataServerPtr form_server() const = 0;
    // The field a control addresses: its field spec's name, else its own NAMESYM.
    static Symbol control_field_name(Object& control);
    // The first control of that name with a SERVER assign gets the server; null when none.
    ObjectPtr ASSIGNSERVERTO(const Usual& name, const Usual& server);
    APPFORM& READEDITVALUES() {
        scatter_hook();
        return *this;
    }
    APPFORM& READCONTROL__(const ObjectPtr& control);
    // The controls with a field spec in list order; the first failure gets
    // the focus and, unless its flag is FALSE, a box and OSTATUS.
    bool PERFORMVALIDATIONS(const Usual& strict = Usual());
    bool APPSTATUSOK() { return PERFORMVALIDATIONS(Usual(true)); }
    bool APPCHECKSTATUS() { return PERFORMVALIDATIONS(Usual(true)); }
    bool WRITECONTROL__(const ObjectPtr& control);
    // Validates, and only then gathers.
    bool APPOK() { return APPSTATUSOK() && gather_hook(); }
    bool APPCOMMIT() { return gather_hook(); }
    bool WRITEEDITVALUES() { return gather_hook(); }
    virtual void PREPEDITSPEC() {}

    // ---- the condition and the record moves inside it
    APPFORM& BROWSEWHILE(const Usual& top, const Usual& bottom, const Usual& while_block);
    APPFORM& BROWSEFOR(const Usual& for_block);
    // The first grid's condition when the form has a grid, else ACONDITION.
    Usual DBCONDITION() const;
    void DBCONDITION(const Usual& condition);
    Usual GETTOPKEY();
    Usual GETBOTTOMKEY();
    bool INCONDITION(const Usual& selector = Usual());
    // Over a data window these take the place of its own; over a dialog
    // window they are new: "override" would be wrong for one of the two.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    bool GOTOP();
    bool GOBOTTOM();
    bool GOTO(const Usual& recno);
    bool SKIP(const Usual& count = Usual());
    bool SKIPNEXT();
    bool SKIPPREVIOUS();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    // ---- data containers: rows {name, server, close flag}
    APPFORM& ADDDBCONTAINER(const Usual& name, const Usual& server, const Usual& close = Usual());
    // Closes the named container whatever its flag; without a name the
    // flagged ones, and the list goes.
    virtual void CLOSEDBCONTAINER(const Usual& name = Usual());
    APPFORM& COPYDBCONTAINER(const Usual& source, const Usual& close = Usual());
    // Without a name the live list; with one the first row's server or NIL.
    Usual GETDBCONTAINER(const Usual& name = Usual()) const;

    // ---- control groups: rows {name, controls}; a lookup takes the first row of a name
    // The leave-out controls are taken out of the caller's array first (only those found in it).
    APPFORM& ADDCTRLGROUP(const Usual& controls, const Usual& name, const Usual& leave_out = Usual());
    // Without a name every group goes.
    APPFORM& DELETECTRLGROUP(const Usual& name = Usual());
    // Each control of the group that has the method gets it, without arguments.
    APPFORM& SENDCTRLGROUP(const Usual& name, const Usual& method);
    // Menu commands run the item's action on a text-defined menu (MENUCOMMANDACTION).
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override;

    // The form's control list (data window: the library's list; dialog: ACONTROLS).
    virtual std::vector<ObjectPtr> form_controls() const = 0;
    // The form as a value (self by name).
    Usual self_value() { return Usual(this->weak_from_this().lock()); }

protected:
    // The twin's own scatter and gather (what __SCATTER and __GATHER run).
    virtual void scatter_hook() = 0;
    virtual bool gather_hook() = 0;
    virtual bool& field_links_flag() = 0;
    virtual bool is_dialog() const = 0;
    // The data window lays out controls for a server's fields when it has none.
    virtual void autolayout_hook() {}
    // What both twins' hooks do: link, scatter, gather, undo.
    bool link_fields(const DataServerPtr& server);
    void scatter_controls();
    bool gather_controls();
    void undo_controls();
    // Every grid redraws all its rows.
    void refresh_grids();
    // Construction values of both twins: Return key, default anchor, edit colouring, a held Return.
    void init_common();
    // Tab places of the grids by their __CTRLORDER (with show_grids: each grid shown first).
    void place_grids(const std::vector<ObjectPtr>& list, bool show_grids);
    // The focus control gets the focus; without one the edits are coloured
    // and the first enabled control gets it.
    void focus_and_colour(const std::vector<ObjectPtr>& list);
    // Records the canvas size and every resize row's distances (H, W: the canvas).
    void record_rows(long height, long width);
    // Destroys the grids whose windows exist; their elements become null objects.
    void destroy_grids(std::size_t n);
    // Destroys the controls of the resize rows whose windows exist.
    void destroy_row_controls();
    // A subclass's __SUBWINDISPATCH: TRUE when its answer (0 or more) ends the dispatch.
    bool sub_dispatch(EVENT& e, long& result);
    // Places the resize rows for a canvas of H x W (data window: rows without
    // anchor take the default one; dialog: they stay).
    void layout_rows(long height, long width, bool data_window);
    // Centring over the reference; parent is the data window's parent or the dialog's owner.
    void center_over(const Usual& reference, const ObjectPtr& parent, bool dialog);

private:
    void record_row(Array& row, long height, long width);
    bool key_handling_ = true;
};

extern template class APPFORM<DATAWINDOW>;
extern template class APPFORM<DIALOGWINDOW>;

} // namespace kv
