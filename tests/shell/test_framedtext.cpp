// The framed text, the icon dialog window and the icon data browser.
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "platform/gui/control.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbserver.h"
#include "shell/framedtext.h"
#include "shell/programclasses.h"
#include "shell/winshell.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Qt reports a child widget as visible only while its parents are shown, so the dialog is shown
// before a test asks about its controls. The caller destroys it.
std::shared_ptr<DIALOGWINDOW> owner_dialog() {
    auto d = std::make_shared<DIALOGWINDOW>(nullptr, "OWNER", false);
    d->HANDLE()->resize(300, 200);
    d->SHOW();
    return d;
}

// Sends the four events Qt delivers for a real double click, in their order: press, release,
// double click, release.
void double_click(QWidget* w, QPoint at) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                      QEvent::MouseButtonRelease}) {
        // On a release the left button is still the cause of the event but is no longer held, so
        // the held buttons are passed as none.
        const bool up = type == QEvent::MouseButtonRelease;
        QMouseEvent ev(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                       up ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
}

} // namespace

// The control is created by its class name, which works only once the program classes are
// registered. The arguments are the owner, the id, the origin {10, 20}, the size {100, 14} and the
// text.
TEST(FramedText, FrameFollowsTheTextByTheGeometryRule) {
    register_program_classes();
    auto d = owner_dialog();
    auto obj = create_instance("FRAMEDTEXT", Array{Usual(ObjectPtr(d)), Usual(10L), Usual(Array{Usual(10L), Usual(20L)}),
                                                   Usual(Array{Usual(100L), Usual(14L)}), Usual("Info")});
    auto ft = std::dynamic_pointer_cast<FRAMEDTEXT>(obj);
    ASSERT_TRUE(ft);
    SINGLELINEEDIT* frame = ft->frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->CONTROLID(), 1000u);
    EXPECT_FALSE(frame->ISENABLED());
    EXPECT_TRUE(frame->STYLE() & WS_BORDER);
    EXPECT_EQ(frame->OWNER(), ObjectPtr(d));
    EXPECT_EQ(ft->TEXTVALUE(), "Info");
    EXPECT_EQ(ft->text()->BACKGROUND()->color(), QColor(192, 192, 192));
    EXPECT_EQ(frame->BACKGROUND()->color(), QColor(192, 192, 192));

    // The frame starts out 3 pixels beyond the text on each side: x is 10 - 3 = 7, y is 20 - 3 =
    // 17, the width 100 + 6 = 106 and the height 14 + 6 = 20.
    EXPECT_EQ(frame->ORIGIN(), (POINT{7, 17}));
    EXPECT_EQ(frame->SIZE(), (DIMENSION{106, 20}));
    // The margin acts on the vertical only. With 3 the frame reaches 5 pixels above and below the
    // text, so y is 20 - 5 = 15 and the height 14 + 10 = 24, while x and width stay. The text
    // itself does not move.
    ft->SETMARGIN(3);
    EXPECT_EQ(frame->ORIGIN(), (POINT{7, 15}));
    EXPECT_EQ(frame->SIZE(), (DIMENSION{106, 24}));
    EXPECT_EQ(ft->ORIGIN(), (POINT{10, 20}));
    EXPECT_EQ(ft->SIZE(), (DIMENSION{100, 14}));
    // By name, as a form would: ORIGIN moves both, read back is the text's.
    ivar_put(*ft, "ORIGIN", Usual(Array{Usual(30L), Usual(40L)}));
    EXPECT_EQ(ft->ORIGIN(), (POINT{30, 40}));
    EXPECT_EQ(frame->ORIGIN(), (POINT{27, 35}));
    // A new size leaves the origin alone. The margin set above still holds: 50 + 6 = 56 wide and
    // 10 + 10 = 20 high.
    ft->SIZE({50, 10});
    EXPECT_EQ(frame->SIZE(), (DIMENSION{56, 20}));
    EXPECT_EQ(frame->ORIGIN(), (POINT{27, 35}));

    ft->HIDE();
    EXPECT_FALSE(frame->HANDLE()->isVisible());
    EXPECT_FALSE(ft->text()->HANDLE()->isVisible());
    ft->SHOW();
    EXPECT_TRUE(frame->HANDLE()->isVisible());
    EXPECT_TRUE(ft->text()->HANDLE()->isVisible());

    // One label serves both controls. The text takes the name as given; the frame takes it with
    // SLE appended, so the two names differ, and gets an empty caption but the same description
    // and help context.
    ft->HYPERLABEL(make_hyperlabel("TXTINFO", "Info", "Hinweis", "HILFE"));
    ASSERT_TRUE(frame->HYPERLABEL());
    EXPECT_EQ(frame->NAMESYM(), Symbol("TXTINFOSLE"));
    EXPECT_EQ(frame->HYPERLABEL()->CAPTION(), "");
    EXPECT_EQ(frame->HYPERLABEL()->DESCRIPTION(), "Hinweis");
    EXPECT_EQ(frame->HYPERLABEL()->HELPCONTEXT(), "HILFE");
    EXPECT_EQ(ft->text()->NAMESYM(), Symbol("TXTINFO"));
    d->DESTROY();
}

