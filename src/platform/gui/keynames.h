#pragma once
// Keys by the names that scripted runs and kvtool write: Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Enter (or Return), Esc, Tab, BS (or Back),
// Space, Ins, Del, Comma, F1..F12 or one character, each with optional
// Shift+, Ctrl+ and Alt+ prefixes.
#include <QString>
#include <Qt>
#include <string>

class QWidget;

namespace kv {

struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers mods;
    QString text;  // what the keyboard would type with it
};

// False for a name that is no key.
bool key_by_name(const std::string& name, KeyPress& k);

// A press and release as the keyboard gives them; the release only while the
// receiver still exists.
void send_key_press(QWidget* to, const KeyPress& k);

} // namespace kv
