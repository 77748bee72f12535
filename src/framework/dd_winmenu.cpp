/*
 * Builds the menu of one window from a definition and, when a frame menu is passed, can start it
 * as a copy of that frame menu with its own item states. INIT drives the work: it finds the
 * sections, copies the frame's rows and prompts, applies the ENABLE and DISABLE lists, then parses
 * the window's own section. A popup section leaves its entries in APOPUP, from which context_menu
 * builds a menu on first request. The later enable, disable and refresh calls work through frame_
 * and share the frame's AITEMDISABLE list, so the state outlives a single window menu.
 */
#include "framework/dd_winmenu.h"

#include <algorithm>
#include <mutex>

#include "controls/controlfunctions.h"
#include "forms/menustrings.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

bool starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Line numbers count from 1, as in the parser's start argument. A number outside the array gives
// an empty text, so callers may look past the end.
std::string nth_line(const Array& lines, long n) {
    return n >= 1 && n <= static_cast<long>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)].str() : std::string();
}

// The first line from `from` to `last` that begins with text (as written, or upper-cased); 0 when none.
long find_line(const Array& lines, long from, long last, const std::string& text, bool upper) {
    // A start below 1 is raised to 1, which leaves 0 free to mean "not found".
    for (long i = std::max<long>(from, 1); i <= last; ++i) {
        const std::string l = nth_line(lines, i);
        // With upper set only the line is upper-cased, so text must already be in capitals. The
        // line is not trimmed: a header with blanks before it does not match.
        if (starts(upper ? UPPER(l) : l, text)) return i;
    }
    return 0;
}

// "FRAMEMENU = 1": the second "="-token, left-trimmed, begins with "1".
bool setting_on(const std::string& line) { return starts(LTRIM(TOKENOF(line, "=", 2)), "1"); }

bool is_dialog_window(const ObjectPtr& o) {
    // The name test covers objects whose class is known to the runtime by name only. It
    // dereferences o, so the caller must rule out null first, as INIT does.
    return dynamic_cast<const DIALOGWINDOW*>(o.get()) != nullptr || is_instance_of(*o, "DIALOGWINDOW");
}

long handle_of(const ObjectPtr& o) {
    // The cast also yields null for a null owner, so the handle is 0 for no owner and for an owner
    // that is not a WINDOW.
    const auto* w = dynamic_cast<const WINDOW*>(o.get());
    return w ? w->hwnd() : 0;
}

// One list of a window's status lines: from its first line, trimmed lines up
// to one that begins with "[" or with the other list's word, joined.
std::string status_list(const Array& lines, long first, long last, const char* word, const char* stop,
                        bool skip_comments) {
    // The lines are joined without a separator, so a list that runs on needs its comma at the line
    // end: "ENABLE=101,", "102", "DISABLE=103" gives "ENABLE=101,102" and stops at the third line.
    // The word itself stays in the result; the caller cuts at "=".
    const long from = find_line(lines, first, last, word, true);
    if (from == 0) return {};
    std::string joined;
    for (long i = from; i <= last; ++i) {
        const std::string t = ALLTRIM(nth_line(lines, i));
        if (starts(t, "[") || starts(UPPER(t), stop)) break;
        if (skip_comments && (starts(t, "/") || starts(t, ";"))) continue;
        joined += t;
    }
    return joined;
}

} // namespace

