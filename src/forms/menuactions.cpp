/*
 * Turns a menu command into the action stored with its item. The item number picks a row in the
 * menu's AMENUID table, and that row's action array decides whether an object is created, a method
 * called or a block evaluated. The helpers prepare the name and the arguments for these paths.
 * When a step finds nothing usable, the command ends quietly and the window itself is the answer.
 * The frame menu is kept separately in one slot that does not own it.
 */
#include "forms/menuactions.h"

#include "platform/gui/menu.h"
#include "platform/gui/window.h"
#include "platform/runtime/classquery.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// A weak reference, so the slot does not keep the menu alive; FRAMEMENUOBJECT gives null once the
// last owner has let it go.
std::weak_ptr<Object>& frame_menu_slot() {
    static std::weak_ptr<Object> menu;
    return menu;
}

// The argument list of an action: up to three arguments, more than three
// as (a1, a2, a3, all of them), and always the item table last.
Array action_arguments(const Usual& args, const Usual& table) {
    // Two arguments give (a1, a2, table); five give (a1, a2, a3, {a1..a5}, table). Arguments that
    // are no array leave the table alone in the list.
    Array out;
    if (args.is_array() && args.array()) {
        const Array& a = *args.array();
        for (std::size_t i = 0; i < a.size() && i < 3; ++i) out.push_back(a[i]);
        if (a.size() > 3) out.push_back(args);
    }
    out.push_back(table);
    return out;
}

// A value that is neither symbol nor string gives "", on which the caller stops.
std::string action_name(const Usual& v) {
    std::string name = v.is_symbol() ? v.symbol().name() : v.is_string() ? v.str() : std::string();
    // A marker character leads names that contain one.
    if (name.find_first_of("%$") != std::string::npos) name.erase(0, 1);
    return name;
}

} // namespace

ObjectPtr FRAMEMENUOBJECT() { return frame_menu_slot().lock(); }

// Null empties the slot.
void set_frame_menu_object(const ObjectPtr& menu) { frame_menu_slot() = menu; }

Usual MENUCOMMANDACTION(WINDOW& window, MENUCOMMANDEVENT& e) {
    const Usual self(window.weak_from_this().lock());
    const std::shared_ptr<kv::MENU> menu = window.MENU();
    if (!menu || !menu->is_instance_of("DD_FRAMEMENU") || !has_access(*menu, "AMENUID")) return self;
    const Usual table = ivar_get(*menu, "AMENUID");
    if (!table.is_array() || !table.array()) return self;
    const Array* item = nullptr;
    for (const Usual& row : *table.array())
        if (row.is_array() && row.array() && !row.array()->empty() && (*row.array())[0].is_number() &&
            (*row.array())[0].integer() == static_cast<long long>(e.ITEMID())) {
            // A bare pointer into the table held above. It is not used after the action has been
            // sent, so the action may change the menu.
            item = row.array().get();
            break;
        }
    if (!item || item->size() < 2 || !(*item)[1].is_array() || !(*item)[1].array()) return self;
    // Layout as read here: 0 the name, 1 the arguments or a block, 3 the kind, 4 the target
    // object. Element 2 is not used.
    const Array& action = *(*item)[1].array();
    if (action.size() < 5) return self;
    const ObjectPtr target = action[4].is_object() ? action[4].object() : nullptr;
    const std::string name = action_name(action[0]);
    // This holds for blocks as well: without a name their action does not run, though the block
    // gets no name.
    if (name.empty()) return self;
    const Usual& kind = action[3];
    Usual result;
    if (kind.is_symbol() && kind.symbol() == "INIT") {
        // For INIT the name is a class. The target goes first, then the action's arguments and the
        // table. The new object is returned at once, so the test for 0 at the end does not apply.
        Array args{Usual(target)};
        for (const Usual& a : action_arguments(action[1], table)) args.push_back(a);
        if (!class_creatable(name)) return self;
        return Usual(create_instance(name, args));
    }
    // With any other symbol the name is still a class and the kind is the method looked up in it;
    // the target receives the call.
    if (kind.is_symbol()) {
        if (!target || !class_has_method(name, kind.symbol().name())) return self;
        result = send_class(*target, name, kind.symbol().name(), action_arguments(action[1], table));
    } else if (action[1].is_array()) {
        // Without a symbol the name is the method itself. If a data or dialog window lacks it, the
        // first grid in its ATBROWSE that has it takes the call.
        ObjectPtr receiver = target;
        if (receiver && !has_method(*receiver, name) &&
            (receiver->is_instance_of("APPDATAWINDOW") || receiver->is_instance_of("APPDIALOGWINDOW"))) {
            receiver = nullptr;
            const Usual grids = has_access(*target, "ATBROWSE") ? ivar_get(*target, "ATBROWSE") : Usual();
            if (grids.is_array() && grids.array())
                for (const Usual& g : *grids.array())
                    if (g.is_object() && g.object() && has_method(*g.object(), name)) {
                        receiver = g.object();
                        break;
                    }
        }
        if (!receiver || !has_method(*receiver, name)) return self;
        result = send(*receiver, name, action_arguments(action[1], table));
    } else if (action[1].is_block()) {
        // A block gets a fixed list: target, table and item number.
        result = action[1].eval(Array{Usual(target), table, Usual(static_cast<long>(e.ITEMID()))});
    } else {
        return self;
    }
    // A numeric 0 from the method or block closes the window; a result that is no number leaves it
    // open.
    if (result.is_number() && result.integer() == 0) window.ENDWINDOW();
    return self;
}

} // namespace kv
