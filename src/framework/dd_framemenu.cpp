/*
 * Turns the text of a menu definition, given as a file name or an array of lines, into a working
 * menu with its popups, toolbar, accelerators and item registrations. INIT reads the toolbar and
 * resource settings first and then hands the menu section to parse_section, which turns item lines
 * into entries, groups the entries by parent and builds everything from those groups. The helper
 * steps share the menu's own arrays: AMENUID, AREGISTER and AMNU are filled while popups and menu
 * bar are built, ABMP while lines are read, and later steps consume them, so the order of the
 * steps matters. Once the menu stands, items are disabled and enabled through one list of disabled
 * ids that is applied to menu and toolbar alike.
 */
#include "framework/dd_framemenu.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "controls/controlfunctions.h"
#include "forms/fwfunctions.h"
#include "forms/menustrings.h"
#include "framework/menufunctions.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/resources.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

// ---- name tables

namespace {

struct NamedNumber {
    const char* name;
    long number;
};

// The numbers are Windows virtual-key codes. KEYENTER and KEYRETURN share 13, so the table can be
// searched by name but not reliably by number.
constexpr NamedNumber kKeyNames[] = {
    {"KEYALT", 18},        {"KEYARROWDOWN", 40}, {"KEYARROWLEFT", 37}, {"KEYARROWRIGHT", 39}, {"KEYARROWUP", 38},
    {"KEYBACKSPACE", 8},   {"KEYCANCEL", 3},     {"KEYCAPSLOCK", 20},  {"KEYCONTROL", 17},    {"KEYDELETE", 46},
    {"KEYEND", 35},        {"KEYENTER", 13},     {"KEYESCAPE", 27},    {"KEYF1", 112},        {"KEYF2", 113},
    {"KEYF3", 114},        {"KEYF4", 115},       {"KEYF5", 116},       {"KEYF6", 117},        {"KEYF7", 118},
    {"KEYF8", 119},        {"KEYF9", 120},       {"KEYF10", 121},      {"KEYF11", 122},       {"KEYF12", 123},
    {"KEYHOME", 36},       {"KEYINSERT", 45},    {"KEYNUMLOCK", 144},  {"KEYPAGEDOWN", 34},   {"KEYPAGEUP", 33},
    {"KEYPAUSE", 19},      {"KEYPRINT", 42},     {"KEYRETURN", 13},    {"KEYSHIFT", 16},      {"KEYSPACE", 32},
    {"KEYTAB", 9}};

// The ids an item line may give by name in its first field; read_item looks here only when that
// field has no number of its own.
constexpr NamedNumber kCommandNames[] = {
    {"ID_EDITREC", 9001},    {"ID_APPENDREC", 9002}, {"ID_DELETEREC", 9003}, {"ID_VIEWTABLE", 9005},
    {"ID_VIEWFORM", 9006},   {"ID_GOTOP", 9010},     {"ID_GOPREVIOUS", 9011}, {"ID_GONEXT", 9012},
    {"ID_GOBOTTOM", 9013},   {"ID_CASCADEWIN", 9020}, {"ID_TILEWIN", 9021},   {"ID_CLOSEWIN", 9022},
    {"ID_CLOSEALL", 9023},   {"ID_CLOSEAPP", 9024},  {"ID_ABOUT", 9025},      {"ID_HELP", 9026},
    {"ID_APPEXIT", 9030}};

// Names are matched as symbols, so lower-case spellings are accepted too.
template <std::size_t N>
long number_of(const NamedNumber (&table)[N], const std::string& name) {
    // The whole trimmed name must match, so " keyf10 " gives 121 while "KEYF" gives nothing.
    const std::string u = UPPER(ALLTRIM(name));
    for (const NamedNumber& n : table)
        if (u == n.name) return n.number;
    // No entry of either table has the number 0, so 0 can stand for an unknown name.
    return 0;
}

// Looks at position 0 only, so leading blanks defeat the match; callers that want to allow them
// trim the text first.
bool begins(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The text after the first "=", "" when there is none.
std::string after_equals(const std::string& line) {
    const std::size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

// A line without "=" reads as the empty text, and thus as the number VAL gives for that.
// "TOOLBARBMP=100" gives 100.
long value_after_equals(const std::string& line) { return static_cast<long>(VAL(after_equals(line))); }

// Used for the text in a toolbar row, where the mark of the access key has no place: "&Open"
// becomes "Open".
std::string without_ampersands(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
}

// Line numbers count from 1 as in the definition's callers; a number outside the array gives an
// empty text instead of an access past its end.
std::string line_at(const Array& lines, long n) {
    return n >= 1 && n <= static_cast<long>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)].str() : std::string();
}

// The caller's count may be larger than the array, so loops run to the smaller of the two.
long last_line(const Array& lines, long count) { return std::min<long>(count, static_cast<long>(lines.size())); }

// The result of the last OPENWITHRETRY, 0 after a successful open. FERROR hands it out and
// READDEFINITIONLINES checks it.
long g_ferror = 0;

} // namespace

long KEYCODEOFNAME(const std::string& name) { return number_of(kKeyNames, name); }
long COMMANDIDOFNAME(const std::string& name) { return number_of(kCommandNames, name); }
long TOOLBARBUTTONOFNAME(const std::string& name) { return standard_button_number(UPPER(ALLTRIM(name))); }

// ---- the definition file

long FERROR() { return g_ferror; }

namespace {
// Codes without a text of their own show their number: the 29 that dos_code_of gives for an
// unlisted error becomes "Dateifehler 29".
std::string file_error_text(long code) {
    switch (code) {
    case 2: return "Datei nicht gefunden";
    case 3: return "Pfad nicht gefunden";
    case 4: return "Zu viele offene Dateien";
    case 5: return "Zugriff verweigert";
    case 32: return "Gemeinsamer Zugriff verletzt";
    default: return "Dateifehler " + std::to_string(code);
    }
}

// Translates the C library's errno into DOS error codes, the numbering that file_error_text and
// FERROR work with. Opening a directory (EISDIR) counts as access denied.
long dos_code_of(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: return 5;
    default: return 29;  // read fault
    }
}

std::string box_text(long code, const std::string& file) {
    return file_error_text(code) + "\r\n" + FRAMEWORKMESSAGE(24) + file;
}
} // namespace