// The order of the steps matters: base INIT with an empty definition, then the frame copy, then
// the window's own section on top of it. A null or dialog owner returns before the base INIT, so
// such a menu keeps its default members.
DD_WINMENU& DD_WINMENU::INIT(const ObjectPtr& owner, const Usual& definition, const std::string& section,
                             const FrameMenuPtr& frame) {
    KV_ROUTINE("DD_WINMENU:INIT");
    // The grid reads the popup rows and key by name: they must answer for a
    // menu made directly too, not only for one made by class name.
    register_winmenu_class();
    // 1. Dialog windows get no window menu.
    if (!owner || is_dialog_window(owner)) return *this;
    // 2.
    DD_FRAMEMENU::INIT(owner, Usual());
    // 3.
    const ArrayPtr lines = definition_lines(definition);
    // On this path frame_ is not set, and without it the three frame item methods change nothing.
    if (!lines) return *this;
    const long last = static_cast<long>(lines->size());
    // 4. and 5.
    frame_ = frame;
    // A section "Edit" becomes "[EDIT]". No section leaves the name empty, which selects the
    // default search in step 9.
    const std::string name = section.empty() ? std::string() : "[" + UPPER(section) + "]";
    // 6. A named section and its setting lines.
    const bool named = !name.empty() && !starts(name, "[POPUPMENU") && !starts(name, "[WINMENU");
    // The closing bracket is left out of the test above, so "[WINMENU2]" also counts as a window
    // menu section, not as a named one. For those sections the two setting lines are not read.
    long named_header = 0;
    bool with_frame = false, as_popup = false;
    if (named) {
        named_header = find_line(*lines, 1, last, name, true);
        for (long i = named_header == 0 ? last + 1 : named_header + 1; i <= last; ++i) {
            const std::string l = nth_line(*lines, i);
            const std::string u = UPPER(LTRIM(l));
            // The setting lines end at the first line beginning with "#" or "[", so a setting
            // further down has no effect.
            if (starts(u, "#") || starts(u, "[")) break;
            if (starts(u, "FRAMEMENU") && setting_on(l)) with_frame = true;
            if (starts(u, "POPUPMENU") && setting_on(l)) as_popup = true;
        }
    }
    // 7.
    const long frame_header = find_line(*lines, 1, last, "[FRAMEMENU]", false);
    // 8. The copy of the frame menu.
    if (frame && ((!named && frame_header != 0) || with_frame)) {
        // A named section comes here only through its FRAMEMENU setting; the other forms need a
        // [FRAMEMENU] header in the definition. Both need a frame.
        TB_LOCATION = frame->TB_LOCATION;
        TB_BORDERSTYLE = frame->TB_BORDERSTYLE;
        TB_BUTTONSTYLE = frame->TB_BUTTONSTYLE;
        TB_GAPSIZE = frame->TB_GAPSIZE;
        TB_SEPARATORSIZE = frame->TB_SEPARATORSIZE;
        TB_ENABLEDRAG = frame->TB_ENABLEDRAG;
        TB_BUTTONSIZE = frame->TB_BUTTONSIZE;
        WAUTOUPDATE = frame->WAUTOUPDATE;
        WBMPID = frame->WBMPID;
        WACCID = frame->WACCID;
        SIPOPUPKEY = frame->SIPOPUPKEY;
        // Must run before the status steps below: it fills AWINPSTATUS with an id and state pair
        // for each command item of the copied popups.
        REBUILDFRAMEMENU(handle_of(owner), *frame);
        // A copy of the pairs themselves: the lists below change AWINPSTATUS's pairs.
        AFRAMEPSTATUS = std::make_shared<Array>();
        // AFRAMEPSTATUS keeps the states as the frame's rows give them, while AWINPSTATUS goes on
        // to take the window's own states.
        for (const Usual& p : *AWINPSTATUS) AFRAMEPSTATUS->push_back(Usual(Array(*p.array())));
        WTOPCNT = frame->WTOPCNT;
        // Without a [FRAMEMENU] header in this definition the states from the frame's rows stand
        // unchanged.
        if (frame_header != 0) GETFRAMESTATUS(*lines, frame_header + 1, last);
        // Comes after GETFRAMESTATUS, since it carries the final states to the menu items. It
        // switches the frame menu's items too, not just those of the copy.
        SETPROMPTSTATUS(*AWINPSTATUS, *frame);
    }
    // 9. The window's own part.
    auto build = [&](long header, bool popup) {
        // A section that was not found adds nothing, and the toolbar and resource settings are
        // then not read either.
        if (header == 0) return;
        GETTOOLBARTYP(*lines, last);
        GETMENURESOURCE(*lines, last);
        // Parsing starts on the line after the header. A popup section goes to APOPUP for the
        // context menu; the other kind is built as a window menu over the frame.
        if (popup) ADDPOPUPMENU(owner, header + 1, *lines, last, frame.get());
        else CREATEMENU(owner, header + 1, *lines, last, false, frame.get());
    };
    if (named) {
        build(named_header, as_popup);
    } else if (starts(name, "[WINMENU")) {
        // This search takes the file's lines as written, so the header must be in capitals there,
        // while a named section is found in any case.
        build(find_line(*lines, 1, last, name, false), false);
    } else if (starts(name, "[POPUPMENU")) {
        build(find_line(*lines, 1, last, name, false), true);
    } else if (const long w = find_line(*lines, 1, last, "[WINMENU]", false); w != 0) {
        // With no section given, [WINMENU] wins over [POPUPMENU]; when both are present only the
        // first is built.
        build(w, false);
    } else {
        build(find_line(*lines, 1, last, "[POPUPMENU]", false), true);
    }
    return *this;
}

