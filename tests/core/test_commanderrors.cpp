// A command's guard: the failures of its files end the command with one box,
// every other error still reaches the handler installed before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "core/commanderrors.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/osfile.h"
#include "support/tempdir.h"

namespace {

// Only builds the error; the caller raises it or hands it to command_error_text. The description
// is the same for each error made here and appears word for word in the expected box texts below,
// so changing it means changing them too.
kv::ErrorPtr error_of(long gencode, long oscode, bool can_default, const std::string& file = "C:\\KORVAN\\DATEN\\LA.DBF") {
    auto e = std::make_shared<kv::Error>();
    e->GENCODE = gencode;
    e->OSCODE = oscode;
    e->CANDEFAULT = can_default;
    e->FILENAME = file;
    e->DESCRIPTION = "Tabelle kann nicht geschrieben werden";
    return e;
}

// Gives each test its own box log inside a temporary folder and an outer handler that counts. That
// handler must be in place before a CommandErrors is constructed, because the tests check that
// errors the guard doesn't take still arrive there.
class CommandErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVAN_BOXLOG", (tmp / "boxes.log").c_str(), 1);
        // An answer set in the environment of the test run must not decide how the boxes here are
        // answered.
        unsetenv("KORVAN_BOXANSWER");
        // The handler before the command: counts what reaches it and asks for a retry.
        kv::set_error_handler([this](const kv::ErrorPtr&) {
            ++reached;
            // True is the opposite of the default result the guard gives, so the value returned by
            // raise_error alone tells which of the two answered.
            return kv::Usual(true);
        });
    }
    void TearDown() override {
        // The handler captures this, so it has to go before the fixture is destroyed.
        kv::set_error_handler(nullptr);
        unsetenv("KORVAN_BOXLOG");
    }
    // A log that doesn't exist yet reads as an empty string, so "no box" can be compared like
    // other contents.
    std::string boxes() const {
        return std::filesystem::exists(tmp / "boxes.log") ? kvtest::read_file(tmp / "boxes.log") : std::string();
    }
    kvtest::TempDir tmp;
    int reached = 0;
};

} // namespace

