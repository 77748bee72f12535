// Controls with values, pictures, colours, focus and field links.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "platform/gui/control.h"
#include "platform/gui/controlwindow.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/qtext.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/fieldspec.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

using kvtest::key;
using kvtest::type;

// A dialog that records the WM_COMMAND notifications it gets.
class Recorder : public DIALOGWINDOW {
public:
    Recorder() { HANDLE()->resize(400, 300); }
    long DISPATCH(EVENT& e) override {
        // The notification is stored before the base class handles it, so commands keeps the order
        // of arrival even when the handling sends more. WPARAM packs the control's id in its low
        // word and the notification code in its high word; LPARAM carries the sender's handle,
        // which the focus test compares with hwnd().
        if (e.MESSAGE() == WM_COMMAND) commands.push_back({LOWORD(e.WPARAM()), HIWORD(e.WPARAM()), e.LPARAM()});
        return DIALOGWINDOW::DISPATCH(e);
    }
    struct Command {
        unsigned id, code;
        long lparam;
    };
    // Grows over the dialog's whole life. A test that wants the messages of one step clears it
    // right before that step, so that index 0 is the step's first message.
    std::vector<Command> commands;
};

} // namespace

TEST(GuiEdit, PictureTakesUpperCaseAndRefusesPastItsLength) {
    Recorder dlg;
    // Each key is checked against the place it would fill. With "999" the keys 1a2b3 lose both
    // letters and give 123; with "!!!!!" the sixth key finds no place, so ab1de9 ends as AB1DE.
    // The points of "99.99.9999" are put in by the edit, since the keys hold digits alone. "@!"
    // has no places, so it turns letters to upper case without setting a length.
    struct Case {
        const char* picture;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"!!!!!", "ab1de9", "AB1DE"},
        {"!XX!XX", "abcdef", "AbcDef"},
        {"999", "1a2b3", "123"},
        {"@!", "abc", "ABC"},
        {"99.99.9999", "01051999", "01.05.1999"},
    };
    for (const Case& c : cases) {
        // The edit lives for one pass of the loop, so id 100 is free again for the next case and
        // no picture or modified flag carries over.
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        sle.PICTURE(c.picture);
        type(sle.HANDLE(), QString::fromLatin1(c.keys));
        EXPECT_EQ(sle.TEXTVALUE(), c.shown) << c.picture;
        EXPECT_TRUE(sle.MODIFIED()) << c.picture;
    }
    SINGLELINEEDIT sle(&dlg, 101, {10, 40}, {100, 20});
    sle.PICTURE("!!!!!");
    // Assigned text goes through the picture as typed text does, xy becoming XY, but it is no edit
    // by the user and so leaves MODIFIED false.
    sle.TEXTVALUE("xy");
    EXPECT_EQ(sle.TEXTVALUE(), "XY");
    EXPECT_FALSE(sle.MODIFIED());
    // No limit was set here: it comes from the five places of the picture.
    EXPECT_EQ(sle.TEXTLIMIT(), 5);
}

TEST(GuiEdit, OverwriteModes) {
    Recorder dlg;
    // The caret stands after the A. Overwriting puts the z in place of the B and gives AzCDE;
    // inserting keeps the B and gives AzBCDE. The first two cases set the toggle against the mode,
    // to show that only OVERWRITE_ONKEY looks at it.
    struct Case {
        long mode;
        bool insert_toggle;
        const char* result;
    } cases[] = {{OVERWRITE_ALWAYS, true, "AzCDE"}, {OVERWRITE_NEVER, false, "AzBCDE"},
                 {OVERWRITE_ONKEY, true, "AzBCDE"}, {OVERWRITE_ONKEY, false, "AzCDE"}};
    for (const Case& c : cases) {
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        sle.TEXTVALUE("ABCDE");
        // Equal start and end make an empty selection, a bare caret before character 1. A
        // selection with characters in it would be replaced in either mode and hide the
        // difference.
        sle.SELECTION(SELECTION(1, 1));
        sle.OVERWRITE(c.mode);
        // The insert mode belongs to no single edit and outlives the control, so it is set anew
        // for each case and put back to inserting after the loop.
        set_insert_mode(c.insert_toggle);
        type(sle.HANDLE(), "z");
        EXPECT_EQ(sle.TEXTVALUE(), c.result) << c.mode << c.insert_toggle;
    }
    set_insert_mode(true);
    // The Insert key turns the toggle over.
    SINGLELINEEDIT sle(&dlg, 101, {10, 10}, {100, 20});
    key(sle.HANDLE(), Qt::Key_Insert);
    // The two queries are opposites here: insert_mode tells whether keys insert, insert_toggled
    // whether the Insert key has turned that over. One press flips both and the second restores
    // them.
    EXPECT_FALSE(insert_mode());
    EXPECT_TRUE(insert_toggled());
    key(sle.HANDLE(), Qt::Key_Insert);
    EXPECT_TRUE(insert_mode());
    EXPECT_FALSE(insert_toggled());
    // Shift+Insert pastes and Ctrl+Insert copies; neither turns it over.
    for (Qt::KeyboardModifiers m : {Qt::ShiftModifier, Qt::ControlModifier}) {
        key(sle.HANDLE(), Qt::Key_Insert, m);
        EXPECT_FALSE(insert_toggled()) << m.toInt();
    }
}

