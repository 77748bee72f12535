// Message boxes and file dialogs through their seam.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "support/tempdir.h"

using namespace kv;

namespace {
class BoxSeam : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_BOXANSWER");
        unsetenv("KORVAN_FILEANSWER");
    }
    kvtest::TempDir dir;
};
} // namespace

TEST_F(BoxSeam, AnswersAndLogsEachBox) {
    auto log = dir / "boxes.log";
    setenv("KORVAN_BOXLOG", log.c_str(), 1);
    setenv("KORVAN_BOXANSWER", "7", 1);
    // Yes/No with the question icon (36), answered No.
    EXPECT_EQ(message_box(nullptr, "Frage", "Wirklich?", 36), IDNO);
    // The list is used up: a stop box (16) takes its OK button.
    EXPECT_EQ(message_box(nullptr, "Fehler"_cp, "Zeile 1\r\nZweite Zeile mit ä"_cp, 16), IDOK);
    EXPECT_EQ(kvtest::read_file(log), "Frage\tWirklich?\t36\n"
                                      "Fehler\tZeile 1\\r\\nZweite Zeile mit \xC3\xA4\t16\n");
}

TEST_F(BoxSeam, AnswersInTurnThenDefaultButton) {
    setenv("KORVAN_BOXANSWER", "6,2", 1);
    struct Case {
        unsigned style;
        unsigned expected;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, IDYES},              // first answer
        {MB_OKCANCEL, IDCANCEL},                          // second answer
        {MB_YESNO | MB_DEFBUTTON2, IDNO},                 // default: second button
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},       // default: third button
        {MB_ABORTRETRYIGNORE, IDABORT},                   // default: first button
        {MB_ICONINFORMATION, IDOK},
    };
    for (const Case& c : cases) EXPECT_EQ(message_box(nullptr, "T", "x", c.style), c.expected) << c.style;
}

TEST_F(BoxSeam, WithoutAnswersOffscreenTakesTheDefault) {
    EXPECT_EQ(message_box(nullptr, "T", "x", MB_YESNO | MB_DEFBUTTON2), IDNO);
    TEXTBOX box(nullptr, "T", "x", MB_RETRYCANCEL);
    EXPECT_EQ(box.SHOW(), IDRETRY);
    EXPECT_TRUE(box.is_instance_of("TEXTBOX"));
}

TEST_F(BoxSeam, FileDialogAnswers) {
    setenv("KORVAN_FILEANSWER", "/daten/LABCDEAV.DBF,,/daten/Vögel.dbf", 1);
    OPENDIALOG dlg(nullptr, "/daten");
    dlg.SETFILTER({{"L?????AV.DBF", "AV-Dateien"}, {"*.DBF", "alle DBF-Dateien"}}, 1);
    EXPECT_TRUE(dlg.SHOW());
    EXPECT_EQ(dlg.FILENAME(), "/daten/LABCDEAV.DBF");
    EXPECT_FALSE(dlg.SHOW()); // an empty entry cancels
    EXPECT_EQ(dlg.FILENAME(), "");
    EXPECT_TRUE(dlg.SHOW());
    EXPECT_EQ(dlg.FILENAME(), "/daten/Vögel.dbf"_cp);
    EXPECT_FALSE(dlg.SHOW()); // used up
}
