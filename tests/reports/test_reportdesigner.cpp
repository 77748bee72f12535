// The designer's data sources, the three designer commands run in process
// and the wizard's list report on the demo data.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <filesystem>

#include "core/globals.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/report/rpdesigner.h"
#include "platform/report/rpreport.h"
#include "platform/report/rptclass.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "reports/reportcommands.h"
#include "reports/reportsources.h"
#include "shell/programclasses.h"
#include "support/demosuite.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

const std::vector<std::string> kRefList = {"DB_VERH.DBF", "DB_ANZSP.DBF", "BIOTOPE.DBF", "DB_ORTRE.DBF",
                                           "DB_QUELL.DBF", "DB_NACHW.DBF", "DB_SCHUG.DBF", "db_Sperr.dbf"};

std::vector<std::string> fixed_rows(const std::string& d) {
    return {"ART_REF " + d + "/ART_REF.DBF",   "BIOTOPE " + d + "/BIOTOPE.DBF",   "DB_ANZSP " + d + "/DB_ANZSP.DBF",
            "DB_NACHW " + d + "/DB_NACHW.DBF", "DB_QUELL " + d + "/DB_QUELL.DBF", "DB_SCHUG " + d + "/DB_SCHUG.DBF",
            "DB_VERH " + d + "/DB_VERH.DBF",   "DB_GEMEI " + d + "/DB_GEMEI.DBF", "DB_ORTRE " + d + "/DB_ORTRE.DBF",
            "DB_KREIS " + d + "/DB_KREIS.DBF", "DB_SPERR " + d + "/db_Sperr.dbf", "DB_LITER " + d + "/DB_LITER.DBF",
            "DB_ADRES " + d + "/DB_ADRES.DBF"};
}

std::vector<std::string> rows_of(const std::vector<ReportSource>& s) {
    std::vector<std::string> out;
    for (const ReportSource& r : s) out.push_back(r.alias + " " + r.path);
    return out;
}

TEST(ReportSources, TheGroupsTablesInNameOrderThenTheFixedRows) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp.path() / "Daten");
    for (const char* f : {"VBASISNK.DBF", "VBASISAV.DBF", "vbasisli.dbf", "VBASISAD.DBF", "VLANGNAMAV.DBF",
                          "LBASISAV.DBF", "VBASISAV.CDX", "V.TXT"})
        kvtest::write_file(tmp.path() / "Daten" / f, "x");
    const std::string d = tmp.str();
    std::vector<std::string> want = {"VBASISAD.DBF " + d + "/Daten/VBASISAD.DBF", "VBASISAV.DBF " + d + "/Daten/VBASISAV.DBF",
                                     "VBASISNK.DBF " + d + "/Daten/VBASISNK.DBF", "VBASISLI.DBF " + d + "/Daten/vbasisli.dbf"};
    for (const std::string& f : fixed_rows(d)) want.push_back(f);
    EXPECT_EQ(rows_of(report_sources(d, "V", kRefList)), want);
    // No set of the group: the thirteen fixed rows only; a set made later is listed by the next call.
    EXPECT_EQ(rows_of(report_sources(d, "F", kRefList)), fixed_rows(d));
    kvtest::write_file(tmp.path() / "Daten" / "FNEU_AV.DBF", "x");
    const auto again = report_sources(d, "F", kRefList);
    ASSERT_EQ(again.size(), 14u);
    EXPECT_EQ(again[0].alias, "FNEU_AV.DBF");
}

