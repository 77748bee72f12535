/*
 * Finds the sheet of a map set that holds a point, names a sheet's picture file and works out the
 * window shown around a point. The search moves the caller's table, so it notes the record at
 * entry and its failures go back there in order "KARTEN_NR". The picture test comes in as a
 * callback.
 */
#include "maps/mapsheets.h"

#include <system_error>

#include "data/tables/dbkarten.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// The Helgoland box of the overview map (10-m units), inclusive.
bool in_special_area(double e, double n) { return e >= 344893 && e <= 345257 && n >= 600406 && n <= 600843; }

// Accepts a single file name part only; ".." is refused anywhere, so "a..b" fails too.
bool plain_name(const std::string& s) {
    if (s.empty() || s == "." || s == "..") return false;
    for (char c : s)
        if (c == '/' || c == '\\' || c == ':') return false;
    return s.find("..") == std::string::npos;
}

} // namespace

std::string sheet_picture(const std::string& folder, const std::string& number, const std::string& extension) {
    const std::string nr = ALLTRIM(number);
    // The "x" lets the extension be tested as part of a name: ".BMP" becomes "x.BMP", and an empty
    // one passes as "x".
    if (!plain_name(nr) || !plain_name(extension.empty() ? "x" : "x" + extension)) return {};
    const std::string name = folder + "\\" + nr + extension;
    std::error_code ec;
    if (!fs::is_regular_file(resolve_path(name), ec)) return {};
    return name;
}

std::string find_map_sheet(DBKARTEN& db, double easting, double northing, const std::string& grid_square,
                           const SheetSearchVariant& variant,
                           const std::function<bool(const std::string& number)>& picture_exists, std::string& message) {
    message.clear();
    if (!db.USED()) return {};
    const long remembered = db.RECNO();
    const std::string here = UPPER(TRIM(db.KARTEN_NR()));
    // Only from an overview map: elsewhere the search answers nothing and stays put.
    if (here != "00UEBER" && here != "00UEBEX") return {};
    const std::string remembered_nr = TRIM(db.KARTEN_NR());

    auto back_to_start = [&] {
        db.SETORDER(Usual("KARTEN_NR"));
        db.GOTO(remembered);
    };
    auto failed = [&](const std::string& text) {
        back_to_start();
        message = text;
        return variant.remembered_on_failure ? remembered_nr : std::string();
    };
    auto take = [&](const std::string& number) {
        if (picture_exists(number)) {
            db.SETORDER(Usual("KARTEN_NR"));
            // The table stands on the sheet found (for the area sheet: on its record when there is one).
            if (db.RECNO() <= 0 || TRIM(db.KARTEN_NR()) != number) {
                // "1813" may have no record of its own: the number is still answered, with the
                // table back on the overview.
                if (!db.SEEK(Usual(CRYPTSTRING(Usual(number), db.key())))) db.GOTO(remembered);
            }
            return number;
        }
        std::string text = "Karte " + number + " nicht gefunden!";
        if (!variant.remembered_on_failure) text += "\r\nAbbrechen mit rechter Maustaste!";
        return failed(text);
    };

    if (variant.grid_square_first) {
        const std::string nr = grid_square.substr(0, std::min<std::size_t>(4, grid_square.size()));
        db.SETORDER(Usual("KARTEN_NR"));
        // A sheet found here is final: when its picture is missing the search fails and does not
        // go on by coordinates. Only a number the table lacks leads on to them.
        if (!ALLTRIM(nr).empty() && db.SEEK(Usual(CRYPTSTRING(Usual(nr), db.key()))) && db.FOUND())
            return take(TRIM(db.KARTEN_NR()));
        db.GOTO(remembered);
    }

    if (variant.special_area && in_special_area(easting, northing)) {
        db.SETORDER(Usual("BSK_HW"));
        db.SEEK(Usual(CRYPTNUM(Usual(northing), db.key())), Usual(true));
        db.SKIP(-1);
        // The box counts only when a record precedes the sought northing; otherwise the ordinary
        // search decides.
        if (!db.BOF()) return take("1813");
    }
    if (db.find_sheet(easting, northing) > 0) return take(TRIM(db.KARTEN_NR()));
    return failed("Karte nicht gefunden!");
}

ViewWindow view_window(double x1, double y1, double x2, double y2, double w, double h, double e, double n) {
    ViewWindow v;
    if (x1 + w / 2 <= e && e <= x2 - w / 2) {
        v.left = e - w / 2;
        v.right = e + w / 2;
    } else {
        // With x1 = 0, x2 = 1000, w = 200 and e = 950 the window is 800 to 1000. When w exceeds
        // the picture both tests can hold and the second overwrites the first.
        if (e < x1 + w / 2) {
            v.left = x1;
            v.right = x1 + w;
        }
        if (e > x2 - w / 2) {
            v.left = x2 - w;
            v.right = x2;
        }
    }
    // Northings grow upwards, so y1 is the larger value and top lies above bottom.
    if (y2 + h / 2 <= n && n <= y1 - h / 2) {
        v.top = n + h / 2;
        v.bottom = n - h / 2;
    } else {
        if (n > y1 - h / 2) {
            v.top = y1;
            v.bottom = y1 - h;
        }
        if (n < y2 + h / 2) {
            v.top = y2 + h;
            v.bottom = y2;
        }
    }
    return v;
}

} // namespace kv