TEST_F(CommandErrorsTest, FailedFilesGetTheDefaultResultAndEveryOtherErrorTheHandler) {
    struct Case {
        const char* what;
        long gencode, oscode;
        bool can_default;
        bool taken;
    };
    // The two EG_OPEN rows differ only in the system's code: a missing file is taken, a sharing
    // violation is passed on. The last row may have a default result and is passed on all the
    // same, so can_default alone doesn't decide it.
    const Case cases[] = {
        {"a write", kv::EG_WRITE, kv::OS_DISK_FULL, true, true},
        {"a file that cannot be made", kv::EG_CREATE, 0, true, true},
        {"a missing file", kv::EG_OPEN, kv::OS_FILE_NOT_FOUND, true, true},
        {"a damaged index", kv::EG_CORRUPTION, 0, true, true},
        {"memory an index build ran out of", kv::EG_MEM, 0, true, true},
        {"a table another user holds", kv::EG_OPEN, kv::OS_SHARING_VIOLATION, true, false},
        {"a missing method", kv::EG_NOMETHOD, 0, false, false},
        {"a wrong type", kv::EG_DATATYPE, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reached = 0;
        kv::Usual answer;
        bool failed = false;
        {
            kv::CommandErrors errors(nullptr, "Dateiexport");
            answer = kv::raise_error(error_of(c.gencode, c.oscode, c.can_default));
            // Asked inside the block, since the guard ends at the closing brace.
            failed = errors.failed();
        }
        EXPECT_EQ(failed, c.taken);
        EXPECT_EQ(reached, c.taken ? 0 : 1);
        // A taken error answers false, the default result; one passed on answers true, the retry
        // of the fixture's handler.
        EXPECT_EQ(answer, kv::Usual(!c.taken));
    }
    // Outside the command the handler gets everything again.
    reached = 0;
    // The same kind of error was taken in the first row. A count of 1 here shows that the end of
    // the guard put the earlier handler back.
    kv::raise_error(error_of(kv::EG_WRITE, 0, true));
    EXPECT_EQ(reached, 1);
}

TEST_F(CommandErrorsTest, OneBoxNamesTheFirstFailedFileAndTheCause) {
    {
        // A guard that meets no failure must leave no box when it ends.
        kv::CommandErrors errors(nullptr, "Dateiexport");
    }
    EXPECT_EQ(boxes(), "");
    {
        kv::CommandErrors errors(nullptr, "Dateiexport");
        // The error raised next carries the system code 0, so the sentence about the full disk in
        // the expected box can only come from this note.
        kv::note_disk_full();
        kv::raise_error(error_of(kv::EG_WRITE, 0, true, "C:\\KORVAN\\LEXPO_AV.DBF"));
        // A later failure of the same command. The whole log is compared below, so a second box or
        // the name of this file in the first one would fail the test.
        kv::raise_error(error_of(kv::EG_CREATE, 0, true, "C:\\KORVAN\\LEXPO_Z1.DBF"));
    }
    // The log writes line breaks as the visible characters \r\n and an umlaut as two bytes, while
    // command_error_text, compared further down, returns real line breaks and umlauts of one byte.
    EXPECT_EQ(boxes(), "Dateiexport\tDie Datei kann nicht geschrieben werden:\\r\\nC:\\KORVAN\\LEXPO_AV.DBF\\r\\n"
                       "Tabelle kann nicht geschrieben werden\\r\\nAuf dem Datentr\xC3\xA4ger ist nicht gen\xC3\xBCgend Speicherplatz vorhanden.\\r\\n"
                       "Der Vorgang wurde abgebrochen.\t16\n");
    // Without a full disk: the error's own words and the system's.
    EXPECT_EQ(kv::command_error_text(*error_of(kv::EG_OPEN, kv::OS_FILE_NOT_FOUND, true), false),
              "Die Datei kann nicht ge\xF6" "ffnet werden:\r\nC:\\KORVAN\\DATEN\\LA.DBF\r\n"
              "Tabelle kann nicht geschrieben werden\r\nDas System kann die angegebene Datei nicht finden.\r\n"
              "Der Vorgang wurde abgebrochen.");
    // An index file that could not be written is the file named; the
    // engine's words, which say the same of it, are not said again.
    auto index = error_of(kv::EG_WRITE, kv::OS_DISK_FULL, true, "C:\\KORVAN\\INDEX\\LA.CDX");
    // The description names LA.CDX, the very file in FILENAME, and therefore drops out of the
    // text. In the memory case below FILENAME is the table and the description names the index, so
    // there both are kept.
    index->DESCRIPTION = "Indexdatei LA.CDX kann nicht geschrieben werden";
    EXPECT_EQ(kv::command_error_text(*index, false),
              "Die Datei kann nicht geschrieben werden:\r\nC:\\KORVAN\\INDEX\\LA.CDX\r\n"
              "Auf dem Datentr\xE4ger ist nicht gen\xFCgend Speicherplatz vorhanden.\r\nDer Vorgang wurde abgebrochen.");
    // Memory that ran out: said as such, with the table and the index the build was for.
    auto memory = error_of(kv::EG_MEM, 0, true, "C:\\KORVAN\\DATEN\\LGROSSAV.DBF");
    memory->DESCRIPTION = "Indexdatei LGROSSAV.CDX kann nicht erstellt werden: zu wenig Arbeitsspeicher";
    EXPECT_EQ(kv::command_error_text(*memory, false),
              "Zu wenig Arbeitsspeicher:\r\nC:\\KORVAN\\DATEN\\LGROSSAV.DBF\r\n"
              "Indexdatei LGROSSAV.CDX kann nicht erstellt werden: zu wenig Arbeitsspeicher\r\n"
              "Der Vorgang wurde abgebrochen.");
}

TEST(CommandFolder, OnlyAFailedCommandLosesTheFilesItMade) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed" : "done");
        kvtest::TempDir tmp;
        kvtest::write_file(tmp / "OLD.CDX", "old");
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
        {
            kv::CommandErrors errors(nullptr, "Datei \xF6" "ffnen");
            // Declared after the guard and so destroyed before it: the folder can still ask the
            // guard whether the command failed. Swapping the two declarations would break that.
            kv::CommandFolder folder(errors, tmp.path());
            kvtest::write_file(tmp / "NEW.CDX", "new");
            if (fail) kv::raise_error(error_of(kv::EG_WRITE, 0, true));
        }
        kv::set_error_handler(nullptr);
        // OLD.CDX was there before the CommandFolder was made and stays in both runs; NEW.CDX came
        // afterwards and is lost only in the failed one.
        EXPECT_TRUE(std::filesystem::exists(tmp / "OLD.CDX"));
        EXPECT_EQ(std::filesystem::exists(tmp / "NEW.CDX"), !fail);
    }
}

