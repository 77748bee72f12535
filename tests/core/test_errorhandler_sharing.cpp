// The sharing rule against the real table engine: another process holds the
// table exclusively, so opening it here fails quietly.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "core/errorhandler.h"
#include "core/globals.h"
#include "platform/gui/window.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbftable.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

TEST(ErrorHandlerSharing, TableHeldExclusivelyByAnotherProcessGivesFalseQuietly) {
    kvtest::TempDir tmp;
    const fs::path table = tmp / "VERHALT.DBF";
    ASSERT_TRUE(kv::xbase::DbfTable::create(table, {{"KURZ", 'C', 4, 0}, {"TEXT", 'C', 30, 0}}));

    // Two pipes keep the processes in step: through the first the child reports how its open went,
    // through the second the parent lets it go.
    int to_parent[2], to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        o.shared = false;
        char c = t.open(table, o) ? 'y' : 'n';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1);   // hold it until the parent is done
        // Leaves without returning into the test runner, so the child runs none of the destructors
        // and exit handlers it inherited, that of tmp included.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried its open. Without this wait the parent could reach the
    // table first and there would be no conflict.
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    // A copy, not a reference: the settings changed below are put back from it as a whole.
    const kv::RuntimeSettings saved = kv::runtime();
    kv::runtime().net_err = false;
    kv::runtime().error_log = true;
    kv::runtime().beep = true;
    kv::AXITGLOBAL();
    // The handler's log is expected in this folder, where the test reads it at the end.
    kv::ADDGLOBAL("DATENPATH", kv::Usual(tmp.str()));
    kv::INSTALLERRORHANDLER();
    int dialogs = 0, beeps = 0;
    kv::set_error_dialog_runner([&](const std::string&, const std::vector<std::string>&, const std::string&) {
        ++dialogs;
        // Answers with 3, the value the dialog returns for its abort button.
        return 3ul;
    });
    kv::set_beep_hook([&](unsigned) { ++beeps; });

    kv::xbase::DbfTable t;
    const bool opened = t.open(table);
    const bool net_err = kv::runtime().net_err;
    // Both counters are noted now because the missing table below raises a dialog of its own.
    const int dialogs_after_conflict = dialogs;
    const int beeps_after_conflict = beeps;
    // In contrast a missing table is shown (and the abort ends the guarded scope).
    kv::runtime().net_err = false;
    kv::xbase::DbfTable missing;
    // guarded() tells whether its body ran to the end; the abort leaves the body early, so false
    // is expected.
    const bool missing_ran_through = kv::guarded([&] { missing.open(tmp / "FEHLT.DBF"); });

    // Hooks, globals and settings are put back and the child is released before the first
    // expectation. The hooks refer to local counters and must not outlive the test.
    kv::set_error_dialog_runner({});
    kv::set_beep_hook({});
    kv::set_error_handler({});
    kv::AXITGLOBAL();
    kv::runtime() = saved;
    (void)!write(to_child[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);

    EXPECT_FALSE(opened);
    EXPECT_TRUE(net_err);
    EXPECT_EQ(dialogs_after_conflict, 0);
    EXPECT_EQ(beeps_after_conflict, 0);
    EXPECT_FALSE(missing_ran_through);
    EXPECT_EQ(dialogs, 1);
    // Only the missing table's entry is in the log.
    const std::string log = kvtest::read_file(tmp / "FMERROR.LOG");
    EXPECT_EQ(log.find("VERHALT"), std::string::npos);
    EXPECT_NE(log.find("Fehlermeldung: FEHLER BEIM "), std::string::npos);
}

// The child provokes the error and dies from it; the parent then looks at the exit code and at
// what reached the disk.
TEST(ErrorHandlerSharing, AbortedErrorWritesOpenTablesBeforeTheProgramEnds) {
    kvtest::TempDir tmp;
    const fs::path table = tmp / "FUNDE.DBF";
    ASSERT_TRUE(kv::xbase::DbfTable::create(table, {{"ART", 'C', 10, 0}}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kv::runtime().error_log = false;
        kv::INSTALLERRORHANDLER();
        kv::set_error_dialog_runner([](const std::string&, const std::vector<std::string>&, const std::string&) { return 3ul; });
        // _exit runs no destructors, so the table object cannot write its buffer on the way out. A
        // record found later was therefore written before this hook was called.
        kv::set_program_exit([](int code) { _exit(code); });
        kv::xbase::DbfTable t;
        kv::xbase::OpenOptions o;
        o.shared = false;   // exclusive: appends are buffered
        // Code 99 stands for a failed preparation and 98 below for a handler that returned, so the
        // parent can tell these from the expected code.
        if (!t.open(table, o) || !t.append() || !t.put(0, kv::Usual("AMSEL"))) _exit(99);
        auto e = std::make_shared<kv::Error>();
        e->GENCODE = kv::EG_WRITE;
        kv::raise_error(e);
        _exit(98);   // not reached: the handler ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kv::EG_WRITE);
    kv::xbase::DbfTable t;
    ASSERT_TRUE(t.open(table));
    ASSERT_EQ(t.record_count(), 1u);
    ASSERT_TRUE(t.go_top());
    // The field is 10 wide, so the five letters come back with five blanks behind them.
    EXPECT_EQ(t.get(0).str(), "AMSEL     ");
}
