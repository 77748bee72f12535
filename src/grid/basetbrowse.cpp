/*
 * Runs a data grid as a control: it sets defaults, answers window messages, binds a data source
 * and keeps the column list. USE takes a server object or plain data, and SERVERTYPE_ decides
 * which of the two SERVER returns. Columns come from the caller or, through BUILDCOLUMNS, from the
 * server's structure; ADDCOLUMN completes each one and measures its width by reading a cell with
 * READSERVER. DISPATCH deals with keys, focus and heading drags before the base control sees a
 * message. DESTROY gives back the server and the drawing objects that SETDEFAULTVALUES made.
 */
#include "grid/basetbrowse.h"
#include "grid/dragpointers.h"
#include "grid/keycodes.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>

#include "forms/apphelprequestevent.h"
#include "forms/menustrings.h"
#include "platform/gui/dialogunits.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

// ---- colours and units

unsigned long MAKERGB(long red, long green, long blue) {
    // Wraps each part into 0 to 255, negative values included: 256 becomes 0 and -1 becomes 255.
    // Red takes the low byte, so (0, 0, 1) gives 65536; rgb_color unpacks the same order.
    auto part = [](long v) { return static_cast<unsigned long>(((v % 256) + 256) % 256); };
    return part(red) | part(green) << 8 | part(blue) << 16;
}

unsigned long color_value(const QColor& c) { return MAKERGB(c.red(), c.green(), c.blue()); }

namespace {
// The grid that had the key-down of the last Tab (its key-up moves on from there only).
const BASETBROWSE* g_tab_down_in = nullptr;

// Reads the application palette anew on each call, so colours fetched earlier do not follow a
// later palette change. Numbers without a case get the window colour.
QColor palette_color(int index) {
    const QPalette p = QApplication::palette();
    switch (index) {
    case 5: return p.color(QPalette::Base);
    case 8: return p.color(QPalette::Text);
    case 13: return p.color(QPalette::Highlight);
    case 14: return p.color(QPalette::HighlightedText);
    case 15: return p.color(QPalette::Button);
    case 16: return p.color(QPalette::Dark);
    case 18: return p.color(QPalette::ButtonText);
    case 20: return p.color(QPalette::Light);
    default: return p.color(QPalette::Window);
    }
}
} // namespace

unsigned long system_color_value(int index) { return color_value(palette_color(index)); }

