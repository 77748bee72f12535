// Editing cells in place: the edit started by a typed key, the logic keys,
// the write-back chain with its blocks, the record lock, memo cells, the
// editors' keys, the combo editor, the dialog units and the push button.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>

#include "forms/fwfunctions.h"
#include "grid/gridkeys.h"
#include "grid/gridmouse.h"
#include "grid/tbcelledit.h"
#include "grid_fixture.h"
#include "platform/gui/dialogunits.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "support/iofaults.h"

using namespace kv;
using kvtest::GridTest;

namespace {

Array field(const char* name, const char* type, long len, long dec = 0) {
    return {Usual(name), Usual(type), Usual(len), Usual(dec)};
}

class GridEditTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        runtime().exclusive = false;
        boxlog = (dir / "boxes.log").string();
        setenv("KORVAN_BOXLOG", boxlog.c_str(), 1);
        unsetenv("KORVAN_BOXANSWER");
        set_beep_hook([](unsigned) {});
        set_insert_toggled(false);
    }
    void TearDown() override {
        memo_text_editor() = nullptr;
        set_beep_hook(nullptr);
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_BOXANSWER");
        GridTest::TearDown();
    }
    // The finds table: NAME C(10), NR N(5), FLAG L, DATUM D; two records.
    std::shared_ptr<DBSERVER> finds() {
        return table("FINDS.DBF",
                     Array{Usual(field("NAME", "C", 10)), Usual(field("NR", "N", 5)), Usual(field("FLAG", "L", 1)),
                           Usual(field("DATUM", "D", 8))},
                     {Array{Usual("Amsel"), Usual(123), Usual(false), Usual(CTOD("01.05.1999"))},
                      Array{Usual("Drossel"), Usual(7), Usual(true), Usual(CTOD("02.06.2000"))}});
    }
    // The first record's NR set to n and written.
    static void first_nr(DBSERVER& s, long n) {
        s.GOTO(1);
        s.FIELDPUT(Usual("NR"), Usual(n));
        s.COMMIT();
    }
    // A shown grid over the server, editing and editing by typing on.
    std::shared_ptr<TBROWSECONTROL> shown(const std::shared_ptr<DBSERVER>& s) {
        form->SHOW();
        auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{10, 10}, DIMENSION{400, 160});
        g->USE(Usual(s));
        g->BUILDCOLUMNS();
        g->ENABLEEDIT(Usual(true), Usual(true));
        g->SHOW();
        settle(*g);
        return g;
    }
    static void settle(BASETBROWSE& g) {
        for (int i = 0; i < 200; ++i) {
            QApplication::processEvents();
            if ((g.STABLE() || g.WSTATUS__ == 125) && g.ACALLBUFFER.empty() && !g.has_update_region()) return;
        }
    }
    // A typed character on the grid, as its key-down handler gets it.
    static void type_on_grid(TBROWSECONTROL& g, char c) {
        settle(g);
        EVENT e(WM_KEYDOWN, static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c))), c, &g);
        e.keycode = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c)));
        KEYEVENT ke(e);
        g.KEYDOWN(ke);
    }
    // A real key press and release on a widget.
    static void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {},
                    bool release = true) {
        QPointer<QWidget> p(w);
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(p, &press);
        if (release && p) {
            QKeyEvent up(QEvent::KeyRelease, k, mods, text);
            QApplication::sendEvent(p, &up);
        }
    }
    static QWidget* editor_widget(BASETBROWSE& g) {
        auto* w = dynamic_cast<WINDOW*>(g.OCELLEDITOR.get());
        return w ? w->HANDLE() : nullptr;
    }
    static std::string editor_text(BASETBROWSE& g) {
        auto* e = dynamic_cast<TBCELLEDIT*>(g.OCELLEDITOR.get());
        return e ? e->CURRENTTEXT() : std::string("<none>");
    }
    // The field of a record as another handle reads it from disk.
    Usual on_disk(long recno, const char* name) {
        DBSERVER s(Usual((dir / "FINDS.DBF").string()), Usual(true), Usual(false), Usual("DBFCDX"));
        s.GOTO(recno);
        return s.FIELDGET(Usual(name));
    }
    std::string log() const { return std::filesystem::exists(boxlog) ? kvtest::read_file(boxlog) : std::string(); }
    // The NR cell edited with the combo editor.
    static TBCELLCOMBO* open_combo(BASETBROWSE& g) {
        g.COLPOS = 2;
        g.GETCOLUMN(2)->CELLEDITAS(Usual(Symbol("COMBO")));
        EXPECT_TRUE(g.PREPCELLEDIT());
        return dynamic_cast<TBCELLCOMBO*>(g.OCELLEDITOR.get());
    }
    std::string boxlog;
};

} // namespace

