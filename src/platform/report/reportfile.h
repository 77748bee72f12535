#pragma once
// The report definition and its file: UTF-8 JSON of our own ("format":
// "korvan-report", "version": 1), kept under the names the program uses
// (.RP1, .RPT). Every expression is parsed when the file is read, so a
// report that names an unknown function never loads.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/keyexpr.h"

namespace kv::report {

struct Font {
    std::string name = "Arial";
    double size = 10;
    bool bold = false, italic = false, underline = false;
};

struct Format {
    int width = -1;      // numbers: STR width (-1: as short as the value needs)
    int decimals = -1;   // numbers: digits after the point (-1: as the value needs)
};

enum class ObjectKind { Text, Field, Memo, Line, Box, System, Aggregate };
enum class Aggregate { Count, Sum, Min, Max, Average };
enum class Reset { Group, Page, Report };
enum class Align { Left, Center, Right };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    std::string text;                     // static text; system field name (page, pages, date, file)
    xbase::KeyExprPtr expr;               // field, memo, aggregate (none for COUNT of records)
    Aggregate function = Aggregate::Count;
    Reset reset = Reset::Report;
    Format format;
    Align align = Align::Left;
    bool wrap = true, stretch = true;     // memo
    double x = 0, y = 0, width = 0, height = 0;  // mm from the band's top left
    Font font;
};

struct Band {
    bool present = false;
    double height = 0;                    // mm
    xbase::KeyExprPtr print_when;         // none: always
    bool keep_together = false;
    bool repeat = false;                  // group header: again at the top of a page the group goes on to
    std::vector<ReportObject> objects;
};

struct Group {
    xbase::KeyExprPtr expr;
    bool new_page = false;
    Band header, footer;
};

struct Source {
    std::string alias;                    // upper case
    std::string path;                     // as stored
    xbase::KeyExprPtr filter;
};

struct Relation {
    std::string child;                    // alias
    xbase::KeyExprPtr parent_key;         // over the parent's record
    xbase::KeyExprPtr child_key;          // over the child's record (none with an order)
    std::string order;                    // a tag of the child's index the child is sought in
    std::string index;                    // that index file ("": the child table's own)
    bool many = false;                    // one-to-many: the child band per child record
    std::size_t group = 0;                // many only: after that group level's header (1 = outermost), not per record
    Band band;
};

struct SortKey {
    xbase::KeyExprPtr expr;
    bool descending = false;
};

struct Variable {
    std::string name;                     // as written
    Usual value;
};

struct Page {
    std::string size = "A4";
    bool landscape = false;
    double left = 20, right = 20, top = 15, bottom = 15;  // mm
};

// The sheet's width and height in mm as the page is set up (A3, A5, else A4).
std::pair<double, double> paper_mm(const Page& p);

struct Definition {
    Page page;
    std::vector<Source> sources;          // primary first
    std::vector<Relation> relations;
    std::vector<SortKey> sort;
    std::vector<Group> groups;            // outermost first
    Band title, page_header, detail, summary, page_footer;
    std::vector<Variable> variables;
};

// Reads a report file; nullopt with a German reason when it is not a report
// of this format (an old binary report, damaged JSON, an unknown function).
std::optional<Definition> read_report_file(const std::string& path, std::string* reason);
// The same from the file's bytes.
std::optional<Definition> parse_report(const std::string& bytes, std::string* reason);
// The file's bytes of a definition; parse_report reads them back unchanged.
std::string report_bytes(const Definition& d);
// Writes the file; false with a German reason when it cannot be written.
bool write_report_file(const std::string& path, const Definition& d, std::string* reason);

} // namespace kv::report
