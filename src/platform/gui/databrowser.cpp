/*
 * Reads one screenful of records around a table server's current record, paints it as a grid, and
 * turns keys, clicks and scroll events into moves of that server. Painting, hit testing and the
 * text snapshot go through page(), which walks the table itself and then puts it back on its
 * record, so rows are not kept between paints. What is kept is row_, the screen row meant for the
 * current record: moves set it, and page() lowers it when too few records lie above. Moves end in
 * REFRESH, which sets the scroll bar and asks for a repaint.
 */
#include "platform/gui/databrowser.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cstdio>

#include "platform/gui/qtext.h"
#include "platform/gui/snaptext.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

constexpr int kPad = 4;

// The decimals count for numbers only and are held to 0..15: 3.14159 gives "3.14" with 2 and "3"
// with -1. A type without a case gives an empty cell.
std::string cell_text(const Usual& v, long decimals) {
    switch (v.type()) {
    case UsualType::String: return RTRIM(v.str());
    case UsualType::Date: return DTOC(v.date());
    case UsualType::Logic: return v.logic() ? "T" : "F";
    case UsualType::Number: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(std::clamp(decimals, 0L, 15L)), v.num());
        return buf;
    }
    default: return {};
    }
}

int scroll_bar_width() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// Holds the server's notices back while the browser reads its page (not when someone else already does).
struct QuietServer {
    explicit QuietServer(DATASERVER& s) : server(s), own(!s.notifications_suspended()) {
        if (own) server.SUSPENDNOTIFICATION();
    }
    // Runs on each way out of page() once the object exists, the early return for an empty table
    // included, so a suspension begun here ends with the read.
    ~QuietServer() {
        if (own) server.RESETNOTIFICATION();
    }
    DATASERVER& server;
    bool own;
};

} // namespace

DATABROWSER::DATABROWSER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl)
    : CUSTOMCONTROL(owner, id, origin, size, 0, hl) {
    // Held weakly, so the browser does not keep its owner alive; OWNER() falls back to the base
    // class's answer once the owner is gone.
    if (owner) owner_obj_ = owner->weak_from_this();
    if (QWidget* w = HANDLE()) {
        w->setBackgroundRole(QPalette::Base);
        if (!hl) w->setAccessibleName(QStringLiteral("Tabelle"));
    }
    vbar_ = std::make_shared<VERTICALSCROLLBAR>(this, 1, POINT{0, 0}, DIMENSION{0, 0});
    place_scroll_bar();
}

DATABROWSER::~DATABROWSER() = default;

ObjectPtr DATABROWSER::OWNER() const {
    if (auto o = owner_obj_.lock()) return o;
    return CUSTOMCONTROL::OWNER();
}

// The same server again just refreshes. Registering needs a shared pointer to the browser, so one
// that no shared pointer holds shows the server but gets no notices from it.
bool DATABROWSER::USE(DataServerPtr server) {
    if (server_ == server) {
        REFRESH();
        return true;
    }
    auto self = weak_from_this().lock();
    if (server_ && self) server_->UNREGISTERCLIENT(self, false);
    server_ = std::move(server);
    row_ = 0;
    if (server_ && self) server_->REGISTERCLIENT(self);
    REFRESH();
    return true;
}

void DATABROWSER::REFRESH() {
    update_scroll_bar();
    REPAINT();
}

Usual DATABROWSER::NOTIFY(long code, const Usual&) {
    switch (code) {
    // The browser holds no edits that a move could lose, so it agrees to each one.
    case NOTIFYINTENTTOMOVE: return Usual(true);
    case NOTIFYCLOSE:
        // Dropped before REFRESH, so that the scroll bar and the next paint find no server instead
        // of one that is closing.
        server_.reset();
        REFRESH();
        return Usual();
    default:
        REFRESH();
        return Usual();
    }
}

int DATABROWSER::row_height() const {
    QFontMetrics fm(HANDLE() ? HANDLE()->font() : QApplication::font());
    return fm.height() + 4;
}

int DATABROWSER::heading_height() const { return row_height() + 2; }

// Counts whole rows below the heading, and at least 1 so that page moves are never zero and the
// clamp in SKIP has a valid range. A font height of 16 makes rows of 20 and a heading of 22; a
// canvas of 200 then leaves 178, which is 8 rows.
int DATABROWSER::page_rows() const {
    const long h = canvas_height() - heading_height();
    return std::max(1, static_cast<int>(h / row_height()));
}