QColor rgb_color(unsigned long v) {
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

std::shared_ptr<COLOR> system_color(int index) {
    const QColor c = palette_color(index);
    return std::make_shared<COLOR>(c.red(), c.green(), c.blue());
}

std::shared_ptr<BRUSH> system_brush(int index) { return std::make_shared<BRUSH>(*system_color(index)); }

// The factors come from the dialog font's base units, taken on the first call.
long DIALOGUNITSTOPIXELSX(long units) {
    static const long factor = dialog_base_units(dialog_font()).width() / 4;
    // The factor is a whole number, as the division drops any remainder, and the product is cut to
    // 16 bits: pixel values above 32767 do not survive.
    return static_cast<int16_t>(units * factor);
}

long DIALOGUNITSTOPIXELSY(long units) {
    static const long factor = dialog_base_units(dialog_font()).height() / 8;
    return static_cast<int16_t>(units * factor);
}

// ---- server helpers: the table server and the SQL select answer the same cursor members

namespace {

// The two known server types are called directly; any other server is reached by method name at
// run time.
bool server_skip(DATASERVER* s, long n) {
    if (auto* d = dynamic_cast<DBSERVER*>(s)) return d->SKIP(n);
    if (auto* q = dynamic_cast<SQLSELECT*>(s)) return q->SKIP(n);
    Usual r;
    try_send(*s, "SKIP", {Usual(n)}, &r);
    return r.logic();
}

// The empty value of a value's type: blanks of the same length, 0, the empty date, FALSE.
Usual blank_like(const Usual& v) {
    // Keeps the type of the value, so a picture applied afterwards still formats the same kind of
    // data. Types without a case come back unchanged.
    switch (v.type()) {
    case UsualType::String: return Usual(std::string(v.str().size(), ' '));
    case UsualType::Number: return Usual(0);
    case UsualType::Date: return Usual(Date());
    case UsualType::Logic: return Usual(false);
    default: return v;
    }
}

// A cell value as text, as the column widths measure it.
std::string as_text(const Usual& v) { return v.is_string() ? v.str() : TRANSFORM(v, ""); }

long text_length(const Usual& v) {
    if (v.is_nil()) return 0;
    return static_cast<long>(as_text(v).size());
}

// A column bound by field position gets the field's name, one bound by name its position.
void complete_field(TBCOLUMN& column) {
    auto* s = dynamic_cast<DATASERVER*>(column.SERVER.get());
    if (!s) return;
    // When a column has both a name and a position, the name wins and the position is looked up
    // again.
    if (column.FIELDNAME.empty() && column.FIELDPOS > 0) column.FIELDNAME = s->FIELDNAME(column.FIELDPOS);
    else if (!column.FIELDNAME.empty()) column.FIELDPOS = s->FIELDPOS(Usual(column.FIELDNAME));
}

Usual true_block() {
    return Usual(CodeBlock([](const Array&) { return Usual(true); }));
}

} // namespace

bool server_at_end(DATASERVER& s) {
    if (auto* d = dynamic_cast<DBSERVER*>(&s)) return d->EOF_();
    if (auto* q = dynamic_cast<SQLSELECT*>(&s)) return q->EOF_();
    // A server without an EOF member counts as not at its end, so its values are never blanked.
    return has_access(s, "EOF") && ivar_get(s, "EOF").logic();
}

// TBKEYSTARTSEDIT(grid, key code, flag, key event): a memo column opens its
// editor on Return or a click; 0 when the key was taken.
long TBKEYSTARTSEDIT(BASETBROWSE& grid, long key, long flag) {
    TbColumnPtr c = grid.GETCOLUMN(grid.COLPOS);
    if (c && c->ISMEMO && (key == 13 || flag != 0)) {
        send(grid, "CELLEDIT");
        return 0;
    }
    return 1;
}

// ---- construction

BASETBROWSE::BASETBROWSE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style)
    : CUSTOMCONTROL(owner, id, origin, size) {
    WSTATUS__ = 7;
    // WS_CHILD, WS_CLIPCHILDREN, WS_CLIPSIBLINGS, WS_TABSTOP; the grid shows itself when asked.
    STYLE(static_cast<unsigned long>(style) | WS_CHILD | 0x02000000ul | 0x04000000ul | WS_TABSTOP);
    if (QWidget* w = HANDLE()) {
        w->setAutoFillBackground(false);
        if (w->accessibleName().isEmpty()) w->setAccessibleName(QStringLiteral("TbrowseControl"));
        // The grid's clicks are its own: the form under it does not get them as well.
        w->setAttribute(Qt::WA_NoMousePropagation);
    }
    // An owner not held by a shared pointer arrives here as null, and the grid then takes no help
    // display from it. The defaults come before OVERRIDE because they would reset fields set
    // earlier.
    SETDEFAULTVALUES(owner ? owner->weak_from_this().lock() : nullptr);
    OVERRIDE();
}

BASETBROWSE::~BASETBROWSE() = default;

