// The README's pictures: the scripted runs that make them still reach the
// entry form and the distribution map, and the pictures show them.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(Screenshots, ScriptedRunsMakeTheEntryFormAndTheDistributionMap) {
    const fs::path root = fs::path(KV_FIXTURES).parent_path().parent_path();
    kvtest::TempDir out;
    const kvtest::RunResult r = kvtest::run("KORVAN=" + kvtest::shell_quote(KV_KORVAN) + " KVTOOL=" +
                                            kvtest::shell_quote(KV_KVTOOL) + " bash " +
                                            kvtest::shell_quote(root / "scripts" / "screenshots.sh") + " " +
                                            kvtest::shell_quote(out.path()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const QImage form(QString::fromStdString((out / "eingabemaske.png").string()));
    ASSERT_FALSE(form.isNull()) << r.out;
    EXPECT_GE(form.width(), 640);
    EXPECT_GE(form.height(), 400);
    // The map shows the toad's find as a red symbol.
    const QImage map(QString::fromStdString((out / "verbreitungskarte.png").string()));
    ASSERT_FALSE(map.isNull()) << r.out;
    long red = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QColor c = map.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(red, 0);
}

} // namespace
