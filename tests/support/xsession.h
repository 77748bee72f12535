#pragma once
// An X display of a test's own: Xvfb on a free display number, with or
// without a window manager (openbox), ended with the object. The program
// runs on it with real input (KORVAN_REALINPUT=1), as on a user's desktop.
#include <filesystem>
#include <map>
#include <string>

#include "support/tempdir.h"

namespace kvtest {

class XSession {
public:
    // with_wm: a window manager as on a desktop; without, windows are placed
    // and activated by the program alone.
    explicit XSession(bool with_wm);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // ":N"
    const std::string& display() const { return display_; }

private:
    TempDir dir_;
    std::string display_, error_;
    int server_pid_ = -1, wm_pid_ = -1;
};

// Whether this machine can give such a run (Xvfb and openbox are installed).
bool xsession_possible();

} // namespace kvtest
