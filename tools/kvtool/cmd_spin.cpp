// kvtool spin (--range MIN MAX | --list TEXT...) [--spindigits N] [--start N]
// [--wrap] [--nosearch] -- KEY...: a spin button on an offscreen dialog,
// painted once; each key pressed and released in its edit, then the
// position, the text shown and " *" while the control is marked.
#include <QApplication>
#include <QKeyEvent>
#include <iostream>
#include <map>

#include "controls/appbasespin.h"
#include "forms/appdialogwindow.h"
#include "kvtool.h"
#include "platform/gui/qtext.h"

namespace {

// Builds a spin button from the options before the double dash, then feeds it the words after it
// as key events and prints its state after each one. Values are set in a fixed order: range or
// list first, then step, search and wrap, then the start position, and last a single paint event.
// The press function sends events straight to the widget, so each key is fully handled before the
// state is read.
const char* kUse = "spin (--range MIN MAX | --list TEXT...) [--spindigits N] [--start N] [--wrap] [--nosearch] -- KEY...";

// The whole string must be used up: 12 passes, while 12x returns false although out already holds
// 12. Empty or overflowing text makes stol throw and leaves out unchanged.
bool whole(const std::string& s, long& out) {
    try {
        std::size_t used = 0;
        out = std::stol(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    // The release of Shift itself carries no modifier, because the key is no longer down at that
    // moment; other keys keep theirs.
    QKeyEvent up(QEvent::KeyRelease, key, key == Qt::Key_Shift ? Qt::NoModifier : mods, text);
    QApplication::sendEvent(w, &up);
}

int cmd_spin(const kvtool::Args& a) {
    bool have_range = false, wrap = false, search = true;
    long min = 0, max = 0, digits = 1, start = 0;
    kv::Array list;
    std::size_t i = 0;
    for (; i < a.size() && a[i] != "--"; ++i) {
        // An option whose values are missing or not whole falls through to the usage error. The
        // list below takes words until one starts with two dashes, so -5 can be an entry but --5
        // cannot.
        if (a[i] == "--range" && i + 2 < a.size() && whole(a[i + 1], min) && whole(a[i + 2], max)) {
            have_range = true;
            i += 2;
        } else if (a[i] == "--list") {
            while (i + 1 < a.size() && a[i + 1].rfind("--", 0) != 0) list.push_back(kv::Usual(kvtool::arg_cp(a[++i])));
        } else if (a[i] == "--spindigits" && i + 1 < a.size() && whole(a[i + 1], digits)) {
            ++i;
        } else if (a[i] == "--start" && i + 1 < a.size() && whole(a[i + 1], start)) {
            ++i;
        } else if (a[i] == "--wrap") {
            wrap = true;
        } else if (a[i] == "--nosearch") {
            search = false;
        } else {
            return kvtool::usage_error(kUse);
        }
    }
    // The double dash is required, and exactly one source of values: the two flags are equal when
    // both a range and a list are given or when neither is.
    if (i == a.size() || have_range == !list.empty()) return kvtool::usage_error(kUse);

    auto app = kvtool::offscreen_app(true);
    auto dlg = std::make_shared<kv::APPDIALOGWINDOW>(nullptr, "SPIN", false);
    auto spin = kv::make_app_control<kv::APPSPINVBUTTON>(dlg.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{120, 24});
    if (have_range) spin->RANGE(min, max);
    else spin->FILLUSING(kv::Usual(list));
    // Raised to at least 1 before the cast, since a negative number would become a huge unsigned
    // step.
    spin->SPINDIGITS = static_cast<unsigned long>(std::max(1L, digits));
    spin->ENABLESEARCH = search;
    spin->WRAPMODE(kv::Usual(wrap));
    // With 0, the default, the control keeps the position it has after being filled.
    if (start > 0) spin->CURRENTITEMNO(start);
    kv::EVENT paint(kv::WM_PAINT, 0, 0, spin.get());
    spin->dispatch_event(paint);

    static const std::map<std::string, int> named = {
        {"Back", Qt::Key_Backspace}, {"Del", Qt::Key_Delete}, {"Left", Qt::Key_Left}, {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},        {"Up", Qt::Key_Up},      {"Down", Qt::Key_Down}, {"Shift", Qt::Key_Shift}};
    QWidget* w = spin->HANDLE();
    // The index still stands on the double dash, so it is advanced before the first key is read.
    for (++i; i < a.size(); ++i) {
        const std::string& key = a[i];
        if (auto it = named.find(key); it != named.end()) {
            // Backspace and Delete carry their control characters as text, as a real key press
            // does; the other named keys carry none.
            const QString text = key == "Back" ? QStringLiteral("\b") : key == "Del" ? QString(QChar(0x7F)) : QString();
            press(w, it->second, key == "Shift" ? Qt::ShiftModifier : Qt::NoModifier, text);
        } else {
            const QString text = QString::fromUtf8(key.c_str());
            // One UTF-16 unit is allowed, so ä passes but ab does not.
            if (text.size() != 1) return kvtool::usage_error("spin: unbekannte Taste " + key);
            const QChar c = text.at(0);
            // A letter up to Z maps to its Qt key whatever its case: b becomes B, an offset of 1
            // from Key_A, hence Key_B. Digits, signs and letters such as ä use their own character
            // code.
            const int code = c.isLetter() && c.toUpper().unicode() <= 'Z' ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                                                                             : c.unicode();
            press(w, code, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, text);
        }
        std::cout << spin->CURRENTITEMNO() << " " << kvtool::quoted(spin->CURRENTTEXT()) << (spin->LMODIFIED() ? " *" : "")
                  << "\n";
    }
    // The control goes before the dialog that owns it.
    spin->DESTROY();
    dlg->DESTROY();
    return 0;
}

} // namespace

KVTOOL_COMMAND("spin", "(--range MIN MAX | --list TEXT...) [--spindigits N] [--start N] [--wrap] [--nosearch] -- KEY...", cmd_spin);
