// The memo editor (viewing, editing, discard, save, paste, read-only, the
// captions), the picture window and the retrying table open with its
// open-error dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "controls/appmledit.h"
#include "controls/apppushbutton.h"
#include "framework/dlgbitmap.h"
#include "framework/dlgopenerror.h"
#include "framework/frameworkhooks.h"
#include "framework/stdmemo.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Runs fn on the memo editor once its modal loop runs.
class MemoTest : public ::testing::Test {
protected:
    // The hook is shared by all dialogs and holds a pointer to this fixture, so it must not
    // outlive the test.
    void TearDown() override { DIALOGWINDOW::set_modal_hook({}); }
    // Sets the counter back and installs the hook. Any dialog counts in shown, but fn runs only
    // for a memo editor, so a test must also check that its probe was reached.
    void on_show(std::function<void(STDMEMO&)> fn) {
        shown = 0;
        DIALOGWINDOW::set_modal_hook([this, fn](DIALOGWINDOW& d) {
            ++shown;
            if (auto* m = dynamic_cast<STDMEMO*>(&d)) fn(*m);
        });
    }
    static QPlainTextEdit* edit(STDMEMO& m) { return m.MLE()->edit(); }
    static std::string close_caption(STDMEMO& m) { return m.PBCANCEL_BUTTON()->CAPTION(); }
    static bool save_enabled(STDMEMO& m) { return m.PBSAVE_BUTTON()->ISENABLED(); }
    static void type_at_start(STDMEMO& m, const QString& text) {
        QPlainTextEdit* e = edit(m);
        e->setFocus();
        // Moving the cursor also drops a selection, so the typed text goes in front of the old
        // text and does not replace it: x and abc give xabc.
        e->moveCursor(QTextCursor::Start);
        kvtest::type(e, text);
    }
    int shown = 0;
};

TEST_F(MemoTest, TypingEditsDiscardRestoresAndSaveWritesBack) {
    // The expectations sit inside the hook and would be skipped silently if the editor never
    // opened. This flag proves that they ran.
    bool checked = false;
    on_show([&](STDMEMO& m) {
        EXPECT_FALSE(save_enabled(m));
        EXPECT_EQ(close_caption(m), "&Ende");
        type_at_start(m, "x");
        EXPECT_TRUE(save_enabled(m));
        EXPECT_EQ(close_caption(m), "&Verwerf.");
        m.PBCANCEL_BUTTON()->click();
        // Discarding brings back the text and both buttons' viewing state, but the editor stays
        // open.
        EXPECT_EQ(m.VALUE(), "abc");
        EXPECT_FALSE(save_enabled(m));
        EXPECT_EQ(close_caption(m), "&Ende");
        EXPECT_TRUE(m.is_open());
        // The discard left nothing to save, so a second change is needed before Save is enabled
        // again.
        type_at_start(m, "x");
        checked = true;
        m.PBSAVE_BUTTON()->click();
    });
    Usual text("abc"), changed;
    const Usual result = MEMOEDIT(Usual(), Usual("Edit..."), text, Usual(true), changed);
    EXPECT_TRUE(checked);
    EXPECT_EQ(result.str(), "xabc");
    // MEMOEDIT hands the saved text back twice, as its result and in the caller's variable.
    EXPECT_EQ(text.str(), "xabc");
    EXPECT_TRUE(changed.logic());
}