TEST(IcDialogWindow, NeedsAShellAndEndsOnCancel) {
    register_program_classes();
    std::vector<long> codes;
    // Returning false lets the constructor go on after the error, so the test can look at both the
    // code and the finished object.
    set_error_handler([&](const ErrorPtr& e) {
        codes.push_back(e->GENCODE);
        return Usual(false);
    });
    auto plain = owner_dialog();
    // The owner is a plain dialog and no WINSHELL: that raises one data type error and leaves the
    // shell pointer null, but a dialog still comes into being and has to be destroyed.
    auto bad = std::dynamic_pointer_cast<ICDIALOGWINDOW>(create_instance("ICDIALOGWINDOW", Array{Usual(ObjectPtr(plain)), Usual("IC")}));
    set_error_handler(nullptr);
    EXPECT_EQ(codes, (std::vector<long>{EG_DATATYPE}));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->WINSHELL(), nullptr);
    bad->DESTROY();
    plain->DESTROY();

    // The shell as owner; a click on the button of id 2 ends the dialog with result 0.
    auto shell = std::make_shared<WINSHELL>();
    // Round 0 cancels through a button with id 2, round 1 through the command IDCANCEL, which has
    // the same value. Both must close the dialog with result 0.
    for (int how = 0; how < 2; ++how) {
        auto dlg = std::make_shared<ICDIALOGWINDOW>(shell, "IC", false);
        EXPECT_EQ(dlg->WINSHELL(), shell);
        EXPECT_EQ(ivar_get(*dlg, "WINSHELL").object(), ObjectPtr(shell));
        std::shared_ptr<PUSHBUTTON> cancel;
        if (how == 0) cancel = std::make_shared<PUSHBUTTON>(dlg.get(), 2, POINT{10, 10}, DIMENSION{80, 24}, "Abbrechen");
        dlg->SHOW();
        // SHOW returns with the dialog still open here, so the closing below is the work of the
        // command alone.
        ASSERT_TRUE(dlg->is_open());
        if (cancel) {
            cancel->click();
        } else {
            // Escape without such a button is the same command.
            EVENT esc(WM_COMMAND, IDCANCEL, 0, dlg.get());
            dlg->dispatch_event(esc);
        }
        EXPECT_FALSE(dlg->is_open()) << how;
        EXPECT_EQ(dlg->RESULT(), 0);
    }
    shell->DESTROY();
}

namespace {

class DoubleClickShell : public SHELLWINDOW {
public:
    // Must match the name given to define_class in the test, since the method is looked up by
    // class name.
    const char* class_name() const override { return "TESTDBLCLICKSHELL"; }
    int calls = 0;
};

} // namespace

// The browser belongs to the form and the form to the shell, so the shell is the owner's owner
// that gets BROWSERDOUBLECLICK.
TEST(IcDataBrowser, DoubleClickGoesToTheOwnersOwner) {
    register_program_classes();
    define_class("TESTDBLCLICKSHELL", "SHELLWINDOW")
        .method<DoubleClickShell>("BROWSERDOUBLECLICK", [](DoubleClickShell& s, const Array&) { ++s.calls; });
    kvtest::TempDir dir;
    const std::string path = (dir / "TIERE.DBF").string();
    ASSERT_TRUE(DBCREATE(path, Array{Usual(Array{"NAME", "C", 20, 0})}, "DBFCDX"));
    {
        DBSERVER s(path, false, false, "DBFCDX");
        for (const char* n : {"Dachs", "Fuchs", "Marder"}) {
            s.APPEND();
            s.FIELDPUT("NAME", Usual(n));
        }
        s.CLOSE();
    }
    // The second round uses a shell without the method: the double click must still move the
    // record pointer and simply reach no handler.
    for (bool has_method : {true, false}) {
        std::shared_ptr<SHELLWINDOW> shell = has_method ? std::make_shared<DoubleClickShell>() : std::make_shared<SHELLWINDOW>();
        shell->SHOW();
        shell->HANDLE()->resize(800, 600);
        auto server = std::make_shared<DBSERVER>(path, true, false, "DBFCDX");
        server->GOTOP();
        auto form = std::make_shared<DATAWINDOW>(shell, "FORM");
        form->SHOW();
        form->HANDLE()->resize(500, 400);
        auto b = std::dynamic_pointer_cast<ICDATABROWSER>(create_instance(
            "ICDATABROWSER", Array{Usual(ObjectPtr(form)), Usual(300L), Usual(Array{Usual(10L), Usual(10L)}),
                                   Usual(Array{Usual(300L), Usual(200L)})}));
        ASSERT_TRUE(b);
        b->USE(server);
        EXPECT_TRUE(b->is_instance_of("DATABROWSER"));
        // The point lies below the heading and one full row, 2 pixels into the second row. The
        // server stood on record 1, so record 2 shows that the click moved it.
        double_click(b->HANDLE(), {20, b->heading_height() + b->row_height() + 2});
        EXPECT_EQ(server->RECNO(), 2);
        // The cast holds only in the round that created a DoubleClickShell.
        if (has_method) { EXPECT_EQ(static_cast<DoubleClickShell&>(*shell).calls, 1); }
        server->CLOSE();
        form->DESTROY();
        shell->DESTROY();
    }
}
