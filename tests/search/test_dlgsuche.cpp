// The simple search against stand-ins of the shell, its record windows and
// the species picker: which table is sought with which value, the order
// choice, the species check's routes and the end of the dialog.
#include <QComboBox>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "data/indexkeys.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "refs/dlgreferenz.h"
#include "search/dlgsuche.h"
#include "support/keptclasses.h"
#include "support/newset.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

Usual arg0(const Array& a) { return a.empty() ? Usual() : a[0]; }

// The shell as the dialog reaches it by name.
class FakeShell : public Object {
public:
    const char* class_name() const override { return "TESTSUCHESHELL"; }
    ObjectPtr child;
    ObjectPtr held;
    long indexno = 0;
    int closes = 0;
};

// A record window of a class given by name (a subclass of one of the real ones).
class FakeWindow : public Object {
public:
    explicit FakeWindow(std::string cls) : cls_(std::move(cls)) {}
    const char* class_name() const override { return cls_.c_str(); }
    ObjectPtr server;   // the window's table, or for the table view its grid
    long indexno = 0;

private:
    std::string cls_;
};

// The species picker: moves the list to a chosen short code and ends with a chosen result.
class FakePicker : public Object {
public:
    const char* class_name() const override { return "DLGREFART"; }
    std::shared_ptr<DBSERVER> list;
    long result = 0;
    bool destroyed = false;
};
struct PickerPlan {
    int made = 0;
    std::string choose;   // short code the user picks ("" none)
    long result = 0;
    std::weak_ptr<DBSERVER> list;
    std::shared_ptr<FakePicker> last;
} g_plan;

// The real picker is there before, so that the fixture's end puts it back.
void register_fakes(kvtest::KeptClasses& kept) {
    register_reference_picker_classes();
    define_class("TESTSUCHESHELL")
        .access<FakeShell>("CURRENTCHILD", [](FakeShell& s, const Array&) { return Usual(s.child); })
        .assign<FakeShell>("INDEXNO", [](FakeShell& s, const Array& a) { s.indexno = static_cast<long>(arg0(a).integer()); })
        .access<FakeShell>("CARTGRU", [](FakeShell&, const Array&) { return Usual("V"); })
        .access<FakeShell>("ODLGSUCHE", [](FakeShell& s, const Array&) { return Usual(s.held); })
        .method<FakeShell>("CLOSESUCHE", [](FakeShell& s, const Array&) {
            ++s.closes;
            s.held.reset();
        });
    auto window = [](const char* cls, const char* base) {
        define_class(cls, base)
            .access<FakeWindow>("SERVER", [](FakeWindow& w, const Array&) { return Usual(w.server); })
            .access<FakeWindow>("INDEXNO", [](FakeWindow& w, const Array&) { return Usual(w.indexno); })
            .assign<FakeWindow>("INDEXNO", [](FakeWindow& w, const Array& a) { w.indexno = static_cast<long>(arg0(a).integer()); });
    };
    window("TESTARTNEU", "DTAARTNEU");
    window("TESTADRESSE", "DTAADRESSE");
    window("TESTLITERATUR", "DTALITERATUR");
    window("TESTNEST", "DTANEST");
    window("TESTARTBROWSE", "DTAARTBROWSE");
    // The table view reaches its table through its grid.
    define_class("TESTARTBROWSE")
        .access<FakeWindow>("OTBROWSE", [](FakeWindow& w, const Array&) { return Usual(w.server); });
    define_class("TESTGRID").access<FakeWindow>("SERVER", [](FakeWindow& w, const Array&) { return Usual(w.server); });
    kept.stand_in("DLGREFART")
        .factory([](const Array& a) {
            auto p = std::make_shared<FakePicker>();
            p->list = a.size() > 1 ? a[1].as<DBSERVER>() : nullptr;
            ++g_plan.made;
            g_plan.list = p->list;
            g_plan.last = p;
            return p;
        })
        .method<FakePicker>("SHOW", [](FakePicker& p, const Array&) {
            if (p.list && !g_plan.choose.empty()) {
                p.list->SETORDER(Usual("ARTKURZ"));
                p.list->SEEK(Usual(g_plan.choose));
            }
            p.result = g_plan.result;
        })
        .access<FakePicker>("RESULT", [](FakePicker& p, const Array&) { return Usual(p.result); })
        .method<FakePicker>("DESTROY", [](FakePicker& p, const Array&) { p.destroyed = true; });
}

Array field(const char* name, const char* type, int len) {
    return Array{Usual(name), Usual(type), Usual(len), Usual(0)};
}

