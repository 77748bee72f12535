// Where file dialogs start, and the real dialog driven offscreen: the
// program's paths (backslashes, any letter case) become the file system's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class FileDialogStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"DATEN", "REPORT", "V\xC3\xB6gel"}) fs::create_directories(data() / sub);
        saved_ = runtime().default_dir;
        runtime().default_dir = program_path(data());
    }
    void TearDown() override {
        runtime().default_dir = saved_;
        set_file_answerer(nullptr);
    }
    fs::path data() const { return tmp.path() / "daten"; }
    // The data directory as the program writes it: backslashes.
    std::string program_data() const { return program_path(data()); }
    // Presses the dialog's Open or Save button, as a user would.
    static void press_accept(QFileDialog& dlg) {
        auto* buttons = dlg.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(buttons);
        QPushButton* b = buttons->button(dlg.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                    : QDialogButtonBox::Open);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled());
        b->click();
    }
    static std::string line_edit_text(QFileDialog& dlg) {
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        return edit ? edit->text().toStdString() : std::string("(none)");
    }

    kvtest::TempDir tmp;
    std::string saved_;
};

} // namespace

TEST_F(FileDialogStartTest, FolderFoundWithoutRegardToCaseNameOrPattern) {
    struct Case {
        std::string initial;
        fs::path folder;
        std::string name, pattern;
    };
    const fs::path daten = data() / "DATEN";
    const Case cases[] = {
        {program_data() + "\\Daten\\", daten, "", ""},
        {program_data() + "\\DATEN\\L?????AV.DBF", daten, "", "L?????AV.DBF"},
        // The data directory in the file system's notation with the program's tail.
        {data().string() + "\\daten\\L*AV.DBF", daten, "", "L*AV.DBF"},
        {data().generic_string() + "/Daten/V?????AV.DBF", daten, "", "V?????AV.DBF"},
        {program_data() + "\\LBASISAV.DBF", data(), "LBASISAV.DBF", ""},
        {program_data() + "\\V\xD6GEL\\", data() / "V\xC3\xB6gel", "", ""},
        // Relative names and none at all: the default folder, never the working folder.
        {"*.dbf", data(), "", "*.dbf"},
        {"", data(), "", ""},
        {"report\\NEU.RPT", data() / "REPORT", "NEU.RPT", ""},
        // A folder that is not there: the nearest one above it.
        {program_data() + "\\FEHLT\\UNTER\\X.DBF", data(), "X.DBF", ""},
#ifndef _WIN32
        {"C:" + program_data() + "\\DATEN\\", daten, "", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cp1252_to_utf8(c.initial));
        const FileDialogStart start = file_dialog_start(c.initial);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.name, c.name);
        EXPECT_EQ(start.pattern, c.pattern);
    }
}

TEST_F(FileDialogStartTest, AnswererGetsTheStartOfOpenAndSaveDialogs) {
    std::vector<FileRequest> asked;
    set_file_answerer([&](const FileRequest& r) {
        asked.push_back(r);
        return std::string();
    });
    OPENDIALOG open(nullptr, "*.RPT");
    open.INITIALDIRECTORY(data().generic_string() + "/Report");
    EXPECT_FALSE(open.SHOW());
    file_dialog(nullptr, "Ziel", program_data() + "\\Daten\\LNEU__AV.DBF", {}, 1, true);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].folder, data() / "REPORT");
    EXPECT_EQ(asked[0].name, "");
    EXPECT_EQ(asked[1].folder, data() / "DATEN");
    EXPECT_EQ(asked[1].name, "LNEU__AV.DBF");
    EXPECT_TRUE(asked[1].save);
}

// The real dialog starts in the folder with the proposed name, and accepting
// that name gives the file there, also when it exists (no question).
TEST_F(FileDialogStartTest, RealSaveDialogAcceptsItsProposedName) {
    kvtest::write_file(data() / "LBASISAV.DBF", "alt");
    auto dlg = build_file_dialog(nullptr, "Zielverzeichnis festlegen", program_data() + "\\LBASISAV.DBF",
                                 {{"L?????AV.DBF", "Korvan-Dateien"}}, 1, true);
    EXPECT_EQ(QDir(dlg->directory()).absolutePath().toStdString(), data().string());
    dlg->show();
    EXPECT_EQ(line_edit_text(*dlg), "LBASISAV.DBF");
    press_accept(*dlg);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(file_dialog_choice(*dlg), utf8_to_cp1252((data() / "LBASISAV.DBF").string()));
}

