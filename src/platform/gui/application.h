#pragma once
// The application object and the message loop. EXEC runs until QUIT (the
// shell window quits when it closes); modal windows run nested loops that
// end cleanly when the program quits.
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "platform/gui/eventloop.h"
#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"

namespace kv {

class APPLICATION : public Object {
public:
    APPLICATION();
    ~APPLICATION() override;
    const char* class_name() const override { return "APPLICATION"; }

    // The application object that exists, or null.
    static APPLICATION* current();

    // The program's start method (the runtime calls it once).
    virtual void START() {}
    // Runs the message loop until QUIT.
    void EXEC();
    // Ends the message loop and every modal loop inside it.
    void QUIT();
    bool running() const { return running_; }

private:
    bool running_ = false;
};

} // namespace kv