// In an index folder a failed command takes back only the files this process
// made and nobody else holds: a whole index another user placed meanwhile,
// or one of ours another user opened, stays.
TEST(CommandFolder, AFailedCommandLeavesAnotherUsersIndex) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed" : "done");
        kvtest::TempDir tmp;
        kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
        pid_t user = -1;
        int release = -1;
        {
            kv::CommandErrors errors(nullptr, "Datei \xF6" "ffnen");
            kv::CommandFolder folder(errors, tmp.path(), true);
            kv::xbase::OsFile ours;
            ASSERT_TRUE(ours.create_new(tmp / "OURS.CDX"));
            ours.close();
            // A forked child plays the other user: its file appears in the folder during the
            // command but isn't made by this process.
            const pid_t other = ::fork();
            ASSERT_GE(other, 0);
            // The child leaves through _exit, so it never runs the destructors of its copies of
            // the guard, the folder and the temporary directory, which would act on the parent's
            // files.
            if (other == 0) {
                kv::xbase::OsFile theirs;
                ::_exit(theirs.create_new(tmp / "THEIRS.CDX") ? 0 : 1);
            }
            int status = 0;
            // Waiting here makes sure THEIRS.CDX exists before the command ends.
            ASSERT_EQ(::waitpid(other, &status, 0), other);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // Ours, but another user has opened it meanwhile.
            kv::xbase::OsFile used;
            ASSERT_TRUE(used.create_new(tmp / "USED.CDX"));
            used.close();
            // Two pipes set the order: over ready the child reports that it has tried to take the
            // file, over done the parent lets it go.
            int ready[2], done[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(done), 0);
            user = ::fork();
            ASSERT_GE(user, 0);
            if (user == 0) {
                kv::xbase::OsFile f;
                // The byte is written even if opening or locking failed, so the parent doesn't
                // hang; the outcome travels in the exit code instead.
                const bool held = f.open(tmp / "USED.CDX", true) && f.lock(kv::xbase::lockpos::open_mode, 1, false);
                (void)!::write(ready[1], "x", 1);
                // The child has its own copy of the write end of done, so the parent closing its
                // end would not wake this read. A byte must be written.
                char c;
                (void)!::read(done[0], &c, 1);
                ::_exit(held ? 0 : 1);
            }
            char c;
            ASSERT_EQ(::read(ready[0], &c, 1), 1);
            // The array ends with the block, but the child may be released only after it: USED.CDX
            // has to be held while the folder and the guard are destroyed.
            release = done[1];
            if (fail) kv::raise_error(error_of(kv::EG_WRITE, 0, true));
        }
        (void)!::write(release, "x", 1);
        int status = 0;
        ASSERT_EQ(::waitpid(user, &status, 0), user);
        // Exit code 0 proves that the child really held USED.CDX; without that the check on the
        // file below would say little.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        kv::set_error_handler(nullptr);
        EXPECT_EQ(std::filesystem::exists(tmp / "OURS.CDX"), !fail);
        EXPECT_TRUE(std::filesystem::exists(tmp / "THEIRS.CDX"));
        EXPECT_TRUE(std::filesystem::exists(tmp / "USED.CDX"));
    }
}
