#pragma once
// The application object: start-up, message loop and shut-down.
#include <filesystem>
#include <string>

#include "core/inifile.h"
#include "core/programdirs.h"
#include "core/singleinstance.h"
#include "platform/gui/application.h"
#include "platform/gui/shellwindow.h"

namespace kv {

class APP : public APPLICATION {
public:
    const char* class_name() const override { return "APP"; }
    // Runs the program: single-instance test, conventions, configuration,
    // reference-table check, shell and message loop, clean-up.
    void START() override;
    // Exit code for the process once START has returned.
    int exit_code() const { return exit_code_; }
    // The shell window while the message loop runs (null otherwise).
    const std::shared_ptr<SHELLWINDOW>& shell() const { return shell_; }

private:
    SingleInstanceLock instance_lock_;
    int exit_code_ = 0;
    // A signal or the session's end asked the program to end.
    bool ended_outside_ = false;
    std::shared_ptr<SHELLWINDOW> shell_;
};

// The application icon: the icon resource "APPICO".
class APPICO : public ICON {
public:
    APPICO() : ICON("APPICO") {}
    const char* class_name() const override { return "APPICO"; }
};

// The strip the records keep their coordinates in: key "Meridianstreifen" of
// section "Setup", 1 to 6; missing or anything else gives 3.
int home_strip_setting(const INIFILE& ini);
// Hands that strip to the coordinate transformation (its target strip 0).
void apply_home_strip(const INIFILE& ini);

// A start step found that the program cannot work (and said so in its box):
// the program ends before its message loop.
void refuse_start();

// Makes the data directory the default folder, then checks the reference tables.
bool SETUP();
// True when all eight reference tables exist; one box per missing table;
// always stores REFLIST.
bool REFERENZTEST();

} // namespace kv