TEST_F(GridEditTest, ATypedKeyOpensTheEditorInInsertModeAndEnterWritesTheCell) {
    auto s = finds();
    auto g = shown(s);
    g->COLPOS = 2;   // NR N(5) holding 123
    type_on_grid(*g, '5');
    ASSERT_TRUE(g->EDITMODE);
    EXPECT_EQ(g->WSTATUS__, 125);
    EXPECT_EQ(ALLTRIM(editor_text(*g)), "5123");
    auto* line = qobject_cast<QLineEdit*>(editor_widget(*g));
    ASSERT_TRUE(line);
    // The caret right after the typed digit.
    EXPECT_EQ(line->cursorPosition(), static_cast<int>(line->text().indexOf('5')) + 1);
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(g->EDITMODE);
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(on_disk(1, "NR"), Usual(5123));

    g->COLPOS = 1;   // NAME C(10) holding "Amsel"
    type_on_grid(*g, 'x');
    EXPECT_EQ(editor_text(*g), "xAmsel    ");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(on_disk(1, "NAME"), Usual("xAmsel    "));
}

// A digit typed on a number cell that holds 0 takes the 0's place.
TEST_F(GridEditTest, ADigitTypedOnAZeroCellReplacesTheZero) {
    auto s = finds();
    first_nr(*s, 0);
    auto g = shown(s);
    g->COLPOS = 2;
    type_on_grid(*g, '5');
    ASSERT_TRUE(g->EDITMODE);
    EXPECT_EQ(ALLTRIM(editor_text(*g)), "5");
    key(editor_widget(*g), Qt::Key_3, Qt::NoModifier, "3");
    EXPECT_EQ(ALLTRIM(editor_text(*g)), "53");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(on_disk(1, "NR"), Usual(53));
}

TEST_F(GridEditTest, ANumberCellRefusesWhatItsPictureDoesNotTake) {
    struct Case {
        const char* what;
        char first;          // the key that opens the editor
        const char* then;    // typed into the open editor
        const char* shown;   // the editor's text (trimmed) before Return
        long stored;
    };
    const Case cases[] = {{"a letter opens the editor", 'a', "", "123", 123},
                          {"a letter in the open editor", '5', "x", "5123", 5123},
                          {"a letter after a letter", 'q', "z", "123", 123},
                          {"a point where the field has no decimals", '.', "", "123", 123}};
    auto s = finds();
    auto g = shown(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first_nr(*s, 123);
        g->REFRESHALL(Usual(true));
        settle(*g);
        g->COLPOS = 2;   // NR N(5) holding 123
        type_on_grid(*g, c.first);
        ASSERT_TRUE(g->EDITMODE);
        for (const char* k = c.then; *k; ++k)
            key(editor_widget(*g), std::toupper(static_cast<unsigned char>(*k)), Qt::NoModifier, QString(QChar(*k)));
        EXPECT_EQ(ALLTRIM(editor_text(*g)), c.shown);
        key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
        EXPECT_FALSE(g->OCELLEDITOR);
        EXPECT_EQ(on_disk(1, "NR"), Usual(c.stored));
    }
}

