#pragma once
// Message boxes and file dialogs, each through one seam so that a GUI flow
// runs without a person:
//   KORVAN_BOXLOG=<file>     every box appends "caption TAB text TAB style" (UTF-8,
//                            CR and LF of the text written as \r and \n)
//   KORVAN_BOXANSWER=<ids>   boxes are answered from the comma list in turn,
//                            then by their default button; the ids name the
//                            pressed button by its Windows number (1 OK,
//                            2 Cancel, ..., 6 Yes, 7 No; "esc": see boxseam.h)
//   KORVAN_FILEANSWER=<paths> file dialogs are answered from the comma list
//                            in turn (an empty entry cancels), then cancelled;
//                            "readonly:" before a path ticks an open dialog's
//                            read-only box
// A box is shown for real only when no answer list is set and the platform
// has a screen (not "offscreen"/"minimal"); otherwise it takes its default button.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/window.h"

class QFileDialog;
class QMessageBox;

namespace kv {

// Style bits: buttons, icon, default button.
inline constexpr unsigned MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                          MB_RETRYCANCEL = 5, MB_ICONHAND = 16, MB_ICONSTOP = 16, MB_ICONQUESTION = 32,
                          MB_ICONEXCLAMATION = 48, MB_ICONASTERISK = 64, MB_ICONINFORMATION = 64,
                          MB_DEFBUTTON1 = 0, MB_DEFBUTTON2 = 256, MB_DEFBUTTON3 = 512;

// Reply codes a box hands to its caller: the library's own numbers, not the
// Windows button ids. Abort and Ignore have no library code; they take free ones.
inline constexpr unsigned BOXREPLY_CANCEL = 1, BOXREPLY_ABORT = 2, BOXREPLY_NO = 3, BOXREPLY_OK = 4,
                          BOXREPLY_RETRY = 5, BOXREPLY_YES = 6, BOXREPLY_IGNORE = 7;

// The reply code for a pressed button given by its Windows id (IDOK ... IDNO); 0 for no button.
unsigned box_reply_of_button(unsigned button_id);

// Shows a modal message box; returns the reply code (BOXREPLY_...) of the pressed button.
unsigned message_box(WINDOW* owner, const std::string& caption, const std::string& text, unsigned style);
// The Windows id of the box's default button (the seam's numbering).
unsigned default_reply(unsigned style);
// The box as shown on a screen, and the reply of the button that closed it
// (apart so that tests can drive a real box offscreen).
std::unique_ptr<QMessageBox> build_message_box(WINDOW* owner, const std::string& caption, const std::string& text,
                                               unsigned style);
unsigned message_box_reply(const QMessageBox& box);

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
// initial is the folder joined with a name or a pattern, in the program's
// notation (backslashes, any letter case) or the file system's.
// With read_only, an open dialog offers the read-only box and reports it there.
// A save dialog replaces an existing file without asking unless ask_overwrite.
std::string file_dialog(WINDOW* owner, const std::string& caption, const std::string& initial,
                        const std::vector<FileFilter>& filters, int filter_index, bool save,
                        bool* read_only = nullptr, bool ask_overwrite = false);

// Where a file dialog asked with initial starts: the folder found on disk
// without regard to case (a relative one taken from the default folder, a
// missing one replaced by the nearest folder above it that exists, none at
// all by the default folder), and the name it proposes there; a pattern
// ("L?????AV.DBF") proposes no name and becomes the dialog's filter when it
// has none of its own.
struct FileDialogStart {
    std::filesystem::path folder;
    std::string name;     // cp1252
    std::string pattern;  // cp1252
};
FileDialogStart file_dialog_start(const std::string& initial);

// The file dialog as shown on a screen, and the choice of one that was
// closed (apart so that tests can drive a real dialog offscreen).
std::unique_ptr<QFileDialog> build_file_dialog(WINDOW* owner, const std::string& caption, const std::string& initial,
                                               const std::vector<FileFilter>& filters, int filter_index, bool save,
                                               const bool* read_only = nullptr, bool ask_overwrite = false);
std::string file_dialog_choice(const QFileDialog& dlg, bool* read_only = nullptr);

// The library's file-open dialog.
class OPENDIALOG : public Object {
public:
    OPENDIALOG(ObjectPtr owner, std::string initial = {}) : owner_(owner), initial_(std::move(initial)) {}
    const char* class_name() const override { return "OPENDIALOG"; }
    void SETFILTER(std::vector<FileFilter> filters, int index = 1) { filters_ = std::move(filters); index_ = index; }
    void CAPTION(std::string c) { caption_ = std::move(c); }
    // The folder the dialog starts in; the initial name or pattern is taken inside it.
    void INITIALDIRECTORY(std::string dir) { directory_ = std::move(dir); }
    const std::string& INITIALDIRECTORY() const { return directory_; }
    bool SHOW();
    const std::string& FILENAME() const { return filename_; }
    // The read-only box: ticked before SHOW to preset it, read after it.
    bool READONLY() const { return read_only_; }
    void READONLY(bool on) { read_only_ = on; }

protected:
    bool save_ = false;
    bool read_only_ = false;

private:
    std::weak_ptr<Object> owner_;
    std::string initial_, directory_, caption_, filename_;
    std::vector<FileFilter> filters_;
    int index_ = 1;
};

class SAVEASDIALOG : public OPENDIALOG {
public:
    SAVEASDIALOG(ObjectPtr owner, std::string initial = {}) : OPENDIALOG(owner, std::move(initial)) { save_ = true; }
    const char* class_name() const override { return "SAVEASDIALOG"; }
};

// In-process seams for tests (empty function: environment and real boxes again).
// The answerer names the pressed button by its Windows id, like KORVAN_BOXANSWER.
struct BoxRequest {
    std::string caption, text;
    unsigned style;
};
void set_box_answerer(std::function<unsigned(const BoxRequest&)> fn);
// The file-dialog answerer gets what the dialog was asked and returns the
// chosen path (cp1252), "" to cancel.
struct FileRequest {
    std::string caption, initial;  // initial: the starting folder joined with the name or pattern
    std::filesystem::path folder;  // where the dialog would start (file_dialog_start)
    std::string name;              // the name it would propose there
    std::vector<FileFilter> filters;
    int filter_index;
    bool save;
    bool* read_only = nullptr;     // an open dialog's read-only box: the answerer may tick it
};
void set_file_answerer(std::function<std::string(const FileRequest&)> fn);

} // namespace kv
