#pragma once
// The common ground of the address and literature windows: a data dialog
// with edits bound by name, a grid over the same master-list server, a
// button table and two menu lists (browse and edit state), the grid layout
// kept in a section of the browse-layout file.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/datadialog.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/programend.h"

namespace kv {

class INIFILE;
class TBROWSECONTROL;
class MYDBSERVER;

// One edit of the form: field name, label name and text, picture.
struct RefEdit {
    const char* field;
    std::string label;
    std::string picture;
};

// Where one edit and its label stand in the template (dialog units): the
// label at lx (width lw), the edit at ex (width ew), both on line y.
struct RefPlace {
    const char* field;
    std::string label_name;
    int lx, y, lw, ex, ew;
};

// The template of a list window (410 x 258): a label and an edit per place,
// with the label texts of the edit table, then the grid and the five buttons.
DIALOGTEMPLATE list_window_template(const std::string& name, const std::vector<RefEdit>& edits,
                                    const std::vector<RefPlace>& places, const std::string& grid_caption,
                                    const std::string& grid_name);

// A grid layout as the browse-layout file keeps it.
struct RefGridLayout {
    std::string fields, captions;
    std::vector<std::string> widths;
    bool from_file = true;
};

// Reads [section] Felder, Caption and Breite; when any is empty all three
// take the defaults and from_file is FALSE.
RefGridLayout read_grid_layout(const std::string& section, const std::string& fields, const std::string& captions,
                               const std::string& widths);
// The Breite text of column widths: each right-aligned in two characters
// (wider numbers in full), joined by ",", leading blanks removed.
std::string width_list_text(const std::vector<long>& widths);
// Writes [section] Felder, Caption and Breite of the browse-layout file in one
// write: a file that cannot take it keeps the old layout, and a box over the
// owner says so.
void write_grid_layout_keys(WINDOW* owner, INIFILE& tab, const std::string& section, const std::string& fields,
                            const std::string& captions, const std::vector<long>& widths);

class RefListDialog : public DATADIALOG, public DiscardsPendingChange {
public:
    // Builds the controls of the template rows (edits "SLESTANDARD" get the
    // pictures of the edit table), the caption, help context and the menu.
    RefListDialog(ObjectPtr owner, const DIALOGTEMPLATE& tmpl, const std::vector<RefEdit>& edits,
                  const std::string& caption, const std::string& help, std::shared_ptr<kv::MENU> menu);
    const char* class_name() const override { return "REFLISTDIALOG"; }

    CONTROL* control(const std::string& name) const { return control_by_name(name); }
    TBROWSECONTROL* grid() const { return grid_.get(); }

    bool READONLY() const { return readonly_; }
    void READONLY(bool on) { readonly_ = on; }
    const Array& INDEXARRAY() const { return indexarray_; }
    long INDEXNO() const { return indexno_; }
    void INDEXNO(long n) { indexno_ = n; }

    // Re-registers a menu item; an empty argument keeps the item's value.
    void SETMENUITEM(unsigned id, const std::string& name = {}, const std::string& caption = {},
                     const std::string& description = {});
    // Enables the buttons of the button table for the browse (TRUE) or the edit state.
    void SETBUTTON(bool browse);
    // "&Speichern", and "&Ändern"/"&Abbrechen" (abandons in the edit state), of the window.
    virtual void PSHSPEICHERN() = 0;
    virtual void PSHBEARBEITEN() = 0;
    // The grid layout from the window's section of the browse-layout file, and back.
    virtual void TBROWSEREAD() = 0;
    virtual void TBROWSEINI() = 0;

