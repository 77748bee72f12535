// The two form bases: construction values, hyperlabels, registries, showing
// with tab places, focus and colouring, the dialog's resize distances,
// ending and destroying, and the grid forwarding family.
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "forms/appdatawindow.h"
#include "forms/appdialogwindow.h"
#include "forms/fwfunctions.h"
#include "platform/gui/application.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/fieldspec.h"

using namespace kv;

namespace {

// One call received by a recorder: the member's name and its arguments, kept so that a test can
// compare both, in the order they came in.
struct Call {
    std::string name;
    Array args;
};

// A grid as the form sees it: a control that passes for the grid class and
// records every grid member sent to it. Its class chain leaves the real grid
// classes out, so that their definitions stay as they are for other tests.
class FakeGrid : public FIXEDTEXT {
public:
    // The hyperlabel name is what SYMTBROWSE looks a grid up by. The order value is only stored
    // here and handed out as __CTRLORDER, from which the form takes the grid's tab place when it
    // is shown.
    FakeGrid(WINDOW* owner, unsigned id, long order, std::string_view name = "GRID")
        : FIXEDTEXT(owner, id, POINT{10, 10}, DIMENSION{100, 60}, "", SS_LEFT, make_hyperlabel(name)), order(order) {
        // The class definition is entered once per process, at the first grid built; later grids
        // share it. This is why the handlers capture nothing and reach their grid through the
        // object passed in.
        static const bool once = [] {
            define_class("FAKEGRID", "CONTROL")
                .access<FakeGrid>("__CTRLORDER", [](FakeGrid& g, const Array&) { return Usual(g.order); })
                .assign<FakeGrid>("__LHEADDRAW", [](FakeGrid& g, const Array& a) { g.calls.push_back({"__LHEADDRAW", a}); })
                .on_missing([](Object& o, MemberKind kind, Symbol name, const Array& a) -> std::optional<Usual> {
                    // Only method calls are swallowed. Returning nullopt for an access or assign
                    // leaves it unhandled here, so a form that touches an undefined field of the
                    // grid is not covered up by the recorder.
                    if (kind != MemberKind::Method) return std::nullopt;
                    static_cast<FakeGrid&>(o).calls.push_back({name.name(), a});
                    // The text differs from anything a form returns itself. The forwarding tests
                    // expect the form back from send(), so a form that passed the grid's own
                    // result through would be noticed.
                    return Usual(std::string("grid result"));
                });
            return true;
        }();
        (void)once;
    }
    const char* class_name() const override { return "FAKEGRID"; }
    // Both grid class names are matched in any case. Other names go to FIXEDTEXT, so the object
    // still passes for the control it really is.
    bool is_instance_of(std::string_view cls) const override {
        const std::string wanted = UPPER(cls);
        return wanted == "TBROWSECONTROL" || wanted == "BASETBROWSE" || FIXEDTEXT::is_instance_of(cls);
    }
    // Names only, in call order, for tests where the arguments do not matter. An assignment to
    // __LHEADDRAW is in the list too, since it is recorded like a method call.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.name);
        return out;
    }
    long order;
    std::vector<Call> calls;
};

// A server that counts its closes.
class FakeServer : public DATASERVER {
public:
    // Counts the calls, whether or not the base class then reports success. The count is raised
    // before the base call, so a test can tell "never asked to close" from "closed without
    // effect".
    bool CLOSE() override {
        ++closes;
        return DATASERVER::CLOSE();
    }
    int closes = 0;
};

// A data window with a class name of its own. The name ties it to the definition made in
// define_test_classes and turns up again as the default help context.
class TestForm : public APPDATAWINDOW {
public:
    using APPDATAWINDOW::APPDATAWINDOW;
    const char* class_name() const override { return "TESTFORM"; }
};

class TestDialog : public APPDIALOGWINDOW {
public:
    using APPDIALOGWINDOW::APPDIALOGWINDOW;
    const char* class_name() const override { return "TESTDIALOG"; }
};

// Registers the application's form classes before the two test classes that name them as parents.
// PSHOK is the dialog's own method: a button whose hyperlabel has that name ends the dialog with
// result 1.
void define_test_classes() {
    static const bool once = [] {
        register_form_classes();
        define_class("TESTFORM", "APPDATAWINDOW");
        define_class("TESTDIALOG", "APPDIALOGWINDOW").method<TestDialog>("PSHOK", [](TestDialog& d, const Array&) {
            d.ENDDIALOG(1);
        });
        return true;
    }();
    (void)once;
}

