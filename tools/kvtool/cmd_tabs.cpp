// kvtool tabs WIDTH [--norightalign] [--disabled N,...] CAPTION... -- ACTION...
#include <QApplication>
#include <iostream>
#include <set>
#include <sstream>

#include "controls/apptabcontrol.h"
#include "forms/appdatawindow.h"
#include "kvtool.h"

namespace {

// Builds a tab control with one page per caption on a form that is never shown, then runs the
// actions after the double dash and prints the active page after each. The change callback writes
// its own line as a switch happens, so changed lines come before the active line of the same
// action. Pages count from 1 in the options and the output but from 0 in the vectors.
const char* kUse = "tabs WIDTH [--norightalign] [--disabled N,...] CAPTION... -- ACTION...";

// Anything that is not a symbol, an empty value included, prints as NIL.
std::string symbol_text(const kv::Usual& v) { return v.is_symbol() ? v.symbol().name() : "NIL"; }

int cmd_tabs(const kvtool::Args& a) {
    if (a.empty()) return kvtool::usage_error(kUse);
    long width = 0;
    try {
        width = std::stol(a[0]);
    } catch (...) {
        return kvtool::usage_error(kUse);
    }
    bool right_align = true;
    std::set<long> disabled;
    std::vector<std::string> captions;
    std::size_t i = 1;
    for (; i < a.size() && a[i] != "--"; ++i) {
        if (a[i] == "--norightalign") {
            right_align = false;
        } else if (a[i] == "--disabled" && i + 1 < a.size()) {
            // Takes page numbers counted from 1, as in 2,3. An empty item, as in 2,,3, makes stol
            // throw and ends in the usage error.
            std::stringstream list(a[++i]);
            for (std::string n; std::getline(list, n, ',');) {
                try {
                    disabled.insert(std::stol(n));
                } catch (...) {
                    return kvtool::usage_error(kUse);
                }
            }
        } else {
            captions.push_back(kvtool::arg_cp(a[i]));
        }
    }
    // The double dash is required even when no action follows it.
    if (i >= a.size() || width <= 0 || captions.empty()) return kvtool::usage_error(kUse);
    // Starts one past the double dash, so index 0 is the first action.
    const kvtool::Args actions(a.begin() + static_cast<long>(i) + 1, a.end());

    auto app = kvtool::offscreen_app(true);
    // Never shown: no expose refreshes the strip between the actions.
    auto form = std::make_shared<kv::APPDATAWINDOW>();
    auto surface = form->GETFORMSURFACE__();
    // The surface is 40 wider than the strip: WIDTH 300 gives 340.
    surface->HANDLE()->resize(static_cast<int>(width) + 40, 300);
    // Carries the same id, 100, as the tab control created next, and gives the area WIDTH by 200.
    auto placeholder = std::make_shared<kv::FIXEDTEXT>(surface.get(), 100, kv::POINT{0, 20}, kv::DIMENSION{width, 200});
    auto tab = std::make_shared<kv::APPTABCONTROL>(form, 100);
    form->REGISTERTABCONTROL(tab);
    tab->RIGHTALIGN(kv::Usual(right_align));
    std::vector<std::shared_ptr<kv::FIXEDTEXT>> pages;
    for (std::size_t p = 0; p < captions.size(); ++p) {
        // Page ids run from 200 in caption order, apart from the 100 used above.
        auto page = std::make_shared<kv::FIXEDTEXT>(surface.get(), 200 + static_cast<unsigned>(p), kv::POINT{10, 30},
                                                    kv::DIMENSION{100, 20}, captions[p]);
        pages.push_back(page);
        // The page at index p is number p + 1, so --disabled 2 turns off the one at index 1.
        form->REGISTERTABPAGE(kv::Usual(std::string()), kv::Usual(captions[p]), kv::Usual(page),
                              kv::Usual(!disabled.count(static_cast<long>(p) + 1)));
    }
    // Set after the pages are registered, so adding them prints no changed lines. The size tests
    // let a call with fewer arguments print NIL.
    tab->BTABCHANGED = kv::Usual(kv::CodeBlock([](const kv::Array& args) {
        std::cout << "changed " << symbol_text(args.size() > 1 ? args[1] : kv::Usual()) << " "
                  << symbol_text(args.size() > 2 ? args[2] : kv::Usual()) << "\n";
        return kv::Usual();
    }));
    std::cout << "width " << tab->TABPAGEWIDTH() << "\n";
    for (std::size_t k = 0; k < actions.size(); ++k) {
        const std::string& act = actions[k];
        // True when a word follows the action. Without one, click and skip match no branch and end
        // in the usage error.
        const bool value = k + 1 < actions.size();
        if (act == "refresh") {
            tab->REFRESH();
        } else if (act == "click" && value) {
            // As the form base hands a click on: the strip's test, then the push.
            const kv::POINT p{std::stol(actions[++k]), 5};
            if (tab->INTABPAGEAREA(p)) tab->PUSHTABPAGE(p);
        } else if (act == "skip" && value) {
            tab->SKIP(std::stol(actions[++k]));
        } else if (act == "enable" && k + 2 < actions.size()) {
            // The two increments take the symbol and then the flag, so their order matters; the
            // condition above guarantees that both words exist.
            const std::string sym = kvtool::arg_cp(actions[++k]);
            const std::string flag = actions[++k];
            if (flag != "on" && flag != "off") return kvtool::usage_error(kUse);
            tab->TABPAGEENABLE(kv::Usual(sym), kv::Usual(flag == "on"));
        } else if (act == "hide") {
            tab->HIDE();
        } else if (act == "show") {
            tab->SHOW();
        } else {
            return kvtool::usage_error(kUse);
        }
        const long n = tab->ACTIVETABPAGENO();
        // The page number is checked against the list before n - 1 is used as an index, so 0 or a
        // number past the end prints NIL.
        const std::string sym = n >= 1 && n <= static_cast<long>(tab->APAGES.size())
                                    ? tab->APAGES[static_cast<std::size_t>(n - 1)].symbol.name()
                                    : std::string("NIL");
        std::cout << "active " << n << " " << sym << "\n";
    }
    // The tab control is destroyed before the form it was built on.
    tab->DESTROY();
    form->DESTROY();
    return 0;
}

KVTOOL_COMMAND("tabs", kUse, cmd_tabs);

} // namespace
