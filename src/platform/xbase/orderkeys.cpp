// The orders of a build made ready from their requests: key and FOR
// expressions compiled, the key's type and length, and keys that are the
// record's own bytes; and an order's key made from a record.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/xbase/ntxfile.h"
#include "platform/xbase/orderbuild.h"

namespace kv::xbase {

// Readies each requested order once against the table, then lets add_key turn record after record
// into keys. prepare compiles the expressions, tries the key on a blank record to learn its type
// and length, and leaves raw_key_fields to see whether the key can be copied or computed without
// evaluation. That choice is kept in the order as direct and raw, and add_key switches on it.
// prepare must therefore have succeeded before add_key is used; when it returns false the error
// has already been handed to fail.
bool OrderList::prepare(Pending& o, bool cdx) {
    const std::string& key_text = o.req.key_text;
    try {
        o.key = KeyExpr::parse(key_text);
        if (!o.req.cond.for_text.empty()) o.forx = KeyExpr::parse(o.req.cond.for_text);
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "ORDCREATE", e.message);
        return false;
    }
    RawRecord rec(t_);
    // Type and length have to be known before a record is read, so the key is evaluated on a
    // record of blanks. The buffer holds at least one byte even for a record length of 0.
    std::string blank(std::size_t(std::max(1, t_.record_length())), ' ');
    rec.set(blank, 0);
    Usual bv;
    try {
        bv = o.key->eval(rec);
    } catch (const KeyExprError& e) {
        fail(EG_SYNTAX, 0, "ORDCREATE", e.message);
        return false;
    }
    o.type = key_type_of(bv);
    o.key_len = cdx_key_len(bv);
    // A numeric NTX key is 10 wide unless the whole key text is a numeric field, which gives its
    // own width and decimals: a field of width 8 with 2 decimals makes key_len 8 and key_dec 2.
    if (!cdx && o.type == 'N') {
        o.key_len = 10;
        int fi = t_.field_index(ALLTRIM(key_text));
        if (fi >= 0 && t_.layout()[std::size_t(fi)].type == 'N') {
            o.key_len = t_.layout()[std::size_t(fi)].width;
            o.key_dec = t_.layout()[std::size_t(fi)].decimals;
        }
    }
    // A key of 240 bytes still passes, 241 is refused, and so is a length below 1.
    if (o.key_len < 1 || o.key_len > 240) {
        fail(EG_DATAWIDTH, 0, "ORDCREATE", "Unzulässige Schlüssellänge im Ausdruck "_cp + key_text);
        return false;
    }
    o.restart();
    // Comes last because it reads the type and key_len settled above.
    raw_key_fields(o, cdx);
    return true;
}

