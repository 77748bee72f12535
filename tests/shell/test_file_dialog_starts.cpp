// The shell's commands open their file dialogs in the folders of the data
// directory they name, found on disk whatever the letter case; accepting the
// name a dialog proposes does what the command is for.
#include "data/stagedfiles.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "shell/dlgopen.h"
#include "shell/programclasses.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

class FileDialogStarts : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Another test of this program may have left its own list of folders to note.
        kv::set_replacement_list({});
        kv::register_program_classes();
        for (const char* sub : {"DATEN", "REPORT", "INDEX"}) fs::create_directories(data() / sub);
        saved_dir_ = kv::runtime().default_dir;
        kv::runtime().default_dir = kv::program_path(data());
        write_ini(ini_with("L", "", {}));
        make_shell();
        shell->CARTGRU("L");
        kv::set_file_answerer([this](const kv::FileRequest& r) {
            asked.push_back(r);
            if (replies.empty()) return std::string();
            std::string reply = replies.front();
            replies.pop_front();
            // "=": the name the dialog proposes, accepted as it stands.
            return reply == "=" ? kv::utf8_to_cp1252(r.folder.string()) + "/" + r.name : reply;
        });
        // Dialogs of the program's own before a file dialog are left at once.
        kv::DIALOGWINDOW::set_modal_hook([](kv::DIALOGWINDOW& d) { d.ENDDIALOG(0); });
    }
    void TearDown() override {
        kv::DIALOGWINDOW::set_modal_hook(nullptr);
        kv::set_file_answerer(nullptr);
        kv::runtime().default_dir = saved_dir_;
        ShellTest::TearDown();
    }

    std::vector<kv::FileRequest> asked;
    std::deque<std::string> replies;
    std::string saved_dir_;
};

} // namespace

TEST_F(FileDialogStarts, EachCommandStartsInTheFolderItNames) {
    const fs::path daten = data() / "DATEN", report = data() / "REPORT";
    kvtest::write_file(daten / "LBASISAV.DBF", "x");
    kvtest::write_file(report / "MEIN.RPT", "{}");
    const std::string set = kv::program_path(daten / "LBASISAV.DBF");
    struct Case {
        const char* command;
        std::vector<std::string> replies;  // the last dialog is cancelled
        std::vector<fs::path> folders;
    };
    const Case cases[] = {
        {"FUNDPKTAUSW", {}, {daten}},
        {"IMPORT", {}, {data()}},
        {"EXPORTDAT", {set}, {daten, data()}},
        {"DATEIIMPORT", {}, {data()}},
        {"RLUPDATE", {}, {daten}},
        {"MERIDIAN", {set}, {daten, daten}},
        {"OPENREPORT", {}, {report}},
        {"REPORTFREI", {kv::program_path(report / "MEIN.RPT")}, {report, daten}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        asked.clear();
        replies.assign(c.replies.begin(), c.replies.end());
        kv::send(*shell, c.command);
        ASSERT_EQ(asked.size(), c.folders.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].folder, c.folders[i]) << asked[i].caption;
            // Each proposes a pattern of the group's files, which the dialog shows.
            EXPECT_EQ(asked[i].name, "") << asked[i].caption;
        }
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// The backup proposes the set's name in the data directory; accepting it copies the set there.
TEST_F(FileDialogStarts, BackupToTheProposedTargetCopiesTheSet) {
    kvtest::write_file(data() / "DATEN" / "LBASISAV.DBF", "Tabelle");
    kvtest::write_file(data() / "DATEN" / "LBASISAV.FPT", "Memo");
    kvtest::write_file(data() / "DATEN" / "LBASISAD.DBF", "Adressen");
    kvtest::write_file(data() / "DATEN" / "LBASISLI.DBF", "Literatur");
    kv::DIALOGWINDOW::set_modal_hook([](kv::DIALOGWINDOW& d) {
        auto* dlg = dynamic_cast<kv::DLGOPEN*>(&d);
        if (!dlg) return d.ENDDIALOG(0);
        dlg->SLEDATNAME("LBASISAV.DBF");
        dlg->PSHOK_CONTROL()->click();
    });
    replies = {"="};
    kv::send(*shell, "DATEIEXPORT");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Zielverzeichnis festlegen");
    EXPECT_EQ(asked[0].folder, data());
    EXPECT_EQ(asked[0].name, "LBASISAV.DBF");
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(kvtest::read_file(data() / "LBASISAV.DBF"), "Tabelle");
    EXPECT_EQ(kvtest::read_file(data() / "LBASISAV.FPT"), "Memo");
    EXPECT_EQ(kvtest::read_file(data() / "LBASISAD.DBF"), "Adressen");
    EXPECT_EQ(kvtest::read_file(data() / "LBASISLI.DBF"), "Literatur");
}