TEST(GuiEdit, RefusesWhatCp1252CannotHoldAndSelects) {
    Recorder dlg;
    SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
    // The keys are M, a u with umlaut, a Chinese character and the euro sign. cp1252 holds the
    // umlaut as FC and the euro as 80 but has no code for the Chinese character, so that key is
    // refused and three bytes remain.
    type(sle.HANDLE(), QString::fromUtf8("M\xC3\xBC\xE4\xB8\xAD\xE2\x82\xAC"));
    EXPECT_EQ(sle.TEXTVALUE(), "M\xFC\x80");
    // Positions count from 0 and the end is left out: 1 to 2 covers the umlaut alone, which the
    // typed a then replaces.
    sle.SELECTION(SELECTION(1, 2));
    auto sel = sle.SELECTION();
    EXPECT_EQ(sel->START(), 1);
    EXPECT_EQ(sel->FINISH(), 2);
    type(sle.HANDLE(), "a");
    EXPECT_EQ(sle.TEXTVALUE(), "Ma\x80");
    sle.SELECTION(SELECTION(0, 1));
    // The M goes to the clipboard, from where PASTE below brings it back at the caret after the
    // second character, so the order of the two matters.
    sle.CUT();
    EXPECT_EQ(sle.TEXTVALUE(), "a\x80");
    sle.SELECTION(SELECTION(2, 2));
    sle.PASTE();
    EXPECT_EQ(sle.TEXTVALUE(), "a\x80M");
    // A read-only edit drops typed keys; the text must stay byte for byte what the paste left.
    sle.READONLY(true);
    type(sle.HANDLE(), "x");
    EXPECT_EQ(sle.TEXTVALUE(), "a\x80M");
}

TEST(GuiEdit, ValueIsTypedByTheFieldSpec) {
    Recorder dlg;
    // The spec's type letter decides what the text becomes: the same control gives a number, a
    // date, a logical value or a string. A number may be written with a point or a comma, and both
    // J and y read as true.
    struct Case {
        const char* type;
        long len, dec;
        const char* text;
        Usual value;
    } cases[] = {
        {"N", 7, 2, "12.5", Usual(12.5)},
        {"N", 7, 2, "12,5", Usual(12.5)},
        {"D", 8, 0, "01.05.1999", Usual(Date::from_ymd(1999, 5, 1))},
        {"L", 1, 0, "J", Usual(true)},
        {"L", 1, 0, "y", Usual(true)},
        {"L", 1, 0, "N", Usual(false)},
        {"C", 10, 0, "Text", Usual("Text")},
    };
    for (const Case& c : cases) {
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        // The spec goes in before the text, because VALUE turns the text into a typed value by the
        // spec.
        sle.FIELDSPEC(std::make_shared<FIELDSPEC>("F", c.type, c.len, c.dec));
        sle.TEXTVALUE(c.text);
        EXPECT_EQ(sle.VALUE(), c.value) << c.type << " " << c.text;
        EXPECT_FALSE(sle.MODIFIED());
    }
    // A value shows in the field spec's form; a failed check leaves its label in STATUS.
    SINGLELINEEDIT num(&dlg, 101, {10, 10}, {100, 20});
    // Five places with two decimals: 3.5 fills up to 3.50 and passes, while 123456 needs six
    // digits before any decimals and fails. VALUE takes the oversized number all the same; only
    // PERFORMVALIDATIONS reports it.
    auto spec = std::make_shared<FIELDSPEC>("BETRAG", "N", 5, 2);
    num.FIELDSPEC(spec);
    num.VALUE(Usual(3.5));
    EXPECT_EQ(num.TEXTVALUE(), "3.50");
    EXPECT_TRUE(num.PERFORMVALIDATIONS());
    // STATUS is null after a check that passed and points to a label after one that failed, so it
    // must be tested before it is read.
    EXPECT_EQ(num.STATUS(), nullptr);
    num.VALUE(Usual(123456.0));
    EXPECT_FALSE(num.PERFORMVALIDATIONS());
    EXPECT_NE(num.STATUS(), nullptr);
}

