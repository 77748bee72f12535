#pragma once
// Message boxes and file dialogs, each through one seam so that a GUI flow
// runs without a person:
//   KORVAN_BOXLOG=<file>     every box appends "caption TAB text TAB style" (UTF-8,
//                            CR and LF of the text written as \r and \n)
//   KORVAN_BOXANSWER=<ids>   boxes are answered from the comma list in turn,
//                            then by their default button
//   KORVAN_FILEANSWER=<paths> file dialogs are answered from the comma list
//                            in turn (an empty entry cancels), then cancelled
// A box is shown for real only when no answer list is set and the platform
// has a screen (not "offscreen"/"minimal"); otherwise it takes its default button.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/window.h"

namespace kv {

// Style bits: buttons, icon, default button.
inline constexpr unsigned MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                          MB_RETRYCANCEL = 5, MB_ICONHAND = 16, MB_ICONSTOP = 16, MB_ICONQUESTION = 32,
                          MB_ICONEXCLAMATION = 48, MB_ICONASTERISK = 64, MB_ICONINFORMATION = 64,
                          MB_DEFBUTTON1 = 0, MB_DEFBUTTON2 = 256, MB_DEFBUTTON3 = 512;

// The library's reply code for Yes (the same number as the Windows button id).
inline constexpr unsigned BOXREPLYYES = 6;

// Shows a modal message box; returns the reply code of the pressed button (IDOK ... IDNO).
unsigned message_box(WINDOW* owner, const std::string& caption, const std::string& text, unsigned style);
// The reply of the box's default button.
unsigned default_reply(unsigned style);

// The library's message box object: owner, caption, text, style; SHOW returns the reply.
class TEXTBOX : public Object {
public:
    TEXTBOX(ObjectPtr owner, std::string caption, std::string text, unsigned style = 0)
        : owner_(owner), caption_(std::move(caption)), text_(std::move(text)), style_(style) {}
    const char* class_name() const override { return "TEXTBOX"; }
    unsigned TYPE() const { return style_; }
    void TYPE(unsigned style) { style_ = style; }
    unsigned SHOW();

private:
    std::weak_ptr<Object> owner_;
    std::string caption_, text_;
    unsigned style_;
};

struct FileFilter {
    std::string pattern;   // "L?????AV.DBF" (matched without regard to case)
    std::string caption;   // "AV-Dateien"
};

// A file dialog; returns the chosen path (cp1252) or "" when cancelled.
std::string file_dialog(WINDOW* owner, const std::string& caption, const std::string& initial,
                        const std::vector<FileFilter>& filters, int filter_index, bool save);

// The library's file-open dialog.
class OPENDIALOG : public Object {
public:
    OPENDIALOG(ObjectPtr owner, std::string initial = {}) : owner_(owner), initial_(std::move(initial)) {}
    const char* class_name() const override { return "OPENDIALOG"; }
    void SETFILTER(std::vector<FileFilter> filters, int index = 1) { filters_ = std::move(filters); index_ = index; }
    void CAPTION(std::string c) { caption_ = std::move(c); }
    bool SHOW();
    const std::string& FILENAME() const { return filename_; }

protected:
    bool save_ = false;

private:
    std::weak_ptr<Object> owner_;
    std::string initial_, caption_, filename_;
    std::vector<FileFilter> filters_;
    int index_ = 1;
};

class SAVEASDIALOG : public OPENDIALOG {
public:
    SAVEASDIALOG(ObjectPtr owner, std::string initial = {}) : OPENDIALOG(owner, std::move(initial)) { save_ = true; }
    const char* class_name() const override { return "SAVEASDIALOG"; }
};

// In-process seams for tests (empty function: environment and real boxes again).
struct BoxRequest {
    std::string caption, text;
    unsigned style;
};
void set_box_answerer(std::function<unsigned(const BoxRequest&)> fn);

} // namespace kv
