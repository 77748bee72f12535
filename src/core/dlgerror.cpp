/*
 * Shows an error message with its call stack, reports which button ended the dialog, and can print
 * both as a one-page report. run_dlgerror is the way in: it answers by itself when nobody can be
 * asked, and otherwise builds a DLGERROR, shows it and reads the choice that end_with stored.
 * Printing runs from PSHPRINT through an RPTCLASS callback to DRUCKERROR, which lets LISTENKOPF
 * print title and message, wrapped by report_lines, and then fills the rest of the page with stack
 * lines.
 */
#include "core/dlgerror.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <QPointer>

#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"

namespace kv {

namespace {

// Runs during static initialisation, so the names are registered without a call from elsewhere.
// The method names equal the hyperlabel names of the four buttons.
const bool registered = [] {
    define_class("DLGERROR_FM", "DIALOGWINDOW");
    define_class("DLGERROR", "DLGERROR_FM")
        .method<DLGERROR>("PSHPRINT", [](DLGERROR& d, const Array&) { d.PSHPRINT(); })
        .method<DLGERROR>("PSHIGNORE", [](DLGERROR& d, const Array&) { d.PSHIGNORE(); })
        .method<DLGERROR>("PSHRETRY", [](DLGERROR& d, const Array&) { d.PSHRETRY(); })
        .method<DLGERROR>("PSHCANCEL", [](DLGERROR& d, const Array&) { d.PSHCANCEL(); });
    return true;
}();

template <class T, class... A>
std::shared_ptr<T> make_control(DLGERROR_FM& dlg, unsigned id, int x, int y, int w, int h, const char* name,
                                const std::string& caption, A&&... extra) {
    // The position is given in template units and converted here. The extra arguments land between
    // size and hyperlabel: LBS_NOTIFY for the list box, the caption for a button.
    auto [origin, size] = dlg.template_rect(x, y, w, h);
    return std::make_shared<T>(&dlg, id, origin, size, std::forward<A>(extra)..., make_hyperlabel(name, caption));
}

} // namespace

DLGERROR_FM::DLGERROR_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgError_fm", true) {
    set_template_size(244, 245);
    lbcallstack_ = make_control<LISTBOX>(*this, 100, 6, 73, 237, 147, "LBCALLSTACK", "", LBS_NOTIFY);
    pshprint_ = make_control<PUSHBUTTON>(*this, 101, 6, 227, 53, 12, "PSHPRINT", "&Drucken", "&Drucken");
    pshignore_ = make_control<PUSHBUTTON>(*this, 102, 66, 227, 53, 12, "PSHIGNORE", "&Ignoriere", "&Ignoriere");
    pshretry_ = make_control<PUSHBUTTON>(*this, 103, 126, 227, 53, 12, "PSHRETRY", "&Wiederholen", "&Wiederholen");
    pshcancel_ = make_control<PUSHBUTTON>(*this, 104, 186, 227, 53, 12, "PSHCANCEL", "&Abbruch", "&Abbruch");
    {
        auto [origin, size] = template_rect(6, 6, 233, 61);
        mlefehler_ = std::make_shared<MULTILINEEDIT>(this, 105, origin, size, make_hyperlabel("MLEFEHLER"));
        mlefehler_->READONLY(true);
    }
    CAPTION("Systemmeldung");
    HYPERLABEL(make_hyperlabel("DLGERROR_FM", "Systemmeldung"));
}

DLGERROR::DLGERROR(ObjectPtr owner, const std::string& message, const std::vector<std::string>& stack_lines,
                   const std::string& caption)
    : DLGERROR_FM(owner), stack_(stack_lines), message_(message) {
    MLEFEHLER()->TEXTVALUE(message);
    for (const auto& line : stack_) LBCALLSTACK()->ADDITEM(line);
    CAPTION(caption);
    // Only "&Drucken" and "&Abbruch" are offered: a shown error always ends the operation.
    pshignore_button()->HIDE();
    pshretry_button()->HIDE();
}

void DLGERROR::end_with(unsigned long choice) {
    // Stored before the dialog ends, because run_dlgerror reads it through CHOICE once SHOW has
    // returned.
    choice_ = choice;
    ENDDIALOG(static_cast<long>(choice));
}

