// The file-set commands as the shell reaches them by name: boxes owned by the shell, the new-name dialog.
#include <QApplication>

#include "data/dbnest.h"
#include "data/tables/dbadressdbf.h"
#include "files/basestruct.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/filespec.h"
#include "shell/dlgneudatei.h"
#include "shell/programclasses.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

class FilesetCommands : public ShellTest {
protected:
    // The layouts are written as structure files into the data directory, and the INI and the
    // globals set, before the shell is constructed. Choosing group V comes last because it is a
    // call on the shell; the file names expected in the test begin with that letter.
    void SetUp() override {
        ShellTest::SetUp();
        // The file-set commands replace the shell's placeholders as at start-up.
        kv::register_program_classes();
        const std::string d = kv::program_path(data());
        kv::dbcreate_structure_file(d + "\\STRUART.DBF", *kv::GETBASESTRUCT("KORVAN_KVL").array());
        kv::dbcreate_structure_file(d + "\\STRUAD.DBF", kv::DBADRESSDBF::layout());
        kv::dbcreate_structure_file(d + "\\STRULI.DBF", kv::DBLITERATUR::layout());
        kv::dbcreate_structure_file(d + "\\STRUNEST.DBF", kv::DBNEST::layout());
        write_ini(ini_with("V", "", {}));
        make_shell();
        shell->CARTGRU("V");
    }
    // Runs NEUDATEI with a name typed into the dialog (empty: cancelled).
    void new_set(const std::string& name) {
        // The hook captures the name by reference, so it is removed again before this method
        // returns. It fills in the name first and then presses the button, which ends the dialog
        // from inside the command.
        kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& d) {
            auto* dlg = dynamic_cast<kv::DLGNEUDATEI*>(&d);
            if (!dlg) return;
            dlg->SLENAMENEU(name);
            (name.empty() ? dlg->PSHABBRECHEN_CONTROL() : dlg->PSHOK_CONTROL())->click();
        });
        kv::send(*shell, "NEUDATEI");
        kv::DIALOGWINDOW::set_modal_hook(nullptr);
    }
};

} // namespace

// A set's file names are built from the group, the name and a two-letter ending: V, AB, three
// underscores and NK give VAB___NK.DBF, eight characters before the extension.
TEST_F(FilesetCommands, NewSetAndOpeningCheckThroughTheShell) {
    new_set("");
    EXPECT_FALSE(fs::exists(data() / "DATEN" / "VAB___AV.DBF"));
    new_set("AB");
    EXPECT_TRUE(fs::exists(data() / "DATEN" / "VAB___NK.DBF"));
    EXPECT_TRUE(boxes.empty());
    // The same name a second time is answered with a box. The recorder keeps its boxes for the
    // whole test, so this one stays at index 0.
    new_set("AB");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Datei neu anlegen");
    EXPECT_EQ(boxes[0].style, 64u);

    const std::string av = kv::program_path(data() / "DATEN" / "VAB___AV.DBF");
    auto spec = std::make_shared<kv::FILESPEC>(av);
    EXPECT_TRUE(kv::send(*shell, "DATEITEST", {kv::Usual(spec)}).logic());
    // The file specification names the AV file, yet removing only the NK file turns the result to
    // false: the check covers the companion files of the set too.
    fs::remove(data() / "DATEN" / "VAB___NK.DBF");
    EXPECT_FALSE(kv::send(*shell, "DATEITEST", {kv::Usual(spec)}).logic());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Datei öffnen"_cp);
    EXPECT_EQ(boxes[1].text, "Datei VAB___NK.DBF  nicht vorhanden!");
    EXPECT_FALSE(kv::send(*shell, "KVL_STRUKTUR", {kv::Usual(std::make_shared<kv::FILESPEC>(""))}).logic());
}
