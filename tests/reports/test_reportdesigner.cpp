// The designer's data sources, the three designer commands run in process
// and the wizard's list report on the demo data.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <filesystem>
#include <functional>

#include "core/globals.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/report/reportpages.h"
#include "platform/report/rpdesigner.h"
#include "platform/report/rpreport.h"
#include "platform/report/rptclass.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "reports/reportcommands.h"
#include "reports/reportsources.h"
#include "shell/programclasses.h"
#include "support/demosuite.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// The spelling of db_Sperr.dbf is deliberate for the expected rows: its path keeps the case given
// here, while its alias is in capitals.
const std::vector<std::string> kRefList = {"DB_VERH.DBF", "DB_ANZSP.DBF", "BIOTOPE.DBF", "DB_ORTRE.DBF",
                                           "DB_QUELL.DBF", "DB_NACHW.DBF", "DB_SCHUG.DBF", "db_Sperr.dbf"};

// The thirteen rows each group gets, as "alias path". Their order is not that of kRefList: the
// comparisons take the whole list, so a row moved here makes them fail.
std::vector<std::string> fixed_rows(const std::string& d) {
    return {"ART_REF " + d + "/ART_REF.DBF",   "BIOTOPE " + d + "/BIOTOPE.DBF",   "DB_ANZSP " + d + "/DB_ANZSP.DBF",
            "DB_NACHW " + d + "/DB_NACHW.DBF", "DB_QUELL " + d + "/DB_QUELL.DBF", "DB_SCHUG " + d + "/DB_SCHUG.DBF",
            "DB_VERH " + d + "/DB_VERH.DBF",   "DB_GEMEI " + d + "/DB_GEMEI.DBF", "DB_ORTRE " + d + "/DB_ORTRE.DBF",
            "DB_KREIS " + d + "/DB_KREIS.DBF", "DB_SPERR " + d + "/db_Sperr.dbf", "DB_LITER " + d + "/DB_LITER.DBF",
            "DB_ADRES " + d + "/DB_ADRES.DBF"};
}

// Joins alias and path into one text, so that one comparison covers content and order and a
// failure prints readable rows.
std::vector<std::string> rows_of(const std::vector<ReportSource>& s) {
    std::vector<std::string> out;
    for (const ReportSource& r : s) out.push_back(r.alias + " " + r.path);
    return out;
}

TEST(ReportSources, TheGroupsTablesInNameOrderThenTheFixedRows) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp.path() / "Daten");
    // Only four of these belong to the list. LBASISAV is of another group, VLANGNAMAV has a stem
    // of ten letters, and the .CDX and .TXT files are no tables.
    for (const char* f : {"VBASISNK.DBF", "VBASISAV.DBF", "vbasisli.dbf", "VBASISAD.DBF", "VLANGNAMAV.DBF",
                          "LBASISAV.DBF", "VBASISAV.CDX", "V.TXT"})
        kvtest::write_file(tmp.path() / "Daten" / f, "x");
    const std::string d = tmp.str();
    // vbasisli.dbf comes last because a small v sorts after a capital V; without regard to case it
    // would stand before VBASISNK. The alias is put in capitals, while the path keeps the name as
    // it is on disk.
    std::vector<std::string> want = {"VBASISAD.DBF " + d + "/Daten/VBASISAD.DBF", "VBASISAV.DBF " + d + "/Daten/VBASISAV.DBF",
                                     "VBASISNK.DBF " + d + "/Daten/VBASISNK.DBF", "VBASISLI.DBF " + d + "/Daten/vbasisli.dbf"};
    for (const std::string& f : fixed_rows(d)) want.push_back(f);
    EXPECT_EQ(rows_of(report_sources(d, "V", kRefList)), want);
    // No set of the group: the thirteen fixed rows only; a set made later is listed by the next call.
    EXPECT_EQ(rows_of(report_sources(d, "F", kRefList)), fixed_rows(d));
    // The stem FNEU_AV has only seven letters and is still taken, so the middle part may be
    // shorter than the five letters of BASIS.
    kvtest::write_file(tmp.path() / "Daten" / "FNEU_AV.DBF", "x");
    const auto again = report_sources(d, "F", kRefList);
    // One table of the group and the thirteen fixed rows. The size is asserted first because the
    // next line reads the first entry.
    ASSERT_EQ(again.size(), 14u);
    EXPECT_EQ(again[0].alias, "FNEU_AV.DBF");
}

