#pragma once
// The map-sheet table of a map set (BSKART01.DBF to BSKART05.DBF): one record
// per sheet with its extent, calibration points, picture size and neighbours.
// Every field is text, stored scrambled; numbers are 7-character decimal text
// with a constant folded in. DBKARTEN unscrambles in its read accessors;
// CRYPTNUM and CRYPTSTRING turn search values into the stored form for the
// orders "BSK_HW" and "KARTEN_NR", which are built on the scrambled text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/inifile.h"
#include "data/mydbserver.h"

namespace kv {

// The key of the map-sheet tables: the scrambler key and the two constants
// folded into the stored numbers. Tables, accessors and seek keys must all use
// the same one.
struct MapSheetKey {
    ScramblerKey scrambler;
    long long south_edge = 0;   // A4: stored = value + south_edge
    long long common = 0;       // the other numbers: stored = common - value
};

// Our constants: every northing and easting of Germany in 10-m units (and a
// picture position) folds into 7 digits with room on both sides.
constexpr long long DEFAULT_SOUTH_EDGE_CONSTANT = 1000000;
constexpr long long DEFAULT_COMMON_CONSTANT = 8000000;

// The key in use: the scrambler key (scrambler_key) and the keys "CryptSouth"
// and "CryptCommon" of section "Setup" (whole numbers from -9999999 to
// 9999999) of the given INI file, else of the program INI (named global OINI);
// a missing or unusable constant takes its default.
MapSheetKey map_sheet_key(const INIFILE* ini = nullptr);

// Seek key of the order "BSK_HW" for a northing in 10-m units: the stored form
// of A4 for that south edge; "" when the argument is not a number. A fraction
// is rounded up, so that a soft seek stops after every sheet whose south edge
// lies at or below the northing. A sum outside 0 to 9999999 gives a key that
// matches no stored value and sorts before (below 0) or after (above) all of
// them.
std::string CRYPTNUM(const Usual& northing);
std::string CRYPTNUM(const Usual& northing, const MapSheetKey& key);
// Seek key of the order "KARTEN_NR": a text is scrambled as it is (a leading
// part of a sheet number finds the sheet); a number gives the stored form of a
// common-constant field (rounded; out of range as with CRYPTNUM); anything
// else gives "".
std::string CRYPTSTRING(const Usual& value);
std::string CRYPTSTRING(const Usual& value, const MapSheetKey& key);

// ---- the stored layout, shared by the server and the table generator

enum class MapSheetKind { Number, SouthEdge, Text };

struct MapSheetField {
    const char* accessor;   // "LO_RW"
    const char* field;      // "A1"
    MapSheetKind kind;
    int width;              // stored width the generator writes
};

// A1 to A28 in field order.
const std::array<MapSheetField, 28>& map_sheet_fields();

// Stored text of a number: the folded number right-aligned in 7 characters,
// scrambled; nullopt when the folded number does not fit 0 to 9999999.
std::optional<std::string> stored_number(long long value, MapSheetKind kind, const MapSheetKey& key);
// Stored text of a text field: padded with blanks to the width, scrambled;
// nullopt when it is too long or does not come back unscrambled unchanged.
std::optional<std::string> stored_text(std::string_view text, int width, const MapSheetKey& key);
// The plain number of a raw stored field (its leading number after
// unscrambling; no digits reads as 0 before the constant is taken off).
long long plain_number(std::string_view raw, MapSheetKind kind, const MapSheetKey& key);

class DBKARTEN : public MYDBSERVER {
public:
    DBKARTEN() = default;
    const char* class_name() const override { return "DBKARTEN"; }

    // Opens the map-sheet table by its file name without folder (found in the
    // default directory), with or without extension; a NIL file takes the file
    // name of OFSKARTEN of the owner's owner (the shell). The orders
    // "KARTEN_NR" and "BSK_HW" live in INDEX\<name before the first dot>.CDX.
    // No order is selected. The table is never created.
    bool INIT(const Usual& file, const Usual& owner = Usual());

    // The key read when the table was opened.
    const MapSheetKey& key() const { return key_; }

    long long LO_RW() { return number(0); }
    long long LO_HW() { return number(1); }
    long long RU_RW() { return number(2); }
    long long RU_HW() { return number(3); }
    long long LO_MX() { return number(4); }
    long long LO_MY() { return number(5); }
    long long RU_MX() { return number(6); }
    long long RU_MY() { return number(7); }
    long long P1_RW() { return number(8); }
    long long P1_HW() { return number(9); }
    long long P2_RW() { return number(10); }
    long long P2_HW() { return number(11); }
    long long P3_RW() { return number(12); }
    long long P3_HW() { return number(13); }
    long long P1_MX() { return number(14); }
    long long P1_MY() { return number(15); }
    long long P2_MX() { return number(16); }
    long long P2_MY() { return number(17); }
    long long P3_MX() { return number(18); }
    long long P3_MY() { return number(19); }
    long long BILDBREITE() { return number(20); }
    long long BILDHOEHE() { return number(21); }
    std::string KARTEN_NR() { return text(22); }
    std::string OBEN() { return text(23); }
    std::string UNTEN() { return text(24); }
    std::string LINKS() { return text(25); }
    std::string SCA_KART() { return text(27); }
    std::string RECHTS() { return text(26); }

    // The sheet that holds a point (easting and northing in 10-m units), found
    // as the map dialogs find it: order "BSK_HW", soft seek of CRYPTNUM of the
    // northing, one record back, then backwards while the northing lies
    // between RU_HW and LO_HW, taking the first sheet whose LO_RW to RU_RW
    // holds the easting (bounds inclusive). Returns its record number, on
    // which the server stands, or 0. "BSK_HW" stays the order.
    long find_sheet(double easting, double northing);

    // Field i (0 to 27, see map_sheet_fields) as its accessor reads it.
    long long number(int index);
    std::string text(int index);

private:
    std::string raw(int index);

    MapSheetKey key_;
};

// Makes DBKARTEN creatable by class name ({file[, owner]}), with its
// accessors reachable by name (once).
void register_map_sheet_class();

} // namespace kv