class AppForms : public ::testing::Test {
protected:
    void SetUp() override {
        define_test_classes();
        gui::ensure_event_hub();
    }
    // The hook is static and belongs to no single dialog, and the modal test's hook captures a
    // local button by reference. Left in place, it would be called by a later test's dialog after
    // that button is gone.
    void TearDown() override { DIALOGWINDOW::set_modal_hook(nullptr); }
};

// Each edit is 100 by 20; the resize test counts on that size. Without a name the edit gets no
// hyperlabel, so only tests that look a control up by name need to pass one.
std::shared_ptr<SINGLELINEEDIT> edit(WINDOW* owner, unsigned id, POINT at, std::string_view name = "") {
    return std::make_shared<SINGLELINEEDIT>(owner, id, at, DIMENSION{100, 20}, 0,
                                            name.empty() ? nullptr : make_hyperlabel(name));
}

// A template because the two forms are checked through the same member names on their concrete
// types. The values hold only while the process-wide defaults are off and the Return key is up, so
// tests that change either must put it back.
template <class Form>
void expect_defaults(const Form& f) {
    EXPECT_EQ(f.NRESIZEORIGIN, 2u);
    EXPECT_FALSE(f.ENABLERETURNKEY());
    EXPECT_FALSE(f.ENABLESLECOLOR());
    EXPECT_TRUE(f.LDBCLOSE);
    EXPECT_EQ(f.OTBROWSE(), nullptr);
    EXPECT_TRUE(f.ACONDITION.is_nil());
    EXPECT_TRUE(f.TBSERVER.is_nil());
    EXPECT_EQ(f.RESULT(), 0u);
    EXPECT_FALSE(f.LNORETURNEVAL__());
    EXPECT_TRUE(f.LFIRSTEXPOSE);
    EXPECT_EQ(f.NLASTHEIGHT, 0);
}

TEST_F(AppForms, ConstructionValuesOfBothTwins) {
    auto data = std::make_shared<TestForm>();
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    expect_defaults(*data);
    expect_defaults(*dlg);
    EXPECT_TRUE(data->LPREPARE);
    EXPECT_TRUE(dlg->LFIRST);
    EXPECT_TRUE(dlg->ACONTROLS && dlg->ACONTROLS->empty());
    // Exported fields by name.
    EXPECT_TRUE(ivar_get(*data, "LDBCLOSE").logic());
    EXPECT_TRUE(ivar_get(*dlg, "TBSERVER").is_nil());
    EXPECT_EQ(ivar_get(*data, "OTBROWSE").object(), nullptr);
    EXPECT_EQ(ivar_get(*dlg, "RESULT").integer(), 0);
}

// The key press goes through the application to an unrelated widget, which is enough for key_down
// to report it. Both forms are built while the key is down, and the release is sent before the
// checks: the flag must therefore have been taken at construction, not read from the keyboard when
// asked.
TEST_F(AppForms, ReturnHeldAtConstructionIsNotEvaluated) {
    QWidget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    ASSERT_TRUE(key_down(VK_RETURN));
    auto data = std::make_shared<TestForm>();
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_TRUE(data->LNORETURNEVAL__());
    EXPECT_TRUE(dlg->LNORETURNEVAL__());
}

// Each of these functions returns the value in force before the call, so the first pair answers
// false while switching on, and the second pair answers true while switching off. The forms built
// in between must have picked up the true values and keep them after the defaults are reset.
TEST_F(AppForms, DefaultsReadAtConstruction) {
    EXPECT_FALSE(DEFAULTWINDOWFLAG(Usual(true)));
    EXPECT_FALSE(DEFAULTSLECOLOUR(Usual(true)));
    auto data = std::make_shared<TestForm>();
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    EXPECT_TRUE(DEFAULTWINDOWFLAG(Usual(false)));
    EXPECT_TRUE(DEFAULTSLECOLOUR(Usual(false)));
    EXPECT_TRUE(data->ENABLERETURNKEY());
    EXPECT_TRUE(dlg->ENABLERETURNKEY());
    EXPECT_TRUE(dlg->ENABLESLECOLOR());
    // A non-logic argument changes nothing.
    EXPECT_FALSE(DEFAULTWINDOWFLAG(Usual(1)));
    // Without an argument the call only reads, which confirms that the number 1 above did not
    // switch the default on.
    EXPECT_FALSE(DEFAULTWINDOWFLAG());
}

