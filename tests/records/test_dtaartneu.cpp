// The entry form on a real shell: opening a set (file names, registry,
// missing map sheets, index feedback), closing, and the record life.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>

#include "core/globals.h"
#include "core/inifile.h"
#include "data/dbmelvos.h"
#include "data/dbnest.h"
#include "data/mydbserver.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/window.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/filespec.h"
#include "records/dtaartneu.h"
#include "shell/programclasses.h"
#include "shell/shlwindow.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// One message box as the form asked for it, kept so that a test can compare caption, text and
// style after the event.
struct Box {
    std::string caption, text;
    unsigned style;
};

// A stand-in nest card: the flags the entry form reads and writes.
class NestCard : public WINDOW {
public:
    NestCard() : WINDOW(nullptr) {}
    const char* class_name() const override { return "TESTNESTCARD"; }
    // The test sets lappend to announce a new card and the form clears it on saving; lclose is set
    // by the form when it closes.
    bool lappend = false, lclose = false;
};

class EntryForm : public ::testing::Test {
protected:
    void SetUp() override {
        register_program_classes();
        static const bool defined = [] {
            define_class("TESTNESTCARD", "WINDOW")
                .access<NestCard>("LAPPEND", [](NestCard& c, const Array&) { return Usual(c.lappend); })
                .assign<NestCard>("LAPPEND", [](NestCard& c, const Array& a) { c.lappend = a[0].logic(); })
                .assign<NestCard>("LCLOSE", [](NestCard& c, const Array& a) { c.lclose = a[0].logic(); });
            return true;
        }();
        (void)defined;
        fs::create_directories(data() / "DATEN");
        fs::create_directories(data() / "INDEX");
        kvtest::write_file(tmp.path() / "KORVAN.INI", "[Setup]\r\nArtengruppe=L\r\n");
        SETGLOBAL("OINI", Usual(std::make_shared<INIFILE>((tmp.path() / "KORVAN.INI").string())));
        SETGLOBAL("DATENPATH", Usual(program_path(data())));
        // Unlike DATENPATH this value ends in a backslash.
        SETGLOBAL("OPENPATH", Usual(program_path(data() / "DATEN") + "\\"));
        // The default directory is global to the runtime; it is saved before it is pointed at the
        // temporary data folder.
        saved_dir_ = runtime().default_dir;
        runtime().default_dir = program_path(data());
        // The boxes are answered here, so no test waits for a user. Apart from the address notice,
        // a box is recorded first and then takes the next scripted answer, or the default reply
        // for its style once the queue is empty. A test that scripts one answer can therefore
        // still find two boxes recorded.
        set_box_answerer([this](const BoxRequest& r) {
            // These sets have no address file; its notice at opening belongs to the observer tests.
            if (r.caption == "Adressreferenzdatei anf\xFCgen") return default_reply(r.style);
            boxes.push_back({r.caption, r.text, r.style});
            if (answers.empty()) return default_reply(r.style);
            const unsigned a = answers.front();
            answers.pop_front();
            return a;
        });
        shell = std::make_shared<SHLWINDOW>(nullptr);
        shell->SHOW(SHOWNORMAL);
    }
    void TearDown() override {
        // The form is null if the test never opened one or the opening failed. It goes before the
        // shell that owns it.
        if (form) form->DESTROY();
        form.reset();
        shell->DESTROY();
        shell.reset();
        // The answerer captures this fixture, so it must be gone before the fixture is.
        set_box_answerer(nullptr);
        runtime().default_dir = saved_dir_;
        // Some tests set this variable; left in the environment it would reach the tests after
        // them.
        unsetenv("KORVAN_FEEDBACKLOG");
        AXITGLOBAL();
    }
    fs::path data() const { return tmp.path() / "daten"; }
    // Opens a set the way the program does, by class name with an argument array: owner, two empty
    // values, file and species group. The shell must know the group before the form is created.
    // Returns null if no entry form came out, which is why callers wrap it in ASSERT_TRUE.
    std::shared_ptr<DTAARTNEU> open(const std::string& file, const std::string& group) {
        shell->CARTGRU(group);
        auto spec = std::make_shared<FILESPEC>(program_path(data() / "DATEN") + "\\" + file);
        ObjectPtr o = create_instance("DTAARTNEU", Array{Usual(ObjectPtr(shell)), Usual(), Usual(), Usual(spec),
                                                         Usual(group)});
        form = std::dynamic_pointer_cast<DTAARTNEU>(o);
        if (form) form->SHOW();
        return form;
    }
    // The registered names in the order of the registry; the first element of each row is the
    // symbol.
    std::vector<std::string> aliases() const {
        std::vector<std::string> out;
        for (const Usual& r : *form->DWSERVER()) out.push_back((*r.array())[0].symbol().name());
        return out;
    }
    // Not trimmed: a record number comes back padded, as "         1".
    std::string text(const char* name) const { return form->control(name)->TEXTVALUE(); }
    // A value entered into the field's record (the scripted runs type for real).
    void type(const char* name, const std::string& value) {
        // ANZAHL is the one field handled as a number here; std::stol throws if the text does not
        // start with one.
        const bool number = std::string(name) == "ANZAHL";
        form->melvos()->FIELDPUT(Usual(name), number ? Usual(std::stol(value)) : Usual(value));
    }
    // A new record saved with the given count and place.
    // The species a find needs before it is saved.
    void species() { form->melvos()->FIELDPUT(Usual("ART"), Usual("Erdk")); }
    // Goes through the form's own new and save steps, so it needs an open form in read mode. With
    // an empty art the species is left out, and the form then refuses to save.
    void add(const std::string& count, const std::string& place, const std::string& art = "Erdk") {
        form->PSHNEU();
        type("ANZAHL", count);
        type("ORTSNAME", place);
        if (!art.empty()) form->melvos()->FIELDPUT(Usual("ART"), Usual(art));
        form->PSHSPEICHERN();
    }

