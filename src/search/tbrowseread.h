#pragma once
// The column layout of the result and copy dialogs' grids: section PunktTab
// of the browse layout file (keys Felder, Caption, Breite), or the built-in
// 25 find-record columns when any of the three is empty.
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

class BASETBROWSE;
class DBSERVER;

struct BrowseLayout {
    std::string fields;               // CFIELDS: field names separated by commas
    std::string header;               // CHEADER: the captions in the same order
    std::vector<std::string> widths;  // ACOUNT: the widths in characters, untrimmed pieces
};

// The rule on the three texts as read.
BrowseLayout browse_layout(const std::string& felder, const std::string& caption, const std::string& breite);
// Reads PunktTab from the browse layout file held in the global OTAB.
BrowseLayout TBROWSEREAD();

struct LayoutColumn {
    std::string field;   // upper case, trimmed
    std::string caption; // trimmed
    long width = 0;
};
// The columns the grid builds over a table: one per listed field the table has
// (field_width gives its own width, 0 when the table lacks it), in list order.
// Each keeps the width listed at its own field's place; a missing or
// unreadable width gives the field's own width.
std::vector<LayoutColumn> layout_columns(const BrowseLayout& layout, const std::function<long(const std::string&)>& field_width);

// CFIELDS, CHEADER and ACOUNT of the dialogs that read the layout.
class BrowseLayoutFields {
public:
    const std::string& CFIELDS() const { return layout_.fields; }
    const std::string& CHEADER() const { return layout_.header; }
    Array ACOUNT() const;
    // Reads the column layout of PunktTab.
    void TBROWSEREAD();

protected:
    BrowseLayout layout_;
};

// Gives the grid over the server the layout's fields and captions, builds its
// columns and sets their widths as layout_columns says.
void apply_browse_layout(BASETBROWSE& grid, DBSERVER& server, const BrowseLayout& layout);

} // namespace kv