// An empty fourth argument of make_hyperlabel is an empty help context, and the form fills in its
// class name while name, caption and description stay. A label that brings its own help context is
// kept as the very same object, as the pointer comparison shows.
TEST_F(AppForms, HyperlabelWithoutHelpContextTakesTheClassName) {
    auto data = std::make_shared<TestForm>();
    ivar_put(*data, "HYPERLABEL", Usual(make_hyperlabel("TESTFORM_FM", "Test", "Beschreibung", "")));
    HyperLabelPtr hl = data->HYPERLABEL();
    ASSERT_TRUE(hl);
    EXPECT_EQ(hl->NAME(), "TESTFORM_FM");
    EXPECT_EQ(hl->CAPTION(), "Test");
    EXPECT_EQ(hl->DESCRIPTION(), "Beschreibung");
    EXPECT_EQ(hl->HELPCONTEXT(), "TESTFORM");

    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    auto kept = make_hyperlabel("EINSTELLUNG_FM", "Einstellungen", "", "Einstellung");
    dlg->HYPERLABEL(kept);
    EXPECT_EQ(dlg->HYPERLABEL(), kept);
}

// Each edit is registered twice, on the dialog once directly and once by name through send(), and
// must still be listed once. Lookups take a string in any case or a symbol, and give a null
// pointer for an unknown name.
TEST_F(AppForms, RegistriesOfBothTwins) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    auto a = edit(dlg.get(), 100, {10, 150}, "EDNAME");
    dlg->REGISTERCONTROL(Usual(a));
    send(*dlg, "REGISTERCONTROL", {Usual(a)});
    ASSERT_EQ(dlg->ACONTROLS->size(), 1u);
    EXPECT_EQ(dlg->SYMCONTROL(Usual("edName")), a);
    EXPECT_EQ(send(*dlg, "SYMCONTROL", {Usual(Symbol("EDNAME"))}).object(), a);
    EXPECT_EQ(dlg->SYMCONTROL(Usual("NOCHNICHT")), nullptr);

    auto data = std::make_shared<TestForm>();
    auto b = edit(data.get(), 100, {10, 150}, "EDNAME");
    data->REGISTERCONTROL(b);
    data->REGISTERCONTROL(b);
    EXPECT_EQ(std::count(data->data_controls().begin(), data->data_controls().end(), b.get()), 1);
    EXPECT_EQ(data->SYMCONTROL(Usual(Symbol("EDNAME"))), b);
    EXPECT_EQ(data->SYMCONTROL(Usual("edname")), b);

    // Grids by name and the tab control.
    auto g = std::make_shared<FakeGrid>(data.get(), 300, 1, "BRWLISTE");
    data->REGISTERTBROWSE(g);
    EXPECT_EQ(data->OTBROWSE(), g);
    EXPECT_EQ(data->SYMTBROWSE(Usual("brwliste")), g);
    EXPECT_EQ(data->SYMTBROWSE(Usual("ANDERS")), nullptr);
    EXPECT_FALSE(data->REGISTERTABPAGE(Usual(Symbol("P1")), Usual("Seite"), Usual(), Usual(true)));
}

TEST_F(AppForms, ArrayIntoAnEmptyDialogListIsShared) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    auto a = edit(dlg.get(), 100, {10, 150}), b = edit(dlg.get(), 101, {10, 120}), c = edit(dlg.get(), 102, {10, 90});
    // The array is handed over by shared pointer, so the dialog can adopt this very object as its
    // list. The push_back below then adds to the dialog's list without any call to the dialog.
    auto mine = std::make_shared<Array>(Array{Usual(a)});
    dlg->REGISTERCONTROL(Usual(mine));
    EXPECT_EQ(dlg->ACONTROLS, mine);
    mine->push_back(Usual(b));
    EXPECT_EQ(dlg->ACONTROLS->size(), 2u);
    // Into a filled list: only new elements, no copy of the list.
    auto other = std::make_shared<Array>(Array{Usual(b), Usual(c)});
    // The list holds a and b by now. Of the array {b, c} only c is new, so the size goes from 2 to
    // 3 and the list object stays the same.
    dlg->REGISTERCONTROL(Usual(other));
    EXPECT_EQ(dlg->ACONTROLS, mine);
    EXPECT_EQ(mine->size(), 3u);
    // A value that is neither a control nor an array is ignored and adds no empty entry.
    dlg->REGISTERCONTROL(Usual(42));
    EXPECT_EQ(mine->size(), 3u);
}

