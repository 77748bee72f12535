/*
 * Holds the settings of one grid column and filters what callers assign to them. Arguments arrive
 * as Usual values, and a setter takes over only the kinds and ranges it knows, so an unsuitable
 * value mostly leaves the old setting in place and raises no error. The constructor sends part of
 * its arguments through the same setters. Picture and validation block are kept here and passed on
 * to the field spec, whichever side is assigned first.
 */
#include "grid/tbcolumn.h"

#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

namespace {
bool filled_block(const Usual& v) { return v.is_block(); }
} // namespace

long server_kind_of(const ObjectPtr& server) {
    if (!server) return 0;
    if (dynamic_cast<DBSERVER*>(server.get())) return 1;
    if (auto* sql = dynamic_cast<SQLSELECT*>(server.get())) return sql->RECNO().empty() ? 3 : 2;
    return -1;
}

// FIELDSPEC_ is still null during construction, so PICTURE and POSTBLOCK only store their values
// here; FIELDSPEC hands them on later.
TBCOLUMN::TBCOLUMN(const Usual& heading, const Usual& block, const Usual& server, const Usual& field,
                   const Usual& pre_block, const Usual& post_block, const Usual& formatted, const Usual& picture) {
    if (heading.is_string()) {
        CCAPTION = heading;
        NAMESYM_ = Symbol(ALLTRIM(heading.str()));
    }
    if (filled_block(block)) BLOCK = block;
    if (server.is_object()) {
        SERVER = server.object();
        SETSRVTYPE();
    }
    if (filled_block(pre_block)) PREBLOCK = pre_block;
    if (filled_block(post_block)) POSTBLOCK(post_block);
    // Position and name exclude each other: 3 sets FIELDPOS, a non-empty string or a symbol sets
    // FIELDNAME, and 0, a negative number or an empty string sets neither.
    if (field.is_number() && field.num() > 0) FIELDPOS = static_cast<long>(field.integer());
    else if (field.is_string() && !field.str().empty()) FIELDNAME = field.str();
    else if (field.is_symbol()) FIELDNAME = field.symbol().name();
    if (formatted.is_logic()) LFIELDFORMATED = formatted.logic();
    PICTURE(picture);
    COLEDITAS_ = Symbol("EDIT");
}

TbColumnPtr NEWTBCOLUMN(const Usual& heading, const Usual& block, const Usual& server, const Usual& field,
                        const Usual& pre_block, const Usual& post_block, const Usual& picture) {
    return std::make_shared<TBCOLUMN>(heading, block, server, field, pre_block, post_block, Usual(false), picture);
}

TBCOLUMN& TBCOLUMN::SETSRVTYPE() {
    const long kind = server_kind_of(SERVER);
    // The -1 for a foreign object becomes 0, which keeps WSRVTYPE in the range 0 to 3 that
    // SERVERTYPE accepts too.
    WSRVTYPE = kind < 0 ? 0 : kind;
    return *this;
}

TBCOLUMN& TBCOLUMN::CELLEDITAS(const Usual& kind) {
    COLEDITAS(kind);
    return *this;
}

Usual TBCOLUMN::COLMETHOD(BASETBROWSE&, const Usual&) { return Usual(std::string()); }

bool TBCOLUMN::ENABLEBUFFER(const Usual& on) {
    if (on.is_logic()) LBUFFER = on.logic();
    return LBUFFER;
}

bool TBCOLUMN::ENABLESYSWRITE(const Usual& on) {
    if (on.is_logic()) LSYSWRITE = on.logic();
    return LSYSWRITE;
}

// Unlike SETSTYLE, this sets flags 1 and 4 without coupling them, and it answers the new edit
// flag.
bool TBCOLUMN::ENABLEEDIT(const Usual& edit, const Usual& typing) {
    if (edit.is_logic()) ASTYLE[0] = edit.logic();
    if (typing.is_logic()) ASTYLE[3] = typing.logic();
    return ASTYLE[0];
}

bool TBCOLUMN::SETSTYLE(const Usual& flag, const Usual& on) {
    if (!flag.is_number()) return false;
    const long n = static_cast<long>(flag.integer());
    // A flag outside the four would index past the list.
    if (n < 1 || n > 4) return false;
    const bool before = ASTYLE[static_cast<std::size_t>(n - 1)];
    if (!on.is_logic()) return before;
    ASTYLE[static_cast<std::size_t>(n - 1)] = on.logic();
    // From the defaults F,T,T,F, SETSTYLE(4, true) gives T,T,T,T and answers false; SETSTYLE(1,
    // true) after it clears flag 4, giving T,T,T,F, and answers true.
    if (n == 4) ASTYLE[0] = on.logic();
    else if (n == 1) ASTYLE[3] = false;
    return before;
}

