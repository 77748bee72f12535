/*
 * Parses a written key name into a key code, modifiers and typed text, and plays such a key into a
 * widget. Prefixes come off first, then the rest is tried as a fixed name, a function key and a
 * single character.
 */
#include "platform/gui/keynames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <utility>

namespace kv {

bool key_by_name(const std::string& name, KeyPress& k) {
    std::string rest = name;
    k.mods = Qt::NoModifier;
    const std::pair<const char*, Qt::KeyboardModifier> prefixes[] = {
        {"Shift+", Qt::ShiftModifier}, {"Ctrl+", Qt::ControlModifier}, {"Alt+", Qt::AltModifier}};
    // Passes repeat until one finds no prefix, so their order is free: "Ctrl+Shift+A" loses Ctrl+
    // in the first pass and Shift+ in the second. A bare "Shift+" is not stripped and fails below.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [p, m] : prefixes) {
            const std::string pre = p;
            if (rest.size() > pre.size() && rest.compare(0, pre.size(), pre) == 0) {
                k.mods |= m;
                rest = rest.substr(pre.size());
                found = true;
            }
        }
    }
    struct Named {
        const char* name;
        int key;
        const char* text;
    };
    static const Named named[] = {
        {"Up", Qt::Key_Up, ""},         {"Down", Qt::Key_Down, ""},       {"Left", Qt::Key_Left, ""},
        {"Right", Qt::Key_Right, ""},   {"Home", Qt::Key_Home, ""},       {"End", Qt::Key_End, ""},
        {"PgUp", Qt::Key_PageUp, ""},   {"PgDn", Qt::Key_PageDown, ""},   {"Enter", Qt::Key_Return, "\r"},
        {"Return", Qt::Key_Return, "\r"}, {"Esc", Qt::Key_Escape, ""},    {"Tab", Qt::Key_Tab, "\t"},
        {"BS", Qt::Key_Backspace, "\b"}, {"Back", Qt::Key_Backspace, "\b"}, {"Space", Qt::Key_Space, " "},
        {"Ins", Qt::Key_Insert, ""},    {"Del", Qt::Key_Delete, ""},      {"Comma", Qt::Key_Comma, ","}};
    for (const Named& n : named)
        if (rest == n.name) {
            k.key = n.key;
            k.text = QString::fromLatin1(n.text);
            return true;
        }
    if (rest.size() >= 2 && rest[0] == 'F') {
        const int n = std::atoi(rest.c_str() + 1);
        // Comparing with the rebuilt name refuses "F01" and "F1x", which atoi reads as 1.
        if (n >= 1 && n <= 12 && rest == "F" + std::to_string(n)) {
            k.key = Qt::Key_F1 + n - 1;
            k.text.clear();
            return true;
        }
    }
    const QString ch = QString::fromUtf8(rest.data(), static_cast<int>(rest.size()));
    // One UTF-16 unit is wanted, so an empty name and a character outside the basic plane fail;
    // k.mods has been changed by then.
    if (ch.size() != 1) return false;
    k.key = ch[0] == QLatin1Char(' ') ? int(Qt::Key_Space) : ch[0].toUpper().unicode();
    k.text = (k.mods & Qt::ShiftModifier) ? ch.toUpper() : ch;
    return true;
}

void send_key_press(QWidget* to, const KeyPress& k) {
    QPointer<QWidget> p(to);
    if (!p) return;
    QKeyEvent press(QEvent::KeyPress, k.key, k.mods, k.text);
    QApplication::sendEvent(p, &press);
    // The press may have deleted the receiver, for instance by closing its window.
    if (!p) return;
    QKeyEvent release(QEvent::KeyRelease, k.key, k.mods, k.text);
    QApplication::sendEvent(p, &release);
}

} // namespace kv
