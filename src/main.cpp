#include <QApplication>
#include <memory>

#include "core/app.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    auto app = std::make_shared<APP>();
    app->START();
    return app->exit_code();
}
