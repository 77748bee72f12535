#pragma once
// The entry form of an open file set: DTAARTNEU_FM lays out the controls
// (template "DTAARTNEU_FM"), DTAARTNEU owns the set's table servers through
// its own server registry, follows the find-record server, runs the record
// life (new, change, save with or without carry-over, delete) and gives the
// shell its menu back when it closes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/entryfiles.h"
#include "data/tables/serverregistry.h"
#include "forms/dtawindow.h"
#include "platform/gui/control.h"
#include "platform/gui/programend.h"
#include "platform/xbase/filespec.h"

namespace kv {

class MYDBSERVER;
class DBMELVOS;

class DTAARTNEU_FM : public DTAWINDOW {
public:
    // The designer's initialisation: the base (a child of the shell once
    // registered), every control of the template in its order, caption empty.
    DTAARTNEU_FM(ObjectPtr owner, unsigned control_id = 0);
    const char* class_name() const override { return "DTAARTNEU_FM"; }

    // A control of the form by name (null when the form has none).
    CONTROL* control(const std::string& name) const { return control_by_name(name); }
    // The form's edits in creation order (31: SLEARTBEZ ... KOMMENT, ART, SLEWISS, SLERL, SPERR, LIT).
    const std::vector<CONTROL*>& edits() const { return edits_; }

protected:
    std::vector<ControlPtr> all_;
    std::vector<CONTROL*> edits_;
};

class DTAARTNEU : public DTAARTNEU_FM, public EntryFiles, public DiscardsPendingChange {
public:
    DTAARTNEU(ObjectPtr owner, unsigned control_id = 0);
    const char* class_name() const override { return "DTAARTNEU"; }

    // Opening steps 2 to 25 (step 1 is the construction and the registration with the shell).
    DTAARTNEU& INIT(const Usual& file_spec, const std::string& group);

    // ---- accessors (EntryFiles and by name)
    std::string MELVOSDATEI() const override { return melvosdatei_; }
    std::string NESTDATEI() const override { return nestdatei_; }
    std::shared_ptr<kv::FILESPEC> OFSART() const override { return ofsart_; }
    const std::string& FILE() const { return melvosdatei_; }
    const std::string& ADRESSDATEI() const { return adressdatei_; }
    const std::string& LITERADATEI() const { return literadatei_; }
    const ArrayPtr& ADTAMENU() const { return adtamenu_; }
    const ArrayPtr& AMENUOPTIONS() const { return amenuoptions_; }
    ObjectPtr ADRSERVER() const { return adrserver_; }
    ObjectPtr LITERASERVER() const { return literaserver_; }
    const std::string& CARTGRUPPE() const { return cartgruppe_; }
    bool ABBRUCH() const { return abbruch_; }
    void ABBRUCH(bool on) { abbruch_ = on; }
    bool ARROWDOWN() const { return arrowdown_; }
    void ARROWDOWN(bool on) { arrowdown_ = on; }
    bool LFOCUS() const { return lfocus_; }
    void LFOCUS(bool on) { lfocus_ = on; }
    ObjectPtr OLDCONTROL() const { return oldcontrol_.lock(); }
    const ArrayPtr& INDEXARRAY() const { return indexarray_; }
    long INDEXNO() const { return indexno_; }
    void INDEXNO(long n) { indexno_ = n; }
    bool read_mode() const { return lreadmode_; }
    bool edit_mode() const { return leditmode_; }
    const Array& carry_over_flags() const { return afelder_; }
    // The edit list by name (Array of the edits in creation order).
    Array CONTROLS() const;

    // ---- server registry
    ArrayPtr DWSERVER() const { return registry_.open_list(); }
    void DWSERVER(const Array& rows) { registry_.definitions(rows); }
    DTAARTNEU& OPENSERVER();
    DTAARTNEU& SETUPSERVER();
    DTAARTNEU& REGISTERSERVER(Symbol alias, const ObjectPtr& server);
    ObjectPtr GETSERVER(Symbol alias) const { return registry_.GETSERVER(alias); }
    DTAARTNEU& UNREGISTERSERVER(Symbol alias);
    DTAARTNEU& CLOSESERVER(Symbol alias) { return UNREGISTERSERVER(alias); }
    DTAARTNEU& CLOSEALLSERVER();
    bool index_new() const { return registry_.indexes_needed(); }
    // The registry rows of a group: six for "V", five otherwise; the map
    // sheets only when the shell's map-set table exists.
    Array server_rows() const;