// The order matters: the colour specifications must exist before the pens, the heading colours and
// the status line, which take entries 0 and 2 from them, and the heading colours before the shadow
// and border pens.
BASETBROWSE& BASETBROWSE::SETDEFAULTVALUES(const ObjectPtr& owner) {
    AHEADERS.clear();
    AFIELDS.clear();
    ACOLUMNS.clear();
    AVISCOLUMNS.clear();
    AHEADBUTTONS.clear();
    ACONTAINERS.clear();
    AREFRESHROWS.clear();
    ACOLTYPE.clear();
    ACALLBUFFER.clear();
    AROWPOINT.clear();
    AROWREC.clear();
    AROWMARK = {1};
    AMOVECOL = {Usual(0), Usual(0)};
    AMOVEROW = {Usual(0), Usual(0)};
    ASUBFORMMARGIN = {0, 0, 0, 0};
    AGRIDAREA = {0, 0, 0, 0};

    NREPAINTMODE = 0;
    COLPOS = 1;
    ROWPOS = 1;
    LINECURSOR = false;
    AUTOREFRESH_ = 1;
    NVSCROLLWIDTH = GETSYSTEMMETRICS(2);
    NHSCROLLHEIGHT = GETSYSTEMMETRICS(3);

    DBCONDITION = {Usual(), Usual(), true_block(), true_block()};
    ASTYLE = {false, false, true, true, false, false};

    // The default blocks pass the move on to whatever object they are given. Grids over arrays
    // install their own blocks, which set XPTR instead.
    GOTOPBLOCK = Usual(CodeBlock([](const Array& a) {
        if (!a.empty() && a[0].is_object()) return send(*a[0].object(), "GOTOP");
        return Usual();
    }));
    GOBOTTOMBLOCK = Usual(CodeBlock([](const Array& a) {
        if (!a.empty() && a[0].is_object()) return send(*a[0].object(), "GOBOTTOM");
        return Usual();
    }));
    BEDITSTARTBLOCK = Usual(CodeBlock([](const Array& a) {
        auto g = a.empty() ? nullptr : a[0].as<BASETBROWSE>();
        // 1 is also what TBKEYSTARTSEDIT returns for a key it did not take, so a call without a
        // grid leaves the key to others.
        if (!g) return Usual(1);
        const long key = a.size() > 1 ? key_code_of(a[1]) : 0;
        const long flag = a.size() > 2 ? static_cast<long>(a[2].integer()) : 0;
        return Usual(TBKEYSTARTSEDIT(*g, key, flag));
    }));
    AFONTWIDTH = {0, 0, 0, 0};

    SETTBKOOR();

    if (auto w = std::dynamic_pointer_cast<WINDOW>(owner)) HELPDISPLAY(w->HELPDISPLAY());
    CURRENTVIEW = Symbol("BROWSEVIEW");
    FONT(std::make_shared<kv::FONT>(0, 8, "ARIAL"));

    // Colour specifications 1 to 4: normal rows, cursor row, and both in 3D look.
    static constexpr int kSpecs[4][2] = {{8, 5}, {14, 13}, {18, 15}, {14, 13}};
    // The two lists run in parallel: the same pair once as drawing objects and once as colour
    // numbers. An entry changed in one needs the same change in the other.
    ACOLORSPEC.clear();
    ACOLORSPECRGB.clear();
    for (const auto& s : kSpecs) {
        ACOLORSPEC.push_back({system_color(s[0]), system_brush(s[1])});
        ACOLORSPECRGB.emplace_back(system_color_value(s[0]), system_color_value(s[1]));
    }

    PEN = std::make_shared<kv::PEN>(*ACOLORSPEC[0].text, LINESOLID, 1);
    ADEFCOLOR = {Usual(1), Usual(2)};
    TEXTCOLOR(ACOLORSPEC[0].text);
    BACKGROUND(ACOLORSPEC[0].back);

    AHEADCOLOR__ = {ACOLORSPEC[2].text, std::make_shared<COLOR>(128, 128, 128), ACOLORSPEC[2].back,
                    system_color(20), system_color(16), nullptr};
    AORDERHEADCOLOR = {std::make_shared<COLOR>(0), std::make_shared<COLOR>(1), std::make_shared<COLOR>(6)};
    AFROZENHEADCOLOR = {std::make_shared<COLOR>(7), std::make_shared<COLOR>(3), std::make_shared<COLOR>(6)};
    NSTATUSBACKCOLOR = color_value(ACOLORSPEC[2].back->color());

    ASTATUSLINE = {Usual(true), Usual(std::string()), Usual(std::make_shared<kv::PEN>(*ACOLORSPEC[2].text, LINESOLID, 1)),
                   Usual(std::string()), Usual(std::make_shared<kv::PEN>(*ACOLORSPEC[2].text, LINESOLID, 1)),
                   Usual(false)};
    // ASTATUSLINE[5] and [3] are separate pens of the same colour.

    LSCROLLWINDOW = true;
    ODEFAULTPOINTER = std::make_shared<kv::POINTER>(6);
    POINTER(ODEFAULTPOINTER);
    OCOLSIZEPOINTER = std::make_shared<COLSIZE>();
    OCOLMOVEPOINTER = std::make_shared<COLMOVE>();
    ONODRAGPOINTER = std::make_shared<NODRAG>();

    // The window's own background (the painting covers the whole window).
    BACKGROUND(system_brush(5));
    LFIRSTEXPOSE = true;

    auto pen_of = [](const QColor& c) { return std::make_shared<kv::PEN>(COLOR(c.red(), c.green(), c.blue()), LINESOLID, 1); };
    // These casts are unchecked, so slots 3 and 4 must hold a COLOR. Slot 2 holds a brush and
    // could not be used this way.
    PENSHADOW = pen_of(std::static_pointer_cast<COLOR>(AHEADCOLOR__[4])->qcolor());
    PENBORDER = pen_of(std::static_pointer_cast<COLOR>(AHEADCOLOR__[3])->qcolor());
    PENWHITE = pen_of(QColor(255, 255, 255));
    PENDKGRAY = pen_of(QColor(128, 128, 128));
    PENBLACK = pen_of(QColor(0, 0, 0));
    const unsigned long rgb = ACOLORSPECRGB[0].first;
    HDEFCOLORPEN = pen_of(QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                 static_cast<int>((rgb >> 16) & 0xFF)));
    return *this;
}

// ---- messages

void BASETBROWSE::run_buffered_call() {
    // Runs one waiting call per message and expects a non-empty buffer. The entry is removed
    // before the call is sent, so a message handled during that call cannot start the same one
    // again.
    WSTATUS__ = 0;
    const Symbol name = ACALLBUFFER.front();
    ACALLBUFFER.erase(ACALLBUFFER.begin());
    send(*this, name.name());
}

void BASETBROWSE::next_tab_stop(bool previous) {
    WINDOW* form = owner();
    if (!form) return;
    // The dialog's next tab stop counted from the grid (GetNextDlgTabItem).
    form->next_control(previous, this);
}

