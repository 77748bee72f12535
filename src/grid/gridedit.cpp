// Editing one cell in place: whether the cell may be edited, its value and
// field description, the editor chosen and prepared, the first typed key,
// the value read back and written through the column's chain, and the
// editor closed. Logic cells take a deciding key without an editor; memo
// cells open the memo editor.
#include <QLineEdit>
#include <algorithm>

#include "controls/appbasespin.h"
#include "controls/controlfunctions.h"
#include "core/commanderrors.h"
#include "forms/fwfunctions.h"
#include "grid/basetbrowse.h"
#include "grid/tbcelledit.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// A value as text, the way the edit compares old and new.
std::string cell_text(const Usual& v) { return v.is_nil() ? std::string() : spin_display_text(v); }

std::string type_letter(const Usual& v) {
    switch (v.type()) {
    case UsualType::String: return "C";
    case UsualType::Number: return "N";
    case UsualType::Date: return "D";
    case UsualType::Logic: return "L";
    case UsualType::Array: return "A";
    case UsualType::Object: return "O";
    case UsualType::Block: return "B";
    case UsualType::Symbol: return "#";
    default: return "U";
    }
}

// The field description: name, type, length, decimals.
struct FieldDesc {
    std::string type;
    long length = 0;
    long decimals = 0;
};

std::string numeric_picture(long length, long decimals) {
    if (decimals <= 0) return std::string(static_cast<std::size_t>(std::max(length, 1L)), '9');
    return std::string(static_cast<std::size_t>(std::max(length - decimals - 1, 0L)), '9') + "." +
           std::string(static_cast<std::size_t>(decimals), '9');
}

// The typed character put before the text (insert) or over its first character.
std::string put_in(const std::string& text, char c, bool insert) {
    if (insert || text.empty()) return std::string(1, c) + text;
    return std::string(1, c) + text.substr(1);
}

// A key a numeric picture takes: a digit, a sign, and a decimal separator
// where the field has decimals.
bool number_key(char c, long decimals) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') return true;
    return decimals > 0 && (c == '.' || c == ',');
}

std::string cut(const std::string& s, long length) {
    return length > 0 && static_cast<long>(s.size()) > length ? s.substr(0, static_cast<std::size_t>(length)) : s;
}

bool refuses(const Usual& r) { return r.is_logic() && !r.logic(); }

// Whether a number goes into a numeric field of that width and decimals.
bool fits_field(double x, long length, long decimals) {
    return TRANSFORM(x, numeric_picture(length, decimals)).find('*') == std::string::npos;
}

// A field spec whose validation guards the column in place of its post block.
bool validates(const TBCOLUMN& c) { return c.FIELDSPEC() && !c.FIELDSPEC()->VALIDATION().empty(); }

} // namespace

BASETBROWSE& BASETBROWSE::CELLEDIT(const Usual& on) {
    auto keep = shared_from_this();
    TbColumnPtr c = GETCOLUMN(COLPOS);
    if (!c) return *this;
    if (!c->ISMEMO && !ASTYLE[1] && !c->ASTYLE[0]) return *this;
    if (!on.is_logic() || on.logic()) {
        if (EDITMODE) ENDCELLEDIT();
        else PREPCELLEDIT();
    } else if (EDITMODE) {
        DESTROYCELLEDIT();
    }
    return *this;
}

// What the opening of a cell editor works out step by step.
struct BASETBROWSE::CellEditPlan {
    TbColumnPtr col;
    std::shared_ptr<BASETBROWSE> keep;
    unsigned char typed = 0;
    Usual value;
    FieldDesc desc;
    std::string picture;
    FieldSpecPtr fs;
    Symbol kind;
    // A sign typed on a number cell: the open editor's numeric entry takes it.
    char sign = 0;
};

