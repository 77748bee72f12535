/*
 * Builds the modal result browse from a template held in code, shows a table in its grid and
 * erases the files of a result set. The base constructor creates the controls, then the derived
 * one hides the buttons that do not suit the owner. The table arrives afterwards through
 * use_server; when the dialog is created by class name for an owner other than the complex search,
 * the factory opens the table and makes that call itself. The server kept there is closed again by
 * PSHLOESCHEN before delete_result_set removes the files.
 */
#include "search/dlgsergebnis.h"

#include <QWidget>
#include <mutex>

#include "core/globals.h"
#include "grid/basetbrowse.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "search/tbrowseread.h"

namespace kv {

namespace {

// An argument that was not passed reads as an empty value, so the factory's type tests also cover
// short argument lists.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// Positions are in dialog units. PSHABBRECHEN and PBCANCEL lie on exactly the same spot (37, 216,
// 53 x 13), so one of them has to be hidden, which the derived constructor does.
const DIALOGTEMPLATE& result_template() {
    static const DIALOGTEMPLATE t{
        "dlgSErgebnis_fm",
        467,
        235,
        {
            {100, "PUSHBUTTON", "Ergebnisdatei löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 301, 216, 128, 13},
            {101, "PUSHBUTTON", "&Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 37, 216, 53, 13},
            {102, "CUSTOMCONTROL", "", "TBC1", WS_CHILD | WS_BORDER | WS_TABSTOP, 8, 4, 453, 204},
            {103, "PUSHBUTTON", "&Abbrechen", "PBCANCEL", WS_TABSTOP, 37, 216, 53, 13},
        }};
    return t;
}

// The error code overload does not throw on a file system error, and a file that does not exist
// counts as no error. A set without a memo or index file thus passes through; the outcome is not
// reported to the caller.
void erase(const std::string& path) {
    std::error_code ec;
    fs::remove(resolve_path(path), ec);
}

} // namespace

DLGSERGEBNIS_FM::DLGSERGEBNIS_FM(ObjectPtr owner) : APPDIALOGWINDOW(std::move(owner), "dlgSErgebnis_fm", true) {
    KV_ROUTINE("DLGSERGEBNIS_FM:INIT");
    register_result_browse_classes();
    PREINIT();
    HYPERLABEL(make_hyperlabel("DLGSERGEBNIS_FM", "Suchergebnis"));
    all_ = build_from_template(*this, result_template());
    for (const ControlPtr& c : all_)
        if (auto b = std::dynamic_pointer_cast<PUSHBUTTON>(c)) {
            b->set_default(false);
            b->HYPERLABEL(make_hyperlabel(b->NAMESYM().name(), b->CAPTION()));
        }
    // 102 is the id of the TBC1 entry in the template; the two must be changed together.
    grid_ = TBROWSECONTROL::from_item(*this, result_template(), 102, Usual("APP32"));
    if (grid_) {
        grid_->HYPERLABEL(make_hyperlabel("TBC1", ""));
        grid_->FREEZE_(Usual(1L));
        grid_->DISABLEFREEZE = true;
        grid_->ENABLE3D(Usual(true));
        if (CONTROL* first = control("PSHLOESCHEN"); first && grid_->HANDLE() && first->HANDLE())
            QWidget::setTabOrder(grid_->HANDLE(), first->HANDLE());
    }
    CAPTION("Suchergebnis");
    POSTINIT();
}

DLGSERGEBNIS::DLGSERGEBNIS(ObjectPtr owner, const std::string& file) : DLGSERGEBNIS_FM(owner) {
    KV_ROUTINE("DLGSERGEBNIS:INIT");
    // The base class got a copy of owner, not a moved one, so the pointer can still be tested
    // here.
    from_search_ = owner && kv::is_instance_of(*owner, "DLGKOMPLEX");
    if (from_search_) {
        if (CONTROL* c = control("PBCANCEL")) c->HIDE();
        // Set for the complex search only. With another owner file_ stays empty, and PSHLOESCHEN
        // then just ends the dialog.
        file_ = file;
        geloescht_ = false;
    } else {
        for (const char* name : {"PSHLOESCHEN", "PSHABBRECHEN"})
            if (CONTROL* c = control(name)) c->HIDE();
    }
}

void DLGSERGEBNIS::use_server(const std::shared_ptr<DBSERVER>& server, bool layout) {
    server_ = server;
    TBSERVER = Usual(ObjectPtr(server));
    if (!grid_ || !server) return;
    grid_->USE(Usual(ObjectPtr(server)));
    if (layout) {
        // Runs before apply_browse_layout, which is handed layout_.
        TBROWSEREAD();
        apply_browse_layout(*grid_, *server, layout_);
        grid_->ENABLESEARCH(Usual(true));
        grid_->CONFIGURE();
    } else if (grid_->COLCOUNT == 0) {
        // Columns are built only while the grid has none, so a further call does not add them
        // twice.
        grid_->BUILDCOLUMNS();
    }
    grid_->SHOW();
    OFOCUSCTRL = grid_;
}

void DLGSERGEBNIS::PSHLOESCHEN() {
    KV_ROUTINE("DLGSERGEBNIS:PSHLOESCHEN");
    // Holds a reference to the dialog until the method returns, so that it outlives the message
    // box and ENDDIALOG.
    auto keep = weak_from_this().lock();
    if (file_.empty()) {
        ENDDIALOG(0);
        return;
    }
    // The result table must not be open any more when it is erased.
    if (server_) server_->CLOSE();
    // The table is already closed at this point, so the dialog ends after No as well; LGELOESCHT
    // then stays false.
    if (message_box(this, "Komplexe Suche", "Ergebnisdatei wird gelöscht!"_cp, MB_YESNO | MB_ICONEXCLAMATION) ==
        BOXREPLY_YES) {
        // The group is read two owners up: from the search window to its owner, if that has
        // CARTGRU. Otherwise it stays empty, and delete_result_set leaves the nest-card files
        // alone.
        std::string group;
        if (auto* search = dynamic_cast<WINDOW*>(OWNER().get()))
            if (ObjectPtr shell = search->OWNER(); shell && has_access(*shell, "CARTGRU"))
                group = ivar_get(*shell, "CARTGRU").str();
        const Usual data = GETGLOBAL("DATENPATH");
        delete_result_set(file_, data.is_string() ? data.str() : std::string(), group);
        geloescht_ = true;
    }
    ENDDIALOG(0);
}

void DLGSERGEBNIS::PSHABBRECHEN() { ENDDIALOG(0); }
void DLGSERGEBNIS::PBCANCEL() { ENDDIALOG(0); }

void delete_result_set(const std::string& file, const std::string& data_dir, const std::string& group) {
    const std::string folder = path_folder(file);
    const std::string stem = path_stem(file);
    const std::string index_dir = data_dir + "\\INDEX\\";
    erase(file);
    erase(index_dir + stem + ".CDX");
    // Only a set name has a nest-card table of its own.
    if (group == "V" && stem.size() == 8 && UPPER(stem.substr(6)) == "AV") {
        // For group V and a file named ABCDEFAV.DBF the stem has 8 characters and ends in AV, so
        // its first six give ABCDEFNK.DBF beside the table and ABCDEFNK.CDX in the index folder.
        // The length is tested first, because substr(6) throws on a stem shorter than six.
        erase(folder + stem.substr(0, 6) + "NK.DBF");
        erase(index_dir + stem.substr(0, 6) + "NK.CDX");
    }
    // The memo of this table only, never that of another set.
    erase(folder + stem + ".FPT");
}

// Each dialog constructor calls this, so the definitions are guarded to run once per process.
void register_result_browse_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("DLGSERGEBNIS_FM", "APPDIALOGWINDOW");
        using D = DLGSERGEBNIS;
        define_class("DLGSERGEBNIS", "DLGSERGEBNIS_FM")
            .factory([](const Array& a) {
                auto d = std::make_shared<D>(arg(a, 0).is_object() ? arg(a, 0).object() : nullptr,
                                             arg(a, 1).is_string() ? arg(a, 1).str() : std::string());
                // Opened with a table by another window: the evaluation's layout.
                if (!d->LGELOESCHT() && arg(a, 1).is_string() && !(arg(a, 0).is_object() &&
                                                                  is_instance_of(*arg(a, 0).object(), "DLGKOMPLEX"))) {
                    auto server = std::make_shared<DBSERVER>(arg(a, 1), Usual(true), Usual(false), Usual("DBFCDX"));
                    // If the table cannot be opened, the dialog is still returned, with an empty
                    // grid.
                    if (server->USED()) {
                        server->GOTOP();
                        d->use_server(server, true);
                    }
                }
                return d;
            })
            .access<D>("LGELOESCHT", [](D& d, const Array&) { return Usual(d.LGELOESCHT()); })
            .access<D>("CFIELDS", [](D& d, const Array&) { return Usual(d.CFIELDS()); })
            .access<D>("CHEADER", [](D& d, const Array&) { return Usual(d.CHEADER()); })
            .access<D>("ACOUNT", [](D& d, const Array&) { return Usual(d.ACOUNT()); })
            .method<D>("TBROWSEREAD", [](D& d, const Array&) { d.TBROWSEREAD(); })
            .method<D>("PSHLOESCHEN", [](D& d, const Array&) { d.PSHLOESCHEN(); })
            .method<D>("PSHABBRECHEN", [](D& d, const Array&) { d.PSHABBRECHEN(); })
            .method<D>("PBCANCEL", [](D& d, const Array&) { d.PBCANCEL(); });
    });
}

} // namespace kv
