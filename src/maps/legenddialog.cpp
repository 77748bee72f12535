#include "maps/legenddialog.h"

#include <QComboBox>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/tables/dblegende.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"

namespace kv {

std::shared_ptr<INIFILE> legend_ini() { return GETGLOBAL("OINI").as<INIFILE>(); }

LegendDialog::LegendDialog(ObjectPtr owner, const std::string& resource) : APPDIALOGWINDOW(owner, resource, true) {}

std::string LegendDialog::legend_name() const { return name_ ? name_->CURRENTITEM() : std::string(); }

void LegendDialog::set_legend_name(const std::string& name) {
    if (QComboBox* c = name_ ? name_->combo() : nullptr) {
        QSignalBlocker block(c);
        c->setEditText(to_qstring(name));
    }
}

long LegendDialog::DISPATCH(EVENT& e) {
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        ENDDIALOG();
        return EVENTRETURNVALUE;
    }
    return APPDIALOGWINDOW::DISPATCH(e);
}

void LegendDialog::fill_names(LegendServer& t) {
    if (!name_) return;
    const std::string keep = legend_name();
    name_->CLEAR();
    for (const std::string& n : t.legend_names()) name_->ADDITEM(n);
    set_legend_name(keep);
}

void LegendDialog::start_name(const std::string& ini_name) {
    if (!ini_name.empty()) set_legend_name(ini_name);
    else if (name_ && name_->ITEMCOUNT() > 0) name_->CURRENTITEMNO(1);
}

void LegendDialog::drop_for_save(LegendServer& t, const std::string& name) {
    if (!new_legend_ || t.legend_count(name) > 0) t.delete_legend(name);
    new_legend_ = false;
}

void LegendDialog::delete_named(LegendServer& t) {
    t.delete_legend(legend_name());
    fill_names(t);
    set_legend_name("");
    if (name_ && name_->ITEMCOUNT() > 0) name_->CURRENTITEMNO(1);
}

void LegendDialog::locked_box() {
    TEXTBOX(shared_from_this(), "Legende",
            "Die Legendentabelle wird gerade benutzt.\nBitte später noch einmal versuchen."_cp)
        .SHOW();
}

} // namespace kv
