#include "shell/toolbarimages.h"

#include "platform/gui/menu.h"
#include "platform/gui/resources.h"

// The resource file lives in this static library: its initialiser must be
// called by name, from the global namespace.
static void init_toolbar_resources() { Q_INIT_RESOURCE(toolbar); }

namespace kv {

QIcon toolbar_picture(int image) {
    // The strip holds the standard pictures, but from the search button on
    // they stand ten places earlier than the standard numbers (116 is the
    // standard 126, the magnifier); behind them the five map-set digits.
    if (image >= 123 && image <= 127) {
        install_toolbar_pictures();
        return load_picture(QStringLiteral(":/toolbar/set%1.svg").arg(image - 122));
    }
    if (image >= 116 && image <= 122) return standard_button_picture(image + 10);
    // The complex search: a magnifier with a plus, whatever the theme draws for zooming in.
    if (image == 36) return program_picture("search_plus.svg");
    if (image >= 1 && image <= 46) return standard_button_picture(image);
    return {};
}

void install_toolbar_pictures() {
    static const bool done = [] {
        init_toolbar_resources();
        set_toolbar_images([](int image) { return toolbar_picture(image); });
        return true;
    }();
    (void)done;
}

} // namespace kv
