// The address window on a real master list: refused locks, the unlock after
// a cancelled change, and the default grid layout.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/inifile.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/programend.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"
#include "refs/dtaadresse.h"
#include "shell/programclasses.h"
#include "support/demotable.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Creates the address window inside the test process on a demo table in a temporary folder and
// calls its handlers directly. SetUp prepares what the window takes from process-wide state:
// registered classes, globals, the default folder and the message box answerer, which logs each
// box and returns the member answer. Tests then call open() and compare the window's state with
// the table, the layout file or the record locks, which are probed through a second handle.
// TearDown ends the window before it takes that state away again.
class AddressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // open() creates the window by its class name, so the classes have to be registered before
        // it.
        register_program_classes();
        fs::create_directories(data() / "INDEX");
        ASSERT_FALSE(kvtest::make_demo_table(data(), "db_Adres.DBF").empty());
        SETGLOBAL("OTAB", Usual(std::make_shared<INIFILE>((tmp.path() / "CABROWSE.TAB").string())));
        SETGLOBAL("DATENPATH", Usual(program_path(data())));
        SETGLOBAL("OPENPATH", Usual(""));
        // The runtime object outlives the test, so its folder is kept here and put back in
        // TearDown.
        saved_dir_ = runtime().default_dir;
        runtime().default_dir = program_path(data());
        // The lambda holds this, so it must be taken out again before the fixture is destroyed;
        // TearDown does that.
        set_box_answerer([this](const BoxRequest& r) {
            // Caption and text only, unlike the log of the scripted runs, which has a number as a
            // third part.
            boxes.push_back(r.caption + "\t" + r.text);
            return answer;
        });
    }
    void TearDown() override {
        // The window goes first, while the answerer and the globals it may still need are in
        // place. It is null when open() failed or a test has already reset it.
        if (window) window->ENDWINDOW();
        window.reset();
        set_box_answerer(nullptr);
        runtime().default_dir = saved_dir_;
        AXITGLOBAL();
    }
    // Returns null when no DTAADRESSE could be created, which is why the tests assert on the
    // result before they use window.
    std::shared_ptr<DTAADRESSE> open() {
        window = std::dynamic_pointer_cast<DTAADRESSE>(create_instance("DTAADRESSE", Array{Usual()}));
        return window;
    }
    fs::path data() const { return tmp.path() / "daten"; }
    // Whether another handle can lock the record (and lets it go again).
    bool lockable(long recno) {
        xbase::DbfTable t;
        xbase::OpenOptions opt;
        // Shared, since the window has the same table open at that moment.
        opt.shared = true;
        if (!t.open(data() / "db_Adres.DBF", opt)) return false;
        const bool ok = t.lock_record(static_cast<uint32_t>(recno));
        // The probe must not keep the lock, or the window's next attempt on this record would be
        // refused.
        if (ok) t.unlock_record(static_cast<uint32_t>(recno));
        t.close();
        return ok;
    }
    kvtest::TempDir tmp;
    std::string saved_dir_;
    std::shared_ptr<DTAADRESSE> window;
    std::vector<std::string> boxes;
    unsigned answer = BOXREPLY_CANCEL;
};

TEST_F(AddressWindow, RefusedLockKeepsTheBrowseStateAndCancelUnlocks) {
    ASSERT_TRUE(open());
    // Without a server the number is 0, and the next line stops the test there.
    const long recno = window->SERVER() ? std::dynamic_pointer_cast<DBSERVER>(window->SERVER())->RECNO() : 0;
    ASSERT_GT(recno, 0);
    {
        // Plays the second user. It holds the window's current record, so the first press of
        // PSHBEARBEITEN is refused and must leave the form read-only.
        xbase::DbfTable other;
        xbase::OpenOptions opt;
        opt.shared = true;
        ASSERT_TRUE(other.open(data() / "db_Adres.DBF", opt));
        ASSERT_TRUE(other.lock_record(static_cast<uint32_t>(recno)));
        window->PSHBEARBEITEN();
        EXPECT_TRUE(window->READONLY());
        EXPECT_FALSE(window->control("PSHSPEICHERN")->ISENABLED());
        // _cp turns the literal into the code page in which the controls hold their text; plain
        // ASCII captions such as "&Abbrechen" are compared without it.
        EXPECT_EQ(window->control("PSHBEARBEITEN")->CAPTION(), "Ä&ndern"_cp);
        EXPECT_FALSE(boxes.empty());
        // Gives the record free, so that the same handler succeeds on the next press.
        other.close();
    }
    window->PSHBEARBEITEN();
    EXPECT_FALSE(window->READONLY());
    EXPECT_FALSE(lockable(recno));
    window->PSHBEARBEITEN();   // cancel
    EXPECT_TRUE(window->READONLY());
    EXPECT_TRUE(lockable(recno));
    EXPECT_EQ(window->control("PSHBEARBEITEN")->CAPTION(), "&Ändern"_cp);
}

