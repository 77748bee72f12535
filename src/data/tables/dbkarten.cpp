/*
 * Converts map-sheet values between plain form and stored text, and finds the sheet under a point.
 * On the way in, a constant is folded into the number, the result is set in seven characters and
 * CRYPT scrambles it; plain_number undoes these steps on the way out. Seek keys, stored fields and
 * accessors must therefore share one MapSheetKey, which the server reads in INIT and keeps. The
 * rows of map_sheet_fields tie the parts together: the row number picks the field and its kind
 * picks the folding.
 */
#include "data/tables/dbkarten.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

constexpr long long stored_max = 9999999;

// A whole number from -9999999 to 9999999, else nullopt.
std::optional<long long> parse_constant(const std::string& text) {
    // After an optional sign, one to seven digits are accepted, so stoll cannot overflow: "+12"
    // gives 12, while "", "-", " 12" and "12345678" give nullopt.
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i >= text.size() || text.size() - i > 7) return std::nullopt;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
    return std::stoll(text);
}

// Right-aligns the number with blanks, so 42 becomes five blanks and "42". Callers check for 0 to
// 9999999 first; with more than seven characters the unsigned count 7 - s.size() would wrap round.
std::string seven(long long n) {
    std::string s = std::to_string(n);
    return std::string(7 - s.size(), ' ') + s;
}

// Keys for sums that no stored number can hold: seven characters below the
// blank (before every stored number) or above the digit 9 (after them all),
// so an exact seek finds nothing and a soft seek stops at the right end.
std::string below_all(const MapSheetKey& key) { return CRYPT(std::string(7, '\x1F'), key.scrambler); }
std::string above_all(const MapSheetKey& key) { return CRYPT(std::string(7, ':'), key.scrambler); }

// The seek key of a folded number, which may lie outside the stored range.
std::string folded_key(long double folded, const MapSheetKey& key) {
    // NaN needs its own test: every comparison with it is false, so it would otherwise reach the
    // integer cast, which is undefined for it. Infinities are caught by the two range tests.
    if (std::isnan(folded) || folded > stored_max) return above_all(key);
    if (folded < 0) return below_all(key);
    return CRYPT(seven(static_cast<long long>(folded)), key.scrambler);
}

// A text passes unchanged, while a FILESPEC gives its name and extension without the folder. Any
// other value gives "", which INIT reports as a missing table name.
std::string file_name_of(const Usual& v) {
    if (v.is_string()) return v.str();
    if (auto fs = v.as<kv::FILESPEC>()) return fs->FILENAME() + fs->EXTENSION();
    return {};
}

// OFSKARTEN of the owner's owner (the shell), as a file name.
std::string shell_map_set_file(const Usual& owner) {
    // Each link of the chain is tested before it is read, so an owner without a shell, or a shell
    // without OFSKARTEN, ends in "" and not in a failed access.
    if (!owner.is_object() || !owner.object() || !has_access(*owner.object(), "OWNER")) return {};
    const Usual shell = ivar_get(*owner.object(), "OWNER");
    if (!shell.is_object() || !shell.object() || !has_access(*shell.object(), "OFSKARTEN")) return {};
    return file_name_of(ivar_get(*shell.object(), "OFSKARTEN"));
}

