#pragma once
// DLGLEGDAT ("Legende: Zeitzuordnung"): keeps the date legends of
// LEGDATUM.DBF, up to five rows of date range and colour under one name.
// "Ende" makes the named legend the current one: Setup/LegendeDatum of the
// program INI and CLEGDATUM of the evaluation window (when it has that member).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/sledate.h"
#include "maps/legenddialog.h"

namespace kv {

class DLGLEGDAT_FM : public LegendDialog {
public:
    static constexpr int kRows = 5;
    explicit DLGLEGDAT_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGLEGDAT_FM"; }

    // Row n = 1 to 5.
    SLEDATE* SLEDVON(int n) const { return von_[n - 1].get(); }
    SLEDATE* SLEDBIS(int n) const { return bis_[n - 1].get(); }
    COMBOBOX* CMBFA(int n) const { return farbe_[n - 1].get(); }

protected:
    std::array<std::shared_ptr<SLEDATE>, kRows> von_, bis_;
    std::array<std::shared_ptr<COMBOBOX>, kRows> farbe_;
};

class DLGLEGDAT : public DLGLEGDAT_FM {
public:
    // owner: the count-legend editor; evaluation: the window that takes CLEGDATUM.
    DLGLEGDAT(ObjectPtr owner, ObjectPtr evaluation);
    const char* class_name() const override { return "DLGLEGDAT"; }

    void LISTBOXSELECT(CONTROLEVENT& e) override;
    void EDITFOCUSCHANGE(CONTROLEVENT& e) override;
    // The empty mask and real calendar dates pass; anything else beeps and takes the focus back.
    bool DATUMVALID(SLEDATE& field);
    void PSHNEU();
    void PSHSPEICHERN();
    void PSHLOESCHEN();
    void PSHENDE();
    void ENDDIALOG(long result = 0) override;

    struct Row {
        std::string von, bis;   // "dd.mm.yyyy" or empty
        long farbe = 15;
        std::string name;
    };

private:
    std::shared_ptr<LegendServer> open_legends(bool exclusive) override;
    void load(LegendServer& t, const std::string& name) override;
    void show_legend() override;
    void clear_rows() override;
    void write_rows(LegendServer& t, const std::string& name) override;

    std::vector<Row> rows_;
    std::weak_ptr<Object> evaluation_;
};

void register_legend_date_dialogs();

} // namespace kv