DD_WINMENU& DD_WINMENU::ADDPOPUPMENU(const ObjectPtr& owner, long first, const Array& lines, long last,
                                     DD_FRAMEMENU* frame) {
    KV_ROUTINE("DD_WINMENU:ADDPOPUPMENU");
    parse_section(owner, first, lines, last, false, frame, &APOPUP);
    // Drops the menu built from earlier entries, so that the next context_menu call reads the new
    // APOPUP.
    context_.reset();
    return *this;
}

// Works in two passes over the rows: first a menu object for each popup, then the links between
// them. A link may name a popup whose row comes later, so all the objects must exist before the
// first link is made.
DD_WINMENU& DD_WINMENU::REBUILDFRAMEMENU(long owner_handle, const DD_FRAMEMENU& frame) {
    KV_ROUTINE("DD_WINMENU:REBUILDFRAMEMENU");
    // 1.
    AMNU = std::make_shared<Array>(*frame.AMNU);
    // This menu gets outer arrays of its own, so rows added to them do not appear in the frame's
    // lists.
    AMENUID = std::make_shared<Array>(*frame.AMENUID);
    const Symbol top_key("1");
    auto row_of = [](const Usual& r) -> const Array& { return *r.array(); };
    // 2. A menu object for every popup row (also one that holds only sub-popups), with its items.
    std::vector<MenuPtr> menus(AMNU->size());
    for (std::size_t i = 0; i < AMNU->size(); ++i) {
        const Array& row = row_of((*AMNU)[i]);
        // The row with key "1" describes the menu bar, which is this object itself. Its slot in
        // menus stays null, and the other loops rely on that.
        if (row[0].symbol() == top_key) continue;
        menus[i] = std::make_shared<MENU>(true);
        for (const Usual& el : *row[1].array()) {
            const Array& e = *el.array();
            // Id -1 marks a separator. An element that starts with a symbol is a link to a
            // sub-popup and waits for the second pass.
            if (e[0].is_number() && e[0].integer() == -1) {
                menus[i]->APPENDSEPARATOR();
            } else if (!e[0].is_symbol()) {
                const auto id = static_cast<unsigned>(e[0].integer());
                menus[i]->APPENDITEM(id, e[1].str());
                // The third element is the item's state, in the coding that SETPROMPTSTATUS reads:
                // 0 disabled, 1 enabled.
                AWINPSTATUS->push_back(Usual(Array{Usual(id), Usual(e[2].integer())}));
            }
        }
    }
    // 3. The links to sub-popups, and the menu bar.
    auto menu_named = [&](const Usual& name) -> MenuPtr {
        // The null test skips the bar's slot. An unknown name gives null, and the caller then
        // leaves the entry out.
        for (std::size_t i = 0; i < AMNU->size(); ++i)
            if (menus[i] && row_of((*AMNU)[i])[0].symbol() == name.symbol()) return menus[i];
        return nullptr;
    };
    for (std::size_t i = 0; i < AMNU->size(); ++i) {
        const Array& row = row_of((*AMNU)[i]);
        const bool bar = row[0].symbol() == top_key;
        for (const Usual& el : *row[1].array()) {
            const Array& e = *el.array();
            // The fifth element names the popup's row, so a shorter element has nothing to link
            // to.
            if (!e[0].is_symbol() || e.size() < 5) continue;
            MenuPtr sub = menu_named(e[4]);
            if (!sub) continue;
            if (bar) APPENDITEM(sub, e[1].str());
            else menus[i]->APPENDITEM(sub, e[1].str());
        }
    }
    // 4. The frame menu's prompts.
    for (const Usual& r : *frame.AREGISTER) {
        const Array& row = row_of(r);
        const auto id = static_cast<unsigned>(row[0].integer());
        auto hl = row[1].as<kv::HYPERLABEL>();
        // A row with a third element registers with that number and the owner's handle; a shorter
        // row registers its prompt alone.
        if (row.size() >= 3) REGISTERITEM(id, hl, owner_handle, static_cast<int>(row[2].integer()));
        else REGISTERITEM(id, hl);
    }
    // 5.
    SETAUTOUPDATE(frame.WAUTOUPDATE);
    return *this;
}

