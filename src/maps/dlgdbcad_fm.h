#pragma once
// The designer form of the three map dialogs: the map control on the left,
// the point group ("GK-R:", "GK-H:"), the sheet group with the overview
// button, the four arrow buttons and the sheet number, and the two buttons
// below. No system menu: the dialogs close only by code.
#include <memory>

#include "platform/cad/dbcad.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/singlelineedit.h"

class QIcon;

namespace kv {

class GROUPBOX;

// The arrow icons of the sheet group, drawn here: a filled arrow head
// pointing the way the button pans.
class ARROWICON {
public:
    explicit ARROWICON(int direction) : direction_(direction) {}
    QIcon icon() const;

private:
    int direction_;  // 0 left, 1 up, 2 right, 3 down
};
class LINKS : public ARROWICON {
public:
    LINKS() : ARROWICON(0) {}
};
class OBEN : public ARROWICON {
public:
    OBEN() : ARROWICON(1) {}
};
class RECHTS : public ARROWICON {
public:
    RECHTS() : ARROWICON(2) {}
};
class UNTEN : public ARROWICON {
public:
    UNTEN() : ARROWICON(3) {}
};

const DIALOGTEMPLATE& dlgdbcad_template();

class DLGDBCAD_FM : public DIALOGWINDOW {
public:
    explicit DLGDBCAD_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGDBCAD_FM"; }

    PUSHBUTTON* pshmtb() const { return pshmtb_.get(); }
    PUSHBUTTON* pshfundpkt() const { return pshfundpkt_.get(); }
    PUSHBUTTON* pshschliessen() const { return pshschliessen_.get(); }
    PUSHBUTTON* pshoben() const { return pshoben_.get(); }
    PUSHBUTTON* pshlinks() const { return pshlinks_.get(); }
    PUSHBUTTON* pshrechts() const { return pshrechts_.get(); }
    PUSHBUTTON* pshunten() const { return pshunten_.get(); }
    SINGLELINEEDIT* slekartennr() const { return slekartennr_.get(); }
    SINGLELINEEDIT* slegk_r() const { return slegk_r_.get(); }
    SINGLELINEEDIT* slegk_h() const { return slegk_h_.get(); }
    GROUPBOX* frm1() const { return frm1_.get(); }
    GROUPBOX* frm2() const { return frm2_.get(); }
    DBCAD* cad() const { return cad_.get(); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<PUSHBUTTON> pshmtb_, pshfundpkt_, pshschliessen_, pshoben_, pshlinks_, pshrechts_, pshunten_;
    std::shared_ptr<SINGLELINEEDIT> slekartennr_, slegk_r_, slegk_h_;
    std::shared_ptr<GROUPBOX> frm1_, frm2_;
    std::shared_ptr<DBCAD> cad_;
};

} // namespace kv
