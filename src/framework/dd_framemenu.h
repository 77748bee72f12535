#pragma once
// The frame menu built from a text menu definition: the [FRAMEMENU] section
// becomes the menu bar with its popups, prompts, toolbar, accelerators and
// the command lists that the command dispatcher reads; [TOOLBAR] and
// [RESOURCE] give the toolbar settings and the resource numbers. A menu
// action written as a call ("DRUCKEN(.T.)") names a function registered with
// register_function: a definition file chooses among those and can run
// nothing else; the function gets the action's arguments followed by owner
// window, command list and item id.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/menu.h"

namespace kv {

// Virtual-key code of a key name ("KEYF10" 121), 0 when unknown.
long KEYCODEOFNAME(const std::string& name);
// Standard command number of a command-id name ("ID_APPEXIT" 9030), 0 when unknown.
long COMMANDIDOFNAME(const std::string& name);
// Standard toolbar button number of a name ("IDT_OPEN" 2), 0 when unknown.
long TOOLBARBUTTONOFNAME(const std::string& name);

// The last error of the definition file functions (0: none; 2: not found).
long FERROR();

// Opens a file for reading (mode 64: read only, shared); a missing file or a
// failed open is reported in a box (Retry/Cancel for the failed open). Null
// on failure, with FERROR() set.
std::FILE* OPENWITHRETRY(const std::string& file, long mode = 64);
// The lines of a definition file, without line ends, each at most 256
// characters. A missing file gives an error box and no lines. A handle passed
// in is read from its start and stays open.
std::vector<std::string> READDEFINITIONLINES(const std::string& file, std::FILE* handle = nullptr);

// The lines of a definition: a file's lines (null when it gives none), the
// caller's array with its first element made a comment in place, or no lines.
ArrayPtr definition_lines(const Usual& definition);

// The ids of an item-state argument: one number, an array of numbers, or NIL
// for the first values of every registered row; nullopt for anything else.
std::optional<std::vector<unsigned>> menu_ids_of(const Usual& ids, const Array& registered);
// Adds an id to a disabled-item list unless it is there; removes it (the list closes up).
void add_disabled_id(Array& list, unsigned id);
void remove_disabled_id(Array& list, unsigned id);

class DD_FRAMEMENU : public MENU {
public:
    DD_FRAMEMENU();
    const char* class_name() const override { return "DD_FRAMEMENU"; }

    // definition: a file name, an array of lines (its first element is made a
    // comment, in place) or NIL (an empty menu).
    DD_FRAMEMENU& INIT(const ObjectPtr& owner, const Usual& definition);
    // Builds this menu from the menu section starting at line start (from 1)
    // up to line count; top: the frame menu itself, else a window menu over parent.
    DD_FRAMEMENU& CREATEMENU(const ObjectPtr& owner, long start, const Array& lines, long count, bool top,
                             DD_FRAMEMENU* parent = nullptr);
    DD_FRAMEMENU& GETTOOLBARTYP(const Array& lines, long count);
    DD_FRAMEMENU& GETMENURESOURCE(const Array& lines, long count);

    // ids: one id, an array of ids, or NIL for every registered id.
    ArrayPtr DISABLEMENUITEM(const Usual& ids = Usual());
    ArrayPtr ENABLEMENUITEM(const Usual& ids = Usual());
    ArrayPtr GETDISABLEITEMS() const { return AITEMDISABLE; }
    DD_FRAMEMENU& REFRESHMENUITEMS();
    long CUSTOMERBMPCOUNT() const { return customer_bmp_count_; }
    void CUSTOMERBMPCOUNT(long n) { customer_bmp_count_ = n; }
    long OWNBMPCOUNT() const { return own_bmp_count_; }
    void OWNBMPCOUNT(long n) { own_bmp_count_ = n; }

    ObjectPtr OWNER() const { return owner_.lock(); }
    ObjectPtr OOWNER() const { return owner_.lock(); }

    ArrayPtr AREGISTER = std::make_shared<Array>();
    ArrayPtr AITEMDISABLE = std::make_shared<Array>();
    uint32_t WAUTOUPDATE = 0;
    uint32_t WTOPCNT = 0;
    uint32_t TB_LOCATION = 0;
    uint32_t TB_BORDERSTYLE = 1;
    uint32_t TB_BUTTONSTYLE = 1;
    uint32_t TB_GAPSIZE = 2;
    uint32_t TB_SEPARATORSIZE = 10;
    std::optional<DIMENSION> TB_BUTTONSIZE;
    bool TB_ENABLEDRAG = false;
    int32_t SIPOPUPKEY = 0;
    ArrayPtr AMENUID = std::make_shared<Array>();
    ArrayPtr AMNU = std::make_shared<Array>();
    ArrayPtr ABMP = std::make_shared<Array>();
    uint32_t WBMPID = 0;
    uint32_t WACCID = 0;

protected:
    // The parser of CREATEMENU. popup_entries: a window's context-menu section
    // (its own rules), whose entries are handed back in their ten-element form.
    void parse_section(const ObjectPtr& owner, long start, const Array& lines, long count, bool top,
                       DD_FRAMEMENU* parent, ArrayPtr* popup_entries);

    std::weak_ptr<Object> owner_;
    long customer_bmp_count_ = 0;
    long own_bmp_count_ = 0;
};
using FrameMenuPtr = std::shared_ptr<DD_FRAMEMENU>;

// The frame menu's class and members by name.
void register_framemenu_class();

} // namespace kv