void DLGERROR::PSHPRINT() {
    Array data;
    for (const auto& line : stack_) data.emplace_back(line);
    const std::string message = message_;
    // The callback owns a copy of the message, and the stack lines are moved in as data, so
    // printing does not read the dialog's controls. The dialog stays open afterwards.
    auto printer = std::make_shared<RPTCLASS>(
        "Fehlerprotokoll", nullptr, std::move(data),
        [message](RPTCLASS& p, const Array& lines, int page, const PagePosition& pos) {
            return DRUCKERROR(p, lines, page, pos, message);
        });
    // Where the report goes is asked in the print dialog; cancelled, nothing is printed.
    if (printer->ISVALID() && !printer->choose(this)) return printer->DESTROY();
    if (!printer->ISVALID() || !printer->START())
        message_box(this, "Druckerfehler", "Das gewählte Ausgabegerät ist ungültig!"_cp, MB_OK | MB_ICONINFORMATION);
    printer->DESTROY();
}

std::vector<std::string> report_lines(const std::string& message) {
    constexpr std::size_t width = 80;
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find_first_of("\r\n", start);
        std::string line = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // CR LF counts as one break, a lone CR or LF as one each. "a\n\nb" gives "a", an empty
        // line and "b"; a break at the very end adds no line, and an empty message gives none.
        if (end == std::string::npos) start = message.size();
        else start = end + ((message[end] == '\r' && end + 1 < message.size() && message[end + 1] == '\n') ? 2 : 1);
        while (line.size() > width) {
            // Looks for the last space up to index 80, so a full 80 characters may stand before
            // it. A line of 90 with its last such space at 75 becomes 75 characters and, the space
            // dropped, 14. With no space, or one only at the start, it is cut hard at 80.
            std::size_t cut = line.rfind(' ', width);
            if (cut == std::string::npos || cut == 0) {
                out.push_back(line.substr(0, width));
                line.erase(0, width);
            } else {
                out.push_back(line.substr(0, cut));
                line.erase(0, cut + 1);
            }
        }
        out.push_back(line);
    }
    return out;
}

long LISTENKOPF(RPTCLASS& p, int, const PagePosition& pos, const std::string& title, const std::string& message) {
    const long h = pos[2];
    long y = pos[0];
    p.FONT(p.TITELFONT());
    p.TEXTPRINT(title, {550, y});
    p.FONT(p.DATUMFONT());
    // y falls towards the foot of the page. With h 50 and a start of 2800, the message begins at
    // 2570 and each line takes 90; after two lines "Protokoll: " stands at 2300, the rule at 2210,
    // and 2100 is returned.
    y -= h + 20;
    y -= h + 20;
    y -= h + 40;
    for (const auto& line : report_lines(message)) {
        p.TEXTPRINT(line, {200, y});
        y -= h + 40;
    }
    y -= h + 40;
    p.TEXTPRINT("Protokoll: ", {200, y});
    y -= h + 40;
    p.TEXTPRINT(std::string(70, '='), {200, y});
    y -= h + 60;
    return y;
}

bool DRUCKERROR(RPTCLASS& p, const Array& lines, int page, const PagePosition& pos, const std::string& message) {
    const long h = pos[2];
    const long bottom = pos[1];
    long y = LISTENKOPF(p, page, pos, "Systemprotokoll", message);
    p.FONT(p.LISTFONT());
    for (const auto& line : lines) {
        // A long message may already have used up the page; then no stack line is printed. From
        // 2100 with h 50, the first line stands at 2047 and the next at 1994.
        if (h >= y || y <= bottom) break;
        y -= h + 3;
        // A line that would reach below the printable area is not printed.
        if (y - h < bottom) break;
        p.TEXTPRINT(line.str(), {200, y});
    }
    return false;   // one page; what does not fit is left out
}

unsigned long run_dlgerror(const std::string& message, const std::vector<std::string>& stack_lines,
                           const std::string& caption) {
    // Without a GUI there is nobody to ask: the error ends the operation.
    if (!qApp) return 0;
    // A scripted run without a screen (box log or box answers set) cannot wait
    // for a person: the error goes through the box seam and ends the operation.
    const QString platform = QGuiApplication::platformName();
    const bool screenless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    // Both conditions are needed: without either variable an offscreen run still opens the dialog.
    // A variable counts as soon as it exists, whatever its value.
    if (screenless && (std::getenv("KORVAN_BOXLOG") || std::getenv("KORVAN_BOXANSWER"))) {
        message_box(nullptr, caption, message, MB_OK | MB_ICONSTOP);
        return 3;
    }
    auto dlg = std::make_shared<DLGERROR>(nullptr, message, stack_lines, caption);
    // The closed widgets go later and their event filters point back at the
    // dialog's controls, so the dialog object stays until they are gone.
    QObject::connect(dlg->HANDLE(), &QObject::destroyed, [keep = dlg] {});
    dlg->SHOW();
    // Read before DESTROY, while the dialog is still whole.
    const unsigned long choice = dlg->CHOICE();
    dlg->DESTROY();
    return choice;
}

} // namespace kv
