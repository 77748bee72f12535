#pragma once
// The designer form of the map-evaluation window: the map control on the
// left and, on the right, the map choice, the species field, the legend
// button, the symbol size with its spinner, the evaluation buttons, the
// print group with the scaling spinner and the quadrant boxes, and
// "Schliessen". No system menu: the window closes only through "Schliessen".
#include <array>
#include <memory>
#include <vector>

#include "platform/cad/dbcad.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/spinner.h"

namespace kv {

const DIALOGTEMPLATE& dlgdbcaus_template();

class DLGDBCAUS_FM : public DIALOGWINDOW {
public:
    explicit DLGDBCAUS_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGDBCAUS_FM"; }

    DBCAD* cad() const { return cad_.get(); }
    PUSHBUTTON* PSHMTB_CONTROL() const { return button(100); }
    PUSHBUTTON* PSHLDKARTE_CONTROL() const { return button(101); }
    PUSHBUTTON* PSHFUNDPKT_CONTROL() const { return button(102); }
    PUSHBUTTON* PSHSCHLIESSEN_CONTROL() const { return button(103); }
    PUSHBUTTON* PSHAUSSCHNITT_CONTROL() const { return button(104); }
    PUSHBUTTON* PSHGESKART_CONTROL() const { return button(105); }
    PUSHBUTTON* PSHDRUCKMTBQ_CONTROL() const { return button(109); }
    PUSHBUTTON* PSHKARTGESDATEI_CONTROL() const { return button(121); }
    PUSHBUTTON* PSHLEGENDE_CONTROL() const { return button(123); }
    PUSHBUTTON* PSHQUADRAUSW_CONTROL() const { return button(124); }
    PUSHBUTTON* PSHTAB_CONTROL() const { return button(125); }
    SINGLELINEEDIT* SLEART() const { return sleart_.get(); }
    SINGLELINEEDIT* SLESYMGR() const { return slesymgr_.get(); }
    SINGLELINEEDIT* SLEVFAKTOR() const { return slevfaktor_.get(); }
    VERTICALSPINNER* VSPSYMGR() const { return vspsymgr_.get(); }
    VERTICALSPINNER* VSPVFAKTOR() const { return vspvfaktor_.get(); }
    // n = 1 to 4.
    CHECKBOX* CKBQ(int n) const { return ckbq_[static_cast<std::size_t>(n - 1)].get(); }

protected:
    PUSHBUTTON* button(unsigned id) const;

    std::vector<ControlPtr> all_;
    std::shared_ptr<SINGLELINEEDIT> sleart_, slesymgr_, slevfaktor_;
    std::shared_ptr<VERTICALSPINNER> vspsymgr_, vspvfaktor_;
    std::array<std::shared_ptr<CHECKBOX>, 4> ckbq_;
    std::shared_ptr<DBCAD> cad_;
};

} // namespace kv