bool BASETBROWSE::PREPCELLEDIT(const Usual& what) {
    CellEditPlan p;
    p.keep = std::static_pointer_cast<BASETBROWSE>(shared_from_this());
    p.col = what.as<TBCOLUMN>();
    if (!p.col) {
        p.col = GETCOLUMN(COLPOS);
        if (what.is_number() && what.integer() >= 32 && what.integer() <= 255) p.typed = static_cast<unsigned char>(what.integer());
    }
    if (!p.col || !cell_edit_allowed(*p.col) || !read_cell_value(p)) return false;
    CEDITORIGTEXT = cell_text(p.value);
    CEDITVALTYPE = type_letter(p.value);
    describe_cell(p);

    // The editor kind.
    TBCOLUMN& col = *p.col;
    if (col.COLEDITAS() == "MEMO" && p.desc.type != "C" && p.desc.type != "M") col.COLEDITAS(Usual(Symbol("EDIT")));
    if (col.ISMEMO) col.COLEDITAS(Usual(Symbol("MEMO")));
    p.kind = col.COLEDITAS();

    if (p.typed)
        if (auto result = take_typed_key(p)) return *result;
    WSTATUS__ = 125;
    // Memo cells: the memo editor, no editor control.
    if (p.kind == "MEMO") {
        edit_memo_cell(p);
        return false;
    }
    return show_cell_editor(p);
}

// Permission; the status bar of the owner shows the insert mode.
bool BASETBROWSE::cell_edit_allowed(TBCOLUMN& col) {
    if (!col.ISMEMO && !ASTYLE[1] && !col.ASTYLE[0]) return false;
    if (SERVERTYPE_ == 0 && !CELLWRITEBLOCK.is_block() && !col.CELLWRITEBLOCK.is_block()) return false;
    if (col.WSRVTYPE > 0 && col.FIELDPOS == 0) {
        FRAMEWORKERRORBOX(this, "Declaration of fieldname/-pos is missing");
        return false;
    }
    if (ObjectPtr o = OWNER(); o && has_access(*o, "STATUSBAR"))
        if (auto bar = ivar_get(*o, "STATUSBAR").as<STATUSBAR>()) bar->INSERTMODE(LINSERTMODE);
    return true;
}

// The cell's value; false where a server source has none to edit.
bool BASETBROWSE::read_cell_value(CellEditPlan& p) {
    TBCOLUMN& col = *p.col;
    auto* ds = dynamic_cast<DATASERVER*>(col.SERVER.get());
    if (col.WSRVTYPE > 0) {
        if (!ds) return false;
        if (server_at_end(*ds) && !ASTYLE[0]) return false;
        if (col.LCOLMETHOD) p.value = col.COLMETHOD(*this, Usual(false));
        else if (!col.BLOCK.is_block())
            p.value = col.LFIELDFORMATED ? ds->FIELDGETFORMATTED(Usual(col.FIELDPOS)) : ds->FIELDGET(Usual(col.FIELDPOS));
        else p.value = col.BLOCK.eval({Usual(p.keep)});
    } else if (col.BLOCK.is_block()) {
        p.value = col.BLOCK.eval({Usual(p.keep)});
    }
    return true;
}

// The field description and the picture: from the field spec, the column's
// picture, the table's structure or, without a table, the value itself.
void BASETBROWSE::describe_cell(CellEditPlan& p) {
    TBCOLUMN& col = *p.col;
    FieldDesc& desc = p.desc;
    std::string& picture = p.picture;
    auto* table = dynamic_cast<DBSERVER*>(col.SERVER.get());
    if (table && col.WSRVTYPE > 0) {
        const Array st = table->DBSTRUCT();
        if (col.FIELDPOS >= 1 && col.FIELDPOS <= static_cast<long>(st.size())) {
            const Usual& row = st[static_cast<std::size_t>(col.FIELDPOS - 1)];
            if (row.is_array() && row.array()->size() >= 4) {
                const Array& r = *row.array();
                desc = {r[1].str(), static_cast<long>(r[2].integer()), static_cast<long>(r[3].integer())};
            }
        }
    }
    p.fs = col.FIELDSPEC();
    if (p.fs && !p.fs->PICTURE().empty()) {
        picture = col.PICTURE().empty() ? p.fs->PICTURE() : col.PICTURE();
        desc = {p.fs->VALTYPE(), p.fs->LENGTH(), p.fs->DECIMALS()};
    } else if (!col.PICTURE().empty()) {
        picture = col.PICTURE();
        // A source that is no table takes its description from the value, as without a picture.
        if (!table) desc = {CEDITVALTYPE, static_cast<long>(CEDITORIGTEXT.size()), 0};
    } else if (table) {
        if (desc.type == "D") picture = "@D";
        else if (desc.type == "N") picture = numeric_picture(desc.length, desc.decimals);
        else if (desc.type == "L") picture = "L";
    } else {
        desc = {CEDITVALTYPE, static_cast<long>(CEDITORIGTEXT.size()), 0};
        if (desc.type == "D") {
            picture = "@D";
        } else if (desc.type == "L") {
            picture = "L";
        } else if (desc.type == "N") {
            auto sep = CEDITORIGTEXT.rfind(',');
            if (sep == std::string::npos) sep = CEDITORIGTEXT.rfind('.');
            if (sep != std::string::npos) desc.decimals = static_cast<long>(CEDITORIGTEXT.size() - sep - 1);
            picture = numeric_picture(desc.length, desc.decimals);
        }
    }
}