std::string before_dot(const std::string& file) {
    const auto dot = file.find('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

} // namespace

MapSheetKey map_sheet_key(const INIFILE* ini) {
    std::shared_ptr<INIFILE> global;
    if (!ini) {
        // The local shared pointer keeps the global INI object alive for as long as the plain
        // pointer ini is used below.
        global = GETGLOBAL("OINI").as<INIFILE>();
        ini = global.get();
    }
    MapSheetKey key;
    key.scrambler = scrambler_key(ini);
    key.south_edge = DEFAULT_SOUTH_EDGE_CONSTANT;
    key.common = DEFAULT_COMMON_CONSTANT;
    if (ini) {
        // The two constants are replaced independently: an unusable "CryptSouth" keeps its default
        // and does not discard a valid "CryptCommon".
        if (auto v = parse_constant(ini->GETSTRING("Setup", "CryptSouth"))) key.south_edge = *v;
        if (auto v = parse_constant(ini->GETSTRING("Setup", "CryptCommon"))) key.common = *v;
    }
    return key;
}

std::string CRYPTNUM(const Usual& northing) { return CRYPTNUM(northing, map_sheet_key()); }

std::string CRYPTNUM(const Usual& northing, const MapSheetKey& key) {
    if (!northing.is_number()) return {};
    // In long double, so that no value wraps or overflows on its way.
    const long double sum = std::ceil(static_cast<long double>(northing.num())) + key.south_edge;
    // With the default constant, a northing of 550012.3 is rounded up to 550013 and folds to
    // 1550013.
    return folded_key(sum, key);
}

std::string CRYPTSTRING(const Usual& value) { return CRYPTSTRING(value, map_sheet_key()); }

std::string CRYPTSTRING(const Usual& value, const MapSheetKey& key) {
    if (value.is_string()) return CRYPT(value.str(), key.scrambler);
    if (!value.is_number()) return {};
    // Subtracting reverses the direction: with the default constant 350000 folds to 7650000 and
    // 350001 to 7649999, so larger values get smaller stored numbers.
    const long double diff = key.common - std::round(static_cast<long double>(value.num()));
    return folded_key(diff, key);
}

const std::array<MapSheetField, 28>& map_sheet_fields() {
    using K = MapSheetKind;
    // The position of a row is its index in number() and text(), and the accessors in the class
    // use fixed indexes, so moving a row makes them read another field. RU_HW alone is of kind
    // SouthEdge, because find_sheet needs folded numbers that rise with the south edge.
    static const std::array<MapSheetField, 28> fields{{
        {"LO_RW", "A1", K::Number, 7},      {"LO_HW", "A2", K::Number, 7},      {"RU_RW", "A3", K::Number, 7},
        {"RU_HW", "A4", K::SouthEdge, 7},   {"LO_MX", "A5", K::Number, 7},      {"LO_MY", "A6", K::Number, 7},
        {"RU_MX", "A7", K::Number, 7},      {"RU_MY", "A8", K::Number, 7},      {"P1_RW", "A9", K::Number, 7},
        {"P1_HW", "A10", K::Number, 7},     {"P2_RW", "A11", K::Number, 7},     {"P2_HW", "A12", K::Number, 7},
        {"P3_RW", "A13", K::Number, 7},     {"P3_HW", "A14", K::Number, 7},     {"P1_MX", "A15", K::Number, 7},
        {"P1_MY", "A16", K::Number, 7},     {"P2_MX", "A17", K::Number, 7},     {"P2_MY", "A18", K::Number, 7},
        {"P3_MX", "A19", K::Number, 7},     {"P3_MY", "A20", K::Number, 7},     {"BILDBREITE", "A21", K::Number, 7},
        {"BILDHOEHE", "A22", K::Number, 7}, {"KARTEN_NR", "A23", K::Text, 7},   {"OBEN", "A24", K::Text, 7},
        {"UNTEN", "A25", K::Text, 7},       {"LINKS", "A26", K::Text, 7},       {"RECHTS", "A27", K::Text, 7},
        {"SCA_KART", "A28", K::Text, 40},
    }};
    return fields;
}

std::optional<std::string> stored_number(long long value, MapSheetKind kind, const MapSheetKey& key) {
    const long long folded = kind == MapSheetKind::SouthEdge ? value + key.south_edge : key.common - value;
    // With the default constants a south edge may run from -1000000 to 8999999 and any other
    // number from -1999999 to 8000000.
    if (folded < 0 || folded > stored_max) return std::nullopt;
    return CRYPT(seven(folded), key.scrambler);
}

std::optional<std::string> stored_text(std::string_view text, int width, const MapSheetKey& key) {
    // This test must precede the padding, where a longer text would make the unsigned count of
    // blanks wrap round.
    if (static_cast<int>(text.size()) > width) return std::nullopt;
    const std::string plain = std::string(text) + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
    std::string out = CRYPT(plain, key.scrambler);
    // A zero character would end the text for other xBase tools.
    if (out.find('\0') != std::string::npos || DECRYPT(out, key.scrambler) != plain) return std::nullopt;
    return out;
}

// Takes the folding back: with the default constants "1550013" in A4 gives 550013, and "7650000"
// in another number field gives 350000. A field without digits gives 8000000 there, not 0.
long long plain_number(std::string_view raw, MapSheetKind kind, const MapSheetKey& key) {
    // A damaged field may hold any digits: keep the number within reach.
    const long long n = static_cast<long long>(std::clamp(VAL(DECRYPT(raw, key.scrambler)), -1e15, 1e15));
    return kind == MapSheetKind::SouthEdge ? n - key.south_edge : key.common - n;
}

// ------------------------------------------------------------------ server

bool DBKARTEN::INIT(const Usual& file, const Usual& owner) {
    KV_ROUTINE("DBKARTEN:INIT");
    std::string name = file.is_nil() ? shell_map_set_file(owner) : file_name_of(file);
    // Kept for the life of the open table, so that accessors and find_sheet go on using the same
    // constants even if the INI entries change later.
    key_ = map_sheet_key();
    if (name.empty()) {
        STATUS(make_hyperlabel("NOTABLE", "Blatttabelle nicht angegeben", "Kein Dateiname des Kartensatzes"));
        return false;
    }
    const std::string index = before_dot(name);
    // The code blocks are stored in the server itself, so they hold a weak pointer; a shared one
    // would form a cycle and the server would never be freed. Once the server is gone or closed,
    // they give NIL.
    std::weak_ptr<DBSERVER> self = std::dynamic_pointer_cast<DBSERVER>(weak_from_this().lock());
    auto raw_field = [self](const char* field) {
        return Usual(CodeBlock([self, field](const Array&) -> Usual {
            auto s = self.lock();
            return s && s->USED() ? s->FIELDGET(Usual(field)) : Usual();
        }));
    };
    INDEXARRAY(Array{Usual(Array{Usual("Karten-Nr."), Usual(index), Usual("KARTEN_NR"), Usual("A23"), raw_field("A23")}),
                     Usual(Array{Usual("RU-Hochwert"), Usual(index), Usual("BSK_HW"), Usual("A4"), raw_field("A4")})});
    return MYDBSERVER::INIT(Usual(name), Usual(), Usual(), Usual("DBFCDX"));
}

// The index is not checked and must lie between 0 and 27. A value that is not text becomes "",
// which number() then treats as a field without digits.
std::string DBKARTEN::raw(int index) {
    const Usual v = FIELDGET(Usual(map_sheet_fields()[static_cast<std::size_t>(index)].field));
    return v.is_string() ? v.str() : std::string();
}

long long DBKARTEN::number(int index) {
    return plain_number(raw(index), map_sheet_fields()[static_cast<std::size_t>(index)].kind, key_);
}

std::string DBKARTEN::text(int index) { return DECRYPT(raw(index), key_.scrambler); }

long DBKARTEN::find_sheet(double easting, double northing) {
    if (!USED() || !SETORDER(Usual("BSK_HW"))) return 0;
    // For 550012.3 the soft seek stops at the first south edge of 550013 or more, so one record
    // back is the nearest sheet that begins below the point.
    SEEK(Usual(CRYPTNUM(Usual(northing), key_)), Usual(true));
    SKIP(-1);
    while (!BOF() && !EOF_()) {
        // South edges fall on the way back, so the walk ends at the first sheet that does not span
        // the northing.
        if (northing < static_cast<double>(RU_HW()) || northing > static_cast<double>(LO_HW())) break;
        if (easting >= static_cast<double>(LO_RW()) && easting <= static_cast<double>(RU_RW())) return RECNO();
        SKIP(-1);
    }
    return 0;
}

void register_map_sheet_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDef& c = define_class("DBKARTEN", "MYDBSERVER");
        c.factory([](const Array& a) -> ObjectPtr {
            auto s = std::make_shared<DBKARTEN>();
            // The result of INIT is not passed on: the caller gets an object even when the table
            // did not open.
            s->INIT(a.size() > 0 ? a[0] : Usual(), a.size() > 1 ? a[1] : Usual());
            return s;
        });
        for (std::size_t i = 0; i < map_sheet_fields().size(); ++i) {
            const MapSheetField& f = map_sheet_fields()[i];
            if (f.kind == MapSheetKind::Text)
                c.access<DBKARTEN>(f.accessor, [i](DBKARTEN& s, const Array&) { return Usual(s.text(int(i))); });
            else
                c.access<DBKARTEN>(f.accessor, [i](DBKARTEN& s, const Array&) { return Usual(s.number(int(i))); });
        }
    });
}

} // namespace kv