void TBCOLUMN::AUTOREFRESH(const Usual& v) {
    // Only 2 or 0 can be set here; once a logic value has been assigned, this setter cannot bring
    // back the initial 1.
    if (v.is_logic()) WAUTOREFRESH__ = v.logic() ? 2 : 0;
}

void TBCOLUMN::NAMESYM(const Usual& v) {
    if (v.is_symbol()) NAMESYM_ = v.symbol();
    else if (v.is_string()) NAMESYM_ = Symbol(v.str());
}

Usual TBCOLUMN::POSTBLOCK(const Usual& v) {
    if (v.is_block()) {
        POSTBLOCK_ = v;
        if (FIELDSPEC_) FIELDSPEC_->SETVALIDATION(v);
    }
    return POSTBLOCK_;
}

void TBCOLUMN::COLEDITAS(const Usual& v) {
    if (v.is_symbol()) COLEDITAS_ = v.symbol();
    else if (v.is_string()) COLEDITAS_ = Symbol(v.str());
}

void TBCOLUMN::COLORDER(const Usual& v) {
    // A string is normalised, so " name " is kept as "NAME"; a value of another kind, nil
    // included, replaces the order as it is.
    COLORDER_ = v.is_string() ? Usual(UPPER(ALLTRIM(v.str()))) : v;
}

void TBCOLUMN::COLSEP(const Usual& v) {
    if (v.is_number() && v.num() >= 1 && v.num() <= 3) COLSEP_ = static_cast<long>(v.integer());
}

void TBCOLUMN::FOOTSEP(const Usual& v) {
    if (v.is_number() && v.num() >= 1 && v.num() <= 3) FOOTSEP_ = static_cast<long>(v.integer());
}

void TBCOLUMN::COLTYPE(const Usual& v) {
    if (v.is_number() && v.num() >= 1 && v.num() <= 4) COLTYPE_ = static_cast<long>(v.integer());
}

bool TBCOLUMN::ENABLEHEADERUDF(const Usual& v) {
    const bool before = ENABLEHEADERUDF_;
    if (v.is_logic()) ENABLEHEADERUDF_ = v.logic();
    return before;
}

void TBCOLUMN::HEADERUDF(const Usual& v) {
    if (!v.is_block()) return;
    HEADERUDF_ = v;
    ENABLEHEADERUDF_ = true;
}

void TBCOLUMN::FIELDSPEC(const Usual& v) {
    auto fs = v.as<kv::FIELDSPEC>();
    // A value that holds no field spec is ignored, so nil does not detach the present one. An
    // empty picture or block is not passed on, which leaves the new spec's own settings alone.
    if (!fs) return;
    FIELDSPEC_ = fs;
    if (!PICTURE_.empty()) FIELDSPEC_->PICTURE(PICTURE_);
    if (!POSTBLOCK_.empty()) FIELDSPEC_->SETVALIDATION(POSTBLOCK_);
}

void TBCOLUMN::HEADING(const Usual& v) {
    if (v.is_string()) CCAPTION = v;
    else if (v.is_number()) CCAPTION = Usual(STR(v.num()));
    else if (v.is_nil()) CCAPTION = Usual(std::string());
    else if (v.is_symbol()) CCAPTION = Usual(v.symbol().name());
    else if (v.is_logic()) CCAPTION = Usual(std::string(v.logic() ? ".T." : ".F."));
    else if (v.is_date()) CCAPTION = Usual(DTOC(v.date()));
}

void TBCOLUMN::PICTURE(const Usual& v) {
    if (!v.is_string()) return;
    PICTURE_ = v.str();
    // The picture decides the column type, so a type set through COLTYPE is overwritten by a later
    // picture and must be assigned after it.
    COLTYPE_ = PICTURE_ == "@!" ? 3 : PICTURE_ == "@?" ? 2 : 1;
    if (FIELDSPEC_) FIELDSPEC_->PICTURE(PICTURE_);
}

void TBCOLUMN::SERVERTYPE(const Usual& v) {
    if (v.is_number() && v.num() >= 0 && v.num() <= 3) WSRVTYPE = static_cast<long>(v.integer());
}

void TBCOLUMN::WIDTH(const Usual& v) {
    if (v.is_number()) WIDTH0_ = static_cast<long>(v.integer());
}

} // namespace kv
