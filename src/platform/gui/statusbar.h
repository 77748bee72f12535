#pragma once
// The shell's status bar: a message area and the keyboard, memory and time panes.
#include <QPointer>
#include <string>
#include <string_view>

#include "platform/gui/window.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace kv {

class STATUSBAR : public WINDOW {
public:
    STATUSBAR();
    ~STATUSBAR() override;
    const char* class_name() const override { return "STATUSBAR"; }

    void SETMESSAGE(const std::string& text);
    std::string MESSAGE() const { return message_; }
    // The permanent text (the record windows' status text): shown in the
    // message area whenever no passing message covers it.
    std::string permanent_text() const { return permanent_; }
    void permanent_text(const std::string& text);
    // The error text: shown in the message area until the next message
    // replaces it; empty once replaced.
    std::string ERRORTEXT() const { return error_; }
    void ERRORTEXT(const std::string& text);
    // The insert mode as the program last set it. The keyboard pane shows the
    // mode of the edit being typed in, as that edit types: "EINF" (insert) or
    // "ÜBR" (overwrite).
    bool INSERTMODE() const { return insert_mode_; }
    void INSERTMODE(bool on);
    void DISPLAYKEYBOARD();
    void DISPLAYMEMORY();
    void DISPLAYTIME();
    // The passing message the message area shows now (a hint, an error text).
    std::string shown_message() const;
    // Texts of the panes (empty while a pane is off).
    std::string keyboard_text() const;
    std::string memory_text() const;
    std::string time_text() const;
    // Refreshes the panes (the status bar does it every second).
    void refresh();
    QStatusBar* statusbar() const;

private:
    // Shows the hint of the control that has the focus.
    void follow_focus();
    std::string message_, permanent_, error_;
    unsigned long error_presses_ = 0;
    bool insert_mode_ = false;
    QPointer<QLabel> permanent_label_, keyboard_, memory_, time_;
    QPointer<QTimer> timer_;
    QPointer<QObject> mode_watch_;
};
using StatusBarPtr = std::shared_ptr<STATUSBAR>;

// A figure of the system's memory report in KB ("MemTotal"; 0 when the system does not tell).
unsigned long meminfo_kb(std::string_view key);
// Free memory in KB (0 when the system does not tell).
unsigned long free_memory_kb();

} // namespace kv