TEST(ReportSources, InitRddDbsFillsTheOneListFromTheGlobals) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp.path() / "Daten");
    kvtest::write_file(tmp.path() / "Daten" / "LBASISAV.DBF", "x");
    // REFLIST is handed over as an array of file names and DATENPATH as a text; INITRDDDBS takes
    // nothing but the group letter as argument.
    Array reflist;
    for (const std::string& r : kRefList) reflist.emplace_back(Usual(r));
    SETGLOBAL("REFLIST", Usual(reflist));
    SETGLOBAL("DATENPATH", Usual(tmp.str()));
    // Called twice on purpose: the second call must replace the rows, not add to them. Otherwise
    // the list would hold 28 rows instead of 14.
    INITRDDDBS("L");
    INITRDDDBS("L");
    const Array& list = report_data_sources();
    ASSERT_EQ(list.size(), 14u);
    // Each row has four entries: path, alias, driver name and a logical value. The designer tests
    // below build their own rows in the same shape.
    for (const Usual& row : list) {
        ASSERT_EQ(row.array()->size(), 4u);
        EXPECT_EQ((*row.array())[2].str(), "DBFCDX");
        EXPECT_TRUE((*row.array())[3].is_logic());
        EXPECT_FALSE((*row.array())[3].logic());
    }
    EXPECT_EQ((*list[0].array())[1].str(), "LBASISAV.DBF");
    // Row 0 is the group's table, so the fixed rows start at 1, and db_Sperr.dbf, the eleventh of
    // them, is at 11.
    EXPECT_EQ((*list[11].array())[0].str(), report_data_dir() + "/db_Sperr.dbf");
}

TEST(ReportLanguage, EmptyNameChangesNothing) {
    SETRPLANGDLL("RP2GER32.DLL");
    // The empty name must leave the library set just before in force.
    SETRPLANGDLL("");
    EXPECT_EQ(report_language_library(), "RP2GER32.DLL");
    EXPECT_EQ(report_export_language_library(), "");
}

// A stand-in for the shell with its group letter.
class DesignShell : public SHELLWINDOW {
public:
    // Must be the name used in define_class below, which attaches CARTGRU to this class.
    const char* class_name() const override { return "DESIGNTESTSHELL"; }
    std::string group = "V";
};

