// The entry form: opening a file set, its server registry, following the
// find-record server, the species display, the status text and closing.
#include "records/dtaartneu.h"

#include <filesystem>

#include "controls/slestandard.h"
#include "core/app.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/menuhelpers.h"
#include "data/dbartref.h"
#include "data/dbnest.h"
#include "data/mydbserver.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "records/orderstatus.h"
#include "refs/reflistdialog.h"

namespace kv {

namespace {

// Builds a new array on each call, so a list made from it can be extended without touching
// another; INIT does that with adtamenu_.
Array names(std::initializer_list<const char*> list) {
    Array a;
    for (const char* n : list) a.push_back(Usual(n));
    return a;
}

// Answers nil when the shell is gone or has no such access, so callers test the type of the result
// and need no check of the shell.
Usual shell_value(const ObjectPtr& shell, std::string_view name) {
    return shell && has_access(*shell, name) ? ivar_get(*shell, name) : Usual();
}

// The result is not null and can be looped over at once. A missing list gives a new empty array
// that has no tie to the shell.
ArrayPtr shell_list(const ObjectPtr& shell, std::string_view name) {
    const Usual v = shell_value(shell, name);
    return v.is_array() && v.array() ? v.array() : std::make_shared<Array>();
}


// Null for any other group: INIT then leaves ofsart_ as it is, and without a species list
// REFWINDOW shows blank names.
const char* species_list_of(const std::string& group) {
    if (group == "L") return "ART_REFL.DBF";
    if (group == "F") return "ART_REFF.DBF";
    if (group == "S") return "ART_REFS.DBF";
    if (group == "V") return "ART_REFV.DBF";
    return nullptr;
}

} // namespace

// INIT copies this list into amenuoptions_, and QUERYCLOSE enables these items again when the form
// closes.
Array entry_form_menu_options() {
    return names({"NEUDATEI", "DTAARTNEU", "ARTGRUWAHL", "IMPORT", "EXPORTDAT", "REPORTSTANDARD", "REPORTFREI",
                  "NEWREPORT", "OPENREPORT", "REPORTASSI", "DLGEINSTELL", "FELDAUSWAHL", "FUNDPKTAUSW",
                  "REORGANISIEREN", "RLUPDATE", "QUADRANTBER", "MERIDIAN", "DATENABGLEICH", "DATEIEXPORT",
                  "DATEIIMPORT", "DATEIDELETE", "DTAADRESSE", "DTALITERATUR"});
}

DTAARTNEU::DTAARTNEU(ObjectPtr owner, unsigned control_id) : DTAARTNEU_FM(std::move(owner), control_id) {}

// Covers the edit controls, not the buttons. Each must already be owned by a shared pointer, or
// shared_from_this throws.
Array DTAARTNEU::CONTROLS() const {
    Array a;
    for (CONTROL* c : edits_) a.push_back(Usual(c->shared_from_this()));
    return a;
}

// Null when the alias is not open or belongs to another class, so each caller has to test it.
std::shared_ptr<MYDBSERVER> DTAARTNEU::melvos() const {
    return std::dynamic_pointer_cast<MYDBSERVER>(GETSERVER(Symbol("MELVOS")));
}

std::shared_ptr<MYDBSERVER> DTAARTNEU::nest_server() const {
    return std::dynamic_pointer_cast<MYDBSERVER>(GETSERVER(Symbol("NEST")));
}

Usual DTAARTNEU::shell_access(std::string_view name) const { return shell_value(shell(), name); }

ObjectPtr DTAARTNEU::nest_card() const {
    const Usual v = shell_value(shell(), "ONESTKART");
    return v.is_object() ? v.object() : nullptr;
}

// A name without a control is passed over silently, so a misspelt name shows no error.
void DTAARTNEU::enable_button(const char* name, bool on) {
    if (CONTROL* c = control(name)) {
        if (on) c->ENABLE();
        else c->DISABLE();
    }
}

void DTAARTNEU::set_edit_text(const char* name, const std::string& text) {
    if (CONTROL* c = control(name)) c->TEXTVALUE(text);
}

std::string DTAARTNEU::edit_text(const char* name) const {
    CONTROL* c = control(name);
    return c ? c->TEXTVALUE() : std::string();
}

// ---------------------------------------------------------------- opening

Array DTAARTNEU::server_rows() const {
    // A row is class, alias, caption. The alias is the key that GETSERVER and CLOSESERVER use
    // later.
    auto row = [](const char* cls, const char* alias, const char* caption) {
        return Usual(Array{Usual(Symbol(cls)), Usual(Symbol(alias)), Usual(caption)});
    };
    Array rows{row("DBMELVOS", "MELVOS", "KorVan Daten")};
    if (cartgruppe_ == "V") rows.push_back(row("DBNEST", "NEST", "Nestkarten Daten"));
    // A map set whose sheet table is missing would fail in the engine: no row then.
    bool sheets = false;
    if (auto spec = shell_value(shell(), "OFSKARTEN").as<kv::FILESPEC>()) {
        const std::string name = spec->FILENAME() + spec->EXTENSION();
        // Without a path the bare file name is tested, otherwise the full path; an empty name
        // counts as missing.
        sheets = !name.empty() && file_exists(spec->PATH().empty() ? name : spec->FULLPATH());
    }
    if (sheets) rows.push_back(row("DBKARTEN", "KARTEN", "Karten Daten"));
    rows.push_back(row("DBARTREF", "ARTREF", "Art Referenz"));
    rows.push_back(row("DBADRESSDBF", "ADRESSDBF", "AdressDbf"));
    rows.push_back(row("DBLITERATUR", "LITERATUR", "Literatur"));
    return rows;
}

// The order of steps matters: file names and group come first because the server rows depend on
// them, then the servers are opened, and only then are the order, the toolbar, the menus and the
// keys set up from them.
DTAARTNEU& DTAARTNEU::INIT(const Usual& file_spec, const std::string& group) {
    KV_ROUTINE("DTAARTNEU:INIT");
    std::string name;
    // Takes a file specification or a path as text. With anything else the name stays empty and
    // the four file names consist of their suffixes alone.
    if (auto fs = file_spec.as<kv::FILESPEC>()) name = fs->FILENAME();
    else if (file_spec.is_string()) name = path_stem(path_file(file_spec.str()));
    // The first six characters name the file set: "ABCDEFAV" gives "ABCDEF", and from it
    // ABCDEFAV.DBF, ABCDEFNK.DBF, ABCDEFAD.DBF and ABCDEFLI.DBF.
    const std::string stem = name.substr(0, std::min<std::size_t>(6, name.size()));
    melvosdatei_ = stem + "AV.DBF";
    nestdatei_ = stem + "NK.DBF";
    adressdatei_ = stem + "AD.DBF";
    literadatei_ = stem + "LI.DBF";
    registry_.open_list()->clear();
    REFADRCOPY(stem);
    // Has to be set before server_rows(), which adds the NEST row for group "V".
    cartgruppe_ = group;
    if (const char* list = species_list_of(group)) ofsart_ = std::make_shared<kv::FILESPEC>(list);
    DWSERVER(server_rows());
    OPENSERVER();
    // If index_new() reports true, the whole set is closed and opened once more. Server pointers
    // are fetched after this point, since earlier ones would belong to the closed set.
    if (index_new()) {
        CLOSEALLSERVER();
        OPENSERVER();
    }
    // These two do not stay open with the form; REFWINDOW opens its own DBARTREF for each lookup.
    CLOSESERVER(Symbol("ARTREF"));
    CLOSESERVER(Symbol("KARTEN"));
    // Needs NEST and MELVOS open, so it cannot move above the opening.
    if (cartgruppe_ == "V") drop_loose_cards();
    adrserver_ = GETSERVER(Symbol("ADRESSDBF"));
    literaserver_ = GETSERVER(Symbol("LITERATUR"));
    auto server = melvos();
    if (server) {
        USE(server);
        server->SETORDER(Usual("DATUM"));
        // Comes after SETORDER, because which record is first depends on the order in use.
        server->GOTOP();
    }
    *amenuoptions_ = entry_form_menu_options();
    lreadmode_ = true;
    leditmode_ = false;
    arrowdown_ = false;
    lfocus_ = true;
    afelder_.clear();
    // Without the OINI global the field list stays empty; otherwise each entry becomes a pair of
    // key and value.
    if (auto ini = GETGLOBAL("OINI").as<INIFILE>())
        for (const auto& [k, v] : ini->GETARRAY("Felder")) afelder_.push_back(Usual(Array{Usual(k), Usual(v)}));
    std::string order_caption;
    if (server) {
        const long ord = server->INDEXORD();
        const Array& orders = server->INDEXARRAY();
        // INDEXORD counts from 1, so order 2 is orders[1]. A value of 0 or past the end leaves the
        // caption empty.
        if (ord >= 1 && ord <= static_cast<long>(orders.size()) && orders[ord - 1].is_array())
            order_caption = orders[ord - 1].array()->empty() ? std::string() : (*orders[ord - 1].array())[0].str();
    }
    if (ObjectPtr s = shell(); s && has_assign(*s, "CMELDUNG"))
        ivar_put(*s, "CMELDUNG", Usual(std::string(60, ' ') + "Datei: " + melvosdatei_ + "     Index: " + order_caption));
    // Reads CMELDUNG back from the shell, so the assignment above must come first.
    show_status();
    show_record_number();
    indexarray_ = std::make_shared<Array>();
    // Counts from 1 in the filtered list; 0 means that no DATUM order was found.
    indexno_ = 0;
    if (server) {
        for (const Usual& pair : server->INDEXARRAY2DIM()) {
            if (!pair.is_array() || pair.array()->size() < 2) continue;
            // The GELOES order is kept out of the list offered in the toolbar.
            if ((*pair.array())[1].str() == "GELOES") continue;
            indexarray_->push_back(pair);
            // The size after the push is the number counted from 1. If GELOES comes first, then
            // another order, then DATUM, the skipped entry does not count and indexno_ is 2.
            if ((*pair.array())[1].str() == "DATUM") indexno_ = static_cast<long>(indexarray_->size());
        }
    }
    if (ObjectPtr s = shell()) {
        try_send(*s, "FILLTOOLBARCOMBO", {Usual(indexarray_), Usual(indexno_)});
        try_send(*s, "ENABLETOOLBARCONTROLS", {});
    }
    *aeditmenu_ = names({"QUERYBEENDEN", "PSHAENDERN", "PSHSPEICHERN", "HILFEINDEX", "HILFEINHALT"});
    *akontextitems_ = names({"SPEICHUEBERNAHME", "SPEICHOHNEUEBER", "PSHSPEICHERN", "PSHAENDERN", "ORTREFSPEICHERN"});
    *aortitems_ = names({"ORTREF", "GEMEINREF"});
    *aadritems_ = names({"POPUP_NEUE_ADRESSE_ANLEGEN"});
    *alititems_ = names({"POPUP_NEUE_LITERATURQUELLE_ANLEGEN", "POPUP_AKTIVE_LITERATURLISTE", "POPUP_HAUPTLITERATURLISTE"});
    // The context menu is made by class name, and without a class of that name the form simply has
    // none.
    if (class_creatable("MENKONTEXT")) CONTEXTMENU(std::dynamic_pointer_cast<kv::MENU>(create_instance("MENKONTEXT")));
    SETREADONLY();
    // Button states for read mode: saving is off; new, end and delete are on.
    abuttons_ = Array{Usual(Array{Usual("PSHNEU"), Usual(true)}), Usual(Array{Usual("PSHSPEICHERN"), Usual(false)}),
                      Usual(Array{Usual("PSHENDE"), Usual(true)}), Usual(Array{Usual("PSHLOESCHEN"), Usual(true)})};
    // Off to begin with; REFWINDOW below turns it on if the record has a card number.
    enable_button("PSHBRUTVOGEL", false);
    SETBUTTON(true);
    REFWINDOW();
    *adtamenu_ = names({"QUERYBEENDEN", "PSHNEU", "PSHAENDERN", "PSHLOESCHEN", "SKIPPREVIOUS", "SKIPNEXT", "GOTOP",
                        "GOBOTTOM", "DIALOGESUCHEN", "DLGKOMPLEX", "DATENSATZDRUCK", "PSHENDE", "VIEWTABLE",
                        "HILFEINDEX", "HILFEINHALT", "INFOUEBER"});
    // Appended before the menu is restricted, so that the shell's map items are part of the list
    // passed on.
    for (const Usual& k : *shell_list(shell(), "AKARTENMENU")) adtamenu_->push_back(k);
    restrict_shell_menu(adtamenu_);
    // The key blocks are kept by controls of this form. A strong pointer in them would make a
    // cycle and the form would not be freed.
    std::weak_ptr<Object> self = weak_from_this();
    // The block keeps the bare pointers method and field, so only string literals or other text
    // that outlives the control may be passed.
    auto bind_f4 = [&](const char* edit, const char* method, const char* field) {
        auto* sle = dynamic_cast<SLESTANDARD*>(control(edit));
        if (!sle) return;
        // 115 is the virtual key code of F4. The check is called with true as its first argument,
        // and a form that is already gone is ignored.
        sle->SETKEY(115, Usual(CodeBlock([self, method, field](const Array&) {
            if (auto o = self.lock()) try_send(*o, method, {Usual(true), Usual(field)});
            return Usual();
        })));
    };
    bind_f4("BEOBACHT", "BEOBCHECK", "Beobacht");
    bind_f4("LIT", "LITERATURCHECK", "Lit");
    enable_button("PSHGEMEINDE", false);
    // The species name is read-only in read mode: the focus goes where typing is taken.
    focus_first_field();
    return *this;
}

// Deletes nest cards whose find record is missing and tells the user their numbers. It does
// nothing without both servers, and it shows no box when nothing was dropped.
void DTAARTNEU::drop_loose_cards() {
    auto cards = std::dynamic_pointer_cast<DBNEST>(nest_server());
    auto finds = melvos();
    if (!cards || !finds || !finds->USED()) return;
    // The finds are handed over as a table path, which is why MELVOS has to be in use here.
    const std::vector<long> dropped = drop_cards_without_finds(*cards, finds->table().path());
    if (dropped.empty()) return;
    std::string numbers;
    // The separator goes before every number but the first, so 12 and 15 read "12, 15".
    for (long n : dropped) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    const bool one = dropped.size() == 1;
    message_box(nullptr, "Nestkarten",
                "Ein abgebrochener Vorgang hat in " + nestdatei_ +
                    (one ? " die Nestkarte mit der Referenznummer " : " die Nestkarten mit den Referenznummern ") +
                    numbers + (one ? " ohne ihren Fundsatz" : " ohne ihre Fundsätze"_cp) + " hinterlassen.\r\n" +
                    (one ? "Die Nestkarte wurde gelöscht."_cp : "Die Nestkarten wurden gelöscht."_cp),
                MB_OK | MB_ICONINFORMATION);
}

void DTAARTNEU::restrict_shell_menu(const ArrayPtr& list) {
    auto* sh = dynamic_cast<WINDOW*>(shell().get());
    auto menu = sh ? sh->MENU() : nullptr;
    if (!menu) return;
    // Two passes with the same list, which stands in the last place when disabling and in the
    // third when enabling. These places must not be swapped.
    MENUENABLEALL(menu, Usual(false), Usual(), Usual(list));
    MENUENABLEALL(menu, Usual(true), Usual(list));
}

void DTAARTNEU::show_record_number() {
    auto server = melvos();
    // Without a server the number shown is 0; STR sets it right-aligned in ten places.
    if (CONTROL* c = control("SATZNUM")) c->TEXTVALUE(STR(server ? static_cast<double>(server->RECNO()) : 0.0, 10));
}

void DTAARTNEU::show_status() {
    auto* sh = dynamic_cast<SHELLWINDOW*>(shell().get());
    if (!sh || !sh->STATUSBAR()) return;
    sh->STATUSBAR()->permanent_text(shell_value(shell(), "CMELDUNG").str());
}

// ---------------------------------------------------------------- registry

DTAARTNEU& DTAARTNEU::OPENSERVER() {
    KV_ROUTINE("DTAARTNEU:OPENSERVER");
    // Set again before each opening rather than in the constructor, where weak_from_this() is
    // still empty. The registry gets a weak pointer, so it does not keep its own form alive.
    registry_.holder(weak_from_this());
    registry_.OPENSERVER();
    return *this;
}

DTAARTNEU& DTAARTNEU::SETUPSERVER() {
    registry_.holder(weak_from_this());
    registry_.SETUPSERVER();
    return *this;
}

DTAARTNEU& DTAARTNEU::REGISTERSERVER(Symbol alias, const ObjectPtr& server) {
    registry_.REGISTERSERVER(alias, server);
    return *this;
}

DTAARTNEU& DTAARTNEU::UNREGISTERSERVER(Symbol alias) {
    registry_.UNREGISTERSERVER(alias);
    return *this;
}

DTAARTNEU& DTAARTNEU::CLOSEALLSERVER() {
    registry_.CLOSEALLSERVER();
    return *this;
}

// ---------------------------------------------------------------- following the server

Usual DTAARTNEU::NOTIFY(long code, const Usual& description) {
    // The base class goes first, because REFWINDOW takes the species code from the ART edit and
    // that must already show the new record. Its result is returned unchanged.
    const Usual result = DTAARTNEU_FM::NOTIFY(code, description);
    switch (code) {
    case NOTIFYINTENTTOMOVE: case NOTIFYRECORDCHANGE: case NOTIFYGOBOTTOM: case NOTIFYGOTOP:
    case NOTIFYDELETE: case NOTIFYAPPEND: case NOTIFYFILECHANGE:
        REFWINDOW();
        show_record_number();
        show_status();
        break;
    // The description names the changed field. A symbol is compared as it stands, a text is put
    // into capitals first.
    case NOTIFYFIELDCHANGE:
        // The species written elsewhere while the form only shows the record
        // (a cell of the table view): its names and category follow the
        // code the form now shows. In its own entry the species check fills them.
        if (lreadmode_ && (description.is_symbol() ? description.symbol() == "ART"
                                                   : description.is_string() && UPPER(description.str()) == "ART"))
            REFWINDOW();
        break;
    default: break;
    }
    return result;
}

DTAARTNEU& DTAARTNEU::REFWINDOW() {
    KV_ROUTINE("DTAARTNEU:REFWINDOW");
    // Taken from the edit and not from the server, so the names follow what the form shows, even
    // if it is not stored yet.
    const std::string code = edit_text("ART");
    std::string name, scientific, category;
    if (ofsart_ && !ALLTRIM(code).empty()) {
        // A list opened for this one lookup and closed again below, apart from the form's
        // registry.
        auto list = std::make_shared<DBARTREF>();
        if (list->INIT(Usual(ofsart_->FILENAME() + ofsart_->EXTENSION()))) {
            list->AUTOCLOSE(false);
            // An exact seek: a code that is only similar gives no names.
            if (list->SEEK(Usual(code), Usual(false)) && list->FOUND()) {
                name = RTRIM(list->ART().str());
                // Both parts are trimmed before joining, so padded "Parus" and "major" give "Parus
                // major".
                scientific = RTRIM(list->GATTUNG().str()) + " " + RTRIM(list->SPECIES().str());
                category = RTRIM(list->RL_KR().str());
            }
            list->CLOSE();
        }
    }
    // A blank or unknown code shows no species: nothing of the record before stays.
    set_edit_text("SLEARTBEZ", name);
    set_edit_text("SLEWISS", scientific);
    set_edit_text("SLERL", category);
    // REFNR is read for group "V" alone; a number other than 0 means the record has a nest card,
    // and the button comes on.
    bool nest = false;
    if (cartgruppe_ == "V")
        if (auto server = melvos()) nest = server->FIELDGET(Usual("REFNR")).num() != 0;
    enable_button("PSHBRUTVOGEL", nest);
    return *this;
}

DTAARTNEU& DTAARTNEU::STATUSMELDUNG(long code) {
    put_order_status(shell(), code, false);
    return *this;
}

// Saves the table view's present columns as the [PunktTab] layout. View, grid and columns are
// reached by name, and if one of them is missing the stored layout stays untouched.
DTAARTNEU& DTAARTNEU::TBROWSEINI() {
    KV_ROUTINE("DTAARTNEU:TBROWSEINI");
    const Usual view = shell_value(shell(), "OARTBROW");
    if (!view.is_object() || !view.object() || !has_access(*view.object(), "OTBROWSE")) return *this;
    const Usual grid = ivar_get(*view.object(), "OTBROWSE");
    if (!grid.is_object() || !grid.object() || !has_access(*grid.object(), "ACOL")) return *this;
    const Usual columns = ivar_get(*grid.object(), "ACOL");
    if (!columns.is_array() || !columns.array()) return *this;
    std::string fields, captions;
    std::vector<long> widths;
    for (const Usual& c : *columns.array()) {
        // A skipped entry adds nothing to fields, captions or widths, so the three stay equal in
        // length.
        if (!c.is_object() || !c.object()) continue;
        Object& col = *c.object();
        const Usual sym = ivar_get(col, "NAMESYM");
        // Each name is added with a comma before it, and rest() cuts the first one off:
        // ",ART,DATUM" becomes "ART,DATUM".
        fields += "," + ivar_get(col, "FIELDNAME").str();
        captions += "," + (sym.is_symbol() ? sym.symbol().name() : sym.str());
        widths.push_back(static_cast<long>(ivar_get(col, "CHARCOUNT").integer()));
    }
    auto tab = GETGLOBAL("OTAB").as<INIFILE>();
    if (!tab) return *this;
    auto rest = [](const std::string& s) { return s.empty() ? s : s.substr(1); };
    write_grid_layout_keys(this, *tab, "PunktTab", rest(fields), rest(captions), widths);
    return *this;
}

// ---------------------------------------------------------------- closing

bool DTAARTNEU::QUERYCLOSE(EVENT&) {
    KV_ROUTINE("DTAARTNEU:QUERYCLOSE");
    // Ending the other windows below can release references to this form, so it is held until the
    // method returns.
    auto keep = weak_from_this().lock();
    // A new record or a change is not left half done: saved, abandoned, or the form stays.
    if (!settle_pending_change()) return false;
    // Set only once the pending change is settled; a refused close leaves the form, its menus and
    // its servers as they were.
    abbruch_ = true;
    ObjectPtr s = shell();
    auto* sh = dynamic_cast<WINDOW*>(s.get());
    if (auto menu = sh ? sh->MENU() : nullptr) {
        // Disabling comes first, so an item that is also in one of the two lists below ends up
        // enabled.
        MENUENABLEALL(menu, Usual(false), Usual(shell_list(s, "ASHELLMENU")));
        MENUENABLEALL(menu, Usual(true), Usual(amenuoptions_));
        MENUENABLEALL(menu, Usual(true), Usual(shell_list(s, "AKARTENMENU")));
    }
    STATUSMELDUNG(9);
    const Usual view = shell_value(s, "OARTBROW");
    if (view.is_object() && view.object() && kv::is_instance_of(*view.object(), "DTAARTBROWSE"))
        try_send(*view.object(), "ENDWINDOW", {});
    if (cartgruppe_ == "V")
        if (ObjectPtr card = nest_card()) {
            // Goes before ENDWINDOW, so the flag is already true when the card handles the
            // message.
            if (has_assign(*card, "LCLOSE")) ivar_put(*card, "LCLOSE", Usual(true));
            try_send(*card, "ENDWINDOW", {});
        }
    // Asks the shell for OARTBROW again, so the layout is written only if the shell still holds
    // the view at this point.
    TBROWSEINI();
    // Must come before the index files are removed, since Windows does not normally delete a file
    // that is still open.
    CLOSEALLSERVER();
    if (shell_value(s, "LINDLOESCH").logic()) {
        const std::string datadir = GETGLOBAL("DATENPATH").str();
        const std::filesystem::path index = resolve_native(data_dir_native(datadir) / "INDEX");
        std::error_code ec;
        auto remove = [&](const std::string& file) {
            // The names are kept in code page 1252 and are converted before a path is made from
            // them, or umlauts would point to another file. The error code form of exists() keeps
            // a failed test from throwing.
            const std::filesystem::path p = resolve_native(index / std::filesystem::path(cp1252_to_utf8(file)));
            if (std::filesystem::exists(p, ec)) xbase::delete_file(p);
        };
        // For ABCDEFAV.DBF this removes ABCDEFAV.CDX, and for group "V" the next line also removes
        // ABCDEFNK.CDX.
        remove(path_stem(melvosdatei_) + ".CDX");
        if (cartgruppe_ == "V") remove(path_stem(melvosdatei_).substr(0, 6) + "NK.CDX");
    }
    if (s) try_send(*s, "DISABLETOOLBARCONTROLS", {});
    // The same name serves for reading the dialog from the shell and for clearing it afterwards.
    auto close_map = [&](const char* access, const char* cls) {
        const Usual m = shell_value(s, access);
        // Without a shell the value is nil and the block leaves here, so *s below is reached only
        // with a shell.
        if (!m.is_object() || !m.object() || !kv::is_instance_of(*m.object(), cls)) return;
        // Its own reference keeps the dialog alive after the shell has let it go, until ENDDIALOG
        // has been sent.
        ObjectPtr dlg = m.object();
        try_send(*s, "UNREGISTERCHILD", {Usual(dlg)});
        try_send(*dlg, "ENDDIALOG", {});
        // Cleared last, so the shell does not go on pointing to a dialog that has ended.
        if (has_assign(*s, access)) ivar_put(*s, access, Usual());
    };
    close_map("OKARTEN", "DLGDBCAD");
    close_map("OKARTENRECHTECK", "DLGDBCKOM");
    return true;
}

void DTAARTNEU::DESTROY() { DTAARTNEU_FM::DESTROY(); }

} // namespace kv
