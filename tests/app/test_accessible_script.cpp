// What an assistive tool reads from the data windows and dialogs: each
// control by the text of its caption or its label, never by its internal
// name, radio buttons as radio buttons, the address window's toolbar in German.
#include <map>
#include <regex>

#include "scriptrun.h"

namespace {

struct Window {
    const char* name;
    const char* steps;   // the window opened, "accessible", the window closed
    const char* checks;  // lines the read must hold, separated by '|'
};

class AccessibleScript : public ScriptRun, public ::testing::WithParamInterface<Window> {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        kvtest::run(std::string("'") + KV_KVTOOL + "' ini set " + kvtest::shell_quote(data() / "KORVAN.INI") +
                    " Setup Artengruppe L");
    }
};

TEST_P(AccessibleScript, EveryControlIsReadByItsCaptionOrLabel) {
    const Window& w = GetParam();
    // Each read comes with a snap just before it: what the window shows then.
    std::string steps = w.steps;
    for (std::size_t at = 0; (at = steps.find("accessible\n", at)) != std::string::npos; at += 16)
        steps.insert(at, "snap\n");
    auto o = play(steps + "quit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    const auto b = blocks(o.snaps);
    ASSERT_TRUE(!b.empty() && b.size() % 2 == 0) << o.snaps;
    // "acc ROLE NAME "ACCESSIBLE NAME"": a name that is an internal identifier
    // (upper case, digits and underscores) or the control's own name is a fault.
    const std::regex line(R"re(acc (\S+) (\S+) "(.*)")re");
    const std::regex identifier("[A-Z][A-Z0-9_]{3,}");
    // A snap's line of a control: NAME "CAPTION" and its states.
    const std::regex shown(R"re((\S+) "(.*)"( .*)?)re");
    std::vector<std::string> read;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        std::map<std::string, std::string> captions;
        for (const std::string& l : b[i]) {
            std::smatch m;
            if (std::regex_match(l, m, shown)) captions[m[1]] = m[2];
        }
        int controls = 0;
        for (const std::string& l : b[i + 1]) {
            read.push_back(l);
            std::smatch m;
            if (!std::regex_match(l, m, line)) continue;
            ++controls;
            const std::string role = m[1], name = m[2], text = m[3];
            EXPECT_NE(text, name) << l;
            EXPECT_FALSE(std::regex_match(text, identifier)) << l;
            // Only a frame or a text without words of its own may go unnamed.
            if (role != "label" && role != "group") { EXPECT_FALSE(text.empty()) << l; }
            // A caption on the screen is what is read, as it stands now.
            if (role == "button" || role == "checkbox" || role == "radio" || role == "group" || role == "label") {
                std::string caption = captions[name];
                caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
                if (!caption.empty()) { EXPECT_EQ(text, caption) << l; }
            }
        }
        EXPECT_GE(controls, 4) << o.snaps;
    }
    std::string checks = w.checks;
    for (std::size_t at = 0; at < checks.size();) {
        std::size_t bar = checks.find('|', at);
        if (bar == std::string::npos) bar = checks.size();
        EXPECT_TRUE(has_line(read, checks.substr(at, bar - at))) << checks.substr(at, bar - at) << "\n" << o.snaps;
        at = bar + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AccessibleScript,
    ::testing::Values(
        Window{"OpenDialog", "menu DTAARTNEU\naccessible\nclick PSHABBRUCH\n",
               "acc edit SLEDATNAME \"Dateiname\"|acc list LSTDBFNAME \"Dateien\""},
        // Changing, the button "Ändern" shows and is read "Abbrechen".
        Window{"EntryForm",
               "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nclick PSHAENDERN\naccessible\n"
               "click PSHAENDERN\n",
               "acc edit ANZSPEZ \"Anzspez.:\"|acc edit SLEWISS \"Wiss.:\"|acc edit ART \"Abkürzung:\"|"
               "acc button PSHNEU \"Neu\"|acc button PSHAENDERN \"Abbrechen\""},
        Window{"AddressWindow", "menu DTAADRESSE\naccessible\nclick PSHOK\n",
               "acc edit NNAME \"Name:\"|tool \"Schliessen\" \"Schliessen der Datei\"|"
               "tool \"Erster Datensatz\" \"Erster Datensatz\"|tool \"Suchen\" \"Suchen\""},
        Window{"ComplexSearch",
               "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nmenu DLGKOMPLEX\naccessible\n"
               "click PSHFLAECHE\ntarget DLGDBCKOM\naccessible\nclick PSHSCHLIESSEN\ntarget -\nclick PSHABBRECHEN\n",
               "acc checkbox CHKADULT \"Adult:\"|acc edit SLEHOEHEVORZ \"Höhe:\"|acc edit ART \"Art:\"|"
               "acc button PSHMTB \"Karte auswählen\"|acc group FRM2 \"Eckpunkte\"|acc edit SLEKARTENNR \"Kartenauswahl\""},
        Window{"GroupChoice", "menu ARTGRUWAHL\naccessible\nclick CANCELBUTTON\n",
               "acc radio RDBLURCHEN \"Lurche\"|acc radio RDBVOEGEL \"Vögel\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
