#pragma once
// RPREPORT: the report engine's report. Made on a report file with an alias
// map, it loads the definition, binds each data source to its table (shared,
// read-only, one cursor per alias) and walks the primary source's records in
// group and sort order, handing each band it produces to a receiver: the
// page layout prints them, kvtool traces them.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/bandsource.h"
#include "platform/report/reportfile.h"
#include "platform/runtime/usual.h"

namespace kv {

namespace xbase {
class Order;
}

namespace report {

struct Cursor;
struct Totals;

} // namespace report

class RPREPORT : public Object, public report::BandSource {
public:
    // {owner, report path, nothing, alias map of pairs {alias, path}}.
    RPREPORT(ObjectPtr owner, const std::string& path, const Usual& unused = {}, const Usual& alias_map = {});
    ~RPREPORT() override;
    const char* class_name() const override { return "RPREPORT"; }

    bool ISVALID() const { return valid_; }
    void SETVARIABLEVALUE(const std::string& name, const Usual& value);
    long STARTREC(long recno) { return startrec_ = recno; }
    // A filter over the primary source, in the expression language of the report.
    const std::string& FILTEREXPRESSION(const std::string& expr);
    void CLOSE();
    // Lays the report out and shows it in the preview (RPPREVIEW, modal: the
    // call returns when the window has closed). Without a screen, unless a
    // script runs, the pages go straight to the PDF seam (KORVAN_PRINTPDF,
    // else "<job name>.pdf" in the default folder). KORVAN_REPORTLOG=<file>
    // receives a block per call. False when the report could not be laid out.
    bool PRINTPREVIEW(const std::string& job_name, const std::string& print_file, const std::string& caption,
                      const std::string& wait_text, bool flag);
    // The report's data-source aliases, primary first (empty without sources).
    Array NAMELIST() const;
    // The first entry of the name list; "Abbruch" when the list is empty.
    std::string DATEINAME() const;

    // Walks the records and hands every band to the receiver; false with a
    // German reason when an expression fails on the data.
    bool walk(const std::function<void(const report::BandOut&)>& receive, std::string* reason = nullptr) override;
    // A band's texts at the current records with the running totals, during
    // a walk (from its receiver) and after it; false when the band is absent
    // or its print condition is not met.
    bool evaluate(const report::Band& b, report::BandKind kind, long number, report::BandOut& out) override;
    // The page layout tells the page it fills (page totals start again) and,
    // once known, the page count; the page functions and system fields read them.
    void begin_page(int page) override;
    void set_page_count(int pages) override { page_count_ = pages; }
    int page() const { return page_; }
    int page_count() const { return page_count_; }
    const std::string& path() const { return path_; }
    const report::Definition& definition() const override { return def_; }

private:
    class Walk;
    bool bind(const Usual& alias_map);
    bool open_orders();
    bool check_fields();
    void refuse(const std::string& text);

    std::weak_ptr<Object> owner_;
    std::string path_;
    report::Definition def_;
    std::vector<std::unique_ptr<report::Cursor>> cursors_;  // one per source, in source order
    std::vector<xbase::Order*> relation_orders_;            // per relation: its child order, or none
    std::vector<report::Variable> variables_;
    xbase::KeyExprPtr filter_;
    std::string filter_text_;
    long startrec_ = 0;
    bool valid_ = false;
    std::vector<std::pair<std::string, std::string>> alias_pairs_;  // as handed over, for the report log
    std::vector<std::string> variables_set_;                        // names in the order first set
    std::unique_ptr<report::Totals> totals_;
    int page_ = 0, page_count_ = 0;
};

// Makes RPREPORT known by name.
void register_report_classes();

} // namespace kv
