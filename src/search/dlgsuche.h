#pragma once
// The simple search "Suche": a modeless dialog beside the record windows.
// It seeks the text in the table of the shell's current window (entry
// form, table view, address or literature window) along the chosen order,
// and switches that window's order when another one is chosen. For the
// species order the text is first turned into a short code through the
// group's species list (with the species picker when it is not found).
#include <memory>
#include <string>

#include "controls/slestandard.h"
#include "core/dlgwindow.h"
#include "platform/gui/control.h"

namespace kv {

class DBSERVER;

// Designer class: the controls 100 to 105, caption "Suche".
class DLGSUCHE_FM : public DLGWINDOW {
public:
    explicit DLGSUCHE_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSUCHE_FM"; }

    FIXEDTEXT* TXTSUCHE() const { return txtsuche_.get(); }
    SLESTANDARD* SLESUCHE() const { return slesuche_.get(); }
    FIXEDTEXT* TXTINDEX() const { return txtindex_.get(); }
    COMBOBOX* CMBINDEX() const { return cmbindex_.get(); }
    PUSHBUTTON* PSHSUCHEN_BUTTON() const { return pshsuchen_.get(); }
    PUSHBUTTON* PSHCANCEL_BUTTON() const { return pshcancel_.get(); }

private:
    std::shared_ptr<FIXEDTEXT> txtsuche_, txtindex_;
    std::shared_ptr<SLESTANDARD> slesuche_;
    std::shared_ptr<COMBOBOX> cmbindex_;
    std::shared_ptr<PUSHBUTTON> pshsuchen_, pshcancel_;
};

class DLGSUCHE : public DLGSUCHE_FM {
public:
    // owner: the shell.
    explicit DLGSUCHE(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSUCHE"; }

    // The order list {caption, order name} of the current window; only an array is taken.
    const Array& INDEXARRAY() const { return orders_; }
    void INDEXARRAY(const Usual& orders);
    long INDEXNO() const { return indexno_; }
    // A number outside the order list is ignored.
    void INDEXNO(const Usual& no);
    std::string SUCHE() const;
    void SUCHE(const std::string& text);

    void ENABLECONTROLS(bool enable = true);
    void DISABLECONTROLS() { ENABLECONTROLS(false); }

    void PSHSUCHEN();
    void PSHCANCEL() { ENDDIALOG(0); }
    bool ARTCHECK();
    // Tells the shell to forget the dialog, then closes it.
    void ENDDIALOG(long result = 0) override;

    void LISTBOXSELECT(CONTROLEVENT& e) override;
    void EDITFOCUSCHANGE(CONTROLEVENT& e) override;

protected:
    // The close box and every other end of the window.
    void on_closed() override;

private:
    // The current window when it is one of the four record windows, else null.
    ObjectPtr record_window() const;
    // The table the search works on in that window.
    std::shared_ptr<DBSERVER> table_of(Object& window) const;
    // FALSE while the window keeps a change it could not store (a box said why).
    static bool settled(Object& window);
    // The order name of the chosen entry, empty when the number is outside the list.
    std::string order_name() const;
    void tell_shell_closed();

    Array orders_;
    long indexno_ = 1;
    bool checking_ = false;
    bool forgotten_ = false;
};

// DLGSUCHE_FM and DLGSUCHE by name; DLGSUCHE is created with its owner.
void register_simple_search_classes();

} // namespace kv
