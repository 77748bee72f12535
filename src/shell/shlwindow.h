#pragma once
// SHLWINDOW: the program's main window. An MDI shell with the main menu and
// its toolbar (with the index box), the status bar and the help display; it
// routes every command (active data window, then the shell, then a window
// class of that name), holds the references through which the other windows
// find one another, and keeps the species group and the map set.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/control.h"
#include "platform/runtime/error.h"
#include "platform/xbase/filespec.h"
#include "shell/winshell.h"

namespace kv {

class MENDATA;

class SHLWINDOW : public WINSHELL {
public:
    explicit SHLWINDOW(ObjectPtr owner = nullptr);
    ~SHLWINDOW() override;
    const char* class_name() const override { return "SHLWINDOW"; }

    // ---- accessors
    const std::string& CARTGRU() const { return cartgru_; }
    const std::string& CARTGRU(const std::string& v) { return cartgru_ = v; }
    std::shared_ptr<FILESPEC> OFSKARTEN() const { return ofskarten_; }
    Usual OFSKARTEN(const Usual& v);
    ObjectPtr OARTNEU() const { return oartneu_; }
    ObjectPtr OARTBROW() const { return oartbrow_; }
    ObjectPtr ONESTKART() const { return onestkart_; }
    Usual ONESTKART(const Usual& v);
    ObjectPtr OKARTEN() const { return okarten_; }
    Usual OKARTEN(const Usual& v);
    ObjectPtr OKARTENANZ() const { return okartenanz_; }
    Usual OKARTENANZ(const Usual& v);
    ObjectPtr OKARTENRECHTECK() const { return okartenrechteck_; }
    Usual OKARTENRECHTECK(const Usual& v);
    ObjectPtr ODLGSUCHE() const { return odlgsuche_; }
    const std::string& CMELDUNG() const { return cmeldung_; }
    const std::string& CMELDUNG(const std::string& v) { return cmeldung_ = v; }
    const std::string& CBEOBACHT() const { return cbeobacht_; }
    const std::string& CBEOBACHT(const std::string& v) { return cbeobacht_ = v; }
    const std::string& CLITQUELL() const { return clitquell_; }
    const std::string& CLITQUELL(const std::string& v) { return clitquell_ = v; }
    long NSTREIFEN() const { return nstreifen_; }
    Usual NSTREIFEN(const Usual& v);
    const ArrayPtr& AKARTENMENU() const { return akartenmenu_; }
    const ArrayPtr& ASHELLMENU() const { return ashellmenu_; }
    bool LINDLOESCH() const { return lindloesch_; }
    const ArrayPtr& ACHILDWINDOWS() const { return child_list(); }
    // Makes an item of the index box current (numbers only).
    Usual INDEXNO(const Usual& v);

    // ---- construction steps and shell members
    SHLWINDOW& CREATETOOLBARCONTROLS();
    SHLWINDOW& FILLTOOLBARCOMBO(const Usual& items = {}, const Usual& current = {});
    SHLWINDOW& SETMENUITEM(unsigned id, const Usual& event = {}, const Usual& text = {}, const Usual& description = {});
    SHLWINDOW& SETUPINDEX(const ObjectPtr& server);
    void CLOSE(EVENT& e) override;
    // Runs the children's destroy path first, then closes the window.
    void DESTROY() override;
    bool QUERYCLOSE(EVENT& e) override;
    // The window system's close, and Alt+F4, while the nest card is the
    // window worked in take the card back to the entry form, never the program's end.
    long DISPATCH(EVENT& e) override;
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override;
    SHLWINDOW& SETCHILD(const Usual& window) override;
    SHLWINDOW& CLOSESUCHE() { odlgsuche_.reset(); return *this; }

    // ---- species group and map sets
    SHLWINDOW& ARTGRUPPE();
    SHLWINDOW& ARTGRUWAHL();
    SHLWINDOW& KARTENSATZ();
    SHLWINDOW& KARTENSATZ1() { return switch_map_set(1); }
    SHLWINDOW& KARTENSATZ2() { return switch_map_set(2); }
    SHLWINDOW& KARTENSATZ3() { return switch_map_set(3); }
    SHLWINDOW& KARTENSATZ4() { return switch_map_set(4); }
    SHLWINDOW& KARTENSATZ5() { return switch_map_set(5); }
    SHLWINDOW& KARTENMENU();
    bool FORMATTEST();

