/*
 * Turns three comma-separated texts, read from the layout file or built in, into the columns of a
 * grid. TBROWSEREAD fetches the texts and browse_layout decides between them and the defaults;
 * layout_columns then matches them with the fields a table really has, and apply_browse_layout
 * puts the result on the grid. Fields, captions and widths belong together by position alone.
 */
#include "search/tbrowseread.h"

#include "core/globals.h"
#include "core/inifile.h"
#include "core/strfuncs.h"
#include "grid/basetbrowse.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// Entries at the same place in the three default lists describe one column: the fifth is ortsname,
// "Ortsname" and 15.
const char* const kDefaultFields =
    "art,datum,uhrzeit,schu_geb,ortsname,ortlokal,rl_kat,gk_r,gk_h,quadr,kreis,toleranz,anzahl,maennl,weibl,adult, "
    "immat, anzspez,verh,biotop,komment,beobacht,hoehe,nachweis,quelle";

const std::string& default_header() {
    static const std::string h =
        "Art,Datum,Uhrzeit,Schutzgebiet,Ortsname,Beobachtungsort,Rl-Kat,GK-R,GK-H,Quadrant,Kreis,Toleranz,Anzahl,"
        "Männl.,Weibl.,Adult,Immat,Anzspez,Verhalten,Biotop,Kommentar,Beobachter,Höhe,Nachweis,Quelle"_cp;
    return h;
}

const char* const kDefaultWidths = "4, 10, 7, 10, 15, 15, 4, 7, 7, 8, 4, 3, 5, 4, 4, 4, 4, 5, 5, 8, 10, 15, 4, 6, 6";

std::vector<std::string> split(const std::string& text) { return STRING2ARRAY(text, ","); }

// A width text as a whole number; 0 when it holds none.
long width_of(const std::string& text) {
    const std::string t = ALLTRIM(text);
    // Only plain digits pass: " 10" gives 10, while "-3" or "4.5" gives 0, which layout_columns
    // takes as no width listed.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stol(t);
}

} // namespace

BrowseLayout browse_layout(const std::string& felder, const std::string& caption, const std::string& breite) {
    // One empty text discards the other two as well, since a mix of read and built-in lists would
    // no longer match by position.
    if (felder.empty() || caption.empty() || breite.empty())
        return {kDefaultFields, default_header(), split(kDefaultWidths)};
    return {felder, caption, split(breite)};
}

BrowseLayout TBROWSEREAD() {
    auto tab = GETGLOBAL("OTAB").as<INIFILE>();
    // Without a layout file the three empty texts lead to the built-in layout.
    if (!tab) return browse_layout({}, {}, {});
    return browse_layout(tab->GETSTRING("PunktTab", "Felder"), tab->GETSTRING("PunktTab", "Caption"),
                         tab->GETSTRING("PunktTab", "Breite"));
}

Array BrowseLayoutFields::ACOUNT() const {
    Array a;
    for (const std::string& w : layout_.widths) a.emplace_back(w);
    return a;
}

// The kv:: is needed: the bare name would find this method and call itself without end.
void BrowseLayoutFields::TBROWSEREAD() { layout_ = kv::TBROWSEREAD(); }

std::vector<LayoutColumn> layout_columns(const BrowseLayout& layout,
                                         const std::function<long(const std::string&)>& field_width) {
    const std::vector<std::string> fields = split(layout.fields);
    const std::vector<std::string> captions = split(layout.header);
    std::vector<LayoutColumn> out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string field = UPPER(ALLTRIM(fields[i]));
        const long own = field.empty() ? 0 : field_width(field);
        // A skipped field still uses up its place. With fields "art,xyz,datum", widths "4,10,7"
        // and no field XYZ in the table, DATUM gets 7, not 10.
        if (own == 0) continue;
        const long listed = i < layout.widths.size() ? width_of(layout.widths[i]) : 0;
        out.push_back({field, i < captions.size() ? ALLTRIM(captions[i]) : std::string(), listed > 0 ? listed : own});
    }
    return out;
}

void apply_browse_layout(BASETBROWSE& grid, DBSERVER& server, const BrowseLayout& layout) {
    const Array structure = server.DBSTRUCT();
    const auto field_width = [&](const std::string& field) -> long {
        for (const Usual& row : structure) {
            const Array& r = *row.array();
            // A structure row holds the field's name first and its width third.
            if (r.size() > 2 && UPPER(r[0].str()) == field) return static_cast<long>(r[2].integer());
        }
        return 0;
    };
    const std::vector<LayoutColumn> columns = layout_columns(layout, field_width);
    grid.SETFIELDS(Usual(layout.fields));
    grid.SETHEADERS(Usual(layout.header));
    grid.BUILDCOLUMNS();
    // Widths can be set only once BUILDCOLUMNS has made the columns, which are counted from 1.
    for (long pos = 1; pos <= grid.COLCOUNT; ++pos) {
        TbColumnPtr col = grid.GETCOLUMN(pos);
        if (!col) continue;
        // Columns are matched by name, as skipped fields shift their positions; for a field listed
        // twice the last width wins.
        for (const LayoutColumn& c : columns)
            if (UPPER(col->FIELDNAME) == c.field) col->CHARCOUNT = c.width;
    }
}

} // namespace kv
