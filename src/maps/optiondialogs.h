#pragma once
// The small modal choice dialogs of the map evaluation and the meridian
// conversion. Each asks one thing and, on "OK", writes it into its owner
// by the owner's accessor name (CMODUS, CQUADR, NFARBE, NSTREIFEN) or keeps
// it for the caller. The close box and Escape end them without writing.
//
//   | dialog          | caption                          | writes on OK               |
//   | DLGAUSMOD       | "Auswertungsmodus"               | owner CMODUS "AN"/"AD"     |
//   | DLGAUSQUADR     | "Auswertungsmodus"               | owner CQUADR, NFARBE       |
//   | DLGSYMFARBE     | "Symbolfarbe"                    | owner NFARBE               |
//   | DLGLISTKARTE    | "Kartenauswahl"                  | its CAUSWERT               |
//   | DLGKARTFORMAT   | "Einstellung des Kartenformats"  | its CUEBER, CKARTFORMAT    |
//   | DLGMERIDIAN     | "Koordinatenkonvertierung"       | owner NSTREIFEN 0/3/4      |
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "maps/legenddialog.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"

namespace kv {

// The colour list of the choices: text and the map control's colour number, in list order.
const std::vector<std::pair<std::string, long>>& map_colour_list();

// What the six designer forms share: built from their template, "OK" the
// default button, Escape as the close box.
class OptionDialogForm : public DIALOGWINDOW {
public:
    OptionDialogForm(ObjectPtr owner, const DIALOGTEMPLATE& t, const std::string& caption);
    long DISPATCH(EVENT& e) override;

    PUSHBUTTON* PSHOK_CONTROL() const { return ok_.get(); }

protected:
    template <class T> std::shared_ptr<T> item(unsigned id) const { return built_as<T>(all_, id); }
    // Fills a radio group with its buttons and values (the designer's values
    // replaced), none pressed.
    void fill_group(RADIOBUTTONGROUP* group, const std::vector<std::pair<RADIOBUTTON*, Usual>>& rows);
    // Fills a drop-down list with the colour list, the first entry chosen.
    static void fill_colours(COMBOBOX* box);
    // The chosen colour entry's number; 0 with none.
    static long chosen_colour(COMBOBOX* box);

    std::vector<ControlPtr> all_;
    std::shared_ptr<PUSHBUTTON> ok_;
};

class DLGAUSMOD_FM : public OptionDialogForm {
public:
    explicit DLGAUSMOD_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGAUSMOD_FM"; }
    RADIOBUTTONGROUP* RBGMODUS() const { return group_.get(); }
    RADIOBUTTON* RDBANZAHL() const { return anzahl_.get(); }
    RADIOBUTTON* RDBANZAHLDAT() const { return anzahldat_.get(); }

protected:
    std::shared_ptr<RADIOBUTTONGROUP> group_;
    std::shared_ptr<RADIOBUTTON> anzahl_, anzahldat_;
};

class DLGAUSMOD : public DLGAUSMOD_FM {
public:
    explicit DLGAUSMOD(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGAUSMOD"; }
    void PSHOK();
};

class DLGAUSQUADR_FM : public OptionDialogForm {
public:
    explicit DLGAUSQUADR_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGAUSQUADR_FM"; }
    RADIOBUTTONGROUP* RBGQUADR() const { return group_.get(); }
    RADIOBUTTON* RDBMTB() const { return mtb_.get(); }
    RADIOBUTTON* RDBMTBQ() const { return mtbq_.get(); }
    RADIOBUTTON* RDBMTBQ4() const { return mtbq4_.get(); }
    COMBOBOX* CMBFA1() const { return colour_.get(); }

protected:
    std::shared_ptr<RADIOBUTTONGROUP> group_;
    std::shared_ptr<RADIOBUTTON> mtb_, mtbq_, mtbq4_;
    std::shared_ptr<COMBOBOX> colour_;
};

class DLGAUSQUADR : public DLGAUSQUADR_FM {
public:
    explicit DLGAUSQUADR(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGAUSQUADR"; }
    void PSHOK();
};

class DLGSYMFARBE_FM : public OptionDialogForm {
public:
    explicit DLGSYMFARBE_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSYMFARBE_FM"; }
    COMBOBOX* CMBFA1() const { return colour_.get(); }

protected:
    std::shared_ptr<COMBOBOX> colour_;
};

class DLGSYMFARBE : public DLGSYMFARBE_FM {
public:
    explicit DLGSYMFARBE(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGSYMFARBE"; }
    void PSHOK();
};

class DLGLISTKARTE_FM : public OptionDialogForm {
public:
    explicit DLGLISTKARTE_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGLISTKARTE_FM"; }
    LISTBOX* LSTKARTE() const { return list_.get(); }

protected:
    std::shared_ptr<LISTBOX> list_;
};

class DLGLISTKARTE : public DLGLISTKARTE_FM {
public:
    // Made without an owner window: the list of the map layout file's section "Karten".
    DLGLISTKARTE();
    const char* class_name() const override { return "DLGLISTKARTE"; }
    void PSHOK();
    const std::string& CAUSWERT() const { return causwert_; }

private:
    std::string causwert_;
};

class DLGKARTFORMAT_FM : public OptionDialogForm {
public:
    explicit DLGKARTFORMAT_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGKARTFORMAT_FM"; }
    SINGLELINEEDIT* SLEUEBER() const { return ueber_.get(); }
    RADIOBUTTONGROUP* RBGKARTFORMAT() const { return group_.get(); }
    RADIOBUTTON* RDBA3() const { return a3_.get(); }
    RADIOBUTTON* RDBA4() const { return a4_.get(); }
    PUSHBUTTON* PSHABBRECHEN_CONTROL() const { return cancel_.get(); }

protected:
    std::shared_ptr<SINGLELINEEDIT> ueber_;
    std::shared_ptr<RADIOBUTTONGROUP> group_;
    std::shared_ptr<RADIOBUTTON> a3_, a4_;
    std::shared_ptr<PUSHBUTTON> cancel_;
};

class DLGKARTFORMAT : public DLGKARTFORMAT_FM {
public:
    explicit DLGKARTFORMAT(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGKARTFORMAT"; }
    void PSHOK();
    void PSHABBRECHEN();
    long DISPATCH(EVENT& e) override;
    const std::string& CUEBER() const { return cueber_; }
    const std::string& CKARTFORMAT() const { return ckartformat_; }

private:
    std::string cueber_, ckartformat_;
};

class DLGMERIDIAN_FM : public OptionDialogForm {
public:
    explicit DLGMERIDIAN_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGMERIDIAN_FM"; }
    RADIOBUTTONGROUP* RBGSTREIFEN() const { return group_.get(); }
    RADIOBUTTON* RDBORIGINAL() const { return original_.get(); }
    RADIOBUTTON* RDBDREI() const { return drei_.get(); }
    RADIOBUTTON* RDBVIER() const { return vier_.get(); }

protected:
    std::shared_ptr<RADIOBUTTONGROUP> group_;
    std::shared_ptr<RADIOBUTTON> original_, drei_, vier_;
};

class DLGMERIDIAN : public DLGMERIDIAN_FM {
public:
    explicit DLGMERIDIAN(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGMERIDIAN"; }
    void PSHOK();
};

// Makes the six dialogs known by name with their button methods and accessors (once).
void register_option_dialogs();

} // namespace kv
