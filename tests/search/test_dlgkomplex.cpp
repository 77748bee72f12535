// The complex-search dialog against stand-ins of the shell, the open entry
// form, the map dialogs and the species picker.
#include <filesystem>
#include <gtest/gtest.h>

#include "controls/slemaske.h"
#include "core/globals.h"
#include "data/dbartref.h"
#include "maps/mapclasses.h"
#include "platform/gui/drawing.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "refs/dlgreferenz.h"
#include "search/dlgkomplex.h"
#include "support/keptclasses.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// An empty argument list gives an empty Usual, so callers can test the result with is_object()
// without looking at the count first.
Usual arg0(const Array& a) { return a.empty() ? Usual() : a[0]; }

// Its members are reached by name through the accessors set up in register_fakes, which is how the
// dialog gets at them; the tests use the fields directly. Children handed to UNREGISTERCHILD are
// collected in call order.
class Shell : public Object {
public:
    const char* class_name() const override { return "TESTKOMPLEXSHELL"; }
    ObjectPtr form, anz, karten, rechteck;
    std::vector<ObjectPtr> unregistered;
};

// The open entry form: only the species list's name.
class Form : public Object {
public:
    const char* class_name() const override { return "TESTKOMPLEXFORM"; }
    // Null stands for a form without an open find table; SERVER then hands out a null object.
    std::shared_ptr<DBSERVER> server;
};

// A map dialog of a class given by name.
class MapDialog : public Object {
public:
    // The name given here is what class_name() reports, so one C++ type can stand for several
    // registered classes. The string is kept in the object because class_name() returns a pointer
    // into it.
    explicit MapDialog(std::string cls) : cls_(std::move(cls)) {}
    const char* class_name() const override { return cls_.c_str(); }
    // A count and not a flag, so that ending a dialog twice would show.
    int ended = 0;
    bool shown = false;
    // Weak, because the shell holds the rectangle dialog: a strong pointer here would keep the
    // search dialog alive for as long as the shell's slot is filled.
    std::weak_ptr<Object> komplex;

private:
    std::string cls_;
};

struct Picker : public Object {
    const char* class_name() const override { return "DLGREFART"; }
    std::shared_ptr<DBSERVER> list;
    std::string code_at_show;
    long order_at_show = 0;
};
// ARTCHECK makes its picker itself and the test never holds it, so the picker's SHOW leaves its
// findings here. The flow goes the other way for result: a test sets it beforehand and the
// picker's RESULT returns it. SetUp clears the whole record.
struct {
    int made = 0;
    std::string code_at_show;
    std::string order_at_show;
    long result = 0;
} g_picker;

