#pragma once
// The copy of the marked find records of the open set into another set
// (the copy-and-delete dialog's "Markierte Datensätze kopieren"): the target
// is named, made new or emptied, or appended to; the records follow in mark
// order (birds with their nest cards, renumbered), their literature is
// settled at once, the observers' addresses follow; then the marks question
// (not after a copy that failed).
// The target's tables are written under work names beside their places and
// replace the old ones only when all is written (data/stagedfiles.h).
// Apart from the windows: boxes and the marks come through CopyRunIo, so the
// dialog and kvtool share one code path. Paths are in the program's notation.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/targetset.h"

namespace kv {

struct CopyRunIo {
    // A message box: caption, text, style; the Windows id of the pressed button
    // (6 Yes, 7 No; any other: closed without an answer).
    std::function<unsigned(const std::string& caption, const std::string& text, unsigned style)> box;
    // The structure check of a table against a reference layout by name (the
    // number of fields, 0 when it differs); without one the target find table
    // is compared with the source's field list.
    std::function<long(const std::string& path, std::string_view layout)> check_structure;
    // Yes to the marks question: every mark is removed.
    std::function<void()> clear_marks;
};

struct CopyRunResult {
    bool written = false;      // the records were copied (nothing refused)
    std::string target_path;   // the target find table; empty when refused
    long copied = 0;
    // Ended by a failure (its box has said it) or by the append question
    // closed unanswered: nothing was copied, and the marks are not asked about.
    bool broken_off = false;
};

// The copy after the file dialog: chosen is the name the dialog returned
// (empty: cancelled), marks the record numbers in mark order (0 entries are
// skipped). data_dir is the data directory without closing backslash. The
// marks question comes after a copy, a cancelled file dialog and a refused
// target, not when the copy broke off.
CopyRunResult copy_marked(const std::string& group, const std::string& data_dir, const SearchRunSource& source,
                          const std::string& chosen, const std::vector<long>& marks, CopyRunIo& io);

} // namespace kv
