// The two form bases and their members by name.
#include <mutex>

#include "forms/appdatawindow.h"
#include "forms/appdialogwindow.h"
#include "forms/apphelprequestevent.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// Reads one script argument by position. An index past the end yields a default Usual instead of
// reading beyond the array, which is what makes trailing arguments optional in the handlers below.
// With a one-element array, BROWSEWHILE gets a[0] followed by two default values.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// A missing argument becomes a null pointer. A present one goes through object() with no type test
// here, so handlers that need a particular class must do their own dynamic cast on the result.
ObjectPtr arg_obj(const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; }
// Missing and non-array arguments both come back as null, so assigning a number to a field such as
// ACTRLGROUP clears it rather than raising a type question in the handler.
ArrayPtr arg_array(const Array& a, std::size_t i) { return i < a.size() && a[i].is_array() ? a[i].array() : nullptr; }
// Counterpart of arg_array for reads: a null array is returned as a default Usual, not as a Usual
// wrapping a null pointer. Assigning a non-array and reading the field back therefore gives the
// default value.
Usual array_value(const ArrayPtr& a) { return a ? Usual(a) : Usual(); }
// Unlike array_value, this has no null branch. A null ObjectPtr is handed to the Usual constructor
// as it is.
Usual obj(const ObjectPtr& o) { return Usual(o); }