// A number cell goes through the numeric entry of the form's number fields:
// a paste that is no number or does not fit is refused with a beep, a sign
// only where the field's lower bound allows one; a number too wide for its
// field keeps the editor open and never reaches the table.
TEST_F(GridEditTest, ANumberCellTakesWhatAFormsNumberFieldTakes) {
    struct Case {
        const char* what;
        bool no_sign;        // the column's spec puts the lower bound at 0
        char first;          // typed on the grid (0: the editor opened by code)
        const char* pasted;  // by Ctrl+V over the whole text (nullptr: none)
        const char* shown;
        long stored;
        int beeps;
    };
    const Case cases[] = {{"a paste with letters", false, 0, "12abc", "123", 123, 1},
                          {"a paste too wide", false, 0, "123456", "123", 123, 1},
                          {"a paste that fits", false, 0, "98765", "98765", 98765, 0},
                          {"a minus on a number that takes one", false, '-', nullptr, "-123", -123, 0},
                          {"a minus on a count", true, '-', nullptr, "123", 123, 1},
                          {"a pasted minus on a count", true, 0, "-5", "123", 123, 1}};
    int beeps = 0;
    set_beep_hook([&](unsigned) { ++beeps; });
    auto s = finds();
    auto g = shown(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first_nr(*s, 123);
        auto spec = std::make_shared<FIELDSPEC>("NR", "N", 5);
        if (c.no_sign) spec->SETRANGE(Usual(0L), Usual());
        g->GETCOLUMN(2)->FIELDSPEC(Usual(ObjectPtr(spec)));
        g->REFRESHALL(Usual(true));
        settle(*g);
        beeps = 0;
        g->COLPOS = 2;
        if (c.first) type_on_grid(*g, c.first);
        else ASSERT_TRUE(g->PREPCELLEDIT());
        ASSERT_TRUE(g->EDITMODE);
        if (c.pasted) {
            QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            key(editor_widget(*g), Qt::Key_A, Qt::ControlModifier);
            key(editor_widget(*g), Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(editor_text(*g), c.shown);
        EXPECT_EQ(beeps, c.beeps);
        key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
        EXPECT_FALSE(g->OCELLEDITOR);
        EXPECT_EQ(on_disk(1, "NR"), Usual(c.stored));
    }
    g->GETCOLUMN(2)->FIELDSPEC(Usual());
}

// A number too wide for its field (set by code past the numeric entry)
// keeps the editor open with a beep; the write itself refuses it too, and
// neither raises the table's error.
TEST_F(GridEditTest, ANumberTooWideNeverReachesTheTable) {
    int beeps = 0;
    set_beep_hook([&](unsigned) { ++beeps; });
    auto s = finds();
    auto g = shown(s);
    g->COLPOS = 2;   // NR N(5) holding 123
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).APPTEXTVALUE("987654");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(g->OCELLEDITOR);
    EXPECT_EQ(beeps, 1);
    g->DESTROYCELLEDIT(Usual(true));
    s->GOTO(1);
    EXPECT_FALSE(g->WRITECELL2SERVER(Usual(987654), g->GETCOLUMN(2)));
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(on_disk(1, "NR"), Usual(123));
    EXPECT_EQ(log(), "");
}

TEST_F(GridEditTest, TheEditorCoversItsPaintedCell) {
    auto s = finds();
    auto g = shown(s);
    for (const bool lines : {true, false}) {
        g->ENABLEGRID = lines;
        g->CONFIGURE();
        settle(*g);
        g->COLPOS = 1;
        gui::give_focus(g->HANDLE());
        g->REPAINT();
        settle(*g);
        // The rows of the current cell's colour, right of its text, against the other rows' colour.
        const QImage shot = g->HANDLE()->grab().toImage();
        const int x = static_cast<int>(g->GETCOLUMN(1)->X + g->GETCOLUMN(1)->XWIDTH - 2);
        const int mid = static_cast<int>(g->CANVASAREA().height() - (g->AROWPOINT[0].y + g->NCELLHEIGHT / 2 + 2));
        const QRgb cell = shot.pixel(x, mid);
        ASSERT_NE(cell, shot.pixel(x, mid + static_cast<int>(g->ROWHEIGHT))) << lines;
        int top = mid, bottom = mid;
        while (top > 0 && shot.pixel(x, top - 1) == cell) --top;
        while (bottom + 1 < shot.height() && shot.pixel(x, bottom + 1) == cell) ++bottom;
        ASSERT_TRUE(g->PREPCELLEDIT());
        const QRect editor = editor_widget(*g)->geometry();
        EXPECT_EQ(editor.top(), top) << lines;
        EXPECT_EQ(editor.bottom(), bottom) << lines;
        EXPECT_LE(editor.left(), x - 3);
        key(editor_widget(*g), Qt::Key_Escape);
        settle(*g);
    }
}

TEST_F(GridEditTest, TheEditorHoldsNoMoreThanItsField) {
    auto s = finds();
    auto g = shown(s);
    g->COLPOS = 1;   // NAME C(10) holding "Amsel"
    auto typed = [&](const QString& text) {
        for (QChar ch : text) key(editor_widget(*g), ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        return editor_text(*g);
    };
    // Overwrite (the start): the blanks of the field are typed over, nothing past its end.
    type_on_grid(*g, 'x');
    ASSERT_EQ(editor_text(*g), "xAmsel    ");
    EXPECT_EQ(typed("abcdefghijkl"), "xabcdefghi");
    key(editor_widget(*g), Qt::Key_Escape);
    settle(*g);
    // Insert: each character pushes a trailing blank out; a full field takes no more.
    type_on_grid(*g, 'x');
    key(editor_widget(*g), Qt::Key_Insert);
    EXPECT_EQ(typed("yz"), "xyzAmsel  ");
    EXPECT_EQ(typed("123"), "xyz12Amsel");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(on_disk(1, "NAME"), Usual("xyz12Amsel"));
}

TEST_F(GridEditTest, TheStatusBarShowsTheTypingModeWhileACellIsEdited) {
    auto s = finds();
    auto g = shown(s);
    STATUSBAR bar;
    bar.DISPLAYKEYBOARD();
    auto pane = [&] {
        QApplication::processEvents();
        return bar.keyboard_text();
    };
    gui::give_focus(g->HANDLE());
    EXPECT_EQ(pane(), "");
    // A text cell starts overwriting; Insert switches to inserting and back.
    g->COLPOS = 1;
    type_on_grid(*g, 'x');
    ASSERT_TRUE(editor_widget(*g));
    EXPECT_EQ(pane(), "ÜBR"_cp);
    key(editor_widget(*g), Qt::Key_Insert);
    EXPECT_EQ(pane(), "EINF");
    key(editor_widget(*g), Qt::Key_Insert);
    EXPECT_EQ(pane(), "ÜBR"_cp);
    key(editor_widget(*g), Qt::Key_Escape);
    settle(*g);
    EXPECT_EQ(pane(), "");
    // A number goes by the same toggle.
    g->COLPOS = 2;
    key(g->HANDLE(), Qt::Key_Insert);
    type_on_grid(*g, '5');
    ASSERT_TRUE(editor_widget(*g));
    EXPECT_EQ(pane(), "EINF");
    key(editor_widget(*g), Qt::Key_Escape);
}

TEST_F(GridEditTest, LogicKeysWriteWithoutAnEditor) {
    auto s = finds();
    auto g = shown(s);
    g->COLPOS = 3;   // FLAG, picture "L"
    struct Case {
        char typed;
        bool expected;
    };
    for (const Case& c : {Case{'j', true}, Case{'n', false}, Case{' ', true}, Case{' ', false}, Case{'T', true},
                          Case{'f', false}, Case{'Y', true}}) {
        type_on_grid(*g, c.typed);
        EXPECT_FALSE(g->OCELLEDITOR) << c.typed;
        EXPECT_FALSE(g->EDITMODE);
        EXPECT_EQ(on_disk(1, "FLAG"), Usual(c.expected)) << c.typed;
        settle(*g);
    }
    // Another key opens the plain edit with the old value; the key is dropped.
    type_on_grid(*g, 'x');
    ASSERT_TRUE(dynamic_cast<TBCELLEDIT*>(g->OCELLEDITOR.get()));
    EXPECT_EQ(ALLTRIM(editor_text(*g)), "T");
}

TEST_F(GridEditTest, TheWriteChainHonoursTrailingBlanksValidationsAndPostBlocks) {
    auto s = finds();
    auto g = shown(s);
    std::vector<Usual> writes;
    g->CELLWRITEBLOCK = Usual(CodeBlock([&](const Array& a) {
        writes.push_back(a[0]);
        return Usual();
    }));
    auto col = g->GETCOLUMN(1);
    g->COLPOS = 1;

    // Only trailing blanks differ: nothing is written.
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Amsel");
    g->ENDCELLEDIT();
    EXPECT_TRUE(writes.empty());

    // A refusing post block: nothing written, asked again on closing, the editor stays open.
    std::vector<bool> closing;
    col->POSTBLOCK(Usual(CodeBlock([&](const Array& a) {
        closing.push_back(a[4].logic());
        return Usual(false);
    })));
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Star");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(closing, (std::vector<bool>{false, true}));
    EXPECT_TRUE(g->OCELLEDITOR);
    EXPECT_FALSE(g->EDITMODE);
    EXPECT_EQ(g->WSTATUS__, 0);
    g->OCELLEDITOR->DESTROY();
    g->OCELLEDITOR.reset();

    // A column with a field spec: its post block is that FIELDSPEC's validation,
    // which the editor runs; the write itself does not ask it.
    auto nr = g->GETCOLUMN(2);
    nr->FIELDSPEC(Usual(ObjectPtr(std::make_shared<FIELDSPEC>("NR", "N", 5))));
    std::vector<std::size_t> arity;
    bool accept = true;
    nr->POSTBLOCK(Usual(CodeBlock([&](const Array& a) {
        arity.push_back(a.size());
        return Usual(accept);
    })));
    g->COLPOS = 2;
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).APPTEXTVALUE("   77");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(g->OCELLEDITOR);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], Usual(77));
    EXPECT_FALSE(arity.empty());
    EXPECT_EQ(std::count(arity.begin(), arity.end(), 5u), 0);

    // A failing validation keeps the editor open on Enter and writes nothing.
    accept = false;
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).APPTEXTVALUE("   88");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(g->OCELLEDITOR);
    EXPECT_TRUE(g->EDITMODE);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(GridEditTest, APreBlockVetoLeavesTheGridReadyForKeys) {
    auto s = finds();
    auto g = shown(s);
    g->GETCOLUMN(1)->PREBLOCK = Usual(CodeBlock([](const Array&) { return Usual(false); }));
    g->COLPOS = 1;
    EXPECT_FALSE(g->PREPCELLEDIT());
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_FALSE(g->EDITMODE);
    EXPECT_EQ(g->WSTATUS__, 0);
    settle(*g);
    EVENT e(WM_KEYDOWN, VK_RIGHT, 0, g.get());
    e.keycode = VK_RIGHT;
    KEYEVENT ke(e);
    g->KEYDOWN(ke);
    EXPECT_EQ(g->COLPOS, 2);
}

