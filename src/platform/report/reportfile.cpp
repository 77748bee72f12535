/*
 * Turns the JSON bytes of a report into a Definition and a Definition back into bytes. Reading
 * goes from read_report_file through parse_report to definition(), which calls a small reader for
 * each nested part; the first fault throws Bad, and parse_report turns it into a reason and no
 * result. Writing mirrors this with the out_ functions, so a member added to one side needs its
 * counterpart on the other. Texts are UTF-8 in the file and code page 1252 in memory, converted in
 * bounded() and out_text(). Optional parts left out by the writer come back as the defaults of the
 * structs.
 */
#include "platform/report/reportfile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/safewrite.h"
#include "platform/runtime/text.h"
#include "platform/xbase/osfile.h"

namespace kv::report {

namespace {

// A reason the file cannot be used; carried out of the nested readers.
struct Bad {
    std::string reason;
};

// Every text of the file is bounded, so that no file can make the layout
// claim the memory and the time of the machine: a text (a text object's,
// an expression's, a variable's value) as a character value is, a name far
// tighter. A font name is copied to every line the report prints and looked
// up among the machine's fonts each time a text is measured; real family
// names stay well below its bound (Windows keeps 31 characters of one).
constexpr std::size_t kMaxFontName = 63;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxPath = 4096;

// A missing member or one that is not a string reads as an empty text, so callers that need a
// value test for it themselves. The length is taken after the conversion, where a character is one
// byte: an "ü" counts once, not as its two UTF-8 bytes.
std::string bounded(const QJsonValue& v, std::size_t most, const std::string& where) {
    std::string t = utf8_to_cp1252(v.toString().toStdString());
    if (t.size() > most) throw Bad{where + ": zu lang (mehr als " + std::to_string(most) + " Zeichen)"};
    return t;
}
std::string text(const QJsonValue& v, const std::string& where) { return bounded(v, xbase::kMaxStringLength, where); }
std::string name(const QJsonValue& v, const std::string& where) { return bounded(v, kMaxName, where); }
std::string path(const QJsonValue& v, const std::string& where) { return bounded(v, kMaxPath, where); }

// A width or a number of decimals of a number format: a whole number from
// -1 (as the value needs) to the longest character value; a number printed
// wider, or with more decimals, would claim the memory of the machine.
int format_number(const QJsonValue& v, const char* where) {
    // A missing width or number of decimals means "as the value needs", the same as a written -1.
    if (v.isUndefined() || v.isNull()) return -1;
    // The fallback -2 lies below the allowed range, so a value that is not a number, such as the
    // string "5", is refused below instead of passing as a default.
    const double n = v.toDouble(-2);
    if (n > static_cast<double>(xbase::kMaxStringLength))
        throw Bad{"Format: Zeichenkette zu lang (mehr als " + std::to_string(xbase::kMaxStringLength) + " Zeichen)"};
    // 2.5 differs from its truncated 2 and is refused, as is -2; -1 and 0 pass. The range is
    // tested on the double, before the cast to int.
    if (n != std::trunc(n) || n < -1) throw Bad{std::string("Format: ") + where + " ist keine ganze Zahl ab -1"};
    return static_cast<int>(n);
}

// A blank or missing expression gives a null pointer and no error; whether one is required is for
// the caller to decide. A parse error is rethrown as Bad with the place in front, since Bad is
// what parse_report catches.
xbase::KeyExprPtr expression(const QJsonValue& v, const std::string& where) {
    const std::string t = text(v, where);
    if (ALLTRIM(t).empty()) return nullptr;
    try {
        return xbase::KeyExpr::parse(t);
    } catch (const xbase::KeyExprError& e) {
        throw Bad{where + ": " + e.message};
    }
}

// Looks a word up in a table of names. Only a missing or null member takes the fallback; a
// misspelt word, one in other case ("Left" for "left") or a value that is not a string matches no
// entry and refuses the report.
template <class E, std::size_t N>
E choice(const QJsonValue& v, const std::pair<const char*, E> (&names)[N], E fallback, const char* where) {
    if (v.isUndefined() || v.isNull()) return fallback;
    const std::string s = name(v, where);
    for (const auto& [n, e] : names)
        if (s == n) return e;
    throw Bad{std::string(where) + ": unbekannter Wert \"" + s + "\""};
}

// Members that are missing keep the defaults of Font, so {"bold": true} gives Arial 10 in bold.
Font font(const QJsonObject& o) {
    Font f;
    if (o.contains("name")) f.name = bounded(o["name"], kMaxFontName, "Schriftname");
    f.size = o["size"].toDouble(f.size);
    f.bold = o["bold"].toBool();
    f.italic = o["italic"].toBool();
    f.underline = o["underline"].toBool();
    return f;
}

// Reads one printed object of a band; totals is the reset an aggregate gets when it names none
// itself.
ReportObject object(const QJsonObject& o, Reset totals) {
    // "expression" is accepted as a second word for a field; kKinds leaves it out, so such an
    // object is written back as "field".
    static const std::pair<const char*, ObjectKind> kinds[] = {
        {"text", ObjectKind::Text},     {"field", ObjectKind::Field}, {"expression", ObjectKind::Field},
        {"memo", ObjectKind::Memo},     {"line", ObjectKind::Line},   {"box", ObjectKind::Box},
        {"system", ObjectKind::System}, {"aggregate", ObjectKind::Aggregate}};
    static const std::pair<const char*, Aggregate> functions[] = {{"count", Aggregate::Count}, {"sum", Aggregate::Sum},
                                                                  {"min", Aggregate::Min},     {"max", Aggregate::Max},
                                                                  {"average", Aggregate::Average}};
    static const std::pair<const char*, Reset> resets[] = {
        {"group", Reset::Group}, {"page", Reset::Page}, {"report", Reset::Report}};
    static const std::pair<const char*, Align> aligns[] = {
        {"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}};
    ReportObject r;
    r.kind = choice(o["type"], kinds, ObjectKind::Text, "Objekttyp");
    r.x = o["x"].toDouble();
    r.y = o["y"].toDouble();
    r.width = o["width"].toDouble();
    r.height = o["height"].toDouble();
    r.align = choice(o["align"], aligns, Align::Left, "Ausrichtung");
    if (o["font"].isObject()) r.font = font(o["font"].toObject());
    // Without a format object both numbers stay at -1, which out_object takes as the sign to write
    // none.
    if (o["format"].isObject()) {
        const QJsonObject f = o["format"].toObject();
        r.format.width = format_number(f["width"], "Breite");
        r.format.decimals = format_number(f["decimals"], "Nachkommastellen");
    }
    // Each kind reads just the members it uses; out_object has the same cases and must be changed
    // along with these.
    switch (r.kind) {
    case ObjectKind::Text:
        r.text = text(o["text"], "Textobjekt");
        // Wrapping and stretching are on unless the file says false, so the fallback has to be
        // true here, unlike the other flags.
        r.wrap = o["wrap"].toBool(true);
        r.stretch = o["stretch"].toBool(true);
        break;
    case ObjectKind::Field:
    case ObjectKind::Memo:
        r.expr = expression(o["expression"], "Feldobjekt");
        if (!r.expr) throw Bad{"Feldobjekt ohne Ausdruck"};
        r.wrap = o["wrap"].toBool(true);
        r.stretch = o["stretch"].toBool(true);
        break;
    case ObjectKind::System: {
        // For a system field the text holds the field's name, not something to print. The layout
        // compares it with "page" and "pages" to fill in numbers later, so an unknown name is
        // refused here at loading.
        r.text = name(o["field"], "Systemfeld");
        if (r.text != "page" && r.text != "pages" && r.text != "date" && r.text != "file")
            throw Bad{"Systemfeld \"" + r.text + "\" gibt es nicht"};
        break;
    }
    case ObjectKind::Aggregate:
        r.function = choice(o["function"], functions, Aggregate::Count, "Aggregat");
        r.expr = expression(o["expression"], "Aggregat");
        // A count can do without an expression because it then counts records; sum, min, max and
        // average have nothing to work on without one.
        if (!r.expr && r.function != Aggregate::Count) throw Bad{"Aggregat ohne Ausdruck"};
        r.reset = choice(o["reset"], resets, totals, "Aggregat");
        break;
    case ObjectKind::Line:
    case ObjectKind::Box: break;
    }
    return r;
}

// totals: where the band's aggregates start again unless they say.
Band band(const QJsonValue& v, Reset totals = Reset::Report) {
    Band b;
    // A missing band stays with present false and height 0. An empty object {} is a band all the
    // same: present, with no objects.
    if (!v.isObject()) return b;
    const QJsonObject o = v.toObject();
    b.present = true;
    b.height = o["height"].toDouble();
    b.print_when = expression(o["print_when"], "Druckbedingung");
    b.keep_together = o["keep_together"].toBool();
    for (const QJsonValue& x : o["objects"].toArray()) b.objects.push_back(object(x.toObject(), totals));
    return b;
}

// Builds the whole definition in an order that its checks rely on: the sources come before the
// relations that name them, and the group numbers of relations are checked once the groups are
// read.
Definition definition(const QJsonObject& root) {
    if (root["format"].toString() != QLatin1String("korvan-report")) throw Bad{"keine KORVAN-Reportdatei"};
    if (root["version"].toInt() != 1) throw Bad{"unbekannte Version"};
    Definition d;
    const QJsonObject page = root["page"].toObject();
    // name() would give an empty text for a missing size and overwrite the default A4, hence the
    // test with contains.
    if (page.contains("size")) d.page.size = name(page["size"], "Papierformat");
    // Any word but "landscape", or none, means portrait.
    d.page.landscape = page["orientation"].toString() == QLatin1String("landscape");
    const QJsonObject m = page["margins"].toObject();
    d.page.left = m["left"].toDouble(d.page.left);
    d.page.right = m["right"].toDouble(d.page.right);
    d.page.top = m["top"].toDouble(d.page.top);
    d.page.bottom = m["bottom"].toDouble(d.page.bottom);

    for (const QJsonValue& v : root["sources"].toArray()) {
        const QJsonObject o = v.toObject();
        Source s;
        // Aliases are trimmed and put in upper case before they are compared, so " kunden" and
        // "KUNDEN" count as the same alias and the second is refused.
        s.alias = UPPER(ALLTRIM(name(o["alias"], "Alias")));
        s.path = path(o["path"], "Datenquelle");
        if (s.alias.empty()) throw Bad{"Datenquelle ohne Alias"};
        for (const Source& other : d.sources)
            if (other.alias == s.alias) throw Bad{"Alias " + s.alias + " doppelt"};
        s.filter = expression(o["filter"], "Filter");
        d.sources.push_back(std::move(s));
    }
    // Compares exactly, so the alias passed in must already be trimmed and in upper case.
    auto known = [&](const std::string& alias) {
        for (const Source& s : d.sources)
            if (s.alias == alias) return true;
        return false;
    };
    for (const QJsonValue& v : root["relations"].toArray()) {
        const QJsonObject o = v.toObject();
        Relation r;
        r.child = UPPER(ALLTRIM(name(o["child"], "Alias")));
        // The child must be one of the sources but not the first, since that is the primary table
        // the others hang on.
        if (!known(r.child) || (!d.sources.empty() && r.child == d.sources.front().alias))
            throw Bad{"Verknüpfung mit unbekanntem Alias "_cp + r.child};
        r.parent_key = expression(o["parent_key"], "Verknüpfung"_cp);
        r.order = ALLTRIM(name(o["order"], "Index-Tag"));
        r.index = ALLTRIM(path(o["index"], "Indexdatei"));
        // An order takes the place of a child key: when the file has both, the child key is not
        // even parsed. With neither of them the relation is refused on the next line.
        if (r.order.empty()) r.child_key = expression(o["child_key"], "Verknüpfung"_cp);
        if (!r.parent_key || (!r.child_key && r.order.empty())) throw Bad{"Verknüpfung ohne Schlüssel"_cp};
        // Any kind but "children" is a lookup, which may not be tied to a group.
        r.many = o["kind"].toString() == QLatin1String("children");
        r.band = band(o["band"]);
        const int group = o["group"].toInt(0);
        // Group 0, also the result for a missing or fractional number, means no group level.
        // Negative numbers must be turned away before the cast to the unsigned type below, where
        // -1 would become a huge level.
        if (group < 0 || (group > 0 && !r.many)) throw Bad{"Verknüpfung "_cp + r.child + ": Gruppe nur bei Kindsätzen"_cp};
        r.group = static_cast<std::size_t>(group);
        d.relations.push_back(std::move(r));
    }
    for (const QJsonValue& v : root["sort"].toArray()) {
        const QJsonObject o = v.toObject();
        // The key is built first and its expression tested after, since expression() gives null
        // for a blank text.
        SortKey k{expression(o["expression"], "Sortierung"), o["descending"].toBool()};
        if (!k.expr) throw Bad{"Sortierung ohne Ausdruck"};
        d.sort.push_back(std::move(k));
    }
    for (const QJsonValue& v : root["groups"].toArray()) {
        const QJsonObject o = v.toObject();
        Group g;
        g.expr = expression(o["expression"], "Gruppe");
        if (!g.expr) throw Bad{"Gruppe ohne Ausdruck"};
        g.new_page = o["new_page"].toBool();
        g.header = band(o["header"]);
        // Aggregates in a group footer start again with each group unless they say otherwise;
        // those in the header get the default of band(), the whole report.
        g.footer = band(o["footer"], Reset::Group);
        // The repeat flag is read here and not in band(), because it has a meaning for group
        // headers alone; out_band leaves it to report_bytes in the same way.
        g.header.repeat = o["header"].toObject()["repeat"].toBool();
        d.groups.push_back(std::move(g));
    }
    // Levels count from 1, so with two groups 1 and 2 are valid and 3 is refused. This has to wait
    // until all groups are read.
    for (const Relation& r : d.relations)
        if (r.group > d.groups.size()) throw Bad{"Verknüpfung "_cp + r.child + ": Gruppe " + std::to_string(r.group) + " gibt es nicht"};
    const QJsonObject bands = root["bands"].toObject();
    d.title = band(bands["title"]);
    d.page_header = band(bands["page_header"]);
    d.detail = band(bands["detail"]);
    d.summary = band(bands["summary"]);
    // Aggregates in the page footer start again on each page by default.
    d.page_footer = band(bands["page_footer"], Reset::Page);
    for (const QJsonValue& v : root["variables"].toArray()) {
        const QJsonObject o = v.toObject();
        // The value stays an empty Usual when the file has null, an array, an object or nothing
        // there.
        Variable var{name(o["name"], "Variablenname"), Usual()};
        if (ALLTRIM(var.name).empty()) throw Bad{"Variable ohne Namen"};
        const QJsonValue val = o["value"];
        if (val.isString()) var.value = Usual(text(val, "Variable " + var.name));
        else if (val.isDouble()) var.value = Usual(val.toDouble());
        else if (val.isBool()) var.value = Usual(val.toBool());
        d.variables.push_back(std::move(var));
    }
    return d;
}

} // namespace

// The size is compared trimmed and in any case, and one that is not known counts as A4. A5 in
// landscape starts as 148 by 210 and comes out as 210 by 148. The printer setup tells the
// orientation from which side is longer, so the swap must stay.
std::pair<double, double> paper_mm(const Page& p) {
    const std::string size = UPPER(ALLTRIM(p.size));
    double w = size == "A3" ? 297 : size == "A5" ? 148 : 210, h = size == "A3" ? 420 : size == "A5" ? 210 : 297;
    if (p.landscape) std::swap(w, h);
    return {w, h};
}

// The reason pointer may be null on every path. JSON that is well formed but has an array at the
// top is refused like damaged JSON.
std::optional<Definition> parse_report(const std::string& bytes, std::string* reason) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        if (reason) *reason = "kein lesbares Reportformat";
        return std::nullopt;
    }
    try {
        // A Bad thrown from any depth ends here, and the half-filled definition is dropped, so a
        // caller gets a complete definition or none.
        return definition(doc.object());
    } catch (const Bad& b) {
        if (reason) *reason = b.reason;
        return std::nullopt;
    }
}

std::optional<Definition> read_report_file(const std::string& path, std::string* reason) {
    // Binary mode hands the bytes to the parser as they are in the file, without a translation of
    // line ends.
    std::ifstream in(resolve_path(path), std::ios::binary);
    if (!in) {
        if (reason) *reason = "Datei nicht gefunden";
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_report(bytes, reason);
}

} // namespace kv::report

namespace kv::report {

namespace {

// The reverse of the conversion in bounded(); texts that skip it would put code page bytes into a
// UTF-8 file.
QJsonValue out_text(const std::string& cp) { return QString::fromStdString(cp1252_to_utf8(cp)); }
// A null expression becomes an empty text, which expression() reads back as null.
QJsonValue out_expr(const xbase::KeyExprPtr& e) { return out_text(e ? e->text() : std::string()); }

// The reverse of choice(). A value missing from the table gives an empty word, which choice()
// refuses on reading, so a new enum value needs an entry in both tables.
template <class E, std::size_t N>
QString name_of(E e, const std::pair<const char*, E> (&names)[N]) {
    for (const auto& [n, v] : names)
        if (v == e) return QString::fromLatin1(n);
    return {};
}

// One word for each kind, so what is written does not depend on which of two accepted words was
// read.
constexpr std::pair<const char*, ObjectKind> kKinds[] = {
    {"text", ObjectKind::Text}, {"field", ObjectKind::Field},   {"memo", ObjectKind::Memo},
    {"line", ObjectKind::Line}, {"box", ObjectKind::Box},       {"system", ObjectKind::System},
    {"aggregate", ObjectKind::Aggregate}};
constexpr std::pair<const char*, Aggregate> kFunctions[] = {{"count", Aggregate::Count}, {"sum", Aggregate::Sum},
                                                            {"min", Aggregate::Min},     {"max", Aggregate::Max},
                                                            {"average", Aggregate::Average}};
constexpr std::pair<const char*, Reset> kResets[] = {{"group", Reset::Group}, {"page", Reset::Page}, {"report", Reset::Report}};
constexpr std::pair<const char*, Align> kAligns[] = {{"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}};

QJsonObject out_object(const ReportObject& r) {
    QJsonObject o;
    o["type"] = name_of(r.kind, kKinds);
    o["x"] = r.x;
    o["y"] = r.y;
    o["width"] = r.width;
    o["height"] = r.height;
    o["align"] = name_of(r.align, kAligns);
    QJsonObject f;
    f["name"] = out_text(r.font.name);
    f["size"] = r.font.size;
    f["bold"] = r.font.bold;
    f["italic"] = r.font.italic;
    f["underline"] = r.font.underline;
    o["font"] = f;
    // As soon as one of the two is set both are written; the other goes out as -1, which
    // format_number accepts.
    if (r.format.width >= 0 || r.format.decimals >= 0) {
        QJsonObject fm;
        fm["width"] = r.format.width;
        fm["decimals"] = r.format.decimals;
        o["format"] = fm;
    }
    switch (r.kind) {
    case ObjectKind::Text:
        o["text"] = out_text(r.text);
        o["wrap"] = r.wrap;
        o["stretch"] = r.stretch;
        break;
    case ObjectKind::Field:
    case ObjectKind::Memo:
        o["expression"] = out_expr(r.expr);
        o["wrap"] = r.wrap;
        o["stretch"] = r.stretch;
        break;
    // No code page conversion is needed, as the four names object() accepts are plain ASCII.
    case ObjectKind::System: o["field"] = QString::fromStdString(r.text); break;
    case ObjectKind::Aggregate:
        o["function"] = name_of(r.function, kFunctions);
        o["expression"] = out_expr(r.expr);
        // The reset is written even where it equals the band's default, so the object keeps its
        // meaning if it is moved to another kind of band.
        o["reset"] = name_of(r.reset, kResets);
        break;
    case ObjectKind::Line:
    case ObjectKind::Box: break;
    }
    return o;
}

QJsonValue out_band(const Band& b) {
    // The null value is no object, so band() would read it back as absent; the callers leave such
    // bands out altogether.
    if (!b.present) return QJsonValue();
    QJsonObject o;
    o["height"] = b.height;
    if (b.print_when) o["print_when"] = out_expr(b.print_when);
    o["keep_together"] = b.keep_together;
    QJsonArray objects;
    for (const ReportObject& r : b.objects) objects.append(out_object(r));
    o["objects"] = objects;
    return o;
}

} // namespace

// Builds the sections in the shape definition() expects. The format and version written here must
// be the ones it tests for, or no saved report would load again.
std::string report_bytes(const Definition& d) {
    QJsonObject root;
    root["format"] = "korvan-report";
    root["version"] = 1;
    QJsonObject page, margins;
    page["size"] = out_text(d.page.size);
    page["orientation"] = d.page.landscape ? "landscape" : "portrait";
    margins["left"] = d.page.left;
    margins["right"] = d.page.right;
    margins["top"] = d.page.top;
    margins["bottom"] = d.page.bottom;
    page["margins"] = margins;
    root["page"] = page;
    QJsonArray sources, relations, sort, groups, variables;
    for (const Source& s : d.sources) {
        QJsonObject o;
        o["alias"] = out_text(s.alias);
        o["path"] = out_text(s.path);
        if (s.filter) o["filter"] = out_expr(s.filter);
        sources.append(o);
    }
    for (const Relation& r : d.relations) {
        QJsonObject o;
        o["child"] = out_text(r.child);
        o["parent_key"] = out_expr(r.parent_key);
        // Order, index and child key go out only when set, matching the reader, which takes a
        // child key just where there is no order.
        if (!r.order.empty()) o["order"] = out_text(r.order);
        if (!r.index.empty()) o["index"] = out_text(r.index);
        if (r.child_key) o["child_key"] = out_expr(r.child_key);
        o["kind"] = r.many ? "children" : "lookup";
        if (r.band.present) o["band"] = out_band(r.band);
        // Level 0 is what the reader assumes for a missing member, so it is left out.
        if (r.group) o["group"] = static_cast<int>(r.group);
        relations.append(o);
    }
    for (const SortKey& k : d.sort) {
        QJsonObject o;
        o["expression"] = out_expr(k.expr);
        o["descending"] = k.descending;
        sort.append(o);
    }
    for (const Group& g : d.groups) {
        QJsonObject o;
        o["expression"] = out_expr(g.expr);
        o["new_page"] = g.new_page;
        if (g.header.present) {
            // out_band returns a general JSON value; it is unpacked into an object so that the
            // repeat flag can be added before it is stored.
            QJsonObject h = out_band(g.header).toObject();
            h["repeat"] = g.header.repeat;
            o["header"] = h;
        }
        if (g.footer.present) o["footer"] = out_band(g.footer);
        groups.append(o);
    }
    for (const Variable& v : d.variables) {
        QJsonObject o;
        o["name"] = out_text(v.name);
        // The type of the value picks the JSON type, and the reader picks it back the same way.
        // For a value of another type the member is left out, which reads as an empty Usual.
        if (v.value.is_string()) o["value"] = out_text(v.value.str());
        else if (v.value.is_logic()) o["value"] = v.value.logic();
        else if (v.value.is_number()) o["value"] = v.value.num();
        variables.append(o);
    }
    root["sources"] = sources;
    root["relations"] = relations;
    root["sort"] = sort;
    root["groups"] = groups;
    QJsonObject bands;
    // The names are the members definition() looks up under "bands"; the pointers spare copying
    // each band with its objects.
    const std::pair<const char*, const Band*> named[] = {{"title", &d.title}, {"page_header", &d.page_header},
                                                         {"detail", &d.detail}, {"summary", &d.summary},
                                                         {"page_footer", &d.page_footer}};
    for (const auto& [n, b] : named)
        if (b->present) bands[QString::fromLatin1(n)] = out_band(*b);
    root["bands"] = bands;
    root["variables"] = variables;
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // Copied with its length into a string that owns the bytes, since the byte array ends with
    // this function.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool write_report_file(const std::string& path, const Definition& d, std::string* reason) {
    // A write that fails (a full disk) or a crash leaves the report as it was
    // or the new one whole, never part of it.
    const int cause = write_file_safely(resolve_path(path), report_bytes(d));
    // The cause is an errno value with 0 for success; it is turned into an operating system code
    // because oscode_text looks its message up by that.
    if (cause == 0) return true;
    if (reason) *reason = "Datei kann nicht geschrieben werden: " + oscode_text(xbase::os_code_from_errno(cause));
    return false;
}

} // namespace kv::report
