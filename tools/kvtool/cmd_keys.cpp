// kvtool keys CLASS [--owner NAME] [--readonly] [--name FIELD] [--text T] [--caret N]
//                   [--mask M] [--unique] [--picture P] -- KEY...
#include <QApplication>
#include <QKeyEvent>
#include <iostream>
#include <map>
#include <memory>

#include "controls/ownerdouble.h"
#include "kvtool.h"
#include "platform/gui/keynames.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"

namespace {

// Replays named keys on an edit control in an offscreen window and prints, after each key, the
// control's quoted text, its selection start and which of three controls has the focus. The
// command line is parsed and checked in full before the application object and the controls exist.
// Each step then sends one key or moves the focus, lets the event queue run, and only then reads
// the state. With an owner class, a recording owner stands in for the plain dialog window and its
// log lines come before the state line.
const char* kUse =
    "keys CLASS [--owner NAME] [--readonly] [--name FIELD] [--text T] [--caret N] [--mask M] [--unique] "
    "[--picture P] -- KEY...";

// Handling one event may post others, so a single round could leave follow-up work open and the
// printed state would be too early. A chain that needs more than four rounds is not waited for.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

int cmd_keys(const kvtool::Args& a) {
    if (a.empty()) return kvtool::usage_error(kUse);
    const std::string cls = kvtool::arg_cp(a[0]);
    std::string owner_class, name, text, mask, picture;
    bool readonly = false, unique = false, has_text = false, has_caret = false;
    long caret = 0;
    std::size_t i = 1;
    for (; i < a.size() && a[i] != "--"; ++i) {
        const std::string& o = a[i];
        const bool value = i + 1 < a.size();
        if (o == "--readonly") readonly = true;
        else if (o == "--unique") unique = true;
        else if (o == "--owner" && value) owner_class = a[++i];
        else if (o == "--name" && value) name = kvtool::arg_cp(a[++i]);
        else if (o == "--text" && value) { text = kvtool::arg_cp(a[++i]); has_text = true; }
        else if (o == "--caret" && value) { caret = std::stol(a[++i]); has_caret = true; }
        else if (o == "--mask" && value) mask = kvtool::arg_cp(a[++i]);
        else if (o == "--picture" && value) picture = kvtool::arg_cp(a[++i]);
        else return kvtool::usage_error(kUse);
    }
    // Reaching the end here means that "--" is missing. A "--" with no key after it passes, and
    // the run then prints nothing.
    if (i >= a.size()) return kvtool::usage_error(kUse);
    std::vector<kv::KeyPress> keys;
    // Runs parallel to keys: a Blur step also pushes an empty key press so that both keep the same
    // index. For the steps of one key and then Blur it holds false, true.
    std::vector<bool> blur;
    for (++i; i < a.size(); ++i) {
        kv::KeyPress k;
        if (a[i] == "Blur") {
            blur.push_back(true);
            keys.push_back(k);
            continue;
        }
        if (!kv::key_by_name(a[i], k)) return kvtool::usage_error("unbekannte Taste " + a[i]);
        blur.push_back(false);
        keys.push_back(k);
    }
    if (!owner_class.empty() && !kv::OWNERDOUBLE::known(owner_class))
        return kvtool::usage_error("unbekannter Besitzer " + owner_class);
    if (!kv::class_derives_from(cls, "SINGLELINEEDIT") || !kv::class_creatable(cls))
        return kvtool::usage_error("keine Eingabezeile: " + a[0]);

    auto app = kvtool::offscreen_app(true);
    std::shared_ptr<kv::DIALOGWINDOW> owner;
    std::shared_ptr<kv::OWNERDOUBLE> recorder;
    if (owner_class.empty()) {
        owner = std::make_shared<kv::DIALOGWINDOW>();
    } else {
        // The recorder and the owner are one object under two pointers. The readonly option goes
        // only to the recorder, so without an owner class it changes nothing.
        recorder = std::make_shared<kv::OWNERDOUBLE>(owner_class);
        recorder->readonly = readonly;
        owner = recorder;
    }
    owner->HANDLE()->resize(400, 200);
    const auto make = [&](const std::string& c, unsigned id, long y) {
        return std::dynamic_pointer_cast<kv::SINGLELINEEDIT>(kv::create_instance(
            c, {kv::Usual(owner), kv::Usual(id), kv::Usual(kv::Array{kv::Usual(10), kv::Usual(y)}),
                kv::Usual(kv::Array{kv::Usual(200), kv::Usual(24)}), kv::Usual(0)}));
    };
    auto edit = make(cls, 1, 150);
    auto second = make("SINGLELINEEDIT", 2, 100);
    auto third = make("SINGLELINEEDIT", 3, 50);
    if (!edit || !second || !third) return kvtool::usage_error(kUse);
    if (!name.empty()) edit->HYPERLABEL(kv::make_hyperlabel(name));
    if (!mask.empty()) kv::ivar_put(*edit, "MASKE", kv::Usual(mask));
    if (unique) kv::ivar_put(*edit, "UNIQUE", kv::Usual(true));
    if (!picture.empty()) kv::ivar_put(*edit, "PICTURE", kv::Usual(picture));
    // Tested by flag and not by content, so an explicitly given empty text is still assigned.
    if (has_text) edit->TEXTVALUE(text);
    edit->SETFOCUS();
    settle();
    // Placed after the focus change has settled, so nothing that change does to the selection can
    // overwrite the requested caret.
    if (has_caret) edit->SELECTION(kv::SELECTION(caret, caret));
    // Drops what the setup logged, so the first key's output holds only its own entries.
    if (recorder) recorder->log.clear();

    const kv::SINGLELINEEDIT* controls[] = {edit.get(), second.get(), third.get()};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (blur[k]) {
            second->SETFOCUS();
        } else {
            // Looked up anew for each key: once a key or Blur has moved the focus, later keys go
            // to the control that now has it. The printed text and caret still come from the first
            // one.
            kv::CONTROL* focused = owner->focused_control();
            QWidget* to = focused ? focused->HANDLE() : edit->HANDLE();
            kv::send_key_press(to, keys[k]);
        }
        settle();
        if (recorder) {
            for (const std::string& line : recorder->log) std::cout << "owner " << line << "\n";
            recorder->log.clear();
        }
        // 0 means that none of the three has the focus; 1 is the control under test, 2 the one
        // Blur moves to, 3 the last.
        int focus = 0;
        for (int c = 0; c < 3; ++c)
            if (owner->focused_control() == controls[c]) focus = c + 1;
        std::cout << kvtool::quoted(edit->CURRENTTEXT()) << " " << edit->SELECTION()->START() << " " << focus << "\n";
    }
    return 0;
}

KVTOOL_COMMAND("keys", kUse, cmd_keys);

} // namespace