DD_WINMENU& DD_WINMENU::GETFRAMESTATUS(const Array& lines, long first, long last) {
    // The caller's end is capped at the number of lines.
    last = std::min<long>(last, static_cast<long>(lines.size()));
    auto apply = [&](const std::string& list, long state) {
        // An absent list comes in as an empty text, has no "=" and changes nothing.
        const std::size_t eq = list.find('=');
        if (eq == std::string::npos) return;
        const std::string values = list.substr(eq + 1);
        // One more value than commas: "ENABLE=101,102" leaves "101,102", one comma, so n is 2 and
        // the ids 101 and 102 are set. An id without a pair in AWINPSTATUS is ignored.
        const long n = COUNTOCCURRENCES(",", values) + 1;
        for (long k = 1; k <= n; ++k) {
            const auto id = static_cast<long>(VAL(TOKENOF(values, ",", static_cast<uint32_t>(k))));
            for (Usual& p : *AWINPSTATUS) {
                Array& pair = *p.array();
                if (pair[0].integer() == id) {
                    pair[1] = Usual(state);
                    break;
                }
            }
        }
    };
    // ENABLE is applied before DISABLE, so an id named in both lists ends up disabled.
    apply(status_list(lines, first, last, "ENABLE", "DISABLE", true), 1);
    apply(status_list(lines, first, last, "DISABLE", "ENABLE", false), 0);
    return *this;
}

// Switches each item in this menu and in the frame menu alike, to keep the two in step. A state
// other than 0 or 1 leaves the item as it is in both.
DD_WINMENU& DD_WINMENU::SETPROMPTSTATUS(const Array& status, DD_FRAMEMENU& frame) {
    for (const Usual& p : status) {
        const Array& pair = *p.array();
        const auto id = static_cast<unsigned>(pair[0].integer());
        const long state = static_cast<long>(pair[1].integer());
        if (state == 0) {
            DISABLEITEM(id);
            frame.DISABLEITEM(id);
        } else if (state == 1) {
            ENABLEITEM(id);
            frame.ENABLEITEM(id);
        }
    }
    return *this;
}

// Disables the items in this window's copy and on the frame's toolbar, and records them in the
// frame's list so that REFRESHFRAMEMENUITEMS can apply them again. The result is the frame's own
// list, not a copy; without a frame it is a new empty array.
ArrayPtr DD_WINMENU::DISABLEFRAMEMENUITEM(const Usual& ids) {
    if (!frame_) return std::make_shared<Array>();
    const auto tb = frame_->TOOLBAR();
    // NIL stands for the ids registered with the frame, not with this menu. An argument of another
    // kind changes nothing, and the list is returned as it stands.
    if (auto list = menu_ids_of(ids, *frame_->AREGISTER)) {
        for (unsigned id : *list) {
            DISABLEITEM(id);
            if (tb) tb->DISABLEITEM(id);
            add_disabled_id(*frame_->AITEMDISABLE, id);
        }
    }
    return frame_->AITEMDISABLE;
}

ArrayPtr DD_WINMENU::ENABLEFRAMEMENUITEM(const Usual& ids) {
    if (!frame_) return std::make_shared<Array>();
    const auto tb = frame_->TOOLBAR();
    if (auto list = menu_ids_of(ids, *frame_->AREGISTER)) {
        for (unsigned id : *list) {
            // One id goes through this menu's own list and toolbar as well.
            if (ids.is_number()) ENABLEMENUITEM(Usual(id));
            else ENABLEITEM(id);
            if (tb) tb->ENABLEITEM(id);
            // The id must leave the list, or the next REFRESHFRAMEMENUITEMS would disable the item
            // again.
            remove_disabled_id(*frame_->AITEMDISABLE, id);
        }
    }
    return frame_->AITEMDISABLE;
}

// Applies the frame's recorded list to this menu and the frame's toolbar. It only disables: an
// item that is not in the list keeps its present state.
DD_WINMENU& DD_WINMENU::REFRESHFRAMEMENUITEMS() {
    if (!frame_) return *this;
    const auto tb = frame_->TOOLBAR();
    for (const Usual& v : *frame_->AITEMDISABLE) {
        const auto id = static_cast<unsigned>(v.integer());
        DISABLEITEM(id);
        if (tb) tb->DISABLEITEM(id);
    }
    return *this;
}

