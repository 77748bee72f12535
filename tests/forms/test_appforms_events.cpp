// The two form bases at work: focus-loss checks, the subclass dispatch,
// help requests, tab pages, the Return-key settings, the private modal
// loop of a modal data window, resizing, centring and modal placement.
#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "forms/appdatawindow.h"
#include "forms/appdialogwindow.h"
#include "forms/apphelprequestevent.h"
#include "forms/fwfunctions.h"
#include "platform/gui/application.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/fieldspec.h"

using namespace kv;

namespace {

// One member sent to a fake. An assign is stored with ":=" before its name, so it can be told from
// a method of the same name.
struct Call {
    std::string name;
    Array args;
};

// Records every member sent to it by name; answers TRUE.
template <class Base>
class Recorder : public Base {
public:
    using Base::Base;
    std::vector<Call> calls;
    // Reduces the log to its names in order of arrival. Comparing the whole list also proves that
    // nothing else was sent in between.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.name);
        return out;
    }
    // The handler that define_classes hands to on_missing. An access answers NIL and leaves no
    // entry, so reading a property does not disturb an expected sequence such as SKIP alone. The
    // cast is unchecked: the class must be registered with the record of the same Recorder base
    // its objects derive from.
    static std::optional<Usual> record(Object& o, MemberKind kind, Symbol name, const Array& a) {
        if (kind == MemberKind::Access) return Usual();
        static_cast<Recorder&>(o).calls.push_back({(kind == MemberKind::Assign ? ":=" : "") + name.name(), a});
        return Usual(true);
    }
};

// Controls of the framework's classes as the forms see them. They pass for
// those classes by name only: their class chains leave the real classes out,
// whose members would not fit these objects, and the real definitions stay
// as they are for the tests that run after these in the same process.
bool poses_as(std::string_view cls, std::initializer_list<const char*> names) {
    // Only the asked name is brought to upper case, so the names in the list must already be
    // written that way.
    const std::string wanted = UPPER(cls);
    for (const char* n : names)
        if (wanted == n) return true;
    return false;
}
class FakeGrid : public Recorder<FIXEDTEXT> {
public:
    FakeGrid(WINDOW* owner, unsigned id, POINT at, DIMENSION size)
        : Recorder<FIXEDTEXT>(owner, id, at, size, "", SS_LEFT, nullptr) {}
    // The name ties the object to the class that define_classes registers, and through it to the
    // recorder. The two spellings must stay equal.
    const char* class_name() const override { return "FAKEGRID2"; }
    bool is_instance_of(std::string_view cls) const override {
        return poses_as(cls, {"TBROWSECONTROL", "BASETBROWSE"}) || Recorder<FIXEDTEXT>::is_instance_of(cls);
    }
};
class FakeSle : public Recorder<SINGLELINEEDIT> {
public:
    // The pointer is kept, not the text, so the caller must pass a literal or a string that
    // outlives the control.
    FakeSle(WINDOW* owner, unsigned id, POINT at, const char* cls = "FAKESLE")
        : Recorder<SINGLELINEEDIT>(owner, id, at, DIMENSION{100, 20}), cls_(cls) {}
    const char* class_name() const override { return cls_; }
    bool is_instance_of(std::string_view cls) const override {
        const std::string mine = cls_;
        // One C++ class plays several controls: FAKESLE passes for BASEAPPSLE, FAKEPUSH for
        // APPPUSHBUTTON and FAKEMLE for APPMLEDIT. The fallback below still answers for the
        // single-line edit's own chain.
        const char* framework = mine == "FAKESLE" ? "BASEAPPSLE" : mine == "FAKEPUSH" ? "APPPUSHBUTTON"
                                : mine == "FAKEMLE"                      ? "APPMLEDIT"
                                                                         : "";
        return poses_as(cls, {framework}) || Recorder<SINGLELINEEDIT>::is_instance_of(cls);
    }
    const char* cls_;
};
// Claims no framework class. A form treats it as its tab control because the test hands it over
// through REGISTERTABCONTROL or TABCONTROL.
class FakeTab : public Recorder<FIXEDTEXT> {
public:
    FakeTab(WINDOW* owner, unsigned id) : Recorder<FIXEDTEXT>(owner, id, POINT{10, 10}, DIMENSION{200, 100}, "", SS_LEFT, nullptr) {}
    const char* class_name() const override { return "FAKETAB"; }
};
class FakeHelp : public Recorder<Object> {
public:
    const char* class_name() const override { return "FAKEHELP"; }
};

