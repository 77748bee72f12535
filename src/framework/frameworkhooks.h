#pragma once
// Services of the framework that the help display calls and that other parts
// of the framework provide: the memo editor and its default button captions,
// the table open with the open-error dialog, and the data dictionary's open
// by alias. Whoever builds a service fills its hook; tests install doubles.
// An empty hook answers as the service would on its quietest path: the memo
// editor leaves the text unchanged, an open fails.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

class DBSERVER;
class WINDOW;

struct FrameworkHooks {
    // (owner, caption, text, editable, changed, button captions): the text as the user left it.
    std::function<std::string(WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                              bool& changed, const std::vector<std::string>& captions)>
        memo_edit;
    // New default captions (an array, NIL elements kept) or NIL; the defaults as they were.
    std::function<std::vector<std::string>(const Usual& captions)> std_memo_button;
    // (file, share mode, read-only mode): the open server, or null when the open failed for good.
    std::function<std::shared_ptr<DBSERVER>(const std::string& file, const Usual& shared, const Usual& read_only)>
        open_db_server;
    // (dictionary, alias, share mode, read-only mode): as above.
    std::function<std::shared_ptr<DBSERVER>(const ObjectPtr& dictionary, Symbol alias, const Usual& shared,
                                            const Usual& read_only)>
        open_dic_server;
};

FrameworkHooks& framework_hooks();

std::string MEMOEDIT(WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                     bool& changed, const std::vector<std::string>& captions);
// Without a hook: the framework messages 35, 33, 36 and 37 ("&Bearb.", "&Ende", "&Sichern", "&Verwerf.").
std::vector<std::string> STDMEMOBUTTON(const Usual& captions = Usual());
std::shared_ptr<DBSERVER> OPENDBSERVER(const std::string& file, const Usual& shared = Usual(),
                                       const Usual& read_only = Usual());
std::shared_ptr<DBSERVER> OPENDICSERVER(const ObjectPtr& dictionary, Symbol alias, const Usual& shared = Usual(),
                                        const Usual& read_only = Usual());

} // namespace kv