namespace {

// Lets no quote, bracket, operator or inner blank through. A plain number such as 12 passes, so
// callers still look the name up in the table.
bool is_field_name(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

// A small whole number as a key function's argument.
bool small_number(const std::string& a, long& v) {
    // Digits only and at most four of them, so stol cannot throw and v stays within 0 to 9999; a
    // sign or a decimal point is refused.
    if (a.empty() || a.size() > 4 || !std::all_of(a.begin(), a.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    v = std::stol(a);
    return true;
}

// One term of a key made of record bytes: FIELD, SUBSTR(FIELD, start,
// count) or LEFT(FIELD, count), whole inside a character field; `part` is
// where its bytes lie in the record.
bool raw_term(const DbfTable& table, std::string t, std::pair<std::size_t, std::size_t>& part) {
    t = ALLTRIM(t);
    // A count of -1 means the whole field and is replaced by its width once the field is known.
    long start = 1, count = -1;
    const std::size_t open = t.find('(');
    if (open != std::string::npos) {
        if (t.back() != ')') return false;
        const std::string fn = UPPER(ALLTRIM(t.substr(0, open)));
        std::vector<std::string> args;
        std::string inner = t.substr(open + 1, t.size() - open - 2);
        for (std::size_t at = 0;;) {
            // Splits at each comma without regard to nesting. LEFT(UPPER(NAME),3) leaves
            // UPPER(NAME) as the first argument, which is_field_name then refuses, so the key is
            // evaluated instead.
            std::size_t comma = inner.find(',', at);
            args.push_back(ALLTRIM(inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        if (fn == "SUBSTR" && args.size() == 3) {
            if (!small_number(args[1], start) || !small_number(args[2], count)) return false;
        } else if (fn == "LEFT" && args.size() == 2) {
            if (!small_number(args[1], count)) return false;
        } else {
            return false;
        }
        t = args[0];
    }
    if (!is_field_name(t)) return false;
    int fi = table.field_index(t);
    if (fi < 0) return false;
    const FieldDef& f = table.layout()[std::size_t(fi)];
    if (f.type != 'C') return false;
    if (count < 0) count = f.width;
    // The bytes must end within the field, or the key would take in its neighbour's. In a field 10
    // wide SUBSTR(F,8,3) fits, as 7 + 3 is 10, while a count of 4 gives 11 and is refused.
    if (start < 1 || count < 1 || start - 1 + count > f.width) return false;
    // Start counts from 1, offsets from 0: start 8 in a field at offset 21 gives byte 28.
    part = {std::size_t(f.offset) + std::size_t(start - 1), std::size_t(count)};
    return true;
}

} // namespace

// Keys that are the record's bytes, made without evaluating anything: one
// character field, a SUBSTR or LEFT of one with numbers for its place, or
// several of these joined with "+" (not for OEM tables, whose keys are
// converted); for a CDX also one numeric field, RECNO() and DELETED().
void OrderList::raw_key_fields(Pending& o, bool cdx) {
    std::string_view text = o.req.key_text;
    const std::string whole = UPPER(ALLTRIM(std::string(text)));
    if (cdx && (o.type == 'N' || o.type == 'L')) {
        std::string compact;
        // Blanks are dropped so that "RECNO( )" is recognised as well.
        for (char ch : whole)
            if (ch != ' ') compact += ch;
        if (o.type == 'N' && compact == "RECNO()") o.direct = Pending::Direct::Recno;
        if (o.type == 'L' && compact == "DELETED()") o.direct = Pending::Direct::Deleted;
        if (o.type == 'N' && is_field_name(whole)) {
            int fi = t_.field_index(whole);
            if (fi >= 0 && t_.layout()[std::size_t(fi)].type == 'N') {
                const FieldDef& f = t_.layout()[std::size_t(fi)];
                o.raw.emplace_back(std::size_t(f.offset), std::size_t(f.width));
                o.direct = Pending::Direct::Number;
            }
        }
        // Numeric and logical CDX keys end here; one that matched nothing above is left to
        // evaluation.
        return;
    }
    if (o.type != 'C' || t_.oem()) return;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t total = 0;
    // Parts are gathered in a local list, so a term that is refused halfway leaves the order
    // untouched. A "+" inside quotes is split too, but its pieces carry the quote and fail as
    // field names.
    while (true) {
        std::size_t plus = text.find('+');
        std::pair<std::size_t, std::size_t> part;
        if (!raw_term(t_, std::string(text.substr(0, plus)), part)) return;
        parts.push_back(part);
        total += part.second;
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    // The copied bytes must fill exactly the length found by evaluation: 20 from one field and 5
    // from LEFT of another need a key_len of 25. Otherwise the key goes on being evaluated.
    if (total == std::size_t(o.key_len)) {
        o.raw = std::move(parts);
        o.direct = Pending::Direct::Bytes;
    }
}

void OrderList::Pending::add_key(const KeyExpr& key_expr, const KeyExpr* for_expr, RawRecord& rec,
                                 std::string_view raw, uint32_t r, bool cdx, bool oem, CdxTagKeys& out,
                                 std::string& scratch) const {
    // A record the FOR expression rejects adds neither key nor record number, so keys and recs
    // stay in step.
    if (for_expr && !for_expr->eval_logic(rec)) return;
    switch (direct) {
    case Direct::Bytes:
        for (auto [at, len] : this->raw) {
            // A part reaching past the end of the record counts as empty and is filled up with
            // blanks, which keeps the key at its full length.
            std::string_view f = at + len <= raw.size() ? raw.substr(at, len) : std::string_view();
            out.keys.append(f);
            out.keys.append(len - f.size(), ' ');
        }
        out.recs.push_back(r);
        return;
    case Direct::Number:
    case Direct::Recno: {
        // Recno uses the record number itself; Number replaces it with the value parsed from the
        // field's bytes.
        double d = double(r);
        if (direct == Direct::Number) {
            auto [at, len] = this->raw.front();
            d = parse_number(at + len <= raw.size() ? raw.substr(at, len) : std::string_view());
        }
        append_cdx_key(out.keys, Usual(d), 'N', key_len);
        out.recs.push_back(r);
        return;
    }
    case Direct::Deleted:
        // The first byte of a record is its deletion mark, "*" when deleted; an empty record gives
        // F.
        out.keys += !raw.empty() && raw[0] == '*' ? 'T' : 'F';
        out.recs.push_back(r);
        return;
    case Direct::None: break;
    }
    Usual v = key_expr.eval(rec);
    // Character keys of an OEM table cannot be appended straight away, because the finished key
    // must first be converted to code page 850 below.
    if (cdx && !(type == 'C' && oem)) {
        append_cdx_key(out.keys, v, type, key_len);
        out.recs.push_back(r);
        return;
    }
    // The caller's buffer is used for the key, so its earlier content is lost.
    scratch = cdx ? cdx_key(v, type, key_len) : ntx_key(v, type, key_len, key_dec);
    if (type == 'C' && oem) scratch = cp1252_to_cp850(scratch);
    out.add(scratch, r);
}

} // namespace kv::xbase