std::optional<bool> BASETBROWSE::take_typed_key(CellEditPlan& p) {
    TBCOLUMN& col = *p.col;
    Usual& value = p.value;
    bool insert = true;
    if (ObjectPtr frame = FRAMEWINDOWOBJECT(); frame && has_access(*frame, "STATUSBAR"))
        if (auto bar = ivar_get(*frame, "STATUSBAR").as<STATUSBAR>()) insert = bar->INSERTMODE();
    const char c = static_cast<char>(p.typed);
    if (p.desc.type == "L") {
        if (col.PREBLOCK.is_block() && refuses(col.PREBLOCK.eval({value, Usual(), Usual(p.keep), Usual(p.col)}))) {
            EDITMODE = false;
            return false;
        }
        Usual decided;
        const char u = upper_char(c);
        if (c == ' ') decided = Usual(!value.logic());
        else if (p.picture == "L" || p.picture == "T") {
            if (u == 'J' || u == 'Y' || u == 'T') decided = Usual(true);
            else if (u == 'N' || u == 'F') decided = Usual(false);
        }
        if (!decided.is_nil()) {
            WRITECELL(decided, p.col);
            DESTROYCELLEDIT(Usual(true));
            return false;
        }
        p.typed = 0;  // any other key opens the editor and is dropped
    } else if (p.kind == "MEMO") {
        value = Usual(put_in(ALLTRIM(value.str()), c, insert));
    } else if (p.kind == "EDIT" && p.desc.type == "N") {
        // A key the number's picture does not take would read as 0: it is
        // refused, and the editor opens on the value as it stands.
        if (c == '+' || c == '-') {
            // Whether the field takes a sign is the numeric entry's to say.
            p.sign = c;
            p.typed = 0;
        } else if (number_key(c, p.desc.decimals)) {
            // A digit typed on a shown 0 (or a blank) takes its place: it is not put before it.
            std::string shown = ALLTRIM(cell_text(value));
            if (VAL(shown) == 0 && shown.find_first_not_of("0.,") == std::string::npos) shown.clear();
            value = Usual(VAL(cut(put_in(shown, c, insert), p.desc.length)));
        } else {
            FRAMEWORKBEEP();
            p.typed = 0;
        }
    } else if (p.kind == "EDIT" && p.desc.type == "D") {
        value = Usual(CTOD(std::string(1, c) + SUBSTR(ALLTRIM(DTOC(value.date())), 2)));
    } else if (p.kind == "EDIT" && p.desc.type == "C") {
        value = Usual(cut(put_in(ALLTRIM(value.str()), c, insert), p.desc.length));
    }
    return std::nullopt;
}

void BASETBROWSE::edit_memo_cell(CellEditPlan& p) {
    const bool editable = ASTYLE[1] || p.col->ASTYLE[0];
    bool changed = false;
    std::string text =
        EDITMEMOTEXT(owner(), "Edit...", p.value.is_string() ? p.value.str() : cell_text(p.value), editable, changed);
    // A read-only memo never comes back into its field.
    if (changed && editable) {
        WRITECELL(Usual(text), p.col);
        // A text whose write failed comes back in the editor, to be saved again or given up.
        while (cell_write_failed_) {
            text = EDITMEMOTEXT(owner(), "Edit...", text, editable, changed, true);
            if (!changed) break;
            WRITECELL(Usual(text), p.col);
        }
    }
    WSTATUS__ = 0;
    EDITMODE = false;
    SETFOCUS();
}

