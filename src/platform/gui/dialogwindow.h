#pragma once
// The dialog window: modal (SHOW returns after the dialog has ended and
// the window is closed) or modeless. Esc and Enter become the Cancel and OK
// commands; a push button's click calls the dialog's method of the
// button's name.
#include <QDialog>
#include <QPointer>
#include <functional>

#include "platform/gui/window.h"

namespace kv {

class PUSHBUTTON;

class DIALOGWINDOW : public WINDOW {
public:
    // owner: a window, the application object or nothing; resource: the
    // template name (kept as the dialog's name); modal: SHOW runs a nested loop.
    DIALOGWINDOW(ObjectPtr owner = nullptr, const std::string& resource = {}, bool modal = false);
    const char* class_name() const override { return "DIALOGWINDOW"; }

    // Modal: shows, waits until ENDDIALOG (or the program quits) and returns
    // with the window closed. Modeless: shows and returns.
    void SHOW(int state = SHOWNORMAL) override;
    // Ends the dialog with a result; the window closes.
    virtual void ENDDIALOG(long result = 0);
    long RESULT() const { return result_; }
    bool ISMODAL() const { return modal_; }
    const std::string& resource_name() const { return resource_; }

    long DISPATCH(EVENT& e) override;

    // The key-handling flag. On (the default): Return presses the default
    // button (or sends IDOK) and Escape sends IDCANCEL before the focused
    // control sees them, unless the control keeps them (WM_GETDLGCODE).
    // Off: Return goes to the focused control.
    bool KEYHANDLING() const { return key_handling_; }
    void KEYHANDLING(bool on) { key_handling_ = on; }
    bool dialog_key(QKeyEvent* ke) override;

    // The hook a subclass fills in to take over its window at the end of its
    // construction; the library calls it once, at the latest before the first SHOW.
    virtual void OVERRIDE() {}
    // Ends a subclass's construction: runs OVERRIDE once.
    void finish_construction();

    // Sets the client size from dialog units of the template font.
    void set_template_size(int width_du, int height_du);
    // A template rectangle (dialog units, top-left origin) as ORIGIN and SIZE in this dialog.
    std::pair<POINT, DIMENSION> template_rect(int x, int y, int w, int h) const;
    // Without a close box (title bar only).
    void set_close_box(bool on);
    PUSHBUTTON* default_button() const;
    QDialog* dialog() const { return qobject_cast<QDialog*>(HANDLE()); }

    // Test seam: called once a modal dialog runs its loop (with the dialog).
    using ModalHook = std::function<void(DIALOGWINDOW&)>;
    static void set_modal_hook(ModalHook hook);

    // The controls' surface: the dialog, or the form inside its scroll area
    // when the screen is smaller than the dialog.
    QWidget* canvas() const override;

protected:
    bool keys_are_commands() const override { return true; }
    void on_closed() override;
    long result_ = 0;

private:
    // At the first show: grown to its controls, kept within the screen; a
    // screen too small gets the controls into a scroll area.
    void fit_first_size();
    QPointer<QWidget> form_;
    bool sized_ = false;
    std::string resource_;
    bool modal_;
    bool ended_ = false;
    bool running_ = false;
    bool key_handling_ = true;
    bool overridden_ = false;
};
using DialogWindowPtr = std::shared_ptr<DIALOGWINDOW>;

} // namespace kv