    // Declared first and so destroyed last, after the shell and form pointers below.
    kvtest::TempDir tmp;
    std::string saved_dir_;
    std::shared_ptr<SHLWINDOW> shell;
    std::shared_ptr<DTAARTNEU> form;
    std::vector<Box> boxes;
    // Replies for the coming boxes, used up from the front.
    std::deque<unsigned> answers;
};

// The chosen name only supplies a stem: LTESTXYZ keeps LTESTX, and the last two characters are
// replaced by AV, NK, AD or LI for the four tables.
TEST_F(EntryForm, OpensAnEmptyAmphibianSetFromTheStemOfTheChosenName) {
    const fs::path log = tmp.path() / "feedback.log";
    // Must be set before the set is opened, since the index run to be logged happens during
    // opening.
    setenv("KORVAN_FEEDBACKLOG", log.c_str(), 1);
    ASSERT_TRUE(open("LTESTXYZ.DBF", "L"));
    const fs::path av = resolve_native(data() / "DATEN" / "LTESTXAV.DBF");
    ASSERT_TRUE(fs::exists(av));
    EXPECT_EQ(form->melvos()->FCOUNT(), 35);
    EXPECT_EQ(form->MELVOSDATEI(), "LTESTXAV.DBF");
    EXPECT_EQ(form->NESTDATEI(), "LTESTXNK.DBF");
    EXPECT_EQ(form->ADRESSDATEI(), "LTESTXAD.DBF");
    EXPECT_EQ(form->LITERADATEI(), "LTESTXLI.DBF");
    EXPECT_EQ(form->OFSART()->FILENAME() + form->OFSART()->EXTENSION(), "ART_REFL.DBF");
    EXPECT_EQ(text("SATZNUM"), "         1");
    // An amphibian set registers no NEST server, although the name of a nest file is derived for
    // it above.
    EXPECT_EQ(aliases(), (std::vector<std::string>{"MELVOS", "ADRESSDBF", "LITERATUR"}));
    EXPECT_EQ(form->ADRSERVER(), form->GETSERVER(Symbol("ADRESSDBF")));
    EXPECT_EQ(form->LITERASERVER(), form->GETSERVER(Symbol("LITERATUR")));
    EXPECT_TRUE(form->index_new());
    // Every table was empty: the feedback dialog ran with a total of 0.
    const std::string f = kvtest::read_file(log);
    EXPECT_NE(f.find("caption\tErzeuge fehlende Indexe..."), std::string::npos) << f;
    EXPECT_NE(f.find("Datei KorVan Daten, Index Datum"), std::string::npos) << f;
    EXPECT_NE(f.find("Datei Art Referenz, Index "), std::string::npos) << f;
    EXPECT_TRUE(boxes.empty());
    // The order box without "GELOES", starting on "Datum"; the status text.
    const std::string status = std::string(60, ' ') + "Datei: LTESTXAV.DBF     Index: Datum";
    EXPECT_EQ(shell->CMELDUNG(), status);
    EXPECT_EQ(shell->STATUSBAR()->permanent_text(), status);
    // The second element of each row is the index name.
    for (const Usual& p : *form->INDEXARRAY()) EXPECT_NE((*p.array())[1].str(), "GELOES");
    // INDEXNO counts from 1, the array from 0.
    EXPECT_EQ((*(*form->INDEXARRAY())[form->INDEXNO() - 1].array())[1].str(), "DATUM");
    // The position in this list matters as well as its length: ART stands at 26 and LIT comes last
    // at 30.
    EXPECT_EQ(form->CONTROLS().size(), 31u);
    EXPECT_EQ(form->CONTROLS()[26].as<CONTROL>()->NAMESYM().name(), "ART");
    EXPECT_EQ(form->CONTROLS()[30].as<CONTROL>()->NAMESYM().name(), "LIT");
    EXPECT_FALSE(form->control("PSHBRUTVOGEL")->ISENABLED());
    EXPECT_FALSE(form->control("PSHGEMEINDE")->ISENABLED());
    EXPECT_TRUE(form->control("PSHAENDERN")->ISENABLED());
    EXPECT_TRUE(form->control("PSHKARTEN")->ISENABLED());
    // Nothing is being edited yet, so there is nothing to save, whereas changing is offered even
    // on an empty table.
    EXPECT_FALSE(form->control("PSHSPEICHERN")->ISENABLED());
}

