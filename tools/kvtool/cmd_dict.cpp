// kvtool dict dump DEFFILE DBFOLDER [INDEXFOLDER]
#include <QApplication>
#include <iostream>

#include "framework/dictionary.h"
#include "kvtool.h"

namespace {

// Dictionary entries may hold symbols as well as strings; a symbol is shown by its name.
std::string text_of(const kv::Usual& v) { return v.is_symbol() ? v.symbol().name() : v.str(); }

int cmd_dict_dump(const kvtool::Args& a) {
    if (a.size() < 2 || a.size() > 3) return kvtool::usage_error("dict dump DEFFILE DBFOLDER [INDEXFOLDER]");
    // Declared before the dictionary, so the application object is destroyed after it.
    auto app = kvtool::offscreen_app(true);
    bool ok = false;
    // A missing index folder is passed as an empty string, not as an empty Usual like the two
    // arguments after it. Success comes back through ok, which has to be tested before the array
    // is read.
    kv::DICTIONARY dict(kv::Usual(kvtool::arg_cp(a[0])), kv::Usual(kvtool::arg_cp(a[1])),
                        kv::Usual(a.size() > 2 ? kvtool::arg_cp(a[2]) : std::string()), kv::Usual(), kv::Usual(), &ok);
    if (!ok) return kvtool::usage_error("definition not readable: " + a[0]);
    for (const kv::Usual& e : dict.DICARRAY()) {
        const kv::Array& entry = *e.array();
        // Elements 0, 1 and 4 go on the table's line; element 3 is the list of its indexes, walked
        // below, and element 2 is not printed.
        std::cout << "TABLE " << kvtool::quoted(text_of(entry[0])) << " " << kvtool::quoted(text_of(entry[1])) << " "
                  << kvtool::quoted(text_of(entry[4])) << "\n";
        for (const kv::Usual& i : *entry[3].array()) {
            const kv::Array& ie = *i.array();
            std::cout << "  INDEX";
            // All elements of an index entry are printed, whatever their number, so the length of
            // these lines follows the dictionary.
            for (const kv::Usual& v : ie) std::cout << " " << kvtool::quoted(text_of(v));
            std::cout << "\n";
        }
    }
    return 0;
}

KVTOOL_COMMAND("dict dump", "DEFFILE DBFOLDER [INDEXFOLDER]", cmd_dict_dump);

} // namespace
