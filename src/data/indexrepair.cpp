#include "data/indexrepair.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/commanderrors.h"
#include "core/dlgfeedback.h"
#include "data/dbshellserver.h"
#include "data/mydbserver.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/order.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

const std::string& caption() {
    static const std::string c = "Indexdatei beschädigt"_cp;
    return c;
}

std::vector<std::weak_ptr<DBSHELLSERVER>>& waiting() {
    static std::vector<std::weak_ptr<DBSHELLSERVER>> w;
    return w;
}
bool g_armed = false;
bool g_running = false;
fs::path g_rebuilding;

void arm(int ms);

void run_waiting() {
    g_armed = false;
    // Nothing is rearranged under an operation that waits in its middle.
    if (g_running || callouts_running() > 0) {
        arm(100);
        return;
    }
    g_running = true;
    struct Done {
        ~Done() { g_running = false; }
    } done;
    std::vector<std::weak_ptr<DBSHELLSERVER>> list;
    list.swap(waiting());
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto s = list[i].lock();
        if (!s || !s->USED() || s->damaged_indexes().empty()) continue;
        bool mended = true;
        gui::event_guard([&] { mended = s->mend_damaged_indexes(); });
        if (!mended) waiting().push_back(list[i]);
    }
    // A server with a pending change is looked at again a little later.
    if (!waiting().empty()) arm(250);
}

void arm(int ms) {
    if (g_armed || !QCoreApplication::instance()) return;
    g_armed = true;
    QTimer::singleShot(ms, QCoreApplication::instance(), [] { gui::event_guard([] { run_waiting(); }); });
}

struct Row {
    std::string caption, file, tag, key;
    bool unique = false;
};

// The order rows that name the file: CDX rows {caption, file, tag, key,
// block, unique}, NTX rows {caption, file, key, block, unique}.
std::vector<Row> rows_of(DBSHELLSERVER& s, const fs::path& file) {
    std::vector<Row> out;
    const long n = static_cast<long>(s.INDEXARRAY().size());
    for (long r = 1; r <= n; ++r) {
        const std::string name = s.row_item(r, 2).str();
        if (name.empty() || !same_index_file(resolve_path(name), file)) continue;
        Row row{s.row_item(r, 1).str(), name, {}, {}, false};
        if (s.ISCDX()) {
            row.tag = s.row_item(r, 3).str();
            row.key = s.row_item(r, 4).str();
            row.unique = s.row_item(r, 6).logic();
        } else {
            row.key = s.row_item(r, 3).str();
            row.unique = s.row_item(r, 5).logic();
        }
        out.push_back(std::move(row));
    }
    return out;
}

// The build on a handle of its own: the servers' tables are neither moved
// nor written. Failures are raised (the caller's guard says them).
bool build_rows(DBSHELLSERVER& s, const std::vector<Row>& rows, DLGFEEDBACK& dlg) {
    xbase::DbfTable table;
    xbase::OpenOptions opt;
    opt.shared = true;
    opt.driver = s.RDDNAME();
    if (!table.open(s.table().path(), opt)) return false;
    xbase::OrderList orders(table);
    const std::string display = s.FILESPEC() ? s.FILESPEC()->FILENAME() : std::string();
    auto counter = std::make_shared<long>(0);
    const CodeBlock progress = [&dlg, counter](const Array&) {
        dlg.UPDATEBAR(static_cast<double>(++*counter));
        return Usual(true);
    };
    auto condition = [&] {
        xbase::OrderCondition c;
        c.eval_block = progress;
        c.every = 10;   // as the other builds under this dialog
        return c;
    };
    const CalloutScope progress_runs;
    if (s.ISCDX()) {
        std::vector<xbase::OrderRequest> reqs;
        for (const Row& r : rows) {
            dlg.UPDATETEXT("Datei " + display + ", Index " + r.caption);
            reqs.push_back({r.tag, r.key, r.unique, condition()});
        }
        return orders.create_orders(rows.front().file, std::move(reqs));
    }
    for (const Row& r : rows) {
        dlg.UPDATETEXT("Datei " + display + ", Index " + r.caption);
        orders.set_condition(condition());
        if (!orders.create_index(r.file, r.key, r.unique)) return false;
    }
    return true;
}

bool holds_given_up(xbase::OrderList& orders, const fs::path& file) {
    const auto given = orders.given_up_files();
    return std::any_of(given.begin(), given.end(), [&](const fs::path& g) { return same_index_file(g, file); });
}

} // namespace

