// The memo editor, the picture window and the retrying table open in
// scripted runs of the real program on the demo data.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbserver.h"
#include "support/demosuite.h"
#include "support/korvanrun.h"

namespace fs = std::filesystem;

namespace {

// A test hands play a command script and, once the program has ended, checks the exit code and the
// text it left in snaps and, where message boxes matter, in boxes. Window states, results and
// table outcomes all land in the one snaps string, so where order matters a test searches from the
// position at which the previous piece was found.
class MemoScript : public kvtest::DemoSuite {
protected:
    using Outcome = kvtest::KorvanRun;
    // KORVAN_BOXANSWER is left out altogether when no answers are given, so such a run differs
    // from one that gets an empty list.
    Outcome play(const std::string& script, const std::string& box_answers = {}) {
        if (box_answers.empty()) return kvtest::run_korvan(data(), script);
        return kvtest::run_korvan(data(), script, {{"KORVAN_BOXANSWER", box_answers}});
    }
    static bool has(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }
};

TEST_F(MemoScript, EditDiscardSaveAndReadOnly) {
    auto o = play(
        "memoedit 1 abc\n"
        "snap\n"
        "focus MLE\n"
        "type x\n"
        "snap\n"
        "click PBCANCEL\n"
        "snap\n"
        "focus MLE\n"
        "type xy\n"
        "click PBSAVE\n"
        "memoedit 0 abc\n"
        "focus MLE\n"
        "type x\n"
        "snap\n"
        "click PBCANCEL\n"
        "quit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // The text stops before the focus line, so it fits both the first snap, where the focus is on
    // PBCANCEL, and the one after the discard, where the focus is not checked.
    const std::string viewing = "window STDMEMO \"Edit...\"\nMLE \"abc\"\nPBSAVE \"&Sichern\" disabled\nPBCANCEL \"&Ende\"\n";
    // The script does not move the cursor before typing, and the typed x takes the place of abc:
    // the field reads "x", not "xabc".
    const std::string editing = "window STDMEMO \"Edit...\"\nMLE \"x\"\nPBSAVE \"&Sichern\"\nPBCANCEL \"&Verwerf.\"\nfocus MLE\n";
    const auto first = o.snaps.find(viewing + "focus PBCANCEL\n");
    ASSERT_NE(first, std::string::npos) << o.snaps;
    const auto second = o.snaps.find(editing, first);
    ASSERT_NE(second, std::string::npos) << o.snaps;
    // Discarded: the text back, Save off, the dialog still open.
    const auto third = o.snaps.find(viewing, second);
    ASSERT_NE(third, std::string::npos) << o.snaps;
    // The log gives the resulting text and then the changed flag. "xy" shows that the x discarded
    // earlier left nothing behind.
    const auto saved = o.snaps.find("memoedit \"xy\" .T.\n", third);
    ASSERT_NE(saved, std::string::npos) << o.snaps;
    // Read-only: typing changes nothing; closing gives the text back unchanged.
    const auto ro = o.snaps.find("MLE \"abc\" readonly\nPBSAVE \"&Sichern\" disabled\nPBCANCEL \"&Ende\"\n", saved);
    ASSERT_NE(ro, std::string::npos) << o.snaps;
    EXPECT_NE(o.snaps.find("memoedit \"abc\" .F.\n", ro), std::string::npos) << o.snaps;
    // An empty record means that discarding and closing asked for no confirmation.
    EXPECT_EQ(o.boxes, "");
}

TEST_F(MemoScript, PictureWindowShapesAndPicture) {
    kvtest::TempDir tmp;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string picture = (tmp / "bild.png").string();
    ASSERT_TRUE(red.save(QString::fromStdString(picture)));
    // The second command gives no number at all. It falls back to 1001, as the last expectation
    // shows by the caption "Dialog Caption" beside the missing file's path.
    auto o = play("bitmap 1001 " + picture + "\nbitmap x " + (tmp / "fehlt.png").string() + "\nbitmap 1005 " +
                  picture + "\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_TRUE(has(o.snaps, "bitmap 1001 \"Dialog Caption\" \"" + picture + "\" ")) << o.snaps;
    EXPECT_TRUE(has(o.snaps, "bitmap 1005 \"\" \"" + picture + "\" ")) << o.snaps;
    // Drawn stretched: the centre is the picture's; a missing file shows only the background.
    std::size_t red_lines = 0, at = 0;
    while ((at = o.snaps.find("#ff0000\n", at)) != std::string::npos) ++red_lines, ++at;
    // Two of the three commands name an existing picture. The loop steps one character past a hit,
    // otherwise it would find the same one again for ever.
    EXPECT_EQ(red_lines, 2u) << o.snaps;
    EXPECT_TRUE(has(o.snaps, "bitmap 1001 \"Dialog Caption\" \"" + (tmp / "fehlt.png").string() + "\" ")) << o.snaps;
}

TEST_F(MemoScript, HeldTableRetriedThenGivenUp) {
    kvtest::TempDir tmp;
    const std::string file = (tmp / "B.DBF").string();
    ASSERT_TRUE(kv::DBCREATE(file, kv::Array{kv::Usual(kv::Array{"NAME", "C", 10, 0})}, "DBFCDX"));
    kv::xbase::DbfTable holder;
    // The test process itself holds the table, and holder has to stay open until the first run has
    // ended, or the open would succeed at once.
    ASSERT_TRUE(holder.open(fs::path(file), {false, false, "DBFCDX"}));
    // The first answer leads to another try and the second gives up, which is why the same box is
    // expected exactly twice.
    auto o = play("opendb " + file + "\nquit\n", "4,2");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    // Caption, text and style are separated by tabs, and the line break inside the text is logged
    // as the characters \r\n, so that one box stays on one line.
    const std::string line = "Datei Oeffnungsfehler\tDatei: " + file +
                             "\\r\\nFehler: Der Prozess kann nicht auf die Datei zugreifen, da sie von einem "
                             "anderen Prozess verwendet wird.\t21\n";
    EXPECT_EQ(o.boxes, line + line);
    EXPECT_TRUE(has(o.snaps, "opendb ok .F. recovered .T. handler .T. used .F.\n")) << o.snaps;

    // Only the holder changes between the two runs. The same command now opens the table without a
    // box, so the clash was the sole cause of the failure.
    holder.close();
    o = play("opendb " + file + "\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(o.boxes, "");
    EXPECT_TRUE(has(o.snaps, "opendb ok .T. recovered .F. handler .T. used .T.\n")) << o.snaps;
}

} // namespace