TEST_F(FileDialogStartTest, RealOpenDialogFiltersByThePatternItWasGiven) {
    kvtest::write_file(data() / "REPORT" / "MEIN.RPT", "{}");
    struct Case {
        std::vector<FileFilter> filters;
        int index;
        QStringList names;
        QString selected;
    };
    const Case cases[] = {
        // No filters of its own: the pattern is the filter.
        {{}, 1, {QStringLiteral("*.[rR][pP][tT]")}, QStringLiteral("*.[rR][pP][tT]")},
        {{{"*.RPT", "Reports"}, {"*.*", "Alle"}}, 2,
         {QStringLiteral("Reports (*.[rR][pP][tT])"), QStringLiteral("Alle (*.*)")}, QStringLiteral("Alle (*.*)")},
    };
    for (const Case& c : cases) {
        bool read_only = true;
        auto dlg = build_file_dialog(nullptr, "Report", program_data() + "\\report\\*.RPT", c.filters, c.index, false,
                                     &read_only);
        EXPECT_EQ(QDir(dlg->directory()).absolutePath().toStdString(), (data() / "REPORT").string());
        EXPECT_EQ(dlg->nameFilters(), c.names);
        EXPECT_EQ(dlg->selectedNameFilter(), c.selected);
        auto* box = dlg->findChild<QCheckBox*>();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
        dlg->show();
        dlg->selectFile(QStringLiteral("MEIN.RPT"));
        press_accept(*dlg);
        EXPECT_EQ(file_dialog_choice(*dlg, &read_only), utf8_to_cp1252((data() / "REPORT" / "MEIN.RPT").string()));
        EXPECT_FALSE(read_only);
    }
}

// A name typed in another letter case than the file's is that file, in the
// open and the save dialog, when no other file of the folder has it too.
TEST_F(FileDialogStartTest, RealDialogsTakeATypedNameInAnyCase) {
    kvtest::write_file(data() / "DATEN" / "LBASISAV.DBF", "alt");
    kvtest::write_file(data() / "DATEN" / "zwei.dbf", "1");
    kvtest::write_file(data() / "DATEN" / "ZWEI.DBF", "2");
    struct Case {
        bool save;
        QString typed;
        fs::path chosen;
    };
    const Case cases[] = {
        {false, QStringLiteral("lbasisav.dbf"), data() / "DATEN" / "LBASISAV.DBF"},
        {false, QStringLiteral("daten/LBasisAV.dbf"), data() / "DATEN" / "LBASISAV.DBF"},
        {true, QStringLiteral("lbasisav.dbf"), data() / "DATEN" / "LBASISAV.DBF"},
        // Two files in that name: the name as typed.
        {true, QStringLiteral("Zwei.dbf"), data() / "DATEN" / "Zwei.dbf"},
        {true, QStringLiteral("neu.dbf"), data() / "DATEN" / "neu.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const std::string start = c.typed.contains(QLatin1Char('/')) ? program_data() + "\\" : program_data() + "\\DATEN\\";
        auto dlg = build_file_dialog(nullptr, "Datei", start, {{"*.DBF", "Tabellen"}}, 1, c.save);
        dlg->show();
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setText(c.typed);
        QApplication::processEvents();
        press_accept(*dlg);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(file_dialog_choice(*dlg), utf8_to_cp1252(c.chosen.string()));
    }
}

TEST(DefaultFolder, EndsWithTheSeparatorTheProgramJoinsNamesTo) {
    const std::string saved = runtime().default_dir;
    const std::pair<const char*, const char*> cases[] = {
        {"\\x\\daten", "\\x\\daten\\"}, {"\\x\\daten\\", "\\x\\daten\\"}, {"/x/daten/", "/x/daten/"}, {"", ""}};
    for (const auto& [dir, want] : cases) {
        runtime().default_dir = dir;
        EXPECT_EQ(GETDEFAULT(), want) << dir;
    }
    runtime().default_dir = saved;
}
