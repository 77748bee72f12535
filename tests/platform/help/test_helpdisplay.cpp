// The help display over our topic pages.
#include <QAction>
#include <QApplication>
#include <QTextBrowser>
#include <QToolBar>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <vector>
#include <set>

#include "platform/help/helpdisplay.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "support/keys.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {
// Runs HELPDISPLAY against the help pages of the source tree, reached by a path relative to the
// fixtures folder, so a changed page can fail these tests as well as changed code. A topic given
// to SHOW or a link given to follow ends up as current_page(), and the tests read that file name
// to see where the display went. The folder is set on the class and not on one display, so the
// tests that set it clear it again at their end. Two tests leave the display out and check the
// HTML as raw text, its wording and its links.
const fs::path kPages = fs::path(KV_FIXTURES) / ".." / ".." / "src" / "platform" / "help" / "pages";
}

TEST(HelpDisplay, ShowsTopicsLogsThemAndFallsBackToContents) {
    kvtest::TempDir dir;
    const fs::path log = dir / "help.log";
    setenv("KORVAN_HELPLOG", log.c_str(), 1);
    HELPDISPLAY::set_help_folder(kPages);
    HELPDISPLAY help("korvan.hlp");
    help.SHOW("HelpIndex");
    EXPECT_EQ(help.current_page().filename(), "HelpIndex.html");
    help.SHOW("");
    EXPECT_EQ(help.current_page().filename(), "Contens.html");
    help.SHOW("Nichtda");
    EXPECT_EQ(help.current_page().filename(), "Contens.html");
    help.SHOW("artgruppe");
    EXPECT_EQ(help.current_page().filename(), "Artgruppe.html");
    unsetenv("KORVAN_HELPLOG");
    // The log holds each topic as it was asked for, not the page it led to: the empty topic leaves
    // an empty line, and Nichtda stands there although Contens.html was shown.
    EXPECT_EQ(kvtest::read_file(log), "HelpIndex\n\nNichtda\nartgruppe\n");
    ASSERT_NE(help.browser(), nullptr);
    EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("Artengruppe")));

    // Links stay in the help folder.
    kvtest::write_file(dir / "geheim.html", "<p>geheim</p>");
    // geheim.html exists, so the three file links are turned away for where they lead and not
    // because nothing is there. The page must still be the one from the last SHOW.
    help.follow((dir / "geheim.html").string());
    help.follow("file://" + (dir / "geheim.html").string());
    help.follow("../../../../../../" + (dir / "geheim.html").string());
    help.follow("http://example.org/x.html");
    EXPECT_EQ(help.current_page().filename(), "Artgruppe.html");
    help.follow("Einstellung.html");
    EXPECT_EQ(help.current_page().filename(), "Einstellung.html");
    help.DESTROY();
    EXPECT_EQ(help.browser(), nullptr);
    HELPDISPLAY::set_help_folder({});
}