long BASETBROWSE::DISPATCH(EVENT& e) {
    // Holds a reference for the whole message, because a handler may drop the last other one and
    // the members are still used afterwards.
    auto keep = weak_from_this().lock();
    if (e.MESSAGE() == WM_TBCALLBUFFER && !ACALLBUFFER.empty()) run_buffered_call();
    LEDITPREPARED = false;

    // Cases that return through this set the event's result and end the handling: neither the drag
    // check nor the base control sees the message. Cases that break go on to both.
    const auto answer = [this](long v) {
        EVENTRETURNVALUE = v;
        return v;
    };
    // Any other key-down clears the mark, so only an unbroken Tab press in this grid counts. The
    // pointer is compared but never dereferenced, so it may outlast the grid it names.
    if (e.MESSAGE() == WM_KEYDOWN) g_tab_down_in = e.WPARAM() == VK_TAB ? this : nullptr;
    switch (e.MESSAGE()) {
    case WM_HELP:
        if (HyperLabelPtr hl = HYPERLABEL()) {
            APPHELPREQUESTEVENT he(hwnd(), WM_HELP, 1, hwnd(), this);
            he.HYPERLABEL(hl);
            if (WINDOW* form = owner()) form->HELPREQUEST(he);
            return answer(1);
        }
        break;
    case WM_GETDLGCODE:
        return answer(DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS);
    case WM_ERASEBKGND:
        // A non-zero answer tells Windows that the background is done, which avoids flicker before
        // the grid paints its whole area.
        return answer(1);
    case WM_MOUSEACTIVATE:
        SETFOCUS();
        break;
    case WM_KILLFOCUS:
        if (LMOUSEDOWN) cancel_heading_drag();
        if (!is_instance_of("MARK_TBCWIN")) HEADERFOCUS(false);
        LHASFOCUS = false;
        break;
    case WM_SETFOCUS:
        if (!is_instance_of("MARK_TBCWIN")) HEADERFOCUS(true);
        LHASFOCUS = true;
        break;
    case WM_PAINT:
        HEADERFOCUS(LHASFOCUS);
        break;
    case WM_WINDOWPOSCHANGING: case WM_MOVE: case WM_SIZE:
        // Qt reports the move or resize after the fact; the rows are read again either way.
        NREFRESH = 2;
        break;
    case WM_COMMAND:
        follow_combo_selection(e);
        break;
    case WM_KEYUP: {
        const unsigned vk = static_cast<unsigned>(e.keycode ? e.keycode : e.WPARAM());
        // The key-up of a Tab or Return that a cell editor acted on is not the grid's.
        if (editor_key_ != 0 && vk == editor_key_) {
            editor_key_ = 0;
            return answer(0);
        }
        // The key-up of the Tab that brought the focus here is not a second move.
        if (vk == VK_TAB && g_tab_down_in != this) return answer(0);
        if (vk == VK_TAB) g_tab_down_in = nullptr;
        if (vk == VK_TAB || (vk == VK_RETURN && ENABLERETURNKEY_)) {
            // The direction of the press (the key-up carries it).
            next_tab_stop(e.shift);
            if (vk == VK_RETURN) {
                // The form is asked first, since not every owner has this member. It is set only
                // for Return, after the focus has been moved on.
                if (ObjectPtr form = owner_object(); form && has_assign(*form, "__LNORETURNEVAL"))
                    ivar_put(*form, "__LNORETURNEVAL", Usual(true));
            }
            return answer(0);
        }
        break;
    }
    default: break;
    }
    if (LMOUSEDOWN) {
        // Only a move or a release carries a new pointer position; for other messages during a
        // drag the check works with the last one stored.
        if (e.MESSAGE() == WM_MOUSEMOVE || e.MESSAGE() == WM_LBUTTONUP) drag_point_ = e.position;
        CHECKMOUSEDRAG();
    }
    return CUSTOMCONTROL::DISPATCH(e);
}

void BASETBROWSE::SHOW(int state) {
    // Coming back from the form view gets a status of its own, so later code can tell it from an
    // ordinary show. The view is switched before the base control shows the window.
    if (CURRENTVIEW == Symbol("FORMVIEW")) {
        WSTATUS__ = 94;
        CURRENTVIEW = Symbol("BROWSEVIEW");
    } else {
        WSTATUS__ = 2;
    }
    if (LINECURSOR) ASTYLE[1] = false;
    CUSTOMCONTROL::SHOW(state);
}