TEST_F(GridEditTest, ADeclinedLockWritesNothingAndTheServerWriteSaysSo) {
    auto s = finds();
    auto g = shown(s);
    DBSERVER holder(Usual((dir / "FINDS.DBF").string()), Usual(true), Usual(false), Usual("DBFCDX"));
    ASSERT_TRUE(holder.RLOCK(Usual(1)));
    setenv("KORVAN_BOXANSWER", "7", 1);
    EXPECT_FALSE(g->WRITECELL2SERVER(Usual("Star"), g->GETCOLUMN(1)));
    EXPECT_EQ(log(), "Sperrfehler\tSperren nochmal versuchen?\t36\n");
    holder.UNLOCK();
    EXPECT_EQ(on_disk(1, "NAME"), Usual("Amsel     "));
    // Free again: written, and FALSE itself is a write like any other.
    EXPECT_TRUE(g->WRITECELL2SERVER(Usual("Star"), g->GETCOLUMN(1)));
    EXPECT_TRUE(g->WRITECELL2SERVER(Usual(false), g->GETCOLUMN(3)));
    EXPECT_EQ(on_disk(1, "NAME"), Usual("Star      "));
}

TEST_F(GridEditTest, MemoCellsGoThroughTheMemoEditor) {
    auto s = table("MEMO.DBF", Array{Usual(field("NAME", "C", 10)), Usual(field("NOTIZ", "M", 10))},
                   {Array{Usual("Amsel"), Usual("alt")}});
    auto g = shown(s);
    struct Call {
        std::string caption, text;
        bool editable;
    };
    std::vector<Call> calls;
    memo_text_editor() = [&](WINDOW*, const std::string& caption, const std::string& text, bool editable,
                             bool& changed, bool) {
        calls.push_back({caption, text, editable});
        changed = true;
        return std::string("neu");
    };
    g->COLPOS = 2;
    ASSERT_TRUE(g->GETCOLUMN(2)->ISMEMO);
    // Editing off for the grid and the column: shown read-only, nothing written.
    g->ENABLEEDIT(Usual(false), Usual(false));
    g->GETCOLUMN(2)->ENABLEEDIT(Usual(false), Usual(false));
    g->CELLEDIT();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "Edit...");
    EXPECT_EQ(calls[0].text, "alt");
    EXPECT_FALSE(calls[0].editable);
    EXPECT_FALSE(g->EDITMODE);
    EXPECT_EQ(g->WSTATUS__, 0);
    s->GOTOP();
    EXPECT_EQ(s->FIELDGET(Usual("NOTIZ")), Usual("alt"));
    // Editable: the changed text comes back into the field.
    g->ENABLEEDIT(Usual(true));
    g->CELLEDIT();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].editable);
    s->GOTOP();
    EXPECT_EQ(s->FIELDGET(Usual("NOTIZ")), Usual("neu"));
}