// The members both twins have, with the same meaning.
template <class T>
void common_members(ClassDef& c) {
    // The chain is compiled once per form class, with f typed as that class, so each member used
    // here must exist in both or be split with if constexpr. Later links need the template keyword
    // because the type of the expression before them depends on T. Accessors ignore their argument
    // array, while assigners take the new value from position 0.
    c.template access<T>("__OPARENTWIN", [](T& f, const Array&) { return obj(f.OPARENTWIN__); })
        .template assign<T>("__OPARENTWIN", [](T& f, const Array& a) { f.OPARENTWIN__ = arg_obj(a, 0); })
        .template access<T>("ACONDITION", [](T& f, const Array&) { return f.ACONDITION; })
        .template assign<T>("ACONDITION", [](T& f, const Array& a) { f.ACONDITION = arg(a, 0); })
        .template access<T>("ACTRLGROUP", [](T& f, const Array&) { return array_value(f.ACTRLGROUP); })
        .template assign<T>("ACTRLGROUP", [](T& f, const Array& a) { f.ACTRLGROUP = arg_array(a, 0); })
        .template access<T>("TBSERVER", [](T& f, const Array&) { return f.TBSERVER; })
        .template assign<T>("TBSERVER", [](T& f, const Array& a) { f.TBSERVER = arg(a, 0); })
        .template access<T>("LDBCLOSE", [](T& f, const Array&) { return Usual(f.LDBCLOSE); })
        .template assign<T>("LDBCLOSE", [](T& f, const Array& a) { f.LDBCLOSE = arg(a, 0).logic(); })
        .template access<T>("OLASTCTRL", [](T& f, const Array&) { return obj(f.OLASTCTRL); })
        .template assign<T>("OLASTCTRL", [](T& f, const Array& a) { f.OLASTCTRL = arg_obj(a, 0); })
        .template method<T>("SYMCONTROL", [](T& f, const Array& a) { return obj(f.SYMCONTROL(arg(a, 0))); })
        .template method<T>("REGISTERTBROWSE", [](T& f, const Array& a) {
            // The form method's own result is not used, so the handler answers with self_value().
            // The same pattern recurs below wherever a method has nothing to report. An omitted
            // argument reaches the form as a null object.
            f.REGISTERTBROWSE(arg_obj(a, 0));
            return f.self_value();
        })
        .template method<T>("SYMTBROWSE", [](T& f, const Array& a) { return obj(f.SYMTBROWSE(arg(a, 0))); })
        .template access<T>("GETWINDOWCONTROLS", [](T& f, const Array&) { return Usual(f.GETWINDOWCONTROLS()); })
        .template method<T>("REGISTERRESIZECTRL", [](T& f, const Array& a) {
            // Only the first argument is turned into an object. The other two stay as Usual, so
            // the form itself can tell an omitted value from a given one.
            f.REGISTERRESIZECTRL(arg_obj(a, 0), arg(a, 1), arg(a, 2));
            return f.self_value();
        })
        .template method<T>("SETFOCUSTO", [](T& f, const Array& a) { return obj(f.SETFOCUSTO(arg(a, 0))); })
        .template access<T>("ATBROWSE", [](T& f, const Array&) { return array_value(f.ATBROWSE()); })
        .template access<T>("OTBROWSE", [](T& f, const Array&) { return obj(f.OTBROWSE()); })
        .template access<T>("PARENTFORM", [](T& f, const Array&) { return obj(f.PARENTFORM()); })
        .template access<T>("SELECTEDSLE", [](T& f, const Array&) { return Usual(f.SELECTEDSLE()); })
        .template assign<T>("SELECTEDSLE", [](T& f, const Array& a) { f.SELECTEDSLE(arg(a, 0).logic()); })
        .template access<T>("ENABLESLECOLOR", [](T& f, const Array&) { return Usual(f.ENABLESLECOLOR()); })
        .template assign<T>("ENABLESLECOLOR", [](T& f, const Array& a) { f.ENABLESLECOLOR(arg(a, 0).logic()); })
        .template access<T>("NAMESYM", [](T& f, const Array&) { return Usual(f.NAMESYM()); })
        .template assign<T>("NAMESYM", [](T& f, const Array& a) {
            // A value that is not a symbol is ignored and the previous name stays, since symbol()
            // is called only after is_symbol() has confirmed the kind.
            if (arg(a, 0).is_symbol()) f.NAMESYM(arg(a, 0).symbol());
        })
        .template access<T>("DETAILHELP", [](T& f, const Array&) { return Usual(f.DETAILHELP()); })
        .template assign<T>("DETAILHELP", [](T& f, const Array& a) { f.DETAILHELP(arg(a, 0).logic()); })
        .template access<T>("ENABLERETURNKEY", [](T& f, const Array&) { return Usual(f.ENABLERETURNKEY()); })
        .template assign<T>("ENABLERETURNKEY", [](T& f, const Array& a) { f.ENABLERETURNKEY(arg(a, 0).logic()); })
        .template access<T>("KEYHANDLING", [](T& f, const Array&) { return Usual(f.KEYHANDLING()); })
        .template assign<T>("KEYHANDLING", [](T& f, const Array& a) { f.KEYHANDLING(arg(a, 0).logic()); })
        .template assign<T>("__SETVALIDMODE", [](T& f, const Array& a) { f.SETVALIDMODE__(arg(a, 0).logic()); })
        .template method<T>("ISINAREA", [](T& f, const Array& a) { return Usual(f.ISINAREA(arg(a, 0))); })
        .template assign<T>("RESIZEORIGIN", [](T& f, const Array& a) { f.RESIZEORIGIN(arg(a, 0)); })
        .template assign<T>("CENTERWIN", [](T& f, const Array& a) { f.CENTERWIN(arg(a, 0)); })
        .template method<T>("DISPATCH", [](T& f, const Array& a) {
            // The cast yields null both for a missing argument and for an object of another class.
            // The temporary ObjectPtr is gone after this statement, so the raw pointer relies on
            // the argument array holding the object until the call ends.
            auto* e = dynamic_cast<EVENT*>(arg_obj(a, 0).get());
            // Without a usable event the form is not called at all, and the script receives 0 as
            // the dispatch result.
            return e ? Usual(f.DISPATCH(*e)) : Usual(0);
        })
        .template method<T>("HELPREQUEST", [](T& f, const Array& a) {
            // A help request needs its event, so anything that is not a HELPREQUESTEVENT is
            // skipped without an error. The script gets the form back in both cases and cannot
            // tell from the result whether the call was made.
            if (auto* e = dynamic_cast<HELPREQUESTEVENT*>(arg_obj(a, 0).get())) f.HELPREQUEST(*e);
            return f.self_value();
        })
        .template method<T>("MOUSEBUTTONDOWN", [](T& f, const Array& a) {
            // The cast asks for MOUSEEVENT, not just EVENT: a plain EVENT object fails it and the
            // click is dropped.
            if (auto* e = dynamic_cast<MOUSEEVENT*>(arg_obj(a, 0).get())) f.MOUSEBUTTONDOWN(*e);
            return f.self_value();
        })
        .template method<T>("EXPOSE", [](T& f, const Array& a) {
            EVENT none;
            auto* e = dynamic_cast<EVENT*>(arg_obj(a, 0).get());
            // Both branches are lvalues of type EVENT, so the conditional picks one of the two
            // objects without copying. Changing the type of either branch could introduce a
            // temporary and slice a derived event.
            f.EXPOSE(e ? *e : none);
            return f.self_value();
        })
        .template method<T>("RESIZE", [](T& f, const Array& a) {
            // Same fallback as EXPOSE: a script may call RESIZE with no argument and the form's
            // resize logic still runs, with a default-constructed event.
            EVENT none;
            auto* e = dynamic_cast<EVENT*>(arg_obj(a, 0).get());
            f.RESIZE(e ? *e : none);
            return f.self_value();
        })
        .template access<T>("__LNORETURNEVAL", [](T& f, const Array&) { return Usual(f.LNORETURNEVAL__()); })
        .template assign<T>("__LNORETURNEVAL", [](T& f, const Array& a) { f.LNORETURNEVAL__(arg(a, 0).logic()); })
        .template access<T>("STATUS", [](T& f, const Array&) { return obj(f.STATUS()); })
        .template method<T>("REGISTERCONTROL", [](T& f, const Array& a) {
            // The two classes take different parameter types here: the data window wants an object
            // pointer, the dialog a Usual. The if constexpr drops the unused branch at compile
            // time. With an ordinary if, both calls would have to compile for both classes.
            if constexpr (std::is_same_v<T, APPDATAWINDOW>) f.REGISTERCONTROL(arg_obj(a, 0));
            else f.REGISTERCONTROL(arg(a, 0));
            return f.self_value();
        })
        .template method<T>("ACTIVATE", [](T& f, const Array& a) {
            // Activation also goes ahead without an event, using the blank one, because a script
            // can trigger it directly.
            EVENT none;
            auto* e = dynamic_cast<EVENT*>(arg_obj(a, 0).get());
            f.ACTIVATE(e ? *e : none);
            return f.self_value();
        })
        .template method<T>("ENDWINDOW", [](T& f, const Array& a) {
            // The argument is passed on without a check, so a call with no argument gives the form
            // a default Usual to interpret.
            f.ENDWINDOW(arg(a, 0));
            return f.self_value();
        })
        .template method<T>("DESTROYDIALOG", [](T& f, const Array&) {
            f.DESTROYDIALOG();
            return f.self_value();
        })
        .template method<T>("CENTER", [](T& f, const Array& a) {
            f.CENTER(arg(a, 0));
            return f.self_value();
        })
        .template method<T>("CLOSEDBCONTAINER", [](T& f, const Array& a) {
            f.CLOSEDBCONTAINER(arg(a, 0));
            return f.self_value();
        })
        .template method<T>("ADDDBCONTAINER", [](T& f, const Array& a) {
            // All three values are passed as Usual without conversion. Any defaults for the
            // omitted ones are therefore a matter for ADDDBCONTAINER, not for this binding.
            f.ADDDBCONTAINER(arg(a, 0), arg(a, 1), arg(a, 2));
            return f.self_value();
        })
        .template method<T>("COPYDBCONTAINER", [](T& f, const Array& a) {
            f.COPYDBCONTAINER(arg(a, 0), arg(a, 1));
            return f.self_value();
        })
        .template method<T>("GETDBCONTAINER", [](T& f, const Array& a) { return f.GETDBCONTAINER(arg(a, 0)); })
        .template method<T>("ASSIGNSERVERTO", [](T& f, const Array& a) { return obj(f.ASSIGNSERVERTO(arg(a, 0), arg(a, 1))); })
        .template method<T>("READEDITVALUES", [](T& f, const Array&) {
            // Reading the edit values answers with the form, whereas WRITEEDITVALUES further down
            // returns the form method's own result. Scripts can test the outcome of a write but
            // not of a read.
            f.READEDITVALUES();
            return f.self_value();
        })
        .template method<T>("__READCONTROL", [](T& f, const Array& a) {
            f.READCONTROL__(arg_obj(a, 0));
            return f.self_value();
        })
        .template method<T>("__WRITECONTROL", [](T& f, const Array& a) { return Usual(f.WRITECONTROL__(arg_obj(a, 0))); })
        .template method<T>("PERFORMVALIDATIONS", [](T& f, const Array& a) { return Usual(f.PERFORMVALIDATIONS(arg(a, 0))); })
        .template method<T>("APPSTATUSOK", [](T& f, const Array&) { return Usual(f.APPSTATUSOK()); })
        .template method<T>("APPCHECKSTATUS", [](T& f, const Array&) { return Usual(f.APPCHECKSTATUS()); })
        .template method<T>("APPOK", [](T& f, const Array&) { return Usual(f.APPOK()); })
        .template method<T>("APPCOMMIT", [](T& f, const Array&) { return Usual(f.APPCOMMIT()); })
        .template method<T>("WRITEEDITVALUES", [](T& f, const Array&) { return Usual(f.WRITEEDITVALUES()); })
        .template method<T>("PREPEDITSPEC", [](T& f, const Array&) {
            f.PREPEDITSPEC();
            return f.self_value();
        })
        .template method<T>("__REGISTERFIELDLINKS", [](T& f, const Array& a) {
            // The pointer cast keeps shared ownership, unlike the raw casts used for events. An
            // object that is not a DATASERVER becomes a null server, and the call below is still
            // made with it.
            auto server = std::dynamic_pointer_cast<DATASERVER>(arg_obj(a, 0));
            // Must come before the return, which reports the link state held by the form after
            // this call rather than a value returned by it.
            f.REGISTERFIELDLINKS__(server);
            // The link state is a method on the data window and a plain field on the dialog, so
            // the read is chosen at compile time. Scripts see one member with one kind of result
            // on either class.
            if constexpr (std::is_same_v<T, APPDATAWINDOW>) return Usual(f.FIELDLINKS());
            else return Usual(f.LFIELDLINKS);
        })
        .template method<T>("BROWSEWHILE", [](T& f, const Array& a) {
            f.BROWSEWHILE(arg(a, 0), arg(a, 1), arg(a, 2));
            return f.self_value();
        })
        .template method<T>("BROWSEFOR", [](T& f, const Array& a) {
            f.BROWSEFOR(arg(a, 0));
            return f.self_value();
        })
        .template access<T>("DBCONDITION", [](T& f, const Array&) { return f.DBCONDITION(); })
        .template assign<T>("DBCONDITION", [](T& f, const Array& a) { f.DBCONDITION(arg(a, 0)); })
        .template method<T>("GETTOPKEY", [](T& f, const Array&) { return f.GETTOPKEY(); })
        .template method<T>("GETBOTTOMKEY", [](T& f, const Array&) { return f.GETBOTTOMKEY(); })
        .template method<T>("INCONDITION", [](T& f, const Array& a) { return Usual(f.INCONDITION(arg(a, 0))); })
        .template method<T>("GOTOP", [](T& f, const Array&) { return Usual(f.GOTOP()); })
        .template method<T>("GOBOTTOM", [](T& f, const Array&) { return Usual(f.GOBOTTOM()); })
        .template method<T>("GOTO", [](T& f, const Array& a) { return Usual(f.GOTO(arg(a, 0))); })
        .template method<T>("SKIP", [](T& f, const Array& a) { return Usual(f.SKIP(arg(a, 0))); })
        .template method<T>("SKIPNEXT", [](T& f, const Array&) { return Usual(f.SKIPNEXT()); })
        .template method<T>("SKIPPREVIOUS", [](T& f, const Array&) { return Usual(f.SKIPPREVIOUS()); })
        .template method<T>("ADDCTRLGROUP", [](T& f, const Array& a) {
            f.ADDCTRLGROUP(arg(a, 0), arg(a, 1), arg(a, 2));
            return f.self_value();
        })
        .template method<T>("DELETECTRLGROUP", [](T& f, const Array& a) {
            f.DELETECTRLGROUP(arg(a, 0));
            return f.self_value();
        })
        .template method<T>("SENDCTRLGROUP", [](T& f, const Array& a) {
            f.SENDCTRLGROUP(arg(a, 0), arg(a, 1));
            return f.self_value();
        })
        .template method<T>("MENUCOMMAND", [](T& f, const Array& a) {
            if (auto* e = dynamic_cast<MENUCOMMANDEVENT*>(arg_obj(a, 0).get())) f.MENUCOMMAND(*e);
            return f.self_value();
        });
    // Grid members come from a rule table instead of being written out. The flag passed to
    // grid_rules is true for the dialog and false for the data window, so each class gets the
    // table meant for it, and a new rule needs no handler of its own here.
    for (const GridRule& r : grid_rules(std::is_same_v<T, APPDIALOGWINDOW>)) {
        // Each handler needs its own copy of the name, because it stays registered in c after the
        // loop variable has gone. Capturing r by reference would leave it dangling.
        const std::string name = r.form_member;
        c.template method<T>(name, [name](T& f, const Array& a) {
            // The argument array is forwarded whole, so the number and meaning of the arguments
            // are settled in tb_forward, which selects the action by name.
            f.tb_forward(name, a);
            return f.self_value();
        });
    }
}