void BASETBROWSE::DESTROY() {
    // Unregistering from the server and REMOVECHILD on the form can each drop a reference to this
    // grid, so one is held until the base class has finished.
    auto keep = weak_from_this().lock();
    if (LMOUSEDOWN) MOUSETRAPOFF();
    for (const auto& p : {ODEFAULTPOINTER, OCOLSIZEPOINTER, OCOLMOVEPOINTER, ONODRAGPOINTER})
        if (p) p->DESTROY();
    if (SERVERTYPE_ > 0 && server_) {
        // A local reference keeps the server alive through the unregistering and the close that
        // may follow.
        DataServerPtr s = server_;
        bool client = false;
        // The grid unregisters only if it is still on the server's client list, which it may have
        // left earlier.
        for (const Usual& c : s->CLIENTS())
            if (c.object().get() == this) client = true;
        if (client) s->UNREGISTERCLIENT(keep, LDBCLOSE);
        // Closing twice is harmless: the unregistering may have closed it already.
        if (LDBCLOSE) s->CLOSE();
    }
    if (auto child = std::dynamic_pointer_cast<DATASERVER>(CHILDDB); child && LCLOSECHILDDB) child->CLOSE();
    CLOSEDBCONTAINER();
    for (auto& spec : ACOLORSPEC) {
        if (spec.text) spec.text->DESTROY();
        if (spec.back) spec.back->DESTROY();
    }
    ACOLORSPEC.clear();
    for (auto& c : AHEADCOLOR__) {
        if (c) c->DESTROY();
        c.reset();
    }
    if (std::shared_ptr<BRUSH> b = BACKGROUND()) b->DESTROY();
    AHEADBUTTONS.clear();
    // The form is told by name, and only when it is one of these two window kinds and has the
    // method; other owners are left alone.
    if (ObjectPtr form = owner_object();
        form && has_method(*form, "REMOVECHILD") &&
        (form->is_instance_of("FRAMEWINDOW") || form->is_instance_of("STANDARDSHELLWINDOW")))
        send(*form, "REMOVECHILD", {Usual(keep)});
    for (ObjectPtr* bar : {&OVSCROLL, &OHSCROLL}) {
        if (*bar) (*bar)->DESTROY();
        bar->reset();
    }
    for (const auto& p : {PENSHADOW, PENBORDER, PENWHITE, PENDKGRAY, PENBLACK, HDEFCOLORPEN})
        if (p) p->DESTROY();
    // Counted from 0, these are the pens that the note in SETDEFAULTVALUES calls [5] and [3]. An
    // entry that no longer holds a pen is passed over.
    for (std::size_t i : {4u, 2u})
        if (i < ASTATUSLINE.size())
            if (auto p = ASTATUSLINE[i].as<kv::PEN>()) p->DESTROY();
    CUSTOMCONTROL::DESTROY();
}

// ---- data binding

BASETBROWSE& BASETBROWSE::USE(const Usual& source, const Usual& close, const Usual& kind) {
    // A data server is registered with; anything else, such as an array, becomes XDATA. Without a
    // logic value for close, the flag LDBCLOSE stays as it was.
    if (auto s = source.as<DATASERVER>()) {
        server_ = s;
        s->REGISTERCLIENT(weak_from_this().lock());
        if (close.is_logic()) LDBCLOSE = close.logic();
    } else {
        XDATA = source;
    }
    SETSRVTYPE();
    // Comes after SETSRVTYPE so that a kind given by the caller, 0 to 3, overrides the detected
    // one. Other values are ignored.
    if (kind.is_number() && kind.num() >= 0 && kind.num() <= 3) SERVERTYPE_ = static_cast<long>(kind.integer());
    return *this;
}

BASETBROWSE& BASETBROWSE::SETSRVTYPE() {
    const long kind = server_kind_of(server_);
    // A negative answer means that no kind was recognised, and the current one is kept.
    if (kind >= 0) SERVERTYPE_ = kind;
    return *this;
}

Usual BASETBROWSE::SERVER() const {
    // The kind decides, not the presence of a server: with kind 0 the data in XDATA is returned
    // even when server_ is set.
    if (SERVERTYPE_ > 0) return server_ ? Usual(ObjectPtr(server_)) : Usual();
    return XDATA;
}

void BASETBROWSE::SERVERTYPE(const Usual& kind) {
    if (kind.is_number() && kind.num() >= 0 && kind.num() <= 3) SERVERTYPE_ = static_cast<long>(kind.integer());
}

