#pragma once
// The complex search "Komplexe Suche": up to 27 criteria, each of which can
// be negated, and a coordinate window picked on a map. The record test
// (datensuche.h) reads the criteria by name; the search run, the result
// browse and the copy dialog are reached by name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/appdialogwindow.h"
#include "platform/gui/control.h"

namespace kv {

class SLESTANDARD;
class SLEMASKE;
class SLEDATE;

// Designer class: the controls 100 to 193 of the template in id order (the tab order).
class DLGKOMPLEX_FM : public APPDIALOGWINDOW {
public:
    explicit DLGKOMPLEX_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGKOMPLEX_FM"; }

    CONTROL* control(const std::string& name) const { return control_by_name(name); }
    // The 34 edits: the 20 text and 6 numeric criteria, the 6 operators and the 2 dates.
    const std::vector<CONTROL*>& edits() const { return edits_; }

protected:
    std::vector<ControlPtr> all_;
    std::vector<CONTROL*> edits_;
};

class DLGKOMPLEX : public DLGKOMPLEX_FM {
public:
    // owner: the shell.
    explicit DLGKOMPLEX(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGKOMPLEX"; }

    // ---- criteria by name: an edit's value, an operator's or a date's text, a box's tick
    Usual criterion(const std::string& name) const;
    // Every edit back to its prefill (the operators with their mask).
    void RESETCRITERIA();

    // ---- members
    uint32_t NLOGK_R() const { return nlogk_r_; }
    uint32_t NLOGK_H() const { return nlogk_h_; }
    uint32_t NRUGK_R() const { return nrugk_r_; }
    uint32_t NRUGK_H() const { return nrugk_h_; }
    void NLOGK_R(const Usual& v) { nlogk_r_ = corner(v); }
    void NLOGK_H(const Usual& v) { nlogk_h_ = corner(v); }
    void NRUGK_R(const Usual& v) { nrugk_r_ = corner(v); }
    void NRUGK_H(const Usual& v) { nrugk_h_ = corner(v); }
    int32_t NZAEHLER() const { return nzaehler_; }
    void NZAEHLER(const Usual& v) { nzaehler_ = static_cast<int32_t>(v.integer()); }
    bool READONLY() const { return readonly_; }
    void READONLY(bool on) { readonly_ = on; }
    bool EDIT() const { return edit_; }
    void EDIT(bool on) { edit_ = on; }
    // Set by "Koordinatenfenster" until the end of the next search run.
    bool coordinate_window() const { return coordinate_window_; }
    void coordinate_window(bool on) { coordinate_window_ = on; }
    // The find table of the last result set (empty before the first search).
    const std::string& result_path() const { return result_path_; }
    void result_path(const std::string& path) { result_path_ = path; }

    // ---- behaviour
    bool ARTCHECK();
    void EDITFOCUSCHANGE(CONTROLEVENT& e) override;
    void PSHFLAECHE();
    void PSHSUCHE();
    // The search run for the groups L, F and S, and for birds with their nest cards.
    void SUCHEWIRBEL();
    void SUCHEVOGEL();
    // TRUE while a search run goes: the dialog refuses to close.
    bool searching() const { return searching_; }
    bool QUERYCLOSE(EVENT& e) override;
    void PSHERGEBNIS();
    // The result browse over the last result set; nothing while there is none.
    void DLGSERGEBNIS();
    void PSHKOPIE();
    void PSHABBRECHEN();
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    // Escape closes the window as its close box does.
    long DISPATCH(EVENT& e) override;

private:
    static uint32_t corner(const Usual& v);
    // The shell's open entry form, or null.
    ObjectPtr entry_form() const;
    // Ends a map dialog the shell holds in a slot when it is of that class.
    void end_held(const char* slot, const char* cls);
    void search_run(const std::string& group);
    // FALSE after saying that a date edit holds no date; the keyboard is then back in it.
    bool dates_readable();
    // The buttons and the rectangle dialog off while a run goes, on again after it.
    void searching(bool on);

    uint32_t nlogk_r_ = 0, nlogk_h_ = 0, nrugk_r_ = 0, nrugk_h_ = 0;
    int32_t nzaehler_ = 0;
    bool readonly_ = true;
    bool edit_ = true;
    bool coordinate_window_ = false;
    std::string result_path_;
    bool checking_ = false;
    bool searching_ = false;
    std::vector<CONTROL*> disabled_;
};

// DLGKOMPLEX_FM and DLGKOMPLEX by name; DLGKOMPLEX is created with its owner.
void register_complex_search_classes();

} // namespace kv