// Returns an open handle that the caller must close, or null. A missing file is reported once with
// an OK box, since trying again is offered only for a file that is there but can't be opened.
std::FILE* OPENWITHRETRY(const std::string& file, long mode) {
    (void)mode;  // the definition is only read; other processes may read it too
    if (!file_exists(file)) {
        g_ferror = 2;
        FRAMEWORKBEEP();
        message_box(nullptr, FRAMEWORKMESSAGE(11), box_text(g_ferror, file), MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    // The resolved path is used for opening only; the message boxes keep showing the name as the
    // caller gave it.
    const std::string path = resolve_path(file).string();
    for (;;) {
        // Cleared before each try so that the code worked out below belongs to this open and not
        // to an earlier call.
        errno = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            g_ferror = 0;
            return f;
        }
        g_ferror = dos_code_of(errno);
        FRAMEWORKBEEP();
        // Any reply other than Retry ends the loop, and g_ferror then keeps the code of the last
        // failed try.
        if (message_box(nullptr, FRAMEWORKMESSAGE(11), box_text(g_ferror, file), MB_RETRYCANCEL | MB_ICONSTOP) !=
            BOXREPLY_RETRY)
            return nullptr;
    }
}

// Reads from the given handle, or opens the file itself when there is none. An empty result stands
// for a failed open as well as for an empty file; after a failed open that got as far as
// OPENWITHRETRY, FERROR tells the reason.
std::vector<std::string> READDEFINITIONLINES(const std::string& file, std::FILE* handle) {
    KV_ROUTINE("READDEFINITIONLINES");
    std::FILE* f = handle;
    if (!f) {
        // Checked here first, so a missing file is reported through ERRORMSG and not through the
        // box of OPENWITHRETRY. g_ferror isn't touched on this way out.
        if (!file_exists(file)) {
            ERRORMSG(nullptr, FRAMEWORKMESSAGE(11) + "\r\nFile: " + file, Usual(true));
            return {};
        }
        f = OPENWITHRETRY(file, 64);
        if (g_ferror != 0 || !f) return {};
    }
    std::vector<std::string> lines;
    // A handle passed in may have been read from already; the lines are always taken from the
    // start of the file.
    std::fseek(f, 0, SEEK_SET);
    std::string line;
    // Tells whether characters have come in since the last line end. With it "a\nb" gives two
    // lines, while "a\n" gives one and no empty line after it.
    bool pending = false;
    // The character is held in an int because EOF lies outside the range of a byte; in a char a
    // byte of 255 could be taken for the end.
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            // The file is opened in binary mode, so the CR of a CR LF pair arrives here and must
            // go before the line is cut to 256 bytes. Otherwise it would end up in the last field
            // or setting value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line.substr(0, 256));
            line.clear();
            pending = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
        pending = true;
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line.substr(0, 256));
    }
    // Only a handle opened here is closed; one passed in stays open and belongs to the caller,
    // with its position at the end of the file.
    if (!handle) std::fclose(f);
    return lines;
}

// ---- construction

ArrayPtr definition_lines(const Usual& definition) {
    // A value that is neither a text nor an array leaves this list empty, which INIT treats as a
    // definition without sections. Null is kept for a file that gave no lines.
    auto lines = std::make_shared<Array>();
    if (definition.is_string()) {
        for (std::string& l : READDEFINITIONLINES(definition.str())) lines->push_back(Usual(std::move(l)));
        if (lines->empty()) return nullptr;
    } else if (definition.is_array() && definition.array()) {
        // The caller's array, changed in place: its first element is always a comment.
        lines = definition.array();
        // A section header in the first element is therefore never recognised, so the sections of
        // an array definition must start at the second element. Lines read from a file are left as
        // they are.
        if (!lines->empty()) (*lines)[0] = Usual("// " + (*lines)[0].str());
    }
    return lines;
}

// This menu passes false where the popups made in file_entry pass true.
DD_FRAMEMENU::DD_FRAMEMENU() : MENU(false) {}

// Without a definition the menu only gets its owner and stays empty, to be filled by a later
// CREATEMENU. With one, the toolbar and resource sections are read before the menu section
// wherever they stand in the text, because CREATEMENU already builds the toolbar from them.
DD_FRAMEMENU& DD_FRAMEMENU::INIT(const ObjectPtr& owner, const Usual& definition) {
    KV_ROUTINE("DD_FRAMEMENU:INIT");
    owner_ = owner;
    // An owner of another kind, or none, is kept as the owner but isn't attached to.
    if (auto* w = dynamic_cast<WINDOW*>(owner.get())) attach(w);
    if (definition.is_nil()) return *this;
    const ArrayPtr lines = definition_lines(definition);
    if (!lines) return *this;
    const long count = static_cast<long>(lines->size());
    GETTOOLBARTYP(*lines, count);
    GETMENURESOURCE(*lines, count);
    for (long i = 1; i <= count; ++i) {
        // This header must be written in capitals at the start of its line; the line isn't
        // upper-cased first, unlike in section_lines. Parsing starts on the line after it, and
        // only the first such section is used.
        if (begins(line_at(*lines, i), "[FRAMEMENU]")) {
            CREATEMENU(owner, i + 1, *lines, count, true);
            break;
        }
    }
    return *this;
}

namespace {
// The lines of a bracketed section (header found upper-cased), each upper-cased,
// without comment lines.
std::vector<std::string> section_lines(const Array& lines, long count, const char* header) {
    // If the header isn't found, the search ends one past the last line, the second loop has
    // nothing to do and the result is empty. A header that occurs twice counts once, as reading
    // stops at the next "[".
    std::vector<std::string> out;
    const long last = last_line(lines, count);
    long i = 1;
    while (i <= last && !begins(UPPER(line_at(lines, i)), header)) ++i;
    for (++i; i <= last; ++i) {
        const std::string u = UPPER(line_at(lines, i));
        if (begins(u, "[")) break;
        // Comments in these sections start with "/" or ";", whereas the menu section uses "*" and
        // "//".
        if (begins(u, "/") || begins(u, ";")) continue;
        out.push_back(u);
    }
    return out;
}

// A value that begins with one of the names counts as that name; nullopt for none.
std::optional<uint32_t> choice(const std::string& value, std::initializer_list<NamedNumber> names) {
    // The names are tried in the order given, so a name that is the start of another would have to
    // come after it.
    for (const NamedNumber& n : names)
        if (begins(value, n.name)) return static_cast<uint32_t>(n.number);
    return std::nullopt;
}
} // namespace

