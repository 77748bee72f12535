#pragma once
// The search run of the complex search: a result set of the source set's
// group is named, the source find table is walked in an order chosen from
// the criteria, every record the record test accepts is appended to the
// result set (birds with their nest cards, renumbered), and the companion
// pass carries addresses and literature over. Apart from the windows: the
// boxes and the feedback come through SearchRunIo, so the complex-search
// dialog and kvtool share one code path. Paths are in the program's notation.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/usual.h"
#include "search/targetset.h"

namespace kv {

class DLGFEEDBACK;

// The file-dialog values of a group: pattern "L*AV.DBF" and description "Lurche".
struct ResultGroup {
    std::string letter, pattern, description;
};
// For "V", "L", "F" and "S"; any other group gives the "L" row's shape with that letter.
ResultGroup result_group(const std::string& group);

// The typed result name made a set name when it is shorter than eight
// characters: group letter + its characters 2 to third-last padded with "_"
// to five + "AV"; the find table's extension is always ".DBF".
std::string normalise_result_name(const std::string& path, const std::string& group);

enum class ResultNameCheck { ok, same_file, bad_name };
// Same base name as the source find table (any folder, any case): same_file;
// not group letter + six + "AV" (any case): bad_name.
ResultNameCheck check_result_name(const std::string& source_find, const std::string& result, const std::string& group);
// The warning for a refused name; for a name of the wrong shape it tells
// what a name of the group looks like.
std::string result_name_message(ResultNameCheck check, const std::string& group);

// The order the walk follows and its scope.
struct DrivingOrder {
    std::string order;            // tag; empty: the table's natural order
    std::optional<Usual> scope;   // top and bottom for a character order
    double low = 0, high = 0;     // easting band of "GK_R"
    bool window = false;          // the coordinate window decides
    // "order QUA_LOKAL scope \"18\"" as kvtool prints it.
    std::string describe() const;
};

// The corners of the coordinate window, as the run converts them.
struct SearchCorners {
    double lo_r = 0, lo_h = 0, ru_r = 0, ru_h = 0;
    bool any_zero() const { return lo_r == 0 || lo_h == 0 || ru_r == 0 || ru_h == 0; }
};

// Chooses the driving order from the criteria read by name on `criteria`
// (ART, QUADR, ORTSNAME and their negation boxes). window: the coordinate-
// window flag with its corners (converted already); a corner of 0 means no
// window. A text scope is the program's text: the engine turns it into the
// table's code page.
DrivingOrder choose_driving_order(Object& criteria, bool window, const SearchCorners& corners);

struct SearchRunIo {
    // A message box: caption, text, style; the Windows id of the pressed button
    // (6 Yes, 7 No; any other: closed without an answer).
    std::function<unsigned(const std::string& caption, const std::string& text, unsigned style)> box;
    // The feedback dialog, created by the caller and not yet shown (may be none).
    DLGFEEDBACK* feedback = nullptr;
    // Asked before each record of the walk with the records visited so far; TRUE stops the walk.
    std::function<bool(long visited)> cancel;
    // Told the chosen order before the walk.
    std::function<void(const DrivingOrder&)> order_chosen;
};

struct SearchRunResult {
    bool written = false;      // the walk ran and the report was shown
    bool refused = false;      // the name was refused, or the append question closed
                               // unanswered: nothing was searched or written
    std::string result_path;   // the normalised find table; empty when refused
    long hits = 0;
};

// Steps of the run after the file dialog: chosen is the name the dialog
// returned. criteria is read by name and has NZAEHLER (set to 0, raised per
// hit) and, with window set, the corners NLOGK_R, NLOGK_H, NRUGK_R, NRUGK_H
// (replaced by their converted values). data_dir is the data directory
// without closing backslash.
SearchRunResult run_search(const std::string& group, const std::string& data_dir, const SearchRunSource& source,
                           const std::string& chosen, Object& criteria, bool window, SearchRunIo& io);

// A stand-in for the dialog's criteria, every one at its prefill: kvtool and
// tests set them by name (text criteria, their boxes, numbers, operators, dates, corners).
ObjectPtr make_search_criteria();

} // namespace kv
