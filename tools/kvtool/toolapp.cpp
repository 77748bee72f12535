// What only the full tool has: the GUI application of the commands that
// need one, the feedback dialog's log.
#include <QApplication>
#include <QGuiApplication>
#include <iostream>

#include "core/dlgfeedback.h"
#include "kvtool.h"

namespace kvtool {

std::unique_ptr<QGuiApplication> offscreen_app(bool widgets) {
    if (QGuiApplication::instance()) return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << "kvtool: " << text.toStdString() << "\n";
    });
    static int argc = 1;
    static char name[] = "kvtool";
    static char* argv[] = {name, nullptr};
    if (widgets) return std::make_unique<QApplication>(argc, argv);
    return std::make_unique<QGuiApplication>(argc, argv);
}

void log_feedback(const std::string& caption, const std::string& text, long) {
    kv::feedback_log("caption", caption);
    kv::feedback_log("text", text);
}

} // namespace kvtool