TEST_F(MemoTest, PasteAloneStartsEditing) {
    on_show([&](STDMEMO& m) {
        QApplication::clipboard()->setText(QStringLiteral("zz"));
        edit(m)->setFocus();
        // No other key is typed first, so the change made by the paste itself has to switch the
        // editor to editing.
        kvtest::key(edit(m), Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(save_enabled(m));
        EXPECT_EQ(close_caption(m), "&Verwerf.");
        m.PBSAVE_BUTTON()->click();
    });
    Usual text("abc"), changed;
    MEMOEDIT(Usual(), Usual(), text, Usual(true), changed);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(changed.logic());
    // Only the presence of zz is checked, because the cursor was not placed and the position of
    // the paste does not matter here.
    EXPECT_NE(text.str().find("zz"), std::string::npos) << text.str();
}

TEST_F(MemoTest, ReadOnlyMemoKeepsItsTextAndNonTextIsHandedBack) {
    on_show([&](STDMEMO& m) {
        EXPECT_EQ(m.WINDOW::CAPTION(), "Memoedit...");
        type_at_start(m, "x");
        EXPECT_EQ(m.VALUE(), "abc");
        EXPECT_FALSE(save_enabled(m));
        m.PBCANCEL_BUTTON()->click();
    });
    // Starts as true, so the false afterwards shows that MEMOEDIT writes the flag even when
    // nothing can be edited.
    Usual text("abc"), changed(true);
    EXPECT_EQ(MEMOEDIT(Usual(), Usual(), text, Usual(false), changed).str(), "abc");
    EXPECT_FALSE(changed.logic());
    EXPECT_EQ(shown, 1);

    // A number is no memo text. It comes back as it is, no editor opens, so shown stays at 1, and
    // the flag variable is not written at all.
    Usual number(5L), kept("as before");
    EXPECT_EQ(MEMOEDIT(Usual(), Usual("Edit..."), number, Usual(true), kept).num(), 5.0);
    EXPECT_EQ(kept.str(), "as before");
    EXPECT_EQ(shown, 1);
}

TEST_F(MemoTest, DefaultCaptionsAndOneEditorsCaptions) {
    // Changes the defaults for editors created later and returns the captions from before. The nil
    // entry leaves its caption alone, so only the second one, "&Ende", becomes "&Zu".
    const auto before = std_memo_button(Array{Usual(), Usual("&Zu")});
    EXPECT_EQ(before, (std::vector<std::string>{"&Bearb.", "&Ende", "&Sichern", "&Verwerf."}));
    {
        auto m = std::make_shared<STDMEMO>(Usual(), Usual(true));
        EXPECT_EQ(close_caption(*m), "&Zu");
        // Changes this one editor only. Unlike with the defaults, empty entries keep the caption,
        // and the missing fourth entry keeps "&Verwerf.".
        m->MEMOPBCAPTION(Usual(Array{Usual(""), Usual(""), Usual("Ok")}));
        EXPECT_EQ(m->PBSAVE_BUTTON()->CAPTION(), "Ok");
        EXPECT_EQ(close_caption(*m), "&Zu");
        EXPECT_EQ(m->MEMOPBCAPTION()[3], "&Verwerf.");
        m->DESTROYDIALOG();
    }
    // An empty text replaces a default too; the result is the copy from before.
    EXPECT_EQ(std_memo_button(Array{Usual(""), Usual("&Ende")})[1], "&Zu");
    // Together with the call above this puts the defaults back, first "&Ende" and now "&Bearb.",
    // so that later tests find the usual captions.
    EXPECT_EQ(std_memo_button(Array{Usual("&Bearb.")})[0], "");
    EXPECT_EQ(STDMEMOBUTTON()[1], "&Ende");
}

// ---- the picture window

TEST(DlgBitmap, ResourceNumbersPlaceAndPicture) {
    // 1000 and 1006 lie just outside the valid numbers. They, a text and nil all fall back to
    // 1001.
    for (const Usual& r : {Usual(0L), Usual(1000L), Usual(1006L), Usual("x"), Usual()}) {
        auto d = std::make_shared<DLGBITMAP>(nullptr, r);
        EXPECT_EQ(d->RESOURCE(), 1001);
        EXPECT_EQ(d->WINDOW::CAPTION(), "Dialog Caption");
    }
    auto plain = std::make_shared<DLGBITMAP>(nullptr, Usual(1003L));
    EXPECT_EQ(plain->RESOURCE(), 1003);
    const DIMENSION size = plain->SIZE();
    // The height is missing, so the whole placement is ignored and the resource's own size stays.
    // It counts only when all four numbers are given.
    auto partly = std::make_shared<DLGBITMAP>(nullptr, Usual(1003L), Usual(10L), Usual(10L), Usual(50L));
    EXPECT_EQ(partly->SIZE().width, size.width);
    EXPECT_EQ(partly->SIZE().height, size.height);
    auto placed_ptr = std::make_shared<DLGBITMAP>(nullptr, Usual(1005L), Usual(10L), Usual(10L), Usual(120L), Usual(90L));
    DLGBITMAP& placed = *placed_ptr;
    EXPECT_EQ(placed.SIZE().width, 120);
    EXPECT_EQ(placed.SIZE().height, 90);

    kvtest::TempDir tmp;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((tmp / "bild.png").string())));
    // The blanks at the end are dropped from the name; the picture is found and BITMAP returns the
    // path without them.
    placed.BITMAP(Usual((tmp / "bild.png").string() + "   "));
    EXPECT_EQ(placed.BITMAP(), (tmp / "bild.png").string());
    placed.SHOW();
    placed.DRAWBITMAP();
    QImage shot = placed.HANDLE()->grab().toImage();
    // The point is the centre of the 120 by 90 area.
    EXPECT_EQ(shot.pixelColor(60, 45), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));   // stretched over the whole area
    placed.BITMAP(Usual((tmp / "fehlt.png").string()));
    shot = placed.HANDLE()->grab().toImage();
    // A file that cannot be loaded does not leave the previous picture standing.
    EXPECT_NE(shot.pixelColor(60, 45), QColor(Qt::red));
    placed.BITMAP(Usual(5L));
    EXPECT_EQ(placed.BITMAP(), "");
    placed.CAPTION(Usual("Karte"));
    EXPECT_EQ(placed.CAPTION(), "Karte");
    placed.DESTROY();
}

