/*
 * Builds a modal about box from fixed labels and fills two of them with figures measured while it
 * is constructed. The designer class creates the memory and resources lines with "..." as their
 * text; the derived constructor then replaces it, so the figures are taken once and do not follow
 * later changes. The formatting sits in free functions that touch no window. Escape is turned into
 * a click on the only button.
 */
#include "shell/dlgabout.h"

#include <QLabel>

#include "core/menuhelpers.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"

namespace kv {

// Builds the text from the last digit backwards: 1234567 becomes "1.234.567", which is already
// longer than eight characters, while 65536 becomes "65.536" and gets two spaces in front.
std::string about_memory_text(unsigned long kb) {
    std::string digits = std::to_string(kb);
    std::string grouped;
    int n = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Tested before the next digit is placed, so a dot appears only when another digit
        // follows: 123456 gets one dot and none in front of its first digit.
        if (n > 0 && n % 3 == 0) grouped.insert(grouped.begin(), '.');
        grouped.insert(grouped.begin(), *it);
        ++n;
    }
    if (grouped.size() < 8) grouped.insert(0, 8 - grouped.size(), ' ');
    return grouped + " KB";
}

// A negative figure counts as 0. 7 gives " 7% frei" and 42 gives "42% frei".
std::string about_resources_text(int percent) {
    if (percent < 0) percent = 0;
    std::string s = std::to_string(percent);
    if (s.size() < 2) s.insert(0, 2 - s.size(), ' ');
    return s + "% frei";
}

int free_resources_percent() {
    const unsigned long total = meminfo_kb("MemTotal");
    // A total of 0 would be a division by zero below; it is shown as 0 percent.
    if (total == 0) return 0;
    // Widened before the multiplication, because unsigned long may have only 32 bits and would
    // overflow from about 43 million KB on. The division drops the fraction: 3000 free of 8000
    // gives 37.
    unsigned long long pct = static_cast<unsigned long long>(free_memory_kb()) * 100 / total;
    return static_cast<int>(pct > 99 ? 99 : pct);
}

// Places a label given in template units and adds it to all_. That shared ownership keeps alive
// the labels whose result the constructor drops, such as "TXTAUFTRAG".
std::shared_ptr<FIXEDTEXT> DLGABOUT_FM::make_text(unsigned id, const char* name, int x, int y, int w, int h,
                                                  const std::string& text, long style) {
    auto [o, s] = template_rect(x, y, w, h);
    auto c = std::make_shared<FIXEDTEXT>(this, id, o, s, text, style, make_hyperlabel(name, text));
    all_.push_back(c);
    return c;
}

DLGABOUT_FM::DLGABOUT_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgAbout_fm", true) {
    KV_ROUTINE("DLGABOUT_FM:INIT");
    if (QWidget* w = HANDLE()) w->setFont(dialog_font());
    CAPTION("Über KORVAN - Wirbeltiere"_cp);
    set_template_size(199, 239);
    {
        auto [o, s] = template_rect(12, 12, 20, 20);
        auto icon = std::make_shared<FIXEDTEXT>(this, 116, o, s, std::string(), SS_LEFT, make_hyperlabel("ICO1", "Programmsymbol"));
        if (QLabel* l = icon->label()) l->setPixmap(ICON("APPICO").qicon().pixmap(32, 32));
        all_.push_back(icon);
    }
    txttitel_ = make_text(100, "TXTTITEL", 44, 12, 140, 10, "KORVAN  Version 2.1");
    txttext1_ = make_text(101, "TXTTEXT1", 44, 26, 140, 9, "Erfassung von Wirbeltierarten");
    txttext2_ = make_text(102, "TXTTEXT2", 44, 36, 140, 9, "über Fundpunktkoordinaten"_cp);
    make_text(103, "TXTAUFTRAG", 12, 54, 175, 9, "Im Auftrag der Naturschutzverwaltung");
    make_text(112, "TXTANPASSUNG", 12, 72, 60, 9, "Anpassung für"_cp);
    txtversion_ = make_text(113, "TXTVERSION", 76, 72, 111, 9, "Landesamt für Natur und Umwelt"_cp);
    txtvers2_ = make_text(114, "TXTVERS2", 76, 82, 111, 9, "Artenkataster Wirbeltiere");
    txtvers3_ = make_text(115, "TXTVERS3", 76, 92, 111, 9, "Ausgabe 2.1");
    make_text(109, "TXTERSTELLT", 12, 112, 175, 9, "Programm:");
    make_text(110, "TXTFIRMA", 12, 122, 175, 9, "KORVAN-Entwicklung");
    make_text(111, "TXTRECHTE", 12, 132, 175, 9, "Alle Rechte vorbehalten.");
    make_text(117, "TXTDANK", 12, 146, 175, 9, "Dank an alle Kartiererinnen und Kartierer,");
    make_text(118, "TXTDANK2", 12, 156, 175, 9, "die ihre Beobachtungen beigetragen haben.");
    make_text(104, "TXTSPEICHER_", 12, 178, 60, 9, "Speicher:");
    txtspeicher_ = make_text(105, "TXTSPEICHER", 76, 178, 80, 9, "...");
    make_text(106, "TXTRESOURCEN_", 12, 190, 60, 9, "Resourcen:");
    txtresourcen_ = make_text(107, "TXTRESOURCEN", 76, 190, 80, 9, "...");
    {
        auto [o, s] = template_rect(74, 214, 50, 14);
        pshok_ = std::make_shared<PUSHBUTTON>(this, 108, o, s, "&Ok", make_hyperlabel("PSHOK", "&Ok"));
        pshok_->set_default(true);
        all_.push_back(pshok_);
    }
}

DLGABOUT::DLGABOUT(ObjectPtr owner) : DLGABOUT_FM(owner) {
    KV_ROUTINE("DLGABOUT:INIT");
    if (auto* t = TXTSPEICHER()) t->CAPTION(about_memory_text(free_memory_kb()));
    if (auto* t = TXTRESOURCEN()) t->CAPTION(about_resources_text(free_resources_percent()));
    WINCENTER(*this);
}

void DLGABOUT::PSHOK() {
    KV_ROUTINE("DLGABOUT:PSHOK");
    ENDDIALOG();
}

long DLGABOUT::DISPATCH(EVENT& e) {
    // A cancel command that comes from no control is rebuilt as an event of the OK button, so it
    // takes the path of a click. Without the button it falls through to the base class.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL && PSHOK_BUTTON()) {
        CONTROLEVENT ce(e);
        ce.control = PSHOK_BUTTON();
        BUTTONCLICK(ce);
        return EVENTRETURNVALUE;
    }
    return DLGABOUT_FM::DISPATCH(e);
}

} // namespace kv