TEST_F(EntryForm, BirdRegistryKeepsPositionsAndClosedServers) {
    ASSERT_TRUE(open("VTEST_AV.DBF", "V"));
    EXPECT_EQ(aliases(), (std::vector<std::string>{"MELVOS", "NEST", "ADRESSDBF", "LITERATUR"}));
    ObjectPtr melvos = form->GETSERVER(Symbol("MELVOS"));
    // A second server of the same class, not in the registry until the next line puts it under the
    // taken name.
    ObjectPtr other = create_instance("DBMELVOS", Array{Usual(), Usual(ObjectPtr(form))});
    form->REGISTERSERVER(Symbol("MELVOS"), other);
    // Registering a name again swaps the server in its row; the order stays and no row is added.
    EXPECT_EQ(aliases(), (std::vector<std::string>{"MELVOS", "NEST", "ADRESSDBF", "LITERATUR"}));
    EXPECT_EQ(form->GETSERVER(Symbol("MELVOS")), other);
    // Put back so that closing all servers reaches the original one.
    form->REGISTERSERVER(Symbol("MELVOS"), melvos);
    form->CLOSEALLSERVER();
    // Closing shuts the tables but leaves the rows: the same object is still found, only no longer
    // in use.
    EXPECT_EQ(form->GETSERVER(Symbol("MELVOS")), melvos);
    EXPECT_FALSE(std::dynamic_pointer_cast<DBSERVER>(melvos)->USED());
    // A name that was never registered yields an empty pointer.
    EXPECT_FALSE(form->GETSERVER(Symbol("KARTEN")));
    // No longer in the registry, so CLOSEALLSERVER did not reach it and the test closes it itself.
    std::dynamic_pointer_cast<DBSERVER>(other)->CLOSE();
}

