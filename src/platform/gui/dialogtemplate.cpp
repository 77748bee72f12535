/*
 * Turns the rows of a dialog template into live controls inside a window. build_from_template
 * sizes the canvas first, then sends each row through control_from_row, which takes its place from
 * item_placement, and finally chains the tab order and lays out the rows that have no placement.
 * Placements are converted from top-left dialog units to pixels measured from the canvas bottom,
 * so the canvas needs its height before any control is placed.
 */
#include "platform/gui/dialogtemplate.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include "platform/gui/controlwindow.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/qtext.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/text.h"

namespace kv {

// Linear search: with duplicate ids the first row wins. The pointer refers into items, so it is
// good only until that vector changes.
const TEMPLATEITEM* DIALOGTEMPLATE::item(unsigned id) const {
    for (const TEMPLATEITEM& r : items)
        if (r.id == id) return &r;
    return nullptr;
}

namespace {
bool shows_caption(const std::string& cls) {
    return cls == "FIXEDTEXT" || cls == "PUSHBUTTON" || cls == "CHECKBOX" || cls == "RADIOBUTTON" ||
           cls == "GROUPBOX" || cls == "RADIOBUTTONGROUP";
}
} // namespace

// The y axis is flipped against the canvas height of this moment: on a canvas 200 high, a row at
// pixel y 10 and 20 high gets origin y 200 - (10 + 20) = 170.
std::pair<POINT, DIMENSION> item_placement(const WINDOW& w, const TEMPLATEITEM& row) {
    const QFont font = dialog_font();
    QRect r = dialog_units_to_pixels(font, row.x, row.y, row.width, row.height);
    const std::string cls = UPPER(row.cls);
    if (shows_caption(cls) && !row.text.empty()) {
        QString caption = to_qstring(row.text);
        caption.remove(QLatin1Char('&'));
        // Room for the check mark or the button frame beside the text.
        int need = QFontMetrics(font).horizontalAdvance(caption) + (cls == "FIXEDTEXT" ? 2 : 24);
        // Only the right edge moves. A push button caption 50 pixels wide needs 74, so a 60 pixel
        // placement grows to 74 and an 80 pixel one stays.
        if (r.width() < need) r.setWidth(need);
    }
    long ch = w.canvas_height();
    return {POINT{r.x(), ch - (r.y() + r.height())}, DIMENSION{r.width(), r.height()}};
}

ControlPtr control_from_row(WINDOW& w, const TEMPLATEITEM& row) {
    // A row without a placement starts with a default origin and size; build_from_template hands
    // it to a layout later.
    auto [o, d] = row.placed() ? item_placement(w, row) : std::pair<POINT, DIMENSION>{};
    HyperLabelPtr hl = row.name.empty() ? nullptr : make_hyperlabel(row.name, row.text);
    const std::string cls = UPPER(row.cls);
    const long style = static_cast<long>(row.style);
    ControlPtr c;
    if (cls == "SINGLELINEEDIT") {
        auto e = std::make_shared<SINGLELINEEDIT>(&w, row.id, o, d, style, hl);
        if (!row.text.empty()) e->TEXTVALUE(row.text);
        c = e;
    } else if (cls == "MULTILINEEDIT") {
        auto e = std::make_shared<MULTILINEEDIT>(&w, row.id, o, d, style, hl);
        if (!row.text.empty()) e->TEXTVALUE(row.text);
        c = e;
    } else if (cls == "PUSHBUTTON") {
        c = std::make_shared<PUSHBUTTON>(&w, row.id, o, d, row.text, hl);
    } else if (cls == "FIXEDTEXT") {
        c = std::make_shared<FIXEDTEXT>(&w, row.id, o, d, row.text, style, hl);
    } else if (cls == "CHECKBOX") {
        c = std::make_shared<CHECKBOX>(&w, row.id, o, d, row.text, style, hl);
    } else if (cls == "RADIOBUTTON") {
        c = std::make_shared<RADIOBUTTON>(&w, row.id, o, d, row.text, style, hl);
    } else if (cls == "GROUPBOX") {
        c = std::make_shared<GROUPBOX>(&w, row.id, o, d, row.text, style, hl);
    } else if (cls == "RADIOBUTTONGROUP") {
        c = std::make_shared<RADIOBUTTONGROUP>(&w, row.id, o, d, row.text, style, hl);
    } else if (cls == "LISTBOX") {
        // A zero style counts as not given and takes the default; any other value replaces that
        // default entirely.
        c = std::make_shared<LISTBOX>(&w, row.id, o, d, style ? style : LBS_NOTIFY, hl);
    } else if (cls == "COMBOBOX") {
        c = std::make_shared<COMBOBOX>(&w, row.id, o, d, style ? style : CBS_DROPDOWNLIST, hl);
    } else if (cls == "FIXEDICON") {
        c = std::make_shared<FIXEDICON>(&w, row.id, o, d, row.text.empty() ? std::string("APPICO") : row.text, style, hl);
    } else if (cls == "PROGRESSBAR") {
        c = std::make_shared<PROGRESSBAR>(&w, row.id, o, d, hl);
    }
    // Still null when no class name matched; callers must check.
    return c;
}

void take_template_size(WINDOW& w, const DIALOGTEMPLATE& t, bool follows_size) {
    QWidget* canvas = w.canvas();
    if (!canvas) return;
    const QRect r = dialog_units_to_pixels(dialog_font(), 0, 0, t.width, t.height);
    canvas->resize(r.width(), r.height());
    // A window that is not a DATAWINDOW gets the minimum size even when follows_size is set.
    if (auto* dw = dynamic_cast<DATAWINDOW*>(&w); dw && follows_size) dw->form_follows_size(r.size());
    else canvas->setMinimumSize(r.width(), r.height());
}

std::vector<ControlPtr> build_from_template(WINDOW& w, const DIALOGTEMPLATE& t) {
    QWidget* canvas = w.canvas();
    if (canvas && (t.width > 0 || t.height > 0)) {
        QRect r = dialog_units_to_pixels(dialog_font(), 0, 0, t.width, t.height);
        canvas->resize(r.width(), r.height());
    }
    std::vector<ControlPtr> built;
    std::vector<QWidget*> unplaced;
    QWidget* previous = nullptr;
    for (const TEMPLATEITEM& row : t.items) {
        ControlPtr c = control_from_row(w, row);
        // A skipped row leaves previous alone, so the tab chain joins its neighbours.
        if (!c || !c->HANDLE()) continue;
        QWidget* cw = c->HANDLE();
        if (!row.placed()) unplaced.push_back(cw);
        if (previous) QWidget::setTabOrder(previous, cw);
        previous = cw;
        built.push_back(c);
    }
    // A canvas that already has a layout keeps it, and the unplaced controls are then not added to
    // it.
    if (canvas && !unplaced.empty() && !canvas->layout()) {
        auto* layout = new QVBoxLayout(canvas);
        for (QWidget* u : unplaced) layout->addWidget(u);
        canvas->adjustSize();
    }
    if (canvas) {
        // A widened control widens the window.
        int right = canvas->width();
        // QRect::right() is the last column inside the rectangle: x 10 and width 90 give 99, hence
        // the + 1. Only the width grows, since a new height would shift the bottom-based origins.
        for (const ControlPtr& c : built) right = std::max(right, c->HANDLE()->geometry().right() + 1);
        if (right > canvas->width()) canvas->resize(right, canvas->height());
    }
    return built;
}

} // namespace kv
