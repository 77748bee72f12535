// The entry form's code-list checks on a real shell and form: a code or a
// full description accepted without a dialog (also typed and left for the
// next field, however wide), the picker otherwise (and always with F2),
// Cancel blanking the field, the arrow-key pass of an unchanged field, and
// the restriction-note table read under its fixed name.
#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/tables/codelookup.h"
#include "data/tables/serverregistry.h"
#include "data/tables/tablesupport.h"
#include "platform/gui/control.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/filespec.h"
#include "records/dtaartneu.h"
#include "refs/dlgrefcodes.h"
#include "shell/programclasses.h"
#include "shell/shlwindow.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class CodeChecks : public ::testing::Test {
protected:
    void SetUp() override {
        register_program_classes();
        fs::create_directories(data() / "DATEN");
        fs::create_directories(data() / "INDEX");
        kvtest::write_file(tmp.path() / "KORVAN.INI", "[Setup]\r\nArtengruppe=L\r\n");
        SETGLOBAL("OINI", Usual(std::make_shared<INIFILE>((tmp.path() / "KORVAN.INI").string())));
        SETGLOBAL("OTAB", Usual(std::make_shared<INIFILE>((tmp.path() / "CABROWSE.TAB").string())));
        SETGLOBAL("DATENPATH", Usual(program_path(data())));
        SETGLOBAL("OPENPATH", Usual(""));
        set_reflist("db_Sperr.dbf");
        saved_dir_ = runtime().default_dir;
        runtime().default_dir = program_path(data());
        make_table("DB_ANZSP.DBF", "DBANZSP",
                   {{"EX", "Exemplare"}, {"P", "Paare"}, {"BP", "Brutpaare"}, {"LB", "Laichballen"}});
        make_table("db_Sperr.dbf", "DBSPERR", {{"F", "frei"}, {"S", "sensible Art"}});
        shell = std::make_shared<SHLWINDOW>(nullptr);
        shell->SHOW(SHOWNORMAL);
        shell->CARTGRU("L");
        form = make_form<DTAARTNEU>(ObjectPtr(shell));
        form->INIT(Usual(std::make_shared<FILESPEC>(program_path(data() / "DATEN") + "\\LTEST_AV.DBF")), "L");
        form->SHOW();
        form->PSHNEU();
    }
    void TearDown() override {
        DIALOGWINDOW::set_modal_hook(nullptr);
        form->DESTROY();
        form.reset();
        shell->DESTROY();
        shell.reset();
        runtime().default_dir = saved_dir_;
        AXITGLOBAL();
    }
    fs::path data() const { return tmp.path() / "daten"; }
    void set_reflist(const std::string& eighth) {
        Array names{Usual("DB_VERH.DBF"),  Usual("DB_ANZSP.DBF"), Usual("BIOTOPE.DBF"),  Usual("DB_ORTRE.DBF"),
                    Usual("DB_QUELL.DBF"), Usual("DB_NACHW.DBF"), Usual("DB_SCHUG.DBF"), Usual(eighth)};
        SETGLOBAL("REFLIST", Usual(names));
    }
    // A code table with its index file, built as the shell's registry builds it.
    void make_table(const std::string& file, const char* cls, const std::vector<std::pair<std::string, std::string>>& rows) {
        const std::string path = (data() / file).string();
        ASSERT_TRUE(DBCREATE(path, layout_array(code_table_def(cls)->layout), "DBFCDX"));
        {
            DBSERVER s(Usual(path), Usual(false), Usual(false), Usual("DBFCDX"));
            for (const auto& [code, name] : rows) {
                s.APPEND();
                s.FIELDPUT(Usual(1L), Usual(code));
                s.FIELDPUT(Usual(2L), Usual(name));
                s.COMMIT();
            }
            s.CLOSE();
        }
        ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol(cls)), Usual(Symbol(cls)), Usual("x")})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
    }
    // The edit's text without trailing blanks (the edit shows a code without them).
    std::string text(const char* name) const { return RTRIM(form->control(name)->TEXTVALUE()); }
    void set_text(const char* name, const std::string& t) { form->control(name)->TEXTVALUE(t); }
    // The picker shown: its class, the Index caption and the record under the cursor, then ended by a button.
    void answer_picker(const char* button) {
        pickers = 0;
        // The checks are called directly: the focus the picker takes runs no check of the field left.
        form->LFOCUS(false);
        DIALOGWINDOW::set_modal_hook([this, button](DIALOGWINDOW& d) {
            ++pickers;
            picker_class = d.class_name();
            if (auto* p = dynamic_cast<DLGREFERENZ*>(&d)) {
                index_caption = p->PSHINDEX_BUTTON()->CAPTION();
                Usual s = p->TBC1()->SERVER();
                if (auto* db = dynamic_cast<DBSERVER*>(s.object().get()))
                    current_code = db->FIELDGET(Usual(1L)).str();
            }
            send(d, button);
        });
    }
    kvtest::TempDir tmp;
    std::string saved_dir_;
    std::shared_ptr<SHLWINDOW> shell;
    std::shared_ptr<DTAARTNEU> form;
    int pickers = 0;
    std::string picker_class, index_caption, current_code;
};

} // namespace

