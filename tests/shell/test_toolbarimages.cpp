// The shell's toolbar strip shares its pictures with the standard buttons,
// and the program's resources are known by name.
#include <gtest/gtest.h>

#include "platform/gui/resources.h"
#include "platform/gui/shellwindow.h"
#include "shell/programclasses.h"
#include "shell/toolbarimages.h"

using namespace kv;

namespace {
QImage image_of(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
} // namespace

TEST(ToolbarImages, StripNumbersShowTheStandardPictures) {
    // {strip image, standard button}: the same picture in both.
    const std::pair<int, int> same[] = {{3, 3}, {5, 5}, {46, 46}, {116, 126}, {117, 127}, {121, 131}, {122, 132}};
    for (auto [strip, standard] : same) {
        ASSERT_FALSE(toolbar_picture(strip).isNull()) << strip;
        EXPECT_EQ(image_of(toolbar_picture(strip)), image_of(standard_button_picture(standard))) << strip;
    }
    // The complex search keeps its magnifier with a plus; the map-set digits are the strip's own.
    EXPECT_EQ(image_of(toolbar_picture(36)), image_of(program_picture("search_plus.svg")));
    EXPECT_FALSE(toolbar_picture(123).isNull());
    EXPECT_NE(image_of(toolbar_picture(123)), image_of(toolbar_picture(124)));
}

TEST(ToolbarImages, ProgramIconByName) {
    register_program_classes();
    EXPECT_FALSE(resource_path("ICON", "APPCLASS").empty());
    EXPECT_NE(image_of(ICON("APPCLASS").qicon()), image_of(ICON("NOSUCHICON").qicon()));
}
