// The entry form's focus dispatch, status texts, species display, column
// layout and the nest card, on a real shell.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/inifile.h"
#include "platform/gui/event.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/filespec.h"
#include "records/dtaartneu.h"
#include "records/orderstatus.h"
#include "records/dtanest.h"
#include "shell/programclasses.h"
#include "shell/shlwindow.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// An entry form whose checks count their calls (and see ARROWDOWN).
class CountingForm : public DTAARTNEU {
public:
    using DTAARTNEU::DTAARTNEU;
    // The name given here is the key under which define_test_classes registers the counting
    // methods. The two strings must stay equal, or a check called by name no longer reaches the
    // counters.
    const char* class_name() const override { return "TESTCOUNTINGFORM"; }
    // ARTCHECK is counted by its logical argument: false is what leaving the field passes, true is
    // what the test sends for F2. The counters are never reset, so expectations within a test add
    // up.
    int artcheck_false = 0, artcheck_true = 0, datumvalid = 0, verhcheck = 0;
    bool arrow_seen = false;
    // Optional hook run inside ARTCHECK, used to move the focus while a check is still in
    // progress.
    std::function<void()> during_check;
};

// A column and grid of a table view: what the layout write reads by name.
class FakeColumn : public Object {
public:
    // The width is in characters and comes back through CHARCOUNT; the field name comes back both
    // as text and as a symbol.
    FakeColumn(std::string f, long w) : field(std::move(f)), width(w) {}
    const char* class_name() const override { return "TESTCOLUMN"; }
    std::string field;
    long width;
};
class FakeGrid : public Object {
public:
    const char* class_name() const override { return "TESTGRID"; }
    Array columns;
};
class FakeView : public WINDOW {
public:
    FakeView() : WINDOW(nullptr) {}
    const char* class_name() const override { return "TESTVIEW"; }
    std::shared_ptr<FakeGrid> grid = std::make_shared<FakeGrid>();
};

// The fixture calls this before each test, but the static initialiser runs the registrations only
// once per process.
void define_test_classes() {
    static const bool done = [] {
        define_class("TESTCOUNTINGFORM", "DTAARTNEU")
            .method<CountingForm>("ARTCHECK", [](CountingForm& f, const Array& a) {
                (a.at(0).logic() ? f.artcheck_true : f.artcheck_false)++;
                // The count goes up before the hook runs, so a check started from within the hook
                // would show as an extra count.
                if (f.during_check) f.during_check();
            })
            .method<CountingForm>("DATUMVALID", [](CountingForm& f, const Array&) { ++f.datumvalid; })
            .method<CountingForm>("VERHCHECK", [](CountingForm& f, const Array&) {
                ++f.verhcheck;
                // ARROWDOWN is sampled during the check because the form clears it afterwards;
                // reading it later would give false.
                f.arrow_seen = f.ARROWDOWN();
            });
        define_class("TESTCOLUMN")
            .access<FakeColumn>("FIELDNAME", [](FakeColumn& c, const Array&) { return Usual(c.field); })
            .access<FakeColumn>("NAMESYM", [](FakeColumn& c, const Array&) { return Usual(Symbol(c.field)); })
            .access<FakeColumn>("CHARCOUNT", [](FakeColumn& c, const Array&) { return Usual(c.width); });
        define_class("TESTGRID").access<FakeGrid>("ACOL", [](FakeGrid& g, const Array&) { return Usual(g.columns); });
        define_class("TESTVIEW", "WINDOW").access<FakeView>("OTBROWSE", [](FakeView& v, const Array&) {
            return Usual(ObjectPtr(v.grid));
        });
        return true;
    }();
    (void)done;
}