// A cell whose write fails on its file: one box names the file, the table
// stays byte for byte as it was and the editor stays open on what was typed,
// however the cell was left; left again without the fault, it is stored.
TEST_F(GridEditTest, ACellWhoseWriteFailsKeepsWhatWasTypedUntilItIsStored) {
    struct Case {
        long column;
        const char* typed;
        int key;
        const char* field;
        Usual stored;
    };
    const Case cases[] = {
        {1, "Star", Qt::Key_Return, "NAME", Usual("Star      ")},
        {2, "77", Qt::Key_Tab, "NR", Usual(77)},
        {4, "28.02.2001", Qt::Key_Down, "DATUM", Usual(CTOD("28.02.2001"))},
        {2, "4711", Qt::Key_Up, "NR", Usual(4711)},
    };
    auto s = finds();
    auto g = shown(s);
    g->AUTOREFRESH(Usual(false));
    const auto file = dir / "FINDS.DBF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::filesystem::remove(boxlog);
        s->GOTO(1);
        g->COLPOS = c.column;
        settle(*g);
        ASSERT_TRUE(g->PREPCELLEDIT());
        dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE(c.typed);
        const std::string before = kvtest::read_file(file);
        {
            kvtest::IoFaultAt fault(xbase::IoCall::write, 1, "FINDS.DBF");
            key(editor_widget(*g), c.key);
            EXPECT_TRUE(fault.hit);
        }
        settle(*g);
        ASSERT_TRUE(g->OCELLEDITOR);
        EXPECT_EQ(ALLTRIM(editor_text(*g)), c.typed);
        EXPECT_EQ(g->COLPOS, c.column);
        EXPECT_EQ(s->RECNO(), 1);
        EXPECT_TRUE(kvtest::read_file(file) == before);
        const std::string boxes = log();
        EXPECT_EQ(boxes.rfind("Tabellenansicht\tDie Datei kann nicht geschrieben werden:\\r\\n", 0), 0u) << boxes;
        EXPECT_NE(boxes.find("FINDS.DBF"), std::string::npos) << boxes;
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
        key(editor_widget(*g), c.key);
        settle(*g);
        EXPECT_FALSE(g->OCELLEDITOR);
        EXPECT_EQ(on_disk(1, c.field), c.stored);
    }
}

