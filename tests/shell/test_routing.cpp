// Accelerators, the index box and the simple search as the shell routes them.
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/gui/commands.h"
#include "platform/gui/control.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "shell/programclasses.h"
#include "shell_fixture.h"
#include "support/keptclasses.h"

using namespace shelltest;
using kv::Array;
using kv::Usual;

namespace {

// A data window of a file set: record commands, the order list, the index box's selection.
class SetWindow : public kv::WINDOW {
public:
    SetWindow() { set_widget(new QWidget); }
    const char* class_name() const override { return "TESTSETWINDOW"; }
    // The shell passes a selection in its index box on to this method. The value is taken only if
    // the control is a combo box; otherwise the earlier one stays.
    void LISTBOXSELECT(kv::CONTROLEVENT& e) override {
        selected_control = e.CONTROLID();
        if (auto* c = dynamic_cast<kv::COMBOBOX*>(e.CONTROL())) selected_value = c->VALUE().str();
    }
    int gotop = 0, gobottom = 0;
    unsigned selected_control = 0;
    std::string selected_value;
};

// The simple search: records what the shell hands it.
class Search : public kv::Object {
public:
    // Carries the name of the real search dialog, so the shell creates this class when it asks for
    // DLGSUCHE by name.
    const char* class_name() const override { return "DLGSUCHE"; }
    Usual orders;
    long indexno = 0;
    bool shown = false, enabled = false;
};
// The shell creates the search itself, so the factory leaves a second reference here for the tests
// to read.
std::shared_ptr<Search> g_search;

// The real search dialog is there before, so that the fixture's end puts it back.
void register_classes(kvtest::KeptClasses& kept) {
    kv::register_program_classes();
    // Registered under DATAWINDOW although the C++ class derives from WINDOW. The order list has
    // one row and the order number is 3, both unlike what the tests put into the index box, so a
    // check can tell which source a value came from.
    kv::define_class("TESTSETWINDOW", "DATAWINDOW")
        .method<SetWindow>("GOTOP", [](SetWindow& w, const Array&) { ++w.gotop; })
        .method<SetWindow>("GOBOTTOM", [](SetWindow& w, const Array&) { ++w.gobottom; })
        .access<SetWindow>("INDEXARRAY", [](SetWindow&, const Array&) {
            return Usual(Array{Usual(Array{Usual("Art"), Usual("ART")})});
        })
        .access<SetWindow>("INDEXNO", [](SetWindow&, const Array&) { return Usual(3); });
    kv::register_commands("TESTSETWINDOW", {"GOTOP", "GOBOTTOM"});
    kept.stand_in("DLGSUCHE")
        .factory([](const Array&) { return g_search = std::make_shared<Search>(); })
        .assign<Search>("INDEXARRAY", [](Search& s, const Array& a) { s.orders = a[0]; })
        .assign<Search>("INDEXNO", [](Search& s, const Array& a) { s.indexno = static_cast<long>(a[0].integer()); })
        .method<Search>("ENABLECONTROLS", [](Search& s, const Array&) { s.enabled = true; })
        .method<Search>("DISABLECONTROLS", [](Search& s, const Array&) { s.enabled = false; })
        .method<Search>("SHOW", [](Search& s, const Array&) { s.shown = true; });
}

class Routing : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        write_ini(ini_with("", "", {}));
        register_classes(stand_ins);
        make_shell();
        shell->SHOW();
        set = std::make_shared<SetWindow>();
        shell->add_child(set->HANDLE())->show();
        shell->mdi_area()->setActiveSubWindow(shell->mdi_area()->subWindowList().first());
    }
    // The window and the search are released first, while the shell still exists; the base class
    // destroys the shell afterwards.
    void TearDown() override {
        set->DESTROY();
        g_search.reset();
        ShellTest::TearDown();
    }
    std::shared_ptr<SetWindow> set;
    // Lives as long as the fixture object, so the real class comes back only after TearDown has
    // destroyed the shell.
    kvtest::KeptClasses stand_ins;
};

} // namespace

TEST_F(Routing, AcceleratorsRaiseTheirCommandOnlyWhileEnabled) {
    auto menu = shell->MENU();
    // A disabled item leaves the key unhandled: the result is false and no command reaches the
    // window.
    EXPECT_FALSE(menu->handle_accelerator(Qt::Key_Home, Qt::ControlModifier, *shell));
    EXPECT_EQ(set->gotop, 0);
    menu->ENABLEITEM(14974);
    menu->ENABLEITEM(14975);
    EXPECT_TRUE(menu->handle_accelerator(Qt::Key_Home, Qt::ControlModifier, *shell));
    EXPECT_TRUE(menu->handle_accelerator(Qt::Key_End, Qt::ControlModifier, *shell));
    EXPECT_EQ(set->gotop, 1);
    EXPECT_EQ(set->gobottom, 1);

    // Alt+F3 opens the simple search only once "&Suchen" is enabled.
    EXPECT_FALSE(menu->handle_accelerator(Qt::Key_F3, Qt::AltModifier, *shell));
    EXPECT_FALSE(g_search);
    menu->ENABLEITEM(14977);
    // The box gets two rows with item 2 selected, against the child's single order and its number
    // 3.
    Array rows{Usual(Array{Usual("Art"), Usual("ART")}), Usual(Array{Usual("Datum"), Usual("DATUM")})};
    shell->FILLTOOLBARCOMBO(Usual(rows), Usual(2));
    shell->SETCHILD(Usual(set));
    EXPECT_TRUE(menu->handle_accelerator(Qt::Key_F3, Qt::AltModifier, *shell));
    ASSERT_TRUE(g_search);
    EXPECT_EQ(shell->ODLGSUCHE(), g_search);
    EXPECT_TRUE(g_search->shown);
    EXPECT_TRUE(g_search->enabled);
    EXPECT_EQ(g_search->indexno, 2);   // the index box's item, after the child's own number
    ASSERT_TRUE(g_search->orders.is_array());
    // One row shows that the orders come from the child and not from the two rows of the box.
    EXPECT_EQ(g_search->orders.array()->size(), 1u);
    // Clearing the child only disables the search; the shell lets go of it in CLOSESUCHE. The
    // object itself lives on through g_search.
    shell->SETCHILD(Usual());
    EXPECT_FALSE(g_search->enabled);
    shell->CLOSESUCHE();
    EXPECT_EQ(shell->ODLGSUCHE(), nullptr);
}

