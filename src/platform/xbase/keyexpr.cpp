/*
 * Parses xBase expressions, such as index keys, into a tree of KeyNode and evaluates that tree
 * against one record after another. KeyExpr::parse runs the recursive-descent Parser once, which
 * binds each called function to its node from a registry guarded by a mutex. KeyExpr::eval then
 * walks the tree through eval_node and asks the KeyRecord for field values, record number and
 * deleted state. Functions must therefore be registered before an expression using them is parsed,
 * while field names are resolved only against a record, in check_fields or during evaluation.
 * Evaluation writes caches inside the nodes, so two threads must not evaluate the same expression
 * at once. Syntax, type and size errors found here are thrown as KeyExprError.
 */
#include "platform/xbase/keyexpr.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/runtime/date.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"

namespace kv::xbase {

namespace {

constexpr std::size_t kMaxString = kMaxStringLength;
// Deeper than any real key or report nests; the parser and the evaluation
// recurse per level, and a file must not run them out of stack.
constexpr int kMaxDepth = 256;

[[noreturn]] void too_long(const std::string& where) {
    throw KeyExprError("Zeichenkette zu lang (mehr als " + std::to_string(kMaxString) + " Zeichen) " + where);
}
[[noreturn]] void too_deep() { throw KeyExprError("Ausdruck zu tief geschachtelt"); }

// A function-local static is built on first use, so functions can be registered from static
// initialisers of other source files too.
std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

// An argument left out raises the same error as one of the wrong type, so the functions below need
// no count check for their mandatory arguments. The reference points into the argument array and
// is good only while that array stays unchanged.
const std::string& arg_str(const Array& a, std::size_t i, const char* fn) {
    if (i >= a.size() || !a[i].is_string()) throw KeyExprError(std::string("Argumentfehler in ") + fn);
    return a[i].str();
}
double arg_num(const Array& a, std::size_t i, const char* fn) {
    if (i >= a.size() || !a[i].is_number()) throw KeyExprError(std::string("Argumentfehler in ") + fn);
    return a[i].num();
}
Date arg_date(const Array& a, std::size_t i, const char* fn) {
    if (i >= a.size() || !a[i].is_date()) throw KeyExprError(std::string("Argumentfehler in ") + fn);
    return a[i].date();
}

// A width or count argument: beyond the longest character value is an error;
// a negative one (or not a number) stays negative, as the functions take it.
int width_arg(const Array& a, std::size_t i, const char* fn) {
    // The upper limit is checked on the double, before the cast, because converting a double that
    // does not fit an int is undefined. Fractions are cut off: 7.9 gives 7, -0.5 gives 0 and -3
    // gives -1. Not-a-number fails both comparisons and ends as -1 as well.
    const double n = arg_num(a, i, fn);
    if (n > static_cast<double>(kMaxString)) too_long(std::string("in ") + fn);
    return n > -1 ? static_cast<int>(n) : -1;
}

// STR and STRZERO: the number, then the optional width and decimals.
std::string str_of(const Array& a, const char* fn) {
    double n = arg_num(a, 0, fn);
    // A width left out is passed on as -1, the same value a negative width gets; decimals left out
    // or negative become 0.
    int len = a.size() > 1 ? width_arg(a, 1, fn) : -1;
    int dec = a.size() > 2 ? std::max(width_arg(a, 2, fn), 0) : 0;
    return STR(n, len, dec);
}

// PADL and PADR: text (or a number as STR gives it), width, optional fill character.
Usual pad(const Array& a, const char* fn, bool left) {
    // The two branches differ in kind (a new string and a reference), so the result is a temporary
    // copy whose life the reference extends to the end of the function. An empty argument list
    // falls to arg_str, which raises the error.
    const auto& s = a.size() > 0 && a[0].is_number() ? STR(a[0].num()) : arg_str(a, 0, fn);
    long n = width_arg(a, 1, fn);
    // Only the first character of the third argument counts; an empty one or one that is not text
    // means a blank.
    char fill = a.size() > 2 && a[2].is_string() && !a[2].str().empty() ? a[2].str()[0] : ' ';
    return Usual(left ? PADL(s, n, fill) : PADR(s, n, fill));
}

// TRANSFORM(value, picture) for the pictures reports use: "@!" upper case,
// a number through its picture as the runtime formats it, a date as dd.mm.yyyy.
std::string transform(const Array& a) {
    if (a.empty()) throw KeyExprError("Argumentfehler in TRANSFORM");
    // A second argument that is not text is treated like a missing picture.
    const std::string pic = a.size() > 1 && a[1].is_string() ? a[1].str() : std::string();
    const Usual& v = a[0];
    if (v.is_date()) return DTOC(v.date());
    if (v.is_logic()) return v.logic() ? "T" : "F";
    if (v.is_number()) {
        if (pic.empty()) return STR(v.num());
        return TRANSFORM(v.num(), pic);
    }
    // What is left here besides text is a value of none of the types handled above, for example an
    // unset one: it gives an empty string, not an error.
    if (!v.is_string()) return {};
    // This asks whether the picture starts with "@!"; text with a picture that does not is
    // returned unchanged.
    return pic.rfind("@!", 0) == 0 ? UPPER(v.str()) : v.str();
}

// Callers hold registry_mutex while they use the map, as the function itself takes no lock. Keys
// must be upper case, because lookups convert the name they search for. The functions sit behind
// shared pointers so that replacing an entry leaves expressions already parsed with the function
// they were bound to.
std::map<std::string, std::shared_ptr<KeyFunction>>& registry() {
    static std::map<std::string, std::shared_ptr<KeyFunction>> r = [] {
        std::map<std::string, std::shared_ptr<KeyFunction>> m;
        auto add = [&](const char* n, KeyFunction f) { m[n] = std::make_shared<KeyFunction>(std::move(f)); };
        add("UPPER", [](const Array& a) { return Usual(UPPER(arg_str(a, 0, "UPPER"))); });
        add("SUBSTR", [](const Array& a) {
            const auto& s = arg_str(a, 0, "SUBSTR");
            long start = static_cast<long>(arg_num(a, 1, "SUBSTR"));
            // A length left out is passed on as -1.
            long len = a.size() > 2 ? static_cast<long>(arg_num(a, 2, "SUBSTR")) : -1;
            return Usual(SUBSTR(s, start, len));
        });
        add("PADR", [](const Array& a) { return pad(a, "PADR", false); });
        add("STR", [](const Array& a) { return Usual(str_of(a, "STR")); });
        add("DTOS", [](const Array& a) { return Usual(DTOS(arg_date(a, 0, "DTOS"))); });
        add("DTOC", [](const Array& a) { return Usual(DTOC(arg_date(a, 0, "DTOC"))); });
        add("VAL", [](const Array& a) { return Usual(VAL(arg_str(a, 0, "VAL"))); });
        add("LEFT", [](const Array& a) {
            return Usual(LEFT(arg_str(a, 0, "LEFT"), static_cast<long>(arg_num(a, 1, "LEFT"))));
        });
        add("RIGHT", [](const Array& a) {
            return Usual(RIGHT(arg_str(a, 0, "RIGHT"), static_cast<long>(arg_num(a, 1, "RIGHT"))));
        });
        add("TRIM", [](const Array& a) { return Usual(RTRIM(arg_str(a, 0, "TRIM"))); });
        add("RTRIM", [](const Array& a) { return Usual(RTRIM(arg_str(a, 0, "RTRIM"))); });
        add("ALLTRIM", [](const Array& a) { return Usual(ALLTRIM(arg_str(a, 0, "ALLTRIM"))); });
        add("LTRIM", [](const Array& a) { return Usual(LTRIM(arg_str(a, 0, "LTRIM"))); });
        add("LOWER", [](const Array& a) { return Usual(LOWER(arg_str(a, 0, "LOWER"))); });
        add("PADL", [](const Array& a) { return pad(a, "PADL", true); });
        add("STRZERO", [](const Array& a) {
            // STR with leading zeros; a minus sign moves to the front ("-00012").
            std::string s = str_of(a, "STRZERO");
            // The sign is blanked first so that it turns into a zero with the padding, and is then
            // written at the very front. For -12 in width 6: "   -12" becomes "000012" and then
            // "-00012", so the width stays the same.
            std::size_t minus = s.find('-');
            if (minus != std::string::npos) s[minus] = ' ';
            for (char& c : s)
                if (c == ' ') c = '0';
            if (minus != std::string::npos) s[0] = '-';
            return Usual(s);
        });
        // Under the runtime's date format (dd.mm.yyyy, two-digit years by the epoch).
        add("CTOD", [](const Array& a) { return Usual(CTOD(arg_str(a, 0, "CTOD"))); });
        add("STOD", [](const Array& a) { return Usual(STOD(arg_str(a, 0, "STOD"))); });
        add("YEAR", [](const Array& a) { return Usual(static_cast<double>(arg_date(a, 0, "YEAR").year())); });
        add("MONTH", [](const Array& a) { return Usual(static_cast<double>(arg_date(a, 0, "MONTH").month())); });
        add("DAY", [](const Array& a) { return Usual(static_cast<double>(arg_date(a, 0, "DAY").day())); });
        // Counts bytes, as std::string does.
        add("LEN", [](const Array& a) { return Usual(static_cast<double>(arg_str(a, 0, "LEN").size())); });
        add("AT", [](const Array& a) {
            return Usual(static_cast<double>(AT(arg_str(a, 0, "AT"), arg_str(a, 1, "AT"))));
        });
        // Without an argument the answer is true.
        add("EMPTY", [](const Array& a) { return Usual(a.empty() || a[0].empty()); });
        add("DATE", [](const Array&) { return Usual(Date::today()); });
        // Cuts towards zero: -2.7 gives -2.
        add("INT", [](const Array& a) { return Usual(std::trunc(arg_num(a, 0, "INT"))); });
        add("ROUND", [](const Array& a) {
            // Scales, rounds halves away from zero and scales back. With 0 decimals -2.5 gives -3;
            // negative decimals round before the point, so 1234 with -2 becomes 12.34, then 12,
            // then 1200.
            const double f = std::pow(10.0, arg_num(a, 1, "ROUND"));
            const double v = arg_num(a, 0, "ROUND") * f;
            return Usual((v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)) / f);
        });
        add("TRANSFORM", [](const Array& a) { return Usual(transform(a)); });
        return m;
    }();
    return r;
}

// Hands out a shared pointer rather than a reference into the map, so the function can run without
// the lock and survives a later replacement of its entry. A null result means the name is not
// registered.
std::shared_ptr<KeyFunction> find_function(std::string_view name) {
    std::lock_guard lock(registry_mutex());
    auto it = registry().find(UPPER(name));
    return it == registry().end() ? nullptr : it->second;
}

} // namespace