// The editor control of the kind, a plain edit filled with the value.
std::shared_ptr<CONTROL> BASETBROWSE::make_cell_editor(CellEditPlan& p, CellEditorLink*& link, TBCELLEDIT*& plain) {
    std::shared_ptr<CONTROL> editor;
    if (p.kind == "COMBO") {
        auto e = std::make_shared<TBCELLCOMBO>(*this);
        link = e.get();
        editor = e;
    } else if (p.kind == "CHECK") {
        auto e = std::make_shared<TBCELLCHECK>(*this);
        e->CHECKED(p.value.is_logic() && p.value.logic());
        link = e.get();
        editor = e;
    } else if (p.kind == "SPINBUTTON") {
        auto e = std::make_shared<TBCELLSPIN>(*this);
        link = e.get();
        editor = e;
    } else {
        p.col->COLEDITAS(Usual(Symbol("EDIT")));
        auto e = std::make_shared<TBCELLEDIT>(*this, p.picture);
        plain = e.get();
        link = e.get();
        editor = e;
    }
    OCELLEDITOR = editor;
    if (!plain && p.fs) editor->FIELDSPEC(p.fs);
    if (!plain) return editor;
    const std::string& t = CEDITVALTYPE;
    const FieldSpecPtr& fs = p.fs;
    auto spec = [&](const std::string& type, long length, long decimals) {
        return fs ? FIELDSPECFROMCONTROL(*fs) : NEWCELLFIELDSPEC(nullptr, type, length, decimals);
    };
    if (t == "C" || t == "M") {
        plain->PICTURE(p.picture);
        plain->FIELDSPEC(spec("C", p.desc.length, 0));
        // The editor holds no more than the field: what is typed beyond it is refused at once.
        if (t == "C" && p.desc.length > 0) plain->TEXTLIMIT(p.desc.length);
        plain->VALUE(Usual(PADR(p.value.str(), std::max(p.desc.length, static_cast<long>(p.value.str().size())))));
    } else if (t == "N") {
        plain->PICTURE(p.picture);
        FieldSpecPtr number = spec("N", p.desc.length, p.desc.decimals);
        // Without a column spec the field's own bounds say whether the number takes a sign.
        if (auto* ds = dynamic_cast<DATASERVER*>(p.col->SERVER.get()); !fs && ds && p.col->FIELDPOS > 0)
            if (const FieldSpecPtr own = ds->FIELDSPEC(Usual(p.col->FIELDPOS)); own && own->VALTYPE() == "N")
                number->SETRANGE(own->MIN(), own->MAX());
        plain->FIELDSPEC(number);
        plain->VALUE(p.value);
    } else if (t == "D") {
        plain->PICTURE(p.picture);
        plain->OVERWRITE(OVERWRITE_ALWAYS);
        plain->FIELDSPEC(spec("D", 8, 0));
        plain->VALUE(p.value);
    } else if (t == "L") {
        plain->PICTURE(p.picture);
        plain->FIELDSPEC(spec("L", 1, 0));
        plain->VALUE(p.value);
    }
    return editor;
}