class EntryCommands : public ::testing::Test {
protected:
    // The order matters: classes are registered first, then directories, INI objects and globals
    // are put in place, and only then are the shell and the form that lives in it created.
    void SetUp() override {
        register_program_classes();
        define_test_classes();
        fs::create_directories(data() / "DATEN");
        fs::create_directories(data() / "INDEX");
        kvtest::write_file(tmp.path() / "KORVAN.INI", "[Setup]\r\nArtengruppe=L\r\n");
        SETGLOBAL("OINI", Usual(std::make_shared<INIFILE>((tmp.path() / "KORVAN.INI").string())));
        SETGLOBAL("OTAB", Usual(std::make_shared<INIFILE>((tmp.path() / "CABROWSE.TAB").string())));
        SETGLOBAL("DATENPATH", Usual(program_path(data())));
        SETGLOBAL("OPENPATH", Usual(""));
        // The default directory belongs to the process-wide runtime, so the old value is kept here
        // for TearDown to put back.
        saved_dir_ = runtime().default_dir;
        runtime().default_dir = program_path(data());
        shell = std::make_shared<SHLWINDOW>(nullptr);
        shell->SHOW(SHOWNORMAL);
        shell->CARTGRU("L");
        form = make_form<CountingForm>(ObjectPtr(shell));
        form->INIT(Usual(std::make_shared<FILESPEC>(program_path(data() / "DATEN") + "\\LTEST_AV.DBF")), "L");
        form->SHOW();
    }
    // Takes things down in reverse: the form goes before the shell that owns it, and the globals
    // are released only once both windows are gone.
    void TearDown() override {
        form->DESTROY();
        form.reset();
        shell->DESTROY();
        shell.reset();
        runtime().default_dir = saved_dir_;
        AXITGLOBAL();
    }
    fs::path data() const { return tmp.path() / "daten"; }
    // A focus event of an edit as the data window hands it on.
    void focus(const char* name, bool gained) {
        // The name must belong to a control of the form, as the result is used without a check.
        CONTROL* c = form->control(name);
        // As in a real WM_COMMAND, the low word carries the control's ID and the high word the
        // notification code.
        EVENT e(WM_COMMAND, MAKEWPARAM(c->CONTROLID(), gained ? EN_SETFOCUS : EN_KILLFOCUS), 0, form.get());
        e.control = c;
        CONTROLEVENT ce(e);
        form->EDITFOCUSCHANGE(ce);
    }
    kvtest::TempDir tmp;
    std::string saved_dir_;
    std::shared_ptr<SHLWINDOW> shell;
    std::shared_ptr<CountingForm> form;
};

TEST_F(EntryCommands, LeavingAFieldRunsItsCheckOnceInEditModeOnly) {
    focus("SLEARTBEZ", true);
    focus("SLEARTBEZ", false);
    EXPECT_EQ(form->artcheck_false, 0); // read mode
    // A new record puts the form into edit mode; the same two focus events that counted nothing
    // above now count one check.
    form->PSHNEU();
    focus("SLEARTBEZ", true);
    focus("SLEARTBEZ", false);
    EXPECT_EQ(form->artcheck_false, 1);
    // A picker of the check moving the focus out of another field: the guard stops a second check.
    form->during_check = [&] { focus("VERH", false); };
    // Only this outer check is counted, taking the total from 1 to 2; the VERH loss raised by the
    // hook arrives while the guard is set.
    focus("SLEARTBEZ", false);
    EXPECT_EQ(form->artcheck_false, 2);
    EXPECT_EQ(form->verhcheck, 0);
    // The guard is static and so outlives a single form; left set, it would block later checks.
    EXPECT_FALSE(DTAARTNEU::dispatch_guard());
    // A picker taking the focus during the F2 check starts no second one.
    form->during_check = [&] {
        focus("SLEARTBEZ", false);
        focus("ANZAHL", true);
    };
    focus("SLEARTBEZ", true);
    // The check below is sent directly instead of through EDITFOCUSCHANGE, so the cleared focus
    // flag is set up by hand first.
    form->LFOCUS(false);
    send(*form, "ARTCHECK", {Usual(true)});
    EXPECT_EQ(form->artcheck_true, 1);
    EXPECT_EQ(form->artcheck_false, 2);
    form->during_check = nullptr;
    // F2 in DATUM clears the focus flag: exactly one check is skipped.
    form->LFOCUS(false);
    focus("DATUM", true);
    focus("DATUM", false);
    EXPECT_EQ(form->datumvalid, 0);
    focus("DATUM", true);
    focus("DATUM", false);
    EXPECT_EQ(form->datumvalid, 1);
    // Down out of VERH: the check sees ARROWDOWN, FALSE after it.
    form->ARROWDOWN(true);
    focus("VERH", false);
    EXPECT_TRUE(form->arrow_seen);
    EXPECT_FALSE(form->ARROWDOWN());
    // Closing with a field focused: no check.
    form->ABBRUCH(true);
    // The flag suppresses this one check, leaving the count at 2, and is cleared by the same
    // event.
    focus("SLEARTBEZ", false);
    EXPECT_EQ(form->artcheck_false, 2);
    EXPECT_FALSE(form->ABBRUCH());
}