// Takes a WINDOW, because it is used both on the wizard's dialog and on the designer's window. A
// failed ASSERT leaves this helper only, and the caller goes on.
void press(WINDOW& w, const char* name) {
    CONTROL* c = w.control_by_name(name);
    ASSERT_NE(c, nullptr) << name;
    auto* b = qobject_cast<QAbstractButton*>(c->HANDLE());
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Returns null when the control is missing or is no list box.
LISTBOX* list(WINDOW& w, const char* name) { return dynamic_cast<LISTBOX*>(w.control_by_name(name)); }

long item_of(LISTBOX* l, const std::string& text) {
    // Items count from 1, which leaves 0 free for "not found". A null list also ends here with 0.
    for (long i = 1; l && i <= l->ITEMCOUNT(); ++i)
        if (l->GETITEM(i) == text) return i;
    return 0;
}

// The wizard on the bird set with DATUM and ART, sorted by the field given ("" for none), finished.
void fill_wizard(DIALOGWINDOW& dlg, const std::string& sort_field) {
    LISTBOX* tables = list(dlg, "LBTABELLE");
    tables->CURRENTITEMNO(item_of(tables, "VBASISAV.DBF"));
    // The choice of the table is set from code, so the selection event is handed to the dialog
    // explicitly. It names the list as its control. This comes before the fields of that table are
    // looked up.
    CONTROLEVENT e(EVENT(WM_COMMAND, 0, 0, &dlg));
    e.control = tables;
    dlg.LISTBOXSELECT(e);
    LISTBOX* fields = list(dlg, "LBFELDER");
    // One press takes over one field, so the order here is the order of the columns: DATUM, then
    // ART.
    for (const char* f : {"DATUM", "ART"}) {
        fields->CURRENTITEMNO(item_of(fields, f));
        press(dlg, "PSHHINZU");
    }
    auto* sort = dynamic_cast<COMBOBOX*>(dlg.control_by_name("CBSORT"));
    // If no entry equals sort_field, the box keeps the entry it had.
    for (long i = 1; sort && i <= sort->ITEMCOUNT(); ++i)
        if (sort->GETITEM(i) == sort_field) sort->CURRENTITEMNO(i);
    press(dlg, "PSHFERTIG");
}

// Runs the designer commands on the demo data with boxes and file dialogs answered by hooks. The
// windows a command opens are found again through the shell that owns them.
class ReportDesigner : public kvtest::DemoSuite {
protected:
    void SetUp() override {
        kvtest::DemoSuite::SetUp();
        register_program_classes();
        define_class("DESIGNTESTSHELL", "SHLWINDOW").access<DesignShell>("CARTGRU", [](DesignShell& s, const Array&) {
            return Usual(s.group);
        });
        SETGLOBAL("DATENPATH", Usual(data().string()));
        // The commands draw their tables from REFLIST and DATENPATH, so both are set before a test
        // sends anything.
        Array reflist;
        for (const std::string& r : kRefList) reflist.emplace_back(Usual(r));
        SETGLOBAL("REFLIST", Usual(reflist));
        d = report_data_dir();
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return default_reply(r.style);
        });
        // Answers are used up in order; after the last one the empty string stands for a cancelled
        // file dialog.
        set_file_answerer([this](const FileRequest&) {
            if (answers.empty()) return std::string();
            std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        shell = std::make_shared<DesignShell>();
    }
    void TearDown() override {
        DIALOGWINDOW::set_modal_hook(nullptr);
        set_box_answerer(nullptr);
        set_file_answerer(nullptr);
        // The open designers are closed before the shell is destroyed, because designers() finds
        // them as children of the shell's window.
        for (const auto& w : designers()) w->ENDWINDOW();
        shell->DESTROY();
    }
    // The designers open as the shell's children (windows closed meanwhile are gone first).
    std::vector<std::shared_ptr<RPDESIGNER>> designers() {
        // A window closed with deferred deletion stays among the children until that event is
        // delivered. No event loop runs here, so it is delivered by hand; without it a closed
        // designer could still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::shared_ptr<RPDESIGNER>> out;
        // findChildren goes down through all levels, so several widgets may lead to the same
        // designer; the search in out keeps it from being listed twice. A shell without a window
        // gives an empty list.
        for (QWidget* w : shell->HANDLE() ? shell->HANDLE()->findChildren<QWidget*>() : QList<QWidget*>())
            if (auto* d = dynamic_cast<RPDESIGNER*>(WINDOW::from_widget(w)))
                if (auto p = std::dynamic_pointer_cast<RPDESIGNER>(d->weak_from_this().lock());
                    p && p->is_open() && std::find(out.begin(), out.end(), p) == out.end())
                    out.push_back(p);
        return out;
    }
    std::string variable(const RPDESIGNER& r, const std::string& name) {
        for (const auto& v : r.definition().variables)
            if (v.name == name) return v.value.str();
        // Tells a variable that does not exist from one that is empty.
        return "<none>";
    }

    std::string d;
    std::shared_ptr<DesignShell> shell;
    std::vector<std::string> boxes;
    std::vector<std::string> answers;
    kvtest::TempDir tmp;
};

TEST_F(ReportDesigner, NewReportOffersTheGroupsTablesAndNamesNoFile) {
    // Set before the command is sent, since the group letter decides which tables are offered.
    shell->group = "F";
    send(*shell, "NEWREPORT");
    auto open = designers();
    ASSERT_EQ(open.size(), 1u);
    std::vector<std::string> want;
    for (const auto& r : report_sources(d, "F", kRefList)) want.push_back(r.alias);
    EXPECT_EQ(open[0]->offered_aliases(), want);
    // With no data file behind the report, both the access and the variable hold "Abbruch".
    EXPECT_EQ(open[0]->DATEINAME(), "Abbruch");
    EXPECT_EQ(variable(*open[0], "Dateiname"), "Abbruch");
}

// A report not saved yet is proposed among the others, and overwriting one is asked.
TEST_F(ReportDesigner, SaveAsOfANewReportStartsInTheReportFolder) {
    send(*shell, "NEWREPORT");
    auto open = designers();
    ASSERT_EQ(open.size(), 1u);
    // The default directory belongs to the whole process. It is put back right after the button
    // and before the assertions, because a failed ASSERT would leave the test and skip it.
    const std::string saved = runtime().default_dir;
    runtime().default_dir = program_path(data());
    std::vector<FileRequest> asked;
    // Replaces the answerer of the fixture to keep the full request. The empty answer cancels, so
    // nothing is saved.
    set_file_answerer([&](const FileRequest& r) {
        asked.push_back(r);
        return std::string();
    });
    open[0]->PSHSPEICHERNUNTER();
    runtime().default_dir = saved;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Speichern unter");
    EXPECT_EQ(asked[0].folder, data() / "REPORT");
    EXPECT_TRUE(asked[0].save);
}

TEST_F(ReportDesigner, OpenReportCancelledOrNotAReport) {
    // An empty answer is a cancelled dialog, which must open no designer and show no box; the
    // count of one box further down includes this run.
    answers = {""};
    send(*shell, "OPENREPORT");
    EXPECT_TRUE(designers().empty());
    const fs::path junk = tmp.path() / "y.RPT";
    // The length is given because the text begins with a zero byte; without it the string would
    // end at once and the file would be empty.
    kvtest::write_file(junk, std::string("\x00\x01\x02junk", 7));
    answers = {junk.string()};
    send(*shell, "OPENREPORT");
    EXPECT_TRUE(designers().empty());
    ASSERT_EQ(boxes.size(), 1u);
    // The box has to name the file that could not be read.
    EXPECT_NE(boxes[0].find(junk.string()), std::string::npos) << boxes[0];
}

TEST_F(ReportDesigner, WizardBuildsAListReportThatSavesAndRuns) {
    // Cancelled: no designer.
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& dlg) { press(dlg, "PSHABBRECHEN"); });
    send(*shell, "REPORTASSI");
    EXPECT_TRUE(designers().empty());

    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& dlg) { fill_wizard(dlg, ""); });
    send(*shell, "REPORTASSI");
    auto open = designers();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->DATEINAME(), "VBASISAV.DBF");
    EXPECT_EQ(variable(*open[0], "Dateiname"), "VBASISAV.DBF");
    const std::string file = (tmp.path() / "x.RPT").string();
    ASSERT_TRUE(open[0]->save_to(file));

    // The report knows its table by the alias the wizard gave it, the file name with its ending.
    // This row ties that alias to the real path.
    Array aliases{Usual(Array{Usual("VBASISAV.DBF"), Usual(d + "/DATEN/VBASISAV.DBF")})};
    auto r = std::make_shared<RPREPORT>(nullptr, file, Usual(), Usual(aliases));
    ASSERT_TRUE(r->ISVALID()) << (boxes.empty() ? "" : boxes[0]);
    long details = 0;
    bool two = true;
    ASSERT_TRUE(r->walk([&](const report::BandOut& b) {
        if (b.kind != report::BandKind::Detail) return;
        ++details;
        // One detail with another number of texts is enough to turn this false for good. Two are
        // expected, for DATUM and ART.
        two = two && b.texts.size() == 2;
    }));
    r->CLOSE();
    // Needed beside the next check, which would also hold for a walk without any detail band.
    EXPECT_GT(details, 0);
    EXPECT_TRUE(two);
}

