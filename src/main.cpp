#include <QApplication>
#include <memory>

#include "core/app.h"
#include "data/indexkeys.h"
#include "files/basestruct.h"
#include "shell/shlwindow.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // Index keys of the tables call UMLAUT and DATUMINDEX: known before any table opens.
    kv::register_index_key_functions();
    kv::register_shell_classes();
    // Members that later libraries attach to the shell by name come after the shell's own.
    kv::register_files_classes();
    auto app = std::make_shared<APP>();
    app->START();
    return app->exit_code();
}