// The real dialogs are there before, so that the fixture's end puts them back.
void register_fakes(kvtest::KeptClasses& kept) {
    register_map_classes();
    register_reference_picker_classes();
    // Binds a name to one ObjectPtr field of the shell, for reading and writing. Assigning
    // something that is no object empties the field, which is how a slot becomes nullptr again;
    // the assignment still returns the value it was given.
    auto slot = [](ClassDef& c, const char* name, ObjectPtr Shell::*member) {
        c.access<Shell>(name, [member](Shell& s, const Array&) { return Usual(s.*member); })
            .assign<Shell>(name, [member](Shell& s, const Array& a) {
                s.*member = arg0(a).is_object() ? arg0(a).object() : nullptr;
                return arg0(a);
            });
    };
    ClassDef& shell = define_class("TESTKOMPLEXSHELL");
    shell.access<Shell>("OARTNEU", [](Shell& s, const Array&) { return Usual(s.form); })
        .access<Shell>("CARTGRU", [](Shell&, const Array&) { return Usual("L"); })
        .method<Shell>("UNREGISTERCHILD", [](Shell& s, const Array& a) { s.unregistered.push_back(arg0(a).object()); });
    slot(shell, "OKARTENANZ", &Shell::anz);
    slot(shell, "OKARTEN", &Shell::karten);
    slot(shell, "OKARTENRECHTECK", &Shell::rechteck);
    // OFSART gives the same file name that make_species creates, so a form without a server is
    // still enough for the species check to find its list.
    define_class("TESTKOMPLEXFORM")
        .access<Form>("OFSART", [](Form&, const Array&) { return Usual("ART_REFL.DBF"); })
        .access<Form>("SERVER", [](Form& f, const Array&) { return Usual(std::static_pointer_cast<Object>(f.server)); });
    // Each test class is defined together with the name of a real map dialog class: TESTDBCANZ
    // with DLGDBCANZ, TESTDBCAD with DLGDBCAD.
    for (const char* cls : {"TESTDBCANZ", "TESTDBCAD"})
        define_class(cls, std::string_view(cls) == "TESTDBCANZ" ? "DLGDBCANZ" : "DLGDBCAD")
            .method<MapDialog>("ENDDIALOG", [](MapDialog& d, const Array&) { ++d.ended; });
    // The rectangle dialog: made with the shell, nothing and the search.
    kept.stand_in("DLGDBCKOM")
        .factory([](const Array& a) {
            // The search is the third argument, index 2. Size and type are checked first, so a
            // call with fewer arguments or a non-object still yields a dialog, with komplex left
            // empty.
            auto d = std::make_shared<MapDialog>("DLGDBCKOM");
            if (a.size() > 2 && a[2].is_object()) d->komplex = a[2].object();
            return d;
        })
        .method<MapDialog>("ENDDIALOG", [](MapDialog& d, const Array&) { ++d.ended; })
        .method<MapDialog>("SHOW", [](MapDialog& d, const Array&) { d.shown = true; });
    kept.stand_in("DLGREFART")
        .factory([](const Array& a) {
            auto p = std::make_shared<Picker>();
            p->list = a.size() > 1 ? a[1].as<DBSERVER>() : nullptr;
            ++g_picker.made;
            return p;
        })
        .method<Picker>("SHOW", [](Picker& p, const Array&) {
            // Without a list there is nothing to read, and g_picker keeps the values it had
            // before.
            if (!p.list) return;
            // Character fields are filled up with blanks to their width; TRIM lets the test
            // compare the bare code.
            g_picker.code_at_show = TRIM(p.list->FIELDGET(Usual("ARTK_K")).str());
            const long ord = p.list->INDEXORD();
            const Array tags = p.list->order_list();
            // INDEXORD counts from 1, the tag array from 0: order 2 reads tags[1]. An order of 0
            // (record order) or one beyond the list leaves an empty name. The first element of a
            // tag's row is its name, put in upper case for the comparison.
            g_picker.order_at_show = ord >= 1 && ord <= static_cast<long>(tags.size())
                                         ? UPPER((*tags[static_cast<std::size_t>(ord - 1)].array())[0].str())
                                         : std::string();
        })
        .access<Picker>("RESULT", [](Picker&, const Array&) { return Usual(g_picker.result); });
}

class ComplexSearch : public ::testing::Test {
protected:
    void SetUp() override {
        register_fakes(stand_ins);
        fs::create_directories(tmp.path() / "INDEX");
        // The data path and the runtime's default folder both point at the temporary folder, so
        // the species list and the result folder are looked for there.
        SETGLOBAL("DATENPATH", Usual(tmp.str()));
        runtime().default_dir = tmp.str();
        // Set before the shell and dialog are made, so errors from their construction are
        // collected too. Tests that expect none check that the vector is empty at their end.
        set_error_handler([this](const ErrorPtr& e) {
            errors.push_back(e->DESCRIPTION);
            return Usual(false);
        });
        set_box_answerer([this](const BoxRequest& r) {
            // Caption, text and style are joined with tabs into one string, so a test compares a
            // whole box at once, as in "Komplexe Suche", "Datum falsch!" and 48.
            boxes.push_back(r.caption + "\t" + r.text + "\t" + std::to_string(r.style));
            return default_reply(r.style);
        });
        // The record is global and would otherwise carry the picker count and result of the
        // previous test into this one.
        g_picker = {};
        shell = std::make_shared<Shell>();
        dlg = std::make_shared<DLGKOMPLEX>(shell);
    }
    // The dialog is destroyed while the handlers are still in place, so an error on the way is
    // still caught. Both handlers capture this fixture and must be gone before it is.
    void TearDown() override {
        dlg->DESTROY();
        set_box_answerer(nullptr);
        set_error_handler({});
    }
    std::string text(const char* name) { return dlg->control(name)->TEXTVALUE(); }
    // A find table of one field in the folder, open in the shell's entry form.
    std::shared_ptr<Form> open_set(const char* folder) {
        fs::create_directories(tmp.path() / folder);
        const std::string file = (tmp.path() / folder / "LTEST_AV.DBF").string();
        // The fatal gtest assertions need a function returning void, so a failure is reported as
        // nullptr here and each caller asserts on the result.
        if (!DBCREATE(file, Array{Usual(Array{"ART", "C", 4, 0})}, "DBFCDX")) return nullptr;
        auto form = std::make_shared<Form>();
        form->server = std::make_shared<DBSERVER>(Usual(file), Usual(true), Usual(false), Usual("DBFCDX"));
        // The shell only gets the form; closing the server is left to the test, which does it
        // before the temporary folder goes away.
        shell->form = form;
        return form;
    }
    void make_species() {
        DBARTREF list;
        ASSERT_TRUE(list.INIT(Usual("ART_REFL.DBF")));
        // The codes are chosen for the partial search in SpeciesCheck: "kre" is no code itself and
        // lies between "Kamm" and "Kreu", so the next greater one is "Kreu".
        for (auto [art, kurz] : {std::pair{"Kammmolch", "Kamm"}, {"Kreuzkroete", "Kreu"}, {"Laubfrosch", "Laub"}}) {
            ASSERT_TRUE(list.APPEND());
            list.ART(Usual(std::string(art)));
            list.ARTK_K(Usual(kurz));
            list.COMMIT();
        }
        // Runs after the three rows are written and before the table is closed, so the dialog can
        // open the list on its own afterwards.
        list.INDEXSERVER();
        list.CLOSE();
    }

