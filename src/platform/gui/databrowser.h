#pragma once
// DATABROWSER: the library's data browser, a read-only table view of a
// data server. It is a cursor window on the server, painted by hand: one
// column per field with the field name as heading; the current row is the
// server's current record, and the page around it is read from the server
// each time it is painted (with the server's notifications held back).
// Up, Down, Page Up, Page Down, Home, End, clicks and the scroll bar move
// the server; a double click on a row calls CELLDOUBLECLICK. The browser is
// a client of its server and repaints on its notices (the buffered server
// leaves data browsers out of its record-change notice). Works on table
// servers (DBSERVER); another server shows its headings only.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/customcontrol.h"
#include "platform/xbase/dataserver.h"

namespace kv {

class DATABROWSER : public CUSTOMCONTROL, public DataClient {
public:
    DATABROWSER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl = nullptr);
    ~DATABROWSER() override;
    const char* class_name() const override { return "DATABROWSER"; }

    // The owner the browser was made for (also when a data window keeps it out of its control list).
    ObjectPtr OWNER() const override;

    // Shows the server (null: none); registers as its client.
    bool USE(DataServerPtr server);
    DataServerPtr SERVER() const { return server_; }
    // Reads the page again and repaints.
    void REFRESH();
    // A double click on a row, after the row became the current record.
    virtual void CELLDOUBLECLICK() {}

    // Moves of the server as the browser makes them (the current row follows).
    bool SKIP(long n);
    bool SKIPNEXT() { return SKIP(1); }
    bool SKIPPREVIOUS() { return SKIP(-1); }
    bool GOTOP() { return go_end(false); }
    bool GOBOTTOM() { return go_end(true); }

    Usual NOTIFY(long code, const Usual& description) override;

    // What the browser shows: headings, the page's rows (texts per column,
    // cp1252), their record numbers and the current row's index in them.
    struct Page {
        std::vector<std::string> headings;
        std::vector<std::vector<std::string>> rows;
        std::vector<long> recnos;
        int current = -1;
    };
    Page page();
    // Rows that fit the control's height.
    int page_rows() const;
    int row_height() const;
    int heading_height() const;
    // Snap lines: the headings, then each row ("*" marks the current one).
    std::vector<std::string> snap_lines() const override;

    void EXPOSE(EVENT& e) override;
    void KEYDOWN(KEYEVENT& e) override;
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) override;
    void VERTICALSCROLL(SCROLLEVENT& e) override;
    void RESIZE(EVENT& e) override;

private:
    bool go_end(bool bottom);
    // The row (0 = first data row) under a canvas point, or -1.
    int row_at(POINT p) const;
    // The record shown in row r of the page, or 0 for no row.
    long recno_of_row(int r);
    void place_scroll_bar();
    void update_scroll_bar();
    std::vector<int> column_widths(const Page& pg) const;
    std::weak_ptr<Object> owner_obj_;
    DataServerPtr server_;
    std::shared_ptr<VERTICALSCROLLBAR> vbar_;
    // The current row's place on the page (0 = top), kept between paints.
    int row_ = 0;
};
using DataBrowserPtr = std::shared_ptr<DATABROWSER>;

} // namespace kv