// An open edit is never dropped when the grid is left another way than by
// the editor's keys: a click into another cell (either button) or on a
// sorting heading, the scroll bars and the settling before another record, view or the window's end
// store it; while
// the write fails one box says why and the editor keeps its cell and text,
// and the next try stores it.
TEST_F(GridEditTest, AnEditLeftByAClickOrASettlingIsStoredOrKept) {
    struct Case {
        const char* way;
        std::function<bool(BASETBROWSE&)> leave;   // TRUE when the grid says the editor is closed
    };
    const auto click = [](bool right, bool heading = false) {
        return [right, heading](BASETBROWSE& g) {
            POINT at;
            EXPECT_TRUE(heading ? grid_heading_point(g, 2, at) : grid_cell_point(g, 2, 2, at));
            EVENT e(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, 0, &g);
            e.position = at;
            e.right_button = right;
            g.dispatch_event(e);
            return !g.OCELLEDITOR;
        };
    };
    const auto scroll = [](bool down) {
        return [down](BASETBROWSE& g) {
            SCROLLEVENT e(EVENT(down ? WM_VSCROLL : WM_HSCROLL, 0, 0, &g), SCROLLLINEDOWN, 0);
            if (down) g.VERTICALSCROLL(e);
            else g.HORIZONTALSCROLL(e);
            return !g.OCELLEDITOR;
        };
    };
    const Case cases[] = {
        {"left click", click(false)},
        {"right click", click(true)},
        {"settling", [](BASETBROWSE& g) { return g.settle_cell_edit(); }},
        {"a column on", scroll(false)},
        {"a row on", scroll(true)},
        // Its sort order would be changed by the click without an edit (and,
        // with no index here, refused with a box of its own).
        {"a right click on a sorting heading", click(true, true)},
    };
    auto s = finds();
    auto g = shown(s);
    g->AUTOREFRESH(Usual(false));
    TbColumnPtr sorting = g->GETCOLUMN(2);
    ASSERT_TRUE(sorting);
    sorting->COLORDER(Usual("SORT"));
    const auto file = dir / "FINDS.DBF";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const std::string typed = "Star" + std::to_string(++n);
        std::filesystem::remove(boxlog);
        s->GOTO(1);
        g->COLPOS = 1;
        settle(*g);
        ASSERT_TRUE(g->PREPCELLEDIT());
        dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE(typed);
        const std::string before = kvtest::read_file(file);
        {
            kvtest::IoFaultAt fault(xbase::IoCall::write, 1, "FINDS.DBF");
            EXPECT_FALSE(c.leave(*g));
            EXPECT_TRUE(fault.hit);
        }
        settle(*g);
        ASSERT_TRUE(g->OCELLEDITOR);
        EXPECT_TRUE(g->EDITMODE);
        EXPECT_EQ(ALLTRIM(editor_text(*g)), typed);
        EXPECT_EQ(g->COLPOS, 1);
        EXPECT_EQ(s->RECNO(), 1);
        EXPECT_TRUE(kvtest::read_file(file) == before);
        const std::string boxes = log();
        EXPECT_EQ(boxes.rfind("Tabellenansicht\tDie Datei kann nicht geschrieben werden:\\r\\n", 0), 0u) << boxes;
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
        // Without the fault: stored, and the editor closed.
        EXPECT_TRUE(c.leave(*g));
        settle(*g);
        EXPECT_FALSE(g->OCELLEDITOR);
        EXPECT_FALSE(g->EDITMODE);
        EXPECT_EQ(on_disk(1, "NAME"), Usual(PADR(typed, 10)));
        EXPECT_EQ(log(), boxes);
        EXPECT_FALSE(sorting->LACTIVORDER);
    }
    // An edit that changed nothing closes at once, writing nothing.
    s->GOTO(1);
    g->COLPOS = 1;
    settle(*g);
    ASSERT_TRUE(g->PREPCELLEDIT());
    const std::string before = kvtest::read_file(file);
    EXPECT_TRUE(g->settle_cell_edit());
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_TRUE(kvtest::read_file(file) == before);
}

