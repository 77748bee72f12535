#include "core/dlgerror.h"

#include <QApplication>

unsigned long run_dlgerror(const std::string& message, const std::vector<std::string>& stack_lines,
                           const std::string& caption) {
    // Without a GUI there is nobody to ask: the error ends the operation.
    if (!qApp) return 0;
    return 0;
}