// Built on the first call and then kept, so later changes to APOPUP show only after ADDPOPUPMENU
// has reset context_. Returns null when there are no entries or the first one is not a top-level
// entry.
MenuPtr DD_WINMENU::context_menu() {
    if (context_) return context_;
    const Symbol top_key("1");
    if (APOPUP->empty() || !((*(*APOPUP)[0].array())[0].symbol() == top_key)) return nullptr;
    auto m = std::make_shared<MENU>(true);
    for (const Usual& r : *APOPUP) {
        const Array& e = *r.array();
        // The top-level entries stand together at the front. Entries of sub-popups follow them and
        // are reached through the menu object in the third element, so the loop can end here.
        if (!(e[0].symbol() == top_key)) break;
        const auto id = static_cast<unsigned>(e[4].integer());
        const long state = static_cast<long>(e[6].integer());
        // Tested before the state, so an entry that carries a menu is added as a sub-popup
        // whatever its state says.
        if (auto sub = e[2].as<MENU>()) {
            m->APPENDITEM(sub, e[5].str());
        } else if (state == 2) {
            m->APPENDSEPARATOR();
        } else {
            m->APPENDITEM(id, e[5].str());
            // The item has to be appended first, as there is nothing to disable under this id
            // before. State 0 gives a disabled item, state 2 above a separator, and other values
            // an enabled item.
            if (state == 0) m->DISABLEITEM(id);
        }
    }
    // The prompts and event names of the window's own items.
    for (const Usual& r : *AREGISTER) {
        const Array& row = *r.array();
        m->REGISTERITEM(static_cast<unsigned>(row[0].integer()), row[1].as<kv::HYPERLABEL>());
    }
    // The owner is held weakly and may be gone or not be a WINDOW; the menu is then kept and
    // returned without being attached.
    if (auto w = std::dynamic_pointer_cast<WINDOW>(OWNER())) m->attach(w.get());
    context_ = m;
    return context_;
}

// Safe to call repeatedly, as INIT does for each menu: the definition runs once. The frame menu
// class is registered first because this class names it as its base.
void register_winmenu_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_framemenu_class();
        using M = DD_WINMENU;
        // A missing argument reads as NIL, so calls by name may leave out trailing arguments.
        auto arg = [](const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); };
        auto arr = [](const ArrayPtr& a) { return Usual(a); };
        define_class("DD_WINMENU", "DD_FRAMEMENU")
            .factory([arg](const Array& a) -> ObjectPtr {
                auto m = std::make_shared<DD_WINMENU>();
                const Usual section = arg(a, 2);
                // The arguments are owner, definition, section and frame menu. A section that is
                // not a string counts as none, and an object that is not a DD_FRAMEMENU becomes a
                // null frame.
                m->INIT(arg(a, 0).object(), arg(a, 1), section.is_string() ? section.str() : std::string(),
                        std::dynamic_pointer_cast<DD_FRAMEMENU>(arg(a, 3).object()));
                return m;
            })
            .method<M>("DISABLEFRAMEMENUITEM", [arg](M& m, const Array& a) { return Usual(m.DISABLEFRAMEMENUITEM(arg(a, 0))); })
            .method<M>("ENABLEFRAMEMENUITEM", [arg](M& m, const Array& a) { return Usual(m.ENABLEFRAMEMENUITEM(arg(a, 0))); })
            .method<M>("REFRESHFRAMEMENUITEMS", [](M& m, const Array&) { m.REFRESHFRAMEMENUITEMS(); })
            .access<M>("OWNBMPCOUNT", [](M& m, const Array&) { return Usual(m.OWNBMPCOUNT()); })
            .assign<M>("OWNBMPCOUNT", [arg](M& m, const Array& a) { m.OWNBMPCOUNT(static_cast<long>(arg(a, 0).integer())); })
            .access<M>("OFRAMEMENU", [](M& m, const Array&) { return Usual(ObjectPtr(m.OFRAMEMENU())); })
            .access<M>("APOPUP", [arr](M& m, const Array&) { return arr(m.APOPUP); })
            .access<M>("AWINPSTATUS", [arr](M& m, const Array&) { return arr(m.AWINPSTATUS); })
            .access<M>("AFRAMEPSTATUS", [arr](M& m, const Array&) { return arr(m.AFRAMEPSTATUS); })
            .access<M>("ADISABLE", [arr](M& m, const Array&) { return arr(m.ADISABLE); })
            .access<M>("AENABLE", [arr](M& m, const Array&) { return arr(m.AENABLE); });
    });
}

} // namespace kv
