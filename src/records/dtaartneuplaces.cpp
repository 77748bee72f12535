// The entry form's place lookups: the place presets (take one, store the
// form's place as one) and the municipality list with the map at the
// municipality's point.
#include "core/commanderrors.h"
#include "data/tables/dbortref.h"
#include "platform/gui/control.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "records/dtaartneu.h"
#include "records/lookupserver.h"
#include "refs/dlgrefcodes.h"
#include "refs/dlgrefort.h"

namespace kv {

namespace {

// The ten place fields: the form's edit and the preset's field, in the order they are copied.
constexpr std::pair<const char*, const char*> kPlacePairs[] = {
    {"ORTSNAME", "ORT_NAME"}, {"ORTLOKAL", "ORT_LOCAL"}, {"KREIS", "ORT_KREIS"}, {"HOEHE", "ORT_HOEHE"},
    {"SCHU_GEB", "ORT_SCHUG"}, {"BIOTOP", "ORT_BIOTOP"}, {"GK_R", "ORT_GK_R"},   {"GK_H", "ORT_GK_H"},
    {"QUADR", "ORT_QUADR"},    {"TOLERANZ", "ORT_TOL"}};

// Widths of the preset key's two parts and of the municipality name.
constexpr long kPlaceNameWidth = 35, kLocalPlaceWidth = 50, kMunicipalityWidth = 35;



std::string text_of(const Usual& v) { return v.is_string() ? v.str() : std::string(); }

} // namespace

bool DTAARTNEU::ORTREF(bool force) {
    KV_ROUTINE("DTAARTNEU:ORTREF");
    auto keep = weak_from_this().lock();
    LookupServer<DBORTREF> places;
    CONTROL* edit = control("ORTSNAME");
    if (!edit || !places->USED()) return true;
    const std::string text = edit->TEXTVALUE();
    places->SETORDER(Usual("ORTSNAME"));
    bool found = seek_found(*places.s, text);
    if (!found) seek_found(*places.s, text, true);
    if (force) found = false;
    auto take = [&] {
        for (const auto& [form_field, preset_field] : kPlacePairs)
            put_edit_value(form_field, places->FIELDGET(Usual(preset_field)));
    };
    if (found && !ALLTRIM(text).empty()) {
        take();
        return true;
    }
    auto picker = std::make_shared<DLGREFORT>(keep);
    picker->INIT(keep, places.as_usual());
    picker->SHOW();
    if (picker->RESULT() == 1) take();
    picker->DESTROYDIALOG();
    if (CONTROL* next = control("NACHWEIS")) next->SETFOCUS();
    return true;
}

DTAARTNEU& DTAARTNEU::ORTREFSPEICHERN() {
    KV_ROUTINE("DTAARTNEU:ORTREFSPEICHERN");
    auto keep = weak_from_this().lock();
    LookupServer<DBORTREF> places;
    if (!places->USED()) return *this;
    auto value = [&](const char* name) {
        CONTROL* c = control(name);
        return c ? c->VALUE() : Usual();
    };
    places->SETORDER(Usual(2L));
    // Both parts padded to their widths: only the whole key names the same place.
    const std::string key =
        PADR(text_of(value("ORTSNAME")), kPlaceNameWidth) + PADR(text_of(value("ORTLOKAL")), kLocalPlaceWidth);
    auto put_all = [&] {
        for (const auto& [form_field, preset_field] : kPlacePairs) places->FIELDPUT(Usual(preset_field), value(form_field));
    };
    if (seek_found(*places.s, key)) {
        const unsigned reply = message_box(this, "Speichern in Ortsreferenzliste",
                                           "Ortsangaben schon vorhanden!\r\nJA - Datensatz überschreiben"_cp,
                                           MB_YESNO | MB_ICONQUESTION);
        if (reply != BOXREPLY_YES) return *this;
        const long rec = places->RECNO();
        // A refused lock (the retry question answered with Cancel) leaves the preset as it was.
        if (!places->RECORDLOCK(Usual(rec))) return *this;
        CommandErrors errors(this, "Speichern in Ortsreferenzliste");
        put_all();
        // A write that failed takes nothing of the change into the list.
        if (!places->COMMIT()) places->REFRESH();
        places->RECORDUNLOCK(Usual(rec));
        return *this;
    }
    CommandErrors errors(this, "Speichern in Ortsreferenzliste");
    if (!places->APPEND()) return *this;
    put_all();
    if (!places->COMMIT() && places->ISPENDINGAPPEND()) places->CANCEL();
    return *this;
}

bool DTAARTNEU::GEMEINREF(bool force) {
    KV_ROUTINE("DTAARTNEU:GEMEINREF");
    auto keep = weak_from_this().lock();
    LookupServer<DBGEMEIN> towns;
    CONTROL* edit = control("ORTSNAME");
    if (!edit || !towns->USED()) {
        enable_button("PSHGEMEINDE", true);
        return true;
    }
    const std::string text = edit->TEXTVALUE();
    bool found = seek_found(*towns.s, UPPER(text));
    if (!found) seek_found(*towns.s, UPPER(text), true);
    if (force) found = false;
    auto take = [&] {
        put_edit_value("ORTSNAME", towns->FIELDGET(Usual("GEMNAME")));
        gem_r_ = static_cast<long>(towns->FIELDGET(Usual("GK_R")).integer());
        gem_h_ = static_cast<long>(towns->FIELDGET(Usual("GK_H")).integer());
    };
    if (found && !ALLTRIM(text).empty()) {
        take();
    } else {
        auto picker = make_picker<DLGREFGEMEIN>(keep, towns.as_usual());
        picker->SHOW();
        if (picker->RESULT() == 1) take();
        picker->DESTROYDIALOG();
        if (CONTROL* next = control("ORTLOKAL")) next->SETFOCUS();
    }
    enable_button("PSHGEMEINDE", true);
    return true;
}

DTAARTNEU& DTAARTNEU::PSHGEMEINDE() {
    KV_ROUTINE("DTAARTNEU:PSHGEMEINDE");
    auto keep = weak_from_this().lock();
    long easting = 0, northing = 0;
    {
        LookupServer<DBGEMEIN> towns;
        CONTROL* edit = control("ORTSNAME");
        // The name padded as the key holds it: an edit may hand back its text trimmed.
        const std::string key = UPPER(PADR(edit ? edit->TEXTVALUE() : std::string(), kMunicipalityWidth)) +
                                STR(static_cast<double>(gem_r_), 7) + STR(static_cast<double>(gem_h_), 7);
        if (towns->USED() && seek_found(*towns.s, key)) {
            easting = static_cast<long>(towns->FIELDGET(Usual("GK_R")).integer());
            northing = static_cast<long>(towns->FIELDGET(Usual("GK_H")).integer());
        }
    }
    ObjectPtr s = shell();
    if (!s) return *this;
    end_shell_map("OKARTENRECHTECK", "DLGDBCKOM");
    end_shell_map("OKARTEN", "DLGDBCAD");
    if (!class_creatable("DLGDBCAD")) return *this;
    ObjectPtr map = create_instance("DLGDBCAD", {Usual(s), Usual(), Usual(), Usual(), Usual(true),
                                                 Usual(static_cast<double>(easting)), Usual(static_cast<double>(northing))});
    if (!map) return *this;
    if (has_assign(*s, "OKARTEN")) ivar_put(*s, "OKARTEN", Usual(map));
    if (ivar_get(*map, "LRETURN").logic()) {
        try_send(*map, "SHOW", {});
        return *this;
    }
    // No sheet for the point (the map said so itself): no map dialog stays open.
    try_send(*s, "UNREGISTERCHILD", {Usual(map)});
    try_send(*map, "ENDDIALOG", {});
    if (has_assign(*s, "OKARTEN")) ivar_put(*s, "OKARTEN", Usual());
    return *this;
}

} // namespace kv