// Reads one cell as the column wants it: memo marker, column method, field or block, in that
// order, and then the picture. The column's own WSRVTYPE picks the branch, so a column can read
// from a server other than the grid's.
Usual BASETBROWSE::READSERVER(TBCOLUMN& column, long offset, const Usual& flag) {
    auto keep = weak_from_this().lock();
    Usual value;
    if (column.WSRVTYPE >= 1) {
        auto* s = dynamic_cast<DATASERVER*>(column.SERVER.get());
        if (!s) return Usual();
        // Moves the server's cursor for the read; the opposite skip after the value is taken
        // brings it back. An early return between the two would leave the cursor on the wrong
        // record.
        if (offset != 0) server_skip(s, offset);
        if (column.ISMEMO) {
            value = Usual(std::string(" <Memo> "));
        } else if (column.LCOLMETHOD) {
            value = column.COLMETHOD(*this, flag);
        } else if (!column.BLOCK.is_block()) {
            value = column.LFIELDFORMATED ? s->FIELDGETFORMATTED(Usual(column.FIELDPOS)) : s->FIELDGET(Usual(column.FIELDPOS));
        } else if (dynamic_cast<DBSERVER*>(s)) {
            value = column.BLOCK.eval({Usual(keep), flag});
        } else {
            value = column.BLOCK.eval({Usual(keep), flag, Usual(column.shared_from_this())});
        }
        // Has to be asked before the skip back, while the cursor still stands on the row that was
        // read. Rows past the last record show as blanks.
        if (server_at_end(*s)) value = blank_like(value);
        if (offset != 0) server_skip(s, -offset);
    } else {
        Usual saved = XPTR;
        // For arrays the offset only says that another row is wanted. Which one comes from AROWREC
        // at ROWPOS, and XPTR is put back afterwards.
        if (offset != 0 && ROWPOS >= 1 && ROWPOS <= static_cast<long>(AROWREC.size()))
            XPTR = Usual(AROWREC[static_cast<std::size_t>(ROWPOS - 1)]);
        if (column.LCOLMETHOD) value = column.COLMETHOD(*this, flag);
        else if (column.BLOCK.is_block()) value = column.BLOCK.eval({Usual(keep), flag});
        if (offset != 0) XPTR = saved;
    }
    if (!column.PICTURE().empty()) {
        // This picture is handled here and lower-cases the text; the others go through TRANSFORM.
        // With a picture the result is text, whatever the field's type.
        if (column.PICTURE() == "@?") value = Usual(LOWER(value.str()));
        else value = Usual(TRANSFORM(value, column.PICTURE()));
    }
    return value;
}

Usual BASETBROWSE::CURRENTCELLVALUE(const Usual& column) {
    long n = column.is_number() ? static_cast<long>(column.integer()) : 0;
    // A missing or invalid number means the current column. The result is the raw field, without
    // the column's block or picture, and nil for a column that has no server.
    if (n <= 0 || n > COLCOUNT) n = COLPOS;
    TbColumnPtr c = GETCOLUMN(n);
    if (!c) return Usual();
    auto* s = dynamic_cast<DATASERVER*>(c->SERVER.get());
    return s ? s->FIELDGET(Usual(c->FIELDPOS)) : Usual();
}

bool BASETBROWSE::ENABLEBUFFER(const Usual& on) {
    // Anything but a logic leaves the setting alone, so a call without a value just reads it.
    if (on.is_logic()) LEDITBUFFER = on.logic();
    return LEDITBUFFER;
}

BASETBROWSE& BASETBROWSE::NOTIFYSERVER(bool on) {
    LNOTIFYPENDING = on;
    if (has_method(*this, "REFRESHSKIP")) send(*this, "REFRESHSKIP", {Usual(true)});
    return *this;
}

BASETBROWSE& BASETBROWSE::SETTBKOOR() {
    const BOUNDINGBOX area = CANVASAREA();
    AGRIDAREA = {area.left(), area.top(), area.right(), area.bottom()};
    NLEFT = area.left();
    NTOP = area.top();
    NRIGHT = area.right();
    // Vertical values grow upwards here, so adding 3 lifts the lower limit into the area.
    NBOTTOM = area.bottom() + 3;
    return *this;
}

BASETBROWSE& BASETBROWSE::SUBFORM(long left, long top, long width, long height, const Usual& dialog_units) {
    if (dialog_units.is_logic() && dialog_units.logic()) {
        left = DIALOGUNITSTOPIXELSX(left);
        width = DIALOGUNITSTOPIXELSX(width);
        top = DIALOGUNITSTOPIXELSY(top);
        height = DIALOGUNITSTOPIXELSY(height);
    }
    const BOUNDINGBOX area = CANVASAREA();
    const long l = area.left(), t = area.top();
    // With an area whose left is 0 and top 300, a subform at 10, 20 sized 100 by 50 gives 10, 280,
    // 110, 230. The inner limits then lie 3 further in: 13, 277, 107, 233.
    AGRIDAREA = {l + left, t - top, l + left + width, t - (top + height)};
    NLEFT = AGRIDAREA[0] + 3;
    NTOP = AGRIDAREA[1] - 3;
    NRIGHT = AGRIDAREA[2] - 3;
    NBOTTOM = AGRIDAREA[3] + 3;
    // Distances from the subform to the four edges of the canvas, each positive while the subform
    // lies inside it.
    ASUBFORMMARGIN = {AGRIDAREA[0] - l, t - AGRIDAREA[1], area.right() - AGRIDAREA[2], AGRIDAREA[3] - area.bottom()};
    L3D = true;
    return *this;
}

