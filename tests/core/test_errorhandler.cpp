/*
 * Tests the program's error handler from the raise to its outcome, and the message text it builds.
 * A raised error is either answered silently with false, as for sharing conflicts, or logged,
 * announced by a beep and shown in a dialog whose choice decides: 1 ignores, 2 retries, 3 or 0
 * aborts. An abort goes back to an enclosing guard if there is one; otherwise it drops begun
 * changes, closes the tables and ends the program with the generic code. Settings, globals and
 * hooks are process-wide, so the fixture sets them before each test and resets them afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <optional>

#include "core/errorhandler.h"
#include "core/globals.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/programend.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using kv::operator""_cp;

namespace {

// Thrown in place of the real exit, so that a test gets control back and can read the exit code.
struct ProgramEnded {
    int code;
};

// What one call of the error dialog was given.
struct Shown {
    std::string message;
    std::vector<std::string> stack;
    std::string caption;
};

// Every test starts with a clean runtime, the handler installed, and the
// dialog, beep and exit replaced by recorders.
class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first, since the lines below overwrite the settings that TearDown puts back.
        saved_ = kv::runtime();
        kv::runtime().error_log = true;
        kv::runtime().beep = true;
        kv::runtime().net_err = false;
        kv::runtime().error_count = 0;
        kv::runtime().exit_code = 0;
        kv::AXITGLOBAL();
        kv::INSTALLERRORHANDLER();
        kv::set_error_dialog_runner([this](const std::string& m, const std::vector<std::string>& s, const std::string& c) {
            shown.push_back({m, s, c});
            // Read when the dialog is called, not when the hook is set, so a test can change the
            // choice between two errors.
            return choice;
        });
        kv::set_beep_hook([this](unsigned) { ++beeps; });
        // Throwing keeps the rule that the exit doesn't return: nothing after it in the handler
        // may run.
        kv::set_program_exit([](int code) { throw ProgramEnded{code}; });
    }
    void TearDown() override {
        // The dialog and beep recorders capture this and must be removed before the fixture is
        // destroyed.
        kv::set_error_dialog_runner({});
        kv::set_beep_hook({});
        kv::set_program_exit({});
        kv::set_error_handler({});
        kv::AXITGLOBAL();
        kv::runtime() = saved_;
    }
    // DATENPATH names the folder in which the handler keeps FMERROR.LOG.
    void use_data_dir(const fs::path& d) { kv::ADDGLOBAL(kv::Symbol("DATENPATH"), kv::Usual(d.string())); }

    kvtest::TempDir tmp;
    std::vector<Shown> shown;
    // Abort is the preset, so a test that raises an error without choosing otherwise needs
    // kv::guarded around it or has to expect ProgramEnded.
    unsigned long choice = 3;
    int beeps = 0;
    kv::RuntimeSettings saved_;
};

// All other fields keep their defaults; tests set the few that matter to them.
kv::ErrorPtr make_error(long gencode, std::string description = {}) {
    auto e = std::make_shared<kv::Error>();
    e->GENCODE = gencode;
    e->DESCRIPTION = std::move(description);
    return e;
}

// Raises from two registered routines; returns the lines they had when raising.
std::pair<int, int> raise_two_levels(const kv::ErrorPtr& e) {
    int outer_line = 0, inner_line = 0;
    KV_ROUTINE("DBSHELLSERVER:INIT");
    kv_call_frame_.set_line(outer_line = 120);
    // The lambda gives the second routine a frame of its own above the outer one, so the stack has
    // two entries when the error is raised.
    [&] {
        KV_ROUTINE("MYDBSERVER:APPEND");
        kv_call_frame_.set_line(inner_line = 57);
        kv::raise_error(e);
    }();
    return {inner_line, outer_line};
}

// The rule that opens each log entry. With "Fehler :1" it makes 69 characters, with the line break
// 71, the lengths used below.
const std::string kStars(60, '*');

} // namespace

TEST_F(ErrorHandlerTest, LogEntryHasHeaderMessageBlankLineAndStack) {
    fs::path d = tmp / "daten";
    fs::create_directories(d);
    use_data_dir(d);
    auto e = make_error(2, "Index zu gross");
    e->FILENAME = std::string(40, 'A') + std::string(20, 'B');   // 60 characters
    kv::ErrorPtr broken;
    // Inside a guard the abort doesn't end the program: guarded returns false and hands over the
    // error that broke it.
    EXPECT_FALSE(kv::guarded([&] { raise_two_levels(e); }, &broken));
    EXPECT_EQ(broken, e);

    const std::string log = kvtest::read_file(d / "FMERROR.LOG");
    const std::string msg = kv::ERRORMESSAGE(e);
    // The message already ends with a line break, so the one added here makes the blank line
    // before the stack.
    EXPECT_EQ(log, kStars + "Fehler :1\r\n" + msg + "\r\n" +
                       "MYDBSERVER:APPEND (Zeile: 57)\r\nDBSHELLSERVER:INIT (Zeile: 120)\r\n");
    // The text for generic code 2 stands behind the label, the description on a line of its own.
    EXPECT_NE(msg.find("Fehlermeldung: BEREICHSFEHLER\r\nIndex zu gross\r\n"), std::string::npos);
    // The name has 60 characters and is cut to 40, so none of the B's may appear.
    EXPECT_NE(msg.find("\r\nDatei: " + std::string(40, 'A') + "\r\n"), std::string::npos);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Fehler");
    EXPECT_EQ(shown[0].message, msg);
    EXPECT_EQ(shown[0].stack, (std::vector<std::string>{"MYDBSERVER:APPEND (Zeile: 57)", "DBSHELLSERVER:INIT (Zeile: 120)"}));
    EXPECT_EQ(beeps, 1);

    // A second error appends its entry with the next count.
    kv::guarded([&] { raise_two_levels(make_error(5)); });
    const std::string log2 = kvtest::read_file(d / "FMERROR.LOG");
    ASSERT_GT(log2.size(), log.size());
    // The first entry must remain unchanged in front of the second.
    EXPECT_EQ(log2.substr(0, log.size()), log);
    EXPECT_EQ(log2.substr(log.size(), 71), kStars + "Fehler :2\r\n");
}

TEST_F(ErrorHandlerTest, LogGoesToWorkingDirectoryWhenDataFolderIsMissing) {
    const fs::path old_cwd = fs::current_path();
    fs::path work = tmp / "work";
    fs::create_directories(work);
    // The working directory belongs to the whole process and lies in a folder that is deleted
    // after the test, so it is set back right after the raise.
    fs::current_path(work);
    use_data_dir(tmp / "fehlt");
    kv::guarded([&] { kv::raise_error(make_error(21)); });
    fs::current_path(old_cwd);
    // The handler must not create the missing data folder, only fall back.
    EXPECT_FALSE(fs::exists(tmp / "fehlt"));
    EXPECT_EQ(kvtest::read_file(work / "FMERROR.LOG").substr(0, 69), kStars + "Fehler :1");
}

TEST_F(ErrorHandlerTest, SwitchOffWritesNothingButStillShows) {
    fs::path d = tmp / "daten";
    fs::create_directories(d);
    use_data_dir(d);
    kv::runtime().error_log = false;
    kv::guarded([&] { kv::raise_error(make_error(2)); });
    EXPECT_TRUE(fs::is_empty(d));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ErrorHandlerTest, SharingConflictsReturnFalseSilently) {
    fs::path d = tmp / "daten";
    fs::create_directories(d);
    use_data_dir(d);
    // The order matters: the silent cases come first because they check that no log file exists,
    // and the shown ones write it.
    struct Case { long gencode, oscode; bool candefault; bool silent; } cases[] = {
        {kv::EG_OPEN, kv::OS_SHARING_VIOLATION, true, true},
        {kv::EG_APPENDLOCK, 0, true, true},
        {kv::EG_OPEN, kv::OS_FILE_NOT_FOUND, true, false},        // a missing file is shown
        {kv::EG_OPEN, kv::OS_SHARING_VIOLATION, false, false},    // no default result allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gencode) + "/" + std::to_string(c.oscode) + "/" + std::to_string(c.candefault));
        shown.clear();
        beeps = 0;
        kv::runtime().net_err = false;
        auto e = make_error(c.gencode);
        e->OSCODE = c.oscode;
        e->CANDEFAULT = c.candefault;
        // Stays empty when the abort leaves through the guard before the assignment. A value
        // therefore proves that raise_error came back to its caller.
        std::optional<kv::Usual> r;
        kv::guarded([&] { r = kv::raise_error(e); });
        if (c.silent) {
            ASSERT_TRUE(r.has_value());
            EXPECT_TRUE(r->is_logic());
            EXPECT_FALSE(r->logic());
            // The silent answer isn't lost: net_err tells the caller that false means a sharing
            // conflict.
            EXPECT_TRUE(kv::runtime().net_err);
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(beeps, 0);
            EXPECT_FALSE(fs::exists(d / "FMERROR.LOG"));
        } else {
            EXPECT_FALSE(kv::runtime().net_err);
            EXPECT_EQ(shown.size(), 1u);
        }
    }
    // Not reset in the loop: only the two errors that were shown are counted, not the two silent
    // ones.
    EXPECT_EQ(kv::runtime().error_count, 2);
}

TEST_F(ErrorHandlerTest, OutcomeOfTheChoice) {
    kv::runtime().error_log = false;
    auto e = make_error(33);
    e->CANSUBSTITUTE = true;
    // The substitute type selects the value returned for "ignore"; for String that is an empty
    // string.
    e->SUBSTITUTETYPE = static_cast<long>(kv::UsualType::String);

    choice = 1;   // ignore with a substitute: the type's empty value
    kv::Usual r = kv::raise_error(e);
    EXPECT_TRUE(r.is_string());
    EXPECT_EQ(r.str(), "");
    e->CANSUBSTITUTE = false;   // ignore without: FALSE
    r = kv::raise_error(e);
    EXPECT_TRUE(r.is_logic() && !r.logic());

    choice = 2;   // retry
    // A retry isn't visible as a plain value here, so the question is put through
    // raise_wants_retry.
    EXPECT_TRUE(kv::raise_wants_retry(e));
}

TEST_F(ErrorHandlerTest, AbortOutsideAGuardClosesTablesAndEndsWithGencode) {
    kv::runtime().error_log = false;
    std::vector<std::string> closed;
    // Hooks run in reverse order of registration, so NEST closes before MELVOS.
    kv::add_close_hook([&] { closed.push_back("MELVOS"); });
    kv::add_close_hook([&] { closed.push_back("NEST"); });
    for (unsigned long c : {3ul, 0ul}) {   // "&Abbruch" and a dialog closed otherwise
        choice = c;
        closed.clear();
        // The first round used up both hooks, so the second needs a new one and must report that
        // one alone.
        if (c == 0) kv::add_close_hook([&] { closed.push_back("ART"); });
        try {
            kv::raise_error(make_error(24));
            // Reached only if raise_error returns, which an abort outside a guard must never do.
            ADD_FAILURE() << "the program should have ended";
        } catch (const ProgramEnded& end) {
            EXPECT_EQ(end.code, 24);
        }
        EXPECT_EQ(kv::runtime().exit_code, 24);
        EXPECT_EQ(kv::close_hook_count(), 0);
        if (c == 3) EXPECT_EQ(closed, (std::vector<std::string>{"NEST", "MELVOS"}));
        else EXPECT_EQ(closed, (std::vector<std::string>{"ART"}));
    }
}

// The end after "Abbruch" abandons a change begun in a window before the
// tables close, so that closing them writes none of it.
TEST_F(ErrorHandlerTest, AbortAbandonsABegunChangeBeforeTheTablesClose) {
    kv::runtime().error_log = false;
    choice = 3;
    std::vector<std::string> order;
    // A window that is also a DiscardsPendingChange. It writes to the same list as the close hook,
    // which makes the order of the two steps visible.
    struct Editing : kv::DIALOGWINDOW, kv::DiscardsPendingChange {
        explicit Editing(std::vector<std::string>& log) : DIALOGWINDOW(nullptr, "editing", false), log_(log) {}
        void discard_pending_change() override { log_.push_back("change abandoned"); }
        std::vector<std::string>& log_;
    };
    auto w = std::make_shared<Editing>(order);
    // The window has to be open when the error is raised, since the abort turns to the windows
    // that exist then.
    w->SHOW();
    kv::add_close_hook([&] { order.push_back("tables closed"); });
    try {
        kv::raise_error(make_error(24));
        ADD_FAILURE() << "the program should have ended";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, 24);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"change abandoned", "tables closed"}));
    w->DESTROY();
}

// An error in a window's event handler meets the program's own handler: its
// dialog, then the abort closes the tables and ends with the generic code.
TEST_F(ErrorHandlerTest, ErrorInAnEventHandlerShowsTheDialogAndEndsTheProgram) {
    kv::runtime().error_log = false;
    choice = 3;
    struct Failing : kv::DIALOGWINDOW {
        Failing() : DIALOGWINDOW(nullptr, "failing", false) {
            // The hyperlabel and the click below lead to BUTTONCLICK, so the error arises inside
            // real event handling and not in the test's own call.
            button = std::make_shared<kv::PUSHBUTTON>(this, 1, kv::POINT{10, 10}, kv::DIMENSION{60, 20}, "OK",
                                                      kv::make_hyperlabel("PSHOK", "OK"));
        }
        void BUTTONCLICK(kv::CONTROLEVENT&) override {
            KV_ROUTINE("FAILING:PSHOK");
            // No class defines this method, so the dispatcher raises EG_NOMETHOD, the code the
            // program must end with.
            kv::send(*this, "GIBTESNICHT");
            // Stays false as long as the handler doesn't return into the failing routine.
            after_error = true;
        }
        std::shared_ptr<kv::PUSHBUTTON> button;
        bool after_error = false;
    };
    std::vector<std::string> closed;
    kv::add_close_hook([&] { closed.push_back("FUNDE"); });
    std::optional<int> ended;
    // Replaces the fixture's recorder: the exception leaves through the event handler and doesn't
    // reach the test, so the code is also kept in ended.
    kv::set_program_exit([&](int code) {
        ended = code;
        throw ProgramEnded{code};   // never returns, as the real exit
    });
    auto dlg = std::make_shared<Failing>();
    dlg->SHOW();
    dlg->button->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Fehler");
    ASSERT_FALSE(shown[0].stack.empty());
    // No line is set by hand in this routine, so only the beginning of the entry is compared.
    EXPECT_EQ(shown[0].stack[0].rfind("FAILING:PSHOK (Zeile: ", 0), 0u) << shown[0].stack[0];
    EXPECT_EQ(closed, std::vector<std::string>{"FUNDE"});
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, kv::EG_NOMETHOD);
    EXPECT_EQ(kv::runtime().exit_code, kv::EG_NOMETHOD);
    EXPECT_FALSE(dlg->after_error);
    dlg->DESTROY();
    // The stand-in for the program's end leaves the event handler as an
    // error would: the box said about it comes here, not in a later test.
    QCoreApplication::processEvents();
}

TEST_F(ErrorHandlerTest, CaptionAndLabelFollowSeverity) {
    kv::runtime().error_log = false;
    // The caption follows the severity alone. The label follows the substitute type too: in the
    // third case a warning keeps the caption "Warnung" but is labelled "Fehlermeldung: ".
    struct Case { long severity, subst; const char* caption; const char* label; } cases[] = {
        {kv::ES_WARNING, 0, "Warnung", "Warnung : "},
        {kv::ES_ERROR, 0, "Fehler", "Fehlermeldung: "},
        {kv::ES_WARNING, kv::SUBSTITUTE_TYPE_PTR, "Warnung", "Fehlermeldung: "},
    };
    for (const auto& c : cases) {
        shown.clear();
        // Generic code 0 has no text of its own, so the description comes directly after the
        // label.
        auto e = make_error(0, "x");
        e->SEVERITY = c.severity;
        e->SUBSTITUTETYPE = c.subst;
        kv::guarded([&] { kv::raise_error(e); });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, c.caption);
        EXPECT_NE(shown[0].message.find(std::string("\r\n") + c.label + "x\r\n"), std::string::npos) << shown[0].message;
    }
}

TEST_F(ErrorHandlerTest, PlainValueIsWrappedIntoAnError) {
    kv::runtime().error_log = false;
    // A value that isn't an error becomes the description of a new one, with DEFERROR as its
    // function.
    kv::guarded([&] { kv::MYDEFERROR(kv::Usual("Kein Objekt")); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].message.find("Fehlermeldung: Kein Objekt\r\n"), std::string::npos);
    EXPECT_NE(shown[0].message.find("Funktion: DEFERROR\r\n"), std::string::npos);
}

TEST(ErrorMessage, LinesInOrderWithTheirConditions) {
    auto e = make_error(kv::EG_OPEN, "Datei gesperrt");
    e->SUBSYSTEM = "DBFCDX";
    e->SUBCODE = 1001;
    e->SUBCODETEXT = "Open";
    e->OPERATION = "USE";
    e->FUNCSYM = kv::Symbol("DBUSEAREA");
    e->FILENAME = "C:\\DATEN\\VERHALT.DBF";
    e->ARG = "abc";
    e->ARGTYPE = static_cast<long>(kv::UsualType::String);
    e->ARGNUM = 2;
    e->ARGTYPEREQ = static_cast<long>(kv::UsualType::Number);
    const std::string m = kv::ERRORMESSAGE(e);
    // One block in fixed order: a line missing, added or moved changes it. The description appears
    // twice, under the error's own text and again as the explanation at the end.
    const std::string expected_tail =
        "Fehlermeldung: FEHLER BEIM \xD6""FFNEN\r\nDatei gesperrt\r\n"
        "Subsystem: DBFCDX\r\n"
        "Error Subcode: 1001 (Open)\r\n"
        "Operation: USE\r\n"
        "Funktion: DBUSEAREA\r\n"
        "Datei: C:\\DATEN\\VERHALT.DBF\r\n"
        "Argument: abc\r\n"
        "Typ: STRING\r\n"
        "2. Argument \r\n"
        "Erwarteter Typ: NUMERIC\r\n" +
        "Erläuterung: "_cp + "Datei gesperrt\r\n";
    const std::string head = "Datum   : " + kv::DTOC(kv::Date::today()) + "\r\nUhrzeit : ";
    EXPECT_EQ(m.substr(0, head.size()), head);
    // Guards the subtraction on the next line: with a shorter message the unsigned difference
    // would wrap around.
    ASSERT_GE(m.size(), expected_tail.size());
    EXPECT_EQ(m.substr(m.size() - expected_tail.size()), expected_tail);
    // Head and tail are compared exactly; the 10 characters between them are the time, 8 for
    // "hh:mm:ss" and 2 for the line break. Nothing else fits in.
    EXPECT_EQ(m.size(), head.size() + 10 + expected_tail.size());   // "hh:mm:ss\r\n"
}

TEST(ErrorMessage, EmptyErrorHasOnlyTheThreeFixedLines) {
    const std::string m = kv::ERRORMESSAGE(make_error(0));
    EXPECT_NE(m.find("\r\nFehlermeldung: \r\n"), std::string::npos);
    EXPECT_EQ(m.find("Erl"), std::string::npos);
    // Date, time and the label line, each ended by one break; the conditional lines are left out
    // when their fields are empty.
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 3);
}