// An edit of a number field always shows the number it holds, wherever the
// caret stands when the digits come: a lone 0 gives way, digits push the
// number to the left, a full field overwrites its last digit. Inserting
// (after Insert), each digit goes in at the caret while the number fits.
TEST(GuiEdit, ANumberFieldShowsTheNumberTyped) {
    Recorder dlg;
    enum Caret { Left, Right, All };
    struct Case {
        // The number of places a sign or digit has to fit into. In four places -999 fits, but 9999
        // has none left for a sign, so the minus is refused and the number stays.
        long width;
        double start;
        // Where the caret or selection stands before the first key. All selects the whole number,
        // so a digit replaces it: 1234 and then 5 gives 5, and Backspace gives 0, as the field is
        // never shown empty.
        Caret caret;
        // The state of the Insert toggle. With 49 in four places, inserting a 5 at the left gives
        // 549 and at the right 495. At the end of a full field inserting has no room either, so
        // 1234 and 5 become 1235.
        bool insert;
        const char* keys; // '<' is Backspace, '>' Delete
        // Traced for width 2, start 0 and keys 123: the 1 takes the place of the 0, the 2 pushes
        // it left to 12, and the 3 finds the field full and overwrites the last digit, leaving 13.
        const char* shown;
    } cases[] = {
        {6, 0, Left, false, "3", "3"},
        {6, 0, Right, false, "3", "3"},
        {6, 0, Left, true, "3", "3"},
        {6, 0, Right, true, "3", "3"},
        {4, 0, Left, false, "12", "12"},
        {4, 0, Right, false, "12", "12"},
        // Overwriting, the first digit takes the place of the 5; inserting, it goes before it.
        {6, 5, Left, false, "7", "7"},
        {6, 5, Left, true, "7", "75"},
        {6, 5, Right, false, "7", "57"},
        {7, 0, Left, false, "3566001", "3566001"},
        {2, 0, Right, false, "12", "12"},
        {2, 0, Right, false, "123", "13"},
        {4, 12, Right, false, "<<", "0"},
        {4, 12, Left, false, ">", "2"},
        {4, 1234, All, false, "5", "5"},
        {4, 1234, All, false, "<", "0"},
        {6, 0, Left, false, "a", "0"},
        {6, 0, Left, false, "-4", "-4"},
        {6, 0, Left, true, "12", "12"},
        {7, 0, Left, true, "3566001", "3566001"},
        {4, 0, Right, true, "45", "45"},
        {4, 49, Right, true, "5", "495"},
        {4, 49, Left, true, "5", "549"},
        {4, 1234, Right, true, "5", "1235"},
        // No room for the sign.
        {4, 9999, Right, false, "-", "9999"},
        {4, 999, Right, false, "-", "-999"},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + " " + std::to_string(c.start) + " " + c.keys;
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        sle.FIELDSPEC(std::make_shared<FIELDSPEC>("ANZAHL", "N", c.width, 0));
        sle.VALUE(Usual(c.start));
        // Measured after VALUE has put the number in its shown form, so n is the position after
        // the last digit: 1 for a 0, 4 for 1234.
        const long n = static_cast<long>(sle.TEXTVALUE().size());
        sle.SELECTION(c.caret == Left ? SELECTION(0, 0) : c.caret == Right ? SELECTION(n, n) : SELECTION(0, n));
        set_insert_toggled(c.insert);
        // The keys go one at a time because Backspace and Delete are keys without a character in
        // the string, and each step has to act on what the step before left.
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '<') key(sle.HANDLE(), Qt::Key_Backspace);
            else if (*k == '>') key(sle.HANDLE(), Qt::Key_Delete);
            else type(sle.HANDLE(), QString(QChar(*k)));
        }
        // The toggle is shared by all edits, so it is turned back before the next case or test
        // starts.
        set_insert_toggled(false);
        EXPECT_EQ(sle.TEXTVALUE(), c.shown) << what;
        // The typed value must agree with the text after every case, also where a key was refused
        // and the old number stayed.
        EXPECT_EQ(sle.VALUE(), Usual(VAL(c.shown))) << what;
    }
}

// A field whose values are never below zero (a count) refuses a sign with a
// beep and keeps its number; another field takes it.
TEST(GuiEdit, ACountTakesNoSign) {
    Recorder dlg;
    int beeps = 0;
    // The hook counts into a local variable by reference, so it is taken out again at the end of
    // the test, before that variable goes.
    set_beep_hook([&](unsigned) { ++beeps; });
    // A sign typed after the digit still lands in front: 3 and then minus gives -3. In a count the
    // sign alone is refused, with one beep, and the digit before or after it is kept. A plus is
    // refused like a minus.
    const struct {
        bool count;
        const char* keys;
        const char* shown;
        int beeps;
    } cases[] = {
        {true, "3-", "3", 1}, {true, "-2", "2", 1}, {true, "+2", "2", 1},
        {false, "3-", "-3", 0}, {false, "-2", "-2", 0},
    };
    for (const auto& c : cases) {
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        auto fs = std::make_shared<FIELDSPEC>("ANZAHL", "N", 6, 0);
        // Only the lower end is given; the upper stays nil. It is this range that makes the field
        // a count, as the name and the width are the same in both kinds.
        if (c.count) fs->SETRANGE(Usual(0L), Usual());
        sle.FIELDSPEC(fs);
        sle.VALUE(Usual(0L));
        // Set to 0 after the spec and the value are in, so that only beeps raised by the keys are
        // counted.
        beeps = 0;
        type(sle.HANDLE(), QString::fromLatin1(c.keys));
        EXPECT_EQ(sle.TEXTVALUE(), c.shown) << c.count << c.keys;
        EXPECT_EQ(beeps, c.beeps) << c.count << c.keys;
    }
    set_beep_hook(nullptr);
}