TEST_F(EntryCommands, StatusTextsByCode) {
    const std::string opened = shell->CMELDUNG();
    // The split below relies on this length: 91 characters of head leave five for the order's
    // name, as long as "DATUM".
    ASSERT_EQ(opened.size(), 96u);
    const std::string head = opened.substr(0, 91);
    struct Case {
        long code;
        std::string want;
    } cases[] = {{10, head + "ohne Index"}, {5, head + "QUADRANT + BEO-ORT"}, {12, head + "QUADRANT + BEO-ORT"},
                 {9, std::string(120, ' ')}};
    // Codes 5 and 12 share one text, while code 9 blanks the whole line, head included.
    for (const Case& c : cases) {
        form->STATUSMELDUNG(c.code);
        EXPECT_EQ(shell->CMELDUNG(), c.want) << c.code;
        // The shell's stored text and the one shown in the status bar must agree.
        EXPECT_EQ(shell->STATUSBAR()->permanent_text(), c.want) << c.code;
    }
}

TEST_F(EntryCommands, TableViewNamesTwoOrdersByTheLocalPlace) {
    const std::string head = shell->CMELDUNG().substr(0, 91);
    struct Case {
        long code;
        bool table_view;
        std::string want;
    } cases[] = {{5, true, head + "QUADRANT + ORTLOKAL"}, {11, true, head + "MTB + ORTLOKAL"},
                 {11, false, head + "MTB + BEO-ORT"},     {1, true, head + "DATUM"}};
    for (const Case& c : cases) {
        // Code 11 runs with both flag values: only the table view swaps BEO-ORT for ORTLOKAL, and
        // code 1 names no place at all.
        put_order_status(shell, c.code, c.table_view);
        EXPECT_EQ(shell->CMELDUNG(), c.want) << c.code;
    }
}

TEST_F(EntryCommands, ColumnLayoutWrittenWithFullWidths) {
    auto view = std::make_shared<FakeView>();
    view->grid->columns = {Usual(ObjectPtr(std::make_shared<FakeColumn>("ART", 4))),
                           Usual(ObjectPtr(std::make_shared<FakeColumn>("DATUM", 5))),
                           Usual(ObjectPtr(std::make_shared<FakeColumn>("KOMMENT", 120)))};
    // The shell holds no table view of ours: the layout goes through a stand-in kept by name.
    define_class("TESTSHELLVIEW", "SHLWINDOW").access<SHLWINDOW>("OARTBROW", [view](SHLWINDOW&, const Array&) {
        // The lambda holds its own reference to the view, so the registered accessor does not
        // depend on the local variable.
        return Usual(ObjectPtr(view));
    });
    auto tab = GETGLOBAL("OTAB").as<INIFILE>();
    struct ViewShell : SHLWINDOW {
        using SHLWINDOW::SHLWINDOW;
        // This name ties the shell to the class defined above, so a lookup of OARTBROW by name
        // finds the fake view.
        const char* class_name() const override { return "TESTSHELLVIEW"; }
    };
    auto other = std::make_shared<ViewShell>(nullptr);
    auto f = make_form<DTAARTNEU>(ObjectPtr(other));
    f->TBROWSEINI();
    EXPECT_EQ(tab->GETSTRING("PunktTab", "Felder"), "ART,DATUM,KOMMENT");
    EXPECT_EQ(tab->GETSTRING("PunktTab", "Caption"), "ART,DATUM,KOMMENT");
    // Width 5 is padded to two characters, 120 keeps all three digits, and the first entry reads
    // back without a leading blank.
    EXPECT_EQ(tab->GETSTRING("PunktTab", "Breite"), "4, 5,120");
    f->DESTROY();
    other->DESTROY();
}

TEST_F(EntryCommands, NestCardRefusesToCloseUntilTheFormLetsIt) {
    auto card = make_form<DTANEST>(ObjectPtr(shell));
    card->INIT(Usual());
    EVENT e(WM_CLOSE, 0, 0, card.get());
    // LCLOSE has not been set yet, so the close request is refused, and the window menu's close
    // entry is disabled too.
    EXPECT_FALSE(card->QUERYCLOSE(e));
    EXPECT_FALSE(card->window_menu().close_enabled());
    EXPECT_EQ(card->control("TXTREFNR")->NAMESYM().name(), "TXTREFNR");
    // The source text is converted to code page 1252, where the umlaut is a single byte, to match
    // the caption.
    EXPECT_EQ(card->control("PSHZURUECK")->CAPTION(), "&Zurück"_cp);
    card->LCLOSE(true);
    // The same event is used again, so LCLOSE alone accounts for the different answer.
    EXPECT_TRUE(card->QUERYCLOSE(e));
    card->DESTROY();
}

} // namespace