TEST_F(EntryForm, MissingMapSheetTableIsPassedOverWithoutError) {
    const fs::path log = tmp.path() / "feedback.log";
    setenv("KORVAN_FEEDBACKLOG", log.c_str(), 1);
    // The shell gets the name of a map sheet table that this test never creates; the form has to
    // meet it while opening.
    shell->OFSKARTEN(Usual(std::make_shared<FILESPEC>("BSKART01.DBF")));
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(aliases(), (std::vector<std::string>{"MELVOS", "ADRESSDBF", "LITERATUR"}));
    const std::string f = kvtest::read_file(log);
    // Shows that the index run was logged at all; without it the next check would also pass on an
    // empty log.
    EXPECT_NE(f.find("Datei Art Referenz, Index "), std::string::npos) << f;
    EXPECT_EQ(f.find("Karten Daten"), std::string::npos) << f;
}

TEST_F(EntryForm, ClosingGivesTheShellItsMenuAndBlanksTheStatus) {
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    auto menu = shell->MENU();
    // While a form is open the shell's menu offers new records but not opening another set;
    // closing swaps the two.
    EXPECT_FALSE(menu->ISENABLED(14928)); // "&Öffnen...."
    EXPECT_TRUE(menu->ISENABLED(14967));  // "&Neu"
    form->PSHENDE();
    // The status is overwritten with 120 blanks, not set to an empty text.
    EXPECT_EQ(shell->CMELDUNG(), std::string(120, ' '));
    EXPECT_TRUE(menu->ISENABLED(14928));
    EXPECT_FALSE(menu->ISENABLED(14967));
    // The server can still be fetched after closing, but its table is shut.
    EXPECT_FALSE(std::dynamic_pointer_cast<DBSERVER>(form->GETSERVER(Symbol("MELVOS")))->USED());
}

// ---------------------------------------------------------------- record life

TEST_F(EntryForm, NewRecordTakesTheDeletedPlaceThenTheTableGrows) {
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    add("1", "Eins");
    add("2", "Zwei");
    add("3", "Drei");
    auto s = form->melvos();
    // Record 2 is deleted on the server directly, so no question is asked and the form is not
    // involved.
    s->GOTO(2);
    ASSERT_TRUE(s->DELETE_());
    add("12", "Kiel");
    // Still three records: the new entry went into the deleted place 2 and revived it.
    EXPECT_EQ(s->LASTREC(), 3);
    s->GOTO(2);
    EXPECT_FALSE(s->DELETED());
    EXPECT_EQ(s->FIELDGET(Usual("ANZAHL")).integer(), 12);
    EXPECT_EQ(RTRIM(s->FIELDGET(Usual("ORTSNAME")).str()), "Kiel");
    add("4", "Vier");
    // No deleted record is left, so this time the table grows from 3 to 4.
    EXPECT_EQ(s->LASTREC(), 4);
    EXPECT_TRUE(form->read_mode());
    EXPECT_EQ(form->control("PSHAENDERN")->CAPTION(), "&Ändern"_cp);
    EXPECT_FALSE(form->control("PSHSPEICHERN")->ISENABLED());
}

TEST_F(EntryForm, AbandoningLeavesTheTableAsItWasAndUnlocks) {
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    add("5", "Kiel");
    add("6", "Eutin");
    auto s = form->melvos();
    s->GOTO(1);
    // The file's bytes before anything is entered, to compare the whole table and not just one
    // field.
    const std::string before = kvtest::read_file(resolve_native(data() / "DATEN" / "LTEST_AV.DBF"));
    form->PSHNEU();
    // One button serves both purposes: in read mode PSHAENDERN starts a change, in edit mode it
    // abandons it. The caption, here and in the menu, shows which one is due, and the calls below
    // alternate accordingly.
    EXPECT_EQ(form->control("PSHAENDERN")->CAPTION(), "&Abbrechen");
    EXPECT_EQ(shell->MENU()->HYPERLABEL(14968)->CAPTION(), "&Abbrechen");
    type("ANZAHL", "99");
    form->PSHAENDERN();
    // Byte for byte the same: a new record is only pending until it is saved, so abandoning it has
    // nothing to undo in the file.
    EXPECT_EQ(kvtest::read_file(resolve_native(data() / "DATEN" / "LTEST_AV.DBF")), before);
    EXPECT_EQ(text("SATZNUM"), "         1");
    EXPECT_EQ(shell->MENU()->HYPERLABEL(14968)->CAPTION(), "&Ändern"_cp);

    // The same again for an existing record: this call starts the change, the next one drops it,
    // and the count stays 5.
    form->PSHAENDERN();
    type("ANZAHL", "77");
    form->PSHAENDERN();
    EXPECT_EQ(s->FIELDGET(Usual("ANZAHL")).integer(), 5);
    // Another handle can lock the record again.
    auto other = std::dynamic_pointer_cast<DBSERVER>(create_instance("DBMELVOS", Array{Usual("LTEST_AV.DBF")}));
    ASSERT_TRUE(other && other->USED());
    // The lock succeeds only because abandoning released the form's own. It is then kept, so that
    // the form's next attempt on record 1 fails.
    EXPECT_TRUE(other->RLOCK(Usual(1L)));
    // Held elsewhere: the change is refused after the question.
    answers = {2};
    form->PSHAENDERN();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Satzsperre");
    EXPECT_EQ(boxes[0].text, "Satzsperre fehlgeschlagen. Neuer Versuch ?");
    EXPECT_EQ(boxes[0].style, 293u);
    EXPECT_TRUE(form->read_mode());
    other->CLOSE();
}

