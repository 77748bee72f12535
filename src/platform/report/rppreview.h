#pragma once
// RPPREVIEW: the print preview of a laid-out report. A modal dialog with the
// pages, page navigation and zoom, and the push buttons PSHPRINT (the
// print dialog, then the pages to the printer or PDF file chosen there),
// PSHFILE (a save dialog, then the pages as a PDF file of that name) and PSHCLOSE.
#include <memory>
#include <string>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/report/reportpages.h"

class QScrollArea;

namespace kv {

class RPPREVIEW : public DIALOGWINDOW {
public:
    RPPREVIEW(ObjectPtr owner, const report::ReportPages& pages, const std::string& job_name,
              const std::string& print_file, const std::string& caption, const std::string& wait_text);
    const char* class_name() const override { return "RPPREVIEW"; }

    void PSHPRINT();
    void PSHFILE();
    void PSHCLOSE() { ENDDIALOG(0); }
    void PSHPREV() { show_page(page_ - 1); }
    void PSHNEXT() { show_page(page_ + 1); }
    void PSHZOOMIN() { set_zoom(zoom_ * 1.25); }
    void PSHZOOMOUT() { set_zoom(zoom_ / 1.25); }

    int page() const { return page_; }         // from 1
    double zoom() const { return zoom_; }
    // The file PSHFILE proposes (program notation).
    std::string print_file_path() const;

private:
    void show_page(int page);
    void set_zoom(double zoom);
    bool send(PRINTER& printer);

    const report::ReportPages& pages_;
    std::string job_, print_file_, wait_;
    int page_ = 1;
    double zoom_ = 1.0;
    std::shared_ptr<PUSHBUTTON> prev_, next_, zoom_in_, zoom_out_, print_, file_, close_;
    std::shared_ptr<FIXEDTEXT> page_text_, wait_text_, view_;
    QScrollArea* scroll_ = nullptr;
};

} // namespace kv
