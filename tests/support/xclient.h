#pragma once
// Another program on a test's X display: a window of its own on a
// connection of its own, run by a thread, that takes the keyboard when
// told (as the user's click into it gives it) and notes where the keyboard
// went while it should have held it, and every request a program sent the
// window manager to activate one of its windows meanwhile.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

class XClient {
public:
    // Maps a window with that title on the display (":N") and waits until it is shown.
    XClient(const std::string& display, const std::string& title);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Takes the keyboard and waits until the server gave it; the notes
    // below start anew.
    bool take_keyboard();
    // The windows the keyboard went to since the last take ("0x... "title"",
    // "(dialog)" after a window that stands over another), once every event
    // the server sent so far has been read.
    std::vector<std::string> losses();
    // The activation requests for other windows since the last take.
    std::vector<std::string> requests();
    // Whether the server gives it the keyboard now.
    bool holds_keyboard();
    // Waits until the server no longer gives it the keyboard (the user's
    // click into another window took it); false when not within the bound.
    bool wait_for_keyboard_gone();
    // Waits until the keyboard is at a window of one of those titles (or
    // inside it); false when it is not within the bound.
    bool wait_for_keyboard(const std::vector<std::string>& titles);
    // Moves the pointer to a point of the screen, as the user's mouse does
    // (the windows it crosses hear of it).
    void move_pointer(int x, int y);
    // Waits until a window of that title is shown (a program's box or
    // dialog), or with shown false until none is; false when that does not
    // come within the bound.
    bool wait_for_window(const std::string& title, bool shown = true);
    // Waits until the window manager has done all it was asked before now
    // (a new window taken on, the keyboard given to it or not): a request
    // it answers goes round through it. True at once without one; false
    // when it does not answer within the bound.
    bool wait_for_window_manager();
    // Waits until the program of the shown window of that title has read
    // all that came to it before now (it answers a ping, after what it does
    // on the events before it); false when it does not within the bound.
    bool wait_for_program(const std::string& title);
    // The user selects that text in the window: it becomes the X selection
    // (PRIMARY), which the window hands out as text to whoever asks.
    void own_selection(const std::string& text);
    // The user copies that text in the window (Ctrl+C): it becomes the
    // clipboard (CLIPBOARD), which Ctrl+V and Shift+Insert paste.
    void own_clipboard(const std::string& text);
    // The user drags that text out of the window and lets it go at a point
    // of the screen (root coordinates), by the XDND protocol: true when the
    // window there took the drop, false when it refused it or none answered.
    bool drop_text(const std::string& text, int x, int y);
    // The user drags the window over a point of the screen (root
    // coordinates), on top of what lies there, and waits until the server
    // shows it there; false when it does not within the bound.
    bool cover(int x, int y);
    // Where the pointer stands on the screen.
    void pointer(int& x, int& y);
    // What the user does with such a window: a click into its middle, then
    // a key (an X key name: "Return"), through the X server.
    bool click_window(const std::string& title);
    void press_key(const std::string& key);

private:
    // Runs f on the client's thread (which owns the connection) and waits for it.
    void call(std::function<void()> f);
    void run();
    void read_events();

    std::string title_, error_;
    struct State;
    State* x_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    bool stop_ = false;
    std::vector<std::string> losses_, requests_;
    long pings_ = 0, answered_ = 0;
    std::string selection_, clipboard_, dragged_;
    // The answers of a drop target: 0 none yet, 1 yes, 2 no.
    int drop_status_ = 0, drop_finished_ = 0;
};

} // namespace kvtest