// A memo text whose write fails comes back in the memo editor as a change
// still to save; saved there it is stored, given up nothing is.
TEST_F(GridEditTest, AMemoTextWhoseWriteFailsComesBackInTheMemoEditor) {
    struct Case {
        const char* file;
        long nth;
        bool saved_again;
    };
    const Case cases[] = {{"MEMO.FPT", 1, true}, {"MEMO.FPT", 2, true}, {"MEMO.DBF", 1, true}, {"MEMO.FPT", 1, false}};
    auto s = table("MEMO.DBF", Array{Usual(field("NAME", "C", 10)), Usual(field("NOTIZ", "M", 10))},
                   {Array{Usual("Amsel"), Usual("alt")}});
    auto g = shown(s);
    g->COLPOS = 2;
    const auto table_file = dir / "MEMO.DBF", memo_file = dir / "MEMO.FPT";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.nth));
        const std::string typed = "Text " + std::to_string(++n) + " lang genug";
        s->GOTOP();
        const Usual stored_before = s->FIELDGET(Usual("NOTIZ"));
        const std::string table_before = kvtest::read_file(table_file), memo_before = kvtest::read_file(memo_file);
        struct Call {
            std::string text;
            bool unsaved, table_kept, memo_kept;
        };
        std::vector<Call> calls;
        memo_text_editor() = [&](WINDOW*, const std::string&, const std::string& text, bool, bool& changed,
                                 bool unsaved) {
            calls.push_back({text, unsaved, kvtest::read_file(table_file) == table_before,
                             kvtest::read_file(memo_file) == memo_before});
            changed = calls.size() == 1 || c.saved_again;
            return calls.size() == 1 ? typed : text;
        };
        {
            kvtest::IoFaultAt fault(xbase::IoCall::write, c.nth, c.file);
            g->CELLEDIT();
            EXPECT_TRUE(fault.hit);
        }
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].text, typed);
        EXPECT_TRUE(calls[1].unsaved);
        EXPECT_TRUE(calls[1].table_kept);
        EXPECT_TRUE(calls[1].memo_kept);
        s->GOTOP();
        EXPECT_EQ(s->FIELDGET(Usual("NOTIZ")), c.saved_again ? Usual(typed) : stored_before);
    }
}

TEST_F(GridEditTest, AFieldColumnWithoutPositionShowsOneBoxAndOpensNothing) {
    auto s = finds();
    auto g = shown(s);
    g->GETCOLUMN(1)->FIELDPOS = 0;
    g->COLPOS = 1;
    EXPECT_FALSE(g->PREPCELLEDIT());
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(log(), "\tDeclaration of fieldname/-pos is missing\t16\n");
}

TEST_F(GridEditTest, ThePlainEditsKeysCommitAndMove) {
    auto s = finds();
    auto g = shown(s);
    g->AUTOREFRESH(Usual(false));
    // Tab commits and moves right.
    g->COLPOS = 1;
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Star");
    key(editor_widget(*g), Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(g->COLPOS, 2);
    EXPECT_EQ(on_disk(1, "NAME"), Usual("Star      "));
    settle(*g);
    // Shift+Tab on the leftmost movable column commits and stays.
    g->COLPOS = 1;
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Fink");
    key(editor_widget(*g), Qt::Key_Backtab, Qt::ShiftModifier, "\t");
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(g->COLPOS, 1);
    EXPECT_EQ(on_disk(1, "NAME"), Usual("Fink      "));
    settle(*g);
    // Escape discards.
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Meise");
    key(editor_widget(*g), Qt::Key_Escape);
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(on_disk(1, "NAME"), Usual("Fink      "));
    settle(*g);
    // Down and Up commit and move the row.
    ASSERT_TRUE(g->PREPCELLEDIT());
    key(editor_widget(*g), Qt::Key_Down);
    settle(*g);
    EXPECT_EQ(s->RECNO(), 2);
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Specht");
    key(editor_widget(*g), Qt::Key_Up);
    settle(*g);
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(on_disk(2, "NAME"), Usual("Specht    "));
    // Alt+Right acts on the key's release.
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("Kauz");
    QWidget* w = editor_widget(*g);
    key(w, Qt::Key_Right, Qt::AltModifier, {}, false);
    EXPECT_TRUE(g->OCELLEDITOR);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::AltModifier);
    QApplication::sendEvent(w, &up);
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(g->COLPOS, 2);
    EXPECT_EQ(on_disk(1, "NAME"), Usual("Kauz      "));
}

