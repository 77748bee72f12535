// Every data window and dialog of the program, opened on the demo data on a
// desktop screen of 1400 x 900: the window lies in the room there is,
// each control it shows is whole, the window carries the program's icon and
// every toolbar button a picture of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptrun.h"

namespace {

struct Opening {
    const char* name;
    const char* steps;  // the steps that open the window; the last one shown is the target
    const char* window; // the class the fit line names
};

// Opening the file of the demo's birds.
#define KV_OPEN_BIRDS "menu DTAARTNEU\nfocus SLEDATNAME\ntype VBASISAV.DBF\nclick PSHOK\n"

class ScreenRun : public ScriptRun {
protected:
    // The offscreen platform with one screen of that size.
    std::string screen(int width, int height) {
        const std::string file = (folder() / ("screen" + std::to_string(width) + ".json")).string();
        kvtest::write_file(file, "{\"screens\": [{\"name\": \"kv\", \"x\": 0, \"y\": 0, \"width\": " +
                                     std::to_string(width) + ", \"height\": " + std::to_string(height) +
                                     ", \"dpi\": 96, \"dpr\": 1}]}");
        return "offscreen:configfile=" + file;
    }
};

class WindowFit : public ScreenRun, public ::testing::WithParamInterface<Opening> {};

TEST_P(WindowFit, OpensWholeWithinTheScreen) {
    const Opening& c = GetParam();
    auto o = play(std::string(c.steps) + "fit\ntoolbar\nhalt\n",
                  {{"KORVAN_BOXANSWER", "2,2,2,2"}, {"QT_QPA_PLATFORM", screen(1400, 900)}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    const std::vector<std::string>& fit = b[0];
    ASSERT_FALSE(fit.empty());
    EXPECT_EQ(fit[0].rfind(std::string("fit ") + c.window + " ", 0), 0u) << fit[0];
    EXPECT_EQ(fit[0].find(" outside"), std::string::npos) << fit[0];
    EXPECT_EQ(fit[0].find(" scrolled"), std::string::npos) << fit[0];
    for (std::size_t i = 1; i < fit.size(); ++i) EXPECT_EQ(fit[i].rfind("clipped ", 0), std::string::npos) << fit[i];
    EXPECT_EQ(fit.back(), "icon program") << o.snaps;
    for (const std::string& l : b[1]) {
        if (l.rfind("tool button", 0) != 0 && l.rfind("tool checkbox", 0) != 0) continue;
        EXPECT_NE(l.find(" picture"), std::string::npos) << "no picture of its own: " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowFit,
    ::testing::Values(
        Opening{"Shell", "", "SHLWINDOW"},
        Opening{"OpenDialog", "menu DTAARTNEU\n", "DLGOPEN"},
        Opening{"EntryForm", KV_OPEN_BIRDS, "DTAARTNEU"},
        Opening{"TableView", KV_OPEN_BIRDS "menu VIEWTABLE\n", "DTAARTBROWSE"},
        Opening{"NestCard", KV_OPEN_BIRDS "click PSHNEU\nfocus SLEARTBEZ\ntype Seea\nclick PSHBRUTVOGEL\n", "DTANEST"},
        Opening{"Search", KV_OPEN_BIRDS "menu DIALOGESUCHEN\ntarget DLGSUCHE\n", "DLGSUCHE"},
        Opening{"ComplexSearch", KV_OPEN_BIRDS "menu DLGKOMPLEX\n", "DLGKOMPLEX"},
        Opening{"Addresses", "menu DTAADRESSE\n", "DTAADRESSE"},
        Opening{"Literature", "menu DTALITERATUR\n", "DTALITERATUR"},
        Opening{"NewFile", "menu NEUDATEI\n", "DLGNEUDATEI"},
        Opening{"SpeciesGroup", "menu ARTGRUWAHL\n", "DLGARTGRUPPE"},
        Opening{"Settings", "menu DLGEINSTELL\n", "DLGEINSTELL"},
        Opening{"FieldChoice", "menu FELDAUSWAHL\n", "DLGSUBSETSELECTION"},
        Opening{"About", "menu INFOUEBER\n", "DLGABOUT"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a screen smaller than a window, the window stays inside it and its form
// scrolls; a window that fits is not touched.
TEST_F(ScreenRun, ASmallScreenScrollsTheFormOfAWindowTooLarge) {
    auto o = play(KV_OPEN_BIRDS "fit\nmenu DLGKOMPLEX\nfit\nquit\n", {{"QT_QPA_PLATFORM", screen(640, 480)}});
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 2u) << o.snaps;
    for (const auto& fit : b) {
        ASSERT_FALSE(fit.empty());
        EXPECT_EQ(fit[0].find(" outside"), std::string::npos) << fit[0];
        EXPECT_NE(fit[0].find(" scrolled"), std::string::npos) << fit[0];
    }
    EXPECT_EQ(b[1][0].rfind("fit DLGKOMPLEX ", 0), 0u) << b[1][0];
}

#undef KV_OPEN_BIRDS

} // namespace
