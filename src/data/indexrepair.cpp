#include "data/indexrepair.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "core/commanderrors.h"
#include "core/dlgfeedback.h"
#include "platform/gui/eventloop.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/order.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

const std::string& caption() {
    static const std::string c = "Indexdatei beschädigt"_cp;
    return c;
}

struct Waiting {
    std::weak_ptr<Object> owner;
    std::function<bool()> mend;
};
std::vector<Waiting>& waiting() {
    static std::vector<Waiting> w;
    return w;
}
bool g_armed = false;
bool g_running = false;
fs::path g_rebuilding;

void arm(int ms);

void run_waiting() {
    g_armed = false;
    if (!mending_possible_now()) {
        arm(100);
        return;
    }
    g_running = true;
    struct Done {
        ~Done() { g_running = false; }
    } done;
    std::vector<Waiting> list;
    list.swap(waiting());
    for (Waiting& w : list) {
        if (w.owner.expired()) continue;
        bool mended = true;
        gui::event_guard([&] { mended = w.mend(); });
        if (!mended) waiting().push_back(std::move(w));
    }
    // One with a pending change is asked again a little later.
    if (!waiting().empty()) arm(250);
}

void arm(int ms) {
    if (g_armed || !QCoreApplication::instance()) return;
    g_armed = true;
    QTimer::singleShot(ms, QCoreApplication::instance(), [] { gui::event_guard([] { run_waiting(); }); });
}

// The build on a handle of its own: the servers' tables are neither moved
// nor written. Failures are raised (the caller's guard says them).
bool build_rows(const IndexTable& what, const std::vector<IndexRow>& rows, DLGFEEDBACK& dlg) {
    xbase::DbfTable table;
    xbase::OpenOptions opt;
    opt.shared = true;
    opt.driver = what.driver;
    if (!table.open(what.table, opt)) return false;
    xbase::OrderList orders(table);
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
    if (what.cdx) {
        std::vector<xbase::OrderRequest> reqs;
        for (const IndexRow& r : rows) {
            dlg.UPDATETEXT("Datei " + what.display + ", Index " + r.caption);
            reqs.push_back({r.tag, r.key, r.unique, condition()});
        }
        return orders.create_orders(rows.front().file, std::move(reqs));
    }
    for (const IndexRow& r : rows) {
        dlg.UPDATETEXT("Datei " + what.display + ", Index " + r.caption);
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

bool mending_possible_now() {
    // While the program ends nothing is built: its boxes no longer open.
    return !g_running && g_rebuilding.empty() && callouts_running() == 0 && !gui::quitting();
}

void mend_later(const std::weak_ptr<Object>& owner, std::function<bool()> mend) {
    auto& w = waiting();
    const auto self = owner.lock();
    if (!self) return;
    const bool listed = std::any_of(w.begin(), w.end(), [&](const Waiting& x) { return x.owner.lock() == self; });
    if (!listed) w.push_back({owner, std::move(mend)});
    arm(0);
}

bool rebuild_index_file(const IndexTable& what, const std::vector<IndexRow>& rows, const fs::path& file) {
    if (rows.empty()) return false;
    g_rebuilding = file;
    struct Restore {
        ~Restore() { g_rebuilding.clear(); }
    } restore;
    const std::string name = file.filename().string();

    // Every server of the program lets go of the file (its orders leave, the table stays where it stands).
    for (DBSERVER* other : DBSERVER::open_servers()) other->orders().detach_index(file);
    std::error_code ec;
    long os = 0;
    if (fs::exists(file, ec) && !xbase::delete_file(file, &os)) {
        // Held by another program, or by this one's report.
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
        dlg->COUNT(static_cast<double>(what.records) * static_cast<double>(rows.size()));
        dlg->SHOW(SHOWCENTERED);
        try {
            built = build_rows(what, rows, *dlg) && !guard.failed();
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

} // namespace kv
