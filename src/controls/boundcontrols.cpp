/*
 * Makes the framework's controls known to the runtime by name, so that they can be created and
 * their members reached with untyped arguments. Each class gets a parent name and a factory, and
 * its members come largely from templates that build on one another, from placed_members through
 * control_members and bound_members to two_state_members. The arg helpers turn the argument array
 * into typed values and fill in for missing ones. Control enters through
 * register_bound_control_classes, which lets register_all run once.
 */
#include "controls/boundcontrols.h"

#include <mutex>

#include "controls/appcheck.h"
#include "controls/appcombo.h"
#include "controls/appmledit.h"
#include "controls/baseappsle.h"
#include "controls/apppushbutton.h"
#include "platform/gui/drawing.h"

namespace kv {

namespace {

// Reading past the end gives NIL, so short argument lists are allowed and the helpers built on
// this need to test only the type.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// The default stands in for a missing argument and for one that is no number; a 0 passed on
// purpose is kept.
long arg_num(const Array& a, std::size_t i, long def = 0) { return arg(a, i).is_number() ? static_cast<long>(arg(a, i).integer()) : def; }
std::string arg_str(const Array& a, std::size_t i) { return arg(a, i).is_string() ? arg(a, i).str() : std::string(); }
// Null when the object in first place is no WINDOW.
WINDOW* arg_owner(const Array& a) { return dynamic_cast<WINDOW*>(arg(a, 0).object().get()); }
unsigned arg_id(const Array& a) { return static_cast<unsigned>(arg_num(a, 1)); }
// Points and sizes by name are arrays {x, y} and {width, height}.
std::pair<long, long> arg_pair(const Array& a, std::size_t i) {
    // Anything but an array of at least two elements gives {0, 0}; elements after the second are
    // ignored.
    const Usual v = arg(a, i);
    if (!v.is_array() || !v.array() || v.array()->size() < 2) return {0, 0};
    return {static_cast<long>((*v.array())[0].integer()), static_cast<long>((*v.array())[1].integer())};
}
POINT arg_point(const Array& a, std::size_t i) { auto [x, y] = arg_pair(a, i); return {x, y}; }
DIMENSION arg_dim(const Array& a, std::size_t i) { auto [w, h] = arg_pair(a, i); return {w, h}; }
// Null when the argument holds an object of another class, so the control is then made without a
// label.
HyperLabelPtr arg_hl(const Array& a, std::size_t i) { return std::dynamic_pointer_cast<kv::HYPERLABEL>(arg(a, i).object()); }
// The pointer shares ownership with those that already hold the control. Wrapping the bare address
// in a new shared pointer would delete the control twice.
Usual self_of(Object& o) { return Usual(o.weak_from_this().lock()); }

// Members of the placed controls: the resize anchor.
template <class T>
void placed_members(ClassDef& c) {
    // Registered for assignment only. The argument goes on as it is, NIL included.
    c.template assign<T>("RESIZEORIGIN", [](T& t, const Array& a) { t.RESIZEORIGIN(arg(a, 0)); });
}

// Members of the controls in the form's key and help handling.
template <class T>
void control_members(ClassDef& c) {
    // Each template calls the next smaller one first, so a class registers just one set and gets
    // the smaller ones with it.
    placed_members<T>(c);
    c.template access<T>("ENABLERETURNKEY", [](T& t, const Array&) { return Usual(t.ENABLERETURNKEY()); })
        .template assign<T>("ENABLERETURNKEY", [](T& t, const Array& a) { t.ENABLERETURNKEY(arg(a, 0).logic()); })
        .template method<T>("DISPATCH", [](T& t, const Array& a) {
            // The event arrives as an object argument. If it is no EVENT, the control is not
            // called and the answer is 0.
            auto* e = dynamic_cast<EVENT*>(arg(a, 0).object().get());
            return e ? Usual(t.DISPATCH(*e)) : Usual(0);
        });
}

// Members of the field-bound controls that the form bases send by name.
template <class T>
void bound_members(ClassDef& c) {
    // T must have each member named below, or the instantiation does not compile. APPMLEDIT
    // registers a list of its own instead.
    control_members<T>(c);
    c.template access<T>("LMODIFIED", [](T& t, const Array&) { return Usual(t.LMODIFIED()); })
        .template assign<T>("LMODIFIED", [](T& t, const Array& a) { t.LMODIFIED(arg(a, 0).logic()); })
        .template access<T>("UORGVALUE", [](T& t, const Array&) { return t.UORGVALUE; })
        .template access<T>("APPFIELDSPEC", [](T& t, const Array&) { return Usual(ObjectPtr(t.APPFIELDSPEC())); })
        .template assign<T>("APPFIELDSPEC", [](T& t, const Array& a) {
            // An object that is no FIELDSPEC arrives as null. For BASEAPPSLE that removes the
            // spec, both its own and the platform's; SERVER below casts in the same way.
            t.APPFIELDSPEC(std::dynamic_pointer_cast<FIELDSPEC>(arg(a, 0).object()));
        })
        .template access<T>("SERVER", [](T& t, const Array&) { return Usual(ObjectPtr(t.SERVER())); })
        .template assign<T>("SERVER", [](T& t, const Array& a) { t.SERVER(std::dynamic_pointer_cast<DATASERVER>(arg(a, 0).object())); })
        .template access<T>("VALUE", [](T& t, const Array&) { return t.VALUE(); })
        .template assign<T>("VALUE", [](T& t, const Array& a) { t.VALUE(arg(a, 0)); })
        .template method<T>("__SCATTER", [](T& t, const Array&) {
            // The answer is the control itself, while __GATHER answers whether the write
            // succeeded.
            t.SCATTER__();
            return self_of(t);
        })
        .template method<T>("__GATHER", [](T& t, const Array&) { return Usual(t.GATHER__()); })
        .template method<T>("UNDO", [](T& t, const Array&) { t.UNDO(); })
        .template method<T>("SETFOCUS", [](T& t, const Array&) { t.SETFOCUS(); });
}

template <class T>
void two_state_members(ClassDef& c) {
    // APPVALUE is added for reading only; setting goes through VALUE from the bound members.
    bound_members<T>(c);
    c.template access<T>("APPVALUE", [](T& t, const Array&) { return t.APPVALUE(); });
}

void register_all() {
    // These two run first because the classes below name parents, such as CHECKBOX and COMBOBOX,
    // that are not defined here.
    register_gui_classes();
    register_form_classes();

    ClassDef& check = define_class("APPCHECK", "CHECKBOX");
    two_state_members<APPCHECK>(check);
    // The factories share one order of arguments: owner, identifier, origin, size, then what the
    // class itself takes. Here that is a string in fifth place, empty when missing.
    check.factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPCHECK>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4));
    });
    ClassDef& radio = define_class("APPRADIO", "RADIOBUTTON");
    two_state_members<APPRADIO>(radio);
    // Takes one number more than APPCHECK, in sixth place, with 0 when it is missing.
    radio.factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPRADIO>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4),
                                          arg_num(a, 5));
    });
    ClassDef& combo = define_class("APPCOMBO", "COMBOBOX");
    bound_members<APPCOMBO>(combo);
    combo.factory([](const Array& a) -> ObjectPtr {
             // Without a style the combo becomes a drop-down list, in which the user can pick but
             // not type.
             return make_app_control<APPCOMBO>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3),
                                               arg_num(a, 4, CBS_DROPDOWNLIST), arg_hl(a, 5));
         })
        .method<APPCOMBO>("SETCURRENTITEM", [](APPCOMBO& c, const Array& a) {
            const Usual items = arg(a, 0);
            // Without an array the call changes nothing, but it still answers the control, so
            // calls can be chained.
            if (items.is_array() && items.array()) c.SETCURRENTITEM(*items.array(), arg(a, 1));
            return self_of(c);
        });
    ClassDef& list = define_class("APPLISTBOX", "LISTBOX");
    bound_members<APPLISTBOX>(list);
    list.factory([](const Array& a) -> ObjectPtr {
        // The default LBS_NOTIFY makes the list box tell its parent window about clicks and double
        // clicks.
        return make_app_control<APPLISTBOX>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4, LBS_NOTIFY));
    });
    ClassDef& push = define_class("APPPUSHBUTTON", "PUSHBUTTON");
    // A button holds no field value, so it gets the key and help members without VALUE, SERVER or
    // __GATHER.
    control_members<APPPUSHBUTTON>(push);
    push.factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPPUSHBUTTON>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4), arg_hl(a, 5));
    });
    ClassDef& mle = define_class("APPMLEDIT", "MULTILINEEDIT");
    // Not bound_members: the original value goes by the name ORIGINALVALUE here, and APPFIELDSPEC
    // reads and sets the control's FIELDSPEC. A member added to bound_members therefore has to be
    // added here by hand if this control needs it too.
    control_members<APPMLEDIT>(mle);
    mle.factory([](const Array& a) -> ObjectPtr {
           return make_app_control<APPMLEDIT>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4));
       })
        .access<APPMLEDIT>("ORIGINALVALUE", [](APPMLEDIT& m, const Array&) { return Usual(m.ORIGINALVALUE()); })
        .access<APPMLEDIT>("LMODIFIED", [](APPMLEDIT& m, const Array&) { return Usual(m.LMODIFIED()); })
        .assign<APPMLEDIT>("LMODIFIED", [](APPMLEDIT& m, const Array& a) { m.LMODIFIED(arg(a, 0).logic()); })
        .access<APPMLEDIT>("APPFIELDSPEC", [](APPMLEDIT& m, const Array&) { return Usual(ObjectPtr(m.FIELDSPEC())); })
        .assign<APPMLEDIT>("APPFIELDSPEC", [](APPMLEDIT& m, const Array& a) {
            // As with the bound controls, an object of another class is handed on as null.
            m.FIELDSPEC(std::dynamic_pointer_cast<FIELDSPEC>(arg(a, 0).object()));
        })
        .access<APPMLEDIT>("SERVER", [](APPMLEDIT& m, const Array&) { return Usual(ObjectPtr(m.SERVER())); })
        .assign<APPMLEDIT>("SERVER", [](APPMLEDIT& m, const Array& a) { m.SERVER(std::dynamic_pointer_cast<DATASERVER>(arg(a, 0).object())); })
        .assign<APPMLEDIT>("RESIZEENABLE", [](APPMLEDIT& m, const Array& a) { m.RESIZEENABLE(arg(a, 0).logic()); })
        .method<APPMLEDIT>("__SETSRVID", [](APPMLEDIT& m, const Array&) { m.SETSRVID__(); })
        .method<APPMLEDIT>("__CHECKSRVID", [](APPMLEDIT& m, const Array&) { m.CHECKSRVID__(); })
        .method<APPMLEDIT>("__SCATTER", [](APPMLEDIT& m, const Array&) {
            m.SCATTER__();
            return self_of(m);
        })
        .method<APPMLEDIT>("__GATHER", [](APPMLEDIT& m, const Array&) { return Usual(m.GATHER__()); })
        .method<APPMLEDIT>("UNDO", [](APPMLEDIT& m, const Array&) { m.UNDO(); })
        .method<APPMLEDIT>("SETFOCUS", [](APPMLEDIT& m, const Array&) { m.SETFOCUS(); });
    // The field-bound single-line edits.
    ClassDef& sle = define_class("BASEAPPSLE", "SINGLELINEEDIT");
    // VALUE from this set and __VALUE below end in the same method, because BASEAPPSLE::VALUE only
    // calls VALUE__.
    bound_members<BASEAPPSLE>(sle);
    sle.factory([](const Array& a) -> ObjectPtr {
           // A missing style arrives as 0, which the constructor replaces with its standard style.
           return make_app_control<BASEAPPSLE>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4));
       })
        .assign<BASEAPPSLE>("__VALUE", [](BASEAPPSLE& e, const Array& a) { e.VALUE__(arg(a, 0)); })
        .access<BASEAPPSLE>("VALUECHANGED", [](BASEAPPSLE& e, const Array&) { return Usual(e.VALUECHANGED()); })
        .assign<BASEAPPSLE>("VALUECHANGED", [](BASEAPPSLE& e, const Array& a) { e.VALUECHANGED(arg(a, 0).logic()); })
        .access<BASEAPPSLE>("SELECTEDSLE", [](BASEAPPSLE& e, const Array&) { return Usual(e.SELECTEDSLE()); })
        .assign<BASEAPPSLE>("SELECTEDSLE", [](BASEAPPSLE& e, const Array& a) { e.SELECTEDSLE(arg(a, 0).logic()); })
        .access<BASEAPPSLE>("ORGVALUE", [](BASEAPPSLE& e, const Array&) { return e.ORGVALUE(); })
        .access<BASEAPPSLE>("PICTURE", [](BASEAPPSLE& e, const Array&) { return Usual(e.PICTURE()); })
        .assign<BASEAPPSLE>("PICTURE", [](BASEAPPSLE& e, const Array& a) { e.PICTURE(arg_str(a, 0)); })
        .access<BASEAPPSLE>("FIELDSPEC", [](BASEAPPSLE& e, const Array&) { return Usual(ObjectPtr(e.FIELDSPEC())); })
        .assign<BASEAPPSLE>("FIELDSPEC", [](BASEAPPSLE& e, const Array& a) {
            // Does the same as assigning APPFIELDSPEC, which only forwards to FIELDSPEC.
            e.FIELDSPEC(std::dynamic_pointer_cast<FIELDSPEC>(arg(a, 0).object()));
        })
        .assign<BASEAPPSLE>("APPTEXTVALUE", [](BASEAPPSLE& e, const Array& a) { e.APPTEXTVALUE(arg_str(a, 0)); })
        .access<BASEAPPSLE>("GETFRAMEWIN", [](BASEAPPSLE& e, const Array&) { return Usual(e.GETFRAMEWIN()); })
        .access<BASEAPPSLE>("ISENABLED", [](BASEAPPSLE& e, const Array&) { return Usual(e.ISENABLED()); })
        .method<BASEAPPSLE>("SETEDITFORMAT", [](BASEAPPSLE& e, const Array& a) {
            // Missing arguments arrive as NIL, which SETEDITFORMAT takes as not given, so a caller
            // may pass just the first few.
            e.SETEDITFORMAT(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
            return self_of(e);
        })
        .method<BASEAPPSLE>("SETREQUIRED", [](BASEAPPSLE& e, const Array& a) { return Usual(e.SETREQUIRED(arg(a, 0), arg(a, 1))); })
        .method<BASEAPPSLE>("SETVALIDATION", [](BASEAPPSLE& e, const Array& a) { return e.SETVALIDATION(arg(a, 0), arg(a, 1)); });
    // Only a factory is needed, as the members come from the parent BASEAPPSLE. They still reach
    // this class's own behaviour: SETFOCUS is virtual, so calling it by name runs the override
    // that deals with the Return key.
    define_class("APPSLEDIT", "BASEAPPSLE").factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPSLEDIT>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_num(a, 4));
    });
    ClassDef& group = define_class("APPRADIOBUTTONGROUP", "RADIOBUTTONGROUP");
    // This group, like the fixed text and the group box below, gets only the resize anchor: no
    // DISPATCH, value or server is registered for it here.
    placed_members<APPRADIOBUTTONGROUP>(group);
    group.factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPRADIOBUTTONGROUP>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4));
    });
    ClassDef& text = define_class("APPFIXEDTEXT", "FIXEDTEXT");
    // Like the group above, the fixed text is created with a string in fifth place, which is empty
    // when the argument is missing.
    placed_members<APPFIXEDTEXT>(text);
    text.factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPFIXEDTEXT>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4));
    });
    ClassDef& box = define_class("APPGROUPBOX", "GROUPBOX");
    placed_members<APPGROUPBOX>(box);
    box.factory([](const Array& a) -> ObjectPtr {
        return make_app_control<APPGROUPBOX>(arg_owner(a), arg_id(a), arg_point(a, 2), arg_dim(a, 3), arg_str(a, 4));
    });

}

} // namespace

void register_bound_control_classes() {
    static std::once_flag once;
    // Later calls return at once, and a call from another thread during the first one waits until
    // the registration is complete. If register_all throws, the flag stays unset and the next call
    // runs it again from the start.
    std::call_once(once, register_all);
}

} // namespace kv
