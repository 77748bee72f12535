/*
 * Runs the report designer window and the wizard that proposes a first report. The designer edits
 * one report definition held in def_: a button changes it, and refresh() then rebuilds the
 * structure list together with elements_, the table that leads from a list line back to the part
 * of the definition it stands for. The property boxes show the chosen part and are written back on
 * PSHUEBERNEHMEN. Preview and saving first pass the definition through the report file's writer
 * and reader, so what cannot be read back is refused. The wizard collects table, fields, sorting
 * and grouping, builds a definition and hands it to a new designer.
 */
#include "platform/report/rpdesigner.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"

namespace kv {

namespace fs = std::filesystem;
using report::Band;
using report::Definition;
using report::ObjectKind;
using report::ReportObject;

namespace {

// An index past the end gives an empty Usual, so the registered methods can be called with fewer
// arguments than they read.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// The main bands by the names the designer shows (cp1252).
struct MainBand {
    const char* name;
    // A pointer to member, so the one table serves whatever Definition it is applied to, as in
    // def_.*(band).
    Band Definition::*band;
};
// The order counts: the constructor fills CBBAND from this table and PSHBAND turns the item number
// back into an index. Items 1 to 5 are these bands, 6 and 7 the group header and footer added
// after them.
constexpr MainBand kMainBands[] = {{"Titel", &Definition::title},
                                   {"Seitenkopf", &Definition::page_header},
                                   {"Detail", &Definition::detail},
                                   {"Zusammenfassung", &Definition::summary},
                                   {"Seitenfu\xDF", &Definition::page_footer}};

// std::to_string gives six decimals, so the zeros at the end are cut and then a bare point:
// 12.500000 becomes "12.5", 10.000000 becomes "10." and then "10". The point stops the cut before
// it reaches zeros of the whole part.
std::string number_text(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Takes comma or point as the decimal sign. The number must use up the whole text, so "1.234,5"
// turns into "1.234.5" and is refused at the second point. Empty and negative input is refused
// too, and out changes only on success.
bool read_number(const std::string& text, double& out) {
    std::string t = ALLTRIM(text);
    std::replace(t.begin(), t.end(), ',', '.');
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (!end || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

// The format box: "width" or "width,decimals", each a whole number from -1
// (as the value needs) to the longest character value, as the report file
// allows them; false for anything else.
bool read_format(const std::string& text, report::Format& out) {
    const std::string t = ALLTRIM(text);
    // An empty box is valid and puts the format back to its defaults, which is how a user removes
    // one.
    if (t.empty()) {
        out = {};
        return true;
    }
    // Reads one part of the format. The limit of five digits keeps std::stol within the range of
    // long, so the real bounds can be checked on the result: "-1" passes, "-2" and "1x" do not.
    auto whole = [](const std::string& part, int& n) {
        const std::string p = ALLTRIM(part);
        const bool minus = !p.empty() && p[0] == '-';
        const std::string digits = p.substr(minus ? 1 : 0);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const long v = (minus ? -1 : 1) * std::stol(digits);
        if (v < -1 || v > static_cast<long>(xbase::kMaxStringLength)) return false;
        n = static_cast<int>(v);
        return true;
    };
    // Without a comma the position is npos, so substr(0, comma) takes the whole text and the
    // decimals keep their default. "10,2" gives width 10 and decimals 2; in "10,2,3" the second
    // part is "2,3", which is not a whole number and fails.
    const auto comma = t.find(',');
    // Filled apart from out, so a valid width followed by bad decimals leaves the caller's format
    // as it was.
    report::Format f;
    if (!whole(t.substr(0, comma), f.width)) return false;
    if (comma != std::string::npos && !whole(t.substr(comma + 1), f.decimals)) return false;
    out = f;
    return true;
}

// The aggregate functions by the names the designer shows.
constexpr std::pair<const char*, report::Aggregate> kFunctions[] = {{"Anzahl", report::Aggregate::Count},
                                                                    {"Summe", report::Aggregate::Sum},
                                                                    {"Minimum", report::Aggregate::Min},
                                                                    {"Maximum", report::Aggregate::Max},
                                                                    {"Durchschnitt", report::Aggregate::Average}};
// Kept in upper case, because show_page() compares them with the upper-cased size of the report.
constexpr const char* kPaperSizes[] = {"A4", "A3", "A5"};

std::string function_name(report::Aggregate f) {
    for (const auto& [name, v] : kFunctions)
        if (v == f) return name;
    // A value outside the table gives an empty name, not an error.
    return {};
}

// Builds the indented list line of an object, its place in brackets. The expression may be null,
// as for a count without one, so it is tested before its text is taken. A field at 32 and 0 ends
// in "(32; 0)".
std::string object_line(const ReportObject& o) {
    std::string what;
    switch (o.kind) {
    case ObjectKind::Text: what = "Text \"" + o.text + "\""; break;
    case ObjectKind::Field: what = "Feld " + (o.expr ? o.expr->text() : std::string()); break;
    case ObjectKind::Memo: what = "Memo " + (o.expr ? o.expr->text() : std::string()); break;
    case ObjectKind::Line: what = "Linie"; break;
    case ObjectKind::Box: what = "Rahmen"; break;
    case ObjectKind::System: what = "Systemfeld " + o.text; break;
    case ObjectKind::Aggregate:
        what = "Summenfeld " + function_name(o.function) + (o.expr ? " " + o.expr->text() : std::string());
        break;
    }
    return "    " + what + "  (" + number_text(o.x) + "; " + number_text(o.y) + ")";
}

// One column of the designer's template, filled from the top: a caption
// beside its edit or box ("SLEX" gets the caption "FTX"), a control of the
// column's width, or two buttons side by side.
class Column {
public:
    // Items and id are held by reference: several columns add to one template and carry on one
    // sequence of ids. Both must outlive the column.
    Column(std::vector<TEMPLATEITEM>& items, unsigned& id, int x, int width, int y = 4)
        : items_(items), id_(id), x_(x), width_(width), y_(y) {}
    void edit(const std::string& caption, const std::string& name) {
        // The name's prefix decides the control: "SLE" makes a single line edit, anything else is
        // taken as a two-letter prefix and makes a combo box. The rest of the name is used for the
        // caption, so "CBFUNKTION" gets "FTFUNKTION".
        const std::size_t prefix = name.rfind("SLE", 0) == 0 ? 3 : 2;
        items_.push_back({id_++, "FIXEDTEXT", caption, "FT" + name.substr(prefix), 0, x_, y_ + 2, kLabel, 9});
        const bool combo = prefix == 2;
        // The control gets what the caption and a gap of 2 leave over: in a column 116 wide it
        // starts 52 in and is 64 wide. A combo box is given a height of 80 but takes up one row of
        // 14 like an edit.
        items_.push_back({id_++, combo ? "COMBOBOX" : "SINGLELINEEDIT", "", name, 0, x_ + kLabel + 2, y_,
                          width_ - kLabel - 2, combo ? 80 : 12});
        y_ += 14;
    }
    void whole(const char* cls, const std::string& caption, const std::string& name, int height) {
        items_.push_back({id_++, cls, caption, name, 0, x_, y_, width_, height});
        // A combo box moves the column on by one row of 14 plus the gap, whatever height it was
        // given; other controls by their full height plus 2.
        y_ += (std::string_view(cls) == "COMBOBOX" ? 14 : height) + 2;
    }
    void label(const std::string& caption, const std::string& name) {
        items_.push_back({id_++, "FIXEDTEXT", caption, name, 0, x_, y_, width_, 9});
        y_ += 10;
    }
    void buttons(const std::string& left, const std::string& left_name, const std::string& right,
                 const std::string& right_name) {
        // Two halves with 4 between them. The right one is placed from the right edge, so an odd
        // width only widens the gap: 114 gives halves of 55 at 0 and 59.
        const int half = (width_ - 4) / 2;
        items_.push_back({id_++, "PUSHBUTTON", left, left_name, 0, x_, y_, half, 14});
        items_.push_back({id_++, "PUSHBUTTON", right, right_name, 0, x_ + width_ - half, y_, half, 14});
        y_ += 18;
    }
    void skip(int dy) { y_ += dy; }

private:
    static constexpr int kLabel = 50;
    std::vector<TEMPLATEITEM>& items_;
    unsigned& id_;
    int x_, width_, y_;
};

// The names given here are the link to the rest of the class: control_by_name() finds the controls
// by them and BUTTONCLICK picks the handler by them. A name changed here must be changed there as
// well.
DIALOGTEMPLATE designer_template() {
    DIALOGTEMPLATE t{"rpDesigner", 540, 262, {}};
    unsigned id = 100;
    Column tables(t.items, id, 6, 100);
    tables.label("Tabellen:", "FTTABELLEN");
    tables.whole("LISTBOX", "", "LBTABELLEN", 90);
    tables.whole("PUSHBUTTON", "Als &Quelle", "PSHQUELLE", 14);
    tables.whole("PUSHBUTTON", "Ver&knüpfen"_cp, "PSHVERKNUEPFUNG", 14);
    Column structure(t.items, id, 112, 180);
    structure.label("Aufbau:", "FTAUFBAU");
    structure.whole("LISTBOX", "", "LBAUFBAU", 194);
    // Placed by hand, since the column helper knows at most two buttons side by side. The list
    // above starts at 14 and is 194 high, so it ends at 208; the three buttons end at 292, the
    // right edge of the column.
    t.items.push_back({id++, "PUSHBUTTON", "Nach &oben", "PSHHOCH", 0, 112, 212, 58, 14});
    t.items.push_back({id++, "PUSHBUTTON", "Nach u&nten", "PSHRUNTER", 0, 173, 212, 58, 14});
    t.items.push_back({id++, "PUSHBUTTON", "&Löschen"_cp, "PSHLOESCHEN", 0, 234, 212, 58, 14});
    Column props(t.items, id, 298, 116);
    props.label("Text oder Ausdruck:", "FTTEXT");
    props.whole("SINGLELINEEDIT", "", "SLETEXT", 12);
    props.skip(2);
    props.edit("X (mm):", "SLEX");
    props.edit("Y (mm):", "SLEY");
    props.edit("Breite (mm):", "SLEBREITE");
    props.edit("Höhe (mm):"_cp, "SLEHOEHE");
    props.edit("Schrift:", "SLESCHRIFT");
    props.edit("Größe:"_cp, "SLEGROESSE");
    props.edit("Format:", "SLEFORMAT");
    props.edit("Funktion:", "CBFUNKTION");
    props.edit("Schlüssel:"_cp, "SLESCHLUESSEL");
    props.edit("Index-Tag:", "SLETAG");
    props.whole("CHECKBOX", "Kin&dsätze je Satz"_cp, "CHKKINDSAETZE", 12);
    props.whole("PUSHBUTTON", "Ü&bernehmen"_cp, "PSHUEBERNEHMEN", 14);
    Column page(t.items, id, 420, 114);
    page.label("Seite:", "FTSEITE");
    page.edit("Format:", "CBSEITE");
    page.whole("CHECKBOX", "Quer&format", "CHKQUER", 12);
    page.edit("Rand links:", "SLELINKS");
    page.edit("Rand rechts:", "SLERECHTS");
    page.edit("Rand oben:", "SLEOBEN");
    page.edit("Rand unten:", "SLEUNTEN");
    page.whole("PUSHBUTTON", "Seite überne&hmen"_cp, "PSHSEITE", 14);
    page.skip(6);
    page.label("Neu:", "FTNEU");
    page.whole("COMBOBOX", "", "CBBAND", 80);
    page.whole("PUSHBUTTON", "&Band anlegen", "PSHBAND", 14);
    page.buttons("&Feld", "PSHFELD", "&Text", "PSHTEXT");
    page.buttons("&Gruppe", "PSHGRUPPE", "So&rtierung", "PSHSORTIERUNG");
    page.buttons("L&inie", "PSHLINIE", "R&ahmen", "PSHRAHMEN");
    page.whole("PUSHBUTTON", "Summ&e", "PSHSUMME", 14);
    t.items.push_back({id++, "PUSHBUTTON", "&Vorschau", "PSHVORSCHAU", 0, 6, 244, 70, 14});
    t.items.push_back({id++, "PUSHBUTTON", "&Speichern", "PSHSPEICHERN", 0, 80, 244, 70, 14});
    t.items.push_back({id++, "PUSHBUTTON", "Speichern &unter", "PSHSPEICHERNUNTER", 0, 154, 244, 80, 14});
    return t;
}

} // namespace

RPDESIGNER::RPDESIGNER(ObjectPtr owner, const Array& sources) : DATAWINDOW(std::move(owner), "rpDesigner") {
    KV_ROUTINE("RPDESIGNER:INIT");
    // Rows that are no arrays or have fewer than two values are passed over without a message.
    for (const Usual& row : sources) {
        if (!row.is_array() || !row.array() || row.array()->size() < 2) continue;
        offered_.push_back({(*row.array())[0].str(), (*row.array())[1].str()});
    }
    // The controls have to be built before the lines below look them up by name to fill them.
    controls_ = build_from_template(*this, designer_template());
    // Filled in the order of offered_, because PSHQUELLE and PSHVERKNUEPFUNG use the chosen item
    // number as an index into it.
    if (auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBTABELLEN")))
        for (const SourceRow& s : offered_) l->ADDITEM(s.alias, Usual(s.path));
    if (auto* b = dynamic_cast<COMBOBOX*>(control_by_name("CBBAND"))) {
        for (const MainBand& m : kMainBands) b->ADDITEM(m.name);
        b->ADDITEM("Gruppenkopf");
        b->ADDITEM("Gruppenfuß"_cp);
        // Item 3 is "Detail" in kMainBands; in the same way item 2 of the functions below is
        // "Summe". The structure list is still empty here: it is filled by the first refresh(),
        // from NEWRPT, LOADRPT or use_definition.
        b->CURRENTITEMNO(3);
    }
    if (auto* f = dynamic_cast<COMBOBOX*>(control_by_name("CBFUNKTION"))) {
        for (const auto& [name, v] : kFunctions) f->ADDITEM(name);
        f->CURRENTITEMNO(2);
    }
    CAPTION("Reportentwurf");
}

void RPDESIGNER::NEWRPT() {
    def_ = Definition();
    // With no file name PSHSPEICHERN asks for one, so a new report cannot overwrite the one that
    // was open before.
    file_.clear();
    valid_ = true;
    CAPTION("Reportentwurf - neu");
    refresh();
}

// Reads into a separate definition first. On failure the user is told and the window turns
// invalid, but def_, file_ and the caption keep their former values.
bool RPDESIGNER::LOADRPT(const std::string& path) {
    std::string reason;
    auto d = report::read_report_file(path, &reason);
    if (!d) {
        valid_ = false;
        refuse("Die Reportdatei " + path + " kann nicht gelesen werden.\r\n(" + reason + ")");
        return false;
    }
    def_ = std::move(*d);
    file_ = path;
    valid_ = true;
    CAPTION("Reportentwurf - " + path_file(path));
    refresh();
    return true;
}

// Takes over a ready definition, such as the wizard's, as a report not yet saved: file_ is emptied
// and the first save asks for a name.
void RPDESIGNER::use_definition(Definition d) {
    def_ = std::move(d);
    file_.clear();
    valid_ = true;
    CAPTION("Reportentwurf - neu");
    refresh();
}

// Names are compared without regard to case; a name not yet known is added as a new variable. No
// refresh is needed, since the structure list does not show variables. PSHVORSCHAU passes the
// values on to the preview.
void RPDESIGNER::SETVARIABLEVALUE(const std::string& name, const Usual& value) {
    for (report::Variable& v : def_.variables) {
        if (UPPER(v.name) == UPPER(name)) {
            v.value = value;
            return;
        }
    }
    def_.variables.push_back({name, value});
}

// Gives the alias of the first source, which is the main table, or the word "Abbruch" while the
// report has no source.
std::string RPDESIGNER::DATEINAME() const { return def_.sources.empty() ? "Abbruch" : def_.sources.front().alias; }

void RPDESIGNER::ENDWINDOW() {
    valid_ = false;
    // Holds a reference of its own, so the object lives until this method returns even if DESTROY
    // lets go of the last other one.
    auto keep = weak_from_this().lock();
    DESTROY();
}

std::vector<std::string> RPDESIGNER::offered_aliases() const {
    std::vector<std::string> out;
    for (const SourceRow& s : offered_) out.push_back(s.alias);
    return out;
}

void RPDESIGNER::refuse(const std::string& text) { message_box(this, "Report", text, MB_OK | MB_ICONEXCLAMATION); }

// Null means that the text was empty or not a valid expression and that the user has already been
// told, so callers just return without a message of their own.
xbase::KeyExprPtr RPDESIGNER::parse(const std::string& text) {
    if (ALLTRIM(text).empty()) {
        refuse("Bitte einen Ausdruck eingeben.");
        return nullptr;
    }
    try {
        return xbase::KeyExpr::parse(text);
    } catch (const xbase::KeyExprError& e) {
        refuse("Der Ausdruck " + text + " ist nicht zulässig:\r\n"_cp + e.message);
        return nullptr;
    }
}

std::string RPDESIGNER::text_of(const char* name) const {
    // A control that is not there reads as an empty text, and set_text() passes over it.
    CONTROL* c = control_by_name(name);
    return c ? c->TEXTVALUE() : std::string();
}

void RPDESIGNER::set_text(const char* name, const std::string& text) {
    if (CONTROL* c = control_by_name(name)) c->TEXTVALUE(text);
}

// ---- the structure list

void RPDESIGNER::refresh(long select) {
    // Builds elements_ and lines side by side: every push to one has its push to the other, so
    // item n of the list belongs to elements_[n - 1]. The elements hold pointers to bands inside
    // def_, which go stale when groups or relations are added, removed or moved. Every change to
    // the structure must therefore end with a refresh.
    elements_.clear();
    std::vector<std::string> lines;
    elements_.push_back({Element::Page, 0, nullptr});
    lines.push_back("Seite " + def_.page.size + (def_.page.landscape ? " quer" : " hoch") + ", Ränder "_cp +
                    number_text(def_.page.left) + " / " + number_text(def_.page.right) + " / " + number_text(def_.page.top) +
                    " / " + number_text(def_.page.bottom) + " mm");
    for (std::size_t i = 0; i < def_.sources.size(); ++i) {
        elements_.push_back({Element::Source, i, nullptr});
        lines.push_back("Quelle " + def_.sources[i].alias);
    }
    for (std::size_t i = 0; i < def_.relations.size(); ++i) {
        const report::Relation& r = def_.relations[i];
        elements_.push_back({Element::Relation, i, nullptr});
        // A link over an index tag is shown with the tag, otherwise with the child's key. Either
        // key may be null and then shows as empty.
        lines.push_back("Verknüpfung "_cp + r.child + ": " + (r.parent_key ? r.parent_key->text() : std::string()) +
                        (r.order.empty() ? " = " + (r.child_key ? r.child_key->text() : std::string()) : " über Tag "_cp + r.order) +
                        (r.many ? ", Kindsätze"_cp : ""));
    }
    for (std::size_t i = 0; i < def_.sort.size(); ++i) {
        elements_.push_back({Element::Sort, i, nullptr});
        lines.push_back("Sortierung " + (def_.sort[i].expr ? def_.sort[i].expr->text() : std::string()));
    }
    for (std::size_t i = 0; i < def_.groups.size(); ++i) {
        elements_.push_back({Element::Group, i, nullptr});
        lines.push_back("Gruppe " + std::to_string(i + 1) + ": " +
                        (def_.groups[i].expr ? def_.groups[i].expr->text() : std::string()));
    }
    // A band that is not present gets no line and so cannot be chosen. A present one is followed
    // directly by its objects in their stored order, which move_current() relies on.
    auto add_band = [&](Band& b, const std::string& name) {
        if (!b.present) return;
        elements_.push_back({Element::Band, 0, &b});
        lines.push_back("Band " + name + "  (" + number_text(b.height) + " mm)");
        for (std::size_t i = 0; i < b.objects.size(); ++i) {
            elements_.push_back({Element::Object, i, &b});
            lines.push_back(object_line(b.objects[i]));
        }
    };
    add_band(def_.title, "Titel");
    add_band(def_.page_header, "Seitenkopf");
    for (std::size_t i = 0; i < def_.groups.size(); ++i) add_band(def_.groups[i].header, "Gruppenkopf " + std::to_string(i + 1));
    add_band(def_.detail, "Detail");
    for (report::Relation& r : def_.relations) add_band(r.band, "Kindsätze "_cp + r.child);
    // Footers run from the innermost group outwards, the reverse of the headers: with two groups,
    // headers 1 and 2, then footers 2 and 1. Testing before the decrement ends the loop at 0
    // without the unsigned index wrapping round.
    for (std::size_t i = def_.groups.size(); i-- > 0;) add_band(def_.groups[i].footer, "Gruppenfuß "_cp + std::to_string(i + 1));
    add_band(def_.summary, "Zusammenfassung");
    add_band(def_.page_footer, "Seitenfuß"_cp);
    if (auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBAUFBAU"))) {
        l->CLEAR();
        for (const std::string& s : lines) l->ADDITEM(s);
        // A select of 0, the value callers leave out, or one past the end chooses nothing. The
        // list was just cleared, so callers that want to keep the choice must pass its number.
        if (select > 0 && select <= l->ITEMCOUNT()) l->CURRENTITEMNO(select);
    }
    show_page();
    // Comes last, because it reads the chosen line through current() and needs both the list and
    // elements_ in their new state.
    show_properties();
}

void RPDESIGNER::show_page() {
    if (auto* c = dynamic_cast<COMBOBOX*>(control_by_name("CBSEITE"))) {
        c->CLEAR();
        // Stays 0 if none of the offered sizes is the report's. After each ADDITEM the item count
        // is the number of the item just added, so "A3" gives 2; a foreign size becomes item 4 and
        // is chosen.
        long chosen = 0;
        for (const char* size : kPaperSizes)
            if (c->ADDITEM(size) && UPPER(ALLTRIM(def_.page.size)) == size) chosen = c->ITEMCOUNT();
        // A size this designer does not offer stays as the file has it.
        if (!chosen) chosen = c->ADDITEM(def_.page.size);
        c->CURRENTITEMNO(chosen);
    }
    if (auto* q = dynamic_cast<CHECKBOX*>(control_by_name("CHKQUER"))) q->CHECKED(def_.page.landscape);
    set_text("SLELINKS", number_text(def_.page.left));
    set_text("SLERECHTS", number_text(def_.page.right));
    set_text("SLEOBEN", number_text(def_.page.top));
    set_text("SLEUNTEN", number_text(def_.page.bottom));
}

// Shows the properties itself instead of relying on the list to raise a selection event.
// add_object() passes 0 when it did not find its object.
void RPDESIGNER::select_element(long no) {
    if (auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBAUFBAU"))) l->CURRENTITEMNO(no);
    show_properties();
}

// Gives a copy of the chosen element, or nothing when no line is chosen or the number lies outside
// elements_. The copy's band pointer still leads into def_, so it must not be used after a change
// that moves the band.
std::optional<RPDESIGNER::Element> RPDESIGNER::current() const {
    auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBAUFBAU"));
    const long no = l ? l->CURRENTITEMNO() : 0;
    if (no < 1 || no > static_cast<long>(elements_.size())) return std::nullopt;
    return elements_[static_cast<std::size_t>(no - 1)];
}

// An object's line counts as its band, so a new object can be added while a neighbour is chosen.
// Other lines, group lines included, give null.
Band* RPDESIGNER::current_band() const {
    auto e = current();
    return e && (e->kind == Element::Band || e->kind == Element::Object) ? e->band : nullptr;
}

void RPDESIGNER::show_properties() {
    // Emptied first, so that no value of the element chosen before stays in a box the new one does
    // not use, where it could be applied by mistake. CBFUNKTION keeps its choice for the next
    // total.
    for (const char* n : {"SLETEXT", "SLEX", "SLEY", "SLEBREITE", "SLEHOEHE", "SLESCHRIFT", "SLEGROESSE", "SLEFORMAT",
                          "SLESCHLUESSEL", "SLETAG"})
        set_text(n, "");
    auto* many = dynamic_cast<CHECKBOX*>(control_by_name("CHKKINDSAETZE"));
    if (many) many->CHECKED(false);
    auto e = current();
    if (!e) return;
    switch (e->kind) {
    case Element::Page: break;
    // SLETEXT is used for a different thing per kind: here the parent's key, for a source its
    // filter, for a band its print condition. PSHUEBERNEHMEN reads the boxes back in the same
    // meaning, so the two methods must change together.
    case Element::Relation: {
        const report::Relation& r = def_.relations[e->index];
        set_text("SLETEXT", r.parent_key ? r.parent_key->text() : std::string());
        set_text("SLESCHLUESSEL", r.child_key ? r.child_key->text() : std::string());
        set_text("SLETAG", r.order);
        if (many) many->CHECKED(r.many);
        break;
    }
    case Element::Source: {
        const auto& s = def_.sources[e->index];
        set_text("SLETEXT", s.filter ? s.filter->text() : std::string());
        break;
    }
    case Element::Sort: set_text("SLETEXT", def_.sort[e->index].expr ? def_.sort[e->index].expr->text() : ""); break;
    case Element::Group: set_text("SLETEXT", def_.groups[e->index].expr ? def_.groups[e->index].expr->text() : ""); break;
    case Element::Band:
        set_text("SLETEXT", e->band->print_when ? e->band->print_when->text() : std::string());
        set_text("SLEHOEHE", number_text(e->band->height));
        break;
    case Element::Object: {
        const ReportObject& o = e->band->objects[e->index];
        // Text and system objects keep their content in text, the others in an expression. Lines
        // and boxes have neither and leave the box empty.
        set_text("SLETEXT", o.kind == ObjectKind::Text || o.kind == ObjectKind::System ? o.text
                            : o.expr                                                  ? o.expr->text()
                                                                                      : std::string());
        set_text("SLEX", number_text(o.x));
        set_text("SLEY", number_text(o.y));
        set_text("SLEBREITE", number_text(o.width));
        set_text("SLEHOEHE", number_text(o.height));
        set_text("SLESCHRIFT", o.font.name);
        set_text("SLEGROESSE", number_text(o.font.size));
        // The box stays empty while both values are negative. If one of them is set both are
        // written, so a width of 10 without decimals shows as "10,-1", which read_format() accepts
        // again.
        if (o.format.width >= 0 || o.format.decimals >= 0)
            set_text("SLEFORMAT", std::to_string(o.format.width) + "," + std::to_string(o.format.decimals));
        // The box was filled from kFunctions in order, so index 0 is item 1.
        if (o.kind == ObjectKind::Aggregate)
            if (auto* f = dynamic_cast<COMBOBOX*>(control_by_name("CBFUNKTION")))
                for (std::size_t i = 0; i < std::size(kFunctions); ++i)
                    if (kFunctions[i].second == o.function) f->CURRENTITEMNO(static_cast<long>(i + 1));
        break;
    }
    }
}

// ---- the buttons

void RPDESIGNER::BUTTONCLICK(CONTROLEVENT& e) {
    const Symbol name = e.NAMESYM();
    if (name.null()) return;
    // Handlers open message boxes and dialogs and may take long; the reference keeps this object
    // alive until the handler has returned.
    auto keep = weak_from_this().lock();
    const std::string n = name.name();
    struct Button {
        const char* name;
        void (RPDESIGNER::*run)();
    };
    // Maps a button's name in the template to its handler. A new button needs an entry here; names
    // not found do nothing.
    static constexpr Button kButtons[] = {
        {"PSHQUELLE", &RPDESIGNER::PSHQUELLE},       {"PSHFELD", &RPDESIGNER::PSHFELD},
        {"PSHTEXT", &RPDESIGNER::PSHTEXT},           {"PSHBAND", &RPDESIGNER::PSHBAND},
        {"PSHGRUPPE", &RPDESIGNER::PSHGRUPPE},       {"PSHSORTIERUNG", &RPDESIGNER::PSHSORTIERUNG},
        {"PSHLOESCHEN", &RPDESIGNER::PSHLOESCHEN},   {"PSHHOCH", &RPDESIGNER::PSHHOCH},
        {"PSHRUNTER", &RPDESIGNER::PSHRUNTER},       {"PSHUEBERNEHMEN", &RPDESIGNER::PSHUEBERNEHMEN},
        {"PSHVORSCHAU", &RPDESIGNER::PSHVORSCHAU},   {"PSHSPEICHERN", &RPDESIGNER::PSHSPEICHERN},
        {"PSHSPEICHERNUNTER", &RPDESIGNER::PSHSPEICHERNUNTER},
        {"PSHVERKNUEPFUNG", &RPDESIGNER::PSHVERKNUEPFUNG},
        {"PSHSUMME", &RPDESIGNER::PSHSUMME},
        {"PSHLINIE", &RPDESIGNER::PSHLINIE},
        {"PSHRAHMEN", &RPDESIGNER::PSHRAHMEN},
        {"PSHSEITE", &RPDESIGNER::PSHSEITE}};
    for (const Button& b : kButtons)
        if (n == b.name) return (this->*b.run)();
}

void RPDESIGNER::LISTBOXSELECT(CONTROLEVENT& e) {
    // Choosing a table on the left changes no properties; it is read when one of the two buttons
    // below that list is pressed.
    if (e.CONTROL() && e.CONTROL()->NAMESYM() == std::string_view("LBAUFBAU")) show_properties();
}

void RPDESIGNER::PSHQUELLE() {
    auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBTABELLEN"));
    const long no = l ? l->CURRENTITEMNO() : 0;
    if (no < 1) return;
    const SourceRow& row = offered_[static_cast<std::size_t>(no - 1)];
    // Aliases are stored trimmed and in upper case, so the plain comparisons here, in
    // PSHVERKNUEPFUNG and in PSHLOESCHEN are enough. A table that is already a source is not added
    // twice.
    const std::string alias = UPPER(ALLTRIM(row.alias));
    for (const report::Source& s : def_.sources)
        if (s.alias == alias) return;
    def_.sources.push_back({alias, row.path, nullptr});
    refresh(static_cast<long>(def_.sources.size()) + 1);
}

void RPDESIGNER::PSHVERKNUEPFUNG() {
    auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBTABELLEN"));
    const long no = l ? l->CURRENTITEMNO() : 0;
    if (no < 1) return refuse("Bitte die Tabelle wählen, die verknüpft werden soll."_cp);
    if (def_.sources.empty()) return refuse("Bitte zuerst die Haupttabelle als Quelle übernehmen."_cp);
    const SourceRow& row = offered_[static_cast<std::size_t>(no - 1)];
    const std::string alias = UPPER(ALLTRIM(row.alias));
    // The first source is the main table the others are linked to.
    if (alias == def_.sources.front().alias)
        return refuse("Die Haupttabelle kann nicht mit sich selbst verknüpft werden."_cp);
    for (const report::Relation& r : def_.relations)
        if (r.child == alias) return refuse("Die Tabelle " + alias + " ist schon verknüpft."_cp);
    // Parsed before anything is added, so a refused expression leaves neither a new source nor
    // half a link behind.
    auto key = parse(text_of("SLETEXT"));
    if (!key) return;
    if (std::none_of(def_.sources.begin(), def_.sources.end(), [&](const report::Source& s) { return s.alias == alias; }))
        def_.sources.push_back({alias, row.path, nullptr});
    // The same key over the child's record until the user says otherwise.
    report::Relation r;
    r.child = alias;
    r.parent_key = key;
    r.child_key = key;
    def_.relations.push_back(std::move(r));
    refresh(static_cast<long>(1 + def_.sources.size() + def_.relations.size()));
}

namespace {
// The band an object goes to: the chosen one, else the detail band.
Band& target_band(Band* chosen, Definition& d) {
    if (chosen) return *chosen;
    // The band has to be marked present, or refresh() would list neither it nor the object put
    // into it.
    if (!d.detail.present) {
        d.detail.present = true;
        d.detail.height = 6;
    }
    return d.detail;
}
// Finds the rightmost edge of the band's objects and leaves 2 mm: after one field at 0 with width
// 30 the next starts at 32. An empty band starts at 0.
double next_x(const Band& b) {
    double x = 0;
    for (const ReportObject& o : b.objects) x = std::max(x, o.x + o.width + 2);
    return x;
}
ReportObject new_object(ObjectKind kind, double width, double height) {
    ReportObject o;
    o.kind = kind;
    o.width = width;
    o.height = height;
    return o;
}
} // namespace

void RPDESIGNER::add_object(ReportObject o) {
    // The reference stays good through the refresh below, because refresh() rebuilds the list and
    // elements_ but does not touch the bands.
    Band& b = target_band(current_band(), def_);
    // Lines and boxes span the page from the left, so they are not lined up behind the other
    // objects.
    if (o.kind != ObjectKind::Line && o.kind != ObjectKind::Box) o.x = next_x(b);
    b.objects.push_back(std::move(o));
    // The new object stays chosen, so the next one goes to the same band.
    long line = 0;
    refresh();
    // Searches the rebuilt elements for the last object of this band, which is the one just added;
    // the band pointer tells it from objects with the same index in other bands. The loop ends
    // once line is set.
    for (std::size_t i = 0; i < elements_.size() && !line; ++i)
        if (elements_[i].kind == Element::Object && elements_[i].band == &b && elements_[i].index + 1 == b.objects.size())
            line = static_cast<long>(i + 1);
    select_element(line);
}

void RPDESIGNER::PSHFELD() {
    auto expr = parse(text_of("SLETEXT"));
    if (!expr) return;
    ReportObject o = new_object(ObjectKind::Field, 30, 5);
    o.expr = expr;
    add_object(std::move(o));
}

void RPDESIGNER::PSHTEXT() {
    ReportObject o = new_object(ObjectKind::Text, 30, 5);
    // Taken as typed and without a check, since any text may be printed, an empty one too.
    o.text = text_of("SLETEXT");
    add_object(std::move(o));
}

// Lines and boxes span the printable width; a box the band's height.
void RPDESIGNER::PSHLINIE() {
    const auto [w, h] = report::paper_mm(def_.page);
    // What the margins leave of the paper, but at least 10 mm: on 210 mm with margins of 20 and 10
    // the line is 180 mm long.
    add_object(new_object(ObjectKind::Line, std::max(10.0, w - def_.page.left - def_.page.right), 0));
}

void RPDESIGNER::PSHRAHMEN() {
    const auto [w, h] = report::paper_mm(def_.page);
    // Without a chosen band the box goes to the detail band, as add_object() decides, and is 5 mm
    // high.
    const Band* chosen = current_band();
    add_object(new_object(ObjectKind::Box, std::max(10.0, w - def_.page.left - def_.page.right),
                          chosen && chosen->height > 0 ? chosen->height : 5));
}

void RPDESIGNER::PSHSUMME() {
    auto* f = dynamic_cast<COMBOBOX*>(control_by_name("CBFUNKTION"));
    const long no = f ? f->CURRENTITEMNO() : 0;
    if (no < 1 || no > static_cast<long>(std::size(kFunctions))) return;
    ReportObject o = new_object(ObjectKind::Aggregate, 30, 5);
    o.function = kFunctions[no - 1].second;
    const std::string text = text_of("SLETEXT");
    // A count can do without an expression and then keeps a null one. With any other function an
    // empty box goes to parse(), which asks for an expression.
    if (!(o.function == report::Aggregate::Count && ALLTRIM(text).empty())) {
        o.expr = parse(text);
        if (!o.expr) return;
    }
    // Without a chosen band a total goes to the summary at the report's end.
    Band* chosen = current_band();
    if (!chosen) {
        if (!def_.summary.present) {
            def_.summary.present = true;
            def_.summary.height = 6;
        }
        chosen = &def_.summary;
    }
    // It starts again where the file reader would start it for that band.
    o.reset = chosen == &def_.page_footer ? report::Reset::Page : report::Reset::Report;
    for (const report::Group& g : def_.groups)
        if (chosen == &g.footer) o.reset = report::Reset::Group;
    o.x = next_x(*chosen);
    chosen->objects.push_back(std::move(o));
    refresh();
}

void RPDESIGNER::PSHBAND() {
    auto* c = dynamic_cast<COMBOBOX*>(control_by_name("CBBAND"));
    const long no = c ? c->CURRENTITEMNO() : 0;
    const long mains = static_cast<long>(std::size(kMainBands));
    Band* b = nullptr;
    if (no >= 1 && no <= mains) {
        // The item number less one is the index into kMainBands, whose pointer to member gives the
        // band inside def_.
        b = &(def_.*(kMainBands[no - 1].band));
    } else if (no == mains + 1 || no == mains + 2) {
        // Group bands belong to one group, so a group line must be chosen first; a group's own
        // band lines are not accepted here.
        auto e = current();
        if (!e || e->kind != Element::Group) return refuse("Bitte zuerst die Gruppe im Aufbau wählen."_cp);
        report::Group& g = def_.groups[e->index];
        b = no == mains + 1 ? &g.header : &g.footer;
    }
    if (!b) return;
    // A band that is already there keeps its height and objects; pressing the button again changes
    // nothing in it.
    if (!b->present) {
        b->present = true;
        b->height = 6;
    }
    refresh();
}

void RPDESIGNER::PSHGRUPPE() {
    auto expr = parse(text_of("SLETEXT"));
    if (!expr) return;
    // The new group goes behind the existing ones and so becomes the innermost. It starts with a
    // header that prints the group expression in bold; its footer has to be added through PSHBAND.
    report::Group g;
    g.expr = expr;
    g.header.present = true;
    g.header.height = 6;
    ReportObject o = new_object(ObjectKind::Field, 60, 5);
    o.expr = expr;
    o.font.bold = true;
    g.header.objects.push_back(o);
    def_.groups.push_back(std::move(g));
    refresh();
}

void RPDESIGNER::PSHSORTIERUNG() {
    auto expr = parse(text_of("SLETEXT"));
    if (!expr) return;
    // Added behind the sort expressions already there; PSHHOCH and PSHRUNTER change the order.
    def_.sort.push_back({expr, false});
    refresh();
}

void RPDESIGNER::PSHLOESCHEN() {
    auto e = current();
    if (!e) return;
    switch (e->kind) {
    case Element::Page: return;
    case Element::Source: {
        // A table no longer read is no longer linked either.
        const std::string alias = def_.sources[e->index].alias;
        def_.sources.erase(def_.sources.begin() + static_cast<long>(e->index));
        std::erase_if(def_.relations, [&](const report::Relation& r) { return r.child == alias; });
        break;
    }
    // Removes the link alone; the linked table stays in the list of sources.
    case Element::Relation: def_.relations.erase(def_.relations.begin() + static_cast<long>(e->index)); break;
    case Element::Sort: def_.sort.erase(def_.sort.begin() + static_cast<long>(e->index)); break;
    case Element::Group:
        def_.groups.erase(def_.groups.begin() + static_cast<long>(e->index));
        // Child sections after the removed level's header print per record again.
        for (report::Relation& r : def_.relations) {
            // Relations number their group from 1, with 0 for none. If the second of three groups
            // goes, its index is 1: relations with 2 get 0, those with 3 get 2, and those with 1
            // stay.
            if (r.group == e->index + 1) r.group = 0;
            else if (r.group > e->index + 1) --r.group;
        }
        break;
    // The band is a member of the definition and cannot be erased, so it is put back to a default
    // one. Its objects and print condition go with it.
    case Element::Band: *e->band = Band(); break;
    case Element::Object: e->band->objects.erase(e->band->objects.begin() + static_cast<long>(e->index)); break;
    }
    // Refreshes without a selection, as the chosen line is gone; band pointers taken before the
    // change are replaced here.
    refresh();
}

namespace {
template <class V>
bool swap_in(V& v, std::size_t i, bool up) {
    // Nothing moves past either end. Testing i + 1 against the size, not i against size - 1, keeps
    // an empty vector from wrapping round.
    if (up ? i == 0 : i + 1 >= v.size()) return false;
    std::swap(v[i], v[up ? i - 1 : i + 1]);
    return true;
}
} // namespace

void RPDESIGNER::move_current(bool up) {
    auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBAUFBAU"));
    auto e = current();
    if (!e || !l) return;
    const long no = l->CURRENTITEMNO();
    bool moved = false;
    switch (e->kind) {
    // The first source is the main table, so moving a source to or from the top also changes which
    // table the report is led by.
    case Element::Source: moved = swap_in(def_.sources, e->index, up); break;
    case Element::Relation: moved = swap_in(def_.relations, e->index, up); break;
    case Element::Sort: moved = swap_in(def_.sort, e->index, up); break;
    case Element::Group:
        moved = swap_in(def_.groups, e->index, up);
        if (moved) {
            // Child sections stay with their group.
            const std::size_t a = e->index + 1, b = up ? a - 1 : a + 1;
            for (report::Relation& r : def_.relations)
                r.group = r.group == a ? b : r.group == b ? a : r.group;
        }
        break;
    case Element::Object: moved = swap_in(e->band->objects, e->index, up); break;
    // The page and the bands have a fixed place in the report and stay where they are.
    case Element::Page:
    case Element::Band: break;
    }
    // The kinds that can move take one line each, next to their neighbours, so the moved element
    // is one line up or down. If it did not move, the same line stays chosen.
    refresh(moved ? no + (up ? -1 : 1) : no);
}

void RPDESIGNER::PSHHOCH() { move_current(true); }

void RPDESIGNER::PSHRUNTER() { move_current(false); }

// An empty box counts as success and leaves the target as it is; a false result means the user has
// already seen the message. The font size is read through this method too.
bool RPDESIGNER::read_mm(const char* edit, double& target) {
    const std::string t = text_of(edit);
    if (ALLTRIM(t).empty()) return true;
    double v = 0;
    if (!read_number(t, v)) {
        refuse("Bitte eine Zahl (mm) eingeben: " + t);
        return false;
    }
    target = v;
    return true;
}

void RPDESIGNER::PSHSEITE() {
    // Works on a copy, so a bad margin or one that does not fit leaves the page of the report
    // untouched.
    report::Page p = def_.page;
    if (auto* c = dynamic_cast<COMBOBOX*>(control_by_name("CBSEITE")); c && c->CURRENTITEMNO() > 0) p.size = c->CURRENTITEM();
    if (auto* q = dynamic_cast<CHECKBOX*>(control_by_name("CHKQUER"))) p.landscape = q->CHECKED();
    if (!read_mm("SLELINKS", p.left) || !read_mm("SLERECHTS", p.right) || !read_mm("SLEOBEN", p.top) ||
        !read_mm("SLEUNTEN", p.bottom))
        return;
    // Measured with the new size and orientation from the copy, not with those still in def_. At
    // least 10 mm must remain each way: on a width of 210 the left and right margins may add up to
    // 200.
    const auto [w, h] = report::paper_mm(p);
    if (p.left + p.right > w - 10 || p.top + p.bottom > h - 10)
        return refuse("Die Ränder lassen auf der Seite keinen Platz für den Report."_cp);
    def_.page = p;
    auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBAUFBAU"));
    refresh(l ? l->CURRENTITEMNO() : 0);
}

void RPDESIGNER::PSHUEBERNEHMEN() {
    auto* l = dynamic_cast<LISTBOX*>(control_by_name("LBAUFBAU"));
    auto e = current();
    if (!e || !l) return;
    const long no = l->CURRENTITEMNO();
    const std::string text = text_of("SLETEXT");
    // For expressions that may be missing: an empty text removes the expression, a valid one
    // replaces it. A refused one returns false and leaves the target unchanged.
    auto optional_expr = [&](const std::string& t, xbase::KeyExprPtr& target) {
        if (ALLTRIM(t).empty()) {
            target = nullptr;
            return true;
        }
        auto x = parse(t);
        if (!x) return false;
        target = x;
        return true;
    };
    switch (e->kind) {
    // With the page line chosen, the button does the same as the page's own button.
    case Element::Page: return PSHSEITE();
    case Element::Source:
        if (!optional_expr(text, def_.sources[e->index].filter)) return;
        break;
    case Element::Relation: {
        // Changed as a copy and stored at the end, because several checks follow and each may stop
        // the method.
        report::Relation r = def_.relations[e->index];
        auto key = parse(text);
        if (!key || !optional_expr(text_of("SLESCHLUESSEL"), r.child_key)) return;
        r.parent_key = key;
        r.order = ALLTRIM(text_of("SLETAG"));
        // The child's records are found by a key expression or over an index tag, so at least one
        // of the two must be given; the parent's key is needed in both cases.
        if (!r.child_key && r.order.empty())
            return refuse("Bitte den Schlüssel der verknüpften Tabelle oder einen Index-Tag eingeben."_cp);
        auto* many = dynamic_cast<CHECKBOX*>(control_by_name("CHKKINDSAETZE"));
        r.many = many && many->CHECKED();
        // A link with child records needs a band to print them in, so one is made if it is
        // missing. An existing band keeps its height and objects.
        if (r.many && !r.band.present) {
            r.band.present = true;
            r.band.height = 5;
        }
        // The group number places the child section, which a link without child records does not
        // have.
        if (!r.many) r.group = 0;
        def_.relations[e->index] = std::move(r);
        break;
    }
    case Element::Sort:
    case Element::Group: {
        auto x = parse(text);
        if (!x) return;
        (e->kind == Element::Sort ? def_.sort[e->index].expr : def_.groups[e->index].expr) = x;
        break;
    }
    case Element::Band: {
        // Condition and height are applied together: a bad height does not leave the new condition
        // behind.
        Band copy = *e->band;
        if (!optional_expr(text, copy.print_when) || !read_mm("SLEHOEHE", copy.height)) return;
        *e->band = std::move(copy);
        break;
    }
    case Element::Object: {
        // Edited as a copy, so a mistake in a later box does not leave the object half changed.
        // For system fields, lines and boxes the text box is not read; the other boxes apply to
        // every kind.
        ReportObject o = e->band->objects[e->index];
        if (o.kind == ObjectKind::Text) {
            o.text = text;
        } else if (o.kind == ObjectKind::Field || o.kind == ObjectKind::Memo) {
            auto x = parse(text);
            if (!x) return;
            o.expr = x;
        } else if (o.kind == ObjectKind::Aggregate) {
            auto* f = dynamic_cast<COMBOBOX*>(control_by_name("CBFUNKTION"));
            const long fn = f ? f->CURRENTITEMNO() : 0;
            if (fn >= 1 && fn <= static_cast<long>(std::size(kFunctions))) o.function = kFunctions[fn - 1].second;
            // Tests the function just chosen, not the old one: changing a total to a count allows
            // an empty expression, changing it back demands one.
            if (o.function == report::Aggregate::Count) {
                if (!optional_expr(text, o.expr)) return;
            } else {
                auto x = parse(text);
                if (!x) return;
                o.expr = x;
            }
        }
        if (!read_mm("SLEX", o.x) || !read_mm("SLEY", o.y) || !read_mm("SLEBREITE", o.width) ||
            !read_mm("SLEHOEHE", o.height) || !read_mm("SLEGROESSE", o.font.size))
            return;
        // An empty font box keeps the old name, as the number boxes keep their old values. An
        // empty format box below, in contrast, clears the format.
        if (const std::string f = ALLTRIM(text_of("SLESCHRIFT")); !f.empty()) o.font.name = f;
        if (!read_format(text_of("SLEFORMAT"), o.format))
            return refuse("Bitte das Format als Breite oder Breite,Nachkommastellen eingeben, "
                          "je eine ganze Zahl von -1 bis " + std::to_string(xbase::kMaxStringLength) + ".");
        e->band->objects[e->index] = std::move(o);
        break;
    }
    }
    // The same number still fits: applying removes no line, and a child band that appears for a
    // relation is listed further down.
    refresh(no);
}

void RPDESIGNER::PSHVORSCHAU() {
    KV_ROUTINE("RPDESIGNER:PSHVORSCHAU");
    std::string reason;
    // Writes the definition to bytes and reads them back, so the reader's own rules decide whether
    // the report is valid and its reason can be shown.
    if (!report::parse_report(report::report_bytes(def_), &reason)) {
        refuse("Der Report kann nicht gezeigt werden:\r\n" + reason);
        return;
    }
    // The process id in the name keeps two running programs from overwriting each other's preview
    // file.
    const fs::path tmp = fs::path(QDir::tempPath().toStdString()) / ("korvan-vorschau-" + std::to_string(QCoreApplication::applicationPid()) + ".RPT");
    const std::string tmp_name = program_path(tmp);
    if (!report::write_report_file(tmp_name, def_, &reason)) {
        refuse("Der Report kann nicht gezeigt werden:\r\n" + reason);
        return;
    }
    Array aliases;
    // Hands over one row of alias and path per source, the form in which this window takes its own
    // sources.
    for (const report::Source& s : def_.sources) aliases.emplace_back(Array{Usual(s.alias), Usual(s.path)});
    {
        // The preview runs on the temporary file, so it shows unsaved changes too. The inner block
        // closes and lets go of the report before the file is removed below.
        auto r = std::make_shared<RPREPORT>(weak_from_this().lock(), tmp_name, Usual(), Usual(std::move(aliases)));
        // Set before the preview starts, so that it prints with the values given to the designer.
        for (const report::Variable& v : def_.variables) r->SETVARIABLEVALUE(v.name, v.value);
        if (r->ISVALID()) r->PRINTPREVIEW("Reportentwurf", "PRINT.PRN", CAPTION(), "", false);
        r->CLOSE();
    }
    std::error_code ec;
    // With an error code the call reports a failure there and does not throw; a file that cannot
    // be removed does not disturb the user.
    fs::remove(tmp, ec);
}

bool RPDESIGNER::save_to(const std::string& path) {
    std::string reason;
    // Checked before the target is written, so a definition that cannot be read back does not
    // replace a good file.
    if (!report::parse_report(report::report_bytes(def_), &reason)) {
        refuse("Der Report wird nicht gespeichert:\r\n" + reason);
        return false;
    }
    if (!report::write_report_file(path, def_, &reason)) {
        refuse("Der Report wird nicht gespeichert:\r\n" + utf8_to_cp1252(resolve_path(path).string()) + "\r\n" + reason);
        return false;
    }
    // Set after the file has been written: if saving under a new name fails, the window stays with
    // its old file and caption.
    file_ = path;
    CAPTION("Reportentwurf - " + path_file(path));
    return true;
}

void RPDESIGNER::PSHSPEICHERN() {
    if (file_.empty()) return PSHSPEICHERNUNTER();
    // The result is not needed here, since save_to() shows its own message when it fails.
    save_to(file_);
}

void RPDESIGNER::PSHSPEICHERNUNTER() {
    // A new report is proposed among the others, in the data directory's REPORT folder.
    const std::string initial = file_.empty() ? GETDEFAULT() + "REPORT\\" : file_;
    std::string path = file_dialog(this, "Speichern unter", initial, {{"*.RPT", "Reports"}}, 1, true, nullptr, true);
    if (path.empty()) return;
    // A name typed without an extension gets the one for reports; any other extension is left
    // alone.
    if (path_ext(path).empty()) path += ".RPT";
    save_to(path);
}

// ---- the wizard

namespace {

WizardSortKey& sort_key_hook() {
    // Made on the first call, so the hook can be set at any time, even while other statics are
    // still being built.
    static WizardSortKey hook;
    return hook;
}

// The key a chosen sort field is sorted by: the application's for that field, else the field.
std::string sort_key_of(const std::string& field) {
    const std::string key = sort_key_hook() ? sort_key_hook()(field) : std::string();
    return key.empty() ? field : key;
}

// Leaves the height at its default; callers set it where the object needs one.
ReportObject text_object(ObjectKind kind, double x, double y, double width, double size, bool bold = false) {
    ReportObject o;
    o.kind = kind;
    o.x = x;
    o.y = y;
    o.width = width;
    o.font.size = size;
    o.font.bold = bold;
    return o;
}

ReportObject expression_object(const std::string& expr, double x, double y, double width, double size, bool bold = false) {
    ReportObject o = text_object(ObjectKind::Field, x, y, width, size, bold);
    // Unlike RPDESIGNER::parse this shows no message: a KeyExprError from a bad expression goes on
    // to the caller.
    o.expr = xbase::KeyExpr::parse(expr);
    return o;
}

} // namespace

// Replaces the hook for all later wizard runs. An empty function, or one that returns an empty key
// for a field, means sorting by the field itself.
void set_wizard_sort_key(WizardSortKey key) { sort_key_hook() = std::move(key); }

Definition wizard_report(const std::string& alias, const std::string& path, const std::vector<std::string>& fields,
                         const std::string& sort_field, const std::string& group_field) {
    Definition d;
    // The width left between the margins of a default page; the heading, the footer's rule and its
    // two halves are fitted to it.
    const double width = report::paper_mm(d.page).first - d.page.left - d.page.right;
    d.sources.push_back({UPPER(ALLTRIM(alias)), path, nullptr});
    // Page 1 as the standard reports have it: the user's heading above the title.
    d.variables.push_back({"Ueberschrift", Usual(std::string())});
    d.title.present = true;
    d.title.height = 16;
    ReportObject heading = expression_object("Ueberschrift", 0, 0, width, 14, true);
    heading.height = 7;
    d.title.objects.push_back(heading);
    // Stands directly under the heading, which takes 0 to 7 mm; with its height of 8 the title
    // ends at 15, within the band's 16.
    ReportObject title = text_object(ObjectKind::Text, 0, 7, 120, 14, true);
    title.text = alias;
    title.height = 8;
    d.title.objects.push_back(title);
    d.page_header.present = d.detail.present = true;
    d.page_header.height = 7;
    d.detail.height = 5;
    double x = 0;
    // Each field gives two objects at the same x, its name in the page header and its value in the
    // detail band, so the captions stand above their columns. Columns are 30 wide with a gap of 2:
    // the third starts at 64.
    for (const std::string& f : fields) {
        ReportObject head = text_object(ObjectKind::Text, x, 0, 30, 10, true);
        head.text = f;
        head.height = 5;
        d.page_header.objects.push_back(head);
        ReportObject cell = expression_object(f, x, 0, 30, 10);
        cell.height = 5;
        d.detail.objects.push_back(cell);
        x += 32;
    }
    // The page footer of the standard reports: page of pages, the day printed.
    d.page_footer.present = true;
    d.page_footer.height = 6;
    ReportObject rule = text_object(ObjectKind::Line, 0, 0.5, width, 10);
    d.page_footer.objects.push_back(rule);
    // STR pads numbers with blanks on the left, so LTRIM is needed to get "Seite 2 von 5". Using
    // PAGECOUNT() means that the report is walked twice when it is laid out.
    d.page_footer.objects.push_back(
        expression_object("'Seite ' + LTRIM(STR(PAGENO())) + ' von ' + LTRIM(STR(PAGECOUNT()))", 0, 1.5, width / 2, 7));
    // Takes the right half of the width and is aligned right, so it ends at the margin while the
    // page number fills the left half.
    ReportObject printed = expression_object("'Gedruckt am ' + DTOC(DATE())", width / 2, 1.5, width / 2, 7);
    printed.align = report::Align::Right;
    d.page_footer.objects.push_back(printed);
    if (!group_field.empty()) {
        report::Group g;
        g.expr = xbase::KeyExpr::parse(group_field);
        g.header.present = true;
        g.header.height = 7;
        // Shows the value the group breaks on, using the same parsed expression as the group.
        ReportObject o = text_object(ObjectKind::Field, 0, 0, 80, 10, true);
        o.expr = g.expr;
        o.height = 5;
        g.header.objects.push_back(o);
        d.groups.push_back(std::move(g));
    }
    // Sorting comes from the sort field alone, through the key the application may have set for
    // it; the group field adds no sorting of its own.
    if (!sort_field.empty()) d.sort.push_back({xbase::KeyExpr::parse(sort_key_of(sort_field)), false});
    return d;
}

namespace {

// The names are what RPWIZARD looks up and compares in its event methods, so they have to stay the
// same in both places.
DIALOGTEMPLATE wizard_template() {
    DIALOGTEMPLATE t{"rpWizard", 330, 196, {}};
    t.items = {
        {100, "FIXEDTEXT", "Tabelle:", "FTTABELLE", 0, 6, 4, 100, 9},
        {101, "LISTBOX", "", "LBTABELLE", 0, 6, 14, 100, 150},
        {102, "FIXEDTEXT", "Felder:", "FTFELDER", 0, 112, 4, 90, 9},
        {103, "LISTBOX", "", "LBFELDER", 0, 112, 14, 90, 110},
        {104, "PUSHBUTTON", "&Hinzu >>", "PSHHINZU", 0, 112, 128, 90, 14},
        {105, "FIXEDTEXT", "Gewählte Felder:"_cp, "FTGEWAEHLT", 0, 208, 4, 116, 9},
        {106, "LISTBOX", "", "LBGEWAEHLT", 0, 208, 14, 116, 110},
        {107, "PUSHBUTTON", "<< &Entfernen", "PSHENTFERNEN", 0, 208, 128, 116, 14},
        {108, "FIXEDTEXT", "Sortieren nach:", "FTSORT", 0, 112, 148, 90, 9},
        {109, "COMBOBOX", "", "CBSORT", 0, 112, 158, 90, 80},
        {110, "FIXEDTEXT", "Gruppieren nach:", "FTGRUPPE", 0, 208, 148, 116, 9},
        {111, "COMBOBOX", "", "CBGRUPPE", 0, 208, 158, 116, 80},
        {112, "PUSHBUTTON", "&Fertig", "PSHFERTIG", 0, 208, 178, 56, 14},
        {113, "PUSHBUTTON", "&Abbrechen", "PSHABBRECHEN", 0, 268, 178, 56, 14},
    };
    return t;
}

// The dialog behind the wizard. Choosing a table fills the field lists, the two arrow buttons move
// fields between them, and finish() leaves the definition in result and closes with 1. Cancelling
// closes with 0 and leaves result empty.
class RPWIZARD : public DIALOGWINDOW {
public:
    RPWIZARD(ObjectPtr owner, const Array& sources) : DIALOGWINDOW(std::move(owner), "rpWizard", true) {
        for (const Usual& row : sources)
            if (row.is_array() && row.array() && row.array()->size() >= 2)
                tables_.push_back({(*row.array())[1].str(), (*row.array())[0].str()});
        const DIALOGTEMPLATE t = wizard_template();
        set_template_size(t.width, t.height);
        controls_ = build_from_template(*this, t);
        if (auto* l = list("LBTABELLE"))
            for (const auto& [alias, path] : tables_) l->ADDITEM(alias);
        CAPTION("Report-Assistent");
    }
    const char* class_name() const override { return "RPWIZARD"; }

    void BUTTONCLICK(CONTROLEVENT& e) override {
        const Symbol n = e.NAMESYM();
        if (n == std::string_view("PSHHINZU")) move(true);
        else if (n == std::string_view("PSHENTFERNEN")) move(false);
        else if (n == std::string_view("PSHFERTIG")) finish();
        else if (n == std::string_view("PSHABBRECHEN")) ENDDIALOG(0);
    }
    void LISTBOXSELECT(CONTROLEVENT& e) override {
        if (e.CONTROL() && e.CONTROL()->NAMESYM() == std::string_view("LBTABELLE")) fill_fields();
    }
    long DISPATCH(EVENT& e) override {
        // Escape and the close box cancel.
        if (e.MESSAGE() == WM_COMMAND && !e.control && e.WPARAM() == IDCANCEL) {
            ENDDIALOG(0);
            return 1;
        }
        return DIALOGWINDOW::DISPATCH(e);
    }

    std::optional<Definition> result;

private:
    LISTBOX* list(const char* n) const { return dynamic_cast<LISTBOX*>(control_by_name(n)); }
    COMBOBOX* combo(const char* n) const { return dynamic_cast<COMBOBOX*>(control_by_name(n)); }

    void fill_fields() {
        LISTBOX* t = list("LBTABELLE");
        const long no = t ? t->CURRENTITEMNO() : 0;
        // Both lists are emptied before the new table is read, so fields chosen from the table
        // before cannot end up in a report on this one.
        for (const char* n : {"LBFELDER", "LBGEWAEHLT"})
            if (auto* l = list(n)) l->CLEAR();
        for (const char* n : {"CBSORT", "CBGRUPPE"})
            if (auto* c = combo(n)) {
                c->CLEAR();
                // The first entry is blank and stands for no sorting or no grouping:
                // wizard_report() leaves out the part whose field is empty.
                c->ADDITEM("");
            }
        if (no < 1) return;
        const std::string path = tables_[static_cast<std::size_t>(no - 1)].second;
        std::vector<std::string> names;
        std::error_code ec;
        const fs::path file = resolve_path(path);
        if (fs::is_regular_file(file, ec)) {
            xbase::DbfTable table;
            if (table.open(file, {true, true})) {
                for (const auto& f : table.layout()) names.push_back(f.name);
                table.close();
            }
        }
        // A missing file, a table that does not open and one without fields all end here with the
        // same message; the lists then stay empty.
        if (names.empty()) {
            message_box(this, "Report", "Die Tabelle " + path + " kann nicht gelesen werden.", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        for (const std::string& n : names) {
            list("LBFELDER")->ADDITEM(n);
            combo("CBSORT")->ADDITEM(n);
            combo("CBGRUPPE")->ADDITEM(n);
        }
    }
    void move(bool add) {
        LISTBOX* from = list(add ? "LBFELDER" : "LBGEWAEHLT");
        LISTBOX* to = list(add ? "LBGEWAEHLT" : "LBFELDER");
        const long no = from ? from->CURRENTITEMNO() : 0;
        if (no < 1 || !to) return;
        // Copied before the list is cleared below, as the name is still needed for the other list.
        const std::string name = from->GETITEM(no);
        // The list is refilled without the chosen item, which keeps the order of the others: from
        // A, B, C with 2 chosen, A and C stay. The moved name goes to the end of the other list,
        // so the order of adding becomes the order of the columns.
        Array rest;
        for (long i = 1; i <= from->ITEMCOUNT(); ++i)
            if (i != no) rest.emplace_back(Usual(from->GETITEM(i)));
        from->CLEAR();
        for (const Usual& r : rest) from->ADDITEM(r.str());
        to->ADDITEM(name);
    }
    void finish() {
        LISTBOX* t = list("LBTABELLE");
        LISTBOX* chosen = list("LBGEWAEHLT");
        const long no = t ? t->CURRENTITEMNO() : 0;
        // A report needs a table and at least one column; otherwise the dialog stays open for the
        // user to complete the choice.
        if (no < 1 || !chosen || chosen->ITEMCOUNT() == 0) {
            message_box(this, "Report", "Bitte eine Tabelle und ihre Felder wählen."_cp, MB_OK | MB_ICONINFORMATION);
            return;
        }
        std::vector<std::string> fields;
        for (long i = 1; i <= chosen->ITEMCOUNT(); ++i) fields.push_back(chosen->GETITEM(i));
        const auto& [alias, path] = tables_[static_cast<std::size_t>(no - 1)];
        // Stored before the dialog ends, because STANDARDREPORTWIZARD looks at it as soon as SHOW
        // has returned.
        result = wizard_report(alias, path, fields, combo("CBSORT")->CURRENTITEM(), combo("CBGRUPPE")->CURRENTITEM());
        ENDDIALOG(1);
    }

    std::vector<std::pair<std::string, std::string>> tables_;  // alias, path
    // Holds the built controls for as long as the dialog lives.
    std::vector<std::shared_ptr<CONTROL>> controls_;
};

} // namespace

ObjectPtr STANDARDREPORTWIZARD(ObjectPtr owner, const Array& sources) {
    KV_ROUTINE("STANDARDREPORTWIZARD");
    auto wizard = std::make_shared<RPWIZARD>(owner, sources);
    wizard->SHOW();
    // Returns null when the wizard was cancelled, so callers must test for it. Both the result
    // code and the definition are checked before the definition is moved out.
    if (wizard->RESULT() != 1 || !wizard->result) return nullptr;
    // The designer gets the same tables as the wizard, so others can be linked to the proposed
    // report. The report is not saved yet and has no file name.
    auto d = std::make_shared<RPDESIGNER>(owner, sources);
    d->use_definition(std::move(*wizard->result));
    d->SHOW();
    return d;
}

void register_designer_classes() {
    // Makes the designer usable by class and method name. The factory takes the owner and the list
    // of tables; a missing or wrong list becomes an empty one, and the window then offers no
    // tables.
    define_class("RPDESIGNER", "DATAWINDOW")
        .factory([](const Array& a) {
            const Usual list = arg(a, 1);
            return std::make_shared<RPDESIGNER>(arg(a, 0).object(), list.is_array() && list.array() ? *list.array() : Array{});
        })
        .method<RPDESIGNER>("NEWRPT", [](RPDESIGNER& r, const Array&) { r.NEWRPT(); })
        .method<RPDESIGNER>("LOADRPT", [](RPDESIGNER& r, const Array& a) { return Usual(r.LOADRPT(arg(a, 0).str())); })
        .method<RPDESIGNER>("ISVALID", [](RPDESIGNER& r, const Array&) { return Usual(r.ISVALID()); })
        .method<RPDESIGNER>("SETVARIABLEVALUE",
                            [](RPDESIGNER& r, const Array& a) { r.SETVARIABLEVALUE(arg(a, 0).str(), arg(a, 1)); })
        .method<RPDESIGNER>("ENDWINDOW", [](RPDESIGNER& r, const Array&) { r.ENDWINDOW(); })
        .access<RPDESIGNER>("DATEINAME", [](RPDESIGNER& r, const Array&) { return Usual(r.DATEINAME()); });
}

} // namespace kv