// ---- columns

std::vector<TbColumnPtr>& BASETBROWSE::BUILDCOLUMNS() {
    // Columns are derived only while there are none, so a single one added by the caller keeps the
    // automatic set away.
    if (server_ && ACOLUMNS.empty()) CHECKCOLUMN();
    return ACOLUMNS;
}

// Builds columns from the structure rows, which hold the field name first and the type second.
// With AFIELDS set, only those fields are used, in that order; otherwise each field gets a column
// headed by its name.
BASETBROWSE& BASETBROWSE::CHECKCOLUMN() {
    if (!server_) return *this;
    Array structure;
    if (auto* d = dynamic_cast<DBSERVER*>(server_.get())) structure = d->DBSTRUCT();
    else {
        Usual r;
        if (try_send(*server_, "DBSTRUCT", {}, &r) && r.is_array()) structure = *r.array();
    }
    auto row_name = [](const Usual& row) { return row.is_array() && !row.array()->empty() ? (*row.array())[0].str() : std::string(); };
    auto row_type = [](const Usual& row) { return row.is_array() && row.array()->size() > 1 ? (*row.array())[1].str() : std::string(); };
    auto add = [&](const std::string& heading, std::size_t p, const Usual& row) {
        // The structure index counts from 0 and field positions from 1. The blanks around the
        // heading count towards the column's width.
        auto c = std::make_shared<TBCOLUMN>(Usual(" " + heading + " "), Usual(), Usual(ObjectPtr(server_)),
                                            Usual(static_cast<long>(p + 1)));
        if (row_type(row) == "M") c->ISMEMO = true;
        ADDCOLUMN(c);
    };
    if (!AFIELDS.empty()) {
        // Gives each field a heading slot, so the lookup by the same index below stays in range;
        // fields without a heading get an empty one.
        AHEADERS.resize(AFIELDS.size());
        for (Usual& h : AHEADERS)
            if (!h.is_string()) h = Usual(std::string());
        for (std::size_t i = 0; i < AFIELDS.size(); ++i) {
            const std::string name = UPPER(ALLTRIM(AFIELDS[i].is_symbol() ? AFIELDS[i].symbol().name() : AFIELDS[i].str()));
            for (std::size_t p = 0; p < structure.size(); ++p) {
                // A name not found in the structure adds no column and does not shift the headings
                // of the fields after it.
                if (row_name(structure[p]) != name) continue;
                add(AHEADERS[i].str(), p, structure[p]);
                break;
            }
        }
    } else {
        for (std::size_t p = 0; p < structure.size(); ++p) add(row_name(structure[p]), p, structure[p]);
    }
    return *this;
}

BASETBROWSE& BASETBROWSE::ADDCOLUMN(const TbColumnPtr& column, const Usual& buffer) {
    if (!column) return *this;
    // A grid without data takes over the form's server, if it offers one, so that the column has
    // something to read from.
    if (SERVER().empty()) {
        if (ObjectPtr form = owner_object(); form && has_access(*form, "SERVER")) {
            Usual s = ivar_get(*form, "SERVER");
            if (!s.empty()) USE(s);
        }
    }
    Usual grid_server = SERVER();
    // A column that brings its own server keeps it, together with its kind.
    if (!column->SERVER && grid_server.is_object()) {
        column->SERVER = grid_server.object();
        column->WSRVTYPE = SERVERTYPE_;
    }
    column->LBUFFER = buffer.is_logic() ? buffer.logic() : true;
    if (column->WSRVTYPE >= 1) complete_field(*column);
    // Needs the server and the field position set above. The value read serves only to measure the
    // width.
    const std::string cell = as_text(READSERVER(*column, 0, Usual(true)));
    if (column->HEADING().is_string()) LHASHEADINGS = true;
    if (!column->FOOTING.is_nil()) LHASFOOTINGS = true;
    if (column->CHARCOUNT == 0) {
        // Takes the longest of cell, heading plus 2 and footing: a heading of 6 characters over a
        // cell of 20 gives 20, over a cell of 3 it gives 8. A width set beforehand is kept.
        column->CHARCOUNT = std::max(static_cast<long>(cell.size()), text_length(column->HEADING()) + 2);
        column->CHARCOUNT = std::max(column->CHARCOUNT, text_length(column->FOOTING));
    }
    ++COLCOUNT;
    ACOLUMNS.push_back(column);
    // Holds the column's number counted from 1, which is why the count is raised first.
    AVISCOLUMNS.push_back(COLCOUNT);
    RIGHTVISIBLE = FULLRVISIBLE = COLCOUNT;
    return *this;
}

