// The program's text edits: key bindings and function keys, focus moves and
// colours, the valid block, the masked, date and picture edits.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "controls/controlclasses.h"
#include "controls/mlestandard.h"
#include "controls/ownerdouble.h"
#include "controls/sledate.h"
#include "controls/slepicture.h"
#include "controls/slestandard.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/drawing.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/fieldspec.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Handling one event can post another, for instance when a failed check hands the focus back, so a
// single pass might stop halfway. Three rounds let such chains run out before a test looks at the
// focus.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Each call is a new process, so no focus, key binding or owner state carries over from one case
// to the next.
std::string kvtool(const std::string& args) {
    auto r = kvtest::run(std::string(KV_KVTOOL) + " " + args);
    EXPECT_EQ(r.exit_code, 0) << args;
    return r.out;
}

// Without a brush this gives an invalid QColor, which equals none of the expected colours. A
// control that was never coloured therefore fails the comparison and cannot pass as black.
QColor background(const CONTROL& c) { return c.BACKGROUND() ? c.BACKGROUND()->color() : QColor(); }
QColor text_colour(const CONTROL& c) { return c.TEXTCOLOR() ? c.TEXTCOLOR()->qcolor() : QColor(); }

// An owner form with three edits: the one under test first, then two plain ones.
struct Form {
    // Without a name the owner is a plain dialog and recorder stays null, so tests that use both
    // kinds must check it. With a name, owner and recorder are the same object, which bears that
    // class name and logs what the edits do to it.
    explicit Form(const std::string& cls = {}) {
        register_control_classes();
        if (cls.empty()) owner = std::make_shared<DIALOGWINDOW>();
        else owner = recorder = std::make_shared<OWNERDOUBLE>(cls);
        owner->HANDLE()->resize(400, 200);
        // The order of creation is the order of the focus moves: Tab goes from edit to second,
        // Shift+Tab from third back through second to edit.
        edit = std::make_shared<SLESTANDARD>(owner.get(), 1, POINT{10, 150}, DIMENSION{200, 24});
        second = std::make_shared<SINGLELINEEDIT>(owner.get(), 2, POINT{10, 100}, DIMENSION{200, 24});
        third = std::make_shared<SINGLELINEEDIT>(owner.get(), 3, POINT{10, 50}, DIMENSION{200, 24});
    }
    // Declared first and so released last: the edits were given only a raw pointer to their owner,
    // and their own references go before the owner's.
    std::shared_ptr<DIALOGWINDOW> owner;
    std::shared_ptr<OWNERDOUBLE> recorder;
    std::shared_ptr<SLESTANDARD> edit;
    std::shared_ptr<SINGLELINEEDIT> second, third;
};

} // namespace

