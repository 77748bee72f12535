#pragma once
// The program's toolbar pictures ("BMPTOOLBAR"): by image number, the
// pictures of the standard toolbar buttons and the five map-set digits. Also
// makes the program's resource index known.
#include <QIcon>

namespace kv {

// The picture of an image number; a null icon for a number the strip lacks.
QIcon toolbar_picture(int image);
// Makes the pictures the toolbar's images and the program's resources known
// (once; before the menu is built).
void install_toolbar_pictures();

} // namespace kv