    // ---- following the server, closing
    Usual NOTIFY(long code, const Usual& description) override;
    bool QUERYCLOSE(EVENT& e) override;
    void DESTROY() override;
    // An edit open in a cell of the table view is stored first (or kept with
    // its box); then a new record or a change pending: the save question (see settle_change).
    bool settle_pending_change() override;
    void discard_pending_change() override;

    // ---- record life
    DTAARTNEU& PSHNEU();
    DTAARTNEU& PSHAENDERN();
    DTAARTNEU& PSHSPEICHERN();
    DTAARTNEU& SPEICHUEBERNAHME();
    DTAARTNEU& SPEICHOHNEUEBER();
    DTAARTNEU& PSHLOESCHEN();
    DTAARTNEU& PSHENDE();
    DTAARTNEU& SETBUTTON(bool read_buttons);
    DTAARTNEU& SETREADWRITE();
    DTAARTNEU& SETREADONLY();

    // ---- commands, menus, views and focus dispatch
    void EDITFOCUSCHANGE(CONTROLEVENT& e) override;
    void MENUCOMMAND(MENUCOMMANDEVENT& e) override;
    void LISTBOXSELECT(CONTROLEVENT& e) override;
    void HELPREQUEST(HELPREQUESTEVENT& e) override;
    void VIEWTABLE() override;
    void VIEWFORM() override;
    DTAARTNEU& PSHKARTEN();
    DTAARTNEU& PSHBRUTVOGEL();
    // The process-wide guard of the focus dispatch (TRUE while a check runs).
    static bool dispatch_guard();

    // ---- field checks (the argument TRUE always opens the picker)
    bool ANZSPEZCHECK(bool force);
    bool VERHCHECK(bool force);
    bool KREISCHECK(bool force);
    bool SCHUCHECK(bool force);
    bool BIOCHECK(bool force);
    bool NACHWCHECK(bool force);
    bool QUELLCHECK(bool force);
    bool SPERRCHECK(bool force);
    // The species field against the group's species list, and the tolerance code.
    bool ARTCHECK(bool force);
    bool TOLCHECK(bool force);
    // The date text checked and normalised; FALSE (message in the shell's status bar) on an error.
    bool DATUMVALID();

    // ---- place and municipality lookups
    // The place presets: a preset chosen (or found) fills the ten place fields.
    bool ORTREF(bool force = true);
    // Stores the ten place fields as a preset (overwriting one of the same place after a question).
    DTAARTNEU& ORTREFSPEICHERN();
    // A municipality's name into the place name; its point kept for the "...." button.
    bool GEMEINREF(bool force = true);
    // The capture map at the point of the municipality taken last.
    DTAARTNEU& PSHGEMEINDE();
    // The municipality point kept by the form (easting, northing).
    std::pair<long, long> municipality_point() const { return {gem_r_, gem_h_}; }

    // ---- observer and literature checks
    bool ADRCHECK(bool force);
    bool BEOBCHECK(bool show, const std::string& field = {});
    bool LITCHECK(bool force);
    bool LITCHECK2(bool force);
    bool LITERATURCHECK(bool show, const std::string& field = {});

    // ---- display
    DTAARTNEU& REFWINDOW();
    DTAARTNEU& STATUSMELDUNG(long code);
    DTAARTNEU& TBROWSEINI();
    DTAARTNEU& REFADRCOPY(const std::string& stem);