// Headings are filled first, so a server that is no table server, or is not open, still gives
// them, with no rows and current at -1.
DATABROWSER::Page DATABROWSER::page() {
    Page pg;
    if (!server_) return pg;
    const long fields = server_->FCOUNT();
    for (long i = 1; i <= fields; ++i) pg.headings.push_back(server_->FIELDNAME(i));
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    if (!db || !db->USED() || fields == 0) return pg;
    std::vector<long> decimals;
    // The fourth element of a structure row is the field's decimals; a shorter row counts as 0.
    for (const Usual& row : db->DBSTRUCT()) decimals.push_back(row.array() && row.array()->size() > 3 ? static_cast<long>((*row.array())[3].integer()) : 0);
    // Gives each field an entry even if the structure lists fewer, as the loops below index by
    // field number.
    decimals.resize(static_cast<std::size_t>(fields), 0);

    // The page is read on the table itself: no notices, no record locks, no
    // buffered values of other records; the table returns to its record after.
    xbase::DbfTable& t = db->table();
    QuietServer quiet(*server_);
    const uint32_t rec0 = t.recno();
    const bool at_end = t.eof();
    const int rows = page_rows();
    // At end of file no record is current: the page is built upwards from the last record and
    // current stays -1. If there is no last record the table is empty, and it goes back to where
    // it stood.
    if (at_end) {
        if (!t.go_bottom() || t.eof()) {
            t.go_to(rec0);
            return pg;
        }
    }
    int back = 0;
    // How many records to step back before reading. With row_ at 5 and the current record third in
    // order, two steps succeed and the next one meets the beginning, so back is 2 and the record
    // lands in row 2. The limit of rows - 1 keeps it on the page after the window has shrunk.
    const int want = at_end ? rows - 1 : std::min(row_, rows - 1);
    while (back < want) {
        t.skip(-1);
        if (t.bof()) break;
        ++back;
    }
    for (int r = 0; r < rows && !t.eof(); ++r) {
        std::vector<std::string> cells;
        for (long i = 1; i <= fields; ++i) cells.push_back(cell_text(t.get(static_cast<int>(i - 1)), decimals[static_cast<std::size_t>(i - 1)]));
        pg.rows.push_back(std::move(cells));
        pg.recnos.push_back(static_cast<long>(t.recno()));
        if (!t.skip(1)) break;
    }
    // Must come before the FIELDGET calls below, which read the record the table stands on.
    t.go_to(rec0);
    if (!at_end) {
        pg.current = back < static_cast<int>(pg.rows.size()) ? back : -1;
        // Takes over the distance really walked, so the next move starts from the row that is
        // shown.
        row_ = back;
        // The current record as the server gives it (a buffered server's edits show).
        if (pg.current >= 0) {
            auto& cells = pg.rows[static_cast<std::size_t>(pg.current)];
            for (long i = 1; i <= fields; ++i)
                cells[static_cast<std::size_t>(i - 1)] = cell_text(db->FIELDGET(Usual(i)), decimals[static_cast<std::size_t>(i - 1)]);
        }
    }
    return pg;
}

// The third element of a structure row is the field length, held to 1..30 characters, with 10
// where no structure is known. A length of 50 at 7 pixels a character gives 30 * 7 = 210, plus 8
// for padding; a wider heading widens the column.
std::vector<int> DATABROWSER::column_widths(const Page& pg) const {
    QFontMetrics fm(HANDLE() ? HANDLE()->font() : QApplication::font());
    const int ch = std::max(1, fm.averageCharWidth());
    std::vector<int> widths;
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    Array st = db && db->USED() ? db->DBSTRUCT() : Array();
    for (std::size_t i = 0; i < pg.headings.size(); ++i) {
        long len = 10;
        if (i < st.size() && st[i].array() && st[i].array()->size() > 2) len = static_cast<long>((*st[i].array())[2].integer());
        len = std::clamp(len, 1L, 30L);
        int w = std::max(static_cast<int>(len) * ch, fm.horizontalAdvance(to_qstring(pg.headings[i])));
        widths.push_back(w + 2 * kPad);
    }
    return widths;
}

