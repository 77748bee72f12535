// The two-list chooser and its multi-select list box, driven by clicks.
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <functional>
#include <gtest/gtest.h>

#include "platform/gui/application.h"
#include "platform/gui/event.h"
#include "platform/gui/menu.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "search/dlgsubsetselection.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// Each row holds the shown text and the return value. Both are the same here, so a test can tell
// entries apart by either one.
Array pairs(std::initializer_list<const char*> names) {
    Array a;
    for (const char* n : names) a.push_back(Usual(Array{Usual(n), Usual(n)}));
    return a;
}

// Reads the shown text, the first element of each row; each row has to be an array.
std::vector<std::string> texts(const Array& table) {
    std::vector<std::string> out;
    for (const Usual& p : table) out.push_back((*p.array())[0].str());
    return out;
}

// List positions count from 1 up to and including ITEMCOUNT().
std::vector<std::string> items(const LISTBOX& box) {
    std::vector<std::string> out;
    for (long i = 1; i <= box.ITEMCOUNT(); ++i) out.push_back(box.GETITEM(i));
    return out;
}

// marked_items() gives positions counted from 1, which GETITEM takes as they are.
std::vector<std::string> marked(const LISTBOX& box) {
    std::vector<std::string> out;
    for (long i : box.marked_items()) out.push_back(box.GETITEM(i));
    return out;
}

// On release the left button is named as the cause but no longer as held down, as Qt itself
// reports it. sendEvent delivers at once, so the effect is there when the call returns.
void mouse(QWidget* w, QEvent::Type type, QPoint p) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The point of an item (from 1), or below the last item for 0.
QPoint point_of(LISTBOX& box, long no) {
    QListWidget* l = box.list();
    // Hits empty space only if the entries do not fill the list's height; use it with short lists.
    if (no == 0) return QPoint(5, l->viewport()->height() - 3);
    // List positions count from 1, Qt rows from 0. The rectangle is in viewport coordinates, which
    // is why the mouse events go to the viewport and not to the list widget.
    return l->visualItemRect(l->item(static_cast<int>(no - 1))).center();
}

void click(LISTBOX& box, long no) {
    QWidget* vp = box.list()->viewport();
    mouse(vp, QEvent::MouseButtonPress, point_of(box, no));
    mouse(vp, QEvent::MouseButtonRelease, point_of(box, no));
}

// Follows the order in which Qt delivers a real double click: press, release, double click,
// release. The first click therefore changes the entry's mark before the double click arrives. The
// point is worked out anew for each event, as the list may have changed in between.
void double_click(LISTBOX& box, long no) {
    click(box, no);
    QWidget* vp = box.list()->viewport();
    mouse(vp, QEvent::MouseButtonDblClick, point_of(box, no));
    mouse(vp, QEvent::MouseButtonRelease, point_of(box, no));
}

bool enabled(DLGSUBSETSELECTION& d, const char* name) { return d.button(name)->ISENABLED(); }

// Shows the chooser and runs body while it is up.
long run(DLGSUBSETSELECTION& d, const std::function<void(DLGSUBSETSELECTION&)>& body) {
    // SHOW is modal, so the body has to run from the hook while the dialog is up.
    DIALOGWINDOW::set_modal_hook([&](DIALOGWINDOW&) {
        body(d);
        // Ends a dialog that the body left open, so that SHOW can return. The 7 differs from the 1
        // of BOK and the 0 of cancelling, so those results can only come from the dialog's own
        // buttons.
        if (d.is_open()) d.ENDDIALOG(7);
    });
    d.SHOW();
    // The hook refers to this call's arguments and must be gone before they are.
    DIALOGWINDOW::set_modal_hook(nullptr);
    return d.RESULT();
}