    // The shell (owner) and the find-record server.
    ObjectPtr shell() const { return OWNER(); }
    std::shared_ptr<MYDBSERVER> melvos() const;
    std::shared_ptr<MYDBSERVER> nest_server() const;

protected:
    void show_record_number();
    void show_status();
    // The shell menu restricted to a list of names (every other item disabled).
    void restrict_shell_menu(const ArrayPtr& names);
    // Ends the shell's map dialog of the access when it is one of the class, and clears the access.
    void end_shell_map(const char* access, const char* cls);
    // Item 14968's caption and description.
    void label_change_item(bool editing);
    // The bird set's cards that no find carries (a deletion or a save cut
    // off between its two writes) deleted, and said in one box.
    void drop_loose_cards();
    // Commit with reuse on a server; FALSE when the commit failed.
    bool commit_with_reuse(MYDBSERVER& s);
    // The nest card and its find stored as one: the card's write is held
    // until the find's is done, and taken back when either fails.
    bool commit_card_and_find(MYDBSERVER& nest, MYDBSERVER& find);
    // Saving steps 2 and 3: the bird set's nest card (numbered when new) and
    // the find record, each committed with reuse; FALSE when a commit failed.
    bool save_record();
    // FALSE, with the species check's message and the focus on the species
    // field, for a find that names no species.
    bool species_given();
    // Focus to SATZNUM, with the field check of the edit left done.
    void leave_edit_for_save();
    // The focus on the first field that takes typing, in read mode on "&Neu".
    void focus_first_field();
    void enable_button(const char* name, bool on);
    void set_edit_text(const char* name, const std::string& text);
    std::string edit_text(const char* name) const;
    // A check's result into an edit: its value, and the field of the record being edited.
    void put_edit_value(const char* name, const std::string& value);
    void put_edit_value(const char* name, const Usual& value);
    // The code-list check of one member (by its check's name).
    bool code_list_check(const char* check, bool force);
    ObjectPtr nest_card() const;
    // The reference number in the nest card's text; 0 shows none (a new card's number is drawn when it is saved).
    void show_card_number(const ObjectPtr& card, long refnr);
    // The nest card read-only on the current find's card (the empty place
    // after the last card when the find has none); show: the card comes up.
    void show_find_card(const ObjectPtr& card, bool show);
    // Once an entry ends or the next find starts, a card on screen shows that
    // find's card, read-only: typing beside a find never reaches another's card.
    void card_follows_find();
    // A member of the shell read by name (NIL when it has none).
    Usual shell_access(std::string_view name) const;

    std::string cartgruppe_;
    bool abbruch_ = false;
    bool lreadmode_ = true;
    bool leditmode_ = false;
    ArrayPtr amenuoptions_ = std::make_shared<Array>();
    std::weak_ptr<Object> oldcontrol_;
    bool arrowdown_ = false;
    // The field that got the focus last, with its text then: a field left by
    // an arrow key or a click keeps its text unchecked only while unchanged.
    std::weak_ptr<Object> focus_field_;
    std::string focus_text_;
    ArrayPtr aeditmenu_ = std::make_shared<Array>();
    Array abuttons_;
    ArrayPtr akontextitems_ = std::make_shared<Array>();
    ArrayPtr aortitems_ = std::make_shared<Array>();
    ArrayPtr aadritems_ = std::make_shared<Array>();
    ArrayPtr alititems_ = std::make_shared<Array>();
    Array afelder_;
    ArrayPtr adtamenu_ = std::make_shared<Array>();
    ServerRegistry registry_{ServerRegistry::Variant::EntryForm};
    std::string melvosdatei_, nestdatei_, adressdatei_, literadatei_;
    std::shared_ptr<kv::FILESPEC> ofsart_;
    bool lfocus_ = true;
    ObjectPtr adrserver_, literaserver_;
    long indexno_ = 0;
    ArrayPtr indexarray_ = std::make_shared<Array>();
    long gem_r_ = 0, gem_h_ = 0;
    // The nest card was locked for changing during this entry.
    bool nest_changing_ = false;
    // A field check run by the focus dispatch answered FALSE (the field needs the user).
    bool check_failed_ = false;
    // The date typed in this entry was refused by its check and not put right since.
    bool date_refused_ = false;
};

// Makes DTAARTNEU creatable by name ({owner, control id, server, file spec,
// group}) with its members and accessors reachable by name (once).
void register_entry_form_classes();
// The field checks by name (called by the focus dispatch and the F2 key).
void register_entry_check_methods();
// The place, observer and literature lookups by name.
void register_entry_lookup_methods();

// The 23 shell commands the form gives back when it closes.
Array entry_form_menu_options();

} // namespace kv