class TestForm : public APPDATAWINDOW {
public:
    using APPDATAWINDOW::APPDATAWINDOW;
    const char* class_name() const override { return "TESTFORM"; }
};
class SubForm : public APPDATAWINDOW {
public:
    using APPDATAWINDOW::APPDATAWINDOW;
    const char* class_name() const override { return "SUBFORM"; }
    // What __SUBWINDISPATCH returns. It is read at each call, so a test can change it between two
    // dispatches of the same event.
    long answer = 0;
};
class TestDialog : public APPDIALOGWINDOW {
public:
    using APPDIALOGWINDOW::APPDIALOGWINDOW;
    const char* class_name() const override { return "TESTDIALOG"; }
};
// The owner that receives the forms' help requests.
class HelpOwner : public DIALOGWINDOW {
public:
    HelpOwner() : DIALOGWINDOW(nullptr, "OWNER", false) {}
    // Copies the values out of the event, because the tests look at them after the dispatch has
    // returned.
    void HELPREQUEST(HELPREQUESTEVENT& e) override {
        ++requests;
        last_class = e.class_name();
        last_label = e.HYPERLABEL();
        last_kind = e.WPARAM();
    }
    int requests = 0;
    std::string last_class;
    HyperLabelPtr last_label;
    unsigned long last_kind = 0;
};

// The static initialiser runs once per process, however many tests call this. The form classes are
// registered first because the definitions after them name APPDATAWINDOW and APPDIALOGWINDOW as
// parents.
void define_classes() {
    static const bool once = [] {
        register_form_classes();
        define_class("FAKEGRID2", "CONTROL").on_missing(&FakeGrid::record);
        define_class("FAKESLE", "SINGLELINEEDIT").on_missing(&FakeSle::record);
        define_class("FAKEPUSH", "SINGLELINEEDIT").on_missing(&FakeSle::record);
        define_class("FAKEMLE", "SINGLELINEEDIT").on_missing(&FakeSle::record);
        define_class("FAKEPLAIN", "SINGLELINEEDIT").on_missing(&FakeSle::record);
        define_class("FAKETAB", "CONTROL").on_missing(&FakeTab::record);
        define_class("FAKEHELP").on_missing(&FakeHelp::record);
        define_class("TESTFORM", "APPDATAWINDOW");
        define_class("TESTDIALOG", "APPDIALOGWINDOW");
        // Gives the form an answer to the dispatch hook; TESTFORM is defined without one.
        define_class("SUBFORM", "APPDATAWINDOW").method<SubForm>("__SUBWINDISPATCH", [](SubForm& f, const Array&) {
            return Usual(f.answer);
        });
        return true;
    }();
    (void)once;
}

class FormEvents : public ::testing::Test {
protected:
    void SetUp() override {
        define_classes();
        gui::ensure_event_hub();
    }
};

// A field spec whose validation counts its calls.
FieldSpecPtr counting_spec(int& count) {
    auto spec = std::make_shared<FIELDSPEC>("NAME", "C", 10);
    // The block holds the counter by reference, so the counter must outlive every call of the
    // validation. It answers TRUE each time, which keeps the failure path out of the tests that
    // count.
    spec->SETVALIDATION(Usual(CodeBlock([&count](const Array&) {
                            ++count;
                            return Usual(true);
                        })),
                        make_hyperlabel("FALSCH", "", "falsch"));
    return spec;
}

// Builds the command a control sends its parent on losing the focus: control id in the low word,
// notification code in the high word, window handle as the second parameter. Going straight to
// dispatch_event means no control needs the real focus.
long kill_focus(WINDOW& form, CONTROL& c) {
    EVENT e(WM_COMMAND, MAKEWPARAM(c.CONTROLID(), EN_KILLFOCUS), c.hwnd(), &form);
    return form.dispatch_event(e);
}

TEST_F(FormEvents, DataWindowChecksALeftControlOnceUntilAnotherWasChecked) {
    auto form = std::make_shared<TestForm>();
    int a_count = 0, b_count = 0;
    auto a = std::make_shared<SINGLELINEEDIT>(form.get(), 100, POINT{10, 150}, DIMENSION{100, 20});
    auto b = std::make_shared<SINGLELINEEDIT>(form.get(), 101, POINT{10, 120}, DIMENSION{100, 20});
    a->FIELDSPEC(counting_spec(a_count));
    b->FIELDSPEC(counting_spec(b_count));
    a->VALUE(Usual("abc"));
    b->VALUE(Usual("abc"));
    kill_focus(*form, *a);
    // A second loss by the same control is not checked again, so the count stays at 1.
    kill_focus(*form, *a);
    EXPECT_EQ(a_count, 1);
    // Checking b makes a due again: the next loss of a brings its count to 2, while b stands at 1.
    kill_focus(*form, *b);
    kill_focus(*form, *a);
    EXPECT_EQ(a_count, 2);
    EXPECT_EQ(b_count, 1);
    EXPECT_EQ(form->OLASTCTRL, a);
    // While this flag is set nothing is validated. The control checked last is a, so b would
    // otherwise be due and its count would rise to 2.
    ivar_put(*form, "__SETVALIDMODE", Usual(true));
    kill_focus(*form, *b);
    EXPECT_EQ(b_count, 1);
}