TEST(ReportSources, InitRddDbsFillsTheOneListFromTheGlobals) {
    kvtest::TempDir tmp;
    fs::create_directories(tmp.path() / "Daten");
    kvtest::write_file(tmp.path() / "Daten" / "LBASISAV.DBF", "x");
    Array reflist;
    for (const std::string& r : kRefList) reflist.emplace_back(Usual(r));
    SETGLOBAL("REFLIST", Usual(reflist));
    SETGLOBAL("DATENPATH", Usual(tmp.str()));
    INITRDDDBS("L");
    INITRDDDBS("L");
    const Array& list = report_data_sources();
    ASSERT_EQ(list.size(), 14u);
    for (const Usual& row : list) {
        ASSERT_EQ(row.array()->size(), 4u);
        EXPECT_EQ((*row.array())[2].str(), "DBFCDX");
        EXPECT_TRUE((*row.array())[3].is_logic());
        EXPECT_FALSE((*row.array())[3].logic());
    }
    EXPECT_EQ((*list[0].array())[1].str(), "LBASISAV.DBF");
    EXPECT_EQ((*list[11].array())[0].str(), report_data_dir() + "/db_Sperr.dbf");
}

TEST(ReportLanguage, EmptyNameChangesNothing) {
    SETRPLANGDLL("RP2GER32.DLL");
    SETRPLANGDLL("");
    EXPECT_EQ(report_language_library(), "RP2GER32.DLL");
    EXPECT_EQ(report_export_language_library(), "");
}

// A stand-in for the shell with its group letter.
class DesignShell : public SHELLWINDOW {
public:
    const char* class_name() const override { return "DESIGNTESTSHELL"; }
    std::string group = "V";
};

void press(WINDOW& w, const char* name) {
    CONTROL* c = w.control_by_name(name);
    ASSERT_NE(c, nullptr) << name;
    auto* b = qobject_cast<QAbstractButton*>(c->HANDLE());
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

LISTBOX* list(WINDOW& w, const char* name) { return dynamic_cast<LISTBOX*>(w.control_by_name(name)); }

long item_of(LISTBOX* l, const std::string& text) {
    for (long i = 1; l && i <= l->ITEMCOUNT(); ++i)
        if (l->GETITEM(i) == text) return i;
    return 0;
}

class ReportDesigner : public kvtest::DemoSuite {
protected:
    void SetUp() override {
        kvtest::DemoSuite::SetUp();
        register_program_classes();
        define_class("DESIGNTESTSHELL", "SHLWINDOW").access<DesignShell>("CARTGRU", [](DesignShell& s, const Array&) {
            return Usual(s.group);
        });
        SETGLOBAL("DATENPATH", Usual(data().string()));
        Array reflist;
        for (const std::string& r : kRefList) reflist.emplace_back(Usual(r));
        SETGLOBAL("REFLIST", Usual(reflist));
        d = report_data_dir();
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return default_reply(r.style);
        });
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
        for (const auto& w : designers()) w->ENDWINDOW();
        shell->DESTROY();
    }
    // The designers open as the shell's children (windows closed meanwhile are gone first).
    std::vector<std::shared_ptr<RPDESIGNER>> designers() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::shared_ptr<RPDESIGNER>> out;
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
        return "<none>";
    }

    std::string d;
    std::shared_ptr<DesignShell> shell;
    std::vector<std::string> boxes;
    std::vector<std::string> answers;
    kvtest::TempDir tmp;
};

TEST_F(ReportDesigner, NewReportOffersTheGroupsTablesAndNamesNoFile) {
    shell->group = "F";
    send(*shell, "NEWREPORT");
    auto open = designers();
    ASSERT_EQ(open.size(), 1u);
    std::vector<std::string> want;
    for (const auto& r : report_sources(d, "F", kRefList)) want.push_back(r.alias);
    EXPECT_EQ(open[0]->offered_aliases(), want);
    EXPECT_EQ(open[0]->DATEINAME(), "Abbruch");
    EXPECT_EQ(variable(*open[0], "Dateiname"), "Abbruch");
}

TEST_F(ReportDesigner, OpenReportCancelledOrNotAReport) {
    answers = {""};
    send(*shell, "OPENREPORT");
    EXPECT_TRUE(designers().empty());
    const fs::path junk = tmp.path() / "y.RPT";
    kvtest::write_file(junk, std::string("\x00\x01\x02junk", 7));
    answers = {junk.string()};
    send(*shell, "OPENREPORT");
    EXPECT_TRUE(designers().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(junk.string()), std::string::npos) << boxes[0];
}