// Text that comes into a number field other than by a key (a paste by
// Ctrl+V, Shift+Insert or the context menu, a drop, an input method's text)
// goes the numeric entry's way: in at the caret or in place of a shown 0
// when the result is a number the field can show, else refused with a beep,
// the field keeping its number.
TEST(GuiEdit, TextPutIntoANumberFieldIsANumberThatFits) {
    Recorder dlg;
    int beeps = 0;
    set_beep_hook([&](unsigned) { ++beeps; });
    enum Way { CtrlV, ShiftInsert, Menu, Drop, InputMethod };
    // The text is taken whole or not at all. Pasting 345 after 12 would make 12345, five digits in
    // four places, so 12 stays and one beep sounds; 3 after 12 in six places makes 123. Blanks and
    // a line end around the digits are dropped, so " 45\n" gives 45. 2.5 is refused because the
    // spec has no decimals.
    const struct {
        Way way;
        long width;
        bool count;
        long start;
        const char* text;
        const char* shown;
        int beeps;
    } cases[] = {
        {CtrlV, 4, false, 0, "98765", "0", 1},
        {CtrlV, 4, false, 0, " 45\n", "45", 0},
        {CtrlV, 6, true, 12, "3", "123", 0},
        {ShiftInsert, 4, false, 0, "9876", "9876", 0},
        {ShiftInsert, 4, false, 12, "345", "12", 1},
        {Menu, 4, false, 0, "12a", "0", 1},
        {Menu, 4, true, 0, "-3", "0", 1},
        {Menu, 4, false, 0, "-3", "-3", 0},
        {Menu, 4, false, 0, "2.5", "0", 1},
        {Drop, 2, true, 0, "12345", "0", 1},
        {Drop, 6, false, 12, "3", "123", 0},
        {InputMethod, 4, false, 0, "45", "45", 0},
        {InputMethod, 4, true, 5, "-", "5", 1},
        {InputMethod, 4, false, 0, "4a", "0", 1},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.way) + " " + c.text;
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        auto fs = std::make_shared<FIELDSPEC>("HOEHE", "N", c.width, 0);
        if (c.count) fs->SETRANGE(Usual(0L), Usual());
        sle.FIELDSPEC(fs);
        sle.VALUE(Usual(c.start));
        const long n = static_cast<long>(sle.TEXTVALUE().size());
        // The caret goes to the end of the shown number, so accepted text is appended to a 12,
        // while a lone 0 is replaced.
        sle.SELECTION(SELECTION(n, n));
        QWidget* h = sle.HANDLE();
        // The clipboard is what the first three ways read. A drop and an input method bring the
        // text in their own event.
        QApplication::clipboard()->setText(QString::fromLatin1(c.text));
        beeps = 0;
        switch (c.way) {
        case CtrlV: key(h, Qt::Key_V, Qt::ControlModifier); break;
        case ShiftInsert: key(h, Qt::Key_Insert, Qt::ShiftModifier); break;
        case Menu: {
            // Sent straight to the edit, in the widget's own and in screen coordinates. Handling
            // it builds the menu as a child of the edit, which is how findChild gets at it.
            QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), h->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(h, &ev);
            auto* menu = h->findChild<QMenu*>();
            ASSERT_NE(menu, nullptr) << what;
            QAction* paste = nullptr;
            for (QAction* a : menu->actions())
                if (a->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste")) paste = a;
            ASSERT_NE(paste, nullptr) << what;
            paste->trigger();
            delete menu;
            break;
        }
        case Drop: {
            QMimeData mime;
            mime.setText(QString::fromLatin1(c.text));
            // Just inside the right edge, past the few digits shown, so that the drop falls behind
            // them: 12 and a dropped 3 make 123.
            const QPoint at(h->width() - 2, h->height() / 2);
            // The drag comes over the edit first.
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(h, &enter);
            QDropEvent ev(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(h, &ev);
            break;
        }
        case InputMethod: {
            QInputMethodEvent ev;
            // A commit string is finished input, unlike preedit text that is still being composed,
            // so the edit has to accept or refuse it at once.
            ev.setCommitString(QString::fromLatin1(c.text));
            QApplication::sendEvent(h, &ev);
            break;
        }
        }
        // Guards the cases that follow against a toggle left over from Shift+Insert, as that state
        // is shared.
        set_insert_toggled(false);
        EXPECT_EQ(sle.TEXTVALUE(), c.shown) << what;
        EXPECT_EQ(sle.VALUE(), Usual(VAL(c.shown))) << what;
        EXPECT_EQ(beeps, c.beeps) << what;
    }
    // The clipboard belongs to the whole application and would otherwise hand the last case's text
    // to a later test.
    QApplication::clipboard()->clear();
    set_beep_hook(nullptr);
}

// A date field takes the date's template: the digits fill its places from
// the day on, wherever a click put the caret into the empty date; a point
// ends the day or the month (and right after either is the point the
// template has); a date that reads as none fails its check.
TEST(GuiEdit, ADateFieldIsTypedIntoItsTemplate) {
    Recorder dlg;
    // For the keys 1.6.24 the first point closes the day as 01, the second the month as 06, and 24
    // takes the first two of the year's four places, leaving two blanks; that still passes as a
    // date. 1505 lacks its year and 31022024 names a day that February never has, so both fail. In
    // 1..6.2024 the second point finds the day already closed and changes nothing.
    struct Case {
        long caret;
        const char* keys;
        const char* shown;
        bool valid;
    } cases[] = {
        {0, "15052024", "15.05.2024", true},
        {5, "15052024", "15.05.2024", true},
        {10, "15052024", "15.05.2024", true},
        {0, "1505", "15.05.    ", false},
        {0, "31022024", "31.02.2024", false},
        {0, "", "  .  .    ", true},
        {0, "1.6.24", "01.06.24  ", true},
        {5, "15.5.2024", "15.05.2024", true},
        {0, "01.06.2024", "01.06.2024", true},
        {0, "1..6.2024", "01.06.2024", true},
        {0, ".", "  .  .    ", true},
        {0, "1.6.2024.", "01.06.2024", true},
        {0, "31.2.2024", "31.02.2024", false},
    };
    for (const Case& c : cases) {
        SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20});
        sle.FIELDSPEC(std::make_shared<FIELDSPEC>("DATUM1", "D", 8, 0));
        // The empty date shows the bare template, ten characters with two points. Carets 0, 5 and
        // 10 are therefore its start, its middle and its end.
        sle.VALUE(Usual(Date()));
        sle.SELECTION(SELECTION(c.caret, c.caret));
        type(sle.HANDLE(), QString::fromLatin1(c.keys));
        EXPECT_EQ(sle.TEXTVALUE(), c.shown) << c.caret << " " << c.keys;
        // An empty date passes the check, so a field left blank is no error.
        EXPECT_EQ(sle.PERFORMVALIDATIONS(), c.valid) << c.keys;
        if (!c.valid) {
            // Stops the test before the next line would read the label through a null pointer.
            ASSERT_NE(sle.STATUS(), nullptr);
            EXPECT_EQ(sle.STATUS()->CAPTION(), "Datum falsch!");
        }
    }
}

