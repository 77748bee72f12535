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

namespace kv {

class TBROWSECONTROL;
class MYDBSERVER;

// One edit of the form: field name, label name and text, picture.
struct RefEdit {
    const char* field;
    std::string label;
    std::string picture;
};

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

class RefListDialog : public DATADIALOG {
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

protected:
    // The window's own master-list server, given to the edits and the grid.
    void use_server(const std::shared_ptr<MYDBSERVER>& server);
    MYDBSERVER* server() const { return server_.get(); }
    // The grid takes the font, the fields, captions and widths; incremental search on.
    void apply_grid_layout(const RefGridLayout& layout);
    // Writes the grid's columns to the section of the browse-layout file.
    void write_grid_layout(const std::string& section) const;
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
    // The warning, question and text boxes over this window; the reply.
    unsigned box(const std::string& caption, const std::string& text, unsigned style);

    std::vector<std::pair<std::string, bool>> buttons_;
    std::vector<std::string> browse_menu_, edit_menu_;
    std::vector<std::string> edit_names_;
    bool browse_ = true;

private:
    std::vector<ControlPtr> all_;
    std::shared_ptr<TBROWSECONTROL> grid_;
    std::shared_ptr<MYDBSERVER> server_;
    bool readonly_ = true;
    Array indexarray_;
    long indexno_ = 0;
};

} // namespace kv