TEST_F(ReportDesigner, WizardBuildsAListReportThatSavesAndRuns) {
    // Cancelled: no designer.
    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& dlg) { press(dlg, "PSHABBRECHEN"); });
    send(*shell, "REPORTASSI");
    EXPECT_TRUE(designers().empty());

    DIALOGWINDOW::set_modal_hook([](DIALOGWINDOW& dlg) {
        LISTBOX* tables = list(dlg, "LBTABELLE");
        tables->CURRENTITEMNO(item_of(tables, "VBASISAV.DBF"));
        CONTROLEVENT e(EVENT(WM_COMMAND, 0, 0, &dlg));
        e.control = tables;
        dlg.LISTBOXSELECT(e);
        LISTBOX* fields = list(dlg, "LBFELDER");
        for (const char* f : {"DATUM", "ART"}) {
            fields->CURRENTITEMNO(item_of(fields, f));
            press(dlg, "PSHHINZU");
        }
        press(dlg, "PSHFERTIG");
    });
    send(*shell, "REPORTASSI");
    auto open = designers();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->DATEINAME(), "VBASISAV.DBF");
    EXPECT_EQ(variable(*open[0], "Dateiname"), "VBASISAV.DBF");
    const std::string file = (tmp.path() / "x.RPT").string();
    ASSERT_TRUE(open[0]->save_to(file));

    Array aliases{Usual(Array{Usual("VBASISAV.DBF"), Usual(d + "/DATEN/VBASISAV.DBF")})};
    auto r = std::make_shared<RPREPORT>(nullptr, file, Usual(), Usual(aliases));
    ASSERT_TRUE(r->ISVALID()) << (boxes.empty() ? "" : boxes[0]);
    long details = 0;
    bool two = true;
    ASSERT_TRUE(r->walk([&](const report::BandOut& b) {
        if (b.kind != report::BandKind::Detail) return;
        ++details;
        two = two && b.texts.size() == 2;
    }));
    r->CLOSE();
    EXPECT_GT(details, 0);
    EXPECT_TRUE(two);
}

TEST_F(ReportDesigner, EditsRefuseAnUnknownFunctionAndSaveReadsBack) {
    auto w = std::make_shared<RPDESIGNER>(shell, Array{Usual(Array{Usual(d + "/DATEN/VBASISAV.DBF"), Usual("VBASISAV.DBF"),
                                                                   Usual("DBFCDX"), Usual(false)})});
    w->NEWRPT();
    w->SHOW();
    list(*w, "LBTABELLEN")->CURRENTITEMNO(1);
    press(*w, "PSHQUELLE");
    dynamic_cast<SINGLELINEEDIT*>(w->control_by_name("SLETEXT"))->edit()->setText("GIBTESNICHT(ART)");
    press(*w, "PSHFELD");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(w->definition().detail.objects.size(), 0u);
    dynamic_cast<SINGLELINEEDIT*>(w->control_by_name("SLETEXT"))->edit()->setText("UPPER(ORTSNAME)");
    press(*w, "PSHFELD");
    ASSERT_EQ(w->definition().detail.objects.size(), 1u);
    // Position and size of the new object through its properties.
    w->select_element(item_of(list(*w, "LBAUFBAU"), "    Feld UPPER(ORTSNAME)  (0; 0)"));
    dynamic_cast<SINGLELINEEDIT*>(w->control_by_name("SLEX"))->edit()->setText("12,5");
    press(*w, "PSHUEBERNEHMEN");
    EXPECT_DOUBLE_EQ(w->definition().detail.objects[0].x, 12.5);
    const std::string file = (tmp.path() / "z.RPT").string();
    ASSERT_TRUE(w->save_to(file));
    std::string reason;
    auto back = report::read_report_file(file, &reason);
    ASSERT_TRUE(back) << reason;
    EXPECT_EQ(report::report_bytes(*back), report::report_bytes(w->definition()));
    w->ENDWINDOW();
}

} // namespace
