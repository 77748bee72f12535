#include "maps/legenddialog.h"

#include <QComboBox>

#include "core/commanderrors.h"
#include "core/tablekeep.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "data/tables/dblegende.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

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

void LegendDialog::open_named(const std::string& ini_name) {
    if (auto t = open_legends(false)) {
        fill_names(*t);
        start_name(ini_name);
        load(*t, legend_name());
        t->CLOSE();
    } else if (!ini_name.empty()) {
        set_legend_name(ini_name);
    }
    show_legend();
}

void LegendDialog::show_chosen() {
    new_legend_ = false;
    if (auto t = open_legends(false)) {
        load(*t, legend_name());
        t->CLOSE();
    }
    show_legend();
}

void LegendDialog::start_new() {
    new_legend_ = true;
    set_legend_name("");
    clear_rows();
}

bool LegendDialog::change_whole(LegendServer& t, CommandErrors& errors, const std::function<void()>& change) {
    // The old rows go before the new ones are written, and the table is
    // packed between: a write that fails on the way (a full disk) would
    // lose the legend. Its files are kept aside and come back whole.
    TableKeep keep(t);
    if (keep.failure()) {
        errors.note(keep.failure());
        t.CLOSE();
        return false;
    }
    const bool was_new = new_legend_;
    const std::string shown = legend_name();
    change();
    if (!errors.failed()) return true;
    t.CLOSE();
    if (!keep.put_back()) errors.closing(keep.left_text());
    new_legend_ = was_new;
    // The name list as the table holds it again.
    if (auto again = open_legends(false)) {
        fill_names(*again);
        again->CLOSE();
    }
    // The rows shown are still those of the legend named before: a deletion
    // that went halfway must not leave another legend's name over them.
    set_legend_name(shown);
    return false;
}

void LegendDialog::save_legend() {
    // A legend table that cannot take the rows (a full disk) is said in one box.
    CommandErrors errors(this, "Speichern");
    auto t = open_legends(true);
    if (!t) return locked_box();
    const std::string name = legend_name();
    if (!change_whole(*t, errors, [&] {
            drop_for_save(*t, name);
            write_rows(*t, name);
        }))
        return;
    t->clear_scope();
    fill_names(*t);
    set_legend_name(name);
    t->CLOSE();
}

void LegendDialog::delete_shown() {
    CommandErrors errors(this, "Löschen"_cp);
    auto t = open_legends(true);
    if (!t) return locked_box();
    if (!change_whole(*t, errors, [&] { delete_named(*t); })) return;
    load(*t, legend_name());
    t->CLOSE();
    show_legend();
}

void LegendDialog::end_with(const std::string& ini_key, const ObjectPtr& target, const char* member) {
    const std::string name = legend_name();
    if (auto ini = legend_ini()) {
        CommandErrors errors(this, "Legende");
        ini->take_write_failure();
        ini->WRITESTRING("Setup", ini_key, TRIM(name));
        errors.note(ini->take_write_failure());
    }
    if (target && has_assign(*target, member)) ivar_put(*target, member, Usual(name));
    ENDDIALOG();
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