TEST_F(FormEvents, DialogChecksOnlyFrameworkEdits) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    int framework = 0, plain = 0;
    auto sle = std::make_shared<FakeSle>(dlg.get(), 100, POINT{10, 150});
    auto edit = std::make_shared<SINGLELINEEDIT>(dlg.get(), 101, POINT{10, 120}, DIMENSION{100, 20});
    sle->FIELDSPEC(counting_spec(framework));
    edit->FIELDSPEC(counting_spec(plain));
    sle->VALUE(Usual("abc"));
    edit->VALUE(Usual("abc"));
    // Both edits are registered the same way in one array, so their class is what makes the
    // difference below.
    dlg->REGISTERCONTROL(Usual(Array{Usual(ObjectPtr(sle)), Usual(ObjectPtr(edit))}));
    kill_focus(*dlg, *sle);
    // Unlike the data window, the dialog does not skip a repeated loss: two losses give two
    // checks.
    kill_focus(*dlg, *sle);
    // The plain edit has a spec and a value too, yet it does not pass for BASEAPPSLE, so its
    // validation is not run.
    kill_focus(*dlg, *edit);
    EXPECT_EQ(framework, 2);
    EXPECT_EQ(plain, 0);
}

TEST_F(FormEvents, SubclassDispatchEndsOrPassesTheMessage) {
    auto form = std::make_shared<SubForm>();
    // An answer of 0 ends the message in the subclass: WM_CLOSE goes no further and the form stays
    // open.
    form->answer = 0;
    EVENT close(WM_CLOSE, 0, 0, form.get());
    EXPECT_EQ(form->dispatch_event(close), 0);
    EXPECT_TRUE(form->is_open());
    // With -1 the same event passes on to the normal handling, which closes the form.
    form->answer = -1;
    form->dispatch_event(close);
    EXPECT_FALSE(form->is_open());
}

TEST_F(FormEvents, HelpKeyOfADataWindowAsksItsOwner) {
    auto owner = std::make_shared<HelpOwner>();
    auto form = std::make_shared<TestForm>(owner);
    EVENT help(WM_HELP, 0, 0, form.get());
    form->dispatch_event(help);
    EXPECT_EQ(owner->last_class, "HELPREQUESTEVENT");  // without hyperlabel: the library's request
    form->HYPERLABEL(make_hyperlabel("TESTFORM_FM", "Test"));
    // With a hyperlabel the form answers the key itself: it sends its own kind of request to the
    // owner and returns 1, also left in EVENTRETURNVALUE.
    EXPECT_EQ(form->dispatch_event(help), 1);
    EXPECT_EQ(form->EVENTRETURNVALUE, 1);
    EXPECT_EQ(owner->last_class, "APPHELPREQUESTEVENT");
    EXPECT_EQ(owner->last_label, form->HYPERLABEL());
    // The incoming key event carried 0 here, so the 2 is set by the form when it builds the
    // request.
    EXPECT_EQ(owner->last_kind, 2u);
}

TEST_F(FormEvents, HelpRequestShowsTheFormsTopic) {
    auto form = std::make_shared<TestForm>();
    auto help = std::make_shared<FakeHelp>();
    form->HELPDISPLAY(help);
    APPHELPREQUESTEVENT e(0, WM_HELP, 1, 0, nullptr);
    // The label brings a help context of its own, X, but the form is expected to show the topic
    // TESTFORM and not X.
    e.HYPERLABEL(make_hyperlabel("EDNAME", "", "", "X"));
    EXPECT_EQ(e.HELPCONTEXT(), "X");
    form->HELPREQUEST(e);
    ASSERT_EQ(help->names(), std::vector<std::string>{"SHOW"});
    EXPECT_EQ(help->calls[0].args, Array{Usual("TESTFORM")});
    help->calls.clear();
    // With detail help on, a request that has a help context no longer shows the form's topic, so
    // the log stays empty.
    form->DETAILHELP(true);
    form->HELPREQUEST(e);
    EXPECT_TRUE(help->calls.empty());
    // Without a help context the form's topic even so.
    APPHELPREQUESTEVENT bare(0, WM_HELP, 1, 0, nullptr);
    // Detail help is still on here, so this also covers the fallback for a request that carries no
    // context.
    form->HELPREQUEST(bare);
    EXPECT_EQ(help->names(), std::vector<std::string>{"SHOW"});
}

