/*
 * Runs the program's main window: builds the toolbar's index box, passes commands on, and keeps
 * species group and map set in step with the settings, the data files and the caption. A menu
 * command goes to the active child first, then to the shell, then to a class of that name. Group
 * and map set share one caption, made of prefix, group suffix and map label, which several methods
 * cut and rebuild by position. ARTGRUPPE writes that caption anew and KARTENSATZ appends to it, so
 * the group has to come first. A map set is switched provisionally and rolled back when a test
 * fails.
 */
#include "shell/shlwindow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/app.h"
#include "core/commanderrors.h"
#include "core/errorhandler.h"
#include "core/programdirs.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/menuhelpers.h"
#include "data/stagedfiles.h"
#include "files/filesetkeep.h"
#include "platform/gui/commands.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "shell/dlgabout.h"
#include "shell/mendata.h"
#include "shell/serveraccess.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The constructor turns these names into symbols in ashellmenu_ and hands that list to
// MENUENABLEALL with false, so a name has to match the menu's command name exactly.
const char* const kRecordCommands[] = {"PSHNEU",   "PSHAENDERN",    "PSHSPEICHERN", "PSHLOESCHEN", "SKIPPREVIOUS",
                                       "SKIPNEXT", "GOTOP",         "GOBOTTOM",     "DIALOGESUCHEN", "DLGKOMPLEX",
                                       "DATENSATZDRUCK", "PSHENDE", "VIEWFORM",     "VIEWTABLE"};

// One row per reference table. Class and alias are kept apart because they differ in the last four
// rows, where the alias drops the leading DB: DBLEGDAT is opened under LEGDAT.
struct ReferenceTable {
    const char* server_class;
    const char* alias;
    const char* caption;
};
const ReferenceTable kReferenceTables[] = {
    {"DBKREIS", "DBKREIS", "Kreis"},
    {"DBANZSP", "DBANZSP", "Anzahl Spezifizierung"},
    {"DBQUELL", "DBQUELL", "Quellen"},
    {"DBSCHUG", "DBSCHUG", "Schutzgebiete"},
    {"DBGEMEIN", "DBGEMEIN", "Gemeinde"},
    {"DBORTREF", "DBORTREF", "Ortsreferenz"},
    {"DBBIOTOPE", "DBBIOTOPE", "Biotope"},
    {"DBNACHW", "DBNACHW", "Nachweis"},
    {"DBVERH", "DBVERH", "Verhalten"},
    {"DBSPERR", "DBSPERR", "Sperrvermerk"},
    {"DBHAUPTADRDBF", "HAUPTADRDBF", "Adressen"},
    {"DBHAUPTLITDBF", "HAUPTLITDBF", "Literatur"},
    {"DBLEGENDE", "LEGENDE", "Legende Anzahl"},
    {"DBLEGDAT", "LEGDAT", "Legende Datum"},
};

// Sets 1 to 5 give 14958 to 14962. The menu item and the toolbar button of a set share this
// number, so KARTENMENU and press_only address the same command.
constexpr unsigned kMapSetBase = 14957; // + n: the command of map set n

std::shared_ptr<INIFILE> program_ini() { return GETGLOBAL("OINI").as<INIFILE>(); }

// Without an INI object in the global OINI the answer is an empty string, which callers treat as a
// setting that is not there.
std::string ini_string(const std::string& section, const std::string& key) {
    auto ini = program_ini();
    return ini ? ini->GETSTRING(section, key) : std::string();
}

// The path as the program writes it, used for FILESPEC objects and messages. Anything that touches
// the disk goes through data_folder() instead.
std::string datenpath() { return GETGLOBAL("DATENPATH").str(); }

// The data directory on disk (a relative DataDir counts from the INI folder).
fs::path data_folder() {
    // With no data path set, the default directory stands in for it, and if that is empty too, the
    // working directory of the process.
    const std::string d = datenpath();
    if (d.empty()) return runtime().default_dir.empty() ? fs::current_path() : native_path(runtime().default_dir);
    return data_dir_native(d);
}

// A group letter that can be part of a file name in the data directory.
bool plain_letter(const std::string& s) {
    // The letter is built into "ART_REF" + letter + ".DBF", so a separator, colon or dot could
    // lead to another folder or file. An empty string passes, which is why ARTGRUPPE tests for it
    // separately.
    for (char c : s)
        if (c == '\\' || c == '/' || c == ':' || c == '.') return false;
    return true;
}

// Where the group suffix of the caption ends (just after its hyphen), or npos
// when the caption holds no group suffix after the prefix.
std::size_t group_suffix_end(const std::string& caption) {
    // The result counts from the start of the whole caption, not from the prefix. With a prefix of
    // P characters and "Lurche -" behind it, the answer is P + 8, and the blank before the map
    // label is left to the caller.
    const std::size_t start = std::string(SHELL_CAPTION_PREFIX).size();
    if (caption.size() <= start) return std::string::npos;
    for (const char* g : {"L", "F", "S", "V"}) {
        const std::string suffix = group_caption_suffix(g);
        if (caption.compare(start, suffix.size(), suffix) == 0) return start + suffix.size();
    }
    return std::string::npos;
}

