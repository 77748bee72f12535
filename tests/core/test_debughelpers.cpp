/*
 * Checks the debugging aids: names of value types, the call stack as text, the beep, the dump of
 * references to dynamic memory, and the memory statistics with their box. Texts are compared as
 * returned or as written to the dump file. Beeps and boxes are caught by process-wide hooks, which
 * each test using them clears again by setting an empty one. The default folder is shared in the
 * same way, so the dump test saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/debughelpers.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/gui/window.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// The last two codes, 8 and -1, stand for values without a name, which give the fallback text.
TEST(DebugHelpers, TypeNames) {
    struct Case { long code; const char* name; } cases[] = {
        {7, "STRING"}, {5, "ARRAY"}, {6, "OBJECT"}, {3, "FLOAT"}, {14, "DWORD"}, {1, "LONG"},
        {12, "SHORT"}, {15, "REAL4"}, {16, "REAL8"}, {0, "VOID"}, {8, "*UE*"}, {-1, "*UE*"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::TYPE2STRING__(c.code), c.name) << c.code;
}

TEST(DebugHelpers, CallStackText) {
    // Must come before the first KV_ROUTINE: without a registered routine the text is a single
    // line break.
    EXPECT_EQ(kv::AFCALLSTACK(), "\r\n");
    KV_ROUTINE("SHLWINDOW:INIT");
    kv_call_frame_.set_line(40);
    // The lambda opens a second routine with its own kv_call_frame_, which hides the outer one.
    // The innermost routine is listed first.
    [] {
        KV_ROUTINE("DLGBEZUG:PSHOK");
        kv_call_frame_.set_line(7);
        EXPECT_EQ(kv::AFCALLSTACK(), "\r\nCalled from :   DLGBEZUG:PSHOK  (7)\r\nCalled from :   SHLWINDOW:INIT  (40)\r\n");
    }();
}

TEST(DebugHelpers, BeepReachesThePlatformSoundOnce) {
    int beeps = 0;
    kv::set_beep_hook([&](unsigned) { ++beeps; });
    kv::BEEP__();
    kv::set_beep_hook({});
    EXPECT_EQ(beeps, 1);
}

TEST(DebugHelpers, DumpWithoutReferencesHoldsCountAndRule) {
    kvtest::TempDir tmp;
    const std::string saved = kv::runtime().default_dir;
    kv::runtime().default_dir = tmp.str();
    // AFDUMP has to replace the file; if it appended, the comparison of the whole contents would
    // fail.
    kvtest::write_file(tmp / "FMDUMP.DMP", "old contents that must go");
    kv::AFDUMP(0);
    kv::runtime().default_dir = saved;
    EXPECT_EQ(kvtest::read_file(tmp / "FMDUMP.DMP"),
              "Active References TO Dynamic Memory: 0\r\n" + std::string(43, '-') + "\r\n");
}

TEST(DebugHelpers, DumpRecordsAreLabelledAndCappedAtTheBuffer) {
    kv::DumpRecord r;
    r.creator = 1;
    r.value_type = 7;
    r.dyn_address = 0x1000;
    r.size = 12;
    r.ref_address = 0x2000;
    r.value_text = "Amsel";
    kv::DumpRecord other = r;
    // The second record differs in creator and type only: creator 2 reads RegisterKid() instead of
    // Compiler, and the unknown type 99 falls back to *UE*.
    other.creator = 2;
    other.value_type = 99;
    const std::string one = kv::dump_text({r, other});
    EXPECT_EQ(one,
              "Active References TO Dynamic Memory: 2\r\n" + std::string(43, '-') + "\r\n"
              "1.\r\n  Created by : Compiler\r\n  Value Type : STRING\r\n  Dyn. Addr. : 0x00001000\r\n"
              "  Size       : 12\r\n  Reference  : 0x00002000\r\n  Value      : Amsel\r\n\r\n"
              "2.\r\n  Created by : RegisterKid()\r\n  Value Type : *UE*\r\n  Dyn. Addr. : 0x00001000\r\n"
              "  Size       : 12\r\n  Reference  : 0x00002000\r\n  Value      : Amsel\r\n\r\n");
    // With 150 records the header still gives the full number, but the list stops after entry 100.
    const std::string many = kv::dump_text(std::vector<kv::DumpRecord>(150, r));
    EXPECT_NE(many.find("Memory: 150\r\n"), std::string::npos);
    EXPECT_NE(many.find("\r\n100.\r\n"), std::string::npos);
    EXPECT_EQ(many.find("\r\n101.\r\n"), std::string::npos);
}

TEST(DebugHelpers, MemoryInfosListEveryStatistic) {
    const std::string t = kv::memory_infos_text();
    const int codes[] = {-1, 0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 28, 29, 30, 32, 33, 100};
    std::size_t pos = 0;
    for (int c : codes) {
        const std::string key = std::to_string(c) + "\t";
        std::size_t at = t.find(key, pos);
        ASSERT_NE(at, std::string::npos) << c;
        // The key "0\t" also occurs within "10\t", so a hit counts only at the start of the text
        // or right after a line break. Searching on from pos checks the order of the codes as
        // well.
        EXPECT_TRUE(at == 0 || t.compare(at - 2, 2, "\r\n") == 0) << c;
        pos = at + key.size();
    }
    EXPECT_NE(t.find("0\tTotal amount of free memory GetFreeSpace()\t\t"), std::string::npos);
    EXPECT_EQ(kv::memory_statistic(8), 0);   // no atom table here
    EXPECT_GT(kv::memory_statistic(0), 0);   // free memory
    EXPECT_GT(kv::memory_statistic(13), 0);  // total memory
}

TEST(DebugHelpers, MemoryInfosBoxIsSystemModalAfterABeep) {
    std::vector<kv::BoxRequest> boxes;
    int beeps = 0;
    // The answerer replies at once, so no box waits for a user.
    kv::set_box_answerer([&](const kv::BoxRequest& r) { boxes.push_back(r); return 1u; });
    kv::set_beep_hook([&](unsigned) { ++beeps; });
    kv::AFMEMORYINFOS();
    kv::set_box_answerer({});
    kv::set_beep_hook({});
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Memory-Infos");
    EXPECT_EQ(boxes[0].text.rfind("-1\tLargest memory block you can allocate\t\t", 0), 0u);
    // The 26 statistics make 26 lines with 25 breaks between them, so none follows the last.
    EXPECT_EQ(std::count(boxes[0].text.begin(), boxes[0].text.end(), '\n'), 25);
    EXPECT_EQ(boxes[0].style & 0x1000u, 0x1000u);
}

TEST(DebugHelpers, EveryShellWindowAnswersTheMemoryDumpEvent) {
    std::vector<kv::BoxRequest> boxes;
    kv::set_box_answerer([&](const kv::BoxRequest& r) { boxes.push_back(r); return 1u; });
    auto shell = std::make_shared<kv::SHELLWINDOW>();
    EXPECT_TRUE(kv::has_method(*shell, "__SHOWMEMORYDUMP"));
    // Sent by name, as the event would be, so the test covers the entry in the method table and
    // not just the function.
    kv::send(*shell, "__SHOWMEMORYDUMP");
    kv::set_box_answerer({});
    shell->DESTROY();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Memory-Infos");
}
