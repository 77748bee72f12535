#include <QApplication>
#include <memory>

#include "core/app.h"
#include "shell/shlwindow.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    kv::register_shell_classes();
    auto app = std::make_shared<APP>();
    app->START();
    return app->exit_code();
}
