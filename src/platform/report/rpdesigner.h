#pragma once
// RPDESIGNER: the report engine's designer, a structured editor of one
// report definition in a child window of its owner. It offers exactly the
// tables of the data-source list it was made with (rows {full path, alias,
// driver, flag}), shows the report's page, sources, relations, sort keys,
// groups, bands and objects as an indented list with the chosen element's
// properties, and
// saves the definition as a report file once every expression has been
// read by the report layer again. STANDARDREPORTWIZARD builds a columnar
// list report over one table of such a list and opens it in a designer.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/datawindow.h"
#include "platform/report/reportfile.h"

namespace kv {

class RPDESIGNER : public DATAWINDOW {
public:
    RPDESIGNER(ObjectPtr owner, const Array& sources);
    const char* class_name() const override { return "RPDESIGNER"; }

    // A new, empty report.
    void NEWRPT();
    // Loads a report file; a file that is no report of this format gives a
    // box naming the file and leaves the report not valid.
    bool LOADRPT(const std::string& path);
    // Takes a definition built elsewhere (the wizard's).
    void use_definition(report::Definition d);
    bool ISVALID() const { return valid_; }
    void SETVARIABLEVALUE(const std::string& name, const Usual& value);
    // The first data-source alias of the report, "Abbruch" without one.
    std::string DATEINAME() const;
    // Closes the designer window.
    void ENDWINDOW();

    // The offered aliases, in list order.
    std::vector<std::string> offered_aliases() const;
    const report::Definition& definition() const { return def_; }
    const std::string& file() const { return file_; }
    // Writes the file when every expression reads back; false (with a box) otherwise.
    bool save_to(const std::string& path);

    // The buttons.
    void PSHQUELLE();
    void PSHFELD();
    void PSHTEXT();
    void PSHBAND();
    void PSHGRUPPE();
    void PSHSORTIERUNG();
    void PSHVERKNUEPFUNG();
    void PSHSUMME();
    void PSHLINIE();
    void PSHRAHMEN();
    void PSHSEITE();
    void PSHLOESCHEN();
    void PSHHOCH();
    void PSHRUNTER();
    void PSHUEBERNEHMEN();
    void PSHVORSCHAU();
    void PSHSPEICHERN();
    void PSHSPEICHERNUNTER();

    void BUTTONCLICK(CONTROLEVENT& e) override;
    void LISTBOXSELECT(CONTROLEVENT& e) override;

    // One line of the structure list: what it stands for.
    struct Element {
        enum Kind { Page, Source, Relation, Sort, Group, Band, Object } kind;
        std::size_t index = 0;       // source, relation, sort key, group; object within its band
        report::Band* band = nullptr;  // bands and objects
    };
    // Chooses a line of the structure list by number (from 1); 0: none.
    void select_element(long no);

private:
    struct SourceRow {
        std::string path, alias;
    };
    void refresh(long select = 0);
    std::optional<Element> current() const;
    report::Band* current_band() const;
    std::string text_of(const char* name) const;
    void set_text(const char* name, const std::string& text);
    void show_properties();
    void show_page();
    // Puts a new object into the chosen band (else the detail band) and shows it.
    void add_object(report::ReportObject o);
    // A size in mm from an edit; an empty edit leaves target as it is.
    bool read_mm(const char* edit, double& target);
    // Moves the chosen element one place up or down among its kind.
    void move_current(bool up);
    xbase::KeyExprPtr parse(const std::string& text);
    void refuse(const std::string& text);

    std::vector<SourceRow> offered_;
    std::vector<std::shared_ptr<CONTROL>> controls_;
    std::vector<Element> elements_;
    report::Definition def_;
    std::string file_;
    bool valid_ = false;
};

// The wizard over the list's tables: table, fields in the order chosen, an
// optional sort and group field. "Fertig" gives a designer with a columnar
// list report bound to the table under its alias; "Abbrechen" gives none.
ObjectPtr STANDARDREPORTWIZARD(ObjectPtr owner, const Array& sources);
// The wizard's report for a table and its choices, apart from the dialog:
// the heading "Ueberschrift" and the table above the column headings on
// page 1, "Seite N von M" in the page footer; the sort field by the key the
// application gives for it (a text that holds a date by its date).
report::Definition wizard_report(const std::string& alias, const std::string& path,
                                 const std::vector<std::string>& fields, const std::string& sort_field,
                                 const std::string& group_field);

// The key expression the wizard sorts a field by; "" for the field itself.
using WizardSortKey = std::function<std::string(const std::string& field)>;
void set_wizard_sort_key(WizardSortKey key);

// Makes RPDESIGNER known by name.
void register_designer_classes();

} // namespace kv
