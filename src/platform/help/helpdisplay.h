#pragma once
// The help display: our stand-in for the WinHelp window over "korvan.hlp".
// Each topic is one static German HTML page in the help folder installed with
// the program, found by name without regard to case; an empty or unknown
// topic shows "Contens". Pages are shown in a QTextBrowser that runs no
// scripts, starts nothing and opens no link that leaves the help folder; its
// window opens centred over the window that asked, has back and forward and
// closes by Escape.
// With KORVAN_HELPLOG=<file>, every SHOW appends its topic as asked, one line.
#include <QPointer>
#include <QRect>
#include <QTextBrowser>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"


namespace kv {

class HELPDISPLAY : public Object {
public:
    explicit HELPDISPLAY(const std::string& file = "korvan.hlp");
    ~HELPDISPLAY() override;
    const char* class_name() const override { return "HELPDISPLAY"; }

    // Shows a topic's page (the contents page when there is none of that name).
    void SHOW(const std::string& topic);
    // Closes the help window; SHOW opens it again.
    void DESTROY() override;

    const std::string& file() const { return file_; }
    // The page file shown last (empty before the first SHOW).
    const std::filesystem::path& current_page() const { return page_; }
    QTextBrowser* browser() const { return browser_.data(); }
    // The help window (the browser with its back and forward buttons).
    QWidget* window() const { return window_.data(); }
    // The window the help window last opened over, in screen coordinates
    // (empty when none asked).
    QRect asked_over() const { return asked_over_; }
    // The page before and after the current one in the window's history.
    void back();
    void forward();
    // Follows a link as a click on it would (nothing for a link out of the help folder).
    void follow(const std::string& link);

    // The page file a topic shows: its own page by name without regard to
    // case, else the contents page "Contens".
    static std::filesystem::path page_for(const std::string& topic);

    // The folder of the topic pages: the one set for tests, else "help"
    // beside the program, one folder up, or share/korvan/help.
    static std::filesystem::path help_folder();
    static void set_help_folder(const std::filesystem::path& folder);

private:
    void open(const std::filesystem::path& page);
    std::string file_;
    std::filesystem::path page_;
    QPointer<QTextBrowser> browser_;
    QPointer<QWidget> window_;
    QRect asked_over_;
};
using HelpDisplayPtr = std::shared_ptr<HELPDISPLAY>;

// Every topic the program asks for, each with its own page in the help folder.
const std::vector<std::string>& help_topics();

// Registers HELPDISPLAY by name (the shell creates it from the class name).
void register_help_classes();
// The "help" step of scripted runs (with the classes).
void register_help_steps();

} // namespace kv