TEST_F(AddressWindow, NewAddressByTheHandlersAndByName) {
    ASSERT_TRUE(open());
    // PSHNEU is dispatched by its name and PSHSPEICHERN below is called as a method, so both ways
    // to a handler are covered.
    send(*window, "PSHNEU");
    EXPECT_FALSE(window->READONLY());
    EXPECT_EQ(window->control("PSHBEARBEITEN")->CAPTION(), "&Abbrechen");
    window->control("NNAME")->TEXTVALUE("Musterkind");
    window->control("VORNAME")->TEXTVALUE("Malte");
    window->PSHSPEICHERN();
    EXPECT_TRUE(window->READONLY());
    EXPECT_EQ(window->control("NAMECODE")->TEXTVALUE(), "MusMa3");
}

TEST_F(AddressWindow, SessionEndAsksWhereItMayAndAbandonsTheChangeOtherwise) {
    struct Case {
        const char* name;
        bool may_ask;
        unsigned answer;  // the pressed button's Windows id
        bool settled;  // false: the change stays with the user, the session's end is cancelled
        std::size_t questions;
    };
    // In the last row IDYES would save the change if it were used; no question may be asked, so
    // the change has to be dropped regardless of it.
    const Case cases[] = {
        {"asked, Abbrechen", true, IDCANCEL, false, 1},
        {"asked, Nein", true, IDNO, true, 1},
        {"no questions allowed", false, IDYES, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open());
        auto server = std::dynamic_pointer_cast<DBSERVER>(window->SERVER());
        ASSERT_TRUE(server);
        const long recno = server->RECNO();
        // Read anew in each round, before the change, as the value an abandoned change has to
        // return to.
        const std::string name = server->FIELDGET(Usual("NNAME")).str();
        window->PSHBEARBEITEN();
        ASSERT_FALSE(window->READONLY());
        // One field left (its value in the record buffer), one being typed.
        server->FIELDPUT(Usual("NNAME"), Usual(std::string("Halbfertig")));
        window->control("VORNAME")->TEXTVALUE("Malte");
        // The log runs on through all rounds; emptied here, it counts only the questions of the
        // session's end.
        boxes.clear();
        answer = c.answer;
        EXPECT_EQ(settle_for_session_end(c.may_ask), c.settled);
        EXPECT_EQ(boxes.size(), c.questions);
        if (c.questions) { EXPECT_EQ(boxes[0], "Speichern\t\xC3\x84nderungen speichern?"_cp); }
        EXPECT_EQ(window->READONLY(), c.settled);
        // Settled means that the buffered "Halbfertig" is gone and the record's lock is released;
        // after Abbrechen the form stays in the change.
        if (c.settled) {
            EXPECT_EQ(server->FIELDGET(Usual("NNAME")).str(), name);
            EXPECT_TRUE(lockable(recno));
        }
        // After the Abbrechen round the change is still open, so a question on closing must get
        // Nein to keep the table unchanged for the next round.
        answer = IDNO;
        window->ENDWINDOW();
        window.reset();
    }
}

// SetUp only names CABROWSE.TAB and writes nothing to it, so opening the window has to supply the
// section. The three lists run in parallel with ten entries each: NNAME, for example, goes with
// the caption NAME and the width 14.
TEST_F(AddressWindow, EmptySectionTakesAndWritesTheBuiltInLayout) {
    ASSERT_TRUE(open());
    INIFILE tab((tmp.path() / "CABROWSE.TAB").string());
    EXPECT_EQ(tab.GETSTRING("AdressTab", "Felder"), "NAMECODE,NNAME,VORNAME,PLZ,ORT,STRASSE,TEL,FAX,FIRMA,ANREDE");
    EXPECT_EQ(tab.GETSTRING("AdressTab", "Caption"), "CODE,NAME,VORNAME,PLZ,ORT,STRASSE,TEL,FAX,FIRMA,ANREDE");
    EXPECT_EQ(tab.GETSTRING("AdressTab", "Breite"), "8,14, 9, 7,16,30,20,20,60,10");
}

TEST_F(AddressWindow, ShortOrWideWidthsInTheFile) {
    // Three fields but two widths, and the file must be there before the window opens. The 120 for
    // NNAME stays as given, and FIRMA gets 60.
    kvtest::write_file(tmp.path() / "CABROWSE.TAB",
                       "[AdressTab]\r\nFelder=NAMECODE,NNAME,FIRMA\r\nCaption=CODE,NAME,FIRMA\r\nBreite=8,120\r\n");
    ASSERT_TRUE(open());
    window->TBROWSEINI();
    INIFILE tab((tmp.path() / "CABROWSE.TAB").string());
    // The missing width took the field's own.
    EXPECT_EQ(tab.GETSTRING("AdressTab", "Breite"), "8,120,60");
}

} // namespace