// A setting that is missing, or whose value matches none of the names, leaves the member as it
// was. Values arrive upper-cased from section_lines, so the names may be written in any case.
DD_FRAMEMENU& DD_FRAMEMENU::GETTOOLBARTYP(const Array& lines, long count) {
    for (const std::string& u : section_lines(lines, count, "[TOOLBAR]")) {
        const std::string value = ALLTRIM(after_equals(u));
        if (begins(u, "BORDERSTYLE")) {
            if (auto v = choice(value, {{"TB_CONCAVE", 1}, {"TB_CONVEX", 2}, {"TB_PLAIN", 0}})) TB_BORDERSTYLE = *v;
        } else if (begins(u, "LOCATION")) {
            if (auto v = choice(value, {{"TB_BOTTOM", 1}, {"TB_FLOATING", 4}, {"TB_LEFT", 2}, {"TB_RIGHT", 3}, {"TB_TOP", 0}}))
                TB_LOCATION = *v;
        } else if (begins(u, "BUTTONSTYLE")) {
            if (auto v = choice(value, {{"TB_ICONONLY", 1}, {"TB_TEXTANDICON", 2}, {"TB_TEXTONLY", 0}})) TB_BUTTONSTYLE = *v;
        } else if (begins(u, "ENABLEDRAG")) {
            // Unlike the named settings above, a line with any other value switches dragging off.
            TB_ENABLEDRAG = begins(value, "TRUE") || begins(value, ".T.") || begins(value, "1");
        } else if (begins(u, "GAPSIZE")) {
            TB_GAPSIZE = static_cast<uint32_t>(VAL(value));
        } else if (begins(u, "SEPARATORSIZE")) {
            TB_SEPARATORSIZE = static_cast<uint32_t>(VAL(value));
        } else if (begins(u, "BUTTONSIZE")) {
            // Without "," the value is the width and the height stays 16.
            const std::size_t comma = value.find(',');
            // With "24,22" this gives 24 by 22, with "24" alone 24 by 16, and with "0,20" 16 by
            // 20, since 0 is replaced by 16 on each side. Without a comma, substr up to npos takes
            // the whole value.
            long w = static_cast<long>(VAL(value.substr(0, comma)));
            long h = comma == std::string::npos ? 0 : static_cast<long>(VAL(value.substr(comma + 1)));
            TB_BUTTONSIZE = DIMENSION{w == 0 ? 16 : w, h == 0 ? 16 : h};
        }
    }
    return *this;
}

// These numbers are only a starting point: a TOOLBARBMP or ACCELERATOR line inside the menu
// section is read later and replaces them.
DD_FRAMEMENU& DD_FRAMEMENU::GETMENURESOURCE(const Array& lines, long count) {
    for (const std::string& u : section_lines(lines, count, "[RESOURCE]")) {
        if (begins(u, "TOOLBARBMP")) WBMPID = static_cast<uint32_t>(value_after_equals(u));
        else if (begins(u, "ACCELERATOR")) WACCID = static_cast<uint32_t>(value_after_equals(u));
    }
    return *this;
}

// ---- the parser