// The editor made, linked, coloured, past the column's pre-edit block and shown.
bool BASETBROWSE::show_cell_editor(CellEditPlan& p) {
    TBCOLUMN& col = *p.col;
    CellEditorLink* link = nullptr;
    TBCELLEDIT* plain = nullptr;
    std::shared_ptr<CONTROL> editor = make_cell_editor(p, link, plain);
    EDITMODE = true;
    LEDITAUTOREFRESH = (AUTOREFRESH_ == 0 && col.WAUTOREFRESH__ == 2) || (AUTOREFRESH_ != 0 && col.WAUTOREFRESH__ >= 1);
    link->AUTOREFRESH = LEDITAUTOREFRESH;
    link->OTBROWSE = p.keep;
    link->OCOL = p.col;
    editor->FONT(FONT(), false);
    long current = ADEFCOLOR.size() > 1 ? static_cast<long>(ADEFCOLOR[1].integer()) : 2;
    if (const ColorSpec* spec = color_spec(current)) {
        editor->TEXTCOLOR(spec->text);
        editor->BACKGROUND(spec->back);
    }

    if (col.PREBLOCK.is_block() &&
        refuses(col.PREBLOCK.eval({p.value, Usual(ObjectPtr(editor)), Usual(p.keep), Usual(p.col)}))) {
        editor->DESTROY();
        OCELLEDITOR.reset();
        EDITMODE = false;
        // Left at 125 the grid would drop every later key and click.
        WSTATUS__ = 0;
        return false;
    }
    if (plain) LEDITPREPARED = true;

    if (plain || p.kind == "SPINBUTTON") {
        editor->BACKGROUND(FOCUSCOLOURTABLE()[1]);
        if (const ColorSpec* spec = color_spec(L3D ? 3 : 1)) editor->TEXTCOLOR(spec->text);
    }
    editor->SHOW();
    editor->SETFOCUS();
    if (p.sign && plain) plain->type_first(p.sign);
    if (p.typed && plain) {
        const std::string t = plain->CURRENTTEXT();
        const long at = static_cast<long>(t.size() - LTRIM(t).size()) + 1;
        plain->SELECTION(kv::SELECTION(at, at));
    }
    return true;
}

BASETBROWSE& BASETBROWSE::ENDCELLEDIT(const Usual& column) {
    auto keep = shared_from_this();
    const long reason = WSTATUS__;
    if (WSTATUS__ == 125) WSTATUS__ = 0;
    TbColumnPtr col = column.as<TBCOLUMN>();
    if (!col) col = GETCOLUMN(COLPOS);
    if (!OCELLEDITOR) {
        EDITMODE = false;
        REFRESHCELL(Usual(COLPOS), Usual(true));
        return *this;
    }
    ObjectPtr editor = OCELLEDITOR;
    Usual value;
    if (auto* plain = dynamic_cast<TBCELLEDIT*>(editor.get())) {
        const std::string t = plain->CURRENTTEXT();
        if (CEDITVALTYPE == "N") value = plain->VALUE();
        else if (CEDITVALTYPE == "D") {
            value = Usual(CTOD(ALLTRIM(t)));
            // A date text that is no date keeps the editor open: the stored date stays.
            if (impossible_date(t)) {
                WSTATUS__ = reason;
                return *this;
            }
        } else if (CEDITVALTYPE == "L") value = Usual(UPPER(ALLTRIM(t)) == "T");
        else if (CEDITVALTYPE == "C" || CEDITVALTYPE == "M") value = Usual(t);
    } else if (auto* combo = dynamic_cast<TBCELLCOMBO*>(editor.get())) {
        // The chosen item's return value (for plain lists the same as its text).
        value = combo->VALUE();
    } else if (auto* c = dynamic_cast<CONTROL*>(editor.get())) {
        value = c->VALUE();
    }
    if (!value.is_nil() && RTRIM(cell_text(value)) != RTRIM(CEDITORIGTEXT) && col) {
        // A number its field cannot take keeps the editor open: the stored number stays.
        if (auto* plain = dynamic_cast<TBCELLEDIT*>(editor.get()); plain && !plain->holds(value)) {
            FRAMEWORKBEEP();
            WSTATUS__ = reason;
            return *this;
        }
        WRITECELL(value, col);
        // A write that failed keeps the editor open on what was typed, to be left again.
        if (cell_write_failed_) {
            WSTATUS__ = reason;
            return *this;
        }
    }
    DESTROYCELLEDIT(Usual(true));
    return *this;
}

bool BASETBROWSE::settle_cell_edit() {
    if (!EDITMODE || !OCELLEDITOR) return true;
    auto keep = shared_from_this();
    ObjectPtr editor = OCELLEDITOR;
    if (auto* plain = dynamic_cast<TBCELLEDIT*>(editor.get()); plain && !plain->validate()) return false;
    ENDCELLEDIT();
    if (OCELLEDITOR) return false;
    WSTATUS__ = 0;
    return true;
}