// The wizard's list over the bird set sorted by DATUM, a text that holds a
// date: in date order, the heading and the table above the column headings
// on page 1, "Seite 1 von N" in the footer.
TEST_F(ReportDesigner, WizardReportSortsATextDateByItsDateUnderTitleAndHeading) {
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& dlg) { fill_wizard(dlg, "DATUM"); });
    send(*shell, "REPORTASSI");
    auto open = designers();
    ASSERT_EQ(open.size(), 1u);
    const std::string file = (tmp.path() / "datum.RPT").string();
    ASSERT_TRUE(open[0]->save_to(file));

    Array aliases{Usual(Array{Usual("VBASISAV.DBF"), Usual(d + "/DATEN/VBASISAV.DBF")})};
    RPREPORT r(nullptr, file, Usual(), Usual(aliases));
    ASSERT_TRUE(r.ISVALID()) << (boxes.empty() ? "" : boxes[0]);
    // Set before the layout, which turns the variable into the heading text looked for below.
    r.SETVARIABLEVALUE("Ueberschrift", Usual(std::string("Kartierung 2024")));
    report::ReportPages pages;
    ASSERT_TRUE(report::lay_out(r, pages));
    r.CLOSE();
    ASSERT_FALSE(pages.pages.empty());
    // Gives the height of the first item with exactly this text on page 1, or -1 if there is none.
    // Larger values lie further down.
    auto y_of = [&](const std::string& text) {
        for (const auto& it : pages.pages[0].items)
            if (it.text == text) return it.y;
        return -1.0;
    };
    // Rules out the -1 of a missing heading. Each of the next comparisons then needs a larger
    // value than the one before, so a missing text breaks the chain at its place.
    EXPECT_GE(y_of("Kartierung 2024"), 0);
    EXPECT_LT(y_of("Kartierung 2024"), y_of("VBASISAV.DBF"));
    EXPECT_LT(y_of("VBASISAV.DBF"), y_of("DATUM"));
    EXPECT_LT(y_of("DATUM"), y_of("02.05.2019"));
    // The footer holds the total number of pages, so the expected text can be built only after the
    // layout is done.
    const std::string pages_text = "Seite 1 von " + std::to_string(pages.pages.size());
    EXPECT_GT(y_of(pages_text), y_of("02.05.2019")) << pages_text;
    // Every date of the list in its order.
    std::vector<Date> dates;
    for (const auto& page : pages.pages)
        for (const auto& it : page.items)
            if (it.text.size() == 10 && it.text[2] == '.' && it.text[5] == '.') dates.push_back(CTOD(it.text));
    // A short list could be in order by chance, and an empty one always is, so a minimum is asked
    // for first.
    ASSERT_GT(dates.size(), 30u);
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    const auto at = [&](const char* text) { return std::find(dates.begin(), dates.end(), CTOD(text)) - dates.begin(); };
    // As texts, 02.04.2021 would come before 02.05.2019, since the comparison is decided by the
    // month. By date, 2019 comes first, so this pair shows which order was used.
    EXPECT_LT(at("02.05.2019"), at("02.04.2021"));
}

