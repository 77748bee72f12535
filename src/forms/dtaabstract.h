#pragma once
// DTAABSTRACT: the data window under the record forms. A popup menu whose
// item names are dispatched to the form or its owner, a read-only mode that
// restyles the edits and disables every other control, a validity flag that
// keeps the form open while a field holds a value that failed its check, a
// modal mode over the sibling windows, and a refresh of the forms that show
// the same table file.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/datawindow.h"
#include "platform/gui/menu.h"

namespace kv {

class DTAABSTRACT : public DATAWINDOW {
public:
    // INIT: the data window's, then VALID TRUE and an empty key list.
    DTAABSTRACT(ObjectPtr owner = nullptr, const std::string& resource = {}, unsigned control_id = 0);
    const char* class_name() const override { return "DTAABSTRACT"; }

    // The flag only; no control changes (SETREADONLY / SETREADWRITE do that).
    bool READONLY() const { return readonly_; }
    void READONLY(bool on) { readonly_ = on; }
    bool EDIT() const { return !readonly_; }
    void EDIT(bool on) { readonly_ = !on; }
    bool VALID() const { return valid_; }
    void VALID(bool on) { valid_ = on; }
    const MenuPtr& POPUPMENU() const { return popup_menu_; }
    void POPUPMENU(MenuPtr menu) { popup_menu_ = std::move(menu); }
    std::uint32_t POPUPMENUNO() const { return popup_menu_no_; }
    void POPUPMENUNO(std::uint32_t no) { popup_menu_no_ = no; }
    bool LMODALSET() const { return modal_set_; }

    // Appends {key, action} to the key list; the access gives the list.
    DTAABSTRACT& SETKEY(const Usual& key, const Usual& action);
    const ArrayPtr& SETKEY() const { return keys_; }

    DTAABSTRACT& SETREADONLY();
    DTAABSTRACT& SETREADWRITE();
    // Enables (FALSE) or disables (TRUE) every window of the form's level, then the form itself.
    DTAABSTRACT& SETMODAL(bool modal = true);
    // Sub-menu POPUPMENUNO of POPUPMENU at the cursor.
    DTAABSTRACT& SHOWPOPUP();
    // Refreshes this form and its sub-forms where they show the caller's table file.
    DTAABSTRACT& REFRESH(const ObjectPtr& caller);

    void SHOW(int state = SHOWNORMAL) override;
    void CLOSE(EVENT& e) override;
    // The data window's ENDWINDOW, then VALID (by name ENDWINDOW answers it).
    bool end_window(bool send_now = true);
    bool QUERYCLOSE(EVENT& e) override { return valid_; }
    void MOUSEBUTTONDOWN(MOUSEEVENT& e) override;
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override;
    void FOCUSCHANGE(EVENT& e) override {}
    void AUTOLAYOUT__() override {}
    void HELPREQUEST(HELPREQUESTEVENT& e) override;

private:
    bool modal_set_ = false;
    bool readonly_ = false;
    bool valid_ = true;
    std::uint32_t popup_menu_no_ = 0;
    MenuPtr popup_menu_;
    ArrayPtr keys_ = std::make_shared<Array>();
};
using DtaAbstractPtr = std::shared_ptr<DTAABSTRACT>;

// Whether a control is one of the library's edits (single- or multi-line, or a subclass).
bool is_edit_control(const CONTROL& c);

} // namespace kv
