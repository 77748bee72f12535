#pragma once
// Keyboard input for widget tests, delivered as the keyboard would.
#include <QApplication>
#include <QKeyEvent>
#include <QString>

namespace kvtest {

// Types text into a widget key by key.
inline void type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        int k = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        if (c.toUpper().unicode() > 'Z') k = Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Presses and releases one key.
inline void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &release);
}

} // namespace kvtest
