#pragma once
// DLGLEGENDE ("Legende: Symbolzuordnung nach Anzahl"): keeps the count
// legends of LEGENDE.DBF, up to ten rows of symbol, count range and size
// under one name and font. "Ende" makes the named legend the current one:
// Setup/LegendeAnzahl of the program INI and the owner's CLEGENDE (when the
// owner has that member).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "maps/legenddialog.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"

namespace kv {

class DLGLEGENDE_FM : public LegendDialog {
public:
    static constexpr int kRows = 10;
    explicit DLGLEGENDE_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGLEGENDE_FM"; }

    COMBOBOX* CMBFONT2() const { return font_.get(); }
    COMBOBOX* COMBOBOX1() const { return symbols_.get(); }
    RADIOBUTTONGROUP* RBGSYMBOL() const { return group_.get(); }
    // Row n = 1 to 10.
    SINGLELINEEDIT* SLESYM(int n) const { return sym_[n - 1].get(); }
    SINGLELINEEDIT* SLEVON(int n) const { return von_[n - 1].get(); }
    SINGLELINEEDIT* SLEBIS(int n) const { return bis_[n - 1].get(); }
    SINGLELINEEDIT* SLEGR(int n) const { return gr_[n - 1].get(); }
    RADIOBUTTON* RDBSYM(int n) const { return radio_[n - 1].get(); }

protected:
    std::shared_ptr<COMBOBOX> font_, symbols_;
    std::shared_ptr<RADIOBUTTONGROUP> group_;
    std::array<std::shared_ptr<SINGLELINEEDIT>, kRows> sym_, von_, bis_, gr_;
    std::array<std::shared_ptr<RADIOBUTTON>, kRows> radio_;
};

class DLGLEGENDE : public DLGLEGENDE_FM {
public:
    explicit DLGLEGENDE(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGLEGENDE"; }

    void LISTBOXSELECT(CONTROLEVENT& e) override;
    void PSHNEU();
    void PSHSPEICHERN();
    void PSHLOESCHEN();
    void PSHZEIT();
    void PSHENDE();

    // The symbol list's entry chosen (1 = "!"), as the list's selection does.
    void choose_symbol(long entry);

    struct Row {
        std::string sym;
        long von = 0, bis = 0, groesse = 0;
        std::string name, font;
    };
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::shared_ptr<LegendServer> open_legends(bool exclusive) override;
    void load(LegendServer& t, const std::string& name) override;
    void show_legend() override;
    void clear_rows() override;
    void write_rows(LegendServer& t, const std::string& name) override;
    void set_symbol_font(const std::string& face);

    std::vector<Row> rows_;
    std::string legend_font_;
};

void register_legend_dialogs();

} // namespace kv