// Each key gives a line with the text, the caret position and a last number that stays 1 while the
// focus stays, and becomes 2 on Return, Down or Blur and 3 on Up. Lines beginning with "owner"
// come before it and show what the key called or set there. In a date, + and - move by seven days:
// 28.02.2001 becomes 07.03.2001, and 03.01.2001 becomes 27.12.2000.
TEST(TextEdits, KeysThroughKvtool) {
    struct Case {
        // Options set up the edit and its owner; what follows the bare -- is the list of keys.
        // With --unique, the mask edit refuses a second '>' just as it refuses 'a', which the mask
        // does not contain.
        const char* args;
        // For the picture 999,99 the comma key moves the whole part to the right, from "12 ,  " to
        // " 12,  ", and puts the caret behind the comma at 4. Leaving the edit then fills the
        // empty decimals with 00.
        const char* out;
    } cases[] = {
        {"SLEDATE --text '  .  .    ' -- 1 5 0 3 2 0 0 1",
         "\"1 .  .    \" 1 1\n\"15.  .    \" 3 1\n\"15.0 .    \" 4 1\n\"15.03.    \" 6 1\n"
         "\"15.03.2   \" 7 1\n\"15.03.20  \" 8 1\n\"15.03.200 \" 9 1\n\"15.03.2001\" 10 1\n"},
        // Rejected digits: 4 as first day digit, 2 as first month digit, 0 after 0, 3 after a month's 1.
        {"SLEDATE --text '  .  .    ' -- 4", "\"  .  .    \" 0 1\n"},
        {"SLEDATE --text '1 .  .    ' --caret 3 -- 2", "\"1 .  .    \" 3 1\n"},
        // Into the empty template the first digit goes to the day, wherever the caret stood.
        {"SLEDATE --text '  .  .    ' --caret 6 -- 0 1", "\"0 .  .    \" 1 1\n\"01.  .    \" 3 1\n"},
        {"SLEDATE --text '0 .  .    ' --caret 1 -- 0", "\"0 .  .    \" 1 1\n"},
        {"SLEDATE --text '  .1 .    ' --caret 4 -- 3", "\"  .1 .    \" 4 1\n"},
        {"SLEDATE --text 28.02.2001 -- +", "\"07.03.2001\" 0 1\n"},
        {"SLEDATE --text 03.01.2001 -- -", "\"27.12.2000\" 0 1\n"},
        {"SLEDATE --text '  .03.2001' -- +", "\"  .03.2001\" 0 1\n"},
        // A full stop before the first one jumps behind it; a letter changes nothing.
        {"SLEDATE --text '1 .  .    ' --caret 1 -- . x", "\"1 .  .    \" 3 1\n\"1 .  .    \" 3 1\n"},
        // Delete before a full stop takes the first digit after it, within its part.
        {"SLEDATE --text 15.03.2001 --caret 2 -- Del", "\"15.3 .2001\" 3 1\n"},
        {"SLEDATE --text 15.03.2001 --caret 10 -- 5 Back", "\"15.03.2001\" 10 1\n\"15.03.200 \" 9 1\n"},
        {"SLEMASKE --mask '*><=' --unique -- '>' = '>' a Back",
         "\">\" 1 1\n\">=\" 2 1\n\">=\" 2 1\n\">=\" 2 1\n\">\" 1 1\n"},
        {"SLEMASKE --mask '*><=' -- '<' Return", "\"<\" 1 1\n\"<\" 1 2\n"},
        {"SLEPICTURE --owner DLGKOMPLEX --picture 999,99 -- 1 2 , Blur",
         "\"1  ,  \" 1 1\n\"12 ,  \" 2 1\n\" 12,  \" 4 1\n\" 12,00\" 4 2\n"},
        {"SLEPICTURE --owner DLGKOMPLEX --picture 999,99 -- 1 2 3 ,",
         "\"1  ,  \" 1 1\n\"12 ,  \" 2 1\n\"123,  \" 4 1\n\"123,  \" 4 1\n"},
        {"SLEPICTURE --owner DTAARTNEU --readonly --name VERH --picture '!!!' -- F2",
         "owner VERHCHECK .T.\n\"   \" 0 1\n"},
        {"SLEPICTURE --owner DTAARTNEU --picture '!X9' -- a b c 7", "\"A  \" 1 1\n\"Ab \" 2 1\n\"Ab \" 2 1\n\"Ab7\" 3 1\n"},
        {"SLESTANDARD --owner DTAARTNEU --name VERH -- F2", "owner LFOCUS := .F.\nowner VERHCHECK .T.\n\"\" 0 1\n"},
        {"SLESTANDARD --owner DTAARTNEU --name VERH --readonly -- F2 F12",
         "\"\" 0 1\nowner SPEICHUEBERNAHME\n\"\" 0 1\n"},
        {"SLESTANDARD --owner DTAARTNEU --name ANZAHL -- F2 F3 F11", "owner LFOCUS := .F.\n\"\" 0 1\n\"\" 0 1\nowner SPEICHOHNEUEBER\n\"\" 0 1\n"},
        {"SLESTANDARD --owner DTAARTNEU --name ORTSNAME -- F3", "owner GEMEINREF .T.\n\"\" 0 1\n"},
        {"SLESTANDARD --owner DTAARTNEU -- Down", "owner ARROWDOWN := .T.\n\"\" 0 2\n"},
        {"SLESTANDARD --owner DTAARTNEU -- Up", "owner ARROWDOWN := .T.\n\"\" 0 3\n"},
        {"SLESTANDARD -- Return", "\"\" 0 2\n"},
        {"SLESTANDARD --owner DLGKOMPLEX --name ART -- F2 F12", "owner ARTCHECK .T.\n\"\" 0 1\n\"\" 0 1\n"},
        {"SLESTANDARD --owner DLGKOMPLEX --name ART --readonly -- F2", "\"\" 0 1\n"},
        {"SLESTANDARD --owner DTAADRESSE --name ART -- F2", "\"\" 0 1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvtool("keys " + std::string(c.args)), c.out) << c.args;
}

TEST(TextEdits, FocusColoursFollowTheOwnersReadOnlyState) {
    const QColor white(255, 255, 255), black(0, 0, 0), grey(127, 127, 127);
    struct Case {
        const char* owner;
        bool readonly;
        // The colours expected once the focus has left: a form of the DTAARTNEU kind marks the
        // field left behind in grey with white text, a plain dialog leaves it white and black.
        QColor lost_back, lost_text;
    } cases[] = {{"DTAARTNEU", false, grey, white}, {"", false, white, black}};
    for (const Case& c : cases) {
        Form f(c.owner);
        // The plain dialog has no recorder.
        if (f.recorder) f.recorder->readonly = c.readonly;
        f.edit->SETFOCUS();
        EXPECT_EQ(background(*f.edit), white) << c.owner;
        EXPECT_EQ(text_colour(*f.edit), black) << c.owner;
        f.second->SETFOCUS();
        EXPECT_EQ(background(*f.edit), c.lost_back) << c.owner;
        EXPECT_EQ(text_colour(*f.edit), c.lost_text) << c.owner;
    }
    // A read-only owner keeps the colours its read-only switch gave.
    Form ro("DTAADRESSE");
    ro.recorder->readonly = true;
    auto mle = std::make_shared<MLESTANDARD>(ro.owner.get(), 4, POINT{10, 10}, DIMENSION{200, 30});
    // A colour that no focus change uses. If entering or leaving a field recoloured it although
    // the owner is read-only, the comparison below would show it.
    mle->BACKGROUND(std::make_shared<BRUSH>(COLOR(1, 2, 3)));
    ro.edit->BACKGROUND(std::make_shared<BRUSH>(COLOR(1, 2, 3)));
    ro.edit->SETFOCUS();
    mle->SETFOCUS();
    ro.second->SETFOCUS();
    EXPECT_EQ(background(*ro.edit), QColor(1, 2, 3));
    EXPECT_EQ(background(*mle), QColor(1, 2, 3));
    // The memo edit colours like the line edit and keeps Return for a new line.
    ro.recorder->readonly = false;
    // The same controls change their behaviour as soon as the owner's flag is cleared, so the flag
    // has to be read at each focus move and not once at creation.
    mle->SETFOCUS();
    ro.second->SETFOCUS();
    EXPECT_EQ(background(*mle), grey);
    EXPECT_TRUE(mle->STYLE() & ES_WANTRETURN);
}

TEST(TextEdits, FieldEnteredByKeyOrHandOverSelectsItsWholeText) {
    Form f;
    f.edit->TEXTVALUE("Am See");
    auto number = std::make_shared<SLESTANDARD>(f.owner.get(), 4, POINT{10, 10}, DIMENSION{200, 24});
    // A numeric field specification makes this the second kind of edit to check, since a number
    // may be formatted when it is entered or left.
    number->FIELDSPEC(std::make_shared<FIELDSPEC>("ANZAHL", "N", 6));
    number->TEXTVALUE("0");
    // Qt holds back the keyboard focus from a widget that is not visible, so the real focus moves
    // below need the form shown.
    f.owner->SHOW();
    f.third->SETFOCUS();
    // Two steps back, from third to second and from second to edit, so that the edit is entered by
    // a key and not by a call.
    kvtest::key(f.third->HANDLE(), Qt::Key_Backtab, Qt::ShiftModifier);
    kvtest::key(f.second->HANDLE(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(f.owner->focused_control(), f.edit.get());
    EXPECT_EQ(f.edit->edit()->selectedText(), QString("Am See"));
    // Typing replaces the text, as in every desktop edit.
    kvtest::type(f.edit->edit(), "R");
    EXPECT_EQ(f.edit->edit()->text(), QString("R"));
    // Puts back a text longer than one character; the typed "R" would leave no room between a
    // caret at 1 and the end.
    f.edit->TEXTVALUE("Am See");
    // By Tab, Shift+Tab or handed over by a check (a picker's end) the whole
    // text is selected; a click leaves the caret where it went.
    const struct {
        Qt::FocusReason reason;
        bool selected;
    } cases[] = {{Qt::TabFocusReason, true},
                 {Qt::BacktabFocusReason, true},
                 {Qt::OtherFocusReason, true},
                 {Qt::MouseFocusReason, false}};
    for (const auto& c : cases)
        for (SLESTANDARD* e : {f.edit.get(), number.get()}) {
            f.third->SETFOCUS();
            // Also clears any selection left from the round before, so a selection found
            // afterwards can only come from this change of focus. For the mouse case, 1 is the
            // position that must survive.
            e->edit()->setCursorPosition(1);
            gui::give_focus(e->HANDLE(), c.reason);
            settle();
            ASSERT_EQ(f.owner->focused_control(), e);
            // Neither text is empty, so a missing selection can never pass as a full one.
            EXPECT_EQ(e->edit()->selectedText() == e->edit()->text(), c.selected) << c.reason;
            if (!c.selected) { EXPECT_EQ(e->edit()->cursorPosition(), 1) << c.reason; }
        }
    f.owner->DESTROY();
}

TEST(TextEdits, FailingValidBlockKeepsTheFocusAndTheFirstBindingRuns) {
    Form f("DTAARTNEU");
    int whens = 0;
    // Counts the entries into the edit. The first SETFOCUS gives one; the focus coming back after
    // the failed check must run the block again, hence at least 2 below.
    f.edit->WHENBLOCK(Usual(CodeBlock([&](const Array&) { return Usual(++whens); })));
    f.edit->VALIDBLOCK(Usual(CodeBlock([](const Array&) { return Usual(false); })));
    f.edit->SETFOCUS();
    settle();
    // Entering the edit has already written to the log; only what Tab causes should be checked.
    f.recorder->log.clear();
    kvtest::key(f.edit->HANDLE(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(f.owner->focused_control(), f.edit.get());
    // Stops the test here if the log is too short, since the next lines index into it. More
    // entries may follow, so only the first two are fixed: the owner is marked invalid before the
    // edit is named as its current control.
    ASSERT_GE(f.recorder->log.size(), 2u);
    EXPECT_EQ(f.recorder->log[0], "VALID := .F.");
    EXPECT_EQ(f.recorder->log[1], "CURRENTCONTROL := SLESTANDARD");
    EXPECT_GE(whens, 2);
    // A passing block lets the focus go and marks the owner valid.
    f.recorder->log.clear();
    f.edit->VALIDBLOCK(Usual(CodeBlock([](const Array&) { return Usual(true); })));
    kvtest::key(f.edit->HANDLE(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(f.owner->focused_control(), f.second.get());
    // Compared as a whole: passing the check writes this one entry and, unlike the failing case,
    // does not name a current control again.
    EXPECT_EQ(f.recorder->log, std::vector<std::string>{"VALID := .T."});

    // Two bindings of F4: only the first runs, with the edit.
    std::vector<int> ran;
    // Holds the object the block was called with, for comparison by address only; it owns nothing.
    Object* with = nullptr;
    f.edit->SETKEY(VK_F4, Usual(CodeBlock([&](const Array& a) {
        ran.push_back(1);
        with = a.empty() ? nullptr : a[0].object().get();
        return Usual();
    })));
    // The second binding goes in through a call by name, the first through the method itself. Both
    // reach the same list, and the later one does not replace the earlier.
    send(*f.edit, "SETKEY", {Usual(VK_F4), Usual(CodeBlock([&](const Array&) {
        ran.push_back(2);
        return Usual();
    }))});
    // The passing check has moved the focus to second, so it has to be brought back before the
    // key.
    f.edit->SETFOCUS();
    settle();
    kvtest::key(f.edit->HANDLE(), Qt::Key_F4);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(with, f.edit.get());
}

TEST(TextEdits, PictureEditNoticesTheCancelButtonAndAClickInsideSetsNoMark) {
    Form f("DLGKOMPLEX");
    auto cancel = std::make_shared<PUSHBUTTON>(f.owner.get(), 2, POINT{250, 10}, DIMENSION{80, 24}, "Abbruch");
    // Created by class name with a loose argument list, where the sixth argument is the cancel
    // button the edit has to recognise when it loses the focus.
    auto pic = std::dynamic_pointer_cast<SLEPICTURE>(create_instance(
        "SLEPICTURE", {Usual(f.owner), Usual(5), Usual(Array{Usual(10), Usual(10)}), Usual(Array{Usual(100), Usual(24)}),
                       Usual(0), Usual(cancel)}));
    ASSERT_TRUE(pic);
    ivar_put(*pic, "PICTURE", Usual("999,99"));
    // Setting the picture builds the empty template at once: a space for each 9, with the comma
    // kept in its place.
    EXPECT_EQ(pic->CURRENTTEXT(), "   ,  ");
    pic->SETFOCUS();
    // Leaving for an ordinary edit is the counter-check: only a move to the button passed at
    // creation may set CANCELLED.
    f.second->SETFOCUS();
    EXPECT_FALSE(ivar_get(*pic, "CANCELLED").logic());
    pic->SETFOCUS();
    // Cleared after the edit has the focus again, so that the comparison below sees nothing but
    // the move to the button, which also sets ABBRUCH at the owner.
    f.recorder->log.clear();
    cancel->SETFOCUS();
    EXPECT_TRUE(ivar_get(*pic, "CANCELLED").logic());
    EXPECT_EQ(f.recorder->log, std::vector<std::string>{"ABBRUCH := .T."});

    // A left click inside an edit of the entry form places the caret and
    // sets no mark: only the field a click leaves is marked.
    Form entry("DTAARTNEU");
    entry.recorder->log.clear();
    EVENT click(WM_LBUTTONDOWN, 0, 0);
    // Handed to the edit directly, without Qt's mouse handling, so what is checked is the edit's
    // own answer to the message.
    entry.edit->dispatch_event(click);
    EXPECT_EQ(entry.recorder->log, std::vector<std::string>{});
    // A right click runs the right-mouse block.
    bool right = false;
    // The assignment inside the return both records the call and gives the block its result of
    // true.
    entry.edit->SETRIGHTMOUSEKEY(Usual(CodeBlock([&](const Array&) { return Usual(right = true); })));
    EVENT rclick(WM_RBUTTONDOWN, 0, 0);
    // This event is made by hand, so the button flag is set here in addition to the message
    // number.
    rclick.right_button = true;
    entry.edit->dispatch_event(rclick);
    EXPECT_TRUE(right);
}

TEST(TextEdits, OnADataWindowTheFocusMovesGoToTheFormSurface) {
    register_control_classes();
    auto form = std::make_shared<DATAWINDOW>();
    form->canvas()->resize(400, 200);
    auto first = std::make_shared<SLESTANDARD>(form.get(), 1, POINT{10, 150}, DIMENSION{200, 24});
    auto date = std::make_shared<SLEDATE>(form.get(), 2, POINT{10, 100}, DIMENSION{200, 24});
    // A third edit keeps the directions apart. The moves run round at the ends, so with only two
    // edits Up and Down would reach the same one.
    auto third = std::make_shared<SINGLELINEEDIT>(form.get(), 3, POINT{10, 50}, DIMENSION{200, 24});
    // On a data window the edits sit on its form surface, so the window they use for focus moves
    // must be that surface and not the data window itself.
    EXPECT_EQ(first->HFORMWINDOW, form->GETFORMSURFACE__()->hwnd());
    EXPECT_EQ(date->HFORMWINDOW, form->GETFORMSURFACE__()->hwnd());
    first->SETFOCUS();
    kvtest::key(first->HANDLE(), Qt::Key_Down);
    // Needed for the standard edit, whose move may still be waiting in the event queue; the date
    // edit below is checked without it.
    settle();
    EXPECT_EQ(form->focused_control(), date.get());
    // The date edit moves at once, on the dialog-code query.
    kvtest::key(date->HANDLE(), Qt::Key_Up);
    EXPECT_EQ(form->focused_control(), first.get());
    form->DESTROY();
}