    // ---- commands handled here
    SHLWINDOW& DIALOGESUCHEN();
    SHLWINDOW& HILFEINDEX();
    SHLWINDOW& HILFEINHALT();
    SHLWINDOW& INFOUEBER();
    // Opening a file set, a find-record file for the map evaluation, the entry form's lookups.
    SHLWINDOW& DTAARTNEU();
    SHLWINDOW& FUNDPKTAUSW();
    SHLWINDOW& ADRANLEGEN();
    SHLWINDOW& LITANLEGEN(const Usual& x = {});
    // The carry-over field choice in the two-list chooser.
    SHLWINDOW& FELDAUSWAHL();
    // The help topic of the window or control with the keyboard focus, on the shell's help display.
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    std::string help_topic() const;

    // The menu, its toolbar and the index box.
    std::shared_ptr<MENDATA> mendata() const;
    std::shared_ptr<COMBOBOX> index_box() const { return index_box_; }
    std::shared_ptr<FIXEDTEXT> index_label() const { return index_label_; }
    // The number (1 to 5) of the map set in force, 0 before the first.
    int current_map_set() const { return map_set_; }

    // Opens the shared reference tables once and closes them again, so that
    // missing tables and index files exist before any form needs them.
    void open_reference_tables();

private:
    SHLWINDOW& switch_map_set(int n);
    void press_only(int n);
    // The group's list could not be copied over ART_REF.DBF at start: the
    // group becomes the one whose list is there, said in one box with the
    // cause; with no group's list there the start is refused.
    void keep_list_group(const std::string& letter, const ErrorPtr& why, bool in_use);
    void route_toolbar_select(CONTROLEVENT& e);
    ObjectPtr active_data_window() const;
    // Sends the nest card back when it is shown and active; false otherwise.
    bool nest_card_goes_back();

    std::string cartgru_;
    std::shared_ptr<FILESPEC> ofskarten_;
    ObjectPtr oartneu_, oartbrow_, onestkart_, okarten_, okartenanz_, okartenrechteck_, odlgsuche_;
    ObjectPtr map_evaluation_;
    std::string cmeldung_, cbeobacht_, clitquell_;
    long nstreifen_ = 0;
    ArrayPtr akartenmenu_ = std::make_shared<Array>();
    ArrayPtr ashellmenu_ = std::make_shared<Array>();
    bool lindloesch_ = false;
    std::shared_ptr<COMBOBOX> index_box_;
    std::shared_ptr<FIXEDTEXT> index_label_;
    int map_set_ = 0;
};

// Whether a folder (program notation) is the data directory's DATEN folder,
// after "." and ".." are resolved and without regard to letter case.
bool inside_set_folder(const std::string& openpath, const std::filesystem::path& data_folder);
// Deletes a set's find-record index in INDEX\ of the data directory (and the
// nest-card index); a missing file or one held open elsewhere stays unremarked.
void delete_set_indexes(const std::filesystem::path& data_folder, const std::string& file, bool with_nest);
// A replacement of files in the folder that a command cut off on the way
// left unfinished is put right (put back, or finished), each said in one box
// with the caption; false when the files could not be put right.
// The sets (first six letters of their names) of a command or an opening; none: the start, which also
// settles the folders noted beside the settings.
bool cut_replacements_settled(WINDOW* owner, const std::string& caption, const std::filesystem::path& folder,
                              const std::vector<std::string>& sets = {});

// The caption's fixed start (37 characters).
inline constexpr const char* SHELL_CAPTION_PREFIX = "KORVAN - Wirbeltiere    Version 2.1  ";
// The caption suffix of a group letter ("" for none of the four).
std::string group_caption_suffix(const std::string& letter);

// Registers the shell classes and their members and commands by name.
void register_shell_classes();
// The server classes of the shell's reference-table rows, in opening order.
std::vector<std::string> shell_reference_classes();
// The shell's server definitions of the shared reference tables: rows {class, alias, caption}.
Array shell_reference_servers();

} // namespace kv
