/*
 * Sets up Qt, its German texts and the program classes, then runs APP and returns its exit code.
 */
#include <QApplication>
#include <memory>

#include "core/app.h"
#include "platform/gui/translations.h"
#include "shell/programclasses.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    kv::install_german_qt_texts();
    kv::register_program_classes();
    auto app = std::make_shared<kv::APP>();
    app->START();
    return app->exit_code();
}