    // Closing in the edit state asks first: an entry or change is never left half done.
    bool QUERYCLOSE(EVENT& e) override;
    bool settle_pending_change() override;
    void discard_pending_change() override;

protected:
    // The master-list server is the window's own: it closes with the window.
    void on_closed() override;
    // The window's own master-list server, given to the edits and the grid.
    void use_server(const std::shared_ptr<MYDBSERVER>& server);
    MYDBSERVER* server() const { return server_.get(); }
    // The grid takes the font, the fields, captions and widths; incremental search on.
    void apply_grid_layout(const RefGridLayout& layout);
    // Writes the grid's columns to the section of the browse-layout file.
    void write_grid_layout(const std::string& section);
    // The edit state's menu, item 15052 "&Abbrechen", button caption and buttons.
    void enter_edit_state();
    // The browse state's buttons, menu, item 15052 "&Ändern" and button caption.
    void enter_browse_state();
    // INDEXARRAY from the server's order pairs without the one left out;
    // INDEXNO the position of the current tag.
    void take_orders(const Array& pairs, const std::string& leave_out, const std::string& current);
    // MENUENABLEALL: every item off, then the listed ones on.
    void show_menu_list(const std::vector<std::string>& names);
    // The look of an edit in the browse (read-only) or the edit state.
    void edit_look(CONTROL& c, bool readonly, bool writable);
    // The data controls: the edits in table order, the grid last.
    std::vector<CONTROL*> data_list() const;
    void INDEXARRAY(Array a) { indexarray_ = std::move(a); }
    // Makes this window the shell's current child, or none.
    void set_shell_child(bool self);
    // The entry form of the shell (SHLWINDOW:OARTNEU), when one is open.
    ObjectPtr entry_form() const;
    // The menu lists of the browse and the edit state both windows use.
    void use_list_menus();
    // The opening steps after the server is open: the grid on it with the
    // layout read, the button table set.
    void show_list(const std::shared_ptr<MYDBSERVER>& server);
    // The last opening steps: the orders, the shell's child, a layout
    // written when the file had none.
    void finish_open(const Array& pairs, const std::string& leave_out, const std::string& current);
    // Asks "Löschen" whether the record, named by "what: " and its name,
    // goes (No is the default); on Yes deletes it and shows the one before
    // it (the next one after the first record).
    void delete_current(const std::string& what, const std::string& name);
    // Writes the layout, clears the shell's current child and closes.
    void close_from_ok(const std::string& section);
    // The warning, question and text boxes over this window; the reply.
    unsigned box(const std::string& caption, const std::string& text, unsigned style);

    std::vector<std::pair<std::string, bool>> buttons_;
    std::vector<std::string> browse_menu_, edit_menu_;
    std::vector<std::string> edit_names_;
    bool browse_ = true;
    RefGridLayout layout_;

private:
    std::vector<ControlPtr> all_;
    std::shared_ptr<TBROWSECONTROL> grid_;
    std::shared_ptr<MYDBSERVER> server_;
    bool readonly_ = true;
    Array indexarray_;
    long indexno_ = 0;
};

// Defines REFLISTDIALOG by name (once).
void register_list_window_base();

// A list window made by name: opened, or ended and none when its master list did not open.
template <class T>
ObjectPtr opened_list_window(const std::shared_ptr<T>& w) {
    if (!w->open()) {
        w->ENDWINDOW();
        return nullptr;
    }
    return w;
}

// The members both windows offer by name, on a class definition of T.
template <class T, class Def>
Def& define_list_window_members(Def& def) {
    auto arg = [](const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); };
    def.template access<T>("READONLY", [](T& w, const Array&) { return Usual(w.READONLY()); })
        .template assign<T>("READONLY", [arg](T& w, const Array& a) { w.READONLY(arg(a, 0).logic()); })
        .template access<T>("INDEXARRAY", [](T& w, const Array&) { return Usual(w.INDEXARRAY()); })
        .template access<T>("INDEXNO", [](T& w, const Array&) { return Usual(w.INDEXNO()); })
        .template assign<T>("INDEXNO", [arg](T& w, const Array& a) { w.INDEXNO(static_cast<long>(arg(a, 0).integer())); })
        .template method<T>("PSHNEU", [](T& w, const Array&) { w.PSHNEU(); })
        .template method<T>("PSHBEARBEITEN", [](T& w, const Array&) { w.PSHBEARBEITEN(); })
        .template method<T>("PSHSPEICHERN", [](T& w, const Array&) { w.PSHSPEICHERN(); })
        .template method<T>("PSHLOESCHEN", [](T& w, const Array&) { w.PSHLOESCHEN(); })
        .template method<T>("PSHOK", [](T& w, const Array&) { w.PSHOK(); })
        .template method<T>("TBROWSEREAD", [](T& w, const Array&) { w.TBROWSEREAD(); })
        .template method<T>("TBROWSEINI", [](T& w, const Array&) { w.TBROWSEINI(); })
        .template method<T>("SETREADONLY", [](T& w, const Array&) { w.SETREADONLY(); })
        .template method<T>("SETREADWRITE", [](T& w, const Array&) { w.SETREADWRITE(); })
        .template method<T>("SETBUTTON", [arg](T& w, const Array& a) { w.SETBUTTON(arg(a, 0).logic()); })
        .template method<T>("SETMENUITEM", [arg](T& w, const Array& a) {
            auto s = [&](std::size_t i) { return arg(a, i).is_string() ? arg(a, i).str() : std::string(); };
            w.SETMENUITEM(static_cast<unsigned>(arg(a, 0).integer()), s(1), s(2), s(3));
        });
    return def;
}

} // namespace kv