BASETBROWSE& BASETBROWSE::DESTROYCELLEDIT(const Usual& refresh) {
    auto keep = shared_from_this();
    EDITMODE = false;
    if (WSTATUS__ == 125) WSTATUS__ = 0;
    if (!OCELLEDITOR) return *this;
    ObjectPtr editor = OCELLEDITOR;
    auto* ctl = dynamic_cast<CONTROL*>(editor.get());
    if (!LCELLWRITTEN) {
        TbColumnPtr col = GETCOLUMN(COLPOS);
        if (col && !validates(*col) && col->POSTBLOCK().is_block()) {
            const Usual current = ctl ? ctl->VALUE() : Usual();
            const Usual r = col->POSTBLOCK().eval({current, Usual(editor), Usual(keep), Usual(col), Usual(true)});
            if (refuses(r)) return *this;
        }
    }
    const bool written = LCELLWRITTEN;
    LCELLWRITTEN = false;
    if (auto* combo = dynamic_cast<TBCELLCOMBO*>(editor.get())) {
        if (combo->AUTOREFRESH) REFRESHALL(Usual(true));
        else REFRESHCURRENT(Usual(true));
    }
    editor->DESTROY();
    OCELLEDITOR.reset();
    SETFOCUS();
    // A cell's write may store other fields of its record too (a lookup's
    // code and category): the whole row is read again.
    if (written) REFRESHCURRENT(refresh);
    else REFRESHCELL(Usual(COLPOS), refresh);
    if (KEYEVENTBLOCK.is_block()) {
        long code = 0;
        CALLKEYHANDLER(code, 0, Usual());
        if (NREFRESH == 1) REFRESHCURRENT(Usual(true));
        else if (NREFRESH == 2) REPAINTDATA();
    }
    return *this;
}

void BASETBROWSE::follow_combo_selection(const EVENT& e) {
    if (auto* combo = dynamic_cast<TBCELLCOMBO*>(OCELLEDITOR.get());
        combo && e.control == combo && (HIWORD(e.WPARAM()) == 1 || HIWORD(e.WPARAM()) == 5)) {
        combo->WITEM = combo->CURRENTITEMNO();
        combo->CURRENTITEMNO(combo->WITEM);
    }
}

BASETBROWSE& BASETBROWSE::WRITECELL(const Usual& value, const TbColumnPtr& column) {
    auto keep = shared_from_this();
    cell_write_failed_ = false;
    if (!column) return *this;
    const Usual editor = OCELLEDITOR ? Usual(OCELLEDITOR) : Usual();
    if (!validates(*column) && column->POSTBLOCK().is_block() &&
        refuses(column->POSTBLOCK().eval({value, editor, Usual(keep), Usual(column), Usual(false)}))) {
        LCELLWRITTEN = false;
        return *this;
    }
    LCELLWRITTEN = true;
    // A file the write fails on is named in one box; the caller keeps what was typed.
    CommandErrors errors(owner(), "Tabellenansicht");
    if (column->CELLWRITEBLOCK.is_block()) column->CELLWRITEBLOCK.eval({value, editor, Usual(keep), Usual(column)});
    else if (CELLWRITEBLOCK.is_block()) CELLWRITEBLOCK.eval({value, editor, Usual(keep), Usual(column)});
    else if (SERVERTYPE_ != 0) WRITECELL2SERVER(value, column);
    cell_write_failed_ = errors.failed() && errors.first()->GENCODE == EG_WRITE;
    return *this;
}

bool BASETBROWSE::WRITECELL2SERVER(const Usual& value, const TbColumnPtr& column) {
    if (!column) return false;
    auto* db = dynamic_cast<DBSERVER*>(column->SERVER.get());
    if (!db) return false;
    // A number too wide for its field is refused here, never by the table's error.
    if (value.is_number() && column->FIELDPOS > 0) {
        const Array st = db->DBSTRUCT();
        const auto at = static_cast<std::size_t>(column->FIELDPOS - 1);
        if (at < st.size() && st[at].is_array() && st[at].array()->size() >= 4) {
            const Array& r = *st[at].array();
            if (r[1].str() == "N" && !fits_field(value.num(), static_cast<long>(r[2].integer()), static_cast<long>(r[3].integer()))) {
                FRAMEWORKBEEP();
                return false;
            }
        }
    }
    const Usual field(Symbol(column->FIELDNAME));
    const Usual r = FIELDPUTLOCKED(*db, field, value);
    // FALSE is the answer of a declined lock, and also what writing FALSE answers.
    if (!refuses(r)) return true;
    return value.is_logic() && !value.logic() && db->FIELDGET(field) == value;
}

