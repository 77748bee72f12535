#pragma once
// Event records with the library's (Windows) message numbers and parameters.
// The layer synthesises them from Qt events and hands them to the window's
// DISPATCH; tests can build them directly and feed them to DISPATCH.
#include <string>

#include "platform/gui/geometry.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/usual.h"

namespace kv {

class WINDOW;
class CONTROL;
class MENU;

// Message numbers.
inline constexpr unsigned WM_MOVE = 3, WM_SIZE = 5, WM_ACTIVATE = 6, WM_SETFOCUS = 7, WM_KILLFOCUS = 8,
                          WM_PAINT = 15, WM_CLOSE = 16, WM_NEXTDLGCTL = 40, WM_HELP = 83, WM_KEYDOWN = 256,
                          WM_KEYUP = 257, WM_CHAR = 258, WM_SYSKEYDOWN = 260, WM_GETDLGCODE = 135, WM_COMMAND = 273, WM_SYSCOMMAND = 274, WM_INITMENU = 278,
                          WM_INITMENUPOPUP = 279, WM_MENUSELECT = 287, WM_LBUTTONDOWN = 513,
                          WM_LBUTTONDBLCLK = 515, WM_RBUTTONDOWN = 516;
// Command ids and notification codes.
inline constexpr unsigned IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
inline constexpr unsigned BN_CLICKED = 0, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, CBN_SELCHANGE = 1,
                          EN_SETFOCUS = 256, EN_KILLFOCUS = 512, EN_CHANGE = 768;
inline constexpr unsigned SC_CLOSE = 0xF060, SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050;
// Virtual key codes the windows of this program use.
inline constexpr unsigned VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
                          VK_ESCAPE = 27, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37,
                          VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 112,
                          VK_F2 = 113, VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F11 = 122,
                          VK_F12 = 123;
// Answers to WM_GETDLGCODE: which keys a control keeps from the dialog's handling.
inline constexpr long DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8,
                      DLGC_WANTCHARS = 0x80, DLGC_BUTTON = 0x2000;

constexpr unsigned long MAKEWPARAM(unsigned lo, unsigned hi) { return (lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16); }
constexpr unsigned LOWORD(unsigned long v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned HIWORD(unsigned long v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }

class EVENT : public Object {
public:
    EVENT(unsigned message = 0, unsigned long wparam = 0, long lparam = 0, WINDOW* window = nullptr)
        : message_(message), wparam_(wparam), lparam_(lparam), window_(window) {}
    const char* class_name() const override { return "EVENT"; }

    unsigned MESSAGE() const { return message_; }
    unsigned long WPARAM() const { return wparam_; }
    long LPARAM() const { return lparam_; }
    WINDOW* window() const { return window_; }
    void set_window(WINDOW* w) { window_ = w; }

    // Extra data the layer attaches (the control of a control event, the
    // menu of a menu command, the mouse position in canvas coordinates).
    CONTROL* control = nullptr;
    MENU* menu = nullptr;
    POINT position;
    bool right_button = false;
    unsigned keycode = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

private:
    unsigned message_;
    unsigned long wparam_;
    long lparam_;
    WINDOW* window_;
};

// A menu command: WM_COMMAND with the item id in the low word.
class MENUCOMMANDEVENT : public EVENT {
public:
    explicit MENUCOMMANDEVENT(const EVENT& e) : EVENT(e) {}
    const char* class_name() const override { return "MENUCOMMANDEVENT"; }
    unsigned ITEMID() const { return LOWORD(WPARAM()); }
    Symbol NAMESYM() const;
    HyperLabelPtr HYPERLABEL() const;
    kv::MENU* MENU() const { return menu; }
    void SETMENU_(kv::MENU* m) { menu = m; }
};

// A notification of a control: WM_COMMAND with id and notification code.
class CONTROLEVENT : public EVENT {
public:
    explicit CONTROLEVENT(const EVENT& e) : EVENT(e) {}
    const char* class_name() const override { return "CONTROLEVENT"; }
    kv::CONTROL* CONTROL() const { return control; }
    unsigned CONTROLID() const { return LOWORD(WPARAM()); }
    unsigned NOTIFICATION() const { return HIWORD(WPARAM()); }
    Symbol NAMESYM() const;
};

class MOUSEEVENT : public EVENT {
public:
    explicit MOUSEEVENT(const EVENT& e) : EVENT(e) {}
    const char* class_name() const override { return "MOUSEEVENT"; }
    bool ISRIGHTBUTTON() const { return right_button; }
    bool ISLEFTBUTTON() const { return !right_button; }
    POINT POSITION() const { return position; }
};

class KEYEVENT : public EVENT {
public:
    explicit KEYEVENT(const EVENT& e) : EVENT(e) {}
    const char* class_name() const override { return "KEYEVENT"; }
    // The virtual-key code (a synthetic event may carry it in WPARAM only).
    unsigned KEYCODE() const { return keycode ? keycode : static_cast<unsigned>(WPARAM()); }
    // The typed character's cp1252 code: WM_CHAR carries it in WPARAM, a key
    // press in LPARAM (0 when the key types nothing).
    unsigned ASCIICHAR() const {
        if (MESSAGE() == WM_CHAR) return static_cast<unsigned>(WPARAM());
        return LPARAM() > 0 && LPARAM() <= 255 ? static_cast<unsigned>(LPARAM()) : 0;
    }
};

class HELPREQUESTEVENT : public EVENT {
public:
    explicit HELPREQUESTEVENT(const EVENT& e) : EVENT(e) {}
    const char* class_name() const override { return "HELPREQUESTEVENT"; }
    // The asking window's hyperlabel (a subclass may carry another).
    virtual HyperLabelPtr HYPERLABEL() const;
    std::string HELPCONTEXT() const;
};

} // namespace kv