// Three edits take three different paths: the disabled, empty one gets entry 3 of the colour
// table, the one whose field spec is required gets entry 2, and the one with its own brush keeps
// it. The focus passes over the disabled first edit and lands on the second.
TEST_F(AppForms, DialogColoursEditsAndFocusesTheFirstEnabledControl) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    dlg->ENABLESLECOLOR(true);
    auto disabled_empty = edit(dlg.get(), 100, {10, 150});
    auto required = edit(dlg.get(), 101, {10, 120});
    auto plain = edit(dlg.get(), 102, {10, 90});
    disabled_empty->DISABLE();
    auto spec = std::make_shared<FIELDSPEC>("NAME", "C", 10);
    spec->SETREQUIRED(true);
    required->FIELDSPEC(spec);
    auto own = std::make_shared<BRUSH>(COLORBLUE);
    plain->BACKGROUND(own);
    dlg->REGISTERCONTROL(Usual(Array{Usual(disabled_empty), Usual(required), Usual(plain)}));
    dlg->SHOW();
    const auto& table = FOCUSCOLOURTABLE();
    EXPECT_EQ(disabled_empty->BACKGROUND(), table[3]);
    EXPECT_EQ(required->BACKGROUND(), table[2]);
    EXPECT_EQ(plain->BACKGROUND(), own);
    EXPECT_EQ(dlg->focused_control(), required.get());
    dlg->DESTROY();
}

TEST_F(AppForms, GridAtTabPlaceZeroTakesTheFocusAndNothingIsColoured) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    dlg->ENABLESLECOLOR(true);
    auto disabled_empty = edit(dlg.get(), 100, {10, 150});
    disabled_empty->DISABLE();
    auto other = edit(dlg.get(), 101, {10, 120});
    // Tab order 0 puts the grid before the controls, although it is created and registered after
    // them. The disabled, empty edit would get a colour in a dialog without such a grid, so its
    // missing background shows that colouring was left out altogether.
    auto grid = std::make_shared<FakeGrid>(dlg.get(), 300, 0);
    dlg->REGISTERCONTROL(Usual(disabled_empty));
    dlg->REGISTERCONTROL(Usual(other));
    dlg->REGISTERTBROWSE(grid);
    dlg->SHOW();
    EXPECT_EQ(dlg->focused_control(), grid.get());
    EXPECT_EQ(disabled_empty->BACKGROUND(), nullptr);
    // The grid is first in the window's order now.
    EXPECT_EQ(dlg->controls().front(), grid.get());
    dlg->DESTROY();
}

// The grid is built last but has order 1, so showing the form must move it from third place to
// second: a, grid, b. The focus was given to b beforehand, and the grid must not take it.
TEST_F(AppForms, GridTakesItsTabPlaceBehindTheControlOfItsPosition) {
    auto data = std::make_shared<TestForm>();
    auto a = edit(data.get(), 100, {10, 150}), b = edit(data.get(), 101, {10, 120});
    auto grid = std::make_shared<FakeGrid>(data.get(), 300, 1);
    data->REGISTERTBROWSE(grid);
    data->SETFOCUSTO(Usual(b));
    data->SHOW();
    // Right behind the first control of the form's list.
    ASSERT_EQ(data->controls().size(), 3u);
    EXPECT_EQ(data->controls()[0], a.get());
    EXPECT_EQ(data->controls()[1], grid.get());
    EXPECT_TRUE(grid->is_visible());
    // The focus control named before keeps the focus.
    EXPECT_EQ(data->SETFOCUSTO(Usual()), b);
    EXPECT_EQ(data->focused_control(), b.get());
    data->DESTROY();
}