// ---- by name

namespace {
Usual arg_at(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
Usual grid_of(BASETBROWSE& g) { return Usual(g.shared_from_this()); }

template <class T>
void link_members(ClassDef& c) {
    c.template access<T>("AUTOREFRESH", [](T& e, const Array&) { return Usual(e.AUTOREFRESH); })
        .template assign<T>("AUTOREFRESH", [](T& e, const Array& a) {
            if (arg_at(a, 0).is_logic()) e.AUTOREFRESH = arg_at(a, 0).logic();
        })
        .template access<T>("OTBROWSE", [](T& e, const Array&) {
            auto g = e.OTBROWSE.lock();
            return g ? Usual(ObjectPtr(g)) : Usual();
        })
        .template access<T>("OCOL", [](T& e, const Array&) {
            auto c = e.OCOL.lock();
            return c ? Usual(ObjectPtr(c)) : Usual();
        });
}
} // namespace

void register_edit_members(ClassDef& c) {
    using G = BASETBROWSE;
    c.method<G>("CELLEDIT", [](G& g, const Array& a) { g.CELLEDIT(arg_at(a, 0)); return grid_of(g); })
        .method<G>("PREPCELLEDIT", [](G& g, const Array& a) { return Usual(g.PREPCELLEDIT(arg_at(a, 0))); })
        .method<G>("ENDCELLEDIT", [](G& g, const Array& a) { g.ENDCELLEDIT(arg_at(a, 0)); return grid_of(g); })
        .method<G>("DESTROYCELLEDIT", [](G& g, const Array& a) { g.DESTROYCELLEDIT(arg_at(a, 0)); return grid_of(g); })
        .method<G>("WRITECELL", [](G& g, const Array& a) {
            g.WRITECELL(arg_at(a, 0), arg_at(a, 1).as<TBCOLUMN>());
            return grid_of(g);
        })
        .method<G>("WRITECELL2SERVER", [](G& g, const Array& a) {
            return Usual(g.WRITECELL2SERVER(arg_at(a, 0), arg_at(a, 1).as<TBCOLUMN>()));
        });
    register_spin_classes();
    ClassDef& edit = define_class("TBCELLEDIT", "SINGLELINEEDIT");
    link_members<TBCELLEDIT>(edit);
    edit.access<TBCELLEDIT>("ORGVALUE", [](TBCELLEDIT& e, const Array&) { return e.ORGVALUE(); })
        .method<TBCELLEDIT>("UNDO", [](TBCELLEDIT& e, const Array&) { e.UNDO(); return Usual(); });
    ClassDef& combo = define_class("TBCELLCOMBO", "COMBOBOX");
    link_members<TBCELLCOMBO>(combo);
    combo.access<TBCELLCOMBO>("WITEM", [](TBCELLCOMBO& e, const Array&) { return Usual(e.WITEM); })
        .access<TBCELLCOMBO>("LSHIFTDOWN", [](TBCELLCOMBO& e, const Array&) { return Usual(e.LSHIFTDOWN); })
        .method<TBCELLCOMBO>("FILLUSING", [](TBCELLCOMBO& e, const Array& a) {
            e.FILLUSING(arg_at(a, 0), arg_at(a, 1), arg_at(a, 2));
            return Usual();
        });
    link_members<TBCELLCHECK>(define_class("TBCELLCHECK", "CHECKBOX"));
    link_members<TBCELLSPIN>(define_class("TBCELLSPIN", "APPBASESPIN"));
    define_class("TBPUSHBUTTON", "PUSHBUTTON");
}

} // namespace kv
