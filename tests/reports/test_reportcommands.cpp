// The report commands: alias maps, the two dialogs, and the commands run on
// the demo data with the dialogs answered in process.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "core/globals.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "reports/dlgkopfrepo.h"
#include "reports/dlgstandrepo.h"
#include "reports/myrpreport.h"
#include "reports/reportaliases.h"
#include "reports/reportcommands.h"
#include "shell/programclasses.h"
#include "standardblock.h"
#include "support/demosuite.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

TEST(ReportAliases, StandardMapOfTheChosenFile) {
    const std::string d = "D";
    // The order of the pairs counts, since the whole list is compared. The chosen name without its
    // last two letters is the stem, VBASIS, and each table of the set gets its own ending: AD, LI
    // or NK. The AV and NK tables are each listed under two aliases.
    const AliasPairs want = {{"VBASISAV", "D/DATEN/VBASISAV"}, {"VLEHRGAV", "D/DATEN/VBASISAV"},
                             {"VBASISAD", "D/DATEN/VBASISAD"}, {"VBASISLI", "D/DATEN/VBASISLI"},
                             {"ART_REF", "D/ART_REF.DBF"},     {"DB_ANZSP", "D/DB_ANZSP.DBF"},
                             {"DB_VERH", "D/DB_VERH.DBF"},     {"VBASISNK", "D/DATEN/VBASISNK"},
                             {"VLEHRGNK", "D/DATEN/VBASISNK"}};
    EXPECT_EQ(standard_alias_map(d, "D/DATEN/VBASISAV.DBF"), want);
    // The member pair is an index from 0 into the nine pairs above: 2 is the address alias, 3 the
    // literature alias, 7 the first NK alias.
    struct Case {
        const char* chosen;
        std::size_t pair;
        const char* path;
    };
    // DB_ADRES and DB_LITER stay in the data directory for their own alias, while the other
    // aliases still cut two letters: DB_ADRES gives DB_ADR and so DB_ADRLI. The exception is
    // matched in capitals only, so db_adres.dbf falls under the ordinary rule and gives db_adrAD.
    // The main alias takes the chosen file whatever its ending, and a folder written with
    // backslashes is dropped and replaced by D/DATEN.
    const Case cases[] = {
        {"D/DB_ADRES.DBF", 2, "D/DB_ADRES"},         {"D/DB_ADRES.DBF", 3, "D/DATEN/DB_ADRLI"},
        {"D/DB_LITER.DBF", 3, "D/DB_LITER"},         {"D/DB_LITER.DBF", 2, "D/DATEN/DB_LITAD"},
        {"D/db_adres.dbf", 2, "D/DATEN/db_adrAD"},   {"D/DATEN/VBASISAD.DBF", 0, "D/DATEN/VBASISAD"},
        {"X\\Y\\VBASISAD.DBF", 1, "D/DATEN/VBASISAD"}, {"D/DATEN/VBASISAD.DBF", 7, "D/DATEN/VBASISNK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(standard_alias_map(d, c.chosen).at(c.pair).second, c.path);
    }
}

TEST(ReportAliases, RecordPrintByGroup) {
    EXPECT_EQ(record_report_file("D", "V"), "D/REPORT/stdrep20.rp1");
    EXPECT_EQ(record_report_file("D", "L"), "D/REPORT/stdrep11.rp1");
    // Unlike the standard map, the path keeps its .DBF ending here.
    EXPECT_EQ(record_alias_map("D", "V", "VBASISAV.DBF"),
              (AliasPairs{{"VBASISAV", "D/DATEN/VBASISAV.DBF"}, {"ART_REF", "D/ART_REF.DBF"}, {"VBASISNK", "D/DATEN/VBASISNK"}}));
    // Group F gets no VBASISNK pair. The alias stays VBASISAV although the file is FBASISAV, so a
    // report can use one alias for both groups.
    EXPECT_EQ(record_alias_map("D", "F", "FBASISAV.DBF"),
              (AliasPairs{{"VBASISAV", "D/DATEN/FBASISAV.DBF"}, {"ART_REF", "D/ART_REF.DBF"}}));
    // The blank before Recno() belongs to the filter text; the log of the record print shows it
    // too.
    EXPECT_EQ(record_filter(3), " Recno() = 3");
    EXPECT_EQ(record_filter(1234), " Recno() = 1234");
}

TEST(ReportAliases, FileInFolderIgnoresCaseAndSeparators) {
    // Only the case of the folder differs, and that must not matter.
    EXPECT_TRUE(file_in_folder("/d/DATEN", "/d/Daten/VBASISAV.DBF"));
    EXPECT_TRUE(file_in_folder("/d/DATEN", "\\d\\daten\\x.dbf"));
    // The folder has to match as a whole, and the file has to lie directly in it: a neighbouring
    // folder and a subfolder are both refused.
    EXPECT_FALSE(file_in_folder("/d/DATEN", "/d2/VBASISAV.DBF"));
    EXPECT_FALSE(file_in_folder("/d/DATEN", "/d/DATEN/sub/VBASISAV.DBF"));
}

// Presses a radio button or push button of a dialog by its name.
void press(DIALOGWINDOW& d, const char* name) {
    // A failed ASSERT returns from this helper only, not from the test that called it. The failure
    // is still recorded, but the caller goes on with its next step.
    CONTROL* c = d.control_by_name(name);
    ASSERT_NE(c, nullptr) << name;
    auto* b = qobject_cast<QAbstractButton*>(c->HANDLE());
    ASSERT_NE(b, nullptr) << name;
    // click() goes through the button's own signal, so the dialog reacts as it does to a user's
    // press.
    b->click();
}

class ReportDialogs : public ::testing::Test {
protected:
    void SetUp() override { register_program_classes(); }
    // The hook is shared by all dialogs of the process. Left in place, it would answer the dialogs
    // of the next test.
    void TearDown() override { DIALOGWINDOW::set_modal_hook(nullptr); }
    // Runs the chooser with the buttons pressed in turn, then the closing step.
    Usual choose(std::vector<const char*> presses) {
        // The list is captured by value, so the hook does not depend on the parameter of choose.
        DIALOGWINDOW::set_modal_hook([presses](DIALOGWINDOW& d) {
            for (const char* p : presses) press(d, p);
            // PSHOK and PSHABBRECHEN close the dialog themselves. If neither was pressed it is
            // still open, and ending it here plays the part of closing it by its frame.
            if (d.is_open()) d.ENDDIALOG(0);
        });
        auto dlg = std::make_shared<DLGSTANDREPO>(nullptr);
        dlg->SHOW();
        // The result is taken before DESTROY, while the dialog still exists.
        Usual out = dlg->CREPORT();
        dlg->DESTROY();
        return out;
    }
};

TEST_F(ReportDialogs, ChooserButtonsNamesAndCaptions) {
    auto dlg = std::make_shared<DLGSTANDREPO>(nullptr);
    EXPECT_EQ(dlg->CAPTION(), "Auswahl Standardreport");
    // The control ids do not follow the numbers in the names: RDBSTAND1 has 107, while RDBSTAND15
    // has 100. Both are therefore checked for each row.
    const struct {
        unsigned id;
        const char* name;
        const char* caption;
    } rows[] = {{107, "RDBSTAND1", "Ort - Beobachtungsort (Art nach Sytematik)"},
                {110, "RDBSTAND4", "Quadrant ( Art nach Systematik)"},
                {100, "RDBSTAND15", "TEB - Erfassungsbogen MTB-Quadrant (vorkommende Arten)"},
                {103, "RDBSTAND18", "Fundortliste  nach Arten geordnet (kleine Schrift)"},
                {106, "RDBSTAND21", "Literaturreferenzliste"}};
    for (const auto& r : rows) {
        CONTROL* c = dlg->control_by_name(r.name);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->CONTROLID(), r.id) << r.name;
        EXPECT_EQ(c->CAPTION(), r.caption);
    }
    // No report is preselected, so OK without a press yields no value.
    for (int i = 0; i < DLGSTANDREPO::kButtons; ++i) EXPECT_FALSE(dlg->button(i)->PRESSED()) << i;
    // The last two share the bottom line.
    EXPECT_EQ(dlg->button(18)->HANDLE()->y(), dlg->button(19)->HANDLE()->y());
    EXPECT_LT(dlg->button(17)->HANDLE()->y(), dlg->button(18)->HANDLE()->y());
    EXPECT_TRUE(dlg->CREPORT().is_nil());
    dlg->DESTROY();
}

