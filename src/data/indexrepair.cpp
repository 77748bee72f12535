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
#include "platform/runtime/paths.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/indextag.h"
#include "platform/xbase/order.h"
#include "platform/xbase/osfile.h"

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

// The build on a handle of its own, into a work file beside the damaged
// one: the servers' tables are neither moved nor written, and they keep
// their files while the feedback dialog lets the windows paint. Failures
// are raised (the caller's guard says them).
bool build_rows(const IndexTable& what, const std::vector<IndexRow>& rows, const std::string& work, DLGFEEDBACK& dlg) {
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
        return orders.create_orders(work, std::move(reqs));
    }
    // An NTX file holds one order.
    const IndexRow& r = rows.front();
    dlg.UPDATETEXT("Datei " + what.display + ", Index " + r.caption);
    orders.set_condition(condition());
    return orders.create_index(work, r.key, r.unique);
}

// The build's file errors take the default result; the first is said once
// the build is over, naming the index file where the engine named the work
// file it wrote. Every other error goes to the handler installed before:
// among them the damage a window met in the file being replaced (a grid's
// paint says it only after painting, which may be while the feedback dialog
// lets events through), for the build never reads that file.
class BuildErrors {
public:
    BuildErrors() : saved_(error_handler()), full_before_(disk_full_count()) {
        set_error_handler([this](const ErrorPtr& e) -> Usual {
            if (e && command_file_error(*e) && e->SUBCODE != xbase::kIndexRebuiltSubcode) {
                if (!first_) first_ = e;
                return Usual(false);
            }
            if (saved_) return saved_(e);
            if (e && e->CANDEFAULT) return Usual(false);
            throw UnhandledError(e);
        });
    }
    ~BuildErrors() { set_error_handler(saved_); }
    BuildErrors(const BuildErrors&) = delete;
    BuildErrors& operator=(const BuildErrors&) = delete;
    bool failed() const { return static_cast<bool>(first_); }
    void say(const fs::path& file, const std::string& work) const {
        Error e = *first_;
        const std::string name = utf8_to_cp1252(file.filename().string());
        for (std::size_t at; (at = e.DESCRIPTION.find(work)) != std::string::npos;)
            e.DESCRIPTION.replace(at, work.size(), name);
        e.FILENAME = utf8_to_cp1252(file.string());
        message_box(nullptr, caption(), command_error_text(e, disk_full_count() != full_before_), MB_OK | MB_ICONSTOP);
    }

private:
    ErrorHandler saved_;
    ErrorPtr first_;
    unsigned long full_before_;
};

} // namespace

bool same_index_file(const fs::path& a, const fs::path& b) { return xbase::same_file(a, b); }

bool lists_index_file(const std::vector<fs::path>& files, const fs::path& file) {
    return std::any_of(files.begin(), files.end(), [&](const fs::path& f) { return same_index_file(f, file); });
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
    const std::string name = utf8_to_cp1252(file.filename().string());
    // Held by another program, or by this one's report; a table held alone elsewhere.
    auto refuse = [&](const std::string& cause) {
        message_box(nullptr, caption(),
                    "Die Indexdatei " + name + " kann jetzt nicht neu erstellt werden" + cause +
                        ".\r\nDie Tabelle wird ohne diesen Index weiter benutzt.",
                    MB_OK | MB_ICONSTOP);
    };
    const std::string work = path_folder(rows.front().file) + "~kv" + path_file(rows.front().file);
    const fs::path work_path = resolve_path(work);
    std::error_code ec;
    auto drop_work = [&] {
        if (fs::exists(work_path, ec)) xbase::delete_file(work_path);
    };
    drop_work();
    bool built = false;
    {
        BuildErrors guard;
        auto dlg = std::make_shared<DLGFEEDBACK>(nullptr);
        dlg->CAPTION("Erzeuge fehlende Indexe...");
        dlg->CANCEL(false);
        dlg->COUNT(static_cast<double>(what.records) * static_cast<double>(rows.size()));
        dlg->SHOW(SHOWCENTERED);
        try {
            built = build_rows(what, rows, work, *dlg) && !guard.failed();
        } catch (...) {
            dlg->ENDDIALOG();
            drop_work();
            throw;
        }
        dlg->ENDDIALOG();
        if (!built) drop_work();
        if (guard.failed()) guard.say(file, path_file(work));
        else if (!built) refuse("");
    }
    // From here to the end no event is handled: every server of the program
    // lets go of the file (its orders leave, its table stays where it
    // stands), the new file takes its place, and they take it again.
    for (DBSERVER* other : DBSERVER::open_servers()) other->orders().detach_index(file);
    long os = 0;
    if (built) {
        const xbase::Placed placed = xbase::replace_file(work_path, file, &os);
        // A new file in its place serves, also when its folder could not be
        // written; the work name then holds nothing or the damaged file.
        drop_work();
        if (!xbase::in_place(placed)) {
            built = false;
            refuse(":\r\n" + oscode_text(os));
        }
    }
    // Without a new file the servers go on without the damaged one's orders.
    if (!built) return false;
    for (DBSERVER* other : DBSERVER::open_servers()) {
        xbase::OrderList& orders = other->orders();
        if (!orders.reattach_index(file)) continue;
        // Not even the new file will do: the server goes on without its orders.
        if (lists_index_file(orders.given_up_files(), file)) orders.detach_index(file);
    }
    return true;
}

} // namespace kv