TEST_F(ReportDesigner, EditsRefuseAnUnknownFunctionAndSaveReadsBack) {
    // One source row: path, alias, driver name and a logical value, as INITRDDDBS writes them.
    auto w = std::make_shared<RPDESIGNER>(shell, Array{Usual(Array{Usual(d + "/DATEN/VBASISAV.DBF"), Usual("VBASISAV.DBF"),
                                                                   Usual("DBFCDX"), Usual(false)})});
    w->NEWRPT();
    w->SHOW();
    // The table is taken as source first, because the field expressions below refer to it.
    list(*w, "LBTABELLEN")->CURRENTITEMNO(1);
    press(*w, "PSHQUELLE");
    dynamic_cast<SINGLELINEEDIT*>(w->control_by_name("SLETEXT"))->edit()->setText("GIBTESNICHT(ART)");
    press(*w, "PSHFELD");
    // The unknown function raises one box, and the detail band must stay empty.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(w->definition().detail.objects.size(), 0u);
    dynamic_cast<SINGLELINEEDIT*>(w->control_by_name("SLETEXT"))->edit()->setText("UPPER(ORTSNAME)");
    press(*w, "PSHFELD");
    ASSERT_EQ(w->definition().detail.objects.size(), 1u);
    // Position and size of the new object through its properties.
    w->select_element(item_of(list(*w, "LBAUFBAU"), "    Feld UPPER(ORTSNAME)  (0; 0)"));
    // Numbers are typed with a decimal comma; 12,5 must be stored as 12.5.
    dynamic_cast<SINGLELINEEDIT*>(w->control_by_name("SLEX"))->edit()->setText("12,5");
    press(*w, "PSHUEBERNEHMEN");
    EXPECT_DOUBLE_EQ(w->definition().detail.objects[0].x, 12.5);
    const std::string file = (tmp.path() / "z.RPT").string();
    ASSERT_TRUE(w->save_to(file));
    std::string reason;
    auto back = report::read_report_file(file, &reason);
    ASSERT_TRUE(back) << reason;
    // The definition is compared through its written bytes, so a property that is lost or changed
    // in writing or reading shows up.
    EXPECT_EQ(report::report_bytes(*back), report::report_bytes(w->definition()));
    w->ENDWINDOW();
}

// ---- editing page, relations, totals, lines and boxes

void put(WINDOW& w, const char* name, const std::string& text) {
    auto* e = dynamic_cast<SINGLELINEEDIT*>(w.control_by_name(name));
    ASSERT_NE(e, nullptr) << name;
    // The text is taken as UTF-8.
    e->edit()->setText(QString::fromStdString(text));
}

void choose(WINDOW& w, const char* combo, const std::string& item) {
    auto* c = dynamic_cast<COMBOBOX*>(w.control_by_name(combo));
    ASSERT_NE(c, nullptr) << combo;
    long no = 0;
    // Stops at the first match, and no stays 0 if there is none. The ASSERT below then names the
    // item looked for, and the box is not touched.
    for (long i = 1; i <= c->ITEMCOUNT() && !no; ++i)
        if (c->GETITEM(i) == item) no = i;
    ASSERT_GT(no, 0) << item;
    c->CURRENTITEMNO(no);
}

void tick(WINDOW& w, const char* name, bool on) {
    auto* c = dynamic_cast<CHECKBOX*>(w.control_by_name(name));
    ASSERT_NE(c, nullptr) << name;
    c->CHECKED(on);
}

// The line of the structure list that begins with start (0: none).
long line_of(RPDESIGNER& w, const std::string& start) {
    LISTBOX* l = list(w, "LBAUFBAU");
    // Compares only the beginning of a line, so a test need not know the position or size that
    // follows. The first match wins.
    for (long i = 1; l && i <= l->ITEMCOUNT(); ++i)
        if (l->GETITEM(i).rfind(start, 0) == 0) return i;
    return 0;
}