// Saving a new entry wants to revive deleted record 2, but another handle holds its lock. The save
// has to fail without losing the entry or touching the file, and succeed later without anything
// being typed again.
TEST_F(EntryForm, FailedCommitKeepsTheEntry) {
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    add("1", "Eins");
    add("2", "Zwei");
    add("3", "Drei");
    auto s = form->melvos();
    s->GOTO(2);
    ASSERT_TRUE(s->DELETE_());
    auto other = std::dynamic_pointer_cast<DBSERVER>(create_instance("DBMELVOS", Array{Usual("LTEST_AV.DBF")}));
    ASSERT_TRUE(other->RLOCK(Usual(2L)));
    const std::string before = kvtest::read_file(resolve_native(data() / "DATEN" / "LTEST_AV.DBF"));
    // Covers the lock question alone; the system message after it gets the default reply.
    answers = {2};
    form->PSHNEU();
    species();
    type("ANZAHL", "42");
    form->PSHSPEICHERN();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Satzsperre");
    EXPECT_EQ(boxes[1].caption, "System (PerformPendigAppend)");
    EXPECT_EQ(boxes[1].text, "Recall->RecordLock fehlgeschlagen (Satznummer 2)");
    EXPECT_TRUE(form->edit_mode());
    // The entry is still waiting as a new record, which is what lets the second save work.
    EXPECT_TRUE(s->ISPENDINGAPPEND());
    EXPECT_EQ(text("ANZAHL").find("42") != std::string::npos, true) << text("ANZAHL");
    EXPECT_EQ(kvtest::read_file(resolve_native(data() / "DATEN" / "LTEST_AV.DBF")), before);
    other->CLOSE();
    // Once the lock is gone the same entry saves.
    form->PSHSPEICHERN();
    EXPECT_TRUE(form->read_mode());
    s->GOTO(2);
    // The retry used the same deleted place as planned, record 2, now free.
    EXPECT_EQ(s->FIELDGET(Usual("ANZAHL")).integer(), 42);
}