TEST_F(GridEditTest, AnImpossibleDateKeepsTheEditorOpenAndTheStoredDate) {
    auto s = finds();
    auto g = shown(s);
    g->COLPOS = 4;
    ASSERT_TRUE(g->PREPCELLEDIT());
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("31.02.2001");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(g->OCELLEDITOR);
    g->ENDCELLEDIT();
    EXPECT_TRUE(g->OCELLEDITOR);
    EXPECT_EQ(on_disk(1, "DATUM"), Usual(CTOD("01.05.1999")));
    dynamic_cast<TBCELLEDIT&>(*g->OCELLEDITOR).TEXTVALUE("28.02.2001");
    key(editor_widget(*g), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(on_disk(1, "DATUM"), Usual(CTOD("28.02.2001")));
}

TEST_F(GridEditTest, TheSpinEditorActsOnAltArrowPressesAndEnterGivesTheGridTheFocus) {
    auto s = finds();
    auto g = shown(s);
    g->COLPOS = 2;
    g->GETCOLUMN(2)->CELLEDITAS(Usual(Symbol("SPINBUTTON")));
    ASSERT_TRUE(g->PREPCELLEDIT());
    auto* spin = dynamic_cast<TBCELLSPIN*>(g->OCELLEDITOR.get());
    ASSERT_TRUE(spin);
    EXPECT_TRUE(spin->cell_editor());
    spin->FILLUSING(Usual(Array{Usual(7L), Usual(123L), Usual(500L)}));
    QApplication::processEvents();
    key(spin->HANDLE(), Qt::Key_Right, Qt::AltModifier, {}, false);
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(g->COLPOS, 3);
    settle(*g);
    g->COLPOS = 2;
    ASSERT_TRUE(g->PREPCELLEDIT());
    spin = dynamic_cast<TBCELLSPIN*>(g->OCELLEDITOR.get());
    ASSERT_TRUE(spin);
    spin->FILLUSING(Usual(Array{Usual(7L), Usual(123L), Usual(500L)}));
    // The first paint makes the spinner.
    EVENT paint(WM_PAINT, 0, 0, spin);
    spin->dispatch_event(paint);
    EXPECT_FALSE(spin->spinner_pending());
    ASSERT_TRUE(spin->OSPIN());
    spin->VALUE(Usual(500L));
    key(spin->HANDLE(), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_NE(g->WSTATUS__, 125);
    EXPECT_EQ(on_disk(1, "NR"), Usual(500));
}

TEST_F(GridEditTest, TheComboEditorShowsItsListAndCommitsTheReturnValue) {
    auto s = finds();
    auto g = shown(s);
    auto* combo = open_combo(*g);
    ASSERT_TRUE(combo);
    const POINT cell = g->TBCELLORIGIN();
    const DIMENSION size = g->TBCELLSIZE();
    EXPECT_EQ(combo->drop_area().left(), cell.x);
    EXPECT_EQ(combo->drop_area().width(), size.width - 1);
    EXPECT_EQ(combo->drop_area().bottom(), cell.y - 90);
    EXPECT_EQ(combo->drop_area().top(), cell.y + size.height);
    EXPECT_EQ(combo->HANDLE()->width(), size.width - 1);
    combo->FILLUSING(Usual(Array{Usual(Array{Usual("a"), Usual(1L)}), Usual(Array{Usual("b"), Usual(2L)})}));
    ASSERT_EQ(combo->ITEMCOUNT(), 2);
    EXPECT_EQ(combo->GETITEM(1), "a");
    EXPECT_EQ(combo->GETITEM(2), "b");
    // The user's choice reaches the grid, which keeps WITEM in step.
    combo->combo()->setCurrentIndex(1);
    Q_EMIT combo->combo()->activated(1);
    EXPECT_EQ(combo->WITEM, 2);
    key(combo->HANDLE(), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(on_disk(1, "NR"), Usual(2));
    settle(*g);
    // Shift pressed and released, then Tab: commit and move left.
    combo = open_combo(*g);
    ASSERT_TRUE(combo);
    key(combo->HANDLE(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(combo->LSHIFTDOWN);
    key(combo->HANDLE(), Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_FALSE(g->OCELLEDITOR);
    EXPECT_EQ(g->COLPOS, 1);
}

TEST_F(GridEditTest, FillUsingTakesPairsAndPlainValues) {
    auto s = finds();
    auto g = shown(s);
    auto* combo = open_combo(*g);
    ASSERT_TRUE(combo);
    combo->FILLUSING(Usual(Array{Usual(5L), Usual("x"), Usual(Array{Usual("y")})}));
    ASSERT_EQ(combo->ITEMCOUNT(), 3);
    EXPECT_EQ(combo->GETITEM(1), "5");
    EXPECT_EQ(combo->GETITEMVALUE(1), Usual(5L));
    EXPECT_EQ(combo->GETITEMVALUE(3), Usual("y"));
}

TEST(CellDialogUnits, FourUnitsAreTheBaseWidthLessItsRemainder) {
    const QSize base = dialog_base_units(dialog_font());
    EXPECT_EQ(DIALOGUNITSTOPIXELSX(4), base.width() - base.width() % 4);
    EXPECT_EQ(DIALOGUNITSTOPIXELSY(8), base.height() - base.height() % 8);
}

TEST_F(GridEditTest, APushButtonKeepsItsDistanceToTheRightAndBottomEdges) {
    form->SHOW();
    QApplication::processEvents();
    auto b = std::make_shared<TBPUSHBUTTON>(form.get(), 300, 20, 30, 80, 24, "OK");
    const BOUNDINGBOX before = form->CANVASAREA();
    const POINT at = b->ORIGIN();
    const DIMENSION size = b->SIZE();
    EXPECT_EQ(at.y, before.top() - 54);
    form->SIZE(DIMENSION{700, 600});
    QApplication::processEvents();
    const BOUNDINGBOX after = form->CANVASAREA();
    EVENT e(WM_SIZE, 0, 0, b.get());
    b->RESIZE(e);
    EXPECT_EQ(after.right() - b->ORIGIN().x, before.right() - at.x);
    EXPECT_EQ(b->ORIGIN().y - after.bottom(), at.y - before.bottom());
    EXPECT_EQ(b->SIZE().width, size.width);
    EXPECT_EQ(b->SIZE().height, size.height);
}