TEST_F(FormEvents, HelpRequestTakesOnlyAHyperlabel) {
    APPHELPREQUESTEVENT e(0, WM_HELP, 1, 0, nullptr);
    e.HYPERLABEL(make_hyperlabel("EDNAME", "", "", "X"));
    // Another object or nothing leaves the assigned label in place.
    e.HYPERLABEL(std::make_shared<APPHELPREQUESTEVENT>(0, WM_HELP, 1, 0, nullptr));
    // The null pointer is typed as an object so that the same setter is called as for the wrong
    // object before it.
    e.HYPERLABEL(ObjectPtr{});
    EXPECT_EQ(e.HELPCONTEXT(), "X");
}

TEST_F(FormEvents, TabControlTakesTheWindowKeysAndTabStripClicks) {
    auto form = std::make_shared<TestForm>();
    auto tab = std::make_shared<FakeTab>(form.get(), 400);
    // Registration comes before the events, since the form hands the window keys to a tab control
    // it already knows.
    form->REGISTERTABCONTROL(tab);
    form->SHOW();
    // The next-window key becomes SKIP with 1 and the previous-window key SKIP with -1. The
    // dispatch answers 0 for both.
    for (auto [sc, step] : {std::pair{SC_NEXTWINDOW, 1}, std::pair{SC_PREVWINDOW, -1}}) {
        tab->calls.clear();
        EVENT e(WM_SYSCOMMAND, sc, 0, form.get());
        EXPECT_EQ(form->dispatch_event(e), 0);
        ASSERT_EQ(tab->names(), std::vector<std::string>{"SKIP"});
        EXPECT_EQ(tab->calls[0].args, Array{Usual(step)});
    }
    tab->calls.clear();
    // The click event below carries zero coordinates, so the expected point 5, 7 can come only
    // from the cursor. It has to be placed before the dispatch.
    QCursor::setPos(tab->HANDLE()->mapToGlobal(QPoint(5, 7)));
    EVENT click(WM_LBUTTONDOWN, 0, 0, form.get());
    form->dispatch_event(click);
    // The recorder answers TRUE to INTABPAGEAREA, and the push follows with the point relative to
    // the tab control.
    ASSERT_EQ(tab->names(), (std::vector<std::string>{"INTABPAGEAREA", "PUSHTABPAGE"}));
    EXPECT_EQ(tab->calls[1].args, Array{form::point_value({5, 7})});
    form->DESTROY();
}

TEST_F(FormEvents, WithoutTabControlTheNextWindowKeyReachesTheLibrary) {
    auto shell = std::make_shared<SHELLWINDOW>();
    shell->SHOW();
    auto first = std::make_shared<TestForm>(shell);
    auto second = std::make_shared<TestForm>(shell);
    first->SHOW();
    second->SHOW();
    QMdiArea* mdi = shell->mdi_area();
    // The step to the next window starts from the active one, so the test first makes sure that
    // the form shown last is active.
    ASSERT_EQ(mdi->activeSubWindow(), second->subwindow());
    EVENT e(WM_SYSCOMMAND, SC_NEXTWINDOW, 0, second.get());
    second->dispatch_event(e);
    // With two subwindows, the one after the second is the first again.
    EXPECT_EQ(mdi->activeSubWindow(), first->subwindow());
    first->DESTROY();
    second->DESTROY();
    shell->DESTROY();
}