TEST(GuiEdit, FieldLinkScattersGathersAndUndoes) {
    kvtest::TempDir dir;
    const std::string p = (dir / "NAMEN.DBF").string();
    ASSERT_TRUE(DBCREATE(p, Array{Usual(Array{"NAME", "C", 20, 0})}, "DBFCDX"));
    {
        DBSERVER s(p, false, false, "DBFCDX");
        for (const char* n : {"Meier", "Schulz", "Wagner"}) {
            s.APPEND();
            s.FIELDPUT("NAME", Usual(n));
        }
        // Closed so that the same file can be opened again below, where the server takes it
        // exclusively.
        s.CLOSE();
    }
    auto server = std::make_shared<DBSERVER>(p, false, false, "DBFCDX"); // exclusive
    ASSERT_TRUE(server->USED());
    server->GOTOP();

    Recorder dlg;
    SINGLELINEEDIT a(&dlg, 100, {10, 10}, {150, 20});
    SINGLELINEEDIT b(&dlg, 101, {10, 40}, {150, 20});
    // Links the edit to the field at position 1. The field spec comes along with the link, which
    // is why the length is 20 without one being set here.
    a.LINKDF(server, 1);
    ASSERT_NE(a.FIELDSPEC(), nullptr);
    EXPECT_EQ(a.FIELDSPEC()->LENGTH(), 20);

    // Untouched: scatter and gather leave the file as it was.
    const std::string before = kvtest::read_file(p);
    a.SCATTER__();
    EXPECT_EQ(a.TEXTVALUE(), "Meier");
    EXPECT_FALSE(a.MODIFIED());
    EXPECT_TRUE(a.GATHER__());
    // Brings pending writes to the file before it is read, so that an unwanted change could not
    // stay hidden in a buffer.
    server->COMMIT();
    EXPECT_EQ(kvtest::read_file(p), before);

    a.SETFOCUS();
    // The shown text has no trailing blanks, so 0 to 5 covers the whole of Meier and the typed
    // name replaces it.
    a.SELECTION(SELECTION(0, 5));
    type(a.HANDLE(), QString::fromUtf8("M\xC3\xBCller"));
    EXPECT_TRUE(a.MODIFIED());
    b.SETFOCUS();
    // Takes the edited text over as the control's value. That sets VALUECHANGED, the gather then
    // stores the value, and VALUECHANGED is false again afterwards.
    a.UPDATE__();
    EXPECT_TRUE(a.VALUECHANGED());
    EXPECT_TRUE(a.GATHER__());
    EXPECT_FALSE(a.VALUECHANGED());
    // A character field comes back at its full width, so the six characters are padded to 20. The
    // umlaut typed as a Unicode character is the single byte FC in the record.
    EXPECT_EQ(server->FIELDGET(1), Usual(PADR("M\xFCller", 20)));
    server->COMMIT();
    EXPECT_NE(kvtest::read_file(p), before);

    // UNDO returns to the text that was scattered, even though the new name has been gathered
    // since, and clears MODIFIED with it.
    a.UNDO();
    EXPECT_EQ(a.TEXTVALUE(), "Meier");
    EXPECT_FALSE(a.MODIFIED());

    // The server assign links by the control's name; unlinking lets it go.
    SINGLELINEEDIT byname(&dlg, 102, {10, 70}, {150, 20}, 0, make_hyperlabel("NAME"));
    byname.SERVER(server);
    EXPECT_EQ(byname.field_position(), 1);
    byname.UNLINK__(server);
    EXPECT_EQ(byname.SERVER(), nullptr);
    server->CLOSE();
}