// The window opens centred over the window that asked, goes back and
// forward through the pages shown, and Escape closes it.
TEST(HelpDisplay, WindowCentredWithBackForwardAndEscape) {
    HELPDISPLAY::set_help_folder(kPages);
    QWidget asking;
    asking.setGeometry(100, 100, 500, 400);
    asking.show();
    // HELPDISPLAY gets no owner here, so the asking window has to be the active one for the help
    // to be centred over it.
    QApplication::setActiveWindow(&asking);
    HELPDISPLAY help("korvan.hlp");
    help.SHOW("Contens");
    QWidget* w = help.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // manhattanLength adds the horizontal and the vertical distance: centres 5 and 3 pixels apart
    // pass with 8, 5 and 4 fail with 9.
    EXPECT_LE((w->frameGeometry().center() - asking.frameGeometry().center()).manhattanLength(), 8)
        << w->frameGeometry().x() << "," << w->frameGeometry().y();
    auto* bar = w->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    QAction* back = bar->actions()[0];
    QAction* forward = bar->actions()[1];
    EXPECT_EQ(back->text(), QStringLiteral("Zur\u00fcck"));
    EXPECT_FALSE(back->icon().isNull());
    EXPECT_FALSE(back->isEnabled());
    help.follow("Artgruppe.html");
    help.follow("Einstellung.html");
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    // The pages shown so far are Contens, Artgruppe, Einstellung. Two steps back reach the first,
    // where Back is disabled, and one step forward returns to Artgruppe.
    back->trigger();
    EXPECT_EQ(help.current_page().filename(), "Artgruppe.html");
    back->trigger();
    EXPECT_EQ(help.current_page().filename(), "Contens.html");
    EXPECT_FALSE(back->isEnabled());
    forward->trigger();
    EXPECT_EQ(help.current_page().filename(), "Artgruppe.html");
    EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("Artengruppe")));
    // Shown again while open, the window stays where the user put it.
    w->move(10, 20);
    help.SHOW("HelpIndex");
    EXPECT_EQ(w->pos(), QPoint(10, 20));
    // The key goes to the browser inside the window and must still close the window. w is read
    // afterwards, so closing may hide the window but not delete it at once.
    kvtest::key(help.browser(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    help.SHOW("Contens");
    ASSERT_NE(help.window(), nullptr);
    EXPECT_TRUE(help.window()->isVisible());
    help.DESTROY();
    HELPDISPLAY::set_help_folder({});
}

// Pages that once described what the program does not have: what each
// must say of the program as it is, and what it must no longer claim.
TEST(HelpDisplay, PagesDescribeTheProgramAsItIs) {
    struct Case {
        const char* page;
        std::vector<const char*> says, not_says;
    };
    const Case cases[] = {
        {"Contens.html", {"Lurche", "Fische", "S\u00e4ugetiere", "V\u00f6gel"}, {"Reptilien", "Pfade"}},
        {"Einstellung.html", {"Artengruppe", "Kartensatz"}, {"Pfad"}},
        {"IndexSuchen.html", {"\u201eIndex\u201c", "\u201eSuchen\u201c", "Artenauswahl"}, {"Liste springt"}},
        {"DTAARTBROWSE.html", {"Doppelklick auf eine Zelle \u00f6ffnet sie zum Bearbeiten", "\u201eMaske\u201c"},
         {"Doppelklick \u00f6ffnet den Fund"}},
        {"DTAARTNEU.html", {"Schaltfl\u00e4chen rechts", "\u201eEnde\u201c schlie\u00dft die Funddatei", "Symbolleiste"},
         {"unten"}},
        {"Struktur.html",
         {"grau hinterlegt", "das einzige Pflichtfeld", "Artenliste", "Umschalt+Tab", "Statuszeile sagt", "F12"},
         {"farbig", "eine falsche Eingabe wird"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string page = kvtest::read_file(kPages / c.page);
        // The search runs over the file's bytes, not over rendered text: a phrase split by a tag
        // or a line break, or an umlaut written as an entity, would not be found.
        for (const char* text : c.says) EXPECT_NE(page.find(text), std::string::npos) << text;
        for (const char* text : c.not_says) EXPECT_EQ(page.find(text), std::string::npos) << text;
    }
}

TEST(HelpDisplay, EveryTopicHasItsOwnPageInAnyCase) {
    HELPDISPLAY::set_help_folder(kPages);
    for (const std::string& topic : help_topics()) {
        const fs::path page = HELPDISPLAY::page_for(topic);
        // An unknown topic gets Contens.html, so a topic without a page of its own shows up here
        // as a wrong file name.
        EXPECT_EQ(page.filename(), topic + ".html") << topic;
        EXPECT_EQ(HELPDISPLAY::page_for(UPPER(topic)), page) << topic;
        EXPECT_EQ(HELPDISPLAY::page_for(LOWER(topic)), page) << topic;
    }
    EXPECT_EQ(HELPDISPLAY::page_for("Nichtda").filename(), "Contens.html");
    HELPDISPLAY::set_help_folder({});
}

TEST(HelpDisplay, IndexLinksEveryPageAndNoLinkLeavesTheFolder) {
    const std::regex href("href=\"([^\"]*)\"");
    std::set<std::string> indexed;
    for (const auto& entry : fs::directory_iterator(kPages)) {
        const std::string html = kvtest::read_file(entry.path());
        for (std::sregex_iterator m(html.begin(), html.end(), href), end; m != end; ++m) {
            const std::string link = (*m)[1];
            EXPECT_EQ(link.find(':'), std::string::npos) << entry.path() << " " << link;
            EXPECT_EQ(link.find('/'), std::string::npos) << entry.path() << " " << link;
            // The whole link is taken as a file name, so one with a # part would fail too.
            EXPECT_TRUE(fs::is_regular_file(kPages / link)) << entry.path() << " " << link;
            if (entry.path().filename() == "HelpIndex.html") indexed.insert(link);
        }
    }
    for (const std::string& topic : help_topics())
        if (topic != "HelpIndex") { EXPECT_TRUE(indexed.count(topic + ".html")) << topic; }
}

TEST(HelpDisplay, CreatedByName) {
    // create_instance finds the class by its name, so it has to be registered first.
    register_help_classes();
    ObjectPtr o = create_instance("HELPDISPLAY", Array{Usual("korvan.hlp")});
    auto help = std::dynamic_pointer_cast<HELPDISPLAY>(o);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->file(), "korvan.hlp");
}