bool same_index_file(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

const fs::path& index_file_being_rebuilt() { return g_rebuilding; }

bool change_pending(DBSHELLSERVER& s) {
    if (!s.USED()) return false;
    if (s.table().dirty()) return true;
    if (auto* m = dynamic_cast<MYDBSERVER*>(&s)) {
        if (m->ISPENDINGAPPEND()) return true;
        // A record held for editing (the lock is taken when a change begins).
        if (!m->EOF_() && m->RECNO() > 0 && s.table().record_locked(static_cast<uint32_t>(m->RECNO()))) return true;
    }
    return false;
}

void mend_later(DBSHELLSERVER& server) {
    auto self = std::dynamic_pointer_cast<DBSHELLSERVER>(server.weak_from_this().lock());
    if (!self) return;
    auto& w = waiting();
    const bool listed = std::any_of(w.begin(), w.end(), [&](const auto& x) { return x.lock() == self; });
    if (!listed) w.push_back(self);
    arm(0);
}

void mend_at_opening(DBSHELLSERVER& server) {
    if (!g_running && callouts_running() == 0 && server.mend_damaged_indexes()) return;
    mend_later(server);
}

bool rebuild_index_file(DBSHELLSERVER& s, const fs::path& file) {
    const std::vector<Row> rows = rows_of(s, file);
    if (rows.empty() || !s.USED()) return false;
    const fs::path before = g_rebuilding;
    g_rebuilding = file;
    struct Restore {
        const fs::path& was;
        ~Restore() { g_rebuilding = was; }
    } restore{before};
    const std::string name = file.filename().string();

    // Every server of the program lets go of the file (its orders leave, the table stays where it stands).
    for (DBSERVER* other : DBSERVER::open_servers()) other->orders().detach_index(file);
    std::error_code ec;
    long os = 0;
    if (fs::exists(file, ec) && !xbase::delete_file(file, &os)) {
        // Held by another program (or this one's report): built at a later opening.
        message_box(nullptr, caption(),
                    "Die Indexdatei " + name + " kann jetzt nicht neu erstellt werden:\r\n" + oscode_text(os) +
                        "\r\nDie Tabelle wird ohne diesen Index weiter benutzt.",
                    MB_OK | MB_ICONSTOP);
        return false;
    }
    bool built = false;
    {
        CommandErrors guard(nullptr, caption());
        auto dlg = std::make_shared<DLGFEEDBACK>(nullptr);
        dlg->CAPTION("Erzeuge fehlende Indexe...");
        dlg->CANCEL(false);
        dlg->COUNT(static_cast<double>(s.LASTREC()) * static_cast<double>(rows.size()));
        dlg->SHOW(SHOWCENTERED);
        try {
            built = build_rows(s, rows, *dlg) && !guard.failed();
        } catch (...) {
            dlg->ENDDIALOG();
            xbase::delete_file(file);
            throw;
        }
        dlg->ENDDIALOG();
        // Half made is not left: the next opening builds a missing file.
        if (!built && fs::exists(file, ec)) xbase::delete_file(file);
    }
    for (DBSERVER* other : DBSERVER::open_servers()) {
        xbase::OrderList& orders = other->orders();
        if (!orders.reattach_index(file)) continue;
        // Not even the new file will do: the server goes on without its orders.
        if (holds_given_up(orders, file)) orders.detach_index(file);
    }
    return built;
}

// ---- the server's side

bool DBSHELLSERVER::own_index_file(const fs::path& file) const {
    for (long r = 1; r <= static_cast<long>(indexarray_.size()); ++r) {
        const std::string name = row_item(r, 2).str();
        if (!name.empty() && same_index_file(resolve_path(name), file)) return true;
    }
    return false;
}

void DBSHELLSERVER::note_damage(const fs::path& file, const std::string& text, bool at_check) {
    for (const DamagedIndex& d : damaged_)
        if (same_index_file(d.file, file)) return;
    // The record the table stood on before the operation that met it.
    damaged_.push_back({file, text, opening_ ? 0 : RECNO(), at_check});
    if (!opening_) mend_later(*this);
}

xbase::DamageAction DBSHELLSERVER::index_damage(const fs::path& file, const std::string& text) {
    // Only the rows' own files are built here; the one being built right now is not built again.
    if (!own_index_file(file)) return xbase::DamageAction::Raise;
    if (!index_file_being_rebuilt().empty() && same_index_file(index_file_being_rebuilt(), file))
        return xbase::DamageAction::RebuildSilently;
    if (!opening_ && (!QCoreApplication::instance() || !weak_from_this().lock())) return xbase::DamageAction::Raise;
    note_damage(file, text, false);
    // At opening the box comes before the build; while working the
    // operation that met it ends first (its handler keeps quiet, a command's guard ends the command).
    return opening_ ? xbase::DamageAction::RebuildSilently : xbase::DamageAction::Rebuild;
}

bool DBSHELLSERVER::mend_damaged_indexes() {
    if (damaged_.empty()) return true;
    if (!USED()) {
        damaged_.clear();
        return true;
    }
    if (change_pending(*this)) return false;
    std::vector<DamagedIndex> todo;
    todo.swap(damaged_);
    long back = 0;
    for (const DamagedIndex& d : todo) {
        if (back == 0) back = d.recno;
        // Another server may have built it anew meanwhile and given it back to this one.
        if (!d.at_check && !holds_given_up(orders(), d.file)) continue;
        message_box(nullptr, caption(), d.text + ".\r\nDie Indexdatei wird neu erstellt.", MB_OK | MB_ICONEXCLAMATION);
        rebuild_index_file(*this, d.file);
    }
    INDEXCHECK();
    INDEXOPEN();
    if (back > 0) {
        // The move that met the damage did not happen: the table goes back where it stood.
        if (EOF_()) GOTO(back);
        NOTIFY(NOTIFYFILECHANGE);
    }
    return true;
}

} // namespace kv