TEST(GuiControls, RadioGroupAndComboSelectByValue) {
    Recorder dlg;
    RADIOBUTTONGROUP group(&dlg, 200, {10, 10}, {200, 120}, "Art");
    Array rows;
    std::vector<RadioButtonPtr> buttons;
    const char* values[] = {"L", "F", "S", "V"};
    for (int i = 0; i < 4; ++i) {
        // The buttons are children of the dialog, not of the group; the group learns of them from
        // the rows given to FILLUSING, each a button and the value it stands for.
        auto b = std::make_shared<RADIOBUTTON>(&dlg, 201 + i, POINT{20, 20 + i * 22}, DIMENSION{100, 20}, values[i]);
        buttons.push_back(b);
        rows.push_back(Array{Usual(b), Usual(values[i])});
    }
    group.FILLUSING(rows);
    // The value is looked up among the rows: S is the third, so button 2 is pressed and the others
    // are not.
    group.VALUE(Usual("S"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->PRESSED(), i == 2) << i;
    EXPECT_EQ(group.VALUE(), Usual("S"));
    EXPECT_TRUE(group.ISELEMENT__(buttons[1].get()));
    // A value that no row has releases every button, and the group then answers nil rather than
    // its last choice.
    group.VALUE(Usual("X"));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(buttons[i]->PRESSED()) << i;
    EXPECT_TRUE(group.VALUE().is_nil());
    // The user's press releases the other buttons and marks the group.
    group.PRESS(buttons[0].get());
    buttons[3]->button()->click();
    EXPECT_FALSE(buttons[0]->PRESSED());
    EXPECT_TRUE(buttons[3]->PRESSED());
    EXPECT_EQ(group.VALUE(), Usual("V"));

    COMBOBOX combo(&dlg, 300, {10, 200}, {120, 100});
    // Each row is the text to show and the value behind it. CURRENTITEM gives the text, VALUE the
    // value, and item numbers start at 1, so Art is number 2.
    combo.FILLUSING(Array{Array{"Datum", "DATUM"}, Array{"Art", "ART"}});
    combo.VALUE(Usual("ART"));
    EXPECT_EQ(combo.CURRENTITEM(), "Art");
    EXPECT_EQ(combo.CURRENTITEMNO(), 2);
    EXPECT_EQ(combo.VALUE(), Usual("ART"));
    EXPECT_FALSE(combo.MODIFIED());

    LISTBOX list(&dlg, 301, {150, 200}, {120, 100}, LBS_NOTIFY | LBS_SORT);
    // LBS_SORT orders the items without regard to case: eins comes before Zwei although it was
    // added second and a capital Z has the lower character code.
    list.FILLUSING(Array{Array{"Zwei", 2}, Array{"eins", 1}});
    list.VALUE(Usual(2));
    EXPECT_EQ(list.CURRENTITEM(), "Zwei");
    EXPECT_EQ(list.GETITEM(1), "eins");

    CHECKBOX check(&dlg, 302, {10, 280}, {100, 20}, "Brutvogel");
    // The box accepts the letter J for true but gives back a logical value; after the click it
    // answers false, not a letter.
    check.VALUE(Usual("J"));
    EXPECT_TRUE(check.CHECKED());
    check.button()->click();
    EXPECT_TRUE(check.MODIFIED());
    EXPECT_EQ(check.VALUE(), Usual(false));
}

TEST(GuiFocus, SetFocusReportsTheLossBeforeItReturnsInAnInactiveWindow) {
    Recorder dlg;
    dlg.SHOW();
    SINGLELINEEDIT a(&dlg, 100, {10, 10}, {100, 20});
    SINGLELINEEDIT b(&dlg, 101, {10, 40}, {100, 20});
    FIXEDTEXT label(&dlg, 102, {10, 70}, {100, 20}, "Satz");
    // Qt delivers focus events only in an active window. The test insists on an inactive one, so
    // the notifications below must come from SETFOCUS itself.
    ASSERT_FALSE(dlg.HANDLE()->isActiveWindow());
    a.SETFOCUS();
    // Drops what the first SETFOCUS reported, so that the count of two below belongs to the second
    // alone.
    dlg.commands.clear();
    b.SETFOCUS();
    // Checked without running the event loop: the loss for a and the gain for b must both have
    // arrived, in that order, by the time SETFOCUS returns.
    ASSERT_EQ(dlg.commands.size(), 2u);
    EXPECT_EQ(dlg.commands[0].id, 100u);
    EXPECT_EQ(dlg.commands[0].code, EN_KILLFOCUS);
    EXPECT_EQ(dlg.commands[0].lparam, a.hwnd());
    EXPECT_EQ(dlg.commands[1].id, 101u);
    EXPECT_EQ(dlg.commands[1].code, EN_SETFOCUS);
    dlg.commands.clear();
    // A static text also takes the focus: the edit that had it reports its loss, and the dialog's
    // focus widget is the label's.
    label.SETFOCUS();
    ASSERT_FALSE(dlg.commands.empty());
    EXPECT_EQ(dlg.commands[0].id, 101u);
    EXPECT_EQ(dlg.commands[0].code, EN_KILLFOCUS);
    EXPECT_EQ(dlg.commands[0].lparam, b.hwnd());
    EXPECT_EQ(dlg.HANDLE()->focusWidget(), label.HANDLE());

    // Handles: never 0, one per window, found again by number.
    EXPECT_NE(a.hwnd(), 0);
    EXPECT_NE(a.hwnd(), b.hwnd());
    EXPECT_EQ(WINDOW::from_handle(b.hwnd()), &b);
    EXPECT_EQ(ivar_get(a, "HANDLE"), Usual(a.hwnd()));
    // Kept in a variable because b answers 0 once it is destroyed, and the lookup by the old
    // number must then find nothing.
    long gone = b.hwnd();
    b.DESTROY();
    // The widget may be waiting for a deferred delete, which Qt carries out only from an event
    // loop. None runs here, so it is asked for by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WINDOW::from_handle(gone), nullptr);
    EXPECT_EQ(b.hwnd(), 0);
}

// A control without a caption is read by its label: the nearest static text
// on its left on the same line, else the one right above it; never by its
// internal name. A frame keeps its title alone; a radio button reads as one.
TEST(GuiControls, AControlWithoutCaptionIsReadByItsLabel) {
    Recorder dlg;
    auto hl = [](const char* name) { return make_hyperlabel(name); };
    FIXEDTEXT name_label(&dlg, 100, {10, 250}, {50, 20}, "&Name:");
    SINGLELINEEDIT name(&dlg, 101, {70, 250}, {100, 20}, 0, hl("NNAME"));
    // On the same line as the name edit and to its right. The nearest static text on the left is
    // still the label, as the edit in between does not count, so both controls read as Name.
    CHECKBOX negate(&dlg, 102, {180, 250}, {20, 20}, "", 0, hl("CHKNAME"));
    FIXEDTEXT place_label(&dlg, 103, {10, 200}, {40, 20}, "Ort:");
    // Canvas coordinates grow upwards, so the label at y 200 lies right above this edit at 175.
    SINGLELINEEDIT place(&dlg, 104, {10, 175}, {100, 20}, 0, hl("ORT"));
    SINGLELINEEDIT alone(&dlg, 105, {250, 100}, {80, 20}, 0, hl("FREI"));
    // Created before its label, so the reading name cannot be fixed when the control is made.
    SINGLELINEEDIT late(&dlg, 106, {70, 130}, {100, 20}, 0, hl("SPAET"));
    FIXEDTEXT late_label(&dlg, 107, {10, 130}, {50, 20}, "Später:"_cp);
    FIXEDTEXT frame_label(&dlg, 108, {10, 30}, {50, 20}, "Rahmen:");
    // A static text stands to its left on the same line, yet the frame has to read as empty: it
    // goes by its own title alone.
    GROUPBOX frame(&dlg, 109, {70, 20}, {100, 40}, "", 0, hl("FRM1"));
    RADIOBUTTON radio(&dlg, 110, {250, 250}, {80, 20}, "&Lurche", 0, hl("RDBLURCHEN"));
    dlg.HANDLE()->show();
    QApplication::processEvents();
    struct Case {
        const CONTROL* control;
        QString read;
    };
    for (const Case& c : {Case{&name, "Name:"}, Case{&negate, "Name:"}, Case{&place, "Ort:"}, Case{&alone, ""},
                          Case{&late, QString::fromUtf8("Später:")}, Case{&frame, ""}, Case{&radio, "Lurche"}}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.control->HANDLE());
        ASSERT_TRUE(face) << c.control->NAMESYM().name();
        EXPECT_EQ(face->text(QAccessible::Name), c.read) << c.control->NAMESYM().name();
    }
    QAccessibleInterface* r = QAccessible::queryAccessibleInterface(radio.HANDLE());
    EXPECT_EQ(r->role(), QAccessible::RadioButton);
    EXPECT_TRUE(r->state().checkable);
    EXPECT_FALSE(r->state().checked);
    // The interface fetched before the change must show it, so the state is read from the button
    // at each call.
    radio.PRESSED(true);
    EXPECT_TRUE(r->state().checked);
    dlg.HANDLE()->hide();
}

