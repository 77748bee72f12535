/*
 * Rebuilds the shell's status text for an order code: the text is read from CMELDUNG, changed with
 * the help of order_name, written back and shown in the status bar.
 */
#include "records/orderstatus.h"

#include <algorithm>
#include <string>

#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

// Gives nullptr for a code without a name, which leaves the text uncut; 9 has none because the
// caller blanks the text for it.
const char* order_name(long code, bool table_view) {
    switch (code) {
    case 1: return "DATUM";
    case 2: return "ART";
    case 3: return "ART + BEO-ORT";
    case 4: return "BIOTOP + ART";
    case 5: return table_view ? "QUADRANT + ORTLOKAL" : "QUADRANT + BEO-ORT";
    case 6: return "ORTSNAME";
    case 7: return "ARTCODE + DATUM";
    case 8: return "GK-R";
    case 10: return "ohne Index";
    case 11: return table_view ? "MTB + ORTLOKAL" : "MTB + BEO-ORT";
    default: return nullptr;
    }
}

} // namespace

void put_order_status(const ObjectPtr& shell, long code, bool table_view) {
    if (!shell) return;
    std::string text = has_access(*shell, "CMELDUNG") ? ivar_get(*shell, "CMELDUNG").str() : std::string();
    // Code 9 replaces the kept prefix too. A 100-character text with code 1 is cut to 91 and
    // becomes 96 characters with "DATUM".
    if (code == 9) text = std::string(120, ' ');
    else if (const char* n = order_name(code, table_view)) text = text.substr(0, std::min<std::size_t>(91, text.size())) + n;
    if (has_assign(*shell, "CMELDUNG")) ivar_put(*shell, "CMELDUNG", Usual(text));
    // Null for a shell of another class; CMELDUNG is then still updated, but no status bar is
    // touched.
    auto* sh = dynamic_cast<SHELLWINDOW*>(shell.get());
    if (sh && sh->STATUSBAR()) sh->STATUSBAR()->permanent_text(text);
}

} // namespace kv
