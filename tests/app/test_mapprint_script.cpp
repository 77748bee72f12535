// Printing from the map-evaluation window in scripted runs of the real
// program on the demo data: the quadrants of a sheet, the orientation
// check of the whole map, and one printed map per species of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/globals.h"
#include "data/dbmelvos.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "support/demosuite.h"
#include "support/korvanrun.h"

namespace fs = std::filesystem;

namespace {

class MapPrintScript : public kvtest::DemoSuite {
protected:
    struct Run {
        kvtest::KorvanRun k;
        std::string log;
    };
    // Runs the script on a find file of the demo with the print seams in the suite's folder;
    // print_answers answer the print dialogs (none: each accepted as offered).
    Run play(const std::string& script, const std::string& file = "LBASISAV.DBF", const char* print_answers = nullptr) {
        fs::remove(folder() / "druck.log");
        for (const auto& e : fs::directory_iterator(folder()))
            if (e.path().extension() == ".pdf") fs::remove(e.path());
        Run r;
        std::vector<std::pair<std::string, std::string>> env{{"KORVAN_FILEANSWER", (data() / "DATEN" / file).string()},
                                               {"KORVAN_PRINTPDF", (folder() / "karte.pdf").string()},
                                               {"KORVAN_PRINTLOG", (folder() / "druck.log").string()}};
        if (print_answers) env.emplace_back("KORVAN_PRINTANSWER", print_answers);
        r.k = kvtest::run_korvan(data(), script, env);
        r.log = kvtest::read_file(folder() / "druck.log");
        return r;
    }
    static std::vector<std::string> starting(const std::string& log, const std::string& start) {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at < log.size()) {
            std::size_t nl = log.find('\n', at);
            if (nl == std::string::npos) nl = log.size();
            const std::string l = log.substr(at, nl - at);
            if (l.rfind(start, 0) == 0) out.push_back(l);
            at = nl + 1;
        }
        return out;
    }
    static int pages(const fs::path& pdf) {
        const auto info = kvtest::run("pdfinfo '" + pdf.string() + "' 2>&1").out;
        std::smatch m;
        return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
    }
    static std::string text(const fs::path& pdf, int page = 0) {
        const std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        return kvtest::run("pdftotext" + range + " '" + pdf.string() + "' - 2>&1").out;
    }
};

TEST_F(MapPrintScript, TwoTickedQuadrantsOfASheetPrintTwoPages) {
    // The species field left empty: its check offers the species picker, cancelled here.
    auto r = play("menu FUNDPKTAUSW\n"
                  "click PSHMTB\n"
                  "click PSHABBRECHEN\n"
                  "pick 3572351 6025489\n"
                  "click PSHFUNDPKT\n"
                  "click PSHABBRECHEN\n"
                  "click RDBANZAHL\n"
                  "click PSHOK\n"
                  "click CKBQ2\n"
                  "click CKBQ4\n"
                  "click PSHDRUCKMTBQ\n"
                  "click PSHSCHLIESSEN\n"
                  "quit\n");
    ASSERT_EQ(r.k.exit_code, 0) << r.k.snaps << r.k.stderr_text;
    // All species asked for, answered with the default "Ja".
    EXPECT_EQ(r.k.boxes.substr(0, r.k.boxes.find('\t') + 1), "Fundpunktauswertung\t");
    const fs::path pdf = folder() / "karte.pdf";
    EXPECT_EQ(pages(pdf), 2);
    EXPECT_NE(text(pdf, 1).find("Me\xC3\x9Ftischblattquadrant: 1626-2"), std::string::npos) << text(pdf, 1);
    EXPECT_NE(text(pdf, 2).find("Me\xC3\x9Ftischblattquadrant: 1626-4"), std::string::npos) << text(pdf, 2);
    EXPECT_EQ(starting(r.log, "deveject").size(), 1u) << r.log;
    const auto scaled = starting(r.log, "devtoprintscaled ");
    ASSERT_EQ(scaled.size(), 2u) << r.log;
    for (const auto& l : scaled) {
        EXPECT_EQ(l.rfind("devtoprintscaled 40 40 ", 0), 0u) << l;
        EXPECT_EQ(l.substr(l.size() - 10), " 750 25000") << l;
    }
    // The legend of the count mode under each quadrant.
    EXPECT_EQ(starting(r.log, "devsay ").size() > 4, true) << r.log;
    EXPECT_NE(text(pdf, 2).find("Legende: Anzahl"), std::string::npos);
}

