/*
 * Forwards each service call to the function installed in one shared FrameworkHooks object, or
 * gives a fixed answer when that hook is empty; the hook is looked up on each call, so a replaced
 * one takes effect at once.
 */
#include "framework/frameworkhooks.h"

#include "forms/fwfunctions.h"
#include "platform/xbase/dbserver.h"

namespace kv {

// Created on first use, so hooks can be filled from static initialisers in any order.
FrameworkHooks& framework_hooks() {
    static FrameworkHooks hooks;
    return hooks;
}

std::string MEMOEDIT(WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                     bool& changed, const std::vector<std::string>& captions) {
    // Cleared first, so an empty hook reports no change.
    changed = false;
    if (!framework_hooks().memo_edit) return text;
    return framework_hooks().memo_edit(owner, caption, text, editable, changed, captions);
}

std::vector<std::string> STDMEMOBUTTON(const Usual& captions) {
    if (framework_hooks().std_memo_button) return framework_hooks().std_memo_button(captions);
    return {FRAMEWORKMESSAGE(35), FRAMEWORKMESSAGE(33), FRAMEWORKMESSAGE(36), FRAMEWORKMESSAGE(37)};
}

std::shared_ptr<DBSERVER> OPENDBSERVER(const std::string& file, const Usual& shared, const Usual& read_only) {
    if (!framework_hooks().open_db_server) return nullptr;
    return framework_hooks().open_db_server(file, shared, read_only);
}

std::shared_ptr<DBSERVER> OPENDICSERVER(const ObjectPtr& dictionary, Symbol alias, const Usual& shared,
                                        const Usual& read_only) {
    if (!framework_hooks().open_dic_server) return nullptr;
    return framework_hooks().open_dic_server(dictionary, alias, shared, read_only);
}

} // namespace kv