TEST_F(FormEvents, ReturnKeySettingReachesTheControls) {
    auto form = std::make_shared<TestForm>();
    auto sle = std::make_shared<FakeSle>(form.get(), 100, POINT{10, 150});
    auto push = std::make_shared<FakeSle>(form.get(), 101, POINT{10, 120}, "FAKEPUSH");
    auto mle = std::make_shared<FakeSle>(form.get(), 102, POINT{10, 90}, "FAKEMLE");
    auto grid = std::make_shared<FakeGrid>(form.get(), 103, POINT{120, 10}, DIMENSION{100, 100});
    // The form passes the setting on to the controls in its resize list, so each control is
    // registered there, with no anchor given.
    for (const ObjectPtr& c : {ObjectPtr(sle), ObjectPtr(push), ObjectPtr(mle), ObjectPtr(grid)}) form->REGISTERRESIZECTRL(c);
    // Every fake has the assign (answered by its recorder).
    define_class("FAKESLE").assign<FakeSle>("ENABLERETURNKEY", [](FakeSle& s, const Array& a) { s.calls.push_back({":=ENABLERETURNKEY", a}); });
    for (const char* cls : {"FAKEPUSH", "FAKEMLE"})
        define_class(cls).assign<FakeSle>("ENABLERETURNKEY", [](FakeSle& s, const Array& a) { s.calls.push_back({":=ENABLERETURNKEY", a}); });
    // These assigns write the same ":=" entry as the recorder, so the checks below need not know
    // which of the two answered.
    define_class("FAKEGRID2").assign<FakeGrid>("ENABLERETURNKEY", [](FakeGrid& g, const Array& a) { g.calls.push_back({":=ENABLERETURNKEY", a}); });

    // Set by name, as a program's late-bound assign would be. TRUE goes to the single-line edit
    // alone; the push button, the multi-line edit and the grid get nothing.
    ivar_put(*form, "ENABLERETURNKEY", Usual(true));
    EXPECT_TRUE(form->ENABLERETURNKEY());
    EXPECT_EQ(sle->calls.size(), 1u);
    EXPECT_TRUE(push->calls.empty());
    EXPECT_TRUE(mle->calls.empty());
    EXPECT_TRUE(grid->calls.empty());
    // FALSE goes to all four controls. The last entry of each log is compared because the edit
    // still holds the TRUE from before.
    form->ENABLERETURNKEY(false);
    for (auto* calls : {&sle->calls, &push->calls, &mle->calls, &grid->calls}) {
        ASSERT_FALSE(calls->empty());
        EXPECT_EQ(calls->back().args, Array{Usual(false)});
    }
    // Switched on again first, so that the fall to FALSE below can come only from setting
    // KEYHANDLING. The two settings exclude each other.
    form->ENABLERETURNKEY(true);
    ivar_put(*form, "KEYHANDLING", Usual(true));
    EXPECT_FALSE(form->ENABLERETURNKEY());
    EXPECT_TRUE(form->KEYHANDLING());

    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    dlg->ENABLERETURNKEY(true);
    dlg->KEYHANDLING(true);
    EXPECT_FALSE(dlg->ENABLERETURNKEY());
    // The qualified call reads the library dialog's own setting, which shows that the form's
    // assign reached its base class as well.
    EXPECT_TRUE(dlg->DIALOGWINDOW::KEYHANDLING());
}

TEST_F(FormEvents, ModalDataWindowRunsItsOwnLoopUntilDestroyed) {
    auto form = std::make_shared<TestForm>();
    // Makes SHOW stay in the form's private loop and return after the form has been destroyed.
    ivar_put(*form, "SETMODAL", Usual(true));
    // The shell's menu bar stands beside the form.
    QWidget shell;
    auto* bar = new QMenuBar(&shell);
    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    file->addAction(QStringLiteral("Ende"));
    shell.resize(400, 300);
    shell.show();
    struct PaintCounter : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } painted;
    painted.resize(50, 50);
    painted.show();
    int beeps = 0;
    // The hook counts beeps instead of sounding them. It refers to a local variable, so it is
    // taken out again right after SHOW.
    set_beep_hook([&](unsigned) { ++beeps; });
    bool menu_opened = false;
    int paints_in_loop = 0;
    bool ran = false;
    // Queued before SHOW, because SHOW does not return while the loop runs. The timer fires inside
    // that loop, where the checks have to take place.
    QTimer::singleShot(0, [&] {
        ran = form->LMODALLOOP;
        const QPoint at = bar->actionGeometry(file->menuAction()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once and passes the application's event filters, so the outcome
        // can be read on the next line.
        QApplication::sendEvent(bar, &press);
        menu_opened = file->isVisible() || QApplication::activePopupWidget() != nullptr;
        // The widget may already have been painted when it was shown, so the difference is
        // measured and not the total.
        const int before = painted.paints;
        // Painting must still get through while the loop holds back input, or the windows behind
        // the form would go blank.
        QPaintEvent paint(QRect(0, 0, 10, 10));
        QApplication::sendEvent(&painted, &paint);
        paints_in_loop = painted.paints - before;
        // Ends the loop. Without it SHOW would never return and the test would hang.
        form->DESTROY();
    });
    form->SHOW();
    set_beep_hook(nullptr);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(menu_opened);
    // The one beep answers the blocked press on the menu bar; the paint event causes none.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(paints_in_loop, 1);
    EXPECT_FALSE(form->LMODALLOOP);
    EXPECT_FALSE(form->is_open());
}