class SimpleSearch : public ::testing::Test {
protected:
    void SetUp() override {
        register_fakes(stand_ins);
        register_index_key_functions();
        fs::create_directories(tmp.path() / "INDEX");
        SETGLOBAL("DATENPATH", Usual(tmp.str()));
        runtime().default_dir = tmp.str();
        set_error_handler([this](const ErrorPtr& e) {
            errors.push_back(e->DESCRIPTION);
            return Usual(false);
        });
        g_plan = PickerPlan{};
        shell = std::make_shared<FakeShell>();
        dlg = std::make_shared<DLGSUCHE>(shell);
        shell->held = dlg;
    }
    void TearDown() override {
        dlg->DESTROY();
        if (table) table->CLOSE();
        set_error_handler({});
    }

    // Four records: code, easting, find date.
    std::shared_ptr<DBSERVER> make_table() {
        const std::string file = (tmp.path() / "SUCH.DBF").string();
        EXPECT_TRUE(DBCREATE(file, Array{Usual(field("NAMECODE", "C", 6)), Usual(field("GK_R", "N", 7)),
                                         Usual(field("DATUM", "C", 21))},
                             "DBFCDX"));
        table = std::make_shared<DBSERVER>(Usual(file), Usual(true), Usual(false), Usual("DBFCDX"));
        struct Row {
            const char* code;
            long gk_r;
            const char* datum;
        };
        for (const Row& r : {Row{"1000", 3500000, "12.03.2021"}, Row{"0815", 3700000, "01.05.2019"},
                             Row{"0900", 3600000, "03.07.2022"}, Row{"2000", 3650000, "01.01.2020-01.06.2022"}}) {
            EXPECT_TRUE(table->APPEND());
            table->FIELDPUT(Usual("NAMECODE"), Usual(r.code));
            table->FIELDPUT(Usual("GK_R"), Usual(r.gk_r));
            table->FIELDPUT(Usual("DATUM"), Usual(r.datum));
            table->COMMIT();
        }
        const std::string cdx = (tmp.path() / "SUCH.CDX").string();
        EXPECT_TRUE(table->CREATEORDER(Usual("NAMECODE"), Usual(cdx), Usual("NAMECODE")));
        EXPECT_TRUE(table->CREATEORDER(Usual("GK_R"), Usual(cdx), Usual("GK_R")));
        EXPECT_TRUE(table->CREATEORDER(Usual("DATUM"), Usual(cdx), Usual("DatumIndex(DATUM)")));
        return table;
    }
    static Array orders() {
        return Array{Usual(Array{Usual("Namecode"), Usual("NAMECODE")}), Usual(Array{Usual("Rechtswert"), Usual("GK_R")}),
                     Usual(Array{Usual("Datum"), Usual("DATUM")})};
    }
    std::shared_ptr<FakeWindow> window(const char* cls) {
        auto w = std::make_shared<FakeWindow>(cls);
        w->server = table;
        return w;
    }
    // The combo box's choice as the user makes it.
    void choose(long no) {
        QComboBox* cb = dlg->CMBINDEX()->combo();
        cb->setCurrentIndex(static_cast<int>(no - 1));
        emit cb->activated(static_cast<int>(no - 1));
    }

    // The species list of group V with three species.
    void make_species() {
        DBARTREF list;
        ASSERT_TRUE(list.INIT(Usual("ART_REFV.dbf")));
        struct Sp {
            const char *art, *kurz, *gattung, *species;
        };
        for (const Sp& s : {Sp{"Seeadler", "Seea", "Haliaeetus", "albicilla"}, Sp{"Kranich", "Kran", "Grus", "grus"},
                            Sp{"Graugans", "Grau", "Anser", "anser"}}) {
            ASSERT_TRUE(list.APPEND());
            list.ART(Usual(s.art));
            list.ARTK_K(Usual(s.kurz));
            list.GATTUNG(Usual(s.gattung));
            list.SPECIES(Usual(s.species));
            list.COMMIT();
        }
        list.INDEXSERVER();
        list.CLOSE();
    }

