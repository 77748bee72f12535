#pragma once
// What the count-legend and date-legend editors share: the name field with
// the list of stored legends, the new-legend state, the table opened per
// operation (shared to read, exclusively to change) and Escape as the close box.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/appdialogwindow.h"

namespace kv {

class CommandErrors;
class INIFILE;
class LegendServer;

class LegendDialog : public APPDIALOGWINDOW {
public:
    LegendDialog(ObjectPtr owner, const std::string& resource);

    // The name field's text.
    std::string legend_name() const;
    void set_legend_name(const std::string& name);
    bool LNEU() const { return new_legend_; }
    // The name field.
    COMBOBOX* CMBLEGNAME() const { return name_.get(); }
    // Escape closes as the close box does: nothing written.
    long DISPATCH(EVENT& e) override;

protected:
    // Shared for reading, exclusively for changes; null when it cannot be opened so.
    template <class T> static std::shared_ptr<T> open_table(bool exclusive) {
        auto t = std::make_shared<T>();
        if (!t->INIT(Usual(), Usual(), exclusive ? Usual(false) : Usual()) || !t->USED()) return nullptr;
        return t;
    }
    // The editor's own table, shared for reading or exclusively for changes;
    // null when it cannot be opened so.
    virtual std::shared_ptr<LegendServer> open_legends(bool exclusive) = 0;
    // The named legend's rows into the editor's row list (its rows at most).
    virtual void load(LegendServer& t, const std::string& name) = 0;
    // The row list into the form, and the form's rows blanked.
    virtual void show_legend() = 0;
    virtual void clear_rows() = 0;
    // The form's filled rows into the row list and appended under the name.
    virtual void write_rows(LegendServer& t, const std::string& name) = 0;

    // At opening: the stored names, the INI name (or the first one) and its rows.
    void open_named(const std::string& ini_name);
    // A stored legend chosen in the name field is edited in place: its rows are replaced on saving.
    void show_chosen();
    // "Neu": a blank form without a name.
    void start_new();
    // "Speichern": the legend's rows replaced by the form's.
    void save_legend();
    // Runs a change of the open table that takes several writes; when one of
    // them fails (the guard took it) the table is closed and its files are
    // as before the change. False then, and the table is closed.
    bool change_whole(LegendServer& t, CommandErrors& errors, const std::function<void()>& change);
    // "Löschen": the named legend goes, the first stored one is shown.
    void delete_shown();
    // "Ende": the name becomes [Setup] ini_key of the program INI and the
    // target's member (when it has one); the dialog ends.
    void end_with(const std::string& ini_key, const ObjectPtr& target, const char* member);

    // The name list from order LegName; the name field keeps its text.
    void fill_names(LegendServer& t);
    // At opening: the INI name, or the first stored name when it is empty.
    void start_name(const std::string& ini_name);
    // "Speichern"'s first step: the stored rows go unless the legend is new.
    // A stored name typed after "Neu" is replaced too, so a legend never grows past its rows.
    void drop_for_save(LegendServer& t, const std::string& name);
    // "Löschen": the legend's rows go and the first stored legend is named.
    void delete_named(LegendServer& t);
    // The report when another user holds the table.
    void locked_box();

    std::vector<ControlPtr> all_;
    std::shared_ptr<COMBOBOX> name_;
    bool new_legend_ = false;
};

// The program INI (OINI), or null.
std::shared_ptr<INIFILE> legend_ini();

} // namespace kv