namespace {

// Stands for "no action". It has a first element because build_group and build_menu_bar read
// element 0 as the name of every command, and a null symbol there means that there is none.
Array empty_descriptor() { return Array{Usual(Symbol()), Usual(Array{}), Usual(Symbol())}; }

// The argument list of a call: "," separated texts read as values.
Array call_arguments(const std::string& text) {
    // An empty text must give no arguments at all; counting commas alone would give one. "1,2" has
    // one comma and so gives two values.
    Array args;
    if (text.empty()) return args;
    const long n = COUNTOCCURRENCES(",", text) + 1;
    for (long k = 1; k <= n; ++k) args.push_back(ARGUMENTVALUEOF(TOKENOF(text, ",", static_cast<uint32_t>(k))));
    return args;
}

// A call of a registered function with the action's arguments and (oW, aM, wId)
// appended; an unknown name gives the block that returns NIL.
Usual call_block(const std::string& name, Array args) {
    // The function is looked up once, while the menu is parsed, so one registered afterwards isn't
    // found by this item.
    CodeBlockPtr fn = find_function(ALLTRIM(name));
    if (!fn) return Usual(CodeBlock([](const Array&) { return Usual(); }));
    return Usual(CodeBlock([fn, args = std::move(args)](const Array& call) {
        // Works on a copy, since the block can run many times and the three values of one call
        // must not pile up in the stored arguments. Missing values are filled with NIL, so the
        // function gets three extra arguments in any case.
        Array all = args;
        for (std::size_t i = 0; i < 3; ++i) all.push_back(i < call.size() ? call[i] : Usual());
        return (*fn)(all);
    }));
}

const std::string kObjectMark = "\xA7";  // the section sign before an object or function name

// The action descriptor of field 5; name_only is set for a bare name.
Array read_action(const std::string& action, const ObjectPtr& owner, bool method_anywhere, bool& name_only) {
    // Sorts the action by its form. Empty text is no action, and text without "(" is a bare name
    // that file_entry may take for a nested popup. A leading "%" or "$" is tested next, then
    // "object:method(...)", and what remains is a function call that is bound to a block at once.
    // The last three forms give five elements, with the owner at the end.
    name_only = false;
    if (action.empty()) return empty_descriptor();
    const std::size_t open = action.find('(');
    if (open == std::string::npos) {
        name_only = true;
        return empty_descriptor();
    }
    // The last ")" is taken, so brackets inside the arguments stay whole: "F(G(1))" gives the
    // argument text "G(1)".
    const std::size_t close = action.rfind(')');
    // Without a closing ")" the arguments run to the end of the text.
    const std::string arg_text =
        close == std::string::npos || close < open ? action.substr(open + 1) : action.substr(open + 1, close - open - 1);
    Array args = call_arguments(arg_text);
    const std::string name = action.substr(0, open);
    const Usual own(owner);
    if (begins(action, "%") || begins(action, "$")) {
        const std::string mark = action.substr(0, 1);
        const std::string rest = action.substr(1);
        const std::string bare = name.substr(1);
        // The mark stays in the name only when there are arguments: "%List()" gives "List", and
        // "%List(1)" gives "%List".
        const Symbol sym(arg_text.empty() ? bare : mark + bare);
        // The fourth element tells "$" from "%": the symbol INIT for the first, NIL for the
        // second.
        const Usual kind = mark == "$" ? Usual(Symbol("INIT")) : Usual();
        return Array{Usual(sym), Usual(std::move(args)), Usual(Symbol(rest)), kind, own};
    }
    const std::size_t colon = action.find(':');
    // In "oApp:Quit()" the colon stands before the bracket, so this is the method Quit of oApp. In
    // "Run(a:b)" it stands inside the arguments, and the text is a function call unless
    // method_anywhere is set, as it is for context menus.
    if (colon != std::string::npos && (method_anywhere || colon < open)) {
        const std::string object = action.substr(0, colon);
        const std::string method = colon < open ? action.substr(colon + 1, open - colon - 1) : action.substr(colon + 1);
        return Array{Usual(Symbol(kObjectMark + ALLTRIM(object))), Usual(std::move(args)), Usual(Symbol(action)),
                     Usual(Symbol(ALLTRIM(method))), own};
    }
    return Array{Usual(Symbol(kObjectMark + ALLTRIM(name))), call_block(name, std::move(args)), Usual(Symbol(action)),
                 Usual(), own};
}

// One item line after parsing. An entry is either a popup, with name and menu set and an empty
// descriptor, or a command or separator with a descriptor of at least three elements. Code must
// test popup before it reads descriptor[0].
struct Entry {
    Symbol key;            // "1" for a top-level popup, the parent's name, or empty
    Symbol name;           // popups: the popup's name
    bool popup = false;    // a top-level or nested popup
    Array descriptor;
    MenuPtr menu;          // the popup's own menu
    MenuPtr container;     // the menu the entry is appended to
    // Several entries may carry the same id; it is 0 when the line gave neither a number nor a
    // known name.
    unsigned id = 0;
    std::string caption;
    // 0 is disabled, 1 enabled and 2 a separator.
    int state = 1;
    std::string description;
    long bitmap = 0;       // the toolbar field's bitmap, 0 for none
};

// One toolbar field: {position, bitmap, separator, custom}; false when the field adds no button.
struct ButtonField {
    // Counts only when explicit_position is set; otherwise read_toolbar_field goes on from its
    // running position.
    long position = 0;
    bool explicit_position = false;
    // 0 means that the field adds no button.
    long bitmap = 0;
    // Asks for a gap in front of the button, written as "+" in the field.
    bool separator = false;
    // True when the bitmap was given as a number, an index into the menu's own strip; false for a
    // standard button given by name.
    bool custom = false;
};

// The field reads as "position:bitmap", with an optional "+" in front. "+5:12" gives position 5, a
// separator and the custom bitmap 12; "+12" gives the same without a position. Text before a "+"
// is ignored.
ButtonField read_button(const std::string& field) {
    ButtonField b;
    std::string bitmap;
    if (const std::size_t colon = field.find(':'); colon != std::string::npos) {
        const std::string pos = field.substr(0, colon);
        if (const std::size_t plus = pos.find('+'); plus != std::string::npos) {
            b.position = static_cast<long>(VAL(pos.substr(plus + 1)));
            b.separator = true;
        } else {
            b.position = static_cast<long>(VAL(pos));
        }
        b.explicit_position = true;
        bitmap = field.substr(colon + 1);
    } else if (const std::size_t plus = field.find('+'); plus != std::string::npos) {
        b.separator = true;
        bitmap = field.substr(plus + 1);
    } else {
        bitmap = field;
    }
    if (const long n = static_cast<long>(VAL(bitmap)); n != 0) {
        b.bitmap = n;
        // A number always means a custom bitmap, so standard buttons can be asked for by name
        // only.
        b.custom = true;
    } else if (bitmap.size() > 3) {
        b.bitmap = TOOLBARBUTTONOFNAME(bitmap);
    }
    return b;
}

// The fields of an item text (the opening "#" and everything from the last "#" removed).
std::vector<std::string> item_fields(const std::string& joined) {
    // Exactly one character is dropped in front, so the "#" has to be the first character of the
    // line. Everything after the last "#" is dropped too, which leaves room for a remark there.
    std::string text = joined.size() > 1 ? joined.substr(1) : std::string();
    if (const std::size_t last = text.rfind('#'); last != std::string::npos) text.erase(last);
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Empty fields are kept, because a field's place decides its meaning: "#1;;File#" gives "1",
    // "" and "File". Even an empty text gives one empty field.
    for (;;) {
        const std::size_t semi = text.find(';', from);
        fields.push_back(text.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return fields;
}

HyperLabelPtr label_of(Symbol name, const std::string& caption, const std::string& description) {
    return std::make_shared<kv::HYPERLABEL>(name, caption, description, name.name());
}

// Gives 0 for a null object or one without that access, so the counts in parse_section can be
// added up without checks.
long ivar_number(const ObjectPtr& o, const char* name) {
    if (!o || !has_access(*o, name)) return 0;
    return static_cast<long>(ivar_get(*o, name).integer());
}

bool is_frame_window(const ObjectPtr& o) { return o && is_instance_of(*o, "FRAMEWINDOW"); }

} // namespace

DD_FRAMEMENU& DD_FRAMEMENU::CREATEMENU(const ObjectPtr& owner, long start, const Array& lines, long count, bool top,
                                       DD_FRAMEMENU* parent) {
    KV_ROUTINE("DD_FRAMEMENU:CREATEMENU");
    // The null at the end makes this an ordinary menu section; parse_section treats a section as a
    // context menu when it gets a place for the entries.
    parse_section(owner, start, lines, count, top, parent, nullptr);
    return *this;
}

namespace {
// An entry in its ten-element form: {parent key, descriptor or {popup name},
// popup menu or "", containing menu or "", id, caption, state, description, "", bitmap}.
Usual entry_row(const Entry& e, bool popup_section) {
    // An entry without a containing menu shows "" there if it is a popup or comes from a context
    // menu, and NIL otherwise.
    const Usual no_menu = popup_section ? Usual(std::string()) : Usual();
    const Usual second = e.popup ? Usual(Array{Usual(e.name)}) : Usual(e.descriptor);
    return Usual(Array{Usual(e.key), second, e.menu ? Usual(ObjectPtr(e.menu)) : Usual(std::string()),
                       e.container ? Usual(ObjectPtr(e.container)) : (e.popup ? Usual(std::string()) : no_menu),
                       Usual(e.id), Usual(e.caption), Usual(e.state), Usual(e.description), Usual(std::string()),
                       Usual(e.bitmap)});
}
} // namespace

namespace {

// One section's parse: how it is read and what its lines gave so far.
struct Section {
    ObjectPtr owner;
    bool top = false;
    bool popup = false;  // a window's context-menu section
    std::vector<Entry> entries;
    // file_entry searches this list from the front, so of two popups with the same name the first
    // one receives the commands.
    std::vector<std::pair<Symbol, MenuPtr>> popups;  // the popups named so far, with their menus
    std::vector<unsigned> disable_ids;
    long running = 0;  // the toolbar position of the next button
    bool bar_break = false;
    // Set by any line with the parent "1"; if it stays false in a context menu,
    // promote_first_parent supplies the top level.
    bool had_top = false;
};

long popup_key(const std::string& u) {
    std::string value = after_equals(u);
    // The remark has to go before the name lookup, which needs the exact name: "POPUPKEY=KEYF10 //
    // menu" gives 121, just as "POPUPKEY=121" does.
    if (const std::size_t c = value.find("//"); c != std::string::npos) value.erase(c);
    value = ALLTRIM(value);
    const long n = static_cast<long>(VAL(value));
    return n != 0 ? n : KEYCODEOFNAME(value);
}

// A settings line of the section, applied to the menu: true; false for any other line.
bool apply_setting(DD_FRAMEMENU& m, Section& s, const std::string& line, const std::string& u) {
    // Lines are told apart by how they start, so such a line is never read as an item even if it
    // holds a "#". The values may stand anywhere in the section, because they are used only after
    // all lines have been read.
    if (begins(u, "SETAUTOUPDATE")) {
        m.WAUTOUPDATE = static_cast<uint32_t>(value_after_equals(u));
    } else if (begins(u, "TOOLBARBMP")) {
        m.WBMPID = static_cast<uint32_t>(value_after_equals(u));
    } else if (begins(u, "ACCELERATOR")) {
        m.WACCID = static_cast<uint32_t>(value_after_equals(u));
    } else if (begins(u, "POPUPKEY")) {
        m.SIPOPUPKEY = static_cast<int32_t>(popup_key(u));
    } else if (begins(u, "MENUBARBREAK")) {
        // The line counts as a setting in every section but takes effect only in a menu that is
        // neither the top one nor a context menu.
        if (!s.top && !s.popup && begins(LTRIM(TOKENOF(line, "=", 2)), "1")) s.bar_break = true;
    } else {
        return false;
    }
    return true;
}

// The item texts from line start to the section's end, settings lines applied
// on the way. An item whose line holds one "#" only is continued by the next
// line that holds a "#".
std::vector<std::string> item_texts(DD_FRAMEMENU& m, Section& s, const Array& lines, long start, long count) {
    std::vector<std::string> texts;
    std::string pending;
    const long last = last_line(lines, count);
    for (long i = std::max<long>(start, 1); i <= last; ++i) {
        const std::string line = line_at(lines, i);
        const std::string u = UPPER(line);
        // The next section header ends the reading, and an item still waiting for its second line
        // is dropped.
        if (begins(u, "[")) break;
        // Stands before the tests for comments and settings: while an item is open, lines without
        // "#" are passed over whatever they hold, and the first line with one closes the item.
        if (!pending.empty()) {
            if (line.find('#') == std::string::npos) continue;
            texts.push_back(pending + line);
            pending.clear();
            continue;
        }
        if (begins(u, "*") || begins(u, "//") || ALLTRIM(u).empty()) continue;
        if (apply_setting(m, s, line, u)) continue;
        const std::size_t first = line.find('#');
        if (first == std::string::npos) continue;
        // First and last "#" being the same one means that the item isn't closed yet. A line with
        // two or more is complete.
        if (line.rfind('#') == first) pending = line;
        else texts.push_back(line);
    }
    return texts;
}

// Field 7, the toolbar button: listed at the running position; its bitmap.
long read_toolbar_field(DD_FRAMEMENU& m, Section& s, const std::string& field, long id, const std::string& caption,
                        const std::string& description) {
    const ButtonField b = read_button(ALLTRIM(field));
    // A given position also moves the count for the buttons after it: after "3:12" the next button
    // without a position comes at 4.
    if (b.explicit_position) s.running = b.position;
    if (b.bitmap != 0)
        m.ABMP->push_back(Usual(Array{Usual(s.running), Usual(id), Usual(b.bitmap), Usual(without_ampersands(caption)),
                                      Usual(b.separator), Usual(b.custom), Usual(description)}));
    // Moves on even when the field added no button, so an empty toolbar field leaves its place in
    // the count unused.
    ++s.running;
    return b.bitmap;
}

// Files an entry under its parent: "1" makes a top-level popup (a command in a
// context menu), a bare name a popup inside a known popup, anything else a
// command of the popup named. Outside a context menu an unknown parent drops it.
void file_entry(Section& s, Entry e, Array descriptor, const std::string& parent_name, const std::string& action,
                bool name_only) {
    // Parents are looked up among the entries filed so far, so the line of a popup must stand
    // before the lines that name it.
    const Symbol psym(parent_name);
    // In a context menu a line at the top level whose action is not a bare name is a command or
    // separator; with a bare name it falls through and becomes a popup like in any other menu.
    if (s.popup && parent_name == "1" && !name_only) {
        e.key = Symbol("1");
        e.descriptor = std::move(descriptor);
    } else if (parent_name == "1") {
        e.key = Symbol("1");
        e.name = Symbol(action);
        e.popup = true;
        e.menu = std::make_shared<MENU>(true);
        // A top-level popup gets no container; build_menu_bar appends it to the menu itself.
        s.popups.emplace_back(e.name, e.menu);
    } else if (name_only) {
        // Looks for the parent's entry to get its menu, which becomes the container of the new
        // popup.
        auto found = std::find_if(s.entries.begin(), s.entries.end(), [&](const Entry& x) { return x.popup && x.name == psym; });
        e.key = psym;
        if (found == s.entries.end()) {
            if (!s.popup) return;
            // A context-menu line keeps its entry even without a known parent.
            e.descriptor = std::move(descriptor);
            s.entries.push_back(std::move(e));
            return;
        }
        // The descriptor stays empty from here on, as the entry is now a popup and its action text
        // has served as its name.
        e.name = Symbol(action);
        e.popup = true;
        e.menu = std::make_shared<MENU>(true);
        e.container = found->menu;
        s.popups.emplace_back(e.name, e.menu);
    } else {
        auto pair = std::find_if(s.popups.begin(), s.popups.end(), [&](const auto& p) { return p.first == psym; });
        // An entry that names no parent is kept without a container when none is found, and
        // build_group later passes over it. One that names an unknown parent survives only in a
        // context menu.
        if (pair != s.popups.end()) e.container = pair->second;
        else if (!parent_name.empty() && !s.popup) return;
        e.key = psym;
        e.descriptor = std::move(descriptor);
    }
    s.entries.push_back(std::move(e));
}

// One item text: id; state flag; parent; caption; action; description[; toolbar button].
void read_item(DD_FRAMEMENU& m, Section& s, const std::string& text) {
    const std::vector<std::string> f = item_fields(text);
    // Counts fields from 1 and gives an empty text for one that is missing, so short item lines
    // are accepted.
    auto field = [&](std::size_t n) { return n <= f.size() ? f[n - 1] : std::string(); };
    const std::string id_text = ALLTRIM(field(1));
    long id = static_cast<long>(VAL(id_text));
    // "ID_EDITREC" has no leading number and becomes 9001 here; a plain "9001" never reaches the
    // lookup.
    if (id == 0) id = COMMANDIDOFNAME(id_text);
    const std::string flag = UPPER(LTRIM(field(2)));
    int state = 1;
    // Only the first letter counts: N or S makes a separator, D or 0 a disabled item, and anything
    // else, including nothing, an enabled one.
    if (begins(flag, "N") || begins(flag, "S")) state = 2;
    else if (begins(flag, "D") || begins(flag, "0")) state = 0;
    // Noted now but carried out at the end of parse_section, after the items have been appended
    // and registered.
    if (state == 0) s.disable_ids.push_back(static_cast<unsigned>(id));
    const std::string parent_name = ALLTRIM(field(3));
    std::string caption = LTRIM(field(4));
    const std::string action = ALLTRIM(field(5));
    const std::string description = field(6);
    // Read before the entry is filed, so the button is listed even if file_entry then drops the
    // item for an unknown parent.
    const long bitmap = f.size() >= 7 ? read_toolbar_field(m, s, field(7), id, caption, description) : 0;

    Array descriptor = empty_descriptor();
    bool name_only = false;
    // A separator keeps the empty descriptor and isn't checked for a bare name, so text in its
    // action field can't turn it into a nested popup.
    if (state != 2) {
        // Every other caption gets an access key: without an "&" of its own, "Open" becomes
        // "&Open".
        if (caption.find('&') == std::string::npos) caption = "&" + caption;
        descriptor = read_action(action, s.owner, s.popup, name_only);
    }
    Entry e;
    e.id = static_cast<unsigned>(id);
    e.caption = caption;
    e.state = state;
    e.description = description;
    e.bitmap = bitmap;
    if (parent_name == "1") s.had_top = true;
    file_entry(s, std::move(e), std::move(descriptor), parent_name, action, name_only);
}

// A context menu written without a "1" line: the first parent named is its top level.
void promote_first_parent(std::vector<Entry>& entries) {
    // All entries under that parent move to the top level, not just the first. This has to happen
    // before popup_groups, which leaves the key "1" out.
    auto first = std::find_if(entries.begin(), entries.end(), [](const Entry& x) { return !x.key.null(); });
    if (first == entries.end()) return;
    const Symbol key = first->key;
    for (Entry& x : entries)
        if (x.key == key) x.key = Symbol("1");
}

// A run of entries with the same key; nested: it holds a popup.
struct Group {
    // The run covers from up to but not including to.
    std::size_t from, to;
    bool nested;
};

// The popup groups, top-level popups left out.
std::vector<Group> popup_groups(const std::vector<Entry>& entries) {
    // Only neighbours are joined. The keys 1, File, File, Edit give the groups 1 to 3 and 3 to 4;
    // a File line after the Edit line would start a further group.
    std::vector<Group> groups;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i;
        bool nested = false;
        while (j < entries.size() && entries[j].key == entries[i].key) nested |= entries[j++].popup;
        if (!(entries[i].key == Symbol("1"))) groups.push_back({i, j, nested});
        i = j;
    }
    return groups;
}

// Appends one run of entries to their containers and records them on the way: commands in AMENUID
// with their descriptors, labels in AREGISTER, and the whole run as one element of AMNU.
void build_group(DD_FRAMEMENU& m, std::vector<Entry>& entries, const Group& g) {
    const Symbol key = entries[g.from].key;
    Array sub;
    bool has_items = false;
    for (std::size_t k = g.from; k < g.to; ++k) {
        Entry& e = entries[k];
        // Such an entry has no menu to go into and leaves no trace in the arrays either.
        if (!e.container) continue;
        if (e.popup) {
            e.container->APPENDITEM(e.menu, e.caption);
            sub.push_back(Usual(Array{Usual(Symbol("SUBMENU")), Usual(e.caption), Usual(e.state), Usual(Array{}), Usual(e.name)}));
            continue;
        }
        has_items = true;
        // A separator has no id to act on, so it gets neither an AMENUID nor an AREGISTER element,
        // just a row with -1 in AMNU.
        if (e.state == 2) {
            if (g.nested || !key.null()) e.container->APPENDSEPARATOR();
            sub.push_back(Usual(Array{Usual(-1)}));
            continue;
        }
        m.AMENUID->push_back(Usual(Array{Usual(e.id), Usual(e.descriptor)}));
        if (g.nested || !key.null()) e.container->APPENDITEM(e.id, e.caption);
        const Symbol name = e.descriptor[0].symbol();
        Usual row = Usual(Array{});
        // In a plain group a command without an action name isn't registered, and its AMNU row
        // carries an empty array. In a group that holds a popup it is registered all the same. The
        // two elements of this row mark it for register_items as an ordinary item.
        if (g.nested || !name.null()) {
            row = Usual(Array{Usual(e.id), Usual(ObjectPtr(label_of(name, e.caption, e.description)))});
            m.AREGISTER->push_back(row);
        }
        sub.push_back(Usual(Array{Usual(e.id), Usual(e.caption), Usual(e.state), row, Usual(name)}));
    }
    // The kind stays null only for a group that holds popups and separators but no command or
    // separator with a container; a single one of those makes it MENU.
    const Usual kind = !g.nested || has_items ? Usual(Symbol("MENU")) : Usual(Symbol());
    m.AMNU->push_back(Usual(Array{Usual(key), Usual(std::move(sub)), kind}));
}

// The menu bar: the leading run of top-level popups.
void build_menu_bar(DD_FRAMEMENU& m, Section& s) {
    Array sub;
    // Starting at -1 lets the first top-level popup of a fresh menu get position 0 and the second
    // position 1.
    long counter = m.WTOPCNT == 0 ? -1 : static_cast<long>(m.WTOPCNT);
    // The loop stops at the first entry with another key, so the "1" lines must all stand before
    // the other items to reach the menu bar.
    for (std::size_t k = 0; k < s.entries.size() && s.entries[k].key == Symbol("1"); ++k) {
        Entry& e = s.entries[k];
        // A popup's descriptor is empty, so its name has to come from the entry itself.
        const Symbol name = e.popup ? e.name : e.descriptor[0].symbol();
        if (s.popup) {
            // The context menu's top level reaches no menu bar; the dispatcher finds its commands.
            if (e.state != 2)
                m.AMENUID->push_back(Usual(Array{Usual(e.id), e.popup ? Usual(Array{Usual(e.name)}) : Usual(e.descriptor)}));
        } else {
            // A menu-bar break is accepted but shown in the one row Qt's menu bar has.
            m.APPENDITEM(e.menu, e.caption, !s.top && k == 0 && s.bar_break);
        }
        ++counter;
        m.WTOPCNT = static_cast<uint32_t>(counter);
        // The third element, the position, is what tells register_items that this is a top-level
        // item.
        Usual row(Array{Usual(e.id), Usual(ObjectPtr(label_of(name, e.caption, e.description))), Usual(counter)});
        m.AREGISTER->push_back(row);
        sub.push_back(Usual(Array{Usual(Symbol("MENU")), Usual(e.caption), Usual(e.state), row, Usual(name)}));
    }
    m.AMNU->push_back(Usual(Array{Usual(Symbol("1")), Usual(std::move(sub)), Usual(Symbol())}));
}

void register_items(DD_FRAMEMENU& m, long owner_handle) {
    for (const Usual& r : *m.AREGISTER) {
        const Array& row = *r.array();
        const auto id = static_cast<unsigned>(row[0].integer());
        auto hl = row[1].as<kv::HYPERLABEL>();
        // Rows with a position come from build_menu_bar and are registered with the owner's handle
        // and that position; those from build_group have two elements.
        if (row.size() >= 3) {
            m.REGISTERITEM(id, hl, owner_handle, static_cast<int>(row[2].integer()));
            ++m.WTOPCNT;
        } else {
            m.REGISTERITEM(id, hl);
        }
    }
}

std::shared_ptr<kv::TOOLBAR> configured_toolbar(DD_FRAMEMENU& m) {
    auto tb = std::make_shared<kv::TOOLBAR>();
    // Without a BUTTONSIZE line the size is still unset here; the default is written back into the
    // menu, so later readers find the size in use.
    if (!m.TB_BUTTONSIZE) m.TB_BUTTONSIZE = DIMENSION{16, 16};
    tb->BUTTONSIZE(*m.TB_BUTTONSIZE);
    tb->LOCATION(static_cast<int>(m.TB_LOCATION));
    tb->BORDERSTYLE(static_cast<int>(m.TB_BORDERSTYLE));
    tb->BUTTONSTYLE(static_cast<int>(m.TB_BUTTONSTYLE));
    tb->ENABLEDRAG(m.TB_ENABLEDRAG);
    tb->GAPSIZE(static_cast<int>(m.TB_GAPSIZE));
    tb->SEPARATORSIZE(static_cast<int>(m.TB_SEPARATORSIZE));
    tb->set_menu(&m);
    return tb;
}

// The toolbar, in position order; custom buttons are numbered on from base.
void build_toolbar(DD_FRAMEMENU& m, const Section& s, long& base) {
    // The sort is stable, so buttons with the same position keep the order of their lines.
    std::stable_sort(m.ABMP->begin(), m.ABMP->end(),
                     [](const Usual& a, const Usual& b) { return (*a.array())[0].integer() < (*b.array())[0].integer(); });
    // Without buttons the menu gets no toolbar, and the strip isn't loaded.
    if (m.ABMP->empty()) return;
    const auto tb = configured_toolbar(m);
    std::shared_ptr<BITMAP> strip;
    // A context-menu section loads the strip and numbers its custom buttons without the checks.
    if (m.WBMPID > 0 || s.popup) strip = std::make_shared<BITMAP>(static_cast<long>(m.WBMPID));
    const bool strip_ok = strip && (s.popup || strip->valid());
    for (const Usual& r : *m.ABMP) {
        const Array& row = *r.array();
        const auto id = static_cast<unsigned>(row[1].integer());
        const long bitmap = static_cast<long>(row[2].integer());
        // The separator is appended first so that it stands in front of its button.
        if (row[4].logic()) tb->APPENDITEM(0);
        long button = bitmap;
        // Without a usable strip a custom button falls to the other branch, where its number is
        // passed on as a standard button.
        if (row[5].logic() && strip_ok) {
            ++base;
            m.OWNBMPCOUNT(m.OWNBMPCOUNT() + 1);
            // With base starting at 0 the first custom button is 133 and the next 134; with 4
            // already taken by other menus it starts at 137. The new number identifies the button,
            // while bitmap remains its place in the strip.
            button = 132 + base;
            tb->APPENDITEM(static_cast<int>(button), id, *strip, static_cast<int>(bitmap), row[3].str());
        } else {
            tb->APPENDITEM(static_cast<int>(bitmap), id);
        }
        if (ENABLEAPPBALLOONS()) ADDTOOLBARTIP(*tb, button, row);
    }
    m.TOOLBAR(tb);
}

} // namespace

void DD_FRAMEMENU::parse_section(const ObjectPtr& owner, long start, const Array& lines, long count, bool top,
                                 DD_FRAMEMENU* parent, ArrayPtr* popup_entries) {
    // A window's context-menu section: parsed as a menu that is not the top one, with its own rules.
    Section s;
    // Runs the whole build in a fixed order: lines to entries, popups, menu bar, registration,
    // toolbar, accelerators, disabled items, bitmap counts. Each step reads what the ones before
    // it left in the section or in the menu's arrays.
    s.owner = owner;
    s.popup = popup_entries != nullptr;
    s.top = top && !s.popup;
    // 1. The first custom button number of this menu.
    const ObjectPtr parent_owner = parent ? parent->OWNER() : nullptr;
    // The number of custom buttons used by menus before this one. A menu that isn't the top one
    // starts after those of its parent or of the frame window, which keeps button numbers from
    // being given twice.
    long base = 0;
    if (!s.top && is_frame_window(parent_owner))
        base = ivar_number(parent_owner, "SIFMNUBMPCNT") + ivar_number(parent_owner, "SIWMNUBMPCNT");
    else if (!s.top && parent)
        base = parent->CUSTOMERBMPCOUNT();
    // 2.
    const auto* owner_window = dynamic_cast<const WINDOW*>(owner.get());
    // Stays 0 when the owner isn't a window.
    const long owner_handle = owner_window ? owner_window->hwnd() : 0;
    // 3. Lines to entries.
    for (const std::string& text : item_texts(*this, s, lines, start, count)) read_item(*this, s, text);
    if (s.popup && !s.had_top) promote_first_parent(s.entries);
    // 5. and 6. Popup groups: plain ones first, then those holding popups.
    const std::vector<Group> groups = popup_groups(s.entries);
    // Plain groups come first, so a nested popup that holds only commands is already filled when
    // the second loop appends it to its parent.
    for (const Group& g : groups)
        if (!g.nested) build_group(*this, s.entries, g);
    for (const Group& g : groups)
        if (g.nested) build_group(*this, s.entries, g);
    // 7.
    build_menu_bar(*this, s);
    if (s.popup) {
        auto all = std::make_shared<Array>();
        for (const Entry& e : s.entries) all->push_back(entry_row(e, true));
        *popup_entries = std::move(all);
    }
    // 8. Registration.
    register_items(*this, owner_handle);
    // 9.
    SETAUTOUPDATE(WAUTOUPDATE);
    // 10.
    build_toolbar(*this, s, base);
    // 11.
    if (WACCID != 0) ACCELERATOR(std::make_shared<kv::ACCELERATOR>(static_cast<long>(WACCID)));
    // 12. The definition's disabled items: in the menu only.
    for (unsigned id : s.disable_ids) disable_menu_only(id);
    // 13. Custom bitmap bookkeeping.
    if (s.top) {
        // build_toolbar has raised base by each custom button made, so for the top menu, which
        // starts at 0, it is now their number.
        customer_bmp_count_ = base;
        if (owner && has_assign(*owner, "SIFMNUBMPCNT"))
            ivar_put(*owner, "SIFMNUBMPCNT", Usual(ivar_number(owner, "SIFMNUBMPCNT") + base));
    } else if (is_frame_window(parent_owner)) {
        // Only this menu's own count is added, since base already contains the frame's. With 2 in
        // the frame and 3 here, the next window menu starts from 5.
        ivar_put(*parent_owner, "SIWMNUBMPCNT", Usual(ivar_number(parent_owner, "SIWMNUBMPCNT") + own_bmp_count_));
    } else if (parent) {
        // Without a frame window the parent takes the new total, from which its next child menu
        // goes on.
        parent->CUSTOMERBMPCOUNT(base);
    }
}

// ---- item state

std::optional<std::vector<unsigned>> menu_ids_of(const Usual& ids, const Array& registered) {
    // NIL stands for every registered item, a number for one and an array for several. Any other
    // kind gives nullopt, and the callers then change nothing.
    std::vector<unsigned> out;
    if (ids.is_nil()) {
        for (const Usual& r : registered) out.push_back(static_cast<unsigned>((*r.array())[0].integer()));
    } else if (ids.is_number()) {
        out.push_back(static_cast<unsigned>(ids.integer()));
    } else if (ids.is_array() && ids.array()) {
        for (const Usual& v : *ids.array()) out.push_back(static_cast<unsigned>(v.integer()));
    } else {
        return std::nullopt;
    }
    return out;
}

namespace {
// Both sides are compared as unsigned, the type in which menu and toolbar take their ids.
auto find_id(Array& list, unsigned id) {
    return std::find_if(list.begin(), list.end(), [id](const Usual& v) { return static_cast<unsigned>(v.integer()) == id; });
}
} // namespace

// Keeps each id in the list once, however often an item is disabled; remove_disabled_id relies on
// this when it erases a single match.
void add_disabled_id(Array& list, unsigned id) {
    if (find_id(list, id) == list.end()) list.push_back(Usual(id));
}

void remove_disabled_id(Array& list, unsigned id) {
    if (auto it = find_id(list, id); it != list.end()) list.erase(it);
}

// Changes menu, toolbar and list together so that they agree. The list returned is the menu's own
// and not a copy, and it comes back unchanged for an argument of the wrong kind.
ArrayPtr DD_FRAMEMENU::DISABLEMENUITEM(const Usual& ids) {
    const auto tb = TOOLBAR();
    if (auto list = menu_ids_of(ids, *AREGISTER)) {
        for (unsigned id : *list) {
            DISABLEITEM(id);
            // There is no toolbar when the definition listed no buttons.
            if (tb) tb->DISABLEITEM(id);
            add_disabled_id(*AITEMDISABLE, id);
        }
    }
    return AITEMDISABLE;
}

// The counterpart of DISABLEMENUITEM; an id that isn't in the list is still enabled in menu and
// toolbar.
ArrayPtr DD_FRAMEMENU::ENABLEMENUITEM(const Usual& ids) {
    const auto tb = TOOLBAR();
    if (auto list = menu_ids_of(ids, *AREGISTER)) {
        for (unsigned id : *list) {
            ENABLEITEM(id);
            if (tb) tb->ENABLEITEM(id);
            remove_disabled_id(*AITEMDISABLE, id);
        }
    }
    return AITEMDISABLE;
}

// Applies the list once more to the menu and to the toolbar it has now. It only disables: items
// outside the list keep their state.
DD_FRAMEMENU& DD_FRAMEMENU::REFRESHMENUITEMS() {
    const auto tb = TOOLBAR();
    for (const Usual& v : *AITEMDISABLE) {
        const auto id = static_cast<unsigned>(v.integer());
        DISABLEITEM(id);
        if (tb) tb->DISABLEITEM(id);
    }
    return *this;
}

// ---- by name

void register_framemenu_class() {
    static std::once_flag once;
    // Further calls do nothing, so the class is defined once even if several places or threads ask
    // for it.
    std::call_once(once, [] {
        using M = DD_FRAMEMENU;
        auto arr = [](const ArrayPtr& a) { return Usual(a); };
        define_class("DD_FRAMEMENU", "MENU")
            .factory([](const Array& a) -> ObjectPtr {
                auto m = std::make_shared<DD_FRAMEMENU>();
                // Both arguments may be left out: without an owner INIT gets null, and without a
                // definition NIL, which leaves the menu empty.
                m->INIT(a.empty() ? nullptr : a[0].object(), a.size() > 1 ? a[1] : Usual());
                return m;
            })
            .method<M>("DISABLEMENUITEM", [](M& m, const Array& a) { return Usual(m.DISABLEMENUITEM(a.empty() ? Usual() : a[0])); })
            .method<M>("ENABLEMENUITEM", [](M& m, const Array& a) { return Usual(m.ENABLEMENUITEM(a.empty() ? Usual() : a[0])); })
            .method<M>("GETDISABLEITEMS", [](M& m, const Array&) { return Usual(m.GETDISABLEITEMS()); })
            .method<M>("REFRESHMENUITEMS", [](M& m, const Array&) { m.REFRESHMENUITEMS(); })
            .access<M>("CUSTOMERBMPCOUNT", [](M& m, const Array&) { return Usual(m.CUSTOMERBMPCOUNT()); })
            .assign<M>("CUSTOMERBMPCOUNT", [](M& m, const Array& a) { m.CUSTOMERBMPCOUNT(a.empty() ? 0 : static_cast<long>(a[0].integer())); })
            .access<M>("OWNBMPCOUNT", [](M& m, const Array&) { return Usual(m.OWNBMPCOUNT()); })
            .access<M>("AMENUID", [arr](M& m, const Array&) { return arr(m.AMENUID); })
            .access<M>("AREGISTER", [arr](M& m, const Array&) { return arr(m.AREGISTER); })
            .access<M>("AMNU", [arr](M& m, const Array&) { return arr(m.AMNU); })
            .access<M>("ABMP", [arr](M& m, const Array&) { return arr(m.ABMP); })
            .access<M>("AITEMDISABLE", [arr](M& m, const Array&) { return arr(m.AITEMDISABLE); })
            .access<M>("SIPOPUPKEY", [](M& m, const Array&) { return Usual(static_cast<long>(m.SIPOPUPKEY)); })
            .access<M>("WAUTOUPDATE", [](M& m, const Array&) { return Usual(static_cast<long>(m.WAUTOUPDATE)); })
            .access<M>("WTOPCNT", [](M& m, const Array&) { return Usual(static_cast<long>(m.WTOPCNT)); })
            .access<M>("WBMPID", [](M& m, const Array&) { return Usual(static_cast<long>(m.WBMPID)); })
            .access<M>("WACCID", [](M& m, const Array&) { return Usual(static_cast<long>(m.WACCID)); })
            .access<M>("OWNER", [](M& m, const Array&) { return Usual(m.OWNER()); })
            .access<M>("OOWNER", [](M& m, const Array&) { return Usual(m.OOWNER()); });
    });
}

} // namespace kv