TEST_F(AppForms, DialogRecordsResizeDistancesAtItsFirstShowOnly) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    // The size has to be set before the first SHOW, because the distances are worked out there
    // from the window's 300 by 200.
    dlg->HANDLE()->resize(300, 200);
    auto e2 = edit(dlg.get(), 100, {10, 150});
    auto e4 = edit(dlg.get(), 101, {10, 150});
    auto unanchored = edit(dlg.get(), 102, {10, 100});
    dlg->REGISTERRESIZECTRL(e2, Usual(2));
    dlg->REGISTERRESIZECTRL(e4, Usual(4), Usual(true));  // an edit never stretches
    dlg->REGISTERRESIZECTRL(unanchored);
    dlg->SHOW();
    EXPECT_EQ(dlg->NLASTHEIGHT, 200);
    EXPECT_EQ(dlg->NLASTWIDTH, 300);
    // Anchor 2 at origin (10, 150): the horizontal distance is the plain x, 10, and the vertical
    // one is 200 - 150 = 50. The record goes on with the anchor, the stretch flag, and the origin
    // and size at that time.
    const Array& r2 = *(*dlg->ARESIZECTRL)[0].array();
    EXPECT_EQ(r2[0].object(), e2);
    EXPECT_EQ(r2[1].integer(), 10);
    EXPECT_EQ(r2[2].integer(), 50);
    EXPECT_EQ(r2[3].integer(), 2);
    EXPECT_FALSE(r2[4].logic());
    EXPECT_EQ(r2[5], form::point_value({10, 150}));
    EXPECT_EQ(r2[6], form::size_value({100, 20}));
    const Array& r4 = *(*dlg->ARESIZECTRL)[1].array();
    // Anchor 4 measures from the other side: 300 - 10 = 290, while the vertical distance is again
    // 200 - 150 = 50.
    EXPECT_EQ(r4[1].integer(), 290);
    EXPECT_EQ(r4[2].integer(), 50);
    EXPECT_FALSE(r4[4].logic());
    // Registered without an anchor, the control gets 2, the same value NRESIZEORIGIN has by
    // default.
    EXPECT_EQ((*(*dlg->ARESIZECTRL)[2].array())[3].integer(), 2);
    EXPECT_EQ(dlg->GETWINDOWCONTROLS().size(), 3u);

    // The edit is moved and the dialog shown again. Distances taken anew would now be 40 and 200 -
    // 100 = 100, so the unchanged 10 and 50 prove that only the first SHOW records them.
    e2->ORIGIN({40, 100});
    dlg->SHOW();
    EXPECT_EQ(r2[1].integer(), 10);
    EXPECT_EQ(r2[2].integer(), 50);
    EXPECT_EQ(r2[5], form::point_value({10, 150}));
    dlg->DESTROY();
}

// One ENDDIALOG has to undo everything: the window, the grid and the edit are closed, the server
// loses its client and is closed, and the form lets go of its references. The edit was registered
// for resizing only, not through REGISTERCONTROL, and must be closed all the same.
TEST_F(AppForms, EndingTheDataWindowReleasesWindowGridsControlsAndServer) {
    auto data = std::make_shared<TestForm>();
    auto server = std::make_shared<FakeServer>();
    auto grid = std::make_shared<FakeGrid>(data.get(), 300, 1);
    auto e = edit(data.get(), 100, {10, 150});
    data->REGISTERTBROWSE(grid);
    data->REGISTERRESIZECTRL(e, Usual(1));
    data->TBSERVER = Usual(ObjectPtr(server));
    ASSERT_TRUE(data->USE(server));
    EXPECT_EQ(server->CLIENTCOUNT(), 1);

    send(*data, "ENDDIALOG", {Usual(5)});
    EXPECT_EQ(data->RESULT(), 5u);
    EXPECT_FALSE(data->is_open());
    EXPECT_EQ(server->CLIENTCOUNT(), 0);
    EXPECT_GE(server->closes, 1);
    EXPECT_FALSE(grid->is_open());
    EXPECT_FALSE(e->is_open());
    EXPECT_EQ(data->OTBROWSE(), nullptr);
    EXPECT_TRUE(data->TBSERVER.is_nil());
    // The exact number of closes is left open above, so the count is noted here and must not rise
    // when the ended form is destroyed once more.
    const int closes = server->closes;
    data->DESTROY();
    EXPECT_EQ(server->closes, closes);
}

