// kvtool help page TOPIC: the page file the help display shows for a topic.
#include <QGuiApplication>
#include <iostream>

#include "kvtool.h"
#include "platform/help/helpdisplay.h"

namespace {

int cmd_help_page(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("help page TOPIC");
    auto app = kvtool::offscreen_app();  // the help folder lies beside the program
    const auto page = kv::HELPDISPLAY::page_for(kvtool::arg_cp(a[0]));
    if (page.empty()) {
        std::cerr << "kvtool: keine Hilfeseiten in " << kv::HELPDISPLAY::help_folder().string() << "\n";
        return 1;
    }
    std::cout << page.string() << "\n";
    return 0;
}

KVTOOL_COMMAND("help page", "TOPIC", cmd_help_page);

} // namespace
