// What a user and an assistive tool see of the program's windows, in
// scripted runs of the real program on the demo data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptrun.h"

namespace {

class LookScript : public ScriptRun {
protected:
    // The lines of a log that start with the word and a blank.
    static std::vector<std::string> lines_of(const std::string& log, const std::string& word) {
        std::vector<std::string> out;
        for (const auto& block : blocks(log))
            for (const auto& l : block)
                if (l.rfind(word + " ", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(LookScript, ShellToolbarAsAnAssistiveToolReadsIt) {
    auto o = play("toolbar\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const auto tools = lines_of(o.snaps, "tool");
    ASSERT_FALSE(tools.empty()) << o.snaps;
    auto has = [&](const std::string& l) { return std::find(tools.begin(), tools.end(), l) != tools.end(); };
    // The map-set buttons are one choice: checkable, the current set checked, the sets without maps greyed.
    EXPECT_TRUE(has("tool checkbox \"1. Kartensatz\" checkable checked picture")) << o.snaps;
    for (const char* n : {"2", "3", "4", "5"})
        EXPECT_TRUE(has(std::string("tool checkbox \"") + n + ". Kartensatz\" checkable disabled picture")) << o.snaps;
    // Names as a screen reader reads them: no trailing blank, the order box by its label.
    EXPECT_TRUE(has("tool button \"Komplexe Suche\" disabled picture")) << o.snaps;
    EXPECT_TRUE(has("tool combobox \"Index:\" labelled \"Index:\" disabled")) << o.snaps;
    for (const auto& l : tools) {
        const bool separator = l == "tool separator \"\"";
        if (!separator) { EXPECT_EQ(l.find(" \"\""), std::string::npos) << "unnamed: " << l; }
        EXPECT_EQ(l.find("COMBOBOX"), std::string::npos) << l;
        if (l.rfind("tool button", 0) == 0 || l.rfind("tool checkbox", 0) == 0) {
            EXPECT_NE(l.find(" picture"), std::string::npos) << "no picture of its own: " << l;
            EXPECT_EQ(l.find("looks-enabled"), std::string::npos) << l;
        }
    }
}

} // namespace
