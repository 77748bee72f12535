// The count-legend editor in-process, offscreen, on a legend table of its
// own; a stand-in evaluation window takes CLEGENDE.
#include <gtest/gtest.h>

#include <QComboBox>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/indexkeys.h"
#include "data/tables/dblegende.h"
#include "data/tables/serverregistry.h"
#include "maps/dlglegdat.h"
#include "maps/dlglegende.h"
#include "maps/mapclasses.h"
#include "platform/gui/drawing.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "support/iofaults.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

// Both names start as "alt", so a test that later finds another value knows the editor assigned
// it. The string from class_name() must equal the one passed to define_class in SetUp, since the
// two assigns are registered under that name.
struct Evaluation : Object {
    const char* class_name() const override { return "LEGTESTAUSWERTUNG"; }
    std::string clegende = "alt", clegdatum = "alt";
};

class LegendEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, but class registration belongs to the process, so the
        // static flag limits it to the first run.
        static std::once_flag once;
        std::call_once(once, [] {
            register_map_classes();
            register_index_key_functions();
            register_legend_classes();
            // Each assign writes straight into the Evaluation's string and hands the assigned
            // value back, so the tests can read the result from the plain C++ field.
            define_class("LEGTESTAUSWERTUNG")
                .assign<Evaluation>("CLEGENDE", [](Evaluation& o, const Array& a) { return Usual(o.clegende = a[0].str()); })
                .assign<Evaluation>("CLEGDATUM", [](Evaluation& o, const Array& a) { return Usual(o.clegdatum = a[0].str()); });
        });
        fs::create_directories(tmp / "INDEX");
        // Message boxes are logged to this file; the two failure tests read it back to count the
        // boxes and check their titles.
        setenv("KORVAN_BOXLOG", (tmp / "boxes.log").c_str(), 1);
        // Errors are collected instead of stopping the test, and TearDown then demands that there
        // were none. The handler captures this fixture, so it must be replaced before the fixture
        // is destroyed.
        set_error_handler([this](const ErrorPtr& e) {
            errors.push_back(e->DESCRIPTION);
            return Usual(false);
        });
        runtime().default_dir = tmp.str();
        // Rows marked as deleted are skipped while reading, so records() and the editors see only
        // live rows.
        runtime().deleted_hidden = true;
        runtime().exclusive = false;
        SETGLOBAL("DATENPATH", Usual(tmp.str()));
        ini = std::make_shared<INIFILE>((tmp / "KORVAN.INI").string());
        SETGLOBAL("OINI", Usual(ObjectPtr(ini)));
        // Font2 is left out on purpose: the font list must step over the gap and hold two entries.
        // The names are also stored in an order that happens to be reversed by sorting, Wingdings
        // before Arial.
        ini->WRITESTRING("Setup", "Font1", "Wingdings");
        ini->WRITESTRING("Setup", "Font3", "Arial");
        // Opening and closing both tables through the registry comes before any editor or
        // DBLEGENDE of a test touches them. The paths and globals set above have to be in place by
        // then.
        ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol("DBLEGENDE")), Usual(Symbol("LEGENDE")), Usual("Legende Anzahl")}),
                              Usual(Array{Usual(Symbol("DBLEGDAT")), Usual(Symbol("LEGDAT")), Usual("Legende Datum")})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
        owner = std::make_shared<Evaluation>();
    }
    // The INI global, the environment variable and the error handler outlive the fixture, so each
    // is reset for the next test. errors.front() is evaluated only when the expectation fails,
    // that is, when the list has an entry.
    void TearDown() override {
        SETGLOBAL("OINI", Usual());
        unsetenv("KORVAN_BOXLOG");
        set_error_handler({});
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    std::shared_ptr<DLGLEGENDE> open() { return std::make_shared<DLGLEGENDE>(owner); }
    // Sets only the symbol and the from-number of row n, counted from 1; the other fields of the
    // row keep what they had.
    static void fill(DLGLEGENDE& d, int n, const std::string& sym, long von) {
        d.SLESYM(n)->TEXTVALUE(sym);
        d.SLEVON(n)->TEXTVALUE(std::to_string(von));
    }
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand to make the editor react. findText matches the whole text with its case, so "A" does
    // not find "AB"; Qt needs UTF-8 where the editor's texts are cp1252.
    static void choose(COMBOBOX* box, const std::string& text) {
        QComboBox* cb = box->combo();
        const int i = cb->findText(QString::fromStdString(cp1252_to_utf8(text)));
        ASSERT_GE(i, 0) << text;
        cb->setCurrentIndex(i);
        emit cb->activated(i);
    }
    // The stored rows as "name:symbol:from", in record order.
    std::vector<std::string> records() {
        // Reads through a table object of its own, so the result shows what was stored and not
        // what an editor still displays. The symbol is left untrimmed, unlike the name, so a
        // stored blank would be visible. The table is closed again before the caller goes on.
        std::vector<std::string> out;
        auto t = std::make_shared<DBLEGENDE>();
        EXPECT_TRUE(t->INIT());
        t->SETORDER(Usual());
        for (t->GOTOP(); !t->EOF_(); t->SKIP(1))
            out.push_back(TRIM(t->FIELDGET(Usual("LEG_GRUP")).str()) + ":" + t->FIELDGET(Usual("SYM")).str() + ":" +
                          std::to_string(static_cast<long>(t->FIELDGET(Usual("ANZ_VON")).num())));
        t->CLOSE();
        return out;
    }
    static std::vector<std::string> names(DLGLEGENDE& d) {
        std::vector<std::string> out;
        for (long i = 1; i <= d.CMBLEGNAME()->ITEMCOUNT(); ++i) out.push_back(d.CMBLEGNAME()->GETITEM(i));
        return out;
    }
    // Gives "symbol:from"; an empty row reads ":0", because the number field shows 0 when nothing
    // is entered.
    static std::string row(DLGLEGENDE& d, int n) {
        return d.SLESYM(n)->TEXTVALUE() + ":" + d.SLEVON(n)->TEXTVALUE();
    }
    // PSHNEU has to come first: a newly opened editor may already show a stored legend, and its
    // rows beyond the ones filled here would otherwise be saved too. The name is set after it, and
    // the editor is gone when the helper returns.
    void save(const std::string& name, const std::vector<std::pair<std::string, long>>& rows) {
        auto d = open();
        d->PSHNEU();
        d->set_legend_name(name);
        int n = 1;
        for (const auto& [s, v] : rows) fill(*d, n++, s, v);
        d->PSHSPEICHERN();
    }

    // Declared first and therefore destroyed last, so the directory outlives the INI object and
    // the owner.
    kvtest::TempDir tmp;
    std::shared_ptr<INIFILE> ini;
    std::shared_ptr<Evaluation> owner;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(LegendEditor, EmptyTableThenRowsOneTwoFiveSavedCloseUp) {
    {
        auto d = open();
        EXPECT_TRUE(names(*d).empty());
        for (int n = 1; n <= 10; ++n) EXPECT_EQ(row(*d, n), ":0") << n;
        EXPECT_EQ(d->CMBFONT2()->ITEMCOUNT(), 2);   // empty Font2 skipped
        d->set_legend_name("Standard");
        fill(*d, 1, "a", 1);
        fill(*d, 2, "b", 5);
        fill(*d, 3, " ", 7);   // blank symbol: not stored
        fill(*d, 5, "c", 10);
        d->PSHSPEICHERN();
        EXPECT_EQ(names(*d), std::vector<std::string>{"Standard"});
    }
    // The rows typed as 1, 2 and 5 are stored without gaps: "c:10" is the third record and comes
    // back in row 3, leaving row 4 empty.
    EXPECT_EQ(records(), (std::vector<std::string>{"Standard:a:1", "Standard:b:5", "Standard:c:10"}));
    auto d = open();   // no INI name: the first legend of the list
    EXPECT_EQ(d->legend_name(), "Standard");
    EXPECT_EQ(row(*d, 1), "a:1");
    EXPECT_EQ(row(*d, 2), "b:5");
    EXPECT_EQ(row(*d, 3), "c:10");
    EXPECT_EQ(row(*d, 4), ":0");
}

// "A" is the beginning of "AB", so any lookup that matches the name only by its prefix would
// change or delete rows of both legends.
TEST_F(LegendEditor, LegendANeverTouchesTheRowsOfAB) {
    save("A", {{"a", 1}, {"b", 2}});
    save("AB", {{"x", 1}, {"y", 2}, {"z", 3}});
    auto d = open();
    choose(d->CMBLEGNAME(), "A");
    EXPECT_EQ(row(*d, 2), "b:2");
    // Clearing the symbol is enough to drop the row, although its number 2 stays in the field.
    d->SLESYM(2)->TEXTVALUE("");
    d->PSHSPEICHERN();
    // A's remaining row now stands after those of AB, though A was saved first: saving put the row
    // at the end of the record order.
    EXPECT_EQ(records(), (std::vector<std::string>{"AB:x:1", "AB:y:2", "AB:z:3", "A:a:1"}));
    choose(d->CMBLEGNAME(), "A");
    d->PSHLOESCHEN();
    EXPECT_EQ(records(), (std::vector<std::string>{"AB:x:1", "AB:y:2", "AB:z:3"}));
    // After the deletion the editor moves to the remaining legend and loads its rows, so the next
    // PSHLOESCHEN acts on "AB" without another choice.
    EXPECT_EQ(d->legend_name(), "AB");
    EXPECT_EQ(row(*d, 3), "z:3");
    d->PSHLOESCHEN();
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(names(*d).empty());
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(row(*d, n), ":0") << n;
}

TEST_F(LegendEditor, StoredNameAfterNeuReplacesInsteadOfGrowing) {
    // The second save has one row fewer. Only "A:c:3" may remain: a leftover "b:2" would mean that
    // the old rows were merely overwritten, and three rows that the new one was added to them.
    save("A", {{"a", 1}, {"b", 2}});
    save("A", {{"c", 3}});   // "Neu", then the stored name typed
    EXPECT_EQ(records(), (std::vector<std::string>{"A:c:3"}));
}

TEST_F(LegendEditor, NameAndFontListsAreSortedAndNumberFieldsTakeDigits) {
    save("b", {{"a", 1}});
    save("Zeta", {{"a", 1}});
    save("A", {{"a", 1}});
    auto d = open();
    // Sorted whatever the order of LegName (which puts "b" last).
    EXPECT_EQ(names(*d), (std::vector<std::string>{"A", "b", "Zeta"}));
    ASSERT_EQ(d->CMBFONT2()->ITEMCOUNT(), 2);
    EXPECT_EQ(d->CMBFONT2()->GETITEM(1), "Arial");
    EXPECT_EQ(d->CMBFONT2()->GETITEM(2), "Wingdings");
    // The symbol list keeps its code order.
    EXPECT_EQ(d->COMBOBOX1()->GETITEM(2), "\"");
    // Rows 1 and 10 are the two ends of the row range. The number fields take up to eight digits,
    // or four for SLEGR, while the symbol field has no picture and so accepts other characters.
    for (int n : {1, 10}) {
        EXPECT_EQ(d->SLEVON(n)->PICTURE(), "99999999");
        EXPECT_EQ(d->SLEBIS(n)->PICTURE(), "99999999");
        EXPECT_EQ(d->SLEGR(n)->PICTURE(), "9999");
        EXPECT_EQ(d->SLESYM(n)->PICTURE(), "");
    }
    DLGLEGDAT dat(nullptr, owner);
    COMBOBOX* dat_names = dat.CMBLEGNAME();
    // The names go in unsorted and come out as abend, Herbst, Sommer. Case is ignored; by byte
    // value the lowercase "abend" would come last.
    for (const char* n : {"Sommer", "abend", "Herbst"}) dat_names->ADDITEM(n);
    EXPECT_EQ(dat_names->GETITEM(1), "abend");
    EXPECT_EQ(dat_names->GETITEM(3), "Sommer");
    EXPECT_EQ(dat.CMBFA(1)->GETITEM(1), "Rot");   // the colour lists keep the table's order
    EXPECT_EQ(dat.CMBFA(1)->GETITEM(2), "Gelb");
}

TEST_F(LegendEditor, SymbolListFillsOnlyTheSelectedRow) {
    auto d = open();
    COMBOBOX* list = d->COMBOBOX1();
    // The list covers the codes 33 ("!") to 255, and 255 - 33 + 1 = 223. An entry is one cp1252
    // byte, so the last one is compared with the single byte 255.
    ASSERT_EQ(list->ITEMCOUNT(), 223);
    EXPECT_EQ(list->GETITEM(1), "!");
    EXPECT_EQ(list->GETITEM(223), std::string(1, static_cast<char>(255)));
    choose(list, "#");   // no row selected: nothing changes
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(d->SLESYM(n)->TEXTVALUE(), "") << n;
    // The pressed radio button decides which row receives the chosen symbol, here row 4.
    d->RDBSYM(4)->PRESSED(true);
    choose(list, "%");
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(d->SLESYM(n)->TEXTVALUE(), n == 4 ? "%" : "") << n;
    EXPECT_EQ(d->SLESYM(1)->FONT()->POINTSIZE(), 14);
}

TEST_F(LegendEditor, EndeWritesTheTrimmedNameToIniAndOwner) {
    {
        auto d = open();
        d->PSHNEU();
        d->set_legend_name("Neu1  ");
        d->PSHENDE();
    }
    // The two targets get different forms of the name: the INI entry is trimmed, while the owner
    // receives it with its two trailing blanks.
    EXPECT_EQ(ini->GETSTRING("Setup", "LegendeAnzahl"), "Neu1");
    EXPECT_EQ(owner->clegende, "Neu1  ");
    auto d = open();   // an INI name without rows: shown with empty rows
    EXPECT_EQ(d->legend_name(), "Neu1");
    EXPECT_EQ(row(*d, 1), ":0");
}

// ---- the date-legend editor

namespace {
// The date counterpart of records(), giving "name:from-to:colour". DTOS writes a date as yyyymmdd
// and an empty one as blanks, which TRIM removes, so a row with only a from-date reads
// "Sommer:20010501-:1".
std::vector<std::string> date_records() {
    std::vector<std::string> out;
    auto t = std::make_shared<DBLEGDAT>();
    EXPECT_TRUE(t->INIT());
    t->SETORDER(Usual());
    for (t->GOTOP(); !t->EOF_(); t->SKIP(1))
        out.push_back(TRIM(t->FIELDGET(Usual("LEG_GRUP")).str()) + ":" + TRIM(DTOS(t->FIELDGET(Usual("DAT_VON")).date())) + "-" +
                      TRIM(DTOS(t->FIELDGET(Usual("DAT_BIS")).date())) + ":" +
                      std::to_string(static_cast<long>(t->FIELDGET(Usual("SYM_FARB")).num())));
    t->CLOSE();
    return out;
}
// An empty string leaves the date field alone, so its blank mask stays. colour_entry is the
// position in the colour list, counted from 1, and not the number stored in SYM_FARB.
void date_row(DLGLEGDAT& d, int n, const std::string& von, const std::string& bis, long colour_entry) {
    if (!von.empty()) d.SLEDVON(n)->TEXTVALUE(von);
    if (!bis.empty()) d.SLEDBIS(n)->TEXTVALUE(bis);
    d.CMBFA(n)->CURRENTITEMNO(colour_entry);
}
} // namespace

TEST_F(LegendEditor, DateCheckBeepsOnImpossibleDatesOnly) {
    int beeps = 0;
    // The hook refers to the local counter, so it must be removed before the test returns.
    set_beep_hook([&](unsigned) { ++beeps; });
    DLGLEGDAT d(nullptr, owner);
    d.SLEDVON(1)->TEXTVALUE("31.02.2001");
    EXPECT_FALSE(d.DATUMVALID(*d.SLEDVON(1)));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(d.SLEDVON(1)->TEXTVALUE(), "31.02.2001");
    // The bare mask counts as no date and is accepted without a beep, so the counter must still be
    // 1 at the end.
    d.SLEDVON(1)->TEXTVALUE("  .  .    ");
    EXPECT_TRUE(d.DATUMVALID(*d.SLEDVON(1)));
    d.SLEDVON(1)->TEXTVALUE("28.02.2001");
    EXPECT_TRUE(d.DATUMVALID(*d.SLEDVON(1)));
    EXPECT_EQ(beeps, 1);
    set_beep_hook({});
}

TEST_F(LegendEditor, DateRowsNeedAColourAndADate) {
    {
        DLGLEGDAT d(nullptr, owner);
        EXPECT_EQ(d.CMBFA(1)->ITEMCOUNT(), 9);
        // A fresh row shows the blank entry of 14 spaces, so a row whose colour was never chosen
        // counts as having none.
        EXPECT_EQ(d.CMBFA(1)->CURRENTITEM(), std::string(14, ' '));
        d.set_legend_name("Sommer");
        date_row(d, 1, "01.05.2001", "", 1);              // "Rot", from-date only
        date_row(d, 2, "01.06.2001", "30.06.2001", 9);    // blank colour: not stored
        date_row(d, 3, "", "", 2);                        // no date: not stored
        date_row(d, 4, "", "31.08.2001", 8);              // "Weiß"
        d.PSHSPEICHERN();
        d.PSHENDE();
    }
    // Rows 2 and 3 are dropped and row 4 moves up to second place. Its list entry 8 is stored as
    // 14, which shows that position and stored colour number differ; entry 1 happens to be stored
    // as 1.
    EXPECT_EQ(date_records(), (std::vector<std::string>{"Sommer:20010501-:1", "Sommer:-20010831:14"}));
    EXPECT_EQ(ini->GETSTRING("Setup", "LegendeDatum"), "Sommer");
    EXPECT_EQ(owner->clegdatum, "Sommer");
    DLGLEGDAT d(nullptr, owner);
    EXPECT_EQ(d.legend_name(), "Sommer");
    EXPECT_EQ(d.SLEDVON(1)->TEXTVALUE(), "01.05.2001");
    EXPECT_EQ(d.CMBFA(1)->CURRENTITEM(), "Rot");
    EXPECT_EQ(d.CMBFA(2)->CURRENTITEM(), "Weiß"_cp);
    EXPECT_EQ(d.SLEDBIS(2)->TEXTVALUE(), "31.08.2001");
    EXPECT_EQ(d.SLEDVON(3)->TEXTVALUE(), "  .  .    ");
}

TEST_F(LegendEditor, DateLegendNamesAreExactAndUnknownColoursShowBlank) {
    // A sort order that treats "ü" as "ue" would take these two names for the same one, and the
    // second save would then replace the first. Each must keep its one row.
    for (const std::string& name : {"Müller"_cp, std::string("Mueller")}) {
        DLGLEGDAT d(nullptr, owner);
        d.PSHNEU();
        d.set_legend_name(name);
        date_row(d, 1, "01.01.2000", "", name == "Mueller" ? 2 : 1);
        d.PSHSPEICHERN();
    }
    {
        auto t = std::make_shared<DBLEGDAT>();
        ASSERT_TRUE(t->INIT());
        EXPECT_EQ(t->legend_count("Müller"_cp), 1);
        EXPECT_EQ(t->legend_count("Mueller"), 1);
        // This row is written past the editor to get a colour number the list does not have. 8 is
        // a telling choice: it is also the list position of "Weiß", so a lookup by position would
        // show that colour instead of the blank entry.
        ASSERT_TRUE(t->APPEND());
        t->FIELDPUT(Usual("DAT_VON"), Usual(Date::from_ymd(2001, 1, 1)));
        t->FIELDPUT(Usual("SYM_FARB"), Usual(8.0));
        t->FIELDPUT(Usual("LEG_GRUP"), Usual("Acht"));
        t->COMMIT();
        t->CLOSE();
    }
    ini->WRITESTRING("Setup", "LegendeDatum", "Acht");
    DLGLEGDAT d(nullptr, owner);
    EXPECT_EQ(d.SLEDVON(1)->TEXTVALUE(), "01.01.2001");
    EXPECT_EQ(d.CMBFA(1)->CURRENTITEM(), std::string(14, ' '));
}

// A save whose write fails at any of its writes of the legend table: the
// table stays as it was, the editor keeps the rows as typed, and the next
// "Speichern" stores them once.
TEST_F(LegendEditor, AFailedSaveKeepsTheRowsAndTheNextStoresThemOnce) {
    const std::vector<std::string> stored = {"A:a:1", "A:b:2"}, typed = {"A:a:1", "A:c:2", "A:d:4"};
    // Replacing a legend may change the record order, so the rows are compared sorted.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    bool hit = true;
    // Pass n makes the n-th write of LEGENDE.DBF fail. When a save finishes with fewer than n
    // writes, the fault is not hit and the loop ends, so each write has had its turn; the bound of
    // 100 only stops a loop that would not end.
    for (long n = 1; hit && n < 100; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        // Puts the table back to the two starting rows, since the previous pass left the typed
        // ones in it.
        save("A", {{"a", 1}, {"b", 2}});
        ASSERT_EQ(sorted(records()), stored);
        auto d = open();
        choose(d->CMBLEGNAME(), "A");
        fill(*d, 2, "c", 2);
        fill(*d, 3, "d", 4);
        // The log grows over all passes, so its size before the save marks where this pass's boxes
        // begin.
        const std::size_t boxes = kvtest::read_file(tmp / "boxes.log").size();
        {
            // The fault is in force only inside this block, so the second PSHSPEICHERN below runs
            // undisturbed. Its hit flag is copied out before the object goes.
            kvtest::IoFaultAt fault(xbase::IoCall::write, n, "LEGENDE.DBF");
            d->PSHSPEICHERN();
            hit = fault.hit;
        }
        if (hit) {
            EXPECT_EQ(sorted(records()), stored);
            // Said in one box.
            const std::string said = kvtest::read_file(tmp / "boxes.log").substr(boxes);
            // A box is logged as one line that starts with its title and a tab, so one newline
            // means one box.
            EXPECT_EQ(said.rfind("Speichern\t", 0), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_EQ(d->legend_name(), "A");
            EXPECT_EQ(row(*d, 2), "c:2");
            EXPECT_EQ(row(*d, 3), "d:4");
            d->PSHSPEICHERN();
        }
        // On a hit pass this checks the repeated save; on the last pass, where nothing failed, it
        // checks the first one.
        EXPECT_EQ(sorted(records()), typed);
    }
    EXPECT_FALSE(hit) << "the save's writes were not all met";
}

// A deletion packs the table: when the packed copy cannot be written, synced
// or moved into place, or the index rebuilt after it, the table and its index
// stay byte for byte as they were, one box says it, the editor still shows
// the legend, and the next "Löschen" deletes it.
TEST_F(LegendEditor, ADeletionWhosePackFailsKeepsTheLegendAndTheNextDeletesIt) {
    // One case: the text for the failure trace, the kind of file call to fail, and the file it
    // must concern.
    struct Fault {
        const char* what;
        xbase::IoCall call;
        const char* file;
    };
    const Fault faults[] = {
        {"the packed copy's write", xbase::IoCall::write, "LEGENDE.DBF.KV$"},
        {"its sync", xbase::IoCall::sync, "LEGENDE.DBF.KV$"},
        {"its move into place", xbase::IoCall::rename, "LEGENDE.DBF.KV$"},
        {"the index rebuilt after it", xbase::IoCall::write, "LEGENDE.CDX"},
    };
    // Joins the bytes of table and index into one string, so a single comparison covers both
    // files.
    const auto files = [this] {
        return kvtest::read_file(tmp / "LEGENDE.DBF") + kvtest::read_file(tmp / "INDEX" / "LEGENDE.CDX");
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        save("A", {{"a", 1}, {"b", 2}});
        save("B", {{"c", 3}});
        const std::vector<std::string> stored = records();
        ASSERT_EQ(stored.size(), 3u);
        const std::string before = files();
        auto d = open();
        choose(d->CMBLEGNAME(), "A");
        const std::size_t boxes = kvtest::read_file(tmp / "boxes.log").size();
        {
            // The first matching call on the named file fails. The check on hit makes sure the
            // deletion really reached that call; otherwise the case would prove nothing.
            kvtest::IoFaultAt fault(f.call, 1, f.file);
            d->PSHLOESCHEN();
            ASSERT_TRUE(fault.hit);
        }
        EXPECT_EQ(records(), stored);
        // Compared inside EXPECT_TRUE so that a failure does not print the binary contents of the
        // files.
        EXPECT_TRUE(files() == before) << "the table or its index changed";
        const std::string said = kvtest::read_file(tmp / "boxes.log").substr(boxes);
        // The log is UTF-8, so the "ö" of the title is spelled as its two bytes C3 B6.
        EXPECT_EQ(said.rfind("L\xC3\xB6schen\t", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("LEGENDE"), std::string::npos) << said;
        EXPECT_EQ(d->legend_name(), "A");
        EXPECT_EQ(row(*d, 2), "b:2");
        // With the fault gone the same editor deletes A, moves on to B and deletes that as well,
        // which leaves the table empty for the next fault.
        d->PSHLOESCHEN();
        EXPECT_EQ(records(), std::vector<std::string>{"B:c:3"});
        d->PSHLOESCHEN();
        EXPECT_TRUE(records().empty());
    }
}
