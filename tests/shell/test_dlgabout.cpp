// The about box: figures and texts.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/gui/dialogwindow.h"
#include "platform/runtime/cp1252.h"
#include "shell/dlgabout.h"
#include "shell_fixture.h"

using namespace shelltest;

// The figure is padded on the left to eight characters, so with " KB" the text is eleven long:
// 1234 becomes three blanks, "1.234" and " KB". A longer figure widens the text instead of losing
// digits, as 9999999 does with nine characters.
TEST(AboutFigures, MemoryIsGroupedRightAlignedAndNeverCut) {
    struct Case {
        unsigned long kb;
        const char* text;
    };
    const Case cases[] = {
        {0, "       0 KB"},         {999, "     999 KB"},          {1234, "   1.234 KB"},
        {999999, " 999.999 KB"},    {9999999, "9.999.999 KB"},     {12345678, "12.345.678 KB"},
        {4294967295ul, "4.294.967.295 KB"},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::about_memory_text(c.kb), c.text) << c.kb;
    EXPECT_EQ(kv::about_resources_text(7), " 7% frei");
    EXPECT_EQ(kv::about_resources_text(85), "85% frei");
}

TEST_F(ShellTest, InfoShowsTheAboutBoxModally) {
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    std::string title, version, memory, resources;
    // Runs while the box is up. The captions are copied out before the click on OK ends the box,
    // and the checks follow once the command has returned.
    kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& d) {
        auto* about = dynamic_cast<kv::DLGABOUT*>(&d);
        if (!about) return;
        title = about->CAPTION();
        version = about->TXTTITEL()->CAPTION();
        memory = about->TXTSPEICHER()->CAPTION();
        resources = about->TXTRESOURCEN()->CAPTION();
        about->PSHOK_BUTTON()->click();
    });
    shell->MENU()->fire(14994);
    kv::DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_EQ(title, "Über KORVAN - Wirbeltiere"_cp);
    EXPECT_EQ(version, "KORVAN  Version 2.1");
    // Eleven is the padded minimum; the assertion also keeps size() - 3 below from wrapping round
    // on a short string.
    ASSERT_GE(memory.size(), 11u);
    EXPECT_EQ(memory.substr(memory.size() - 3), " KB");
    // The percentage fills exactly two characters, so " 7% frei" splits into " 7", which stoi
    // reads as 7, and "% frei".
    EXPECT_EQ(resources.substr(2), "% frei");
    // The figure the system gives, not a stand-in 0.
    const int percent = std::stoi(resources.substr(0, 2));
    EXPECT_GE(percent, 1) << resources;
    EXPECT_LE(percent, 99) << resources;
}

TEST_F(ShellTest, EscapeClosesTheAboutBox) {
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    bool closed = false;
    kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& d) {
        auto* about = dynamic_cast<kv::DLGABOUT*>(&d);
        if (!about) return;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the state of the box can be read on the
        // next line.
        QApplication::sendEvent(about->PSHOK_BUTTON()->HANDLE(), &esc);
        closed = !about->HANDLE() || !about->HANDLE()->isVisible();
        // If Escape had no effect, OK ends the box, so the test reaches its check and fails there.
        if (!closed) about->PSHOK_BUTTON()->click();
    });
    shell->MENU()->fire(14994);
    kv::DIALOGWINDOW::set_modal_hook(nullptr);
    EXPECT_TRUE(closed);
}