TEST_F(FormEvents, ProgramQuitEndsTheModalLoopAndTheProgramsLoop) {
    APPLICATION app;
    auto form = std::make_shared<TestForm>();
    form->SETMODAL(true);
    bool shown = false;
    // SHOW is called from inside the program's loop, so the form's loop runs nested in it.
    QTimer::singleShot(0, [&] {
        form->SHOW();
        shown = true;
    });
    // The delay lets the form's loop start first, so QUIT arrives while both loops are running.
    QTimer::singleShot(20, [&] { app.QUIT(); });
    app.EXEC();
    // The flag is set only after SHOW has returned, so it proves that the inner loop ended. That
    // EXEC returned proves the same for the outer one.
    EXPECT_TRUE(shown);
    form->DESTROY();
}

// A data window whose controls are placed by their anchors.
TEST_F(FormEvents, DataWindowKeepsAnchoredDistancesWhenItGrows) {
    auto form = std::make_shared<TestForm>();
    form->HANDLE()->resize(400, 300);
    form->SHOW();
    // Lets the window settle at its size before controls are placed, so that no late resize event
    // shifts the start values.
    QCoreApplication::processEvents();
    auto a1 = std::make_shared<SINGLELINEEDIT>(form.get(), 101, POINT{10, 10}, DIMENSION{80, 20});
    auto a2 = std::make_shared<SINGLELINEEDIT>(form.get(), 102, POINT{10, 200}, DIMENSION{80, 20});
    auto a3 = std::make_shared<SINGLELINEEDIT>(form.get(), 103, POINT{250, 10}, DIMENSION{80, 20});
    auto a4 = std::make_shared<SINGLELINEEDIT>(form.get(), 104, POINT{250, 200}, DIMENSION{80, 20});
    auto grid = std::make_shared<FakeGrid>(form.get(), 105, POINT{100, 50}, DIMENSION{120, 100});
    auto stretched_edit = std::make_shared<SINGLELINEEDIT>(form.get(), 106, POINT{10, 100}, DIMENSION{80, 20});
    auto combo = std::make_shared<COMBOBOX>(form.get(), 107, POINT{250, 100}, DIMENSION{80, 100});
    // The second argument is the anchor. When the canvas grows, 1 leaves the origin alone, 2 moves
    // y with the height, 3 moves x with the width and 4 moves both.
    form->REGISTERRESIZECTRL(a1, Usual(1));
    form->REGISTERRESIZECTRL(a2, Usual(2));
    form->REGISTERRESIZECTRL(a3, Usual(3));
    form->REGISTERRESIZECTRL(a4, Usual(4));
    // The third argument asks for stretching: the grid keeps its origin and takes the growth into
    // its size, 50 wider and 30 higher.
    form->REGISTERRESIZECTRL(grid, Usual(2), Usual(true));
    form->REGISTERRESIZECTRL(stretched_edit, Usual(1), Usual(true));
    form->REGISTERRESIZECTRL(combo, Usual(1));
    // Row 5 belongs to stretched_edit. Its stretch flag is stored as FALSE although TRUE was
    // passed, since a plain edit is not stretched.
    EXPECT_FALSE((*(*form->ARESIZECTRL)[5].array())[4].logic());
    // Records the distances the anchors keep. It has to run after the registrations and before the
    // resize.
    form->CALCNULLPOS();
    const POINT o1 = a1->ORIGIN(), o2 = a2->ORIGIN(), o3 = a3->ORIGIN(), o4 = a4->ORIGIN(), og = grid->ORIGIN(),
                oc = combo->ORIGIN();
    const DIMENSION sg = grid->SIZE();
    const DIMENSION canvas = form->SURFACE()->SIZE();
    // Drops what was sent during set-up, so that the resize alone accounts for the single
    // CONFIGURE checked below.
    grid->calls.clear();
    form->HANDLE()->resize(450, 330);
    QCoreApplication::processEvents();
    // The window goes from 400 by 300 to 450 by 330. The expected origins hold only if the canvas
    // grew by the same 50 and 30, so this is asserted first.
    ASSERT_EQ(form->SURFACE()->SIZE().width, canvas.width + 50);
    ASSERT_EQ(form->SURFACE()->SIZE().height, canvas.height + 30);
    EXPECT_EQ(a1->ORIGIN(), o1);
    EXPECT_EQ(a2->ORIGIN(), (POINT{o2.x, o2.y + 30}));
    EXPECT_EQ(a3->ORIGIN(), (POINT{o3.x + 50, o3.y}));
    EXPECT_EQ(a4->ORIGIN(), (POINT{o4.x + 50, o4.y + 30}));
    EXPECT_EQ(grid->ORIGIN(), og);
    EXPECT_EQ(grid->SIZE(), (DIMENSION{sg.width + 50, sg.height + 30}));
    EXPECT_EQ(grid->names(), std::vector<std::string>{"CONFIGURE"});
    EXPECT_EQ(combo->ORIGIN(), oc);
    EXPECT_EQ(form->NLASTWIDTH, canvas.width + 50);
    EXPECT_FALSE(form->LFIRSTEXPOSE);
    form->DESTROY();
}

