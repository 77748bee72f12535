// The start of the real program while another user holds the species list
// ART_REF.DBF open and the group's own list has been updated since (its
// date changed, as every update changes it): the list in use is known by
// its species, so an older list of the group gives the notice and the start
// goes on; another group's list keeps that group; a damaged list is no
// group's and ends the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scriptrun.h"
#include "support/recordholder.h"

namespace fs = std::filesystem;

namespace {

TEST_F(ScriptRun, AStartWithTheSpeciesListInUseGoesOnWithTheGroupOfTheList) {
    const fs::path list = data() / "ART_REF.DBF";
    const std::string birds = kvtest::read_file(data() / "ART_REFV.DBF");
    ASSERT_GT(birds.size(), 1000u);
    std::string updated = birds;
    updated[3] = static_cast<char>(updated[3] == 1 ? 2 : 1);
    kvtest::write_file(data() / "ART_REFV.DBF", updated);
    const std::string in_use = "Die Artenliste ART_REF.DBF ist in Gebrauch und wurde nicht ersetzt.\\r\\n";
    const std::string not_copied = "Artengruppe\tDie Artenliste der Gruppe V\xC3\xB6gel kann nicht kopiert werden.\\r\\n";
    struct Case {
        const char* what;
        std::string list;    // what ART_REF.DBF holds
        std::string boxes;   // the box log
        const char* title;   // in the caption; "" when the start ends
    } const cases[] = {
        {"an older list of the group", birds,
         "Artengruppe\t" + in_use +
             "Schlie\xC3\x9F" "en Sie die Auswertungen, die sie benutzen, und w\xC3\xA4hlen Sie die Artengruppe erneut.\t64\n",
         "V\xC3\xB6gel -"},
        {"another group's list", kvtest::read_file(data() / "ART_REFF.DBF"),
         not_copied + in_use + "Es bleibt bei der Artengruppe Fische, deren Artenliste in ART_REF.DBF steht.\t64\n",
         "Fische -"},
        {"a damaged list", birds.substr(0, birds.size() / 2),
         not_copied + in_use + "Die Artenliste ART_REF.DBF geh\xC3\xB6rt zu keiner Artengruppe. KORVAN wird beendet.\t16\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::write_file(list, c.list);
        kvtest::RecordHolder holder(list, 1);
        ASSERT_TRUE(holder.holding()) << holder.said();
        kvtest::TempDir tmp;
        const fs::path ready = tmp / "ready.txt";
        const auto o = play("snap\nquit\n", {{"KORVAN_READYFILE", ready.string()}});
        holder.end();
        EXPECT_EQ(o.exit_code, 0) << o.stderr_text;
        EXPECT_EQ(o.boxes, c.boxes);
        EXPECT_TRUE(kvtest::read_file(list) == c.list);
        if (!*c.title) {
            EXPECT_EQ(o.snaps, "");
            EXPECT_FALSE(fs::exists(ready));
            continue;
        }
        const auto b = blocks(o.snaps);
        ASSERT_EQ(b.size(), 1u) << o.snaps;
        EXPECT_EQ(b[0][0].rfind("window SHLWINDOW", 0), 0u) << o.snaps;
        EXPECT_NE(kvtest::read_file(ready).find(c.title), std::string::npos) << kvtest::read_file(ready);
    }
}

} // namespace