TEST_F(ReportDialogs, ChooserTakesThePressedButtonsReport) {
    struct Case {
        std::vector<const char*> presses;
        const char* report;  // nullptr: no value
    };
    // The report number does not always follow the button: RDBSTAND12 gives STDREP12, but
    // RDBSTAND20 gives STDREP21 and RDBSTAND21 gives STDREP22. Cancelling drops a choice already
    // made.
    const Case cases[] = {
        {{"RDBSTAND1", "PSHOK"}, "STDREP01.RP1"},
        {{"RDBSTAND12", "PSHOK"}, "STDREP12.RP1"},
        {{"RDBSTAND20", "PSHOK"}, "STDREP21.RP1"},
        {{"RDBSTAND21", "PSHOK"}, "STDREP22.RP1"},
        {{"RDBSTAND2", "RDBSTAND9", "PSHOK"}, "STDREP09.RP1"},  // a press releases the other
        {{"PSHOK"}, nullptr},
        {{"RDBSTAND4", "PSHABBRECHEN"}, nullptr},
        {{"RDBSTAND4"}, nullptr},  // closed by its frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses.front());
        const Usual r = choose(c.presses);
        // The "(nil)" text turns a missing value into a readable mismatch instead of asking a nil
        // for its string.
        if (c.report) EXPECT_EQ(r.is_string() ? r.str() : "(nil)", c.report);
        else EXPECT_TRUE(r.is_nil());
    }
}

