/*
 * Builds the common frame of the file pickers and copies list selections into the name edit. A
 * derived picker constructs the dialog, calls build_picker once, and passes its list events to
 * take_selection; until the build, the control pointers are null.
 */
#include "forms/filelistdialog.h"

#include "platform/gui/dialogtemplate.h"

namespace kv {

FileListDialog::FileListDialog(ObjectPtr owner, const std::string& resource, const std::string& group)
    : DIALOGWINDOW(std::move(owner), resource, true), cartgru_(group), resource_(resource) {}

void FileListDialog::build_picker(const std::string& caption) {
    const DIALOGTEMPLATE t{
        resource_,
        216,
        141,
        {
            {100, "SINGLELINEEDIT", "", "SLEDATNAME", WS_TABSTOP | WS_BORDER, 8, 8, 144, 12},
            {101, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 160, 8, 48, 14},
            {102, "LISTBOX", "", "LSTDBFNAME", static_cast<unsigned long>(LBS_NOTIFY | LBS_SORT), 8, 26, 144, 108},
            {103, "PUSHBUTTON", "Abbrechen", "PSHABBRUCH", WS_TABSTOP, 160, 26, 48, 14},
        }};
    CAPTION(caption);
    all_ = build_from_template(*this, t);
    // The numbers must match the template rows above, since each control is found again by its id
    // and expected class.
    edit_ = built_as<SINGLELINEEDIT>(all_, 100);
    ok_ = built_as<PUSHBUTTON>(all_, 101);
    list_ = built_as<LISTBOX>(all_, 102);
    cancel_ = built_as<PUSHBUTTON>(all_, 103);
    // The template has no labels: what an assistive tool reads for the edit and the list.
    if (edit_) edit_->HYPERLABEL(make_hyperlabel("SLEDATNAME", "Dateiname", "", ""));
    if (list_) list_->HYPERLABEL(make_hyperlabel("LSTDBFNAME", "Dateien", "", ""));
}

// Answers an empty text while the edit does not exist yet.
std::string FileListDialog::SLEDATNAME() const { return edit_ ? edit_->TEXTVALUE() : std::string(); }

void FileListDialog::SLEDATNAME(const std::string& text) {
    if (edit_) edit_->TEXTVALUE(text);
}

void FileListDialog::take_selection(CONTROLEVENT& e) {
    // Events from other controls are ignored, so the handler can be given any control event.
    if (list_ && e.control == list_.get()) SLEDATNAME(list_->CURRENTITEM());
}

} // namespace kv
