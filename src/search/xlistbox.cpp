/*
 * Keeps two arrays in step with the rows of a list box, so that a position in the list can be
 * turned back into a display text and a return value. Filling rebuilds both arrays, and the other
 * methods look up list position n at index n - 1. A double click stores only the position; the
 * pair is looked up when it is asked for. The registration at the end opens the same members to
 * callers that reach them by name.
 */
#include "search/xlistbox.h"

#include <mutex>

#include "platform/runtime/dispatch.h"

namespace kv {

XLISTBOX::XLISTBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : LISTBOX(owner, id, origin, size, style, hl) {}

void XLISTBOX::FILLUSING(const Array& rows) {
    dsp_.clear();
    ret_.clear();
    for (const Usual& r : rows) {
        // A row {"Frosch", 7} gives "Frosch" and 7; {"Frosch"} or a plain "Frosch" gives "Frosch"
        // for both. Every row adds one entry to each array, which keeps their indexes equal.
        const bool pair = r.is_array() && r.array() && !r.array()->empty();
        dsp_.push_back(pair ? (*r.array())[0] : r);
        ret_.push_back(pair && r.array()->size() > 1 ? (*r.array())[1] : dsp_.back());
    }
    LISTBOX::FILLUSING(rows);
    // An old position would name another entry of the new list.
    double_clicked_ = 0;
}

Array XLISTBOX::SELECTIONS() const {
    Array out;
    for (long no : marked_items())
        if (no <= static_cast<long>(dsp_.size()))
            out.push_back(Usual(Array{dsp_[static_cast<std::size_t>(no - 1)], ret_[static_cast<std::size_t>(no - 1)]}));
    return out;
}

const Array& XLISTBOX::SELECTIONS(const Array& pairs) {
    // The entries form the outer loop, so duplicates are all marked: with return values 7, 9, 7 a
    // pair holding 7 marks positions 1 and 3.
    for (std::size_t i = 0; i < ret_.size(); ++i) {
        for (const Usual& p : pairs) {
            if (p.is_array() && p.array() && p.array()->size() > 1 && (*p.array())[1] == ret_[i]) {
                mark_item(static_cast<long>(i) + 1);
                break;
            }
        }
    }
    return pairs;
}

Array XLISTBOX::DOUBLECLICKEDSELECTION() const {
    // 0 stands for no double click; the upper bound keeps the index inside the arrays.
    if (double_clicked_ < 1 || double_clicked_ > static_cast<long>(dsp_.size())) return {};
    const auto i = static_cast<std::size_t>(double_clicked_ - 1);
    return Array{Usual(Array{dsp_[i], ret_[i]})};
}

void XLISTBOX::MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) {
    LISTBOX::MOUSEBUTTONDOUBLECLICK(e);
    // The entry under the mouse; none over the empty area, so nothing moves there.
    double_clicked_ = item_at(e.POSITION());
}

void register_xlistbox_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        using X = XLISTBOX;
        define_class("XLISTBOX", "LISTBOX")
            .method<X>("FILLUSING", [](X& x, const Array& a) {
                if (!a.empty() && a[0].is_array() && a[0].array()) x.FILLUSING(*a[0].array());
            })
            .access<X>("DSPVALUES", [](X& x, const Array&) { return Usual(x.DSPVALUES()); })
            .access<X>("RETVALUES", [](X& x, const Array&) { return Usual(x.RETVALUES()); })
            .access<X>("SELECTIONS", [](X& x, const Array&) { return Usual(x.SELECTIONS()); })
            .assign<X>("SELECTIONS", [](X& x, const Array& a) {
                if (a.empty() || !a[0].is_array() || !a[0].array()) return a.empty() ? Usual() : a[0];
                x.SELECTIONS(*a[0].array());
                return a[0];
            })
            .access<X>("DOUBLECLICKEDSELECTION", [](X& x, const Array&) { return Usual(x.DOUBLECLICKEDSELECTION()); });
    });
}

} // namespace kv
