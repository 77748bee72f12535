#pragma once
// Qt's own texts (the edit context menu, file dialogs, standard buttons) in German.

namespace kv {

// Loads Qt's German translations into the running application, once; false
// when they are not installed (Qt's texts then stay English).
bool install_german_qt_texts();

} // namespace kv