// Adds a designer with two tables and a walk over the saved report to the fixture above. Hooks,
// globals and closing of the windows come from there.
class ReportEditing : public ReportDesigner {
protected:
    std::shared_ptr<RPDESIGNER> designer() {
        Array rows;
        // The order fixes the item numbers used by the tests: 1 is the table of finds, 2 is
        // DB_VERH.
        for (const auto& [path, alias] : std::vector<std::pair<std::string, std::string>>{
                 {d + "/DATEN/VBASISAV.DBF", "VBASISAV.DBF"}, {d + "/DB_VERH.DBF", "DB_VERH"}})
            rows.emplace_back(Array{Usual(path), Usual(alias), Usual("DBFCDX"), Usual(false)});
        auto w = std::make_shared<RPDESIGNER>(shell, rows);
        w->NEWRPT();
        w->SHOW();
        return w;
    }
    // Walks a saved report over the demo tables: each band as "kind texts...".
    std::vector<std::string> walk(const std::string& file) {
        // Both aliases are mapped, as a report may use the second table through a relation.
        Array aliases{Usual(Array{Usual("VBASISAV.DBF"), Usual(d + "/DATEN/VBASISAV.DBF")}),
                      Usual(Array{Usual("DB_VERH"), Usual(d + "/DB_VERH.DBF")})};
        auto r = std::make_shared<RPREPORT>(nullptr, file, Usual(), Usual(aliases));
        std::vector<std::string> out;
        EXPECT_TRUE(r->ISVALID()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(r->walk([&](const report::BandOut& b) {
            std::string line = report::band_kind_name(b.kind);
            // Table fields are padded with blanks to their width; RTRIM removes them so that the
            // tests can compare plain texts.
            for (const std::string& t : b.texts) line += "|" + RTRIM(t);
            out.push_back(line);
        }));
        r->CLOSE();
        return out;
    }
};

// A list over the finds with the behaviour's name looked up, a count at the
// end, a line and a box, on an A3 sheet across: saved, read and walked.
TEST_F(ReportEditing, RelationTotalLineBoxAndPageSetupSaveAndRun) {
    auto w = designer();
    // The first table taken as source becomes the main table. A relation is refused without one,
    // so this step has to come first.
    list(*w, "LBTABELLEN")->CURRENTITEMNO(1);
    press(*w, "PSHQUELLE");
    list(*w, "LBTABELLEN")->CURRENTITEMNO(2);
    // This is the key on the side of the main table; the key of the child follows through the
    // properties of the relation.
    put(*w, "SLETEXT", "VERH");
    press(*w, "PSHVERKNUEPFUNG");
    ASSERT_EQ(w->definition().relations.size(), 1u) << (boxes.empty() ? "" : boxes[0]);
    // The child's own key field, then checked by the report layer on saving.
    w->select_element(line_of(*w, "Verkn\xFC""pfung DB_VERH"));
    put(*w, "SLESCHLUESSEL", "VERH_COD");
    press(*w, "PSHUEBERNEHMEN");
    EXPECT_EQ(w->definition().relations[0].child_key->text(), "VERH_COD");
    EXPECT_EQ(w->definition().sources.size(), 2u);

    // 0 clears the choice, so that the fields do not go by the relation selected before.
    w->select_element(0);
    put(*w, "SLETEXT", "VERH");
    press(*w, "PSHFELD");
    // The arrow names the linked table, so this field shows the name found through the relation
    // and not the code.
    put(*w, "SLETEXT", "DB_VERH->VERH_NAM");
    press(*w, "PSHFELD");
    // With no band chosen the count goes to the report's end.
    w->select_element(0);
    // A count needs no expression, so the text is emptied; a sum without one is refused.
    put(*w, "SLETEXT", "");
    choose(*w, "CBFUNKTION", "Anzahl");
    press(*w, "PSHSUMME");
    ASSERT_TRUE(w->definition().summary.present);
    choose(*w, "CBSEITE", "A3");
    tick(*w, "CHKQUER", true);
    // Only the left margin is changed; the right one keeps its value of 20, which enters the
    // line's width below.
    put(*w, "SLELINKS", "25");
    press(*w, "PSHSEITE");
    EXPECT_EQ(w->definition().page.size, "A3");
    EXPECT_TRUE(w->definition().page.landscape);
    EXPECT_DOUBLE_EQ(w->definition().page.left, 25);
    // The line and the box go into the chosen band, here the detail band, after the two fields
    // already there.
    w->select_element(line_of(*w, "Band Detail"));
    press(*w, "PSHLINIE");
    press(*w, "PSHRAHMEN");

    EXPECT_TRUE(boxes.empty()) << boxes[0];

    const auto& detail = w->definition().detail.objects;
    ASSERT_EQ(detail.size(), 4u);
    EXPECT_EQ(detail[2].kind, report::ObjectKind::Line);
    // An A3 sheet across is 420 mm wide. Less the margins of 25 and 20 this leaves 375 mm, the
    // width a new line gets.
    EXPECT_DOUBLE_EQ(detail[2].width, 420 - 25 - 20);
    EXPECT_EQ(detail[3].kind, report::ObjectKind::Box);
    // A new box takes the height of its band.
    EXPECT_DOUBLE_EQ(detail[3].height, w->definition().detail.height);

    const std::string file = (tmp.path() / "verh.RPT").string();
    ASSERT_TRUE(w->save_to(file));
    const auto bands = walk(file);
    long details = 0;
    // The comparison adds 1 for each detail band and 0 for any other.
    for (const std::string& b : bands) details += b.rfind("detail|", 0) == 0;
    EXPECT_GT(details, 0);
    std::string all;
    for (const std::string& b : bands) all += b + "\n";
    // Code C15 must be followed by its name from DB_VERH, which shows that the relation finds the
    // right row.
    EXPECT_NE(all.find("detail|C15|Nest mit Eiern\n"), std::string::npos) << all;
    // The count in the summary must equal the detail bands just counted, so no number of the demo
    // data is fixed here.
    EXPECT_EQ(bands.back(), "summary|" + std::to_string(details));
    w->ENDWINDOW();
}

// Input the report could not use is refused with a box and changes nothing.
TEST_F(ReportEditing, UnusableInputIsRefusedAndChangesNothing) {
    const auto main_table = [](RPDESIGNER& w) {
        list(w, "LBTABELLEN")->CURRENTITEMNO(1);
        press(w, "PSHQUELLE");
    };
    // Gives a main table, one relation from VERH to the second table, and that relation as the
    // chosen element, ready for a change of its properties.
    const auto linked = [&](RPDESIGNER& w) {
        main_table(w);
        list(w, "LBTABELLEN")->CURRENTITEMNO(2);
        put(w, "SLETEXT", "VERH");
        press(w, "PSHVERKNUEPFUNG");
        w.select_element(line_of(w, "Verkn\xFC""pfung"));
    };
    const auto nothing = [](RPDESIGNER&) {};
    const auto text_object = [](RPDESIGNER& w) {
        put(w, "SLETEXT", "Fund");
        press(w, "PSHTEXT");
    };
    const auto format = [](const char* f) {
        // The inner function takes the format by value, since it is called long after format has
        // returned.
        return [f](RPDESIGNER& w) {
            put(w, "SLEFORMAT", f);
            press(w, "PSHUEBERNEHMEN");
        };
    };
    struct Case {
        const char* what;
        // setup brings the designer to a state that is accepted; act is the one step that must be
        // refused.
        std::function<void(RPDESIGNER&)> setup, act;
        const char* box;
    };
    // The member box is only a part of the expected message. The formats at the end cover three
    // ways to fail: 2000000000 decimals and a width of 65536 are readable numbers but too large,
    // while "zwei" is no number at all.
    const std::vector<Case> cases = {
        {"relation without a main table", nothing,
         [](RPDESIGNER& w) {
             // Table 2 is chosen, but no source has been taken yet.
             list(w, "LBTABELLEN")->CURRENTITEMNO(2);
             put(w, "SLETEXT", "VERH");
             press(w, "PSHVERKNUEPFUNG");
         },
         "Haupttabelle als Quelle"},
        {"relation of the main table to itself", main_table,
         [](RPDESIGNER& w) {
             // No other table is selected after the setup, so the list still stands on the main
             // table.
             put(w, "SLETEXT", "VERH");
             press(w, "PSHVERKNUEPFUNG");
         },
         "mit sich selbst"},
        {"the same table linked twice", linked,
         [](RPDESIGNER& w) { press(w, "PSHVERKNUEPFUNG"); },
         "schon verkn\xFC""pft"},
        {"relation without a child key or tag", linked,
         [](RPDESIGNER& w) {
             // Either a key or a tag is needed to find the child's rows; with both empty the
             // change must be refused.
             put(w, "SLESCHLUESSEL", "");
             put(w, "SLETAG", "");
             press(w, "PSHUEBERNEHMEN");
         },
         "Index-Tag"},
        {"relation key with an unknown function", linked,
         [](RPDESIGNER& w) {
             put(w, "SLESCHLUESSEL", "GIBTESNICHT(VERH_COD)");
             press(w, "PSHUEBERNEHMEN");
         },
         "GIBTESNICHT"},
        {"sum without an expression", nothing,
         [](RPDESIGNER& w) {
             put(w, "SLETEXT", "");
             choose(w, "CBFUNKTION", "Summe");
             press(w, "PSHSUMME");
         },
         "Ausdruck eingeben"},
        {"margins wider than the sheet", nothing,
         [](RPDESIGNER& w) {
             // Each margin alone would leave room; it is the sum of 205 mm that leaves too little.
             put(w, "SLELINKS", "100");
             put(w, "SLERECHTS", "105");
             press(w, "PSHSEITE");
         },
         "keinen Platz"},
        {"margin that is no number", nothing,
         [](RPDESIGNER& w) {
             put(w, "SLEOBEN", "viel");
             press(w, "PSHSEITE");
         },
         "Zahl (mm)"},
        {"group footer without a group chosen", nothing,
         [](RPDESIGNER& w) {
             choose(w, "CBBAND", "Gruppenfu\xDF");
             press(w, "PSHBAND");
         },
         "Gruppe im Aufbau"},
        {"format with more decimals than a text can hold", text_object, format("10,2000000000"),
         "Breite,Nachkommastellen"},
        {"format wider than a text can hold", text_object, format("65536"), "Breite,Nachkommastellen"},
        {"format that is no number", text_object, format("10,zwei"), "Breite,Nachkommastellen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own designer, so no setup carries over to the next.
        auto w = designer();
        c.setup(*w);
        // A box from the setup would be mistaken for the refusal, so there must be none yet.
        ASSERT_TRUE(boxes.empty()) << boxes[0];
        // Taken after the setup, so the comparison covers only what act did.
        const std::string before = report::report_bytes(w->definition());
        c.act(*w);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        EXPECT_EQ(report::report_bytes(w->definition()), before);
        // The fixture keeps the boxes for the whole test; emptying them lets the count of one hold
        // for each case.
        boxes.clear();
        w->ENDWINDOW();
    }
}

// A loaded report keeps what the designer does not show: taking over every
// element unchanged writes the same bytes; a sheet size not offered stays.
TEST_F(ReportEditing, TakingOverEveryElementKeepsTheFile) {
    // The values are mostly ones a plain new report would not have, such as a filter, an index
    // file, a band of its own for the relation, print_when and a font. A property dropped when an
    // element is taken over therefore changes the bytes.
    const std::string json = R"J({"format": "korvan-report", "version": 1,
 "page": {"size": "Letter", "orientation": "landscape", "margins": {"left": 12, "right": 13, "top": 14, "bottom": 15}},
 "sources": [{"alias": "VBASISAV.DBF", "path": "VBASISAV.DBF", "filter": "ANZAHL > 0"}, {"alias": "DB_VERH", "path": "DB_VERH.DBF"}],
 "relations": [{"child": "DB_VERH", "parent_key": "VERH", "order": "VERH_COD", "index": "DB_VERH.CDX", "kind": "children", "group": 1,
                "band": {"height": 4, "keep_together": true, "objects": [{"type": "field", "expression": "DB_VERH->VERH_NAM", "wrap": false}]}}],
 "sort": [{"expression": "DATUM", "descending": true}],
 "groups": [{"expression": "ART", "new_page": true, "header": {"height": 6, "objects": []},
             "footer": {"height": 5, "objects": [{"type": "aggregate", "function": "average", "expression": "ANZAHL", "reset": "report", "align": "right",
                                                  "format": {"width": 8, "decimals": 2}}]}}],
 "bands": {"detail": {"height": 5, "print_when": "ANZAHL > 1", "objects": [
              {"type": "memo", "expression": "KOMMENT", "stretch": false, "font": {"name": "Courier", "size": 9, "italic": true}},
              {"type": "line", "x": 1, "y": 2, "width": 100}, {"type": "box", "width": 50, "height": 4},
              {"type": "text", "text": "Fund", "align": "center"}]},
           "page_footer": {"height": 6, "objects": [{"type": "system", "field": "page"}, {"type": "aggregate", "function": "count"}]}},
 "variables": [{"name": "Ueberschrift", "value": "Liste"}, {"name": "Grenze", "value": 3}]})J";
    const fs::path file = tmp.path() / "voll.RPT";
    kvtest::write_file(file, json);
    auto w = designer();
    ASSERT_TRUE(w->LOADRPT(file.string())) << (boxes.empty() ? "" : boxes[0]);
    // The reference is the loaded definition written out again, not the text above, whose spacing
    // and order may differ.
    const std::string before = report::report_bytes(w->definition());
    const long lines = list(*w, "LBAUFBAU")->ITEMCOUNT();
    // The first line of the structure is the page, with the margins in the order left, right, top,
    // bottom.
    EXPECT_EQ(list(*w, "LBAUFBAU")->GETITEM(1), "Seite Letter quer, R\xE4nder 12 / 13 / 14 / 15 mm");
    // The size from the file must appear in the box, since PSHSEITE below reads the page from
    // these controls.
    EXPECT_EQ(dynamic_cast<COMBOBOX*>(w->control_by_name("CBSEITE"))->CURRENTITEM(), "Letter");
    // Goes through all lines, including the page and the bands. The number of lines was read
    // before the loop, as taking over unchanged values must not add or remove any.
    for (long i = 1; i <= lines; ++i) {
        w->select_element(i);
        press(*w, "PSHUEBERNEHMEN");
    }
    // The page setup has a button of its own, so it is taken over separately.
    press(*w, "PSHSEITE");
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(report::report_bytes(w->definition()), before);
    w->ENDWINDOW();
}

} // namespace