TEST_F(CodeChecks, CodeOrFullDescriptionAcceptedWithoutADialog) {
    answer_picker("PSHABBRECHEN");
    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c : {Case{"EX", "EX"}, Case{"exemplare", "EX"}, Case{"BRUTPAARE", "BP"}}) {
        set_text("ANZSPEZ", c.typed);
        EXPECT_TRUE(form->ANZSPEZCHECK(false));
        EXPECT_EQ(text("ANZSPEZ"), c.stored) << c.typed;
    }
    EXPECT_EQ(pickers, 0);
    // Left empty: nothing looked up, no dialog.
    set_text("ANZSPEZ", "  ");
    form->ANZSPEZCHECK(false);
    EXPECT_EQ(pickers, 0);
}

// A description wider than the code, typed and left for the next field:
// the focus dispatch's check writes the code, the focus goes on, and the
// record's field width refuses nothing first.
TEST_F(CodeChecks, ADescriptionTypedAndLeftWritesTheCode) {
    answer_picker("PSHABBRECHEN");
    form->LFOCUS(true);
    CONTROL* anzspez = form->control("ANZSPEZ");
    CONTROL* verh = form->control("VERH");
    // Leaving the empty species field runs its check first (its picker, cancelled).
    anzspez->SETFOCUS();
    QApplication::processEvents();
    anzspez->SETFOCUS();
    pickers = 0;
    kvtest::type(anzspez->HANDLE(), "laichballen");
    verh->SETFOCUS();
    QApplication::processEvents();
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(text("ANZSPEZ"), "LB");
    EXPECT_EQ(form->CURRENTCONTROL(), verh);
    EXPECT_EQ(shell->STATUSBAR()->ERRORTEXT(), "");
    EXPECT_EQ(form->SERVER()->FIELDGET(Usual("ANZSPEZ")), Usual("LB "));
}

TEST_F(CodeChecks, UnknownTextOpensThePickerOnTheNextDescription) {
    answer_picker("PSHOK");
    set_text("ANZSPEZ", "ex");   // the code keeps its case: no code, and no whole description
    form->ANZSPEZCHECK(false);
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(picker_class, "DLGREFANZSP");
    EXPECT_EQ(index_caption, "Index: Bezeichnung");
    EXPECT_EQ(current_code, "EX ");
    EXPECT_EQ(text("ANZSPEZ"), "EX");
    // F2 on a valid code: the picker on that entry; Cancel empties the field.
    answer_picker("PSHABBRECHEN");
    set_text("ANZSPEZ", "P");
    form->LFOCUS(false);
    form->ANZSPEZCHECK(true);
    EXPECT_EQ(pickers, 1);   // a new hook, a new count
    EXPECT_EQ(current_code, "P  ");
    EXPECT_EQ(text("ANZSPEZ"), "");
}

// Left with an arrow key (or by a click), a field keeps what it held
// unchecked; a text typed since it got the keyboard is looked up all the same.
TEST_F(CodeChecks, LeftWithAnArrowKeyOnlyATypedTextIsLookedUp) {
    answer_picker("PSHOK");
    CONTROL* anzspez = form->control("ANZSPEZ");
    set_text("ANZSPEZ", "xyz");   // held before the field got the keyboard, in no list
    anzspez->SETFOCUS();
    QApplication::processEvents();
    form->ARROWDOWN(true);
    form->ANZSPEZCHECK(false);
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(text("ANZSPEZ"), "xyz");
    EXPECT_FALSE(form->ARROWDOWN());
    kvtest::key(anzspez->HANDLE(), Qt::Key_A, Qt::ControlModifier);
    kvtest::type(anzspez->HANDLE(), "la");
    form->LFOCUS(false);   // the focus the picker takes
    form->ARROWDOWN(true);
    form->ANZSPEZCHECK(false);
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(text("ANZSPEZ"), "LB");
    EXPECT_FALSE(form->ARROWDOWN());
}

TEST_F(CodeChecks, RestrictionNoteAlwaysFromItsFixedTable) {
    answer_picker("PSHABBRECHEN");
    set_reflist("OTHER.DBF");
    set_text("SPERR", "S");
    form->SPERRCHECK(false);
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(text("SPERR"), "S");
}
