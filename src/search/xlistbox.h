#pragma once
// A list box with several marks that hands out its entries as pairs
// {display text, return value}: the marked ones, and the one last
// double-clicked.
#include "platform/gui/control.h"

namespace kv {

class XLISTBOX : public LISTBOX {
public:
    XLISTBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = LBS_NOTIFY | LBS_MULTIPLESEL,
             const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "XLISTBOX"; }

    // Fills from pairs {display text, return value}; a refill forgets the double click.
    void FILLUSING(const Array& rows);
    const Array& DSPVALUES() const { return dsp_; }
    const Array& RETVALUES() const { return ret_; }
    // The marked entries in list order, as pairs.
    Array SELECTIONS() const;
    // Marks every entry whose return value equals element 2 of one of the
    // pairs (exact equality); the others keep their state. Answers its argument.
    const Array& SELECTIONS(const Array& pairs);
    // The pair of the entry last double-clicked, or an empty array.
    Array DOUBLECLICKEDSELECTION() const;
    void MOUSEBUTTONDOUBLECLICK(MOUSEEVENT& e) override;

private:
    Array dsp_, ret_;
    long double_clicked_ = 0;
};

// The list box's class and members by name.
void register_xlistbox_class();

} // namespace kv
