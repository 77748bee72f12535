#pragma once
// TBCOLUMN: one column of the browse grid: its heading, where its value
// comes from (a field of a server by position or name, a value block, or a
// subclass's COLMETHOD), its picture, widths, colours, styles and cell
// editor kind, and the row buffer the painting keeps (AVALUE).
#include <array>
#include <memory>
#include <string>

#include "platform/runtime/usual.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

class BASETBROWSE;

class TBCOLUMN : public Object {
public:
    // heading, value block, server, field (position or name), pre-block,
    // post-block, formatted flag, picture.
    explicit TBCOLUMN(const Usual& heading = Usual(), const Usual& block = Usual(), const Usual& server = Usual(),
                      const Usual& field = Usual(), const Usual& pre_block = Usual(), const Usual& post_block = Usual(),
                      const Usual& formatted = Usual(), const Usual& picture = Usual());
    const char* class_name() const override { return "TBCOLUMN"; }

    // ---- exported members
    bool LSYSWRITE = true;
    bool ISMEMO = false;
    bool LFIELDFORMATED = false;
    long WIDTH_ = 0;       // _WIDTH
    long CHARCOUNT = 0;
    long XCHARCOUNT = 0;
    long XWIDTH = 0;
    long WIDTH0_ = 0;      // _WIDTH0
    long AVECHARWIDTH = 0;
    std::string HEADSEP;
    std::string FIELDNAME;
    Usual CCAPTION;
    Usual CARGO;
    Usual FOOTING;
    long FIELDPOS = 0;
    Usual BLOCK;
    Usual COLORBLOCK;
    Usual PREBLOCK;
    Usual BROWVALUE;
    Usual BKEYVALUE;
    Usual CELLWRITEBLOCK;
    long X = 0;
    long HEIGHT = 0;
    ObjectPtr SERVER;
    Array ASEPLINE;
    Array AVALUE;
    std::array<bool, 4> ASTYLE{false, true, true, false};
    ObjectPtr SEPAREA;
    bool LBUFFER = true;
    bool LCOLMETHOD = false;
    bool LFREEZED__ = false;    // __LFREEZED
    bool LACTIVORDER = false;
    Usual HEADCOLOR;
    Usual FOOTCOLOR;
    long WSRVTYPE = 0;
    Symbol SYCAP;
    Usual RIGHTALIGN;
    Array DEFCOLOR;
    long WAUTOREFRESH__ = 1;    // __WAUTOREFRESH: 0 never, 1 as the grid, 2 always

    // ---- operations
    // WSRVTYPE from SERVER: no object 0, a table server 1, an SQL select 2 or 3 by its RECNO.
    TBCOLUMN& SETSRVTYPE();
    Symbol CELLEDITAS() const { return COLEDITAS_; }
    TBCOLUMN& CELLEDITAS(const Usual& kind);
    // The value hook of subclasses; the base answers the empty text.
    virtual Usual COLMETHOD(BASETBROWSE& grid, const Usual& flag);
    bool ENABLEBUFFER(const Usual& on = Usual());
    bool ENABLESYSWRITE(const Usual& on = Usual());
    // Each logic argument goes into style flag 1 (edit) and 4 (edit on typing).
    bool ENABLEEDIT(const Usual& edit = Usual(), const Usual& typing = Usual());
    // Flag 1 to 4; the previous value. Flag 4 couples flag 1 to it; flag 1 clears flag 4.
    // Another flag number changes nothing and answers FALSE.
    bool SETSTYLE(const Usual& flag, const Usual& on);

    // ---- accesses and assigns
    bool AUTOREFRESH() const { return WAUTOREFRESH__ != 0; }
    void AUTOREFRESH(const Usual& v);
    Symbol NAMESYM() const { return NAMESYM_; }
    void NAMESYM(const Usual& v);
    const Usual& POSTBLOCK() const { return POSTBLOCK_; }
    Usual POSTBLOCK(const Usual& v);
    Symbol COLEDITAS() const { return COLEDITAS_; }
    void COLEDITAS(const Usual& v);
    const Usual& COLORDER() const { return COLORDER_; }
    void COLORDER(const Usual& v);
    long COLSEP() const { return COLSEP_; }
    void COLSEP(const Usual& v);
    long FOOTSEP() const { return FOOTSEP_; }
    void FOOTSEP(const Usual& v);
    long COLTYPE() const { return COLTYPE_; }
    void COLTYPE(const Usual& v);
    bool ENABLEHEADERUDF() const { return ENABLEHEADERUDF_; }
    bool ENABLEHEADERUDF(const Usual& v);
    const Usual& HEADERUDF() const { return HEADERUDF_; }
    void HEADERUDF(const Usual& v);
    const FieldSpecPtr& FIELDSPEC() const { return FIELDSPEC_; }
    void FIELDSPEC(const Usual& v);
    bool FREEZED() const { return LFREEZED__; }
    const Usual& HEADING() const { return CCAPTION; }
    void HEADING(const Usual& v);
    const std::string& PICTURE() const { return PICTURE_; }
    void PICTURE(const Usual& v);
    void SERVERTYPE(const Usual& v);
    long WIDTH() const { return WIDTH_; }
    void WIDTH(const Usual& v);

private:
    long COLSEP_ = 0;
    long FOOTSEP_ = 0;
    long COLTYPE_ = 1;
    std::string PICTURE_;
    Symbol COLEDITAS_{"EDIT"};
    Symbol NAMESYM_;
    bool ENABLEHEADERUDF_ = false;
    Usual COLORDER_;
    Usual POSTBLOCK_;
    Usual HEADERUDF_;
    FieldSpecPtr FIELDSPEC_;
};
using TbColumnPtr = std::shared_ptr<TBCOLUMN>;

// A new column with the formatted flag FALSE.
TbColumnPtr NEWTBCOLUMN(const Usual& heading = Usual(), const Usual& block = Usual(), const Usual& server = Usual(),
                        const Usual& field = Usual(), const Usual& pre_block = Usual(),
                        const Usual& post_block = Usual(), const Usual& picture = Usual());

// The server kind of an object: 0 none or not a server, 1 a table server,
// 2 an SQL select with record numbers, 3 one without; -1 for another object.
long server_kind_of(const ObjectPtr& server);

} // namespace kv