BASETBROWSE& BASETBROWSE::INSCOLUMN(long pos, const TbColumnPtr& column) {
    // A place outside the list (one past its end included) would index past it.
    if (!column || pos < 1 || pos > COLCOUNT + 1) return *this;
    if (!column->SERVER && server_) column->SERVER = server_;
    if (column->WSRVTYPE == 1) complete_field(*column);
    const std::string cell = as_text(READSERVER(*column, 0, Usual(true)));
    if (!column->HEADING().is_nil()) LHASHEADINGS = true;
    if (!column->FOOTING.is_nil()) LHASFOOTINGS = true;
    if (column->CHARCOUNT == 0) {
        column->CHARCOUNT = std::max(text_length(column->HEADING()), static_cast<long>(cell.size()));
        column->CHARCOUNT = std::max(column->CHARCOUNT, text_length(column->FOOTING));
    }
    ++COLCOUNT;
    // A position of COLCOUNT + 1 passes the check above and appends the column; lower ones push
    // the later columns up by one.
    ACOLUMNS.insert(ACOLUMNS.begin() + (pos - 1), column);
    return *this;
}

BASETBROWSE& BASETBROWSE::SETCOLUMN(long pos, const TbColumnPtr& column) {
    // Positions count from 1. A bad one is ignored without notice, and both the count and the real
    // list size are checked before indexing.
    if (ACOLUMNS.empty() || pos < 1 || pos > COLCOUNT || pos > static_cast<long>(ACOLUMNS.size())) return *this;
    ACOLUMNS[static_cast<std::size_t>(pos - 1)] = column;
    WSTATUS__ = 1;
    return *this;
}

BASETBROWSE& BASETBROWSE::DELCOLUMN(long pos) {
    if (ACOLUMNS.empty() || pos < 1 || pos > COLCOUNT || pos > static_cast<long>(ACOLUMNS.size())) return *this;
    ACOLUMNS.erase(ACOLUMNS.begin() + (pos - 1));
    --COLCOUNT;
    return *this;
}

TbColumnPtr BASETBROWSE::GETCOLUMN(long pos) const {
    if (pos < 1 || pos > COLCOUNT || pos > static_cast<long>(ACOLUMNS.size())) return nullptr;
    return ACOLUMNS[static_cast<std::size_t>(pos - 1)];
}

long BASETBROWSE::GETCOLUMNPOS(const Usual& name) const {
    Symbol s = name.is_symbol() ? name.symbol() : Symbol(name.is_string() ? name.str() : as_text(name));
    // The first match wins when names repeat; 0 means that no column has the name.
    for (std::size_t i = 0; i < ACOLUMNS.size(); ++i)
        if (ACOLUMNS[i] && ACOLUMNS[i]->NAMESYM() == s) return static_cast<long>(i + 1);
    return 0;
}

long BASETBROWSE::GETRELCOLUMNPOS(const Usual& name) const {
    const long p = GETCOLUMNPOS(name);
    // Turns a column number into its place on screen, where the frozen columns come first. With
    // FREEZE 2 and LEFTVISIBLE 5, column 5 gives 3 and column 6 gives 4. Frozen columns keep their
    // number, and 0 still means not found.
    if (p != 0 && p > FREEZE) return p - LEFTVISIBLE + 1 + FREEZE;
    return p;
}

namespace {
// The parts of a comma list, each trimmed (and upper-cased for field names).
void split_list(const Usual& list, Array& into, bool upper) {
    // An array replaces the list, while the parts of a text are added at its end. With upper set,
    // "name, town" adds NAME and TOWN.
    if (list.is_array()) {
        into = *list.array();
        return;
    }
    if (!list.is_string() || list.str().empty()) return;
    const std::string& text = list.str();
    const auto commas = static_cast<uint32_t>(std::count(text.begin(), text.end(), ','));
    for (uint32_t i = 1; i <= commas + 1; ++i) {
        std::string part = ALLTRIM(TOKENOF(text, ",", i));
        into.emplace_back(upper ? UPPER(part) : part);
    }
}
} // namespace

BASETBROWSE& BASETBROWSE::SETFIELDS(const Usual& list) {
    split_list(list, AFIELDS, true);
    return *this;
}

BASETBROWSE& BASETBROWSE::SETHEADERS(const Usual& list) {
    split_list(list, AHEADERS, false);
    return *this;
}

void BASETBROWSE::ENABLERETURNKEY(const Usual& on) {
    // Only a logic changes the setting. It decides whether the key-up of Return moves on to the
    // next control in DISPATCH, as Tab does.
    if (on.is_logic()) ENABLERETURNKEY_ = on.logic();
}

} // namespace kv
