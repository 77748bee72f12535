// Message boxes and file dialogs through their seam.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/gui/eventloop.h"
#include "platform/gui/boxseam.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/translations.h"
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
    EXPECT_EQ(message_box(nullptr, "Frage", "Wirklich?", 36), BOXREPLY_NO);
    // The list is used up: a stop box (16) takes its OK button.
    EXPECT_EQ(message_box(nullptr, "Fehler"_cp, "Zeile 1\r\nZweite Zeile mit ä"_cp, 16), BOXREPLY_OK);
    EXPECT_EQ(kvtest::read_file(log), "Frage\tWirklich?\t36\n"
                                      "Fehler\tZeile 1\\r\\nZweite Zeile mit \xC3\xA4\t16\n");
}

// The seam names the pressed button by its Windows id; the caller gets the library's code.
TEST_F(BoxSeam, AnswersInTurnThenDefaultButton) {
    setenv("KORVAN_BOXANSWER", "7,6,2,1,4,x", 1);
    struct Case {
        unsigned style;
        unsigned expected;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, 3},                   // 7 No
        {MB_YESNO | MB_ICONQUESTION, 6},                   // 6 Yes
        {MB_OKCANCEL, 1},                                  // 2 Cancel
        {MB_OKCANCEL, 4},                                  // 1 OK
        {MB_RETRYCANCEL, 5},                               // 4 Retry
        {MB_YESNO | MB_DEFBUTTON2, BOXREPLY_NO},           // not a number: default button
        {MB_YESNO | MB_DEFBUTTON2, BOXREPLY_NO},           // used up: default, second button
        {MB_YESNOCANCEL | MB_DEFBUTTON3, BOXREPLY_CANCEL}, // default: third button
        {MB_ABORTRETRYIGNORE, BOXREPLY_ABORT},             // default: first button
        {MB_ICONINFORMATION, BOXREPLY_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(message_box(nullptr, "T", "x", c.style), c.expected) << c.style;
}

// "esc" is Escape or the close button: Cancel, or a lone OK; a question
// without Cancel stays (logged once) and takes the next answer.
TEST_F(BoxSeam, EscapeLeavesAQuestionWithoutCancelForTheNextAnswer) {
    auto log = dir / "boxes.log";
    setenv("KORVAN_BOXLOG", log.c_str(), 1);
    setenv("KORVAN_BOXANSWER", "esc,7,esc,esc,esc,esc,4,esc", 1);
    struct Case {
        unsigned style;
        unsigned expected;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, BOXREPLY_NO},         // esc, 7
        {MB_YESNOCANCEL, BOXREPLY_CANCEL},                 // esc
        {MB_ICONINFORMATION, BOXREPLY_OK},                 // esc
        {MB_ABORTRETRYIGNORE, BOXREPLY_RETRY},             // esc, esc, 4
        {MB_YESNO | MB_DEFBUTTON2, BOXREPLY_NO},           // esc, then used up: the default button
    };
    for (const Case& c : cases) EXPECT_EQ(message_box(nullptr, "T", "x", c.style), c.expected) << c.style;
    EXPECT_EQ(kvtest::read_file(log), "T\tx\t36\nT\tx\t3\nT\tx\t64\nT\tx\t2\nT\tx\t260\n");

    int asked = 0;
    set_box_answerer([&](const BoxRequest&) { return ++asked < 3 ? ID_ESCAPE : IDYES; });
    EXPECT_EQ(message_box(nullptr, "T", "x", MB_YESNO | MB_DEFBUTTON2), BOXREPLY_YES);
    EXPECT_EQ(asked, 3);
    // An answerer that only presses Escape ends on the default button.
    set_box_answerer([](const BoxRequest&) { return ID_ESCAPE; });
    EXPECT_EQ(message_box(nullptr, "T", "x", MB_YESNO | MB_DEFBUTTON2), BOXREPLY_NO);
    EXPECT_EQ(message_box(nullptr, "T", "x", MB_OKCANCEL), BOXREPLY_CANCEL);
    set_box_answerer({});
}

TEST_F(BoxSeam, InProcessAnswererUsesWindowsIdsToo) {
    set_box_answerer([](const BoxRequest&) { return IDNO; });
    EXPECT_EQ(message_box(nullptr, "T", "x", MB_YESNO), BOXREPLY_NO);
    set_box_answerer({});
}

TEST_F(BoxSeam, WithoutAnswersOffscreenTakesTheDefault) {
    EXPECT_EQ(message_box(nullptr, "T", "x", MB_YESNO | MB_DEFBUTTON2), BOXREPLY_NO);
    TEXTBOX box(nullptr, "T", "x", MB_RETRYCANCEL);
    EXPECT_EQ(box.SHOW(), BOXREPLY_RETRY);
    EXPECT_TRUE(box.is_instance_of("TEXTBOX"));
}

// A real box: Escape and the window's close button take Cancel, else the
// single OK button; a question without Cancel stays until it is answered.
TEST(RealBox, EscapeAndCloseMeanCancelOrTheOnlyOkAndLeaveAQuestionStanding) {
    struct Case {
        unsigned style;
        unsigned expected;   // 0: the box stays
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, 0},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0},
        {MB_YESNOCANCEL, BOXREPLY_CANCEL},
        {MB_OKCANCEL, BOXREPLY_CANCEL},
        {MB_RETRYCANCEL, BOXREPLY_CANCEL},
        {MB_OK | MB_ICONINFORMATION, BOXREPLY_OK},
        {MB_ABORTRETRYIGNORE, 0},
    };
    enum Way { escape, close_button };
    for (const Way way : {escape, close_button})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (way == escape ? "Escape " : "close ") << c.style);
            auto box = build_message_box(nullptr, "T", "x", c.style);
            bool gone = false;
            QTimer::singleShot(0, box.get(), [&] {
                if (way == escape) {
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box.get(), &esc);
                } else {
                    box->close();
                }
                gone = !box->isVisible();
                if (box->isVisible()) box->done(0);
            });
            box->exec();
            EXPECT_EQ(gone, c.expected != 0);
            // A box broken off by the program has no answer: never No.
            EXPECT_EQ(message_box_reply(*box), c.expected != 0 ? c.expected : BOXREPLY_CANCEL);
        }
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

TEST(QtTexts, StandardButtonsSpeakGerman) {
    ASSERT_TRUE(install_german_qt_texts());
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
}

// An error that leaves a command's event handler (one no handler of the
// program takes, such as memory running out) ends the command and is said in
// one box once the event is done; a second one while that box is still to
// be seen gives no second box.
TEST_F(BoxSeam, AnErrorLeavingAnEventHandlerGivesOneBox) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string text;
    } const cases[] = {
        {"memory", [] { throw std::bad_alloc(); },
         "Der Arbeitsspeicher reichte f\xC3\xBCr den Befehl nicht aus. Er wurde abgebrochen."},
        {"other", [] { throw std::length_error("vector::reserve"); },
         "Der Befehl wurde wegen eines unerwarteten Fehlers abgebrochen:\\r\\nvector::reserve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto log = dir / (std::string(c.what) + ".log");
        setenv("KORVAN_BOXLOG", log.c_str(), 1);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(gui::event_guard(c.fail));
            EXPECT_FALSE(gui::event_guard(c.fail));
            ran = true;
        });
        for (int i = 0; i < 200 && !(ran && std::filesystem::exists(log)); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(kvtest::read_file(log), "KORVAN\t" + c.text + "\t16\n");
    }
}