// With LDBCLOSE off the form still detaches from the server, so the client count falls to 0, but
// it never calls CLOSE. The text "x" is no usable result and leaves RESULT at 0.
TEST_F(AppForms, DataWindowKeepsItsServerOpenWithoutCloseFlag) {
    auto data = std::make_shared<TestForm>();
    auto server = std::make_shared<FakeServer>();
    data->LDBCLOSE = false;
    data->USE(server);
    data->ENDDIALOG(Usual("x"));
    EXPECT_EQ(data->RESULT(), 0u);
    EXPECT_FALSE(data->is_open());
    EXPECT_EQ(server->closes, 0);
    EXPECT_EQ(server->CLIENTCOUNT(), 0);
}

TEST_F(AppForms, ModalDialogEndedByItsButton) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", true);
    auto ok = std::make_shared<PUSHBUTTON>(dlg.get(), 1, POINT{10, 10}, DIMENSION{80, 24}, "OK", make_hyperlabel("PSHOK"));
    auto grid = std::make_shared<FakeGrid>(dlg.get(), 300, 1);
    dlg->REGISTERCONTROL(Usual(ok));
    dlg->REGISTERTBROWSE(grid);
    dlg->TBSERVER = Usual("server");
    // The hook runs while SHOW is showing the modal dialog, and its click leads by way of PSHOK to
    // ENDDIALOG(1). It must be set before SHOW, since nothing else in the test would end the
    // dialog.
    DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW&) { ok->click(); });
    dlg->SHOW();
    EXPECT_EQ(dlg->RESULT(), 1);
    EXPECT_FALSE(dlg->is_open());
    // Sent to a dialog that is already closed. The grid references, the control list and TBSERVER
    // must be empty afterwards, TBSERVER even though it holds a mere string here.
    send(*dlg, "DESTROYDIALOG");
    EXPECT_EQ(dlg->OTBROWSE(), nullptr);
    EXPECT_TRUE(dlg->TBSERVER.is_nil());
    EXPECT_EQ(dlg->ACONTROLS, nullptr);
    EXPECT_EQ(dlg->ATBROWSE(), nullptr);
}

// The controls are closed but their places in the list remain, each holding an object value with a
// null pointer. Code that walks ACONTROLS must therefore test the pointer: is_object() alone stays
// true.
TEST_F(AppForms, UnregisteringDialogControlsKeepsTheListLength) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    auto a = edit(dlg.get(), 100, {10, 150}), b = edit(dlg.get(), 101, {10, 120});
    dlg->REGISTERCONTROL(Usual(Array{Usual(a), Usual(b)}));
    dlg->UNREGISTERCONTROL();
    ASSERT_EQ(dlg->ACONTROLS->size(), 2u);
    EXPECT_TRUE((*dlg->ACONTROLS)[0].is_object());
    EXPECT_EQ((*dlg->ACONTROLS)[0].object(), nullptr);
    EXPECT_FALSE(a->is_open());
}

TEST_F(AppForms, ModalitySettingsOfTheDataWindow) {
    auto data = std::make_shared<TestForm>();
    ivar_put(*data, "SETMODAL", Usual(false));
    EXPECT_FALSE(data->ISMODAL());
    ivar_put(*data, "SETMODAL", Usual(true));
    EXPECT_TRUE(ivar_get(*data, "ISMODAL").logic());
    data->SETMODAL(false);
    // Once modality has been switched on, a direct SETMODAL(false) does not switch it off again.
    EXPECT_TRUE(data->ISMODAL());
    struct Case {
        Usual value;
        bool before, after;
    };
    // The cases form a chain: each starts from the style the one before left behind, which the
    // check of "before" confirms, so their order matters. The numbers 1 and 2 switch the style on
    // and off like true and false, and a text changes nothing.
    for (const Case& c : {Case{Usual(true), false, true}, Case{Usual(2), true, false}, Case{Usual(1), false, true},
                          Case{Usual("x"), true, true}, Case{Usual(false), true, false}}) {
        ASSERT_EQ(data->LMODALSTYLE, c.before);
        data->SETMODALSTYLE(c.value);
        EXPECT_EQ(data->LMODALSTYLE, c.after);
    }
}

// A frame window: never made by this program, so its branches are shown with a
// stand-in. It passes for the class by name only: the real frame window's
// members do not fit it, and they would answer before the recorder.
class FakeFrame : public Object {
public:
    const char* class_name() const override { return "FAKEFRAME"; }
    bool is_instance_of(std::string_view cls) const override {
        return UPPER(cls) == "FRAMEWINDOW" || Object::is_instance_of(cls);
    }
    std::vector<Call> calls;
};
// A parent form that answers APPCURRENTVIEW, defined within the test below. A child opened from it
// is owned by the frame window if there is one, and by this parent if not.
class ParentView : public APPDATAWINDOW {
public:
    using APPDATAWINDOW::APPDATAWINDOW;
    const char* class_name() const override { return "PARENTVIEWFORM"; }
};

