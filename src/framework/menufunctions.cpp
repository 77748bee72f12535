#include "framework/menufunctions.h"

#include "controls/controlfunctions.h"
#include "platform/gui/menu.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

std::string without(const std::string& text, char c) {
    std::string out;
    for (char ch : text)
        if (ch != c) out.push_back(ch);
    return out;
}

// The separator of the runtime's date format.
std::string date_separator() {
    const std::string format = GETDATEFORMAT();
    for (const char* sep : {"/", ".", "-"})
        if (format.find(sep) != std::string::npos) return sep;
    return {};
}

} // namespace

Usual ARGUMENTVALUEOF(const std::string& text) {
    const std::string t = ALLTRIM(text);
    if (!t.empty() && t[0] == '"') return Usual(without(t, '"'));
    if (!t.empty() && t[0] == '\'') return Usual(without(t, '\''));
    const std::string upper = UPPER(t);
    if (upper.rfind(".T.", 0) == 0) return Usual(true);
    if (upper.rfind(".F.", 0) == 0) return Usual(false);
    const std::string sep = date_separator();
    if (!sep.empty() && COUNTOCCURRENCES(sep, t) > 1) return Usual(CTOD(t));
    return Usual(VAL(t));
}

bool ADDTOOLBARTIP(TOOLBAR& toolbar, long button, const Array& row) {
    const long id = row.size() > 1 ? static_cast<long>(row[1].integer()) : 0;
    const std::string caption = row.size() > 3 ? row[3].str() : std::string();
    return toolbar.ADDTIPTEXT(static_cast<unsigned>(button), static_cast<unsigned>(id), caption);
}

} // namespace kv