TEST_F(FormEvents, RowRegisteredAfterRecordingDoesNotJump) {
    auto form = std::make_shared<TestForm>();
    form->HANDLE()->resize(400, 300);
    form->SHOW();
    QCoreApplication::processEvents();
    // Run while no control is registered, so the row added afterwards has no recorded distances
    // yet.
    form->CALCNULLPOS();
    auto late = std::make_shared<SINGLELINEEDIT>(form.get(), 101, POINT{10, 10}, DIMENSION{80, 20});
    form->REGISTERRESIZECTRL(late);
    // The first resize after the late registration fills in the row's position and does not apply
    // a distance that was never recorded.
    form->HANDLE()->resize(450, 330);
    QCoreApplication::processEvents();
    // Where it stood after the canvas grew; from then on it keeps the default anchor's distances.
    const POINT stood = late->ORIGIN();
    const Array& row = *(*form->ARESIZECTRL)[0].array();
    // No anchor was passed, so the row holds the default 2. That is why the next resize, 30
    // higher, moves y by 30 and leaves x alone.
    EXPECT_EQ(row[3].integer(), 2);
    EXPECT_FALSE(row[2].is_nil());
    form->HANDLE()->resize(450, 360);
    QCoreApplication::processEvents();
    EXPECT_EQ(late->ORIGIN(), (POINT{stood.x, stood.y + 30}));
    form->DESTROY();
}

TEST_F(FormEvents, ResizeOriginAndCentringFlags) {
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    auto e = std::make_shared<SINGLELINEEDIT>(dlg.get(), 101, POINT{10, 10}, DIMENSION{80, 20});
    dlg->REGISTERRESIZECTRL(e);
    // Changes the form's default and also the anchor in the row registered before it.
    ivar_put(*dlg, "RESIZEORIGIN", Usual(3));
    EXPECT_EQ(dlg->NRESIZEORIGIN, 3u);
    EXPECT_EQ((*(*dlg->ARESIZECTRL)[0].array())[3].integer(), 3);
    // 7 is no valid anchor, so the assign is ignored and 3 remains.
    dlg->RESIZEORIGIN(Usual(7));
    EXPECT_EQ(dlg->NRESIZEORIGIN, 3u);
    struct Case {
        Usual value;
        bool center, frame;
    };
    // 2 centres without the frame and FALSE turns both flags off. 1, and the values without a
    // meaning of their own, x and 0, set both. FALSE stands before 1 so that the flags must really
    // be set again.
    for (const Case& c : {Case{Usual(2), true, false}, Case{Usual(false), false, false}, Case{Usual(1), true, true},
                          Case{Usual("x"), true, true}, Case{Usual(0), true, true}}) {
        ivar_put(*dlg, "CENTERWIN", c.value);
        EXPECT_EQ(dlg->LCENTER, c.center);
        EXPECT_EQ(dlg->LCENTERFRAME, c.frame);
    }
}

TEST_F(FormEvents, DialogCentresOverItsOwner) {
    auto owner = std::make_shared<HelpOwner>();
    owner->HANDLE()->setGeometry(100, 100, 800, 600);
    auto dlg = std::make_shared<TestDialog>(owner, "TESTDIALOG", false);
    dlg->HANDLE()->resize(300, 200);
    ASSERT_EQ(owner->WINDOWAREA().width(), 800);
    ASSERT_EQ(dlg->WINDOWAREA().height(), 200);
    const long caption = GETSYSTEMMETRICS(4);
    send(*dlg, "CENTER", {Usual(true)});
    // x is (800 - 300) / 2 = 250 and y is (600 - 200 - caption) / 2. The owner's own offset of 100
    // does not appear, so the origin is relative to the owner.
    EXPECT_EQ(dlg->ORIGIN(), (POINT{250, (400 - caption) / 2}));
    EXPECT_TRUE(dlg->LCENTERFRAME);
    // A form without owner stays where it is.
    auto lonely = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    lonely->HANDLE()->move(33, 44);
    lonely->CENTER(Usual());
    EXPECT_EQ(lonely->HANDLE()->pos(), QPoint(33, 44));
}

