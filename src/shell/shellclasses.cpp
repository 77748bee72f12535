// The shell classes by name: what other windows reach of the shell, and the
// menu commands the shell declares.
#include <mutex>

#include "data/tables/referencetables.h"
#include "platform/cad/dbcad.h"
#include "platform/gui/commands.h"
#include "platform/help/helpdisplay.h"
#include "platform/runtime/dispatch.h"
#include "shell/dlgabout.h"
#include "shell/mendata.h"
#include "shell/shelldialogs.h"
#include "shell/shlwindow.h"

namespace kv {

namespace {

// Gives an empty Usual for an argument the caller left out, so the entries below can read fixed
// positions without testing the count. With one argument sent, arg(a, 0) is that value and arg(a,
// 1) is empty.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// Server and child names may be sent as a symbol or as text; both end as a Symbol here. A missing
// argument goes through str() of the empty value.
Symbol arg_sym(const Array& a, std::size_t i) {
    Usual v = arg(a, i);
    return v.is_symbol() ? v.symbol() : Symbol(v.str());
}

// Commands of the shell whose windows come with later parts of the program:
// reached by name, they do nothing until then.
const char* const kLaterCommands[] = {"NEUDATEI"};

// Builds the by-name tables of the shell classes, from WINSHELLSERVER through WINSHELL down to
// SHLWINDOW. Each entry ties a name to a lambda that takes the typed object and the untyped
// argument array, unpacks the arguments and calls the C++ member. An access reads, an assign
// writes and a method calls; one name can have both an access and an assign. A member that is not
// entered here is not reachable through these tables.
void register_all() {
    // The shell opens the reference tables by class name.
    register_reference_table_classes();
    // The help and CAD classes are registered along with the shell, so one call of
    // register_shell_classes() makes their names known as well.
    register_help_classes();
    register_cad_classes();
    // SHELLWINDOW, the parent name, is not defined in this function. The factory takes the owner
    // from the first argument. The entries that work on one server read its name from the first
    // argument through arg_sym.
    define_class("WINSHELLSERVER", "SHELLWINDOW")
        .factory([](const Array& a) { return std::make_shared<WINSHELLSERVER>(arg(a, 0).object()); })
        .access<WINSHELLSERVER>("SERVER", [](WINSHELLSERVER& s, const Array&) { return Usual(s.SERVER()); })
        .assign<WINSHELLSERVER>("SERVER", [](WINSHELLSERVER& s, const Array& a) {
            // SERVER takes the array by reference, so the pointer is tested first: a value without
            // an array leaves the servers as they are. arg() returns a copy, which lives until the
            // call has ended.
            if (arg(a, 0).array()) s.SERVER(*arg(a, 0).array());
            // The assign hands back the value it was given, whether or not it held an array.
            return arg(a, 0);
        })
        .method<WINSHELLSERVER>("OPENSERVER", [](WINSHELLSERVER& s, const Array&) { s.OPENSERVER(); })
        .method<WINSHELLSERVER>("SETUPSERVER", [](WINSHELLSERVER& s, const Array&) { s.SETUPSERVER(); })
        .method<WINSHELLSERVER>("CLOSEALLSERVER", [](WINSHELLSERVER& s, const Array&) { s.CLOSEALLSERVER(); })
        .method<WINSHELLSERVER>("CLOSESERVER", [](WINSHELLSERVER& s, const Array& a) { s.CLOSESERVER(arg_sym(a, 0)); })
        .method<WINSHELLSERVER>("UNREGISTERSERVER",
                                [](WINSHELLSERVER& s, const Array& a) { s.UNREGISTERSERVER(arg_sym(a, 0)); })
        .method<WINSHELLSERVER>("REGISTERSERVER", [](WINSHELLSERVER& s, const Array& a) {
            // The name comes first and the server object second, the order callers by name must
            // keep.
            s.REGISTERSERVER(arg_sym(a, 0), arg(a, 1).object());
        })
        .method<WINSHELLSERVER>("GETSERVER", [](WINSHELLSERVER& s, const Array& a) { return Usual(s.GETSERVER(arg_sym(a, 0))); })
        .method<WINSHELLSERVER>("GETSERVERCLASS",
                                [](WINSHELLSERVER& s, const Array& a) { return Usual(s.GETSERVERCLASS(arg_sym(a, 0))); })
        .method<WINSHELLSERVER>("PACKSERVER", [](WINSHELLSERVER& s, const Array&) { s.PACKSERVER(); });

    // Adds the child windows and the toolbar controls to the server handling above. ACHILDOPTIONS
    // already returns a Usual and is passed on as it is, while CURRENTCHILD and GETCHILD return
    // something that must be wrapped. CURRENTCHILD has no assign here, so this table lets it be
    // read but not set.
    define_class("WINSHELL", "WINSHELLSERVER")
        .factory([](const Array& a) { return std::make_shared<WINSHELL>(arg(a, 0).object()); })
        .method<WINSHELL>("CLOSEALLCHILDWINDOWS", [](WINSHELL& s, const Array&) { return Usual(s.CLOSEALLCHILDWINDOWS()); })
        .method<WINSHELL>("QUERYBEENDEN", [](WINSHELL& s, const Array&) { s.QUERYBEENDEN(); })
        .method<WINSHELL>("REGISTERCHILD", [](WINSHELL& s, const Array& a) { s.REGISTERCHILD(arg(a, 0).object()); })
        .method<WINSHELL>("UNREGISTERCHILD", [](WINSHELL& s, const Array& a) { s.UNREGISTERCHILD(arg(a, 0).object()); })
        .method<WINSHELL>("WINICONIZED", [](WINSHELL& s, const Array&) { s.WINICONIZED(); })
        .method<WINSHELL>("REGISTERTOOLBARCONTROL",
                          [](WINSHELL& s, const Array& a) { s.REGISTERTOOLBARCONTROL(arg(a, 0).object()); })
        .method<WINSHELL>("UNREGISTERTOOLBARCONTROL",
                          [](WINSHELL& s, const Array& a) { s.UNREGISTERTOOLBARCONTROL(arg(a, 0).object()); })
        .method<WINSHELL>("UPDATEALL", [](WINSHELL& s, const Array& a) { s.UPDATEALL(arg(a, 0)); })
        .method<WINSHELL>("WINDOWNOTOPEN",
                          [](WINSHELL& s, const Array& a) { return Usual(s.WINDOWNOTOPEN(arg(a, 0), arg(a, 1))); })
        .access<WINSHELL>("ACHILDOPTIONS", [](WINSHELL& s, const Array&) { return s.ACHILDOPTIONS(); })
        .assign<WINSHELL>("ACHILDOPTIONS", [](WINSHELL& s, const Array& a) { return s.ACHILDOPTIONS(arg(a, 0)); })
        .method<WINSHELL>("SETCHILD", [](WINSHELL& s, const Array& a) { s.SETCHILD(arg(a, 0)); })
        .access<WINSHELL>("CURRENTCHILD", [](WINSHELL& s, const Array&) { return Usual(s.CURRENTCHILD()); })
        .method<WINSHELL>("GETCHILD", [](WINSHELL& s, const Array& a) { return Usual(s.GETCHILD(arg_sym(a, 0))); })
        .method<WINSHELL>("DISABLETOOLBARCONTROLS", [](WINSHELL& s, const Array&) { s.DISABLETOOLBARCONTROLS(); })
        .method<WINSHELL>("ENABLETOOLBARCONTROLS", [](WINSHELL& s, const Array&) { s.ENABLETOOLBARCONTROLS(); });
    // The method entry above makes QUERYBEENDEN callable by name; this list declares it as a
    // command too. A new command of the shell needs both entries.
    register_commands("WINSHELL", {"QUERYBEENDEN"});

    // Kept as a reference because the loop after the chain adds more methods to this same
    // definition.
    auto& shl = define_class("SHLWINDOW", "WINSHELL");
    // CARTGRU, CMELDUNG, CBEOBACHT and CLITQUELL are text: their assigns turn the argument into a
    // string with str() and wrap the result. The other assigns pass the Usual on untouched and
    // leave its conversion to the member. OARTNEU, OARTBROW and LINDLOESCH have no assign, since
    // the shell sets them itself while it opens a file set; INDEXNO has an assign but no access.
    // SETCHILD is entered again although WINSHELL has it, so that the call is made on a SHLWINDOW.
    shl.factory([](const Array& a) { return std::make_shared<SHLWINDOW>(arg(a, 0).object()); })
        .access<SHLWINDOW>("CARTGRU", [](SHLWINDOW& s, const Array&) { return Usual(s.CARTGRU()); })
        .assign<SHLWINDOW>("CARTGRU", [](SHLWINDOW& s, const Array& a) { return Usual(s.CARTGRU(arg(a, 0).str())); })
        .access<SHLWINDOW>("OFSKARTEN", [](SHLWINDOW& s, const Array&) { return Usual(s.OFSKARTEN()); })
        .assign<SHLWINDOW>("OFSKARTEN", [](SHLWINDOW& s, const Array& a) { return s.OFSKARTEN(arg(a, 0)); })
        .access<SHLWINDOW>("OARTNEU", [](SHLWINDOW& s, const Array&) { return Usual(s.OARTNEU()); })
        .access<SHLWINDOW>("OARTBROW", [](SHLWINDOW& s, const Array&) { return Usual(s.OARTBROW()); })
        .access<SHLWINDOW>("ONESTKART", [](SHLWINDOW& s, const Array&) { return Usual(s.ONESTKART()); })
        .assign<SHLWINDOW>("ONESTKART", [](SHLWINDOW& s, const Array& a) { return s.ONESTKART(arg(a, 0)); })
        .access<SHLWINDOW>("OKARTEN", [](SHLWINDOW& s, const Array&) { return Usual(s.OKARTEN()); })
        .assign<SHLWINDOW>("OKARTEN", [](SHLWINDOW& s, const Array& a) { return s.OKARTEN(arg(a, 0)); })
        .access<SHLWINDOW>("OKARTENANZ", [](SHLWINDOW& s, const Array&) { return Usual(s.OKARTENANZ()); })
        .assign<SHLWINDOW>("OKARTENANZ", [](SHLWINDOW& s, const Array& a) { return s.OKARTENANZ(arg(a, 0)); })
        .access<SHLWINDOW>("OKARTENRECHTECK", [](SHLWINDOW& s, const Array&) { return Usual(s.OKARTENRECHTECK()); })
        .assign<SHLWINDOW>("OKARTENRECHTECK", [](SHLWINDOW& s, const Array& a) { return s.OKARTENRECHTECK(arg(a, 0)); })
        .access<SHLWINDOW>("ODLGSUCHE", [](SHLWINDOW& s, const Array&) { return Usual(s.ODLGSUCHE()); })
        .access<SHLWINDOW>("CMELDUNG", [](SHLWINDOW& s, const Array&) { return Usual(s.CMELDUNG()); })
        .assign<SHLWINDOW>("CMELDUNG", [](SHLWINDOW& s, const Array& a) { return Usual(s.CMELDUNG(arg(a, 0).str())); })
        .access<SHLWINDOW>("CBEOBACHT", [](SHLWINDOW& s, const Array&) { return Usual(s.CBEOBACHT()); })
        .assign<SHLWINDOW>("CBEOBACHT", [](SHLWINDOW& s, const Array& a) { return Usual(s.CBEOBACHT(arg(a, 0).str())); })
        .access<SHLWINDOW>("CLITQUELL", [](SHLWINDOW& s, const Array&) { return Usual(s.CLITQUELL()); })
        .assign<SHLWINDOW>("CLITQUELL", [](SHLWINDOW& s, const Array& a) { return Usual(s.CLITQUELL(arg(a, 0).str())); })
        .access<SHLWINDOW>("NSTREIFEN", [](SHLWINDOW& s, const Array&) { return Usual(s.NSTREIFEN()); })
        .assign<SHLWINDOW>("NSTREIFEN", [](SHLWINDOW& s, const Array& a) { return s.NSTREIFEN(arg(a, 0)); })
        .access<SHLWINDOW>("AKARTENMENU", [](SHLWINDOW& s, const Array&) { return Usual(s.AKARTENMENU()); })
        .access<SHLWINDOW>("ASHELLMENU", [](SHLWINDOW& s, const Array&) { return Usual(s.ASHELLMENU()); })
        .access<SHLWINDOW>("LINDLOESCH", [](SHLWINDOW& s, const Array&) { return Usual(s.LINDLOESCH()); })
        .access<SHLWINDOW>("ACHILDWINDOWS", [](SHLWINDOW& s, const Array&) { return Usual(s.ACHILDWINDOWS()); })
        .assign<SHLWINDOW>("INDEXNO", [](SHLWINDOW& s, const Array& a) { return s.INDEXNO(arg(a, 0)); })
        .method<SHLWINDOW>("SETCHILD", [](SHLWINDOW& s, const Array& a) { s.SETCHILD(arg(a, 0)); })
        .method<SHLWINDOW>("CLOSESUCHE", [](SHLWINDOW& s, const Array&) { s.CLOSESUCHE(); })
        .method<SHLWINDOW>("CREATETOOLBARCONTROLS", [](SHLWINDOW& s, const Array&) { s.CREATETOOLBARCONTROLS(); })
        .method<SHLWINDOW>("FILLTOOLBARCOMBO", [](SHLWINDOW& s, const Array& a) { s.FILLTOOLBARCOMBO(arg(a, 0), arg(a, 1)); })
        .method<SHLWINDOW>("SETMENUITEM", [](SHLWINDOW& s, const Array& a) {
            // The first argument becomes an unsigned number, so a negative one wraps round: -1
            // turns into the largest unsigned value. The other three go on as they came; with two
            // arguments sent, the last two arrive empty.
            s.SETMENUITEM(static_cast<unsigned>(arg(a, 0).integer()), arg(a, 1), arg(a, 2), arg(a, 3));
        })
        .method<SHLWINDOW>("SETUPINDEX", [](SHLWINDOW& s, const Array& a) { s.SETUPINDEX(arg(a, 0).object()); })
        .method<SHLWINDOW>("ARTGRUPPE", [](SHLWINDOW& s, const Array&) { s.ARTGRUPPE(); })
        .method<SHLWINDOW>("ARTGRUWAHL", [](SHLWINDOW& s, const Array&) { s.ARTGRUWAHL(); })
        .method<SHLWINDOW>("KARTENSATZ", [](SHLWINDOW& s, const Array&) { s.KARTENSATZ(); })
        .method<SHLWINDOW>("KARTENSATZ1", [](SHLWINDOW& s, const Array&) { s.KARTENSATZ1(); })
        .method<SHLWINDOW>("KARTENSATZ2", [](SHLWINDOW& s, const Array&) { s.KARTENSATZ2(); })
        .method<SHLWINDOW>("KARTENSATZ3", [](SHLWINDOW& s, const Array&) { s.KARTENSATZ3(); })
        .method<SHLWINDOW>("KARTENSATZ4", [](SHLWINDOW& s, const Array&) { s.KARTENSATZ4(); })
        .method<SHLWINDOW>("KARTENSATZ5", [](SHLWINDOW& s, const Array&) { s.KARTENSATZ5(); })
        .method<SHLWINDOW>("KARTENMENU", [](SHLWINDOW& s, const Array&) { s.KARTENMENU(); })
        .method<SHLWINDOW>("FORMATTEST", [](SHLWINDOW& s, const Array&) { return Usual(s.FORMATTEST()); })
        .method<SHLWINDOW>("DIALOGESUCHEN", [](SHLWINDOW& s, const Array&) { s.DIALOGESUCHEN(); })
        .method<SHLWINDOW>("HILFEINDEX", [](SHLWINDOW& s, const Array&) { s.HILFEINDEX(); })
        .method<SHLWINDOW>("HILFEINHALT", [](SHLWINDOW& s, const Array&) { s.HILFEINHALT(); })
        .method<SHLWINDOW>("INFOUEBER", [](SHLWINDOW& s, const Array&) { s.INFOUEBER(); })
        .method<SHLWINDOW>("DTAARTNEU", [](SHLWINDOW& s, const Array&) { s.DTAARTNEU(); })
        .method<SHLWINDOW>("FUNDPKTAUSW", [](SHLWINDOW& s, const Array&) { s.FUNDPKTAUSW(); })
        .method<SHLWINDOW>("ADRANLEGEN", [](SHLWINDOW& s, const Array&) { s.ADRANLEGEN(); })
        .method<SHLWINDOW>("LITANLEGEN", [](SHLWINDOW& s, const Array& a) { s.LITANLEGEN(arg(a, 0)); })
        .method<SHLWINDOW>("FELDAUSWAHL", [](SHLWINDOW& s, const Array&) { s.FELDAUSWAHL(); });
    // The empty method gives the name a target: DTAARTNEU sends NEUDATEI when the user agrees to
    // create a new file. Once a command has a real member, its name leaves kLaterCommands and gets
    // an entry in the chain above, as well as one in the command list below.
    for (const char* name : kLaterCommands) shl.method<SHLWINDOW>(name, [](SHLWINDOW&, const Array&) {});
    // Methods such as ARTGRUPPE, KARTENSATZ, ADRANLEGEN and LITANLEGEN are left out: they can be
    // sent by name but are not declared as commands here. DTAARTNEU names two things: as a command
    // it is the shell's method, which in turn creates a window of the class DTAARTNEU.
    register_commands("SHLWINDOW", {"ARTGRUWAHL", "KARTENSATZ1", "KARTENSATZ2", "KARTENSATZ3", "KARTENSATZ4",
                                    "KARTENSATZ5", "DIALOGESUCHEN", "HILFEINDEX", "HILFEINHALT", "INFOUEBER",
                                    "DTAARTNEU", "FUNDPKTAUSW", "FELDAUSWAHL"});
    // Runs over the same list as the loop that adds the empty methods, so each declared name also
    // has a method.
    for (const char* name : kLaterCommands) register_commands("SHLWINDOW", {name});
    // Windows the menu opens by their class name once they exist.
    for (const char* cls : {"DLGEINSTELL", "DLGKOMPLEX", "DTAADRESSE", "DTALITERATUR"}) register_command_class(cls);

    // Neither MENDATA_FM nor MENDATA gets a factory here; the two lines record the chain from
    // MENDATA over MENDATA_FM to MENU.
    define_class("MENDATA_FM", "MENU");
    define_class("MENDATA", "MENDATA_FM");
    define_class("DLGABOUT_FM", "DIALOGWINDOW");
    // The factory and PSHOK belong to the final class; DLGABOUT_FM above is a step in the chain
    // without a factory here. The owner is the first argument.
    define_class("DLGABOUT", "DLGABOUT_FM")
        .factory([](const Array& a) { return std::make_shared<DLGABOUT>(arg(a, 0).object()); })
        .method<DLGABOUT>("PSHOK", [](DLGABOUT& d, const Array&) { d.PSHOK(); });
    // The group choice, the file-set picker, the new-name and the settings dialogs.
    register_shell_dialog_classes();
}

} // namespace

// Can be called from several places and more than once: the first call does the work, and a call
// made meanwhile from another thread waits until it is done. If register_all() throws, the flag
// stays unset and the next call starts again from the top.
void register_shell_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

} // namespace kv