TEST_F(MapPrintScript, WholeLandscapeMapPrintedInPortraitIsRefused) {
    auto r = play("menu FUNDPKTAUSW\n"
                  "click PSHLDKARTE\n"
                  "click PSHABBRECHEN\n"
                  "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
                  "click PSHOK\n"
                  "click PSHGESKART\n"
                  "click PSHSCHLIESSEN\n"
                  "quit\n",
                  "LBASISAV.DBF", "Hochformat");
    ASSERT_EQ(r.k.exit_code, 0) << r.k.snaps << r.k.stderr_text;
    EXPECT_EQ(r.k.boxes, "Fundpunktauswertung\tSie m\xC3\xBCssen in der Druckervoreinstellung die Seitenausrichtung in "
                         "'Querformat' \xC3\xA4ndern!\t64\n");
    EXPECT_EQ(r.log, "");
    EXPECT_FALSE(fs::exists(folder() / "karte.pdf"));
}

TEST_F(MapPrintScript, SpeciesMapsOfAFileOnAListMapOneJobPerSpecies) {
    {
        // A find file of three species in the demo's data directory.
        kv::runtime().default_dir = data().string();
        kv::SETGLOBAL("DATENPATH", kv::Usual(data().string()));
        kv::SETGLOBAL("OPENPATH", kv::Usual());
        auto t = std::make_shared<kv::DBMELVOS>();
        ASSERT_TRUE(t->INIT(kv::Usual("LDREIAV")));
        for (const auto& [art, r, h, n] : std::vector<std::tuple<const char*, double, double, double>>{
                 {"Kreu", 3580000, 6020000, 2}, {"Gras", 3572351, 6025489, 4}, {"Erdk", 3575000, 6022000, 2},
                 {"Gras", 3590000, 6010000, 1}}) {
            t->APPEND();
            t->ART(kv::Usual(art));
            t->GK_R(kv::Usual(r));
            t->GK_H(kv::Usual(h));
            t->ANZAHL(kv::Usual(n));
            t->COMMIT();
        }
        t->CLOSE();
    }
    auto r = play("menu FUNDPKTAUSW\n"
                  "click PSHLDKARTE\n"
                  "click PSHABBRECHEN\n"
                  "select LSTKARTE Kiel und Kreis Pl\xC3\xB6n\n"
                  "click PSHOK\n"
                  "click PSHKARTGESDATEI\n"
                  "click PSHOK\n"
                  "focus SLEUEBER\n"
                  "type Amphibien im Kreis\n"
                  "click PSHOK\n"
                  "snap\n"
                  "click PSHSCHLIESSEN\n"
                  "quit\n",
                  "LDREIAV.DBF");
    ASSERT_EQ(r.k.exit_code, 0) << r.k.snaps << r.k.stderr_text;
    EXPECT_EQ(r.k.boxes, "");
    const auto toprint = starting(r.log, "devtoprint ");
    ASSERT_EQ(toprint.size(), 3u) << r.log;
    for (const auto& l : toprint) EXPECT_EQ(l, "devtoprint 30 40 420 800 3555000 6045000 3614900 5995100 1");
    // One job per species, in the order of the codes, each with the heading and the count legend.
    // (The species names come from the species list; the in-process tests check them.)
    for (const char* file : {"karte.pdf", "karte-2.pdf", "karte-3.pdf"}) {
        EXPECT_EQ(pages(folder() / file), 1) << file;
        const std::string t = text(folder() / file);
        EXPECT_NE(t.find("Amphibien im Kreis"), std::string::npos) << file << t;
        EXPECT_NE(t.find("Legende: Anzahl"), std::string::npos) << file << t;
    }
    EXPECT_FALSE(fs::exists(folder() / "karte-4.pdf"));
    // After the run the window's buttons are back.
    EXPECT_EQ(r.k.snaps.find(" disabled"), std::string::npos) << r.k.snaps;
}

} // namespace
