// The help display over our topic pages.
#include <QTextBrowser>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <set>

#include "platform/help/helpdisplay.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {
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
    EXPECT_EQ(kvtest::read_file(log), "HelpIndex\n\nNichtda\nartgruppe\n");
    ASSERT_NE(help.browser(), nullptr);
    EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("Artengruppe")));

    // Links stay in the help folder.
    kvtest::write_file(dir / "geheim.html", "<p>geheim</p>");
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

TEST(HelpDisplay, EveryTopicHasItsOwnPageInAnyCase) {
    HELPDISPLAY::set_help_folder(kPages);
    for (const std::string& topic : help_topics()) {
        const fs::path page = HELPDISPLAY::page_for(topic);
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
            EXPECT_TRUE(fs::is_regular_file(kPages / link)) << entry.path() << " " << link;
            if (entry.path().filename() == "HelpIndex.html") indexed.insert(link);
        }
    }
    for (const std::string& topic : help_topics())
        if (topic != "HelpIndex") EXPECT_TRUE(indexed.count(topic + ".html")) << topic;
}

TEST(HelpDisplay, CreatedByName) {
    register_help_classes();
    ObjectPtr o = create_instance("HELPDISPLAY", Array{Usual("korvan.hlp")});
    auto help = std::dynamic_pointer_cast<HELPDISPLAY>(o);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->file(), "korvan.hlp");
}