TEST_F(AppForms, FrameWindowBranches) {
    static const bool once = [] {
        define_class("FAKEFRAME").on_missing([](Object& o, MemberKind kind, Symbol name, const Array& a) -> std::optional<Usual> {
            if (kind != MemberKind::Method) return std::nullopt;
            static_cast<FakeFrame&>(o).calls.push_back({name.name(), a});
            return Usual();
        });
        define_class("PARENTVIEWFORM", "APPDATAWINDOW").access<ParentView>("APPCURRENTVIEW", [](ParentView&, const Array&) {
            return Usual(Symbol("PARENTVIEW"));
        });
        return true;
    }();
    (void)once;
    auto frame = std::make_shared<FakeFrame>();
    set_frame_window_object(frame);
    auto parent = std::make_shared<ParentView>();
    auto child = std::make_shared<TestForm>(parent, "CHILD");
    EXPECT_EQ(child->PARENT(), parent);
    EXPECT_EQ(child->OWNER(), frame);
    // Lets queued events run first, so that a registration posted by the constructor has reached
    // the frame before it is looked for.
    QCoreApplication::processEvents();
    // Looks for a call whose first argument is this child. The name alone would not do, because
    // the parent form is also built while the frame is set and may have made calls of its own.
    auto registered = [&](std::string_view what) {
        for (const Call& c : frame->calls)
            if (c.name == what && !c.args.empty() && c.args[0].object() == child) return true;
        return false;
    };
    EXPECT_TRUE(registered("REGISTERCHILD"));
    child->DESTROY();
    EXPECT_TRUE(registered("REMOVECHILD"));
    // The frame is held globally. It is taken away here for the check below and so that forms in
    // later tests do not find it.
    set_frame_window_object(nullptr);

    // Without a frame window the owner stays and nothing registers.
    auto plain = std::make_shared<TestForm>(parent, "CHILD");
    EXPECT_EQ(plain->OWNER(), parent);
}

// ---- grid forwarding

template <class Form>
struct TwoGrids {
    // Registers g1 first, which makes it the grid that single-grid calls go to; g2 shows whether a
    // call went to all of them. The body uses the member form, since the parameter f has been
    // moved from.
    explicit TwoGrids(std::shared_ptr<Form> f) : form(std::move(f)) {
        g1 = std::make_shared<FakeGrid>(form.get(), 301, 1, "G1");
        g2 = std::make_shared<FakeGrid>(form.get(), 302, 1, "G2");
        form->REGISTERTBROWSE(g1);
        form->REGISTERTBROWSE(g2);
    }
    void clear() { g1->calls.clear(), g2->calls.clear(); }
    std::shared_ptr<Form> form;
    std::shared_ptr<FakeGrid> g1, g2;
};