// Builds the error without raising it, so the caller decides when it reaches the handler in force.
ErrorPtr file_error(long gencode, const fs::path& p, const std::string& operation) {
    auto e = std::make_shared<Error>();
    e->GENCODE = gencode;
    e->DESCRIPTION = gencode_text(gencode);
    e->FILENAME = program_path(p);
    e->OPERATION = operation;
    e->SUBSYSTEM = "KORVAN";
    e->CANDEFAULT = true;
    return e;
}

void info_box(const std::string& caption, const std::string& text) {
    BOXACTION(nullptr, caption, text, MB_OK | MB_ICONINFORMATION);
}

// The group's name as the caption gives it ("Lurche").
std::string group_name(const std::string& letter) {
    // Cuts the blank and the hyphen off the suffix: "Lurche -" has 8 characters and leaves the 6
    // of "Lurche". An unknown letter has an empty suffix and gives an empty name.
    std::string s = group_caption_suffix(letter);
    return s.size() > 2 ? s.substr(0, s.size() - 2) : s;
}

void species_list_in_use_box() {
    info_box("Artengruppe", "Die Artenliste ART_REF.DBF ist in Gebrauch und wurde nicht ersetzt.\r\n"
                            "Schließen Sie die Auswertungen, die sie benutzen, und wählen Sie die Artengruppe erneut."_cp);
}

} // namespace

// Other functions rely on the form "name, blank, hyphen": group_suffix_end finds the text in the
// caption by an exact match, and group_name cuts the last two characters. A new group needs its
// letter in group_suffix_end as well.
std::string group_caption_suffix(const std::string& letter) {
    if (letter == "L") return "Lurche -";
    if (letter == "F") return "Fische -";
    if (letter == "S") return "Säugetiere -"_cp;
    if (letter == "V") return "Vögel -"_cp;
    return {};
}

std::vector<std::string> shell_reference_classes() {
    std::vector<std::string> names;
    for (const ReferenceTable& t : kReferenceTables) names.emplace_back(t.server_class);
    return names;
}

SHLWINDOW::SHLWINDOW(ObjectPtr owner) : WINSHELL(owner) {
    KV_ROUTINE("SHLWINDOW:INIT");
    // Comes first because the steps below look classes up by name.
    register_shell_classes();
    // The application icon: the icon resource "APPICO".
    ICON(std::make_shared<kv::ICON>("APPICO"));
    // Has to be filled before MENUENABLEALL below takes the list.
    for (const char* c : kRecordCommands) ashellmenu_->push_back(Usual(Symbol(c)));
    open_reference_tables();
    lindloesch_ = false;

    auto menu = std::make_shared<MENDATA>(this);
    MENU(menu);
    if (auto tb = std::dynamic_pointer_cast<ShellToolBar>(menu->TOOLBAR())) {
        // The handler holds a bare pointer to this shell, so the destructor takes it off again in
        // case the toolbar outlives the window.
        tb->on_select = [this](CONTROLEVENT& e) { route_toolbar_select(e); };
    }
    // From here on the menu has to be in place: CREATETOOLBARCONTROLS reaches the toolbar through
    // MENU() and does nothing without one.
    MENUENABLEALL(menu, Usual(false), Usual(ashellmenu_));
    CREATETOOLBARCONTROLS();
    if (class_creatable("HELPDISPLAY")) HELPDISPLAY(create_instance("HELPDISPLAY", Array{Usual("korvan.hlp")}));
}

SHLWINDOW::~SHLWINDOW() {
    // ARTGRUPPE installs a notice that captures this shell. It is removed here so that a later
    // wait cannot call into a destroyed window.
    set_wait_notice({});
    if (auto tb = std::dynamic_pointer_cast<ShellToolBar>(MENU() ? MENU()->TOOLBAR() : nullptr)) tb->on_select = nullptr;
}

std::shared_ptr<MENDATA> SHLWINDOW::mendata() const { return std::dynamic_pointer_cast<MENDATA>(MENU()); }

// Gives each table as a row of class symbol, alias symbol and caption, in the order of
// kReferenceTables.
Array shell_reference_servers() {
    Array rows;
    for (const ReferenceTable& t : kReferenceTables)
        rows.push_back(Usual(Array{Usual(Symbol(t.server_class)), Usual(Symbol(t.alias)), Usual(t.caption)}));
    return rows;
}

void SHLWINDOW::open_reference_tables() {
    // All or nothing: a single class that cannot be created keeps every table from being opened.
    bool all_there = true;
    for (const ReferenceTable& t : kReferenceTables)
        if (!class_creatable(t.server_class)) all_there = false;
    // The list is handed over before the test, so the shell knows its reference servers even when
    // none of them gets opened.
    SERVER(shell_reference_servers());
    // The servers come with the reference-table library; without them there is nothing to open.
    if (!all_there) return;
    OPENSERVER();
    CLOSEALLSERVER();
}

// ---- accessors

