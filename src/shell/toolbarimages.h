#pragma once
// The program's toolbar pictures ("BMPTOOLBAR"): by image number, drawn from
// Qt's standard icons where one shows the meaning and our own SVG pictures
// otherwise.
#include <QIcon>

namespace kv {

// The picture of an image number; a null icon for a number the strip lacks.
QIcon toolbar_picture(int image);
// Makes the pictures the toolbar's images (once; before the menu is built).
void install_toolbar_pictures();

} // namespace kv