TEST_F(ReportDialogs, HeadingDialog) {
    struct Case {
        const char* typed;
        const char* button;  // nullptr: closed by its frame
        const char* heading; // nullptr: no value
    };
    // An empty heading confirmed with OK is a value, the empty string. Cancelling or closing the
    // dialog gives nil even when text was typed, and the report commands pass this difference on.
    const Case cases[] = {{"Kartierung 2024", "PSHOK", "Kartierung 2024"},
                          {"", "PSHOK", ""},
                          {"Kartierung", "PSHABBRECHEN", nullptr},
                          {"Kartierung", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The reference to c holds because SHOW runs the hook within the same pass of the loop.
        DIALOGWINDOW::set_modal_hook([&c](DIALOGWINDOW& d) {
            auto* e = dynamic_cast<SINGLELINEEDIT*>(d.control_by_name("SLEUEBER"));
            ASSERT_NE(e, nullptr);
            e->edit()->setText(QString::fromUtf8(c.typed));
            if (c.button) press(d, c.button);
            if (d.is_open()) d.ENDDIALOG(0);
        });
        auto dlg = std::make_shared<DLGKOPFREPO>(nullptr);
        // The literal is split after \xDC because the letters b and e are hex digits and would
        // otherwise be read as part of the escape.
        EXPECT_EQ(dlg->CAPTION(), "Report - \xDC" "berschrift");
        EXPECT_EQ(dlg->control_by_name("TXTUEBER")->CAPTION(), "\xDC" "berschrift:");
        EXPECT_TRUE(dlg->HANDLE()->font().bold());
        dlg->SHOW();
        if (c.heading) EXPECT_EQ(dlg->CUEBER().is_string() ? dlg->CUEBER().str() : "(nil)", c.heading);
        else EXPECT_TRUE(dlg->CUEBER().is_nil());
        dlg->DESTROY();
    }
}

// A stand-in for the shell, a subclass by name: its group letter and open
// entry form, and the commands attached to SHLWINDOW.
class TestShell : public SHELLWINDOW {
public:
    // Must be the name given to define_class in SetUp, where the accesses of this class are
    // attached.
    const char* class_name() const override { return "REPORTTESTSHELL"; }
    std::string group = "V";
    // Nil as long as no entry form is open; the record print then has nothing to do.
    ObjectPtr form;
};
// A stand-in for the entry form and its find-record server.
class TestForm : public Object {
public:
    const char* class_name() const override { return "REPORTTESTFORM"; }
    std::string file;
    long recno = 0;
};

const char* const kReport = kvtest::kReportFile;

// Runs the commands on the demo data with the message boxes, file dialogs and modal dialogs
// answered by hooks. What a command did is read from the report log, the recorded requests and the
// state of ART_REF.DBF.
class ReportCommands : public kvtest::DemoSuite {
protected:
    void SetUp() override {
        kvtest::DemoSuite::SetUp();
        register_program_classes();
        define_class("REPORTTESTSHELL", "SHLWINDOW")
            .access<TestShell>("CARTGRU", [](TestShell& s, const Array&) { return Usual(s.group); })
            .access<TestShell>("OARTNEU", [](TestShell& s, const Array&) { return Usual(s.form); });
        // The form returns itself as its SERVER, so FILE and RECNO are found on one object
        // whichever of the two a command asks.
        define_class("REPORTTESTFORM")
            .access<TestForm>("FILE", [](TestForm& f, const Array&) { return Usual(f.file); })
            .access<TestForm>("SERVER", [](TestForm& f, const Array&) { return Usual(f.shared_from_this()); })
            .access<TestForm>("RECNO", [](TestForm& f, const Array&) { return Usual(static_cast<double>(f.recno)); });
        SETGLOBAL("DATENPATH", Usual(data().string()));
        // Read after DATENPATH is set, so that d has the same spelling as the paths in the log.
        d = report_data_dir();
        fs::create_directories(data() / "REPORT");
        // The names are written in the case the commands use, which matters on a file system that
        // tells stdrep20 from STDREP20.
        for (const char* name : {"STDREP04.RP1", "STDREP21.RP1", "stdrep20.rp1", "stdrep11.rp1", "MEIN.RPT"})
            kvtest::write_file(data() / "REPORT" / name, kReport);
        setenv("KORVAN_REPORTLOG", (tmp / "report.log").c_str(), 1);
        setenv("KORVAN_PRINTPDF", (tmp / "out.pdf").c_str(), 1);
        // Boxes are noted as "caption|text" and get the default reply of their style, so no test
        // waits for a user.
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return default_reply(r.style);
        });
        // Hands out the prepared answers one by one, in the order the files are asked for. Once
        // they are used up, the empty string stands for a cancelled dialog.
        set_file_answerer([this](const FileRequest& r) {
            files.push_back(r);
            if (answers.empty()) return std::string();
            std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        shell = std::make_shared<TestShell>();
        // ART_REF.DBF differs from the group's list before the command.
        kvtest::write_file(data() / "ART_REF.DBF", "old");
    }
    // The hooks capture this fixture, and the environment belongs to the whole process, so both
    // are reset before the fixture goes away.
    void TearDown() override {
        DIALOGWINDOW::set_modal_hook(nullptr);
        set_box_answerer(nullptr);
        set_file_answerer(nullptr);
        unsetenv("KORVAN_REPORTLOG");
        unsetenv("KORVAN_PRINTPDF");
        shell->DESTROY();
    }
    // Answers the chooser and the heading dialog.
    void answer_dialogs(const char* report_button, const char* heading_button, const char* heading = "") {
        DIALOGWINDOW::set_modal_hook([=, this](DIALOGWINDOW& dlg) {
            // Counted before anything is pressed, so a test can tell whether the heading dialog
            // came after the chooser.
            ++dialogs;
            if (std::string(dlg.class_name()) == "DLGSTANDREPO") {
                // A null report_button confirms the chooser with nothing chosen.
                if (report_button) press(dlg, report_button);
                press(dlg, "PSHOK");
            } else if (std::string(dlg.class_name()) == "DLGKOPFREPO") {
                dynamic_cast<SINGLELINEEDIT*>(dlg.control_by_name("SLEUEBER"))->edit()->setText(QString::fromUtf8(heading));
                press(dlg, heading_button);
            }
            if (dlg.is_open()) dlg.ENDDIALOG(0);
        });
    }
    // Reads as an empty text while no report has run; several tests rely on this to show that a
    // command stopped early.
    std::string log() { return kvtest::read_file(tmp / "report.log"); }
    // Compares the bytes with the list of group V. SetUp wrote "old" to ART_REF.DBF, so equality
    // shows that the command copied the list.
    bool art_ref_is_group_list() {
        return kvtest::read_file(data() / "ART_REF.DBF") == kvtest::read_file(data() / "ART_REFV.DBF");
    }

    kvtest::TempDir tmp;
    std::string d;
    std::shared_ptr<TestShell> shell;
    std::vector<std::string> boxes;
    std::vector<FileRequest> files;
    std::vector<std::string> answers;
    int dialogs = 0;
};

TEST_F(ReportCommands, StandardReportHandsTheMapVariablesAndPreview) {
    answers = {d + "/DATEN/VBASISAV.DBF"};
    answer_dialogs("RDBSTAND4", "PSHOK", "Kartierung 2024");
    send(*shell, "REPORTSTANDARD");
    const std::string want = kvtest::standard_report_block(d);
    // Only the beginning is compared, because further lines may follow the block.
    EXPECT_EQ(log().substr(0, want.size()), want) << log();
    EXPECT_TRUE(art_ref_is_group_list());
    // boxes.front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(files.size(), 1u);
    // Five wildcards stand between the group letter and the ending: VBASISAV is V, BASIS and AV.
    EXPECT_EQ(files[0].initial, d + "/Daten/V?????AV.DBF");
    // The folder as it is on disk.
    EXPECT_EQ(files[0].folder, data() / "DATEN");
    ASSERT_EQ(files[0].filters.size(), 4u);
    const char* const patterns[] = {"V?????AV.DBF", "V?????AD.DBF", "V?????LI.DBF", "*.DBF"};
    const char* const captions[] = {"AV-Dateien", "Adress-Dateien", "Literatur-Dateien", "alle DBF-Dateien"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(files[0].filters[i].pattern, patterns[i]);
        EXPECT_EQ(files[0].filters[i].caption, captions[i]);
    }
    EXPECT_EQ(files[0].filter_index, 1);
    EXPECT_FALSE(files[0].save);
}

TEST_F(ReportCommands, HeadingCancelledOrEmpty) {
    struct Case {
        const char* button;
        const char* line;
    };
    // Cancelling the heading does not stop the report: it runs with the variable set to nil, while
    // an empty heading is passed on as an empty string.
    for (const Case& c : {Case{"PSHABBRECHEN", "var Ueberschrift nil\n"}, Case{"PSHOK", "var Ueberschrift \"\"\n"}}) {
        SCOPED_TRACE(c.button);
        // Without this, a line left by the first pass could satisfy the search of the second.
        fs::remove(tmp / "report.log");
        answers = {d + "/DATEN/VBASISAV.DBF"};
        answer_dialogs("RDBSTAND20", c.button);
        send(*shell, "REPORTSTANDARD");
        EXPECT_NE(log().find("report " + d + "/REPORT/STDREP21.RP1\n"), std::string::npos) << log();
        EXPECT_NE(log().find(c.line), std::string::npos) << log();
    }
}

TEST_F(ReportCommands, NothingChosenEndsAfterTheSpeciesListCopy) {
    // The answer is ready but must not be asked for; files stays empty because the command ends
    // before the file dialog.
    answers = {d + "/DATEN/VBASISAV.DBF"};
    answer_dialogs(nullptr, "PSHOK");
    send(*shell, "REPORTSTANDARD");
    EXPECT_EQ(dialogs, 1);  // no heading dialog
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(art_ref_is_group_list());
}

TEST_F(ReportCommands, DataFileOutsideDatenIsRefused) {
    // The file name alone would do; only its folder is wrong.
    answers = {(tmp / "VBASISAV.DBF").string()};
    answer_dialogs("RDBSTAND4", "PSHOK");
    send(*shell, "REPORTSTANDARD");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Report|Reports k\xF6nnen nur f\xFCr Dateien im Verzeichnis DATEN gedruckt werden.");
    EXPECT_EQ(log(), "");
    // Only the chooser ran: the folder is checked before the heading is asked for.
    EXPECT_EQ(dialogs, 1);
}

TEST_F(ReportCommands, UserReportAsksForTheReportFirst) {
    // The first answer goes to the report file, the second to the data file, in the order in which
    // the command asks.
    answers = {d + "/REPORT/MEIN.RPT", d + "/DATEN/VBASISAV.DBF"};
    answer_dialogs(nullptr, "PSHOK", "Frei");
    send(*shell, "REPORTFREI");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].initial, d + "/REPORT/*.RPT");
    EXPECT_EQ(files[1].initial, d + "/Daten/V?????AV.DBF");
    // rfind with position 0 looks at the start only, so the report line must be the first in the
    // log.
    EXPECT_EQ(log().rfind("report " + d + "/REPORT/MEIN.RPT\n", 0), 0u) << log();
    EXPECT_NE(log().find("var Ueberschrift \"Frei\"\n"), std::string::npos) << log();
    EXPECT_TRUE(art_ref_is_group_list());
}

