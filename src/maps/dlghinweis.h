#pragma once
// DLGHINWEIS: the small modeless notice the map evaluation shows while it
// works ("Bitte warten!"): one centred line under the caption
// "Kartenanzeige" or the one given.
#include <memory>
#include <string>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"

namespace kv {

class DLGHINWEIS_FM : public DIALOGWINDOW {
public:
    explicit DLGHINWEIS_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGHINWEIS_FM"; }
    FIXEDTEXT* text_control() const { return text_.get(); }

protected:
    std::vector<ControlPtr> all_;
    std::shared_ptr<FIXEDTEXT> text_;
};

class DLGHINWEIS : public DLGHINWEIS_FM {
public:
    // An empty caption keeps "Kartenanzeige".
    DLGHINWEIS(ObjectPtr owner, const std::string& text, const std::string& caption = {});
    const char* class_name() const override { return "DLGHINWEIS"; }
    // Shows the notice and paints it at once, before the caller's long work.
    void SHOW(int state = SHOWNORMAL) override;
};

} // namespace kv
