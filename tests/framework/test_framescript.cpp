// The frame window in a scripted run of the real program on the demo data:
// a table dropped on it opens in the ready-made browse window.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/demosuite.h"
#include "support/korvanrun.h"

namespace {

class FrameScript : public kvtest::DemoSuite {};

TEST_F(FrameScript, ADroppedTableOpensInABrowseWindow) {
    const std::string table = (data() / "db_Kreis.dbf").string();
    auto o = kvtest::run_korvan(data(), "open FRAMEWINDOW\ntarget FRAMEWINDOW\ndrop " + table + " " +
                                            (data() / "fehlt.DBF").string() + "\ntarget TBROWSEWIN\nsnap\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    auto b = kvtest::snap_blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u) << o.snaps;
    EXPECT_EQ(b[0][0], "window TBROWSEWIN \"Browse " + table + "\"");
    ASSERT_GE(b[0].size(), 3u) << o.snaps;
    EXPECT_EQ(b[0][1], "TBC grid recno 1");
    EXPECT_EQ(b[0][2], "  KREIS \"Flensburg                        \"");
    EXPECT_EQ(o.boxes, "");
}

} // namespace
