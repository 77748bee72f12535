#pragma once
// The frame of the small file pickers: a name edit over a sorted file list,
// OK and Cancel beside them (template rows 100 to 103). Each picker lists
// its own files and makes its own file name from the edit's text.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/singlelineedit.h"

namespace kv {

class FileListDialog : public DIALOGWINDOW {
public:
    // The group letter is kept before the controls are built: the list needs it.
    FileListDialog(ObjectPtr owner, const std::string& resource, const std::string& group);

    const std::string& CARTGRU() const { return cartgru_; }
    std::string SLEDATNAME() const;
    void SLEDATNAME(const std::string& text);
    LISTBOX* LSTDBFNAME() const { return list_.get(); }

protected:
    // The caption and the four controls, from the template named as the resource.
    void build_picker(const std::string& caption);
    // A selection in the list is copied into the name edit.
    void take_selection(CONTROLEVENT& e);

    std::string cartgru_;
    std::vector<ControlPtr> all_;
    std::shared_ptr<SINGLELINEEDIT> edit_;
    std::shared_ptr<LISTBOX> list_;
    std::shared_ptr<PUSHBUTTON> ok_, cancel_;

private:
    std::string resource_;
};

} // namespace kv