Usual SHLWINDOW::OFSKARTEN(const Usual& v) {
    KV_ROUTINE("SHLWINDOW:OFSKARTEN");
    auto fs = v.as<FILESPEC>();
    // A value of another type raises a type error and leaves the member alone; the answer is then
    // the value still held.
    if (!fs) {
        raise_type_error("OFSKARTEN", "FILESPEC");
        return Usual(ofskarten_);
    }
    ofskarten_ = fs;
    return v;
}

namespace {
// A member typed for a window: a window object or nothing.
bool window_or_empty(const Usual& v) {
    // An empty value and a null object both count as "no window". The assigns below turn either of
    // them into a null member.
    return v.empty() || (v.is_object() && (!v.object() || kv::is_instance_of(*v.object(), "WINDOW")));
}
} // namespace

// Writes one assign per window member. The macro argument serves as method name and, through
// #NAME, as the name in the type error. A rejected value leaves the member unchanged and returns
// it.
#define KV_WINDOW_ASSIGN(NAME, member)                                \
    Usual SHLWINDOW::NAME(const Usual& v) {                           \
        if (!window_or_empty(v)) {                                    \
            raise_type_error(#NAME, "WINDOW");                        \
            return Usual(member);                                     \
        }                                                             \
        member = v.is_object() ? v.object() : ObjectPtr();            \
        return v;                                                     \
    }
KV_WINDOW_ASSIGN(ONESTKART, onestkart_)
KV_WINDOW_ASSIGN(OKARTEN, okarten_)
KV_WINDOW_ASSIGN(OKARTENANZ, okartenanz_)
KV_WINDOW_ASSIGN(OKARTENRECHTECK, okartenrechteck_)
#undef KV_WINDOW_ASSIGN

Usual SHLWINDOW::NSTREIFEN(const Usual& v) {
    KV_ROUTINE("SHLWINDOW:NSTREIFEN");
    if (!v.is_number()) {
        raise_type_error("NSTREIFEN", "NUMERIC");
        return Usual(nstreifen_);
    }
    nstreifen_ = static_cast<long>(v.integer());
    return v;
}

Usual SHLWINDOW::INDEXNO(const Usual& v) {
    KV_ROUTINE("SHLWINDOW:INDEXNO");
    // Unlike the other assigns, a wrong type returns an empty value, as no number is stored here.
    // A valid number without an index box is accepted and has no effect.
    if (!v.is_number()) {
        raise_type_error("INDEXNO", "NUMERIC");
        return Usual();
    }
    if (index_box_) index_box_->CURRENTITEMNO(static_cast<long>(v.integer()));
    return v;
}

// ---- toolbar controls, menu items, index building

SHLWINDOW& SHLWINDOW::CREATETOOLBARCONTROLS() {
    KV_ROUTINE("SHLWINDOW:CREATETOOLBARCONTROLS");
    auto menu = MENU();
    auto tb = menu ? menu->TOOLBAR() : nullptr;
    if (!tb) return *this;
    // The box starts where the label's reckoned width ends: a measured 40 gives a width of 34 and
    // puts the box at 494. Changing the label text therefore moves the box as well.
    long width = SIZETEXT("Index:").width - 6;
    index_label_ = std::make_shared<FIXEDTEXT>(tb.get(), 0, POINT{460, -1}, DIMENSION{width, 23}, "Index:");
    if (QLabel* l = index_label_->label()) {
        // The measured width less 6 would cut the text in some fonts.
        l->setMinimumWidth(l->sizeHint().width());
        if (l->width() < l->sizeHint().width()) l->setFixedWidth(l->sizeHint().width());
    }
    index_box_ = std::make_shared<COMBOBOX>(tb.get(), 202, POINT{460 + width, -100}, DIMENSION{120, 126},
                                            CBS_DROPDOWNLIST);
    // A screen reader names the box after its label.
    index_box_->HYPERLABEL(make_hyperlabel("INDEX", "Index"));
    if (QComboBox* c = index_box_->combo()) {
        c->setFocusPolicy(Qt::StrongFocus);
        if (QLabel* l = index_label_->label()) l->setBuddy(c);
    }
    REGISTERTOOLBARCONTROL(index_label_);
    REGISTERTOOLBARCONTROL(index_box_);
    DISABLETOOLBARCONTROLS();
    return *this;
}

SHLWINDOW& SHLWINDOW::FILLTOOLBARCOMBO(const Usual& items, const Usual& current) {
    KV_ROUTINE("SHLWINDOW:FILLTOOLBARCOMBO");
    if (!index_box_) return *this;
    // The items go in before the number, because the number selects within the new list. Either
    // argument may be left out, and that part then stays as it is.
    if (items.is_array() && items.array()) index_box_->FILLUSING(*items.array());
    if (current.is_number()) index_box_->CURRENTITEMNO(static_cast<long>(current.integer()));
    return *this;
}

SHLWINDOW& SHLWINDOW::SETMENUITEM(unsigned id, const Usual& event, const Usual& text, const Usual& description) {
    KV_ROUTINE("SHLWINDOW:SETMENUITEM");
    auto menu = MENU();
    if (!menu) return *this;
    // Parts that are not given come from the old label, so it is read before the item is
    // unregistered. KARTENMENU passes no event and so changes the text while the command name
    // stays. An empty string keeps the old name when given as event, but replaces the old text
    // when given as caption or description.
    HyperLabelPtr old = menu->HYPERLABEL(id);
    Symbol name = event.is_symbol() ? event.symbol()
                  : event.is_string() && !event.str().empty() ? Symbol(event.str())
                  : old ? old->NAMESYM() : Symbol();
    std::string caption = text.is_string() ? text.str() : old ? old->CAPTION() : std::string();
    std::string desc = description.is_string() ? description.str() : old ? old->DESCRIPTION() : std::string();
    menu->UNREGISTERITEM(id);
    menu->REGISTERITEM(id, std::make_shared<kv::HYPERLABEL>(name, caption, desc));
    return *this;
}

SHLWINDOW& SHLWINDOW::SETUPINDEX(const ObjectPtr& server) {
    KV_ROUTINE("SHLWINDOW:SETUPINDEX");
    if (!server) return *this;
    if (!is_shell_server(server)) {
        raise_type_error("SETUPINDEX", "DBSHELLSERVER");
        return *this;
    }
    server_setup_index(server);
    return *this;
}

// ---- closing

bool SHLWINDOW::QUERYCLOSE(EVENT& e) {
    KV_ROUTINE("SHLWINDOW:QUERYCLOSE");
    if (!BOXQUESTION(weak_from_this().lock(), "KORVAN - Wirbeltiere Version 2.1", "Programm wirklich beenden"))
        return false;
    // A change begun in a window is saved or abandoned first; a window the user keeps keeps the program.
    return settle_children();
}

long SHLWINDOW::DISPATCH(EVENT& e) {
    // The low four bits of a WM_SYSCOMMAND parameter belong to the window system and have to be
    // masked off before comparing: 0xF063 becomes 0xF060, which is SC_CLOSE. When the nest card
    // takes the close, the base class does not see the message.
    if (e.MESSAGE() == WM_SYSCOMMAND && (e.WPARAM() & 0xFFF0u) == SC_CLOSE && nest_card_goes_back())
        return EVENTRETURNVALUE;
    return WINSHELL::DISPATCH(e);
}

bool SHLWINDOW::nest_card_goes_back() {
    // The card cannot be closed while the entry form is open: a close meant
    // for the window being worked in takes the card's own way back.
    auto card = std::dynamic_pointer_cast<WINDOW>(onestkart_);
    // The card takes the close when it is visible and is the active child. In any other case false
    // lets the close go on to the shell. True means the close is used up, whatever the card does
    // with PSHZURUECK.
    if (!card || !card->is_visible() || GETACTIVECHILD() != card) return false;
    try_send(*card, "PSHZURUECK", {});
    return true;
}

void SHLWINDOW::CLOSE(EVENT& e) {
    KV_ROUTINE("SHLWINDOW:CLOSE");
    // The member is cleared after the help window is destroyed, so that nothing sent later reaches
    // it.
    if (ObjectPtr help = WINDOW::HELPDISPLAY()) {
        help->DESTROY();
        WINDOW::HELPDISPLAY(nullptr);
    }
    // Ended by the user, the program keeps the table view's columns as
    // closing the file does (an end by a signal does not come here).
    if (auto form = std::dynamic_pointer_cast<WINDOW>(oartneu_); form && form->is_open())
        try_send(*form, "TBROWSEINI", {});
    // Qt would delete the MDI children with the shell without their closing
    // paths (tables left open, locks held): run them while the shell exists.
    destroy_children();
    WINSHELL::CLOSE(e);
}

void SHLWINDOW::DESTROY() {
    KV_ROUTINE("SHLWINDOW:DESTROY");
    // Covers a shell destroyed without going through CLOSE: its children still run their closing
    // paths before the base class takes the window down. A shell no longer open skips this.
    if (is_open()) destroy_children();
    WINSHELL::DESTROY();
}

// ---- command routing

ObjectPtr SHLWINDOW::active_data_window() const {
    if (auto w = GETACTIVECHILD()) return w;
    return NULL_OBJECT;
}

void SHLWINDOW::MENUCOMMAND(MENUCOMMANDEVENT& e) {
    KV_ROUTINE("SHLWINDOW:MENUCOMMAND");
    // The first receiver that knows the name gets the command and the search ends there, so a
    // child window can take over a command that the shell offers too. A name that is a class
    // instead is created with the shell as owner, and shown if it is a window.
    Symbol name = e.NAMESYM();
    if (name.null()) return;
    // Holds a reference for the length of the call, since the command sent below may end the shell
    // while this method is still running.
    auto keep = weak_from_this().lock();
    // Alt+F4 (the end's key, when no window manager takes it) as the window system's close.
    if (HIWORD(e.WPARAM()) == 1 && name == Symbol("QUERYBEENDEN") && nest_card_goes_back()) return;
    if (ObjectPtr w = active_data_window(); w && is_command(*w, name.name())) {
        send(*w, name.name());
        return;
    }
    if (is_command(*this, name.name())) {
        send(*this, name.name());
        return;
    }
    if (is_command_class(name.name())) {
        ObjectPtr obj = create_instance(name.name(), Array{Usual(keep)});
        if (auto win = std::dynamic_pointer_cast<WINDOW>(obj)) win->SHOW();
    }
    // Anything else does nothing.
}

void SHLWINDOW::route_toolbar_select(CONTROLEVENT& e) {
    // The index box sits in the shell's toolbar but works on the window in front; without an
    // active child window the choice is dropped.
    if (auto w = std::dynamic_pointer_cast<WINDOW>(active_data_window())) w->LISTBOXSELECT(e);
}

SHLWINDOW& SHLWINDOW::SETCHILD(const Usual& window) {
    KV_ROUTINE("SHLWINDOW:SETCHILD");
    // With no child left there is nothing to search, so an open search dialog has its controls
    // switched off.
    if (window.empty() || (window.is_object() && !window.object())) {
        WINSHELL::SETCHILD(Usual());
        if (odlgsuche_) try_send(*odlgsuche_, "DISABLECONTROLS", {});
        return *this;
    }
    WINSHELL::SETCHILD(window);
    // The base class decides whether the window becomes the current child. If it did not, the
    // search dialog keeps what it has.
    if (CURRENTCHILD() != window.object() || !odlgsuche_) return *this;
    Object& w = *window.object();
    bool handed = false;
    // The list of indexes goes over before the number that selects from it. A window without
    // INDEXARRAY leaves the dialog disabled, even if it has an INDEXNO.
    if (has_access(w, "INDEXARRAY")) {
        ivar_put(*odlgsuche_, "INDEXARRAY", ivar_get(w, "INDEXARRAY"));
        handed = true;
    }
    if (has_access(w, "INDEXNO")) ivar_put(*odlgsuche_, "INDEXNO", ivar_get(w, "INDEXNO"));
    try_send(*odlgsuche_, handed ? "ENABLECONTROLS" : "DISABLECONTROLS", {});
    return *this;
}

SHLWINDOW& SHLWINDOW::DIALOGESUCHEN() {
    KV_ROUTINE("SHLWINDOW:DIALOGESUCHEN");
    if (!class_creatable("DLGSUCHE")) return *this;
    auto keep = weak_from_this().lock();
    ObjectPtr dlg = create_instance("DLGSUCHE", Array{Usual(keep)});
    if (!dlg) return *this;
    // Has to be stored before SETCHILD, which fills the dialog through this member. Setting the
    // current child a second time is what gives the new dialog its index list.
    odlgsuche_ = dlg;
    SETCHILD(Usual(CURRENTCHILD()));
    // Comes after SETCHILD, so the toolbar's current choice wins over the number the window itself
    // reported.
    if (index_box_ && has_assign(*dlg, "INDEXNO")) ivar_put(*dlg, "INDEXNO", Usual(index_box_->CURRENTITEMNO()));
    try_send(*dlg, "SHOW", {});
    // Asked for by a key as by the menu: the keyboard goes into its search field.
    if (auto w = std::dynamic_pointer_cast<WINDOW>(dlg); w && w->HANDLE()) {
        QWidget* top = w->HANDLE()->window();
        if (CONTROL* field = w->control_by_name("SLESUCHE"); field && field->HANDLE())
            field->HANDLE()->setFocus(Qt::ActiveWindowFocusReason);
        top->raise();
        top->activateWindow();
    }
    return *this;
}

SHLWINDOW& SHLWINDOW::HILFEINDEX() {
    KV_ROUTINE("SHLWINDOW:HILFEINDEX");
    if (ObjectPtr help = WINDOW::HELPDISPLAY()) try_send(*help, "SHOW", Array{Usual("HelpIndex")});
    return *this;
}

SHLWINDOW& SHLWINDOW::HILFEINHALT() {
    KV_ROUTINE("SHLWINDOW:HILFEINHALT");
    if (ObjectPtr help = WINDOW::HELPDISPLAY()) try_send(*help, "SHOW", Array{Usual("Contens")});
    return *this;
}

SHLWINDOW& SHLWINDOW::INFOUEBER() {
    KV_ROUTINE("SHLWINDOW:INFOUEBER");
    auto keep = weak_from_this().lock();
    auto dlg = std::make_shared<DLGABOUT>(keep);
    dlg->SHOW();
    return *this;
}

// ---- species group

SHLWINDOW& SHLWINDOW::ARTGRUPPE() {
    KV_ROUTINE("SHLWINDOW:ARTGRUPPE");
    // The start puts right what a command cut off on the way left in DATEN\,
    // and in the folders outside it noted beside the settings.
    set_replacement_list(ini_folder() / "KVERSETZ.LST");
    // A wait for another command longer than a moment shows the busy
    // pointer and says for what in the status bar, painted at once: the
    // window waits without its event loop.
    set_wait_notice([this](const std::string& text) {
        // Qt stacks override cursors: every notice with a text has to be followed by one empty
        // notice, or the busy pointer stays.
        if (text.empty()) QGuiApplication::restoreOverrideCursor();
        else QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (auto bar = STATUSBAR()) {
            bar->SETMESSAGE(text);
            if (QStatusBar* sb = bar->statusbar()) sb->repaint();
        }
    });
    // Needs the two steps above: the replacement list names the folders outside DATEN, and the
    // notice tells the user what a wait is for.
    cut_replacements_settled(this, "KORVAN", resolve_native(data_folder() / "DATEN"));
    cartgru_ = ini_string("Setup", "Artengruppe");
    CAPTION(std::string(SHELL_CAPTION_PREFIX) + group_caption_suffix(cartgru_));
    // Without a usable letter no list is copied, and the caption ends after the prefix or an empty
    // suffix.
    if (cartgru_.empty() || !plain_letter(cartgru_)) return *this;

    const fs::path folder = data_folder();
    const std::string letter = cartgru_;
    ErrorHandler before = error_handler();
    // The exchanged handler is meant for the copy alone; the former one is put back before
    // keep_list_group shows its own boxes.
    set_error_handler([](const ErrorPtr& e) { return MYHANDLER(e, true); });
    SpeciesCopy copied = SpeciesCopy::Copied;
    ErrorPtr why;
    guarded([&] {
        copied = copy_species_list(folder, letter, &why);
        switch (copied) {
        case SpeciesCopy::NoSource:
            // For group L the file named in the error is ART_REFL.DBF in the data folder.
            raise_error(file_error(EG_OPEN, resolve_path("ART_REF" + letter + ".DBF", folder), "ARTGRUPPE"));
            break;
        // A list in its place whose folder could not be written is said all the same.
        case SpeciesCopy::Copied:
            if (why) raise_error(why);
            break;
        default: break;
        }
    });
    set_error_handler(before);
    // These two results raise nothing inside the block above. They are settled here, where the
    // group may change or the start may be refused.
    if (copied == SpeciesCopy::Failed || copied == SpeciesCopy::Refused)
        keep_list_group(letter, why, copied == SpeciesCopy::Refused);
    return *this;
}

void SHLWINDOW::keep_list_group(const std::string& letter, const ErrorPtr& why, bool in_use) {
    // What counts is the group whose list now stands in ART_REF.DBF, not the one asked for. With V
    // chosen and the list of L in place, the program goes on as L; with a list of no group it
    // refuses to start.
    const std::string there = species_list_group(data_folder(), letter);
    // The right list is already there, so the group stands. A list in use is mentioned, a failed
    // copy is not.
    if (there == letter) {
        if (in_use) species_list_in_use_box();
        return;
    }
    const std::string closing =
        there.empty() ? "Die Artenliste ART_REF.DBF gehört zu keiner Artengruppe. KORVAN wird beendet."_cp
                      : "Es bleibt bei der Artengruppe " + group_name(there) + ", deren Artenliste in ART_REF.DBF steht.";
    // A refusal may come without an error object; the text then names the list in use as the
    // cause.
    const std::string cause =
        why ? command_error_text(*why, false, closing)
            : "Die Artenliste ART_REF.DBF ist in Gebrauch und wurde nicht ersetzt.\r\n" + closing;
    BOXACTION(nullptr, "Artengruppe", "Die Artenliste der Gruppe " + group_name(letter) + " kann nicht kopiert werden.\r\n" + cause,
              MB_OK | (there.empty() ? MB_ICONSTOP : MB_ICONINFORMATION));
    if (there.empty()) {
        refuse_start();
        return;
    }
    // Member and caption change together, so that the title names the group whose species are
    // really loaded.
    cartgru_ = there;
    CAPTION(std::string(SHELL_CAPTION_PREFIX) + group_caption_suffix(there));
}

SHLWINDOW& SHLWINDOW::ARTGRUWAHL() {
    KV_ROUTINE("SHLWINDOW:ARTGRUWAHL");
    auto keep = weak_from_this().lock();
    // Starts from the current group: without the dialog, or without a CARTGRU in it, the same
    // letter goes through the copy again.
    std::string letter = cartgru_;
    if (class_creatable("DLGARTGRUPPE")) {
        if (ObjectPtr dlg = create_instance("DLGARTGRUPPE", Array{Usual(keep)})) {
            try_send(*dlg, "SHOW", {});
            if (has_access(*dlg, "CARTGRU")) letter = ivar_get(*dlg, "CARTGRU").str();
        }
    }
    // A missing list leaves ART_REF.DBF as it was and a list in use is said;
    // a copy that failed (a full disk) keeps the group as it was, with a box.
    if (plain_letter(letter)) {
        CommandErrors errors(this, "Artengruppe");
        ErrorPtr why;
        const SpeciesCopy copied = copy_species_list(data_folder(), letter, &why);
        // A list that could not be replaced keeps the group it belongs to, unless it is the chosen group's already.
        const bool kept = (copied == SpeciesCopy::Refused || copied == SpeciesCopy::Failed) &&
                          species_list_group(data_folder(), letter) != letter;
        // Returning from a case keeps the old group, breaking out of it goes on to the change
        // below. If V is chosen while the list is in use, a list of L returns with a box, but a
        // list already of V lets the group change to V.
        switch (copied) {
        case SpeciesCopy::Refused:
            if (!kept) break;
            species_list_in_use_box();
            return *this;
        case SpeciesCopy::Failed:
            if (!kept) break;
            errors.note(why);
            if (!cartgru_.empty())
                errors.closing("Der Vorgang wurde abgebrochen. Es bleibt bei der Artengruppe " + group_name(cartgru_) + ".");
            return *this;
        case SpeciesCopy::Copied:
            // The list is the group's, its folder not on the disk: the group changes, and the box says it.
            if (why) {
                errors.note(why);
                errors.closing("Die Artenliste der Gruppe wird benutzt.");
            }
            break;
        default: break;
        }
    }
    cartgru_ = letter;
    const std::string old = CAPTION();
    const std::size_t end = group_suffix_end(old);
    const std::size_t prefix_len = std::string(SHELL_CAPTION_PREFIX).size();
    // Saves what follows the group suffix, which is the blank and the map label: "Lurche - Nord"
    // leaves " Nord" and becomes "Fische - Nord". Without a known suffix, everything behind the
    // prefix is kept.
    std::string rest = end != std::string::npos ? old.substr(end) : old.size() > prefix_len ? old.substr(prefix_len) : "";
    CAPTION(std::string(SHELL_CAPTION_PREFIX) + group_caption_suffix(letter) + rest);
    SHOW(SHOWNORMAL);
    return *this;
}

// ---- map sets

void SHLWINDOW::press_only(int n) {
    auto menu = MENU();
    auto tb = menu ? menu->TOOLBAR() : nullptr;
    if (!tb) return;
    // Goes through all five buttons so that at most one stays down. A number outside 1 to 5
    // releases them all.
    for (int i = 1; i <= 5; ++i) {
        if (i == n) tb->PRESSITEM(kMapSetBase + i);
        else tb->UNPRESSITEM(kMapSetBase + i);
    }
}

SHLWINDOW& SHLWINDOW::KARTENSATZ() {
    KV_ROUTINE("SHLWINDOW:KARTENSATZ");
    const std::string n = ini_string("Setup", "Kartensatz");
    ofskarten_ = std::make_shared<FILESPEC>(datenpath() + "\\");
    std::string label, format;
    // Exactly one digit from 1 to 5 is accepted. "3" reads the section Kartensatz3, names the
    // table BSKART03.DBF and presses command 14960. Any other entry leaves label and format empty
    // and map_set_ unchanged.
    if (n.size() == 1 && n[0] >= '1' && n[0] <= '5') {
        const int set = n[0] - '0';
        const std::string section = "Kartensatz" + n;
        label = ini_string(section, "Bezeichnung");
        ofskarten_->FILENAME("BSKART0" + n + ".DBF");
        SETGLOBAL("KARTENPATH", Usual(ini_string(section, "KartenDir")));
        format = ini_string(section, "Kartenformat");
        if (auto tb = MENU() ? MENU()->TOOLBAR() : nullptr) tb->PRESSITEM(kMapSetBase + set);
        map_set_ = set;
    }
    if (format == "BMP") SETGLOBAL("GRAFIKEXT", Usual(".BMP"));
    // Comes after the globals are set, because it reads KARTENPATH and GRAFIKEXT. Its result is
    // not used here: the user gets the message and the start goes on.
    FORMATTEST();
    CAPTION(CAPTION() + " " + label);
    SHOW(SHOWNORMAL);
    return *this;
}

SHLWINDOW& SHLWINDOW::switch_map_set(int n) {
    // The old state is noted before anything changes, since FORMATTEST reads the globals and the
    // new values therefore have to be in force while they are tested.
    const Usual old_path = GETGLOBAL("KARTENPATH");
    const Usual old_ext = GETGLOBAL("GRAFIKEXT");
    const std::string old_name = ofskarten_ ? ofskarten_->FILENAME() + ofskarten_->EXTENSION() : std::string();
    const std::shared_ptr<FILESPEC> old_spec = ofskarten_;

    const std::string digit = std::to_string(n);
    const std::string section = "Kartensatz" + digit;
    // A new object rather than a changed one, so that old_spec still holds the former file name
    // for the way back.
    ofskarten_ = std::make_shared<FILESPEC>(datenpath() + "\\");
    const std::string label = ini_string(section, "Bezeichnung");
    ofskarten_->FILENAME("BSKART0" + digit + ".DBF");
    SETGLOBAL("KARTENPATH", Usual(ini_string(section, "KartenDir")));
    const std::string format = ini_string(section, "Kartenformat");
    auto tb = MENU() ? MENU()->TOOLBAR() : nullptr;
    if (tb) tb->PRESSITEM(kMapSetBase + n);
    // Any other format leaves the extension as it was.
    if (format == "BMP") SETGLOBAL("GRAFIKEXT", Usual(".BMP"));

    if (!FORMATTEST()) {
        SETGLOBAL("KARTENPATH", old_path);
        SETGLOBAL("GRAFIKEXT", old_ext);
        // On this way back the new FILESPEC stays in use and gets the former name, or an empty one
        // if there was none.
        if (old_name.empty()) {
            ofskarten_->FILENAME("");
            ofskarten_->EXTENSION("");
        } else {
            ofskarten_->FILENAME(old_name);
        }
        // Exactly the set in force stays pressed, also when it was the one chosen.
        press_only(map_set_);
        return *this;
    }

    // A missing sheet table would end the program through the error handler:
    // the user is told, and the set in force stays as it was.
    const std::string table = ofskarten_->FILENAME() + ofskarten_->EXTENSION();
    // With an error code the file test answers false for a missing or unreadable path and throws
    // no exception.
    std::error_code ec;
    if (!fs::is_regular_file(resolve_path(table, data_folder()), ec)) {
        SETGLOBAL("KARTENPATH", old_path);
        SETGLOBAL("GRAFIKEXT", old_ext);
        ofskarten_ = old_spec;
        press_only(map_set_);
        info_box("Kartensatz", "Die Kartentabelle " + table + " wurde im Verzeichnis \r\n" + datenpath() +
                                   " nicht gefunden!");
        return *this;
    }

    // Reached after both tests have passed, so a refused switch leaves an open DLGDBCAD window
    // alone. The local reference keeps the dialog alive until it has been ended, and the member is
    // then cleared.
    if (okarten_ && kv::is_instance_of(*okarten_, "DLGDBCAD")) {
        ObjectPtr dlg = okarten_;
        UNREGISTERCHILD(dlg);
        try_send(*dlg, "ENDDIALOG", {});
        okarten_.reset();
    }
    if (class_creatable("DBKARTEN")) {
        // The server is created to have the index of the new table set up, and closed again right
        // after.
        ObjectPtr server = create_instance("DBKARTEN", Array{Usual(ofskarten_->FILENAME() + ofskarten_->EXTENSION())});
        if (server) {
            SETUPINDEX(server);
            server_close(server);
        }
    }
    // The new button is already down from the trial above; this releases the former one. map_set_
    // changes last because the ways back need the old number.
    press_only(n);
    map_set_ = n;

    // Up to the group suffix's hyphen and the blank behind it, then the new label.
    std::string caption = CAPTION();
    const std::size_t end = group_suffix_end(caption);
    const std::size_t prefix_len = std::string(SHELL_CAPTION_PREFIX).size();
    // Everything behind the group suffix is dropped, so the old label does not pile up: "Lurche -
    // Nord" is cut to "Lurche - " and takes the new label. The smaller of the two lengths covers a
    // caption shorter than the prefix.
    caption = caption.substr(0, std::min(end != std::string::npos ? end : prefix_len, caption.size())) + " ";
    CAPTION(caption + label);
    SHOW(SHOWNORMAL);
    return *this;
}

bool SHLWINDOW::FORMATTEST() {
    KV_ROUTINE("SHLWINDOW:FORMATTEST");
    const std::string kpath = GETGLOBAL("KARTENPATH").str();
    const std::string ext = GETGLOBAL("GRAFIKEXT").str();
    // The folder and the picture are tested where they are; the working
    // directory of the process stays as it is.
    std::error_code ec;
    // An empty path stays empty, so that it counts as a missing folder and is not resolved to the
    // data folder itself.
    const fs::path folder = kpath.empty() ? fs::path() : resolve_path(kpath, data_folder());
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        info_box("Verzeichnis - Fehler",
                 "         Kartenverzeichnis nicht gefunden!\r\nPrüfen Sie die Eintragung in der Datei KORVAN.INI!"_cp);
        return false;
    }
    // One overview picture stands for the whole set: with the extension .BMP the folder has to
    // hold 00ueber.BMP. A wrong format and a wrong folder entry both show up here.
    const fs::path picture = resolve_path("00ueber" + ext, folder);
    if (fs::is_regular_file(picture, ec)) return true;
    info_box("Karten - Fehler",
             "Prüfen Sie das eingestellte Grafikformat oder\r\ndie Eintragung in der Datei KORVAN.INI!"_cp);
    return false;
}

SHLWINDOW& SHLWINDOW::KARTENMENU() {
    KV_ROUTINE("SHLWINDOW:KARTENMENU");
    // Emptied first so that a second call does not list a set twice. The array object itself stays
    // the same for whoever holds it.
    akartenmenu_->clear();
    auto menu = MENU();
    for (int n = 1; n <= 5; ++n) {
        const std::string digit = std::to_string(n);
        // The trimmed label decides whether a set is offered, so an entry of blanks counts as none
        // and its menu item is disabled.
        const std::string label = ALLTRIM(ini_string("Kartensatz" + digit, "Bezeichnung"));
        if (!label.empty()) {
            // For set 3 with the label Nord the item reads "3. Nord" and its description
            // "Kartensatz: Nord". The empty event keeps the command name already registered.
            SETMENUITEM(kMapSetBase + n, Usual(), Usual(digit + ". " + label), Usual("Kartensatz: " + label));
            akartenmenu_->push_back(Usual(Symbol("KARTENSATZ" + digit)));
        } else if (menu) {
            menu->DISABLEITEM(kMapSetBase + n);
        }
    }
    return *this;
}

} // namespace kv