// The forwarding both forms have in common. The calls go through send() by name and answer with
// the form itself. The first check runs without a clear(), so registering the grids must not leave
// any recorded call.
template <class Form>
void check_common_forwarding(TwoGrids<Form>& t) {
    using V = std::vector<std::string>;
    Object& f = *t.form;
    EXPECT_EQ(send(f, "TBGOTOP").object(), t.form);
    EXPECT_EQ(t.g1->names(), V{"GOTOP"});
    EXPECT_TRUE(t.g2->calls.empty());
    t.clear();
    send(f, "TBCONFIGURE");
    EXPECT_EQ(t.g1->names(), V{"CONFIGURE"});
    EXPECT_EQ(t.g2->names(), V{"CONFIGURE"});
    t.clear();
    send(f, "TBREFRESHALL", {Usual(7)});
    EXPECT_EQ(t.g1->names(), V{"REFRESHALL"});
    EXPECT_TRUE(t.g2->calls.empty());
    t.clear();
    // The second argument asks for all grids and is used up by the form: both grids receive
    // REFRESHALL with 7 alone. Without it, as above, only g1 is called.
    send(f, "TBREFRESHALL", {Usual(7), Usual(true)});
    for (FakeGrid* g : {t.g1.get(), t.g2.get()}) {
        ASSERT_EQ(g->calls.size(), 1u);
        EXPECT_EQ(g->calls[0].args, Array{Usual(7)});
    }
    t.clear();
    send(f, "TBFORCESTABLE");
    EXPECT_EQ(t.g1->names(), V{"FORCESTABLE"});
    EXPECT_TRUE(t.g2->calls.empty());
    t.clear();
    send(f, "TBUP");
    send(f, "TBDOWN");
    send(f, "TBEND");
    // These three reach the grid under names with a leading underscore, unlike GOTOP or CONFIGURE.
    // There is no clear() between them, so the order is checked as well.
    EXPECT_EQ(t.g1->names(), (V{"_UP", "_DOWN", "_END"}));
    t.clear();
    EXPECT_EQ(send(f, "TBGETCOLUMN", {Usual(2)}).object(), t.form);
    EXPECT_EQ(t.g1->calls[0].args, Array{Usual(2)});
    t.clear();
    send(f, "TBVIEWFORM");
    ASSERT_EQ(t.g1->names(), V{"VIEWFORM"});
    // Called without arguments, the form supplies itself as the one argument the grid receives.
    EXPECT_EQ(t.g1->calls[0].args, Array{Usual(t.form)});
    t.clear();
    send(f, "TBINSCOLUMN", {Usual(3), Usual("spalte")});
    EXPECT_EQ(t.g1->calls[0].args, (Array{Usual(3), Usual("spalte")}));
}

// Where the data window differs from the dialog: TBINVALIDATE reaches both grids without being
// asked to, and TBCONFIGURE with false leaves the second one out.
TEST_F(AppForms, GridForwardingOfTheDataWindow) {
    TwoGrids<TestForm> t(std::make_shared<TestForm>());
    check_common_forwarding(t);
    t.clear();
    send(*t.form, "TBINVALIDATE");
    EXPECT_EQ(t.g2->names(), std::vector<std::string>{"INVALIDATE"});
    t.clear();
    send(*t.form, "TBCONFIGURE", {Usual(false)});
    EXPECT_TRUE(t.g2->calls.empty());
    t.clear();
    t.form->TBPANHOME();
    EXPECT_EQ(t.g1->names(), std::vector<std::string>{"PANHOME"});
    EXPECT_FALSE(has_method(*t.form, "PANHOME"));
}

// The dialog's side of the differences: TBINVALIDATE reaches the second grid only when given true,
// while TBCONFIGURE reaches it even when given false. The pan member is called PANHOME here,
// without the prefix the data window uses.
TEST_F(AppForms, GridForwardingOfTheDialog) {
    TwoGrids<TestDialog> t(std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false));
    check_common_forwarding(t);
    t.clear();
    send(*t.form, "TBINVALIDATE");
    EXPECT_EQ(t.g1->names(), std::vector<std::string>{"INVALIDATE"});
    EXPECT_TRUE(t.g2->calls.empty());
    t.clear();
    send(*t.form, "TBINVALIDATE", {Usual(true)});
    EXPECT_EQ(t.g2->names(), std::vector<std::string>{"INVALIDATE"});
    t.clear();
    send(*t.form, "TBCONFIGURE", {Usual(false)});
    EXPECT_EQ(t.g2->names(), std::vector<std::string>{"CONFIGURE"});
    t.clear();
    send(*t.form, "PANHOME");
    EXPECT_EQ(t.g1->names(), std::vector<std::string>{"PANHOME"});
    EXPECT_FALSE(has_method(*t.form, "TBPANHOME"));
}

// Sends every member in both rule tables to a form that has no grid; each must cope and return the
// form. The arguments 1 and true also take the all-grids path of members such as TBREFRESHALL.
TEST_F(AppForms, FormWithoutGridForwardsNothing) {
    auto data = std::make_shared<TestForm>();
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    int rules = 0;
    for (auto* f : {static_cast<Object*>(data.get()), static_cast<Object*>(dlg.get())}) {
        const bool is_dialog = f == dlg.get();
        for (const GridRule& r : grid_rules(is_dialog)) {
            ++rules;
            EXPECT_EQ(send(*f, r.form_member, {Usual(1), Usual(true)}).object().get(), f) << r.form_member;
        }
    }
    // The total over both tables. It keeps the loop from passing on an empty table, and has to be
    // adjusted when a rule is added or removed.
    EXPECT_EQ(rules, 70);
}

} // namespace