// A control that goes leaves no reader's view of its widget behind: Qt's
// cache of those views follows the widget's end, so a later widget at the
// same address is never read through the old one's view.
TEST(GuiControls, TheReadersViewGoesWithTheControlsWidget) {
    Recorder dlg;
    // The id is a plain number and may outlive the widget, which the interface pointer may not; it
    // is the only thing carried out of the block.
    QAccessible::Id id = 0;
    {
        FIXEDTEXT label(&dlg, 100, {10, 10}, {50, 20}, "Art:");
        SINGLELINEEDIT art(&dlg, 101, {70, 10}, {100, 20}, 0, make_hyperlabel("ART"));
        CHECKBOX adult(&dlg, 102, {180, 10}, {80, 20}, "Adult", 0, make_hyperlabel("CHKADULT"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(art.HANDLE());
        ASSERT_TRUE(face);
        id = QAccessible::uniqueId(face);
    }
    // Carries out pending widget deletions now, so that the lookup below runs after the widgets'
    // end.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

TEST(GuiControls, ColoursStyleTooltipAndName) {
    Recorder dlg;
    // The label's three parts go different ways: the name becomes the symbol, the caption the
    // accessible name, and the description the status tip and, on request, the tooltip.
    SINGLELINEEDIT sle(&dlg, 100, {10, 10}, {100, 20}, 0, make_hyperlabel("ORTSNAME", "Ort", "Name des Fundorts"));
    sle.BACKGROUND(std::make_shared<BRUSH>(COLORWHITE));
    sle.TEXTCOLOR(std::make_shared<COLOR>(COLORBLACK));
    EXPECT_EQ(sle.HANDLE()->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(sle.HANDLE()->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_FALSE(sle.STYLE() & WS_DISABLED);
    EXPECT_TRUE(sle.STYLE() & WS_TABSTOP);
    sle.DISABLE();
    // The bit is written as a number, not as WS_DISABLED, so that the constant is checked against
    // the Win32 value too.
    EXPECT_TRUE(sle.STYLE() & (1ul << 27));
    // Style bits work in both directions: clearing the disabled bit enables the control just as
    // ENABLE would be expected to show in ISENABLED.
    sle.STYLE(sle.STYLE() & ~WS_DISABLED);
    EXPECT_TRUE(sle.ISENABLED());

    EXPECT_EQ(sle.NAMESYM(), Symbol("ORTSNAME"));
    EXPECT_EQ(sle.HANDLE()->statusTip(), QStringLiteral("Name des Fundorts"));
    EXPECT_EQ(sle.HANDLE()->accessibleName(), QStringLiteral("Ort"));
    sle.TOOLTIPTEXT("<b>fett</b>");
    EXPECT_EQ(sle.TOOLTIPTEXT(), "<b>fett</b>");
    // Qt would render text with tags as rich text, so the widget gets it escaped, while
    // TOOLTIPTEXT still returns the text as it was assigned.
    EXPECT_TRUE(sle.HANDLE()->toolTip().contains(QStringLiteral("&lt;b&gt;")));
    // The description from the label now takes the place of the text assigned above.
    sle.USEHLFORTOOLTIP(true);
    EXPECT_EQ(sle.HANDLE()->toolTip(), QStringLiteral("Name des Fundorts"));

    // A font change with rescale keeps the size in proportion.
    auto big = std::make_shared<FONT>(0, 20);
    DIMENSION before = sle.SIZE();
    sle.FONT(big, true);
    EXPECT_GT(sle.SIZE().height, before.height);
    EXPECT_EQ(sle.FONT(), big);

    // A control window passes its members on to the control it wraps.
    auto text = std::make_shared<FIXEDTEXT>(&dlg, 101, POINT{10, 100}, DIMENSION{80, 20}, "Text");
    CONTROLWINDOW cw(text);
    cw.TEXTVALUE("Neu");
    EXPECT_EQ(text->TEXTVALUE(), "Neu");
    cw.ORIGIN({20, 110});
    EXPECT_EQ(text->ORIGIN(), (POINT{20, 110}));
    FIXEDICON icon(&dlg, 102, {200, 10}, {32, 32});
    EXPECT_EQ(icon.resource(), "APPICO");
}

TEST(GuiControls, MultiLineEditReturnFollowsWantReturn) {
    // Counts presses of the OK button alone: the comparison adds 1 for IDOK and 0 for any other
    // control.
    struct Dlg : Recorder {
        int ok = 0;
        void BUTTONCLICK(CONTROLEVENT& e) override { ok += e.CONTROLID() == IDOK; }
    };
    Dlg dlg;
    PUSHBUTTON okb(&dlg, IDOK, {300, 10}, {60, 20}, "OK");
    // Return in an edit that does not want it goes to the default button, so the test needs one.
    okb.set_default(true);
    MULTILINEEDIT plain(&dlg, 100, {10, 10}, {200, 60});
    MULTILINEEDIT wants(&dlg, 101, {10, 100}, {200, 60}, static_cast<long>(ES_WANTRETURN));
    type(plain.HANDLE(), "a");
    key(plain.HANDLE(), Qt::Key_Return);
    EXPECT_EQ(plain.TEXTVALUE(), "a");
    EXPECT_EQ(dlg.ok, 1);
    EXPECT_TRUE(plain.MODIFIED());
    type(wants.HANDLE(), "a");
    key(wants.HANDLE(), Qt::Key_Return);
    type(wants.HANDLE(), "b");
    // The wanted Return stays in the edit and is stored as a carriage return and a line feed. The
    // count of OK presses must still be 1, from the other edit.
    EXPECT_EQ(wants.TEXTVALUE(), "a\r\nb");
    EXPECT_EQ(dlg.ok, 1);
    wants.TEXTVALUE("x");
    // Cleared by hand, as the typing above had set it; the next assignment must not set it again.
    wants.MODIFIED(false);
    wants.TEXTVALUE("y");
    EXPECT_FALSE(wants.MODIFIED());
}

TEST(GuiControls, CreatedByNameWithTheFiveArguments) {
    auto dlg = std::make_shared<Recorder>();
    // Objects made by class name get their arguments as plain values: owner, id, origin, size and
    // style, with origin and size as arrays of two numbers. The dialog is held by a shared pointer
    // so that it can travel in the array.
    ObjectPtr o = create_instance("SINGLELINEEDIT", Array{Usual(ObjectPtr(dlg)), 100, Array{10, 20}, Array{80, 20}, 0});
    auto sle = std::dynamic_pointer_cast<SINGLELINEEDIT>(o);
    ASSERT_NE(sle, nullptr);
    EXPECT_EQ(sle->ORIGIN(), (POINT{10, 20}));
    // Properties are set by name, the picture first, so that its three places cut abcd down to
    // ABC.
    ivar_put(*sle, "PICTURE", Usual("!!!"));
    ivar_put(*sle, "TEXTVALUE", Usual("abcd"));
    EXPECT_EQ(ivar_get(*sle, "TEXTVALUE"), Usual("ABC"));
    EXPECT_EQ(ivar_get(*sle, "MODIFIED"), Usual(false));
    // The style may be left out, and the result counts as an instance of its base class as well.
    EXPECT_TRUE(is_instance_of(*create_instance("RADIOBUTTONGROUP", Array{Usual(ObjectPtr(dlg)), 1, Array{0, 0}, Array{9, 9}}), "GROUPBOX"));
}