// Does the whole registration in one pass and has no guard against being run twice; the caller
// supplies that. The GUI step stays first because the classes below name DATAWINDOW,
// HELPREQUESTEVENT and DIALOGWINDOW as parents, and this function does not define those itself.
void register_all() {
    register_gui_classes();
    // The reference is kept so that the shared members and the class's own members go into the
    // same definition. It is not used again once the next class is defined.
    ClassDef& data = define_class("APPDATAWINDOW", "DATAWINDOW");
    // The template argument must be the class whose name was just defined, since the handlers
    // receive the form as that C++ type.
    common_members<APPDATAWINDOW>(data);
    data.factory([](const Array& a) -> ObjectPtr {
            // Arguments are owner object, string and number, in that order. Omitted ones become a
            // null pointer and whatever a default Usual converts to. The cast to unsigned wraps,
            // so -1 would turn into the largest unsigned value.
            return std::make_shared<APPDATAWINDOW>(arg_obj(a, 0), arg(a, 1).str(), static_cast<unsigned>(arg(a, 2).integer()));
        })
        .access<APPDATAWINDOW>("LHIDDEN", [](APPDATAWINDOW& f, const Array&) { return Usual(f.LHIDDEN); })
        .assign<APPDATAWINDOW>("LHIDDEN", [](APPDATAWINDOW& f, const Array& a) { f.LHIDDEN = arg(a, 0).logic(); })
        .access<APPDATAWINDOW>("LPARENTSCROLLTB", [](APPDATAWINDOW& f, const Array&) { return Usual(f.LPARENTSCROLLTB); })
        .assign<APPDATAWINDOW>("LPARENTSCROLLTB", [](APPDATAWINDOW& f, const Array& a) { f.LPARENTSCROLLTB = arg(a, 0).logic(); })
        .access<APPDATAWINDOW>("AREGISTERVIEW", [](APPDATAWINDOW& f, const Array&) { return array_value(f.AREGISTERVIEW); })
        .assign<APPDATAWINDOW>("AREGISTERVIEW", [](APPDATAWINDOW& f, const Array& a) { f.AREGISTERVIEW = arg_array(a, 0); })
        .method<APPDATAWINDOW>("REGISTERTABCONTROL", [](APPDATAWINDOW& f, const Array& a) {
            f.REGISTERTABCONTROL(arg_obj(a, 0));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("REGISTERTABPAGE", [](APPDATAWINDOW& f, const Array& a) {
            // Passes four optional values and returns the form method's result, where
            // REGISTERTABCONTROL above returns the form.
            return Usual(f.REGISTERTABPAGE(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)));
        })
        .method<APPDATAWINDOW>("ENDDIALOG", [](APPDATAWINDOW& f, const Array& a) {
            f.ENDDIALOG(arg(a, 0));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("DESTROY", [](APPDATAWINDOW& f, const Array& a) {
            f.DESTROY(arg(a, 0), arg(a, 1));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("SHOW", [](APPDATAWINDOW& f, const Array& a) {
            // The show mode falls back to SHOWNORMAL when the argument is absent or not a number.
            // The test is on the kind and not on the value, so an explicit 0 is passed on as 0.
            f.SHOW(arg(a, 0).is_number() ? static_cast<int>(arg(a, 0).integer()) : SHOWNORMAL);
            return f.self_value();
        })
        .assign<APPDATAWINDOW>("SETMODAL", [](APPDATAWINDOW& f, const Array& a) { f.SETMODAL(arg(a, 0).logic()); })
        .access<APPDATAWINDOW>("ISMODAL", [](APPDATAWINDOW& f, const Array&) { return Usual(f.ISMODAL()); })
        .assign<APPDATAWINDOW>("SETMODALSTYLE", [](APPDATAWINDOW& f, const Array& a) { f.SETMODALSTYLE(arg(a, 0)); })
        .access<APPDATAWINDOW>("RESULT", [](APPDATAWINDOW& f, const Array&) { return Usual(static_cast<double>(f.RESULT())); })
        .access<APPDATAWINDOW>("PARENT", [](APPDATAWINDOW& f, const Array&) { return obj(f.PARENT()); })
        .access<APPDATAWINDOW>("TABCONTROL", [](APPDATAWINDOW& f, const Array&) { return obj(f.TABCONTROL()); })
        .assign<APPDATAWINDOW>("TABCONTROL", [](APPDATAWINDOW& f, const Array& a) {
            // Anything but an object is ignored. Without the test, assigning a number would go
            // through arg_obj and could replace the current tab control.
            if (arg(a, 0).is_object()) f.TABCONTROL(arg_obj(a, 0));
        })
        .access<APPDATAWINDOW>("ACONTROLS", [](APPDATAWINDOW& f, const Array&) { return Usual(f.ACONTROLS()); })
        .method<APPDATAWINDOW>("MOUSEDOWN", [](APPDATAWINDOW& f, const Array&) {
            f.MOUSEDOWN();
            return f.self_value();
        })
        .method<APPDATAWINDOW>("CHECKMODALPOS", [](APPDATAWINDOW& f, const Array&) {
            f.CHECKMODALPOS();
            return f.self_value();
        })
        .method<APPDATAWINDOW>("ASPARENTFORM", [](APPDATAWINDOW& f, const Array&) {
            f.ASPARENTFORM();
            return f.self_value();
        })
        .method<APPDATAWINDOW>("VIEWCHILDFORM", [](APPDATAWINDOW& f, const Array& a) {
            // The result is returned without a Usual wrapper, so a script sees exactly what the
            // form method produced.
            return f.VIEWCHILDFORM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        })
        .method<APPDATAWINDOW>("ISVIEWACTIVE", [](APPDATAWINDOW& f, const Array& a) { return Usual(f.ISVIEWACTIVE(arg(a, 0))); })
        .method<APPDATAWINDOW>("GETVIEWOBJECT", [](APPDATAWINDOW& f, const Array& a) { return obj(f.GETVIEWOBJECT(arg(a, 0))); })
        .method<APPDATAWINDOW>("REGISTERVIEW", [](APPDATAWINDOW& f, const Array& a) {
            f.REGISTERVIEW(arg(a, 0), arg(a, 1), arg(a, 2));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("VIEWPARENTFORM", [](APPDATAWINDOW& f, const Array&) {
            f.VIEWPARENTFORM();
            return f.self_value();
        })
        .access<APPDATAWINDOW>("APPCURRENTVIEW", [](APPDATAWINDOW& f, const Array&) { return Usual(f.APPCURRENTVIEW()); })
        .assign<APPDATAWINDOW>("__APPCURRENTVIEW", [](APPDATAWINDOW& f, const Array& a) { f.APPCURRENTVIEW__(arg(a, 0)); })
        .method<APPDATAWINDOW>("DISABLEFRAMEMENUITEM", [](APPDATAWINDOW& f, const Array& a) { return f.DISABLEFRAMEMENUITEM(arg(a, 0)); })
        .method<APPDATAWINDOW>("ENABLEFRAMEMENUITEM", [](APPDATAWINDOW& f, const Array& a) { return f.ENABLEFRAMEMENUITEM(arg(a, 0)); })
        .method<APPDATAWINDOW>("REFRESHFRAMEMENU", [](APPDATAWINDOW& f, const Array&) { return f.REFRESHFRAMEMENU(); })
        .method<APPDATAWINDOW>("REFRESHFRAMEMENUITEMS", [](APPDATAWINDOW& f, const Array&) {
            f.REFRESHFRAMEMENUITEMS();
            return f.self_value();
        })
        .method<APPDATAWINDOW>("ADDMENUGROUP", [](APPDATAWINDOW& f, const Array& a) {
            f.ADDMENUGROUP(arg(a, 0), arg(a, 1), arg(a, 2));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("SENDMENUGROUP", [](APPDATAWINDOW& f, const Array& a) {
            f.SENDMENUGROUP(arg(a, 0), arg(a, 1));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("PREPARE", [](APPDATAWINDOW& f, const Array&) {
            f.PREPARE();
            return f.self_value();
        })
        .method<APPDATAWINDOW>("UNREGISTERVIEW", [](APPDATAWINDOW& f, const Array& a) {
            f.UNREGISTERVIEW(arg(a, 0), arg(a, 1));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("CALCNULLPOS", [](APPDATAWINDOW& f, const Array&) {
            f.CALCNULLPOS();
            return f.self_value();
        })
        .method<APPDATAWINDOW>("USE", [](APPDATAWINDOW& f, const Array& a) {
            f.USE(arg(a, 0), arg(a, 1));
            return f.self_value();
        })
        .method<APPDATAWINDOW>("__DOVALIDATE", [](APPDATAWINDOW& f, const Array& a) {
            // A missing argument or an object that is not a CONTROL arrives as a null pointer. The
            // call is not skipped in that case, unlike the event handlers above, so DOVALIDATE__
            // has to cope with null.
            f.DOVALIDATE__(dynamic_cast<CONTROL*>(arg_obj(a, 0).get()));
            return f.self_value();
        })
        .access<APPDATAWINDOW>("ADBCONTAINER", [](APPDATAWINDOW& f, const Array&) { return array_value(f.ADBCONTAINER()); })
        .method<APPDATAWINDOW>("MESSAGEPUMP", [](APPDATAWINDOW& f, const Array& a) {
            // Both values are narrowed to long before the call, and an omitted one becomes the
            // integer value of a default Usual.
            f.MESSAGEPUMP(static_cast<long>(arg(a, 0).integer()), static_cast<long>(arg(a, 1).integer()));
            return f.self_value();
        });

    // Registered next to the forms so that scripts can build this event themselves, with
    // HELPREQUESTEVENT as its parent class in the runtime.
    define_class("APPHELPREQUESTEVENT", "HELPREQUESTEVENT")
        .factory([](const Array& a) -> ObjectPtr {
            // The order and the casts follow the constructor's parameters: three numbers of
            // differing width and sign, a further long, then the window. The window is passed as a
            // raw pointer, so this factory hands over no ownership, and the pointer is null if the
            // fifth argument is absent or not a WINDOW.
            return std::make_shared<APPHELPREQUESTEVENT>(static_cast<long>(arg(a, 0).integer()), static_cast<unsigned>(arg(a, 1).integer()),
                                                         static_cast<unsigned long>(arg(a, 2).integer()),
                                                         static_cast<long>(arg(a, 3).integer()), dynamic_cast<WINDOW*>(arg_obj(a, 4).get()));
        })
        .access<APPHELPREQUESTEVENT>("HYPERLABEL", [](APPHELPREQUESTEVENT& e, const Array&) { return obj(e.HYPERLABEL()); })
        .assign<APPHELPREQUESTEVENT>("HYPERLABEL", [](APPHELPREQUESTEVENT& e, const Array& a) { e.HYPERLABEL(arg_obj(a, 0)); });

    ClassDef& dlg = define_class("APPDIALOGWINDOW", "DIALOGWINDOW");
    common_members<APPDIALOGWINDOW>(dlg);
    dlg.factory([](const Array& a) -> ObjectPtr {
           // The third argument defaults to true, which arg() alone could not express. Two
           // arguments give true through the size test, and three with false give false. The test
           // counts arguments, so an empty value passed explicitly in third place is converted by
           // logic() and does not get the default.
           return std::make_shared<APPDIALOGWINDOW>(arg_obj(a, 0), arg(a, 1).str(), a.size() < 3 || arg(a, 2).logic());
       })
        .access<APPDIALOGWINDOW>("ACONTROLS", [](APPDIALOGWINDOW& f, const Array&) { return array_value(f.ACONTROLS); })
        .assign<APPDIALOGWINDOW>("ACONTROLS", [](APPDIALOGWINDOW& f, const Array& a) { f.ACONTROLS = arg_array(a, 0); })
        .access<APPDIALOGWINDOW>("LFIRST", [](APPDIALOGWINDOW& f, const Array&) { return Usual(f.LFIRST); })
        .assign<APPDIALOGWINDOW>("LFIRST", [](APPDIALOGWINDOW& f, const Array& a) { f.LFIRST = arg(a, 0).logic(); })
        .method<APPDIALOGWINDOW>("UNREGISTERCONTROL", [](APPDIALOGWINDOW& f, const Array&) {
            f.UNREGISTERCONTROL();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("CLOSEDIALOG", [](APPDIALOGWINDOW& f, const Array&) {
            f.CLOSEDIALOG();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("SHOW", [](APPDIALOGWINDOW& f, const Array&) {
            // Takes no show mode. Arguments given by a script are dropped here, in contrast to
            // SHOW on the data window.
            f.SHOW();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("PREINIT", [](APPDIALOGWINDOW& f, const Array&) {
            f.PREINIT();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("POSTINIT", [](APPDIALOGWINDOW& f, const Array&) {
            f.POSTINIT();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("__UNLINK", [](APPDIALOGWINDOW& f, const Array&) { return Usual(f.UNLINK__()); })
        .access<APPDIALOGWINDOW>("SERVER", [](APPDIALOGWINDOW& f, const Array&) { return obj(f.SERVER()); })
        .assign<APPDIALOGWINDOW>("SERVER", [](APPDIALOGWINDOW& f, const Array& a) { f.SERVER(arg(a, 0)); })
        .method<APPDIALOGWINDOW>("USE", [](APPDIALOGWINDOW& f, const Array& a) { return Usual(f.USE(arg(a, 0), arg(a, 1))); })
        .method<APPDIALOGWINDOW>("__VERIFYDATASERVER", [](APPDIALOGWINDOW& f, const Array& a) {
            return Usual(f.VERIFYDATASERVER__(arg(a, 0)));
        })
        .method<APPDIALOGWINDOW>("NOTIFY", [](APPDIALOGWINDOW& f, const Array& a) {
            // The first argument is reduced to a long code and the second stays a Usual, so its
            // meaning can vary with the code. The form's answer goes back unwrapped.
            return f.NOTIFY(static_cast<long>(arg(a, 0).integer()), arg(a, 1));
        })
        .method<APPDIALOGWINDOW>("__SCATTER", [](APPDIALOGWINDOW& f, const Array&) {
            // Scatter answers with the form, while __GATHER returns the form method's own result,
            // so only the gather direction reports an outcome to the script.
            f.SCATTER__();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("__GATHER", [](APPDIALOGWINDOW& f, const Array&) { return Usual(f.GATHER__()); })
        .method<APPDIALOGWINDOW>("UNDOALL", [](APPDIALOGWINDOW& f, const Array&) {
            f.UNDOALL();
            return f.self_value();
        })
        .method<APPDIALOGWINDOW>("STATUSMESSAGE", [](APPDIALOGWINDOW& f, const Array& a) {
            // A first argument that is not a HYPERLABEL becomes a null label, and the call is
            // still made. The second falls back to 1 when it is absent or not a number; an
            // explicit 0 is kept.
            f.STATUSMESSAGE(std::dynamic_pointer_cast<kv::HYPERLABEL>(arg_obj(a, 0)), arg(a, 1).is_number() ? static_cast<long>(arg(a, 1).integer()) : 1);
            return f.self_value();
        })
        .access<APPDIALOGWINDOW>("LFIELDLINKS", [](APPDIALOGWINDOW& f, const Array&) { return Usual(f.LFIELDLINKS); });
}

} // namespace

// The one entry point with external linkage, since everything above sits in an unnamed namespace.
// It may be called repeatedly and from several threads: later calls return without registering
// again.
void register_form_classes() {
    // Being static, the flag is shared by every call. An ordinary local would be fresh each time
    // and registration would repeat.
    static std::once_flag once;
    // Threads arriving during the first run wait until it has finished, so the classes are defined
    // when any call returns normally. If register_all throws, the flag stays unset and the next
    // call starts it again from the beginning. Nothing run by register_all may call
    // register_form_classes, because re-entering the same flag can deadlock.
    std::call_once(once, register_all);
}

} // namespace kv