    // Outlives the objects made under the stand-ins.
    kvtest::KeptClasses stand_ins;
    kvtest::TempDir tmp;
    std::shared_ptr<FakeShell> shell;
    std::shared_ptr<DLGSUCHE> dlg;
    std::shared_ptr<DBSERVER> table;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(SimpleSearch, TheDialogAsBuilt) {
    EXPECT_EQ(dlg->CAPTION(), "Suche");
    EXPECT_EQ(dlg->HYPERLABEL()->HELPCONTEXT(), "IndexSuchen");
    EXPECT_FALSE(dlg->ISMODAL());
    const char* names[] = {"TXTSUCHE", "SLESUCHE", "TXTINDEX", "CMBINDEX", "PSHSUCHEN", "PSHCANCEL"};
    ASSERT_EQ(dlg->controls().size(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(dlg->controls()[i]->CONTROLID(), 100 + i);
        EXPECT_EQ(dlg->controls()[i]->NAMESYM().name(), names[i]);
    }
    EXPECT_TRUE(dlg->SLESUCHE()->is_instance_of("SLESTANDARD"));
    EXPECT_EQ(dlg->INDEXNO(), 1);
    EXPECT_TRUE(dlg->INDEXARRAY().empty());
    // Only an array is taken as the order list.
    dlg->INDEXARRAY(Usual("ART"));
    EXPECT_EQ(dlg->CMBINDEX()->ITEMCOUNT(), 0);
    dlg->INDEXARRAY(Usual(orders()));
    ASSERT_EQ(dlg->CMBINDEX()->ITEMCOUNT(), 3);
    EXPECT_EQ(dlg->CMBINDEX()->GETITEM(2), "Rechtswert");
    dlg->INDEXNO(Usual(2));
    EXPECT_EQ(dlg->CMBINDEX()->VALUE().str(), "GK_R");

    // The five controls go off and on together; "&Abbruch" keeps its state.
    dlg->DISABLECONTROLS();
    for (CONTROL* c : dlg->controls()) EXPECT_EQ(c->ISENABLED(), c == dlg->PSHCANCEL_BUTTON()) << c->NAMESYM().name();
    dlg->ENABLECONTROLS();
    for (CONTROL* c : dlg->controls()) EXPECT_TRUE(c->ISENABLED()) << c->NAMESYM().name();
}

// Which value is sought, by window kind and order; the table starts on the last record.
TEST_F(SimpleSearch, SeeksTheTableOfTheCurrentWindow) {
    make_table();
    auto grid = std::make_shared<FakeWindow>("TESTGRID");
    grid->server = table;
    struct Case {
        const char* window;
        long order;
        const char* text;
        long recno;
    };
    const Case cases[] = {
        {"TESTADRESSE", 1, "0815", 2},       // the text as it is, not a number
        {"TESTLITERATUR", 1, "09", 3},       // soft: the next key
        {"TESTARTNEU", 2, "3600000", 3},     // the easting as a number
        {"TESTARTNEU", 2, "abc", 1},         // no number: 0, the smallest easting
        {"TESTARTNEU", 3, "01.01.2020-01.06.2022", 4},   // the range's end date
        {"TESTARTBROWSE", 2, "3640000", 4},  // the table view's grid server
        {"TESTARTBROWSE", 1, "2000", 4},
    };
    dlg->INDEXARRAY(Usual(orders()));
    for (const Case& c : cases) {
        auto w = window(c.window);
        if (std::string(c.window) == "TESTARTBROWSE") w->server = grid;
        shell->child = w;
        dlg->INDEXNO(Usual(c.order));
        table->SETORDER(Usual(dlg->CMBINDEX()->VALUE()));
        table->GOTO(4);
        table->SKIP(1);
        dlg->SUCHE(c.text);
        dlg->PSHSUCHEN();
        EXPECT_EQ(table->RECNO(), c.recno) << c.window << " " << c.text;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A set made with "Datei > Neu" keeps its species codes in the OEM code
// page; a code typed with an umlaut or a sharp s is found as any other.
TEST_F(SimpleSearch, SpeciesCodesWithUmlautsAreFoundInASetTheProgramMade) {
    SETGLOBAL("OPENPATH", Usual());
    ASSERT_NO_FATAL_FAILURE(kvtest::make_new_set(tmp.path(), "F", "NEU"));
    auto finds = std::make_shared<DBMELVOS>();
    ASSERT_TRUE(finds->INIT(Usual("FNEU__AV")));
    table = finds;
    ASSERT_TRUE(finds->table().oem());
    const std::vector<std::string> codes = {"Hech", "Plöt"_cp, "Plüs"_cp, "Mück"_cp, "Döbe"_cp, "Weiß"_cp};
    for (const std::string& code : codes) {
        ASSERT_TRUE(finds->APPEND());
        finds->ART(Usual(code));
        ASSERT_TRUE(finds->COMMIT());
    }
    finds->INDEXSERVER();   // the set's orders, as the record window opens them
    shell->child = window("TESTARTNEU");
    dlg->INDEXARRAY(Usual(Array{Usual(Array{Usual("Art"), Usual("ART")})}));
    dlg->INDEXNO(Usual(1));
    ASSERT_TRUE(finds->SETORDER(Usual("ART")));
    for (std::size_t i = 0; i < codes.size(); ++i) {
        finds->GOTOP();
        dlg->SUCHE(codes[i]);
        dlg->PSHSUCHEN();
        EXPECT_TRUE(finds->FOUND()) << cp1252_to_utf8(codes[i]);
        EXPECT_EQ(finds->RECNO(), static_cast<long>(i + 1)) << cp1252_to_utf8(codes[i]);
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SimpleSearch, OrderChoiceSwitchesTheWindowAndTheShell) {
    make_table();
    auto w = window("TESTADRESSE");
    shell->child = w;
    dlg->INDEXARRAY(Usual(orders()));
    choose(3);
    EXPECT_EQ(dlg->INDEXNO(), 3);
    EXPECT_EQ(shell->indexno, 3);
    EXPECT_EQ(w->indexno, 3);
    EXPECT_EQ(table->INDEXORD(), 3);
}

// No window, or one of another kind: the shell's box and the dialog's number, nothing else.
TEST_F(SimpleSearch, WithoutARecordWindowNothingMoves) {
    make_table();
    dlg->INDEXARRAY(Usual(orders()));
    table->SETORDER(Usual("NAMECODE"));
    for (bool nest : {false, true}) {
        auto w = window("TESTNEST");
        shell->child = nest ? ObjectPtr(w) : nullptr;
        shell->indexno = 0;
        dlg->INDEXNO(Usual(1));
        table->GOTO(4);
        dlg->SUCHE("0815");
        dlg->PSHSUCHEN();
        EXPECT_EQ(table->RECNO(), 4);
        choose(3);
        EXPECT_EQ(dlg->INDEXNO(), 3);
        EXPECT_EQ(shell->indexno, 3);
        EXPECT_EQ(w->indexno, 0);
        EXPECT_EQ(table->INDEXORD(), 1);
        EXPECT_EQ(table->RECNO(), 4);
    }
}

// The toolbar's number can lie beyond a window's list; a shorter list leaves the old number unusable.
TEST_F(SimpleSearch, NumbersOutsideTheListAreHarmless) {
    make_table();
    shell->child = window("TESTADRESSE");
    dlg->INDEXARRAY(Usual(Array{orders()[0], orders()[1]}));
    dlg->INDEXNO(Usual(2));
    table->GOTO(4);
    dlg->INDEXNO(Usual(11));
    EXPECT_EQ(dlg->INDEXNO(), 2);
    EXPECT_EQ(dlg->CMBINDEX()->CURRENTITEMNO(), 2);
    EXPECT_EQ(table->RECNO(), 4);

    dlg->INDEXARRAY(Usual(orders()));
    dlg->INDEXNO(Usual(3));
    dlg->INDEXARRAY(Usual(Array{orders()[0]}));
    dlg->SUCHE("0815");
    dlg->PSHSUCHEN();
    EXPECT_EQ(table->RECNO(), 4);
    EXPECT_TRUE(errors.empty());
}

// The species check by the text's shape; the picker only when the text is empty or not found.
TEST_F(SimpleSearch, SpeciesCheckRoutes) {
    make_species();
    struct Case {
        const char* text;
        const char* pick;   // the picker's choice, "" cancels; nullptr: no picker expected
        const char* after;
    };
    const Case cases[] = {
        {"Seea", nullptr, "Seea"},        {"Haliaeetus", nullptr, "Seea"}, {"Gru gru", nullptr, "Kran"},
        {"gru gru", nullptr, "Kran"},     {"Kranich", nullptr, "Kran"},    {"Grus", "", "Grus"},
        {"Hali", "", "Hali"},             {"Xy", "Grau", "Grau"},          {"", "", ""},
        {"", "Seea", "Seea"},             {"Gru xxx", "", "Gru xxx"},      {"Rabenkraehe", "", "Rabenkraehe"},
    };
    for (const Case& c : cases) {
        g_plan = PickerPlan{};
        g_plan.choose = c.pick ? c.pick : "";
        g_plan.result = c.pick && *c.pick ? 1 : 0;
        dlg->SUCHE(c.text);
        EXPECT_TRUE(dlg->ARTCHECK());
        EXPECT_EQ(TRIM(dlg->SUCHE()), c.after) << c.text;
        EXPECT_EQ(g_plan.made, c.pick ? 1 : 0) << c.text;
        if (g_plan.last) { EXPECT_TRUE(g_plan.last->destroyed); }
        // The list is closed again.
        if (auto list = g_plan.list.lock()) { EXPECT_FALSE(list->USED()); }
    }
}

TEST_F(SimpleSearch, AbbruchMakesTheShellForgetTheDialog) {
    dlg->SHOW();
    ASSERT_TRUE(dlg->is_open());
    dlg->PSHCANCEL();
    EXPECT_FALSE(dlg->is_open());
    EXPECT_EQ(shell->held, nullptr);
    EXPECT_EQ(shell->closes, 1);

    // The close box ends it the same way.
    auto second = std::make_shared<DLGSUCHE>(shell);
    shell->held = second;
    second->SHOW();
    second->HANDLE()->close();
    EXPECT_FALSE(second->is_open());
    EXPECT_EQ(shell->held, nullptr);
    EXPECT_EQ(shell->closes, 2);
}