// Sets the source before the target, so target entries are taken out of the source. A test that
// needs the other order builds its dialog itself.
std::shared_ptr<DLGSUBSETSELECTION> chooser(const Array& source, const Array& target = {}) {
    auto d = std::make_shared<DLGSUBSETSELECTION>();
    d->SOURCELOOKUPTABLE(source);
    d->TARGETLOOKUPTABLE(target);
    return d;
}

} // namespace

TEST(DlgSubsetSelection, ControlsAndCaptions) {
    auto d = chooser({});
    EXPECT_EQ(d->CAPTION(), "Dialog Caption");
    EXPECT_EQ(d->GBSOURCE()->CAPTION(), "Source");
    EXPECT_EQ(d->FTTARGETSELECTIONS()->CAPTION(), "Gesamt : 0");
    EXPECT_TRUE(d->button("BOK")->is_default());
    EXPECT_EQ(d->button("ENDDIALOG")->CAPTION(), "&Abbrechen");
    EXPECT_EQ(d->button("BSOURCE2TARGET")->CAPTION(), "Übernehmen >>"_cp);
    EXPECT_EQ(d->control_by_id(105), d->LBTARGET());
    EXPECT_TRUE(d->LBSOURCE()->multiple());
    // The caption set on the dialog appears on the group box around the source list.
    d->SOURCECAPTION("Verfügbare Felder"_cp);
    EXPECT_EQ(d->GBSOURCE()->CAPTION(), "Verfügbare Felder"_cp);
}

TEST(DlgSubsetSelection, ButtonStatesFollowTheMarks) {
    Array forty;
    for (int i = 1; i <= 40; ++i) {
        // A leading zero keeps the names equally long, F01 to F40.
        const std::string n = (i < 10 ? "F0" : "F") + std::to_string(i);
        forty.push_back(Usual(Array{Usual(n), Usual(n)}));
    }
    auto d = chooser(forty);
    run(*d, [](DLGSUBSETSELECTION& d) {
        // Right after SHOW.
        EXPECT_FALSE(enabled(d, "BSOURCE2TARGET"));
        EXPECT_FALSE(enabled(d, "BSOURCEDESELECTALL"));
        EXPECT_TRUE(enabled(d, "BSOURCESELECTALL"));
        // The target list is empty, so there is nothing to move, mark or unmark there.
        for (const char* b : {"BTARGET2SOURCE", "BTARGETSELECTALL", "BTARGETDESELECTALL"}) EXPECT_FALSE(enabled(d, b)) << b;
        d.button("BSOURCESELECTALL")->click();
        EXPECT_FALSE(enabled(d, "BSOURCESELECTALL"));
        EXPECT_TRUE(enabled(d, "BSOURCE2TARGET"));
        EXPECT_TRUE(enabled(d, "BSOURCEDESELECTALL"));
        EXPECT_EQ(d.FTSOURCESELECTIONS()->CAPTION(), "Gesamt : 40");
        EXPECT_EQ(d.LBSOURCE()->marked_items().size(), 40u);
        // One click takes one mark off: 39 of 40.
        click(*d.LBSOURCE(), 1);
        EXPECT_EQ(d.LBSOURCE()->marked_items().size(), 39u);
        // With one entry unmarked there is something left to select, so the button comes back on.
        EXPECT_TRUE(enabled(d, "BSOURCESELECTALL"));
        d.button("BSOURCEDESELECTALL")->click();
        EXPECT_FALSE(enabled(d, "BSOURCE2TARGET"));
        EXPECT_FALSE(enabled(d, "BSOURCEDESELECTALL"));
        EXPECT_TRUE(enabled(d, "BSOURCESELECTALL"));
    });
}