    // Outlives the objects made under the stand-ins.
    kvtest::KeptClasses stand_ins;
    // Members are destroyed in reverse order, so the folder outlives the shell and the dialog
    // declared below it.
    kvtest::TempDir tmp;
    std::shared_ptr<Shell> shell;
    std::shared_ptr<DLGKOMPLEX> dlg;
    std::vector<std::string> errors, boxes;
};

} // namespace

TEST_F(ComplexSearch, TheDialogAsBuilt) {
    EXPECT_EQ(dlg->CAPTION(), "Komplexe Suche");
    EXPECT_TRUE(dlg->ISMODAL());
    // Fatal, because the loop below indexes 94 entries without a further check.
    ASSERT_EQ(dlg->controls().size(), 94u);
    // The ids follow the order of the controls without a gap: the first has 100, the last, at
    // index 93, has 193.
    for (unsigned i = 0; i < 94; ++i) EXPECT_EQ(dlg->controls()[i]->CONTROLID(), 100 + i);
    EXPECT_EQ(dlg->edits().size(), 34u);
    for (CONTROL* e : dlg->edits()) {
        ASSERT_TRUE(e->FONT()) << e->NAMESYM().name();
        EXPECT_EQ(e->FONT()->FACENAME(), "Courier");
        EXPECT_EQ(e->FONT()->POINTSIZE(), 10);
    }
    // Help everywhere but on the labels and "Datensätze bearbeiten".
    for (CONTROL* c : dlg->controls()) {
        // The cast also matches classes derived from FIXEDTEXT, so every kind of label is expected
        // without help.
        const bool label = dynamic_cast<FIXEDTEXT*>(c) != nullptr;
        const std::string want = label || c->NAMESYM().name() == "PSHKOPIE" ? "" : "KomplexSuche";
        EXPECT_EQ(c->HYPERLABEL()->HELPCONTEXT(), want) << c->NAMESYM().name();
    }
    EXPECT_EQ(dlg->HYPERLABEL()->HELPCONTEXT(), "KomplexSuche");
    EXPECT_FALSE(dlg->control("PSHERGEBNIS")->ISENABLED());
    EXPECT_TRUE(dlg->READONLY());
    EXPECT_TRUE(dlg->EDIT());
    // Turns true once PSHFLAECHE has run, see CoordinateWindowReplacesTheHeldMapDialogs.
    EXPECT_FALSE(dlg->coordinate_window());
}

