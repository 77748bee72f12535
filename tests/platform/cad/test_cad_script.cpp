// The map control's script steps: a pick answered from the script, the snap
// line of the control and the map written in picture space.
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/cad/dbcad.h"
#include "platform/gui/application.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/shellwindow.h"
#include "support/tempdir.h"

using namespace kv;

// Plays a script against a live control inside the application's event loop and checks the pick
// result, the snap log, the saved picture and the exit code. The pick is queued before the script
// player starts, so it is waiting when the script's first steps run. The environment variables are
// set before the application is created and removed after it ends. The quit step lets EXEC return,
// after which the results are read.
TEST(CadScript, PickAnsweredSnapAndMapGrab) {
    register_cad_classes();
    kvtest::TempDir tmp;
    const auto png = tmp / "karte.png";
    kvtest::write_file(tmp / "script.txt", "snap\n"
                                           "pick 3505000 6006000 right\n"
                                           "mapgrab " + png.string() + "\n"
                                           "pick 1 1\n"
                                           "quit\n");
    setenv("KORVAN_SCRIPT", (tmp / "script.txt").c_str(), 1);
    setenv("KORVAN_SNAPLOG", (tmp / "snap.log").c_str(), 1);

    auto app = std::make_shared<APPLICATION>();
    auto shell = std::make_shared<SHELLWINDOW>();
    auto cad = std::make_shared<DBCAD>(shell.get(), 300, POINT{0, 0}, DIMENSION{500, 400});
    shell->SHOW();
    cad->devdisplayxy(1000, 800);
    cad->devcalibrate(1, 1, 3500000, 6010000, 1001, 801, 3510000, 6002000);
    cad->devgrcreate("dbcaufna", 30);
    cad->devgrcmdecolorset(1);
    cad->devgrcmdcircle("", 3505000, 6006000, 10);
    cad->devgrdisplay();
    double x = 0, y = 0;
    // Called directly, the pick would block before the script player could start.
    QTimer::singleShot(0, [&] { cad->devgetpoint("Fundpunkt:", x, y); });
    start_script_player(shell);
    app->EXEC();
    unsetenv("KORVAN_SCRIPT");
    unsetenv("KORVAN_SNAPLOG");

    // The second pick step found no pick waiting.
    EXPECT_EQ(script_exit_code(), 3);
    EXPECT_EQ(x, 3505000);
    EXPECT_EQ(y, 6006000);
    EXPECT_EQ(cad->devlastkey(), 27);
    const std::string log = kvtest::read_file(tmp / "snap.log");
    EXPECT_NE(log.find("DBCAD \"\" view "), std::string::npos) << log;
    EXPECT_NE(log.find(" prompt \"Fundpunkt:\" symbols 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("error pick 1 1"), std::string::npos) << log;
    QImage img(QString::fromStdString(png.string()));
    // The saved map has the picture's size, not the 500 by 400 of the control.
    ASSERT_EQ(img.size(), QSize(1000, 800));
    // The circle's centre is column 501, row 401 counted from 1, so 500, 400 in QImage's count
    // from 0. Its radius 10 is in pixels, which puts the outline at 510 and leaves the centre
    // white.
    EXPECT_EQ(img.pixelColor(510, 400), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(500, 400), QColor(Qt::white));
}