void DATABROWSER::EXPOSE(EVENT&) {
    QPainter* p = painter();
    QWidget* w = HANDLE();
    if (!p || !w) return;
    const Page pg = page();
    const std::vector<int> widths = column_widths(pg);
    const int rh = row_height(), hh = heading_height();
    const int right = w->width() - (vbar_ && vbar_->HANDLE() && !vbar_->HANDLE()->isHidden() ? scroll_bar_width() : 0);
    const QPalette& pal = w->palette();
    p->fillRect(QRect(0, 0, right, w->height()), pal.base());
    p->fillRect(QRect(0, 0, right, hh), pal.button());
    p->setPen(pal.mid().color());
    p->drawLine(0, hh - 1, right, hh - 1);
    int x = 0;
    for (std::size_t c = 0; c < pg.headings.size(); ++c) {
        p->setPen(pal.buttonText().color());
        p->drawText(QRect(x + kPad, 0, widths[c] - 2 * kPad, hh), Qt::AlignLeft | Qt::AlignVCenter, to_qstring(pg.headings[c]));
        x += widths[c];
        p->setPen(pal.mid().color());
        p->drawLine(x - 1, 0, x - 1, hh + rh * static_cast<int>(pg.rows.size()));
    }
    for (std::size_t r = 0; r < pg.rows.size(); ++r) {
        const int y = hh + static_cast<int>(r) * rh;
        const bool current = static_cast<int>(r) == pg.current;
        // By now x is the right edge of the last column, so the bar ends with the columns. Its
        // colour tells whether the browser has the focus.
        if (current) p->fillRect(QRect(0, y, x, rh), w->hasFocus() ? pal.highlight() : pal.alternateBase());
        int cx = 0;
        for (std::size_t c = 0; c < pg.rows[r].size() && c < widths.size(); ++c) {
            p->setPen(current && w->hasFocus() ? pal.highlightedText().color() : pal.text().color());
            p->drawText(QRect(cx + kPad, y, widths[c] - 2 * kPad, rh), Qt::AlignLeft | Qt::AlignVCenter,
                        to_qstring(pg.rows[r][c]));
            cx += widths[c];
        }
        p->setPen(pal.midlight().color());
        p->drawLine(0, y + rh - 1, x - 1, y + rh - 1);
    }
}

std::vector<std::string> DATABROWSER::snap_lines() const {
    // page() is not const because it corrects row_, so taking a snapshot can change that member
    // just as a paint does.
    auto* self = const_cast<DATABROWSER*>(this);
    const Page pg = self->page();
    std::string head = "browser";
    for (const auto& h : pg.headings) head += " " + snap_quoted(h);
    std::vector<std::string> out{head};
    for (std::size_t r = 0; r < pg.rows.size(); ++r) {
        std::string line = "row " + std::to_string(pg.recnos[r]) + (static_cast<int>(r) == pg.current ? "*" : "");
        for (const auto& c : pg.rows[r]) line += " " + snap_quoted(c);
        out.push_back(line);
    }
    return out;
}

// Returns what the server's SKIP said, not the outcome of the step back from either end. Without a
// table server, or with n = 0, nothing moves and the result is false.
bool DATABROWSER::SKIP(long n) {
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    if (!db || n == 0) return false;
    // Holds the browser until the method ends, since moving the server can send notices that run
    // other code.
    auto keep = weak_from_this().lock();
    bool ok = db->SKIP(n);
    // Past either end: back onto the last or first record.
    if (db->EOF_()) db->GOBOTTOM();
    else if (db->BOF()) db->GOTOP();
    // The row follows the move within the page: with 8 rows, row 6 and n = 3 give 7, while n = -8
    // gives 0.
    row_ = static_cast<int>(std::clamp<long>(row_ + n, 0, page_rows() - 1));
    REFRESH();
    return ok;
}

bool DATABROWSER::go_end(bool bottom) {
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    if (!db) return false;
    bool ok = bottom ? db->GOBOTTOM() : db->GOTOP();
    // Asks for the last row even if the table is short; with 3 records on a page of 8, page()
    // brings 7 down to 2.
    row_ = bottom ? page_rows() - 1 : 0;
    REFRESH();
    return ok;
}