TEST_F(ComplexSearch, CriteriaByNameAndTheirPrefills) {
    struct Case {
        const char* name;
        Usual value;
    };
    // Text criteria start as asterisks over their full width, 4 for ART and 35 for ORTSNAME. An
    // untouched date is its mask: two blanks, a dot, two blanks, a dot and four blanks, ten
    // characters in all.
    const Case cases[] = {
        {"ART", Usual("****")},          {"ORTSNAME", Usual(std::string(35, '*'))}, {"ORTLOKAL", Usual(std::string(50, '*'))},
        {"IMPORT", Usual("*")},          {"SPERR", Usual("***")},                   {"LIT", Usual("******")},
        {"ANZAHL", Usual(0)},            {"HOEHE", Usual(0)},                       {"SLEANZAHLVORZ", Usual("*")},
        {"SLEDATUMVON", Usual("  .  .    ")}, {"SLEDATUMBIS", Usual("  .  .    ")}, {"CHKART", Usual(false)},
        {"CHKDATUM", Usual(false)},
    };
    for (const Case& c : cases) EXPECT_EQ(ivar_get(*dlg, c.name), c.value) << c.name;
    // The literature edit has the observer's template.
    auto* lit = dynamic_cast<SINGLELINEEDIT*>(dlg->control("LIT"));
    ASSERT_TRUE(lit && lit->FIELDSPEC());
    // In a picture "!" turns a letter into upper case and "X" takes any character; the six
    // positions match the six asterisks of the prefill.
    EXPECT_EQ(lit->FIELDSPEC()->PICTURE(), "!XX!XX");
    auto* op = dynamic_cast<SLEMASKE*>(dlg->control("SLEANZAHLVORZ"));
    ASSERT_TRUE(op);
    EXPECT_EQ(op->CMASKE, "*><=");
    EXPECT_TRUE(op->LUNIQUE);

    // The corners hold unsigned whole numbers.
    ivar_put(*dlg, "NLOGK_R", Usual(3512345.7));
    EXPECT_EQ(ivar_get(*dlg, "NLOGK_R").num(), 3512345.0);
    ivar_put(*dlg, "NZAEHLER", Usual(7));
    EXPECT_EQ(ivar_get(*dlg, "NZAEHLER").integer(), 7);

    // Changed criteria go back to their prefills; the boxes keep their ticks.
    dlg->control("ART")->TEXTVALUE("Bufo");
    dynamic_cast<CHECKBOX*>(dlg->control("CHKART"))->CHECKED(true);
    dlg->RESETCRITERIA();
    EXPECT_EQ(text("ART"), "****");
    EXPECT_EQ(ivar_get(*dlg, "CHKART"), Usual(true));
}

TEST_F(ComplexSearch, SpeciesCheck) {
    make_species();
    // No open set: nothing to check against.
    dlg->control("ART")->TEXTVALUE("kre");
    // The check passes, yet the text is still tidied: "kre" comes back as "Kre".
    EXPECT_TRUE(dlg->ARTCHECK());
    EXPECT_EQ(g_picker.made, 0);
    EXPECT_EQ(text("ART"), "Kre");

    // The form has no server but does name the species list, so from here on codes are looked up.
    // "Kamm" is an exact code and therefore needs no picker.
    shell->form = std::make_shared<Form>();
    dlg->control("ART")->TEXTVALUE("Kamm");
    EXPECT_TRUE(dlg->ARTCHECK());
    EXPECT_EQ(g_picker.made, 0);
    EXPECT_EQ(text("ART"), "Kamm");

    // A partial code: the picker on the next greater code, in the upper-case order.
    g_picker.result = 1;
    dlg->control("ART")->TEXTVALUE("kre");
    EXPECT_TRUE(dlg->ARTCHECK());
    EXPECT_EQ(g_picker.made, 1);
    EXPECT_EQ(g_picker.code_at_show, "Kreu");
    EXPECT_EQ(g_picker.order_at_show, "UPPERKURZ");
    EXPECT_EQ(text("ART"), "Kreu");

    // Cancelled: the text stays.
    g_picker.result = 0;
    // "Xyz" sorts after all three codes, so there is no next greater one; the picker still comes
    // up. The count of 2 includes the picker from the step before, and ARTCHECK returns true even
    // after the cancel.
    dlg->control("ART")->TEXTVALUE("Xyz");
    EXPECT_TRUE(dlg->ARTCHECK());
    EXPECT_EQ(g_picker.made, 2);
    EXPECT_EQ(text("ART"), "Xyz");
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ComplexSearch, CoordinateWindowReplacesTheHeldMapDialogs) {
    // The test keeps its own pointer, so the dialog can still be examined after the shell's slot
    // has been emptied.
    auto anz = std::make_shared<MapDialog>("TESTDBCANZ");
    shell->anz = anz;
    dlg->PSHFLAECHE();
    ASSERT_EQ(boxes.size(), 1u);
    // The _cp suffix covers the whole joined literal and turns it into the code page 1252 bytes
    // that the boxes carry. The blank after "bestimmen" belongs to the caption.
    EXPECT_EQ(boxes[0],
              "Koordinatenfenster bestimmen \tÜber die Definition eines Koordinatenfensters erfolgt eine Flächensuche.\r\n"
              "Dazu muß die linke obere Ecke und die rechte untere Ecke auf den\r\nnachfolgenden Karten angeklickt "
              "werden, um den Suchausschnitt\r\n(Koordinatenfenster) zu bestimmen!\t64"_cp);
    EXPECT_EQ(anz->ended, 1);
    EXPECT_EQ(shell->anz, nullptr);
    // Only OKARTENANZ was filled; the two empty slots must not lead to a call with a null child.
    ASSERT_EQ(shell->unregistered.size(), 1u);
    EXPECT_EQ(shell->unregistered[0], anz);
    // The search makes the rectangle dialog itself and stores it in the shell, so that slot is the
    // way to get hold of it.
    auto first = std::dynamic_pointer_cast<MapDialog>(shell->rechteck);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->shown);
    EXPECT_EQ(first->komplex.lock(), dlg);
    EXPECT_TRUE(dlg->coordinate_window());

    // A second press ends the dialog of the first and opens a new one. Because first is still held
    // here, the two objects cannot share an address, which makes the comparison below meaningful.
    dlg->PSHFLAECHE();
    EXPECT_EQ(first->ended, 1);
    auto second = std::dynamic_pointer_cast<MapDialog>(shell->rechteck);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->ended, 0);
}