TEST_F(EntryForm, CarryOverTakesExactlyTrueFlagsOfEdits) {
    // Replaces the text written by SetUp, before the form is opened. The flags must read exactly
    // "True": ANZAHL has "true" and is not carried over.
    kvtest::write_file(tmp.path() / "KORVAN.INI", "[Setup]\r\nArtengruppe=L\r\n[Felder]\r\nDATUM=True\r\n"
                                                "ORTSNAME=True\r\nANZAHL=true\r\nARTCODE=True\r\n");
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    form->PSHNEU();
    // How the form shows an empty count, taken from the new record instead of being assumed.
    const std::string blank = text("ANZAHL");
    type("DATUM", "01.05.2005");
    type("ORTSNAME", "Kiel");
    type("ANZAHL", "5");
    species();
    // Saves and starts the next record at once, filled with the flagged fields.
    form->SPEICHUEBERNAHME();
    EXPECT_TRUE(form->edit_mode());
    EXPECT_TRUE(form->melvos()->ISPENDINGAPPEND());
    EXPECT_EQ(RTRIM(text("DATUM")), "01.05.2005");
    EXPECT_EQ(RTRIM(text("ORTSNAME")), "Kiel");
    EXPECT_EQ(text("ANZAHL"), blank);
    // The species has no flag here, so it was not carried over and must be entered again before
    // the next save.
    species();
    // Saves as well, but the next record starts empty in spite of the flags.
    form->SPEICHOHNEUEBER();
    EXPECT_EQ(RTRIM(text("DATUM")), "");
    EXPECT_EQ(RTRIM(text("ORTSNAME")), "");
    // Two saved records; the third is pending and not counted yet.
    EXPECT_EQ(form->melvos()->LASTREC(), 2);
    // Abandons that third record and so returns the form to read mode.
    form->PSHAENDERN();
    // Read-only: the save-and-new commands do nothing.
    form->SPEICHOHNEUEBER();
    EXPECT_EQ(form->melvos()->LASTREC(), 2);
}

// Every way of saving refuses a find that names no species, says why and keeps the entry.
TEST_F(EntryForm, FindWithoutSpeciesIsNotSaved) {
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    const std::pair<const char*, std::function<void(DTAARTNEU&)>> saves[] = {
        {"PSHSPEICHERN", [](DTAARTNEU& f) { f.PSHSPEICHERN(); }},
        {"SPEICHOHNEUEBER", [](DTAARTNEU& f) { f.SPEICHOHNEUEBER(); }},
        {"SPEICHUEBERNAHME", [](DTAARTNEU& f) { f.SPEICHUEBERNAHME(); }}};
    form->PSHNEU();
    type("ANZAHL", "5");
    for (const auto& [name, save] : saves) {
        // Emptied per round, so that the count of 1 belongs to this way of saving.
        boxes.clear();
        save(*form);
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0].caption, "Speichern") << name;
        EXPECT_EQ(boxes[0].text, "Sie haben keine Art ausgewählt!"_cp) << name;
        EXPECT_EQ(boxes[0].style, 16u) << name;
        EXPECT_EQ(form->melvos()->LASTREC(), 0) << name;
        // A refused save leaves the form in edit mode, which is why a single PSHNEU serves all
        // three rounds.
        EXPECT_FALSE(form->READONLY()) << name;
    }
    // With a species the same entry is saved.
    form->melvos()->FIELDPUT(Usual("ART"), Usual("Erdk"));
    boxes.clear();
    form->PSHSPEICHERN();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->melvos()->LASTREC(), 1);
}

TEST_F(EntryForm, DeletingAsksAndMovesToTheNeighbour) {
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    add("1", "A", "Erdk");
    add("2", "B", "Erdk");
    add("3", "C", "Erdk");
    auto s = form->melvos();
    // Plain record order, so that the neighbours of record 2 are known to be 1 and 3.
    s->SETORDER(Usual(0));
    s->GOTO(2);
    // 7 declines the question and the record stays; 6 further down confirms it.
    answers = {7};
    form->PSHLOESCHEN();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Löschen"_cp);
    EXPECT_EQ(boxes[0].text, "Eintrag: Erdk wirklich löschen ?"_cp);
    EXPECT_EQ(boxes[0].style, 292u);
    EXPECT_EQ(s->RECNO(), 2);
    answers = {6};
    form->PSHLOESCHEN();
    // After deleting, the form moves to the record before.
    EXPECT_EQ(s->RECNO(), 1);
    EXPECT_EQ(text("SATZNUM"), "         1");
    // Deleted records are made visible for a moment to look at number 2: it is marked as deleted
    // and its species is blank. The setting is global and is switched back below.
    runtime().deleted_hidden = false;
    s->GOTO(2);
    EXPECT_TRUE(s->DELETED());
    EXPECT_EQ(ALLTRIM(s->FIELDGET(Usual("ART")).str()), "");
    runtime().deleted_hidden = true;
    // The first record in the order: the one after it.
    s->GOTO(1);
    answers = {6};
    form->PSHLOESCHEN();
    // Nothing stands before record 1, so the form goes forward, past the deleted and hidden record
    // 2, to 3.
    EXPECT_EQ(s->RECNO(), 3);
}