void DATABROWSER::KEYDOWN(KEYEVENT& e) {
    const long rows = page_rows();
    switch (e.KEYCODE()) {
    case VK_DOWN: SKIP(1); break;
    case VK_UP: SKIP(-1); break;
    case VK_NEXT: SKIP(rows); break;
    case VK_PRIOR: SKIP(-rows); break;
    case VK_HOME: GOTOP(); break;
    case VK_END: GOBOTTOM(); break;
    // Other keys leave before EVENTRETURNVALUE is set, so only the keys above are reported as
    // handled.
    default: return;
    }
    EVENTRETURNVALUE = 1;
}

int DATABROWSER::row_at(POINT p) const {
    // Canvas y counts up from the bottom, rows count down from the top. With a canvas of 200, y =
    // 130 is 70 from the top; less a heading of 22 and divided by rows of 20 this is row 2. The
    // result may lie past the last record, which recno_of_row() turns into 0.
    const long qy = canvas_height() - p.y;
    if (qy < heading_height()) return -1;
    return static_cast<int>((qy - heading_height()) / row_height());
}

long DATABROWSER::recno_of_row(int r) {
    if (r < 0) return 0;
    const Page pg = page();
    return r < static_cast<int>(pg.recnos.size()) ? pg.recnos[static_cast<std::size_t>(r)] : 0;
}

void DATABROWSER::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    if (!e.ISLEFTBUTTON()) return;
    if (QWidget* w = HANDLE(); w && !w->hasFocus()) SETFOCUS();
    const int r = row_at(e.POSITION());
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    const long target = db ? recno_of_row(r) : 0;
    if (target == 0) return;
    // At end of file an equal record number does not mean the server stands on that record, so
    // GOTO is still needed.
    if (db->RECNO() != target || db->EOF_()) db->GOTO(target);
    // The row is taken over only if the server arrived there; otherwise the current record keeps
    // its old place.
    if (db->RECNO() == target) row_ = r;
    REFRESH();
}

void DATABROWSER::MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) {
    if (!e.ISLEFTBUTTON()) return;
    const int r = row_at(e.POSITION());
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    const long target = db ? recno_of_row(r) : 0;
    if (target == 0) return;
    if (db->RECNO() != target) {
        db->GOTO(target);
        // A move that did not arrive ends here, so CELLDOUBLECLICK is not called for another
        // record than the one clicked.
        if (db->RECNO() != target) return;
        row_ = r;
        REFRESH();
    }
    CELLDOUBLECLICK();
}

void DATABROWSER::VERTICALSCROLL(SCROLLEVENT& e) {
    const long rows = page_rows();
    switch (e.TYPE()) {
    case SCROLLPAGEDOWN: SKIP(rows); break;
    case SCROLLLINEDOWN: SKIP(1); break;
    case SCROLLLINEUP: SKIP(-1); break;
    case SCROLLPAGEUP: SKIP(-rows); break;
    case SCROLLTOTOP: GOTOP(); break;
    case SCROLLTOBOTTOM: GOBOTTOM(); break;
    case SCROLLTHUMBRELEASED:
        if (auto db = std::dynamic_pointer_cast<DBSERVER>(server_)) {
            // The thumb position is a key number in the current order, matching the range and
            // position set in update_scroll_bar(). The server moves once, on release.
            db->ORDERKEYGOTO(e.POSITION());
            REFRESH();
        }
        break;
    default: break;
    }
}

void DATABROWSER::RESIZE(EVENT&) {
    place_scroll_bar();
    REPAINT();
}

void DATABROWSER::place_scroll_bar() {
    QWidget* w = HANDLE();
    if (!vbar_ || !w || !vbar_->HANDLE()) return;
    const int sw = scroll_bar_width();
    vbar_->HANDLE()->setGeometry(w->width() - sw, 0, sw, w->height());
}

void DATABROWSER::update_scroll_bar() {
    if (!vbar_) return;
    auto db = std::dynamic_pointer_cast<DBSERVER>(server_);
    if (!db || !db->USED()) {
        vbar_->RANGE(0, 0);
        return;
    }
    vbar_->RANGE(1, std::max(1L, db->LASTREC()));
    vbar_->PAGESIZE(page_rows());
    vbar_->UNITSIZE(1);
    // A thumb the user is dragging is left alone; a refresh in the middle of a drag would
    // otherwise pull it away.
    if (QScrollBar* b = vbar_->bar(); b && !b->isSliderDown()) vbar_->THUMBPOSITION(std::max(1L, db->ORDERKEYNO()));
}

} // namespace kv
