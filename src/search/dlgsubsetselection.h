#pragma once
// The two-list chooser: the user divides entries {display text, return
// value} between a source and a target list by moving the marked or the
// double-clicked ones. Modal; the caller reads both tables back after OK.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/dialogwindow.h"
#include "platform/gui/radiobuttongroup.h"
#include "search/xlistbox.h"

namespace kv {

// Designer class of the chooser: the controls 100 to 113.
class DLGSUBSETSELECTION_FM : public DIALOGWINDOW {
public:
    explicit DLGSUBSETSELECTION_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSUBSETSELECTION_FM"; }

    GROUPBOX* GBSOURCE() const { return gbsource_.get(); }
    GROUPBOX* GBTARGET() const { return gbtarget_.get(); }
    FIXEDTEXT* FTSOURCESELECTIONS() const { return ftsource_.get(); }
    FIXEDTEXT* FTTARGETSELECTIONS() const { return fttarget_.get(); }
    XLISTBOX* LBSOURCE() const { return lbsource_.get(); }
    XLISTBOX* LBTARGET() const { return lbtarget_.get(); }
    PUSHBUTTON* button(const std::string& name) const;

private:
    std::shared_ptr<GROUPBOX> gbsource_, gbtarget_;
    std::shared_ptr<FIXEDTEXT> ftsource_, fttarget_;
    std::shared_ptr<XLISTBOX> lbsource_, lbtarget_;
    std::vector<std::shared_ptr<PUSHBUTTON>> buttons_;
};

class DLGSUBSETSELECTION : public DLGSUBSETSELECTION_FM {
public:
    explicit DLGSUBSETSELECTION(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSUBSETSELECTION"; }

    void SOURCECAPTION(const std::string& text);
    void TARGETCAPTION(const std::string& text);
    const Array& SOURCELOOKUPTABLE() const { return source_; }
    void SOURCELOOKUPTABLE(const Array& table);
    const Array& TARGETLOOKUPTABLE() const { return target_; }
    // Also takes the target's entries out of the source table.
    void TARGETLOOKUPTABLE(const Array& table);

    void BOK() { ENDDIALOG(1); }
    void BSOURCE2TARGET() { MOVESELECTIONS(1, 2); }
    void BTARGET2SOURCE() { MOVESELECTIONS(2, 2); }
    void BSOURCESELECTALL() { mark_all(true, true); }
    void BSOURCEDESELECTALL() { mark_all(true, false); }
    void BTARGETSELECTALL() { mark_all(false, true); }
    void BTARGETDESELECTALL() { mark_all(false, false); }
    // direction 1 source to target, 2 target to source; kind 1 the
    // double-clicked entry, 2 the marked ones.
    void MOVESELECTIONS(int direction, int kind);
    // The move and mark buttons after the lists' marks.
    void SETBUTTONS();

    void SHOW(int state = SHOWNORMAL) override;
    long DISPATCH(EVENT& e) override;
    void LISTBOXCLICK(CONTROLEVENT& e) override;
    void HELPREQUEST(HELPREQUESTEVENT& e) override;

private:
    void mark_all(bool source, bool on);
    void show_counts();
    Array source_, target_;
};

// Both classes and their members by name; the chooser is created with its owner.
void register_subset_selection_classes();

} // namespace kv
