// What an assistive tool reads from the data windows and dialogs: each
// control by the text of its caption or of the label the screen shows for
// it, a button whose caption is signs only ("....", "<") by what it does,
// never by its internal name or by nothing; radio buttons as radio
// buttons, the address window's toolbar in German.
#include <algorithm>
#include <cctype>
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
    // The file dialogs of the map evaluation and the report take the set.
    auto o = play(steps + "quit\n", {{"KORVAN_FILEANSWER", (data() / "DATEN" / "LBASISAV.DBF").string()}});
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
            // A caption on the screen is what is read, as it stands now; one
            // of signs only is read in words.
            if (role == "button" || role == "checkbox" || role == "radio" || role == "group" || role == "label") {
                std::string caption = captions[name];
                caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
                const bool words = std::any_of(caption.begin(), caption.end(),
                                               [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
                if (words) { EXPECT_EQ(text, caption) << l; }
                if (!caption.empty() && !words) { EXPECT_TRUE(std::regex_search(text, std::regex("[A-Za-z]{3}"))) << l; }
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
        // Changing, the button "Ändern" shows and is read "Abbrechen"; the
        // fields by their labels, "...." by what it does; the place picker's
        // list by the picker's title.
        Window{"EntryForm",
               "menu DTAARTNEU\nfocus SLEDATNAME\ntype LBASISAV.DBF\nclick PSHOK\nclick PSHAENDERN\naccessible\n"
               "focus ORTSNAME\nkey F2\naccessible\nclick PSHABBRECHEN\nclick PSHAENDERN\n",
               "acc edit ANZSPEZ \"Anzspez.:\"|acc edit SLEWISS \"Wiss.:\"|acc edit ART \"Abk.:\"|"
               "acc edit KOMMENT \"Sonstiges:\"|acc edit UHRZEIT \"Uhr:\"|"
               "acc button PSHNEU \"Neu\"|acc button PSHAENDERN \"Abbrechen\"|"
               "acc button PSHGEMEINDE \"Karte an der Gemeinde öffnen\"|acc role10 TBC1 \"Orts - Referenzliste\""},
        // The preview's buttons by their captions, the arrows by what they do.
        Window{"ReportPreview", "menu REPORTSTANDARD\nclick RDBSTAND13\nclick PSHOK\nclick PSHOK\naccessible\nclick PSHCLOSE\n",
               "acc button PSHFILE \"In Datei\"|acc button PSHPRINT \"Drucken\"|acc button PSHPREV \"Vorige Seite\"|"
               "acc button PSHZOOMIN \"Vergrößern\""},
        // The spinners by the value they turn.
        Window{"MapEvaluation", "menu FUNDPKTAUSW\naccessible\nclick PSHSCHLIESSEN\n",
               "acc edit SLEART \"Artauswahl\"|acc role10 VSPSYMGR \"Sym.-Größe\"|acc role10 VSPVFAKTOR \"Skalierung\""},
        // A field read by the text under it; the program's picture by a name.
        Window{"NewFileAndAbout", "menu NEUDATEI\naccessible\nclick PSHABBRECHEN\nmenu INFOUEBER\naccessible\nclick PSHOK\n",
               "acc edit SLENAMENEU \"Eingabe des Datei Namens max. 5 Zeichen\"|acc role40 ICO1 \"Programmsymbol\""},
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