// The owner's rectangles and bars as CHECKMODALPOS reads them, fixed.
class PlacedForm : public APPDATAWINDOW {
public:
    using APPDATAWINDOW::APPDATAWINDOW;
    // In screen coordinates the owner reaches from 100 to 900 across and from 100 to 700 down. The
    // expected values below are worked out from these edges.
    QRect owner{100, 100, 800, 600};
    QRect form;
    std::vector<QRect> moves;

protected:
    QRect owner_screen_rect() const override { return owner; }
    QRect form_screen_rect() const override { return form; }
    long owner_toolbar_height() const override { return 30; }
    long owner_statusbar_height() const override { return 24; }
    // Takes off the owner's corner, so its right edge at screen 900 becomes 800 for the client.
    QPoint owner_screen_to_client(QPoint p) const override { return p - owner.topLeft(); }
    // Records the move without making it. The form's rectangle changes only when the test sets it,
    // so each case starts from known numbers.
    void move_window(long left, long top, long width, long height) override {
        moves.push_back(QRect(int(left), int(top), int(width), int(height)));
    }
};

TEST_F(FormEvents, ModalWindowIsPulledBackInsideItsOwner) {
    auto form = std::make_shared<PlacedForm>();
    form->HANDLE()->resize(300, 200);
    // Read back from the form, because the size it reports is what goes into the moves.
    const DIMENSION s = form->SIZE();
    // Left of the owner: to the left edge, its height kept above the toolbar.
    form->form = QRect(80, 200, int(s.width), int(s.height));
    form->CHECKMODALPOS();
    ASSERT_EQ(form->moves.size(), 1u);
    // Left becomes the client's 0. The top at screen 200 is 100 in the client, less the toolbar's
    // 30, which gives 70.
    EXPECT_EQ(form->moves[0], QRect(0, 100 - 30, int(s.width), int(s.height)));
    // Twenty pixels past the right edge: its right edge on the owner's.
    form->moves.clear();
    form->form = QRect(900 + 20 - int(s.width), 200, int(s.width), int(s.height));
    form->CHECKMODALPOS();
    ASSERT_EQ(form->moves.size(), 1u);
    // Left plus width gives the true edge; QRect's own right() would be one less.
    EXPECT_EQ(form->moves[0].left() + s.width, 800);
    // Below the owner but with its top above the owner's top plus the toolbar: not lifted.
    form->moves.clear();
    // The top, 110, is less than 100 + 30 = 130. Although the bottom at 810 is past the owner's
    // 700, no move is made.
    form->form = QRect(200, 110, int(s.width), 700);
    form->CHECKMODALPOS();
    EXPECT_TRUE(form->moves.empty());
    // Below the owner: lifted above the status bar.
    form->form = QRect(200, 600, int(s.width), int(s.height));
    form->CHECKMODALPOS();
    ASSERT_EQ(form->moves.size(), 1u);
    // For a height of 200, the top is 700 - 200 - 24 = 476 on the screen, 376 in the client, and
    // 346 after the toolbar's 30.
    EXPECT_EQ(form->moves[0].top(), 700 - s.height - 24 - 100 - 30);
    // The move message of a modal window runs the check.
    form->moves.clear();
    form->SETMODAL(true);
    EVENT moved(WM_MOVE, 0, 0, form.get());
    // The rectangle still lies below the owner, so the check started by the message makes exactly
    // one move.
    form->dispatch_event(moved);
    EXPECT_EQ(form->moves.size(), 1u);
}

TEST_F(FormEvents, ExposeEndsTheFirstExposeAndRefreshesTheTabControl) {
    auto form = std::make_shared<TestForm>();
    auto tab = std::make_shared<FakeTab>(form.get(), 400);
    form->TABCONTROL(tab);
    EVENT e(WM_PAINT, 0, 0, form.get());
    // EXPOSE is called directly, so the result does not depend on when the platform paints.
    form->EXPOSE(e);
    EXPECT_FALSE(form->LFIRSTEXPOSE);
    EXPECT_EQ(tab->names(), std::vector<std::string>{"REFRESH"});
    auto dlg = std::make_shared<TestDialog>(nullptr, "TESTDIALOG", false);
    dlg->HANDLE()->resize(300, 200);
    dlg->EXPOSE(e);
    // For the dialog, the expose also records the current size, 300 by 200, as the last known one.
    EXPECT_EQ(dlg->NLASTHEIGHT, 200);
    EXPECT_EQ(dlg->NLASTWIDTH, 300);
}

} // namespace