// ---- the open-error dialog and the retrying open

class OpenRetry : public ::testing::Test {
protected:
    void SetUp() override {
        // This setting belongs to the whole process, so it is fixed here and does not depend on
        // what ran before.
        runtime().exclusive = false;
        file = (tmp / "B.DBF").string();
        ASSERT_TRUE(DBCREATE(file, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
        // The handler from before: it records what reaches it.
        set_error_handler([this](const ErrorPtr&) {
            ++outer_calls;
            return Usual(false);
        });
        // The order matters: the box is recorded, then on_box may change the situation, and only
        // then is the answer given, so a retry already meets the new state.
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text + "|" + std::to_string(r.style));
            if (on_box) on_box();
            // When the answers run out the box is cancelled, so a retrying open cannot go on for
            // ever.
            const unsigned id = answers.empty() ? IDCANCEL : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return id;
        });
    }
    void TearDown() override {
        set_box_answerer({});
        set_error_handler({});
    }
    // Raises an error that has nothing to do with opening and checks that the recording handler
    // gets it. It shows that OPENDBSERVER put the earlier handler back, whether it succeeded or
    // gave up.
    void outer_handler_is_back() {
        const int before = outer_calls;
        auto e = std::make_shared<Error>();
        e->GENCODE = EG_WRITE;
        raise_error(e);
        EXPECT_EQ(outer_calls, before + 1);
    }

    kvtest::TempDir tmp;
    std::string file;
    std::vector<std::string> boxes;
    std::vector<unsigned> answers;
    std::function<void()> on_box;
    int outer_calls = 0;
};

TEST_F(OpenRetry, HeldTableAsksRetriesThenGivesUpToTheRecoveryPart) {
    xbase::DbfTable holder;
    ASSERT_TRUE(holder.open(fs::path(file), {false, false, "DBFCDX"}));
    answers = {IDRETRY, IDCANCEL};
    // Both flags start with the opposite of what is expected, so an untouched one would fail the
    // test.
    bool ok = true, recovered = false;
    std::shared_ptr<DBSERVER> s;
    // Giving up leaves the guarded block through recovery. guarded returns false and the
    // assignment to s never happens, so s stays null.
    if (!guarded([&] { s = OPENDBSERVER(Usual(file), Usual(true), Usual(), ok); })) recovered = true;
    EXPECT_TRUE(recovered);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(s);
    ASSERT_EQ(boxes.size(), 2u);
    const std::string want = "Datei Oeffnungsfehler|Datei: " + file +
                             "\r\nFehler: Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen "
                             "Prozess verwendet wird.|21";
    EXPECT_EQ(boxes[0], want);
    EXPECT_EQ(boxes[1], want);
    outer_handler_is_back();
}

TEST_F(OpenRetry, RetryAfterTheHolderLetGoOpens) {
    // Kept by pointer so that on_box can let go of the table while the box is still waiting for
    // its answer.
    auto holder = std::make_unique<xbase::DbfTable>();
    ASSERT_TRUE(holder->open(fs::path(file), {false, false, "DBFCDX"}));
    answers = {IDRETRY};
    on_box = [&] { holder.reset(); };
    bool ok = false;
    std::shared_ptr<DBSERVER> s;
    EXPECT_TRUE(guarded([&] { s = OPENDBSERVER(Usual(file), Usual(true), Usual(), ok, Usual("DBFCDX")); }));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(s && s->USED());
    // The single box belongs to the failed first try; the second try succeeds without asking.
    EXPECT_EQ(boxes.size(), 1u);
    s->CLOSE();
    outer_handler_is_back();
}

TEST_F(OpenRetry, OnlyOpenErrorsAskAndAMissingFileGivesUp) {
    auto other = std::make_shared<Error>();
    other->GENCODE = EG_WRITE;
    // A write error is refused straight away and no box appears.
    EXPECT_FALSE(OPENERRORRETRY(other).logic());
    EXPECT_TRUE(boxes.empty());

    // Unanswered (the seam gives up) and outside a guarded block: null, no loop.
    bool ok = true;
    set_box_answerer({});
    EXPECT_EQ(OPENDBSERVER(Usual((tmp / "FEHLT.DBF").string()), Usual(true), Usual(), ok), nullptr);
    EXPECT_FALSE(ok);
    outer_handler_is_back();

    auto d = std::make_shared<DLGOPENERROR__>(nullptr, nullptr, Usual(11L));
    EXPECT_EQ(d->WINDOW::CAPTION(), "Datei Oeffnungsfehler");
    EXPECT_EQ(d->file_text(), "Filename");
    d->DESTROY();
}

} // namespace