TEST(DlgSubsetSelection, MovingTheMarkedEntries) {
    auto d = chooser(pairs({"A", "B", "C", "D", "E"}), pairs({"X", "Y"}));
    const long result = run(*d, [](DLGSUBSETSELECTION& d) {
        // Y is marked beforehand to show that a move leaves the destination's marks alone and does
        // not mark the arriving entries.
        d.LBTARGET()->mark_item(2);
        // Plain clicks add up in this list: after the second one both B and D are marked.
        click(*d.LBSOURCE(), 2);
        click(*d.LBSOURCE(), 4);
        d.button("BSOURCE2TARGET")->click();
        EXPECT_EQ(items(*d.LBSOURCE()), (std::vector<std::string>{"A", "C", "E"}));
        EXPECT_TRUE(marked(*d.LBSOURCE()).empty());
        EXPECT_EQ(items(*d.LBTARGET()), (std::vector<std::string>{"X", "Y", "B", "D"}));
        EXPECT_EQ(marked(*d.LBTARGET()), std::vector<std::string>{"Y"});
        EXPECT_EQ(d.FTSOURCESELECTIONS()->CAPTION(), "Gesamt : 3");
        EXPECT_EQ(d.FTTARGETSELECTIONS()->CAPTION(), "Gesamt : 4");
        // Nothing marked in the source any more: its move button is off.
        EXPECT_FALSE(enabled(d, "BSOURCE2TARGET"));
        // Closes the dialog with 1, so run() finds it no longer open and does not end it with 7.
        d.button("BOK")->click();
    });
    EXPECT_EQ(result, 1);
    // The tables are read after the dialog has closed; they hold the moved state and keep the
    // order in which entries arrived.
    EXPECT_EQ(texts(d->SOURCELOOKUPTABLE()), (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(texts(d->TARGETLOOKUPTABLE()), (std::vector<std::string>{"X", "Y", "B", "D"}));
}

TEST(DlgSubsetSelection, DoubleClickMovesOneEntryAndKeepsTheMarks) {
    auto d = chooser(pairs({"A", "B", "C"}));
    run(*d, [](DLGSUBSETSELECTION& d) {
        // Marks the neighbours on both sides of B. When B leaves, C moves from position 3 to 2 and
        // its mark has to move with it.
        d.LBSOURCE()->mark_item(1);
        d.LBSOURCE()->mark_item(3);
        double_click(*d.LBSOURCE(), 2);
        EXPECT_EQ(items(*d.LBSOURCE()), (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(marked(*d.LBSOURCE()), (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(items(*d.LBTARGET()), std::vector<std::string>{"B"});
        EXPECT_EQ(d.FTTARGETSELECTIONS()->CAPTION(), "Gesamt : 1");
        // The empty area below the last item: nothing moves, also not the old position.
        double_click(*d.LBSOURCE(), 0);
        EXPECT_EQ(items(*d.LBSOURCE()), (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(items(*d.LBTARGET()), std::vector<std::string>{"B"});
        EXPECT_EQ(d.FTSOURCESELECTIONS()->CAPTION(), "Gesamt : 2");
        // And back from the target.
        double_click(*d.LBTARGET(), 1);
        // A returning entry is put at the end and not at its old place: B was second and is now
        // third.
        EXPECT_EQ(items(*d.LBSOURCE()), (std::vector<std::string>{"A", "C", "B"}));
        EXPECT_TRUE(d.LBTARGET()->ITEMCOUNT() == 0);
    });
}

TEST(DlgSubsetSelection, AMovedEntryComesIntoViewAndTheOriginStaysWhereItWas) {
    auto numbered = [](const char* prefix, int n) {
        Array a;
        for (int i = 1; i <= n; ++i) {
            const std::string t = prefix + std::string(i < 10 ? "0" : "") + std::to_string(i);
            a.push_back(Usual(Array{Usual(t), Usual(t)}));
        }
        return a;
    };
    // Both lists must be longer than what fits in view, or the scrolling would prove nothing. The
    // two assertions after scrollToBottom check this before the move.
    auto d = chooser(numbered("F", 40), numbered("T", 30));
    run(*d, [](DLGSUBSETSELECTION& d) {
        // An entry counts as in view only if its whole rectangle lies inside the viewport; one cut
        // off at the edge or not in the list does not.
        auto in_view = [](LISTBOX& box, const std::string& text) {
            QListWidget* l = box.list();
            for (long i = 1; i <= box.ITEMCOUNT(); ++i)
                if (box.GETITEM(i) == text)
                    return l->viewport()->rect().contains(l->visualItemRect(l->item(static_cast<int>(i - 1))));
            return false;
        };
        QListWidget* source = d.LBSOURCE()->list();
        source->scrollToBottom();
        ASSERT_TRUE(in_view(*d.LBSOURCE(), "F39"));
        ASSERT_FALSE(in_view(*d.LBTARGET(), "T30"));
        // Position 38 is F38. It is added after the 30 target entries and so becomes number 31,
        // while the source must stay scrolled near F39.
        double_click(*d.LBSOURCE(), 38);
        ASSERT_EQ(d.LBTARGET()->GETITEM(31), "F38");
        EXPECT_TRUE(in_view(*d.LBTARGET(), "F38"));
        EXPECT_TRUE(in_view(*d.LBSOURCE(), "F39"));
        // Several moved: the first of them in view.
        source->scrollToTop();
        // F01 and F02 go over together; the target has to scroll to F01, the first of the two.
        click(*d.LBSOURCE(), 1);
        click(*d.LBSOURCE(), 2);
        d.button("BSOURCE2TARGET")->click();
        EXPECT_TRUE(in_view(*d.LBTARGET(), "F01"));
        // And back: the entry shows at the source's end.
        double_click(*d.LBTARGET(), 1);
        EXPECT_EQ(d.LBSOURCE()->GETITEM(d.LBSOURCE()->ITEMCOUNT()), "T01");
        EXPECT_TRUE(in_view(*d.LBSOURCE(), "T01"));
    });
}

TEST(DlgSubsetSelection, AnEntryAlreadyInTheDestinationStillLeavesItsOrigin) {
    auto d = std::make_shared<DLGSUBSETSELECTION>();
    // Here the target is set first, and B stays in the source list when that is set afterwards.
    // This gives the move an entry that the destination already holds: B leaves the source, and
    // the target still has it once.
    d->TARGETLOOKUPTABLE(pairs({"B"}));
    d->SOURCELOOKUPTABLE(pairs({"A", "B"}));
    run(*d, [](DLGSUBSETSELECTION& d) {
        click(*d.LBSOURCE(), 2);
        d.button("BSOURCE2TARGET")->click();
        EXPECT_EQ(texts(d.TARGETLOOKUPTABLE()), std::vector<std::string>{"B"});
        EXPECT_EQ(texts(d.SOURCELOOKUPTABLE()), std::vector<std::string>{"A"});
        EXPECT_EQ(items(*d.LBSOURCE()), std::vector<std::string>{"A"});
        EXPECT_EQ(d.FTSOURCESELECTIONS()->CAPTION(), "Gesamt : 1");
    });
    // A target set after the source takes its entries out of the source list too.
    auto e = chooser(pairs({"A", "B", "C"}), pairs({"B"}));
    EXPECT_EQ(items(*e->LBSOURCE()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(e->FTSOURCESELECTIONS()->CAPTION(), "Gesamt : 2");
}

TEST(DlgSubsetSelection, ListSelectionsByReturnValue) {
    auto d = std::make_shared<DLGSUBSETSELECTION>();
    // The list box is filled directly, without the dialog's tables, and is not shown.
    XLISTBOX& box = *d->LBSOURCE();
    box.FILLUSING(Array{Usual(Array{Usual("Alpha"), Usual("A")}), Usual(Array{Usual("Beta"), Usual("B")}),
                        Usual(Array{Usual("Gamma"), Usual("C")})});
    EXPECT_EQ(box.DSPVALUES().size(), 3u);
    EXPECT_EQ(box.RETVALUES()[2].str(), "C");
    box.mark_item(1);
    // Entries are found by their second element only: "C" marks Gamma although the text beside it
    // is "x", and "Q" matches nothing and is passed over.
    const Array arg{Usual(Array{Usual("x"), Usual("C")}), Usual(Array{Usual("y"), Usual("Q")})};
    const Array& answer = box.SELECTIONS(arg);
    // The assigning form hands back the very array it was given, not the resulting selection.
    EXPECT_EQ(&answer, &arg);
    const Array sel = box.SELECTIONS();
    // Position 1 was marked before and stays so; the assignment adds to the marks and does not
    // replace them. Alpha and Gamma are the two.
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ((*sel[0].array())[0].str(), "Alpha");
    EXPECT_EQ((*sel[1].array())[1].str(), "C");
    EXPECT_FALSE(box.is_marked(2));
    // Exact equality: "C " is not "C".
    box.clear_marks();
    box.SELECTIONS(Array{Usual(Array{Usual("x"), Usual("C ")})});
    EXPECT_TRUE(box.marked_items().empty());
    // No double click has taken place, so this is empty whatever the marks were.
    EXPECT_TRUE(box.DOUBLECLICKEDSELECTION().empty());
}

namespace {
// Takes the place of the help display and notes each topic it is asked to show.
class HelpDouble : public Object {
public:
    const char* class_name() const override { return "SUBSETHELPDOUBLE"; }
    std::vector<std::string> topics;
};
} // namespace

TEST(DlgSubsetSelection, EndingAndHelp) {
    define_class("SUBSETHELPDOUBLE").method("SHOW", [](Object& o, const Array& a) {
        // The cast is unchecked, which holds because HelpDouble is the only type here that reports
        // this class name.
        static_cast<HelpDouble&>(o).topics.push_back(a.empty() ? std::string() : a[0].str());
        return Usual();
    });
    auto help = std::make_shared<HelpDouble>();
    auto owner = std::make_shared<WINDOW>();
    // The help display belongs to the owner window; the dialog has none of its own and passes its
    // request on to this one.
    owner->HELPDISPLAY(help);
    auto d = std::make_shared<DLGSUBSETSELECTION>(owner);
    EXPECT_EQ(run(*d, [](DLGSUBSETSELECTION& d) { d.button("ENDDIALOG")->click(); }), 0);
    auto esc = std::make_shared<DLGSUBSETSELECTION>(owner);
    EXPECT_EQ(run(*esc, [](DLGSUBSETSELECTION& d) {
                  // The Escape key reaches a dialog as the command IDCANCEL, so it is sent in that
                  // form. The result is 0, as with the button.
                  EVENT e(WM_COMMAND, IDCANCEL, 0, &d);
                  d.dispatch_event(e);
              }),
              0);
    HELPREQUESTEVENT h(EVENT(0, 0, 0, d.get()));
    d->HELPREQUEST(h);
    // Exactly one topic also shows that neither way of ending the dialogs asked for help.
    EXPECT_EQ(help->topics, std::vector<std::string>{"Einstellung"});
}

TEST(DlgSubsetSelection, CreatedByNameWithItsMembers) {
    register_subset_selection_classes();
    // Goes through the class registry, as a caller that knows only the name would; the
    // registration above has to come first.
    ObjectPtr d = create_instance("DLGSUBSETSELECTION", Array{Usual(ObjectPtr(std::make_shared<WINDOW>()))});
    ASSERT_TRUE(d);
    ivar_put(*d, "SOURCECAPTION", Usual("Verfügbare Felder"_cp));
    ivar_put(*d, "SOURCELOOKUPTABLE", Usual(pairs({"A", "B"})));
    // Setting the target takes B out of the source again, which leaves one entry in each table.
    ivar_put(*d, "TARGETLOOKUPTABLE", Usual(pairs({"B"})));
    EXPECT_EQ(ivar_get(*d, "SOURCELOOKUPTABLE").array()->size(), 1u);
    EXPECT_EQ(ivar_get(*d, "TARGETLOOKUPTABLE").array()->size(), 1u);
    EXPECT_EQ(ivar_get(*d, "RESULT").integer(), 0);
    EXPECT_TRUE(has_method(*d, "SHOW"));
}

namespace {
// The script player creates the dialog through the factory, so this is the only way for the test
// to get hold of it.
std::shared_ptr<DLGSUBSETSELECTION> g_scripted;
}

TEST(DlgSubsetSelection, ScriptedDoubleClicksAndSnap) {
    // A static local is set up once, so the class is not defined again if the test is repeated in
    // the same process.
    static bool defined = [] {
        define_class("SUBSETSCRIPTDLG").factory([](const Array& a) -> ObjectPtr {
            auto d = std::make_shared<DLGSUBSETSELECTION>(a.empty() ? nullptr : a[0].object());
            d->SOURCELOOKUPTABLE(pairs({"ART", "DATUM", "ORTSNAME"}));
            g_scripted = d;
            return d;
        });
        return true;
    }();
    (void)defined;
    kvtest::TempDir tmp;
    // Selecting ART twice marks and unmarks it. The snap comes before the step that fails, so the
    // log holds both the dialog's state and the error.
    kvtest::write_file(tmp / "script.txt",
                       "menu SUBSETSCRIPTDLG\n"
                       "dblclick LBSOURCE DATUM\n"
                       "dblclick LBSOURCE -\n"
                       "select LBSOURCE ORTSNAME\n"
                       "select LBSOURCE ART\n"
                       "select LBSOURCE ART\n"
                       "click BSOURCE2TARGET\n"
                       "snap\n"
                       "dblclick LBSOURCE NICHTDA\n");
    // The variables name the script and the log and must be set before the player is started.
    setenv("KORVAN_SCRIPT", (tmp / "script.txt").c_str(), 1);
    setenv("KORVAN_SNAPLOG", (tmp / "snap.log").c_str(), 1);
    auto app = std::make_shared<APPLICATION>();
    auto shell = std::make_shared<SHELLWINDOW>();
    auto menu = std::make_shared<MENU>();
    menu->add_popup(0, 1, make_hyperlabel("DATEI", "&Datei"));
    // The item's name equals the class defined above and the name in the script's menu line; this
    // is what leads from the menu to the dialog.
    menu->add_item(1, 10, make_hyperlabel("SUBSETSCRIPTDLG", "&Auswahl"));
    shell->MENU(menu);
    shell->SHOW();
    // Has to come before EXEC, which returns only when the program ends.
    start_script_player(shell);
    app->EXEC();
    // Taken back so that later tests in this process do not run into the script.
    unsetenv("KORVAN_SCRIPT");
    unsetenv("KORVAN_SNAPLOG");

    // The unknown item fails the script, which ends the program.
    EXPECT_EQ(script_exit_code(), 3);
    const std::string log = kvtest::read_file(tmp / "snap.log");
    EXPECT_NE(log.find("window DLGSUBSETSELECTION \"Dialog Caption\"\n"), std::string::npos) << log;
    // Of three entries DATUM left by double click and ORTSNAME by the button, so the counts are 1
    // and 2.
    EXPECT_NE(log.find("FTSOURCESELECTIONS \"Gesamt : 1\"\nFTTARGETSELECTIONS \"Gesamt : 2\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("error dblclick LBSOURCE NICHTDA"), std::string::npos) << log;
    // Moving empties the global, so the dialog goes away at the end of this test and not during
    // the shutdown of the process.
    auto d = std::move(g_scripted);
    ASSERT_TRUE(d);
    // ART was marked and unmarked again: only ORTSNAME moves.
    EXPECT_EQ(texts(d->TARGETLOOKUPTABLE()), (std::vector<std::string>{"DATUM", "ORTSNAME"}));
    EXPECT_EQ(texts(d->SOURCELOOKUPTABLE()), std::vector<std::string>{"ART"});
}