TEST_F(Routing, IndexBoxSelectionReachesTheActiveDataWindow) {
    Array rows{Usual(Array{Usual("Art"), Usual("ART")}), Usual(Array{Usual("Datum"), Usual("DATUM")})};
    shell->FILLTOOLBARCOMBO(Usual(rows));
    shell->ENABLETOOLBARCONTROLS();
    QComboBox* box = shell->index_box()->combo();
    ASSERT_TRUE(box);
    // Qt does not emit activated for a selection set by code, so the signal is sent by hand. Its
    // index counts from 0: 1 is the row "Datum", whose second column "DATUM" arrives as the value.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(set->selected_control, 202u);
    EXPECT_EQ(set->selected_value, "DATUM");

    // Counts from 1, unlike the Qt index above, so this goes back to the row "Art".
    shell->INDEXNO(Usual(1));
    EXPECT_EQ(shell->index_box()->CURRENTITEMNO(), 1);
    std::vector<long> codes;
    kv::set_error_handler([&](const kv::ErrorPtr& e) {
        codes.push_back(e->GENCODE);
        return Usual(false);
    });
    // Each of the three calls passes a wrong type and raises one error. As the handler returns
    // false the test runs on, and the checks below find the item number and NSTREIFEN unchanged.
    shell->INDEXNO(Usual("2"));
    shell->NSTREIFEN(Usual("3"));
    shell->OFSKARTEN(Usual(set));
    kv::set_error_handler(nullptr);
    EXPECT_EQ(codes, (std::vector<long>{kv::EG_DATATYPE, kv::EG_DATATYPE, kv::EG_DATATYPE}));
    EXPECT_EQ(shell->index_box()->CURRENTITEMNO(), 1);
    EXPECT_EQ(shell->NSTREIFEN(), 0);
}

TEST_F(ShellTest, FourteenReferenceTablesExistAfterConstruction) {
    kv::register_shell_classes();
    for (const char* cls : {"DBKREIS", "DBANZSP", "DBQUELL", "DBSCHUG", "DBGEMEIN", "DBORTREF", "DBBIOTOPE", "DBNACHW",
                            "DBVERH", "DBSPERR", "DBHAUPTADRDBF", "DBHAUPTLITDBF", "DBLEGENDE", "DBLEGDAT"})
        ASSERT_TRUE(kv::class_creatable(cls)) << cls;
    write_ini(ini_with("", "", {}));
    // The names the start-up reads from section Setup.
    Array names;
    // Eight names come from this list, while fourteen tables are expected, so the other six do not
    // depend on it.
    for (const char* n : {"DB_VERH.DBF", "DB_ANZSP.DBF", "BIOTOPE.DBF", "DB_ORTRE.DBF", "DB_QUELL.DBF", "DB_NACHW.DBF",
                          "DB_SCHUG.DBF", "db_Sperr.dbf"})
        names.emplace_back(n);
    // The list and the default folder must be set before make_shell, since the tables are opened
    // during construction.
    kv::SETGLOBAL("REFLIST", Usual(names));
    kv::runtime().default_dir = data().string();
    make_shell();
    const kv::ArrayPtr& open = shell->SERVER();
    ASSERT_EQ(open->size(), 14u);
    for (const Usual& row : *open) {
        // A row holds the table's symbol first and its server second.
        ASSERT_TRUE(row.is_array());
        kv::ObjectPtr server = (*row.array())[1].object();
        ASSERT_TRUE(server);
        auto spec = kv::ivar_get(*server, "FILESPEC").as<kv::FILESPEC>();
        ASSERT_TRUE(spec) << (*row.array())[0].symbol().name();
        // The data directory was created empty for this test, so a file found here was made during
        // construction.
        EXPECT_TRUE(spec->FIND()) << spec->FULLPATH();
        Usual orders = kv::ivar_get(*server, "INDEXARRAY");
        ASSERT_TRUE(orders.is_array() && !orders.array()->empty());
        // The second entry of an order row is the path of its index file, which must exist on disk
        // as well.
        EXPECT_TRUE(kv::file_exists((*(*orders.array())[0].array())[1].str())) << spec->FULLPATH();
        EXPECT_FALSE(kv::ivar_get(*server, "USED").logic());
    }
    // This setting belongs to the runtime and outlasts the fixture, so the path into the temporary
    // directory is removed again.
    kv::runtime().default_dir.clear();
}
