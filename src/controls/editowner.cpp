/*
 * Lets edits work with whatever owns them by asking for members by name, and holds the text, key,
 * focus and colour steps they share. Each lookup by name tests for the member first, so an owner
 * without it is skipped or answered with a fallback. An edit calls take_over once to route its
 * messages through its own DISPATCH, and keeps the window handle it returns for later calls of
 * send_focus_move.
 */
#include "controls/editowner.h"

#include <algorithm>
#include <QPointer>

#include "core/globals.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/eventloop.h"
#include "platform/runtime/dispatch.h"

namespace kv::editowner {

bool read_only(Object* owner) { return logic_access(owner, "READONLY", false); }

// The fallback covers only a missing owner or access; an existing access that answers FALSE still
// wins over a fallback of TRUE.
bool logic_access(Object* owner, std::string_view name, bool fallback) {
    if (!owner || !has_access(*owner, name)) return fallback;
    return ivar_get(*owner, name).logic();
}

void assign(Object* owner, std::string_view name, const Usual& value) {
    if (owner && has_assign(*owner, name)) ivar_put(*owner, name, value);
}

void call(Object* owner, std::string_view name, const Array& args) {
    if (owner && has_method(*owner, name)) send(*owner, name, args);
}

bool is(const Object* owner, std::string_view cls) { return owner && owner->is_instance_of(cls); }

// A data window without a surface falls through to its own handle, and a control without an owner
// gives 0.
long form_window(const CONTROL& c) {
    WINDOW* owner = c.owner();
    if (auto* dw = dynamic_cast<DATAWINDOW*>(owner)) {
        if (auto surface = dw->GETFORMSURFACE__()) return surface->hwnd();
    }
    return owner ? owner->hwnd() : 0;
}

// Example with '.' as separator: Delete at caret 2 in "12.34" starts at position 3, steps over the
// dot to 4, moves the '4' left and blanks the end. The text becomes "12.4 " and the new caret is
// 3.
long erase_in_part(std::string& w, long s, bool forward, long length, const std::function<bool(char)>& separator) {
    long p = forward ? s + 1 : s; // a position counted from 1
    if (p <= 0) return 0;
    const long n = std::min<long>(length, static_cast<long>(w.size()));
    while (p <= n && separator(w[static_cast<std::size_t>(p - 1)])) ++p;
    // Only separators were left, so the text and the caret stay as they were.
    if (p > n) return s;
    long end = p;
    while (end < n && !separator(w[static_cast<std::size_t>(end)])) ++end;
    // The shift stops at the end of this part, so separators and later parts keep their positions.
    for (long j = p - 1; j < end - 1; ++j) w[static_cast<std::size_t>(j)] = w[static_cast<std::size_t>(j + 1)];
    w[static_cast<std::size_t>(end - 1)] = ' ';
    return p - 1;
}

void send_focus_move(const EVENT& e, long form_window) {
    if (e.MESSAGE() != WM_GETDLGCODE) return;
    const unsigned long key = e.WPARAM();
    if (key == VK_RETURN || key == VK_DOWN) gui::send_message(form_window, WM_NEXTDLGCTL, 0, 0);
    else if (key == VK_UP) gui::send_message(form_window, WM_NEXTDLGCTL, 1, 0);
}

void put_typed(SINGLELINEEDIT& e, const std::string& text, long caret) {
    e.TEXTVALUE(text);
    // The caret is set after the text because its position refers to the new text.
    e.SELECTION(kv::SELECTION(caret, caret));
    e.MODIFIED(true);
}

// The text "12" with the template "  .  " gives "12.  "; a text already as long or longer is
// returned unchanged.
std::string padded(std::string text, const std::string& tmpl) {
    if (text.size() < tmpl.size()) text += tmpl.substr(text.size());
    return text;
}

long take_over(SINGLELINEEDIT& e) {
    e.OVERRIDE();
    if (QWidget* w = e.HANDLE()) w->setContextMenuPolicy(Qt::NoContextMenu);
    return form_window(e);
}

Usual run_block(const Usual& block, CONTROL& c) {
    if (!block.is_block()) return Usual();
    return block.eval({Usual(c.weak_from_this().lock())});
}

void queue_focus(CONTROL& c) {
    // The widget may be destroyed before the deferred call runs. QPointer then turns null, and the
    // focus move is dropped instead of touching a dead widget.
    QPointer<QWidget> w = c.HANDLE();
    if (!w) return;
    gui::defer(w.data(), [w] {
        if (WINDOW* win = w ? WINDOW::from_widget(w) : nullptr) win->SETFOCUS();
    });
}

unsigned control_char(const EVENT& e) {
    // Alt is excluded because AltGr is reported as Ctrl+Alt on Windows and types ordinary
    // characters.
    if (e.MESSAGE() != WM_KEYDOWN || !e.ctrl || e.alt) return 0;
    const unsigned vk = e.keycode ? e.keycode : static_cast<unsigned>(e.WPARAM());
    return vk >= 'A' && vk <= 'Z' ? vk - 'A' + 1 : 0;
}

void colour_on_focus(CONTROL& c, bool gained) {
    ObjectPtr owner = c.OWNER();
    const bool has_readonly = owner && has_access(*owner, "READONLY");
    // A read-only owner keeps the colours its read-only switch gave.
    if (has_readonly && read_only(owner.get())) return;
    // On focus loss the brush depends on whether the owner has a READONLY access at all: with one
    // (answering FALSE here) it is BRUSHGOTFOCUS with white text, without one BRUSHNOTFOCUS with
    // black text.
    const char* brush = gained ? "BRUSHFOCUS" : has_readonly ? "BRUSHGOTFOCUS" : "BRUSHNOTFOCUS";
    auto b = GETGLOBAL(brush).as<BRUSH>();
    // Before the start-up made the shared brushes: the same colours.
    if (!b) b = std::make_shared<BRUSH>(!gained && has_readonly ? COLOR(127, 127, 127) : COLOR(COLORWHITE));
    c.BACKGROUND(b);
    c.TEXTCOLOR(std::make_shared<COLOR>(!gained && has_readonly ? COLORWHITE : COLORBLACK));
}

void edit_font(CONTROL& c) {
    if (auto f = GETGLOBAL("EDITFONT").as<FONT>()) c.FONT(f, false);
}

} // namespace kv::editowner
