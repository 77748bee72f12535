/*
 * Shows a species picker made through the runtime's class dispatch and reads its answer, and runs
 * a check under a flag owned by the caller.
 */
#include "search/speciespicker.h"

#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

bool pick_species(const ObjectPtr& owner, const std::shared_ptr<DBSERVER>& list) {
    if (!class_creatable("DLGREFART")) return false;
    ObjectPtr picker = create_instance("DLGREFART", Array{Usual(owner), Usual(ObjectPtr(list))});
    if (!picker) return false;
    try_send(*picker, "SHOW", {});
    // RESULT is read before the picker is destroyed; a missing or non-numeric one counts as not
    // confirmed.
    const Usual result = has_access(*picker, "RESULT") ? ivar_get(*picker, "RESULT") : Usual();
    if (!try_send(*picker, "DESTROYDIALOG", {})) try_send(*picker, "DESTROY", {});
    return result.is_number() && result.integer() == 1;
}

void run_once(bool& running, const std::function<void()>& check) {
    if (running) return;
    running = true;
    // The destructor lowers the flag even when the check throws, so later checks still run.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running};
    check();
}

} // namespace kv