TEST_F(ReportCommands, RecordPrintOfTheOpenEntryForm) {
    // Without an open entry form the command does nothing.
    send(*shell, "DATENSATZDRUCK");
    EXPECT_EQ(log(), "");
    auto form = std::make_shared<TestForm>();
    form->file = "VBASISAV.DBF";
    form->recno = 3;
    shell->form = form;
    send(*shell, "DATENSATZDRUCK");
    // Record 3 appears both as the start record and in the filter, and one page is the result. The
    // preview title names the data file without its ending.
    const std::string want = "report " + d + "/REPORT/stdrep20.rp1\n"
                             "alias VBASISAV " + d + "/DATEN/VBASISAV.DBF\n"
                             "alias ART_REF " + d + "/ART_REF.DBF\n"
                             "alias VBASISNK " + d + "/DATEN/VBASISNK\n"
                             "startrec 3\n"
                             "filter \" Recno() = 3\"\n"
                             "preview \"ReportPro Test Utility\" \"PRINT.PRN\" \"Korvan 2.0 Report: VBASISAV\" "
                             "\"Bitte Warten...Report wird gedruckt!\" TRUE\n"
                             "pages 1\n";
    EXPECT_EQ(log().substr(0, want.size()), want) << log();
    EXPECT_FALSE(art_ref_is_group_list());  // the species list is not copied
    // The next comparison looks at the start of the log, so the first run must be gone.
    fs::remove(tmp / "report.log");
    // In group L the report is stdrep11 and the VBASISNK alias is missing, so startrec follows
    // ART_REF directly.
    shell->group = "L";
    form->file = "LBASISAV.DBF";
    form->recno = 1;
    send(*shell, "DATENSATZDRUCK");
    EXPECT_EQ(log().rfind("report " + d + "/REPORT/stdrep11.rp1\nalias VBASISAV " + d + "/DATEN/LBASISAV.DBF\nalias ART_REF " +
                              d + "/ART_REF.DBF\nstartrec 1\n", 0), 0u) << log();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ReportCommands, TabAliasIsTheFirstSource) {
    auto r = std::make_shared<MYRPREPORT>(shell, d + "/REPORT/STDREP04.RP1");
    EXPECT_EQ(r->TABALIAS(), "VBASISAV");
    r->CLOSE();
    // A report without sources has no first alias, and TABALIAS then answers "Abbruch".
    kvtest::write_file(tmp / "none.RP1", R"J({"format": "korvan-report", "version": 1, "bands": {}})J");
    auto empty = std::make_shared<MYRPREPORT>(shell, (tmp / "none.RP1").string());
    EXPECT_EQ(empty->TABALIAS(), "Abbruch");
}

} // namespace