// A name already present is replaced, built-in functions included, but only for expressions parsed
// afterwards. IIF and IF, and RECNO and DELETED without arguments, are taken by the parser before
// it looks here, so an entry under those names does not change them.
void register_key_function(std::string_view name, KeyFunction fn) {
    std::lock_guard lock(registry_mutex());
    registry()[UPPER(name)] = std::make_shared<KeyFunction>(std::move(fn));
}

// Answers for the registry alone: IIF, IF, RECNO and DELETED are handled by the parser and count
// as unknown here unless someone registered them.
bool key_function_known(std::string_view name) { return find_function(name) != nullptr; }

// ---------------------------------------------------------------- tree

enum class Op { Lit, Field, Call, Iif, Recno, Deleted, Neg, Not, And, Or, Add, Sub, Mul, Div, Mod,
                Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains };

// One operation of the tree, which owns its operands in kids: one for a prefix operator, two for a
// binary one, three for Iif (condition, then, else), and the arguments in order for a Call. The
// mutable members are scratch space that evaluation changes through a const tree.
struct KeyNode {
    Op op = Op::Lit;
    Usual value;                          // literal
    std::string name;                     // field or function name
    std::string alias;                    // ALIAS of ALIAS->FIELD ("" for the record's own)
    std::shared_ptr<KeyFunction> fn;
    // Each node is the sole owner of its children, so dropping the root frees the whole tree; the
    // depth limit bounds that recursion as well.
    std::vector<std::unique_ptr<KeyNode>> kids;
    mutable const void* layout = nullptr; // field position cache
    // Below 0 until the field is found; a failed search leaves it so, and the next evaluation
    // searches again.
    mutable int index = -1;
    int depth = 1;                        // levels of the tree from here down
    mutable Array args;                   // a call's arguments, kept for the next record
};

