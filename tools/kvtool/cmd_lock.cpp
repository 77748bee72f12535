// kvtool dbf lock TABLE RECNO [SECONDS]: holds a record lock as another
// user of the table would, for checks of the program's answer to it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kvtool.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void on_stop(int) { g_stop = 1; }

bool whole_number(const std::string& s, long& v) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    v = std::atol(s.c_str());
    return true;
}

int dbf_lock(const kvtool::Args& a) {
    long recno = 0, seconds = -1;
    if (a.size() < 2 || a.size() > 3 || !whole_number(a[1], recno) || recno < 1 ||
        (a.size() == 3 && !whole_number(a[2], seconds)))
        return kvtool::usage_error("dbf lock TABLE RECNO [SECONDS]");
    // Nothing printed when the lock cannot be had: the engine's error reports stay silent.
    kv::set_error_handler([](const kv::ErrorPtr&) -> kv::Usual { return kv::Usual(false); });
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions opt;
    opt.shared = true;
    opt.driver = "DBFCDX";
    if (!t.open(kvtool::arg_cp(a[0]), opt)) return 1;
    if (!t.lock_record(static_cast<uint32_t>(recno))) return 1;
    std::signal(SIGTERM, on_stop);
    std::signal(SIGINT, on_stop);
    std::printf("locked %ld\n", recno);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
    while (!g_stop && (seconds < 0 || std::chrono::steady_clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.unlock_record(static_cast<uint32_t>(recno));
    t.close();
    return 0;
}

} // namespace

KVTOOL_COMMAND("dbf lock", "TABLE RECNO [SECONDS]", dbf_lock);
