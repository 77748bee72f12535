/*
 * Turns the state of the running program into diagnostic text: the call stack, a dump of memory
 * references and a table of memory figures. AFDUMP passes the reported references through
 * dump_text into a file; since live_dynamic_references returns an empty list, that file holds just
 * the heading with a count of 0. AFMEMORYINFOS shows the text that memory_infos_text builds by
 * asking memory_statistic for each code in kStatistics.
 */
#include "core/debughelpers.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/sysinfo.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"

namespace kv {

namespace {

const char* const CRLF = "\r\n";


// Pads to at least eight upper-case digits: 0xABC becomes "0x00000ABC". Longer addresses grow
// wider, and sixteen digits still fit the buffer.
std::string address_text(std::uintptr_t a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(a));
    return buf;
}

struct Statistic {
    int code;
    const char* description;
};
// The order here is the order of the lines in the box. A code that memory_statistic has no case
// for on the platform still gets its line, with 0.
const Statistic kStatistics[] = {
    {-1, "Largest memory block you can allocate"},
    {0, "Total amount of free memory GetFreeSpace()"},
    {1, "Largest memory block you can allocate GlobalCompact()"},
    {2, "DynInfoFree"},
    {3, "DynInfoMax"},
    {6, "Size of stack segment of application"},
    {7, "Free stack space in bytes"},
    {8, "MaxAtom"},
    {9, "Size of activation stack table in bytes (max is 64)"},
    {10, "Size of public var table in bytes (max is 64)"},
    {11, "Size of private var table in bytes (max is 64)"},
    {12, "DynInfoUsed"},
    {13, "MemTotal"},
    {16, "Number of _RegisterExit() active"},
    {17, "Number of _RegCollNotifyStart() active"},
    {18, "Number of _RegCollNotifyEnd() active"},
    {19, "Number of RegisterKid() active"},
    {20, "Number of RegisterAxit() active"},
    {21, "CollectCount"},
    {22, "Dynamic memory size"},
    {28, "Size of SEQUENCE table in bytes (max is 64)"},
    {29, "Number of stack KID active"},
    {30, "Stack pointer of application"},
    {32, "FunctionCount"},
    {33, "ClassCount"},
    {100, "Percentage of free resources for Windows (GDI & User)"},
};

} // namespace


void BEEP__() {
    // The 400 Hz tone of the date-legend editor: without a tone generator on
    // every system, the platform's beep sounds in its place.
    beep();
}

std::string TYPE2STRING__(long t) {
    switch (t) {
    case 7: return "STRING";
    case 5: return "ARRAY";
    case 6: return "OBJECT";
    case 3: return "FLOAT";
    case 14: return "DWORD";
    case 1: return "LONG";
    case 12: return "SHORT";
    case 15: return "REAL4";
    case 16: return "REAL8";
    case 0: return "VOID";
    default: return "*UE*";
    }
}

std::string AFCALLSTACK() {
    std::string s = CRLF;
    // Levels are counted up from 0 until PROCNAME gives an empty name, so an empty stack leaves
    // just the leading CR LF.
    for (int level = 0; !PROCNAME(level).empty(); ++level)
        s += "Called from :   " + PROCNAME(level) + "  (" + std::to_string(PROCLINE(level)) + ")" + CRLF;
    return s;
}

std::vector<DumpRecord> live_dynamic_references(std::uint32_t) { return {}; }

std::string dump_text(const std::vector<DumpRecord>& records) {
    std::string s = "Active References TO Dynamic Memory: " + std::to_string(records.size()) + CRLF;
    s += std::string(43, '-') + CRLF;
    // The heading counts all records but the list stops at the capacity: 150 records give "150"
    // above the entries 1 to 100.
    const std::size_t n = std::min<std::size_t>(records.size(), DUMP_CAPACITY);
    for (std::size_t i = 0; i < n; ++i) {
        const DumpRecord& r = records[i];
        s += std::to_string(i + 1) + "." + CRLF;
        s += std::string("  Created by : ") + (r.creator == 1 ? "Compiler" : "RegisterKid()") + CRLF;
        s += "  Value Type : " + TYPE2STRING__(r.value_type) + CRLF;
        s += "  Dyn. Addr. : " + address_text(r.dyn_address) + CRLF;
        s += "  Size       : " + std::to_string(r.size) + CRLF;
        s += "  Reference  : " + address_text(r.ref_address) + CRLF;
        s += "  Value      : " + r.value_text.substr(0, 47) + CRLF + CRLF;
    }
    return s;
}

void AFDUMP(std::uint32_t option) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = native_path(runtime().default_dir);
    if (folder.empty()) folder = fs::current_path(ec);
    const fs::path file = resolve_path("FMDUMP.DMP", folder);
    const std::string text = dump_text(live_dynamic_references(option));
#ifdef _WIN32
    // Binary mode keeps the CR LF pairs as they are; text mode on Windows would write a second CR.
    // An earlier dump is overwritten, and a file that cannot be opened is passed over silently.
    std::FILE* f = _wfopen(file.c_str(), L"wb");
#else
    std::FILE* f = std::fopen(file.c_str(), "wb");
#endif
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

long long memory_statistic(int code) {
    int stack_marker = 0;
    switch (code) {
#if defined(__linux__)
    case 0: {
        struct sysinfo si {};
        // The kernel counts in blocks of mem_unit bytes: freeram 1000 with mem_unit 4096 means
        // 4096000 bytes.
        return sysinfo(&si) == 0 ? static_cast<long long>(si.freeram) * si.mem_unit : 0;
    }
    case 13: {
        struct sysinfo si {};
        return sysinfo(&si) == 0 ? static_cast<long long>(si.totalram) * si.mem_unit : 0;
    }
    case 6: {
        struct rlimit rl {};
        // An unlimited stack has no size to report and gives 0, as a failed call does.
        if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 0;
        return static_cast<long long>(rl.rlim_cur);
    }
#endif
#if defined(__GLIBC__)
    case 2: return static_cast<long long>(mallinfo2().fordblks);
    case 3:
    case 22: {
        auto mi = mallinfo2();
        // Mapped blocks lie outside the arena and are added. With arena 1000000, of which 300000
        // are free, and hblkhd 200000, code 2 gives 300000, code 12 gives 900000, and codes 3 and
        // 22 give 1200000.
        return static_cast<long long>(mi.arena + mi.hblkhd);
    }
    case 12: {
        auto mi = mallinfo2();
        return static_cast<long long>(mi.uordblks + mi.hblkhd);
    }
#endif
    case 30: {
        // How deep the stack is: where a local lies, as a number.
        volatile std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&stack_marker);
        return static_cast<long long>(at);
    }
    default: return 0;
    }
}

std::string memory_infos_text() {
    std::string s;
    bool first = true;
    for (const auto& st : kStatistics) {
        // The line break goes in front of each line but the first, so the text does not end in an
        // empty line. Code 8 has no case and reads "8", tab, "MaxAtom", two tabs, "0".
        if (!first) s += CRLF;
        first = false;
        s += std::to_string(st.code) + "\t" + st.description + "\t\t" + std::to_string(memory_statistic(st.code));
    }
    return s;
}

void AFMEMORYINFOS() {
    constexpr unsigned MB_SYSTEMMODAL = 0x1000;
    beep();
    message_box(nullptr, "Memory-Infos", memory_infos_text(), MB_OK | MB_SYSTEMMODAL);
}

} // namespace kv