namespace {

// xBase comparison: with exact off, a string equals another that begins with it.
int compare(const Usual& a, const Usual& b, bool exact, const char* what) {
    // Two strings are compared byte by byte. With exact off only as many bytes of the left one
    // count as the right one has: "ABC" against "AB" is equal, while "AB" against "ABC" is less.
    // The operands must therefore not be swapped.
    if (a.is_string() && b.is_string()) {
        const std::string& x = a.str();
        const std::string& y = b.str();
        if (!exact) {
            std::size_t n = y.size();
            int c = x.compare(0, std::min(n, x.size()), y);
            if (c == 0 && x.size() < n) return -1;
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.is_number() && b.is_number()) return a.num() < b.num() ? -1 : (a.num() > b.num() ? 1 : 0);
    if (a.is_date() && b.is_date()) return a.date() < b.date() ? -1 : (a.date() > b.date() ? 1 : 0);
    if (a.is_logic() && b.is_logic()) return static_cast<int>(a.logic()) - static_cast<int>(b.logic());
    // Operands of different types are an error rather than merely unequal, for = and <> too.
    throw KeyExprError(std::string("Typfehler beim Vergleich (") + what + ")");
}

// Recurses once per tree level, which the parser has limited to kMaxDepth. Operators that may skip
// an operand return from the first switch; the remaining binary ones need both values and are
// handled in the second.
Usual eval_node(const KeyNode& n, const KeyRecord& rec) {
    switch (n.op) {
    case Op::Lit: return n.value;
    case Op::Field: {
        // An alias for which the record knows no other record falls back to the record itself, as
        // in check_node.
        const KeyRecord* r = &rec;
        if (!n.alias.empty())
            if (const KeyRecord* other = rec.alias_record(n.alias)) r = other;
        const void* lay = r->layout();
        // The position is searched by name only when the layout differs from that of the last
        // evaluation, so a run over one table's records searches once per field node. An alias
        // leading to a record of another layout triggers a new search too.
        if (n.layout != lay || n.index < 0) {
            n.index = r->field_index(n.name);
            n.layout = lay;
            if (n.index < 0) throw KeyExprError("Unbekanntes Feld: " + n.name);
        }
        return r->field_value(n.index);
    }
    // The condition picks child 1 or 2 and the other is not evaluated, so IIF(N = 0, 0, 1 / N)
    // does not divide by zero.
    case Op::Iif: return eval_node(*n.kids[eval_node(*n.kids[0], rec).logic() ? 1 : 2], rec);
    case Op::Recno: return Usual(static_cast<double>(rec.recno()));
    case Op::Deleted: return Usual(rec.deleted());
    case Op::Call: {
        Array& args = n.args;
        // Cleared before use as well as after, since an exception in an argument or in the
        // function skips the second clear. Nested calls do not disturb each other, because each
        // call node has its own array.
        args.clear();
        for (const auto& k : n.kids) args.push_back(eval_node(*k, rec));
        Usual r = (*n.fn)(args);
        args.clear();
        // Registered functions can return text of any length, so the limit is enforced on the
        // result here and not left to each function.
        if (r.is_string() && r.str().size() > kMaxString) too_long("in " + n.name);
        return r;
    }
    case Op::Neg: {
        Usual v = eval_node(*n.kids[0], rec);
        if (!v.is_number()) throw KeyExprError("Typfehler bei -");
        return Usual(-v.num());
    }
    case Op::Not: return Usual(!eval_node(*n.kids[0], rec).logic());
    // The right side is evaluated only if the left one is true (for Op::Or, only if it is false),
    // so an error in a skipped side is not raised.
    case Op::And: return Usual(eval_node(*n.kids[0], rec).logic() && eval_node(*n.kids[1], rec).logic());
    case Op::Or: return Usual(eval_node(*n.kids[0], rec).logic() || eval_node(*n.kids[1], rec).logic());
    default: break;
    }
    Usual a = eval_node(*n.kids[0], rec);
    Usual b = eval_node(*n.kids[1], rec);
    switch (n.op) {
    case Op::Add:
        if (a.is_string() && b.is_string()) {
            // Checked before joining, so that a text over the limit is never built.
            if (a.str().size() + b.str().size() > kMaxString) too_long("bei +");
            return Usual(a.str() + b.str());
        }
        if (a.is_number() && b.is_number()) return Usual(a.num() + b.num());
        // The number of days is cut to a whole one: adding 1.9 moves the date by 1. The date must
        // be on the left; a number plus a date is a type error.
        if (a.is_date() && b.is_number()) return Usual(a.date() + static_cast<int>(b.num()));
        throw KeyExprError("Typfehler bei +");
    case Op::Sub:
        if (a.is_string() && b.is_string()) {
            if (a.str().size() + b.str().size() > kMaxString) too_long("bei -");
            // Trailing blanks of the left part move to the end.
            std::string l = RTRIM(a.str());
            std::string r = l + b.str();
            // Padding to the sum of both lengths keeps the width constant: "AB  " - "C" gives
            // "ABC" plus two blanks, 5 characters like 4 + 1.
            return Usual(PADR(r, static_cast<long>(a.str().size() + b.str().size())));
        }
        if (a.is_number() && b.is_number()) return Usual(a.num() - b.num());
        if (a.is_date() && b.is_number()) return Usual(a.date() - static_cast<int>(b.num()));
        if (a.is_date() && b.is_date()) return Usual(static_cast<double>(a.date() - b.date()));
        throw KeyExprError("Typfehler bei -");
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
        if (!a.is_number() || !b.is_number()) throw KeyExprError("Typfehler bei */%");
        if (n.op == Op::Mul) return Usual(a.num() * b.num());
        // Covers Mod as well as Div, so neither passes an infinity or not-a-number on from a zero
        // divisor.
        if (b.num() == 0) throw KeyExprError("Division durch Null");
        if (n.op == Op::Div) return Usual(a.num() / b.num());
        // The remainder takes the sign of the left operand: -7 % 3 gives -1.
        return Usual(std::fmod(a.num(), b.num()));
    // Only = and <> use the leading-part comparison; the ordering operators compare whole strings.
    // So "ABC" = "AB" and "ABC" > "AB" are both true.
    case Op::Eq: return Usual(compare(a, b, false, "=") == 0);
    case Op::ExactEq: return Usual(compare(a, b, true, "==") == 0);
    case Op::Ne: return Usual(compare(a, b, false, "<>") != 0);
    case Op::Lt: return Usual(compare(a, b, true, "<") < 0);
    case Op::Le: return Usual(compare(a, b, true, "<=") <= 0);
    case Op::Gt: return Usual(compare(a, b, true, ">") > 0);
    case Op::Ge: return Usual(compare(a, b, true, ">=") >= 0);
    case Op::Contains:
        if (!a.is_string() || !b.is_string()) throw KeyExprError("Typfehler bei $");
        // The left operand is what is looked for, the right one the text searched.
        return Usual(b.str().find(a.str()) != std::string::npos);
    default: break;
    }
    return Usual();
}

// ---------------------------------------------------------------- parser

class Parser {
public:
    explicit Parser(std::string_view t) : s_(t) {}

    std::unique_ptr<KeyNode> parse_all() {
        auto n = parse_or();
        skip();
        // The whole text must be used up. This is also what rejects a second comparison in a row,
        // such as A = B = C, as parse_cmp takes only one.
        if (p_ != s_.size()) fail("unerwartetes Zeichen");
        return n;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
    int nesting_ = 0;

    // One level deeper in the parser's own recursion (brackets, arguments, prefixes).
    struct Deeper {
        int& n;
        explicit Deeper(int& level) : n(level) {
            // Each bracket level costs a pass through all eight parse methods, so the limit has to
            // strike while parsing, before a finished tree could be measured. When this throws,
            // the destructor does not run and the count stays raised, which no longer matters as
            // the parse is over.
            if (++n > kMaxDepth) too_deep();
        }
        ~Deeper() { --n; }
    };

    [[noreturn]] void fail(const std::string& what) {
        // The position is reported counting from 1.
        throw KeyExprError("Fehler im Ausdruck \"" + std::string(s_) + "\" an Stelle " + std::to_string(p_ + 1) +
                           ": " + what);
    }
    void skip() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }
    // Consumes the token if it comes next, after blanks; on a mismatch only the blanks are gone.
    // Just the input is converted to upper case, so tokens must be passed in upper case.
    bool eat(std::string_view tok) {
        skip();
        if (s_.size() - p_ >= tok.size()) {
            bool same = true;
            for (std::size_t i = 0; i < tok.size() && same; ++i) same = upper_char(s_[p_ + i]) == tok[i];
            if (same) {
                p_ += tok.size();
                return true;
            }
        }
        return false;
    }
    static std::unique_ptr<KeyNode> make(Op op, std::unique_ptr<KeyNode> a, std::unique_ptr<KeyNode> b = nullptr) {
        auto n = std::make_unique<KeyNode>();
        n->op = op;
        n->kids.push_back(std::move(a));
        if (b) n->kids.push_back(std::move(b));
        return measured(std::move(n));
    }
    // A chain of operators grows the tree without recursing here: its depth is counted too.
    static std::unique_ptr<KeyNode> measured(std::unique_ptr<KeyNode> n) {
        // Children are measured before their parent, so one look at the direct ones is enough. In
        // a chain such as 1+1+1 each operator adds a level: 256 operands reach depth 256 and pass,
        // 257 are refused.
        for (const auto& k : n->kids) n->depth = std::max(n->depth, k->depth + 1);
        if (n->depth > kMaxDepth) too_deep();
        return n;
    }

    std::unique_ptr<KeyNode> parse_or() {
        auto l = parse_and();
        while (eat(".OR.")) l = make(Op::Or, std::move(l), parse_and());
        return l;
    }
    std::unique_ptr<KeyNode> parse_and() {
        auto l = parse_not();
        while (eat(".AND.")) l = make(Op::And, std::move(l), parse_not());
        return l;
    }
    std::unique_ptr<KeyNode> parse_not() {
        skip();
        // A "!" followed by "=" is the operator "!=" and is not taken as a negation.
        const bool bang = p_ < s_.size() && s_[p_] == '!' && !(p_ + 1 < s_.size() && s_[p_ + 1] == '=');
        if (bang) ++p_;
        if (bang || eat(".NOT.")) {
            Deeper d(nesting_);
            // The operand is parsed at this same level, above comparison, so .NOT. A = B negates
            // the whole comparison, and prefixes can be repeated.
            return make(Op::Not, parse_not());
        }
        return parse_cmp();
    }
    std::unique_ptr<KeyNode> parse_cmp() {
        auto l = parse_add();
        // Tried in this order: a token must come before any that is its beginning, otherwise "<="
        // would be read as "<" and the "=" left over.
        static const std::pair<const char*, Op> ops[] = {
            {"==", Op::ExactEq}, {"!=", Op::Ne}, {"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
            {"=", Op::Eq},       {"#", Op::Ne},  {"<", Op::Lt},  {">", Op::Gt},  {"$", Op::Contains}};
        for (const auto& [tok, op] : ops)
            if (eat(tok)) return make(op, std::move(l), parse_add());
        return l;
    }
    std::unique_ptr<KeyNode> parse_add() {
        // The loop groups from the left: 10 - 3 - 2 is (10 - 3) - 2 and gives 5. Recursing on the
        // right side instead would give 9.
        auto l = parse_mul();
        for (;;) {
            if (eat("+")) l = make(Op::Add, std::move(l), parse_mul());
            else if (peek_minus()) l = make(Op::Sub, std::move(l), parse_mul());
            else return l;
        }
    }
    // Consumes the minus when it finds one, despite the name. The "-" of "->" is left alone, as it
    // belongs to an alias and not to a subtraction.
    bool peek_minus() {
        skip();
        if (p_ < s_.size() && s_[p_] == '-' && !(p_ + 1 < s_.size() && s_[p_ + 1] == '>')) {
            ++p_;
            return true;
        }
        return false;
    }
    std::unique_ptr<KeyNode> parse_mul() {
        auto l = parse_unary();
        for (;;) {
            if (eat("*")) l = make(Op::Mul, std::move(l), parse_unary());
            else if (eat("/")) l = make(Op::Div, std::move(l), parse_unary());
            else if (eat("%")) l = make(Op::Mod, std::move(l), parse_unary());
            else return l;
        }
    }
    std::unique_ptr<KeyNode> parse_unary() {
        const bool minus = peek_minus();
        if (minus || eat("+")) {
            Deeper d(nesting_);
            // The sign binds tighter than * and /: -2 * 3 is (-2) * 3. A plus leaves no node in
            // the tree, yet counts as nesting, because it recurses just the same.
            return minus ? make(Op::Neg, parse_unary()) : parse_unary();
        }
        return parse_primary();
    }
    static bool ident_start(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

    std::unique_ptr<KeyNode> parse_primary() {
        skip();
        if (p_ >= s_.size()) fail("Ausdruck fehlt");
        char c = s_[p_];
        // A new node has the operation Lit by default, so setting the value is enough.
        auto lit = [](Usual v) {
            auto n = std::make_unique<KeyNode>();
            n->value = std::move(v);
            return n;
        };
        if (c == '(') {
            ++p_;
            Deeper d(nesting_);
            auto n = parse_or();
            if (!eat(")")) fail("\")\" fehlt");
            return n;
        }
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            // The text ends at the first closing mark, and there is no escape: a string containing
            // one kind of quote has to be written with another, as in "it's" or [say "x"].
            std::size_t end = s_.find(close, p_ + 1);
            if (end == std::string_view::npos) fail("Zeichenkette nicht beendet");
            if (end - p_ - 1 > kMaxString) too_long("im Ausdruck");
            auto n = lit(Usual(std::string(s_.substr(p_ + 1, end - p_ - 1))));
            p_ = end + 1;
            return n;
        }
        // A point starts a number only if a digit follows, which leaves .T. and .F. to the logical
        // literals below.
        if ((c >= '0' && c <= '9') || (c == '.' && p_ + 1 < s_.size() && s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9')) {
            std::size_t b = p_;
            while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.')) ++p_;
            return lit(Usual(std::stod(std::string(s_.substr(b, p_ - b)))));
        }
        if (eat(".T.") || eat(".Y.")) return lit(Usual(true));
        if (eat(".F.") || eat(".N.")) return lit(Usual(false));
        if (!ident_start(c)) fail("unerwartetes Zeichen");
        std::size_t b = p_;
        while (p_ < s_.size() && ident_char(s_[p_])) ++p_;
        // Names are kept in upper case, so fields, aliases and functions are found however the
        // expression spells them.
        std::string name = UPPER(s_.substr(b, p_ - b));
        std::string alias;
        // An alias prefix (FIELD->NAME, ALIAS->NAME) names a field of that work area.
        skip();
        if (s_.substr(p_, 2) == "->") {
            p_ += 2;
            skip();
            std::size_t f = p_;
            while (p_ < s_.size() && ident_char(s_[p_])) ++p_;
            if (f == p_) fail("Feldname fehlt");
            // FIELD and _FIELD stand for the record's own table, so the alias stays empty as for a
            // plain name.
            if (name != "FIELD" && name != "_FIELD") alias = name;
            name = UPPER(s_.substr(f, p_ - f));
        } else if (p_ < s_.size() && s_[p_] == '(') {
            ++p_;
            auto n = std::make_unique<KeyNode>();
            n->name = name;
            skip();
            // Empty brackets must be recognised first, because parse_or reports an error when it
            // finds no expression.
            if (!eat(")")) {
                Deeper d(nesting_);
                do n->kids.push_back(parse_or());
                while (eat(","));
                if (!eat(")")) fail("\")\" fehlt");
            }
            // Only the form with empty brackets is special: RECNO without brackets is a field of
            // that name, and RECNO with arguments is looked up as a function.
            if (name == "RECNO" && n->kids.empty()) n->op = Op::Recno;
            else if (name == "DELETED" && n->kids.empty()) n->op = Op::Deleted;
            else if (name == "IIF" || name == "IF") {
                // Only the branch chosen is evaluated.
                if (n->kids.size() != 3) fail("IIF braucht drei Argumente");
                n->op = Op::Iif;
            }
            else {
                n->op = Op::Call;
                // Bound once here, so evaluation needs neither the lock nor a name search, and an
                // unknown function is reported at parse time instead of at the first record.
                n->fn = find_function(name);
                if (!n->fn) fail("unbekannte Funktion " + name);
            }
            return measured(std::move(n));
        }
        auto n = std::make_unique<KeyNode>();
        // Whether the field exists is not checked here, since no record is at hand; check_fields
        // does that.
        n->op = Op::Field;
        n->name = name;
        n->alias = alias;
        return n;
    }
};

} // namespace

// Defined where KeyNode is a complete type, which deleting the tree requires.
KeyExpr::~KeyExpr() = default;

// Throws on a syntax error, so a returned expression always has a complete tree.
std::shared_ptr<KeyExpr> KeyExpr::parse(std::string_view text) {
    std::shared_ptr<KeyExpr> e(new KeyExpr());
    e->text_ = std::string(text);
    Parser p(text);
    e->root_ = p.parse_all();
    return e;
}

Usual KeyExpr::eval(const KeyRecord& rec) const { return eval_node(*root_, rec); }

namespace {
// Visits every node, including IIF branches and right sides of .AND. and .OR. that an evaluation
// may skip, so an unknown field is found before some later record leads to it. Only field names
// are checked; type errors still show up during evaluation.
void check_node(const KeyNode& n, const KeyRecord& rec) {
    if (n.op == Op::Field) {
        const KeyRecord* r = &rec;
        if (!n.alias.empty())
            if (const KeyRecord* other = rec.alias_record(n.alias)) r = other;
        if (r->field_index(n.name) < 0)
            throw KeyExprError("Unbekanntes Feld: " + (n.alias.empty() ? n.name : n.alias + "->" + n.name));
    }
    for (const auto& k : n.kids) check_node(*k, rec);
}
} // namespace

void KeyExpr::check_fields(const KeyRecord& rec) const { check_node(*root_, rec); }

namespace {
// Lists positions from left to right, a field used twice appearing twice. A field with an alias
// yields -1, even where evaluation would fall back to the record itself.
void field_positions(const KeyNode& n, const KeyRecord& rec, std::vector<int>& out) {
    if (n.op == Op::Field) out.push_back(n.alias.empty() ? rec.field_index(n.name) : -1);
    for (const auto& k : n.kids) field_positions(*k, rec, out);
}
} // namespace

// The list is empty if the expression names no field. RECNO() and DELETED() leave no trace in it,
// so it does not show everything a value depends on.
std::vector<int> KeyExpr::fields(const KeyRecord& rec) const {
    std::vector<int> out;
    field_positions(*root_, rec, out);
    return out;
}

} // namespace kv::xbase
