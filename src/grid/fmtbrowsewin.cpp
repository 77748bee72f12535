/*
 * Builds a browse window around one grid in two steps. The constructor keeps its arguments;
 * finish_init, run afterwards, calls PREINIT before the grid exists and POSTINIT once the grid and
 * labels are set. A hook called from the constructor would miss a subclass's override.
 */
#include "grid/fmtbrowsewin.h"

#include <QWidget>

#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/hyperlabel.h"

namespace kv {

namespace {

const char* const kCaption = "AppDataWindow Caption";

DIALOGTEMPLATE browse_template() {
    return DIALOGTEMPLATE{"fmTbrowseWin", 209, 159, {{100, "_FMCustomControl", "", "", WS_CHILD | WS_TABSTOP, 5, 6, 198, 146}}};
}

} // namespace

FMTBROWSEWIN::FMTBROWSEWIN(ObjectPtr owner, const Usual& second, const Usual& third)
    : APPDATAWINDOW(owner, "fmTbrowseWin", second.is_number() ? static_cast<unsigned>(second.integer()) : 0u),
      owner_arg_(owner ? Usual(owner) : Usual()), second_(second), third_(third) {
    // Its grid finds the window a form by class name, to register and be shown.
    register_grid_classes();
}

void FMTBROWSEWIN::finish_init() {
    PREINIT(owner_arg_, second_, third_);
    const DIALOGTEMPLATE t = browse_template();
    take_template_size(*this, t, true);
    OTBC = TBROWSECONTROL::from_item(*this, t, 100, Usual("APP32"));
    // OTBC may be empty; the caption and POSTINIT still follow, so a hook has to test it.
    if (OTBC) {
        OTBC->HYPERLABEL(make_hyperlabel("TBC"));
        OTBC->RESIZEORIGIN(Usual(1));
        OTBC->RESIZEENABLE(Usual(true));
    }
    CAPTION(kCaption);
    HYPERLABEL(make_hyperlabel("FMTBROWSEWIN", kCaption));
    POSTINIT(owner_arg_, second_, third_);
}

} // namespace kv
