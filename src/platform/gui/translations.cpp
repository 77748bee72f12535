#include "platform/gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {

bool install_german_qt_texts() {
    static const bool loaded = [] {
        auto* app = QCoreApplication::instance();
        if (!app) return false;
        // Owned by the application: lives as long as the texts are needed.
        auto* tr = new QTranslator(app);
        if (!tr->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete tr;
            return false;
        }
        QCoreApplication::installTranslator(tr);
        return true;
    }();
    return loaded;
}

} // namespace kv