// The card number has to come from the table as it is at saving time: five cards of its own and a
// sixth added through another server make the next one 7, not 6.
TEST_F(EntryForm, BirdCardNumberedPastCardsAddedElsewhere) {
    ASSERT_TRUE(open("VTEST_AV.DBF", "V"));
    auto nest = std::dynamic_pointer_cast<DBNEST>(form->nest_server());
    ASSERT_TRUE(nest);
    // Cards 1 to 5, then a card 6 from a second server after opening.
    for (long n = 1; n <= 5; ++n) {
        nest->APPEND();
        nest->FIELDPUT(Usual("REFNR"), Usual(n));
        nest->COMMIT();
    }
    auto second = std::dynamic_pointer_cast<DBNEST>(create_instance("DBNEST", Array{Usual("VTEST_NK.DBF")}));
    ASSERT_TRUE(second && second->USED());
    second->APPEND();
    second->FIELDPUT(Usual("REFNR"), Usual(6));
    second->COMMIT();
    auto card = std::make_shared<NestCard>();
    shell->ONESTKART(Usual(ObjectPtr(card)));
    form->PSHNEU();
    // A blank card is appended and the flag tells the form that it belongs to the new find.
    nest->APPEND();
    card->lappend = true;
    species();
    type("ANZAHL", "2");
    form->PSHSPEICHERN();
    EXPECT_FALSE(card->lappend);
    EXPECT_TRUE(form->read_mode());
    // The find and its card carry the same number, which links the two.
    EXPECT_EQ(form->melvos()->FIELDGET(Usual("REFNR")).integer(), 7);
    EXPECT_EQ(nest->FIELDGET(Usual("REFNR")).integer(), 7);
    EXPECT_EQ(nest->LASTCOUNT(), 7);
    // The record now has a card, so the button for it is available.
    EXPECT_TRUE(form->control("PSHBRUTVOGEL")->ISENABLED());
    second->CLOSE();
    form->PSHENDE();
    EXPECT_TRUE(card->lclose);
}

TEST_F(EntryForm, SpeciesTextsOfTheCodeAndNoneForANewRecord) {
    {
        // The species list is filled and closed in this block, before the form opens the same
        // table.
        auto list = std::dynamic_pointer_cast<MYDBSERVER>(create_instance("DBARTREF", Array{Usual("ART_REFL.DBF")}));
        ASSERT_TRUE(list && list->USED());
        list->APPEND();
        list->FIELDPUT(Usual("ART"), Usual("Erdkröte"_cp));
        // The code that the find's ART field holds; the texts are looked up through it.
        list->FIELDPUT(Usual("ARTK_K"), Usual("Erdk"));
        list->FIELDPUT(Usual("GATTUNG"), Usual("Bufo"));
        list->FIELDPUT(Usual("SPECIES"), Usual("bufo"));
        list->FIELDPUT(Usual("RL_KR"), Usual("*"));
        list->COMMIT();
        list->CLOSE();
    }
    ASSERT_TRUE(open("LTEST_AV.DBF", "L"));
    add("1", "Kiel", "Erdk");
    form->REFWINDOW();
    EXPECT_EQ(RTRIM(text("SLEARTBEZ")), "Erdkröte"_cp);
    // The scientific name is put together from GATTUNG and SPECIES with a blank between them.
    EXPECT_EQ(RTRIM(text("SLEWISS")), "Bufo bufo");
    EXPECT_EQ(RTRIM(text("SLERL")), "*");
    // A new record has no code yet, so the texts of the one before must not remain on show.
    form->PSHNEU();
    EXPECT_EQ(RTRIM(text("SLEARTBEZ")), "");
    EXPECT_EQ(RTRIM(text("SLEWISS")), "");
    EXPECT_EQ(RTRIM(text("SLERL")), "");
    // Abandons the new record, so the test ends in read mode.
    form->PSHAENDERN();
}

} // namespace