// The result file is asked for in the default folder's DATEN, found whatever its letter case.
TEST_F(ComplexSearch, ResultFileIsAskedForInTheDataFolder) {
    // Written in mixed case on purpose: the folder expected below is the one that exists on disk,
    // "Daten", and not DATEN.
    auto form = open_set("Daten");
    ASSERT_TRUE(form);
    std::vector<FileRequest> asked;
    // An empty name gives the search no file to write to, so it goes no further than the question.
    // The answerer refers to the local vector and is taken out again right after the call.
    set_file_answerer([&](const FileRequest& r) {
        asked.push_back(r);
        return std::string();
    });
    dlg->SUCHEWIRBEL();
    set_file_answerer(nullptr);
    form->server->CLOSE();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Komplexe Suche - Suchergebnis speichern");
    EXPECT_EQ(asked[0].folder, tmp.path() / "Daten");
    EXPECT_EQ(asked[0].name, "");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    // The pattern fits the table made by open_set, LTEST_AV.DBF.
    EXPECT_EQ(asked[0].filters[0].pattern, "L*AV.DBF");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A date edit that holds no date is said before anything is searched (no
// result file is asked for); an empty or a real date lets the search go on.
TEST_F(ComplexSearch, ImpossibleDateIsSaidAndNotSearched) {
    auto form = open_set("DATEN");
    ASSERT_TRUE(form);
    // The same text as the prefill of both date edits, so it counts as no date entered.
    const std::string mask = "  .  .    ";
    struct Case {
        std::string von, bis;
        bool searched;
    } cases[] = {
        {mask, "31.02.2020", false},
        {"30.02.2021", mask, false},
        {"12.  .    ", mask, false},
        {mask, mask, true},
        {mask, "29.02.2020", true},
        {"01.01.2019", "31.12.2020", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.von + " - " + c.bis);
        dlg->control("SLEDATUMVON")->TEXTVALUE(c.von);
        dlg->control("SLEDATUMBIS")->TEXTVALUE(c.bis);
        // Being asked for the result file is the sign that the search got past the date check, so
        // the count starts afresh for each case.
        int asked = 0;
        set_file_answerer([&](const FileRequest&) {
            ++asked;
            return std::string();
        });
        // The fixture collects boxes over the whole test; without this the second rejected case
        // would see two of them.
        boxes.clear();
        dlg->SUCHEWIRBEL();
        // The answerer holds a reference to this round's counter and must not outlive it.
        set_file_answerer(nullptr);
        EXPECT_EQ(asked, c.searched ? 1 : 0);
        if (c.searched) {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "Komplexe Suche\tDatum falsch!\t48");
            // The criteria stay as typed for the correction.
            EXPECT_EQ(text("SLEDATUMVON"), c.von);
            EXPECT_EQ(text("SLEDATUMBIS"), c.bis);
        }
    }
    form->server->CLOSE();
    EXPECT_TRUE(errors.empty()) << errors.front();
}
