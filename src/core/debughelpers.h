#pragma once
// Diagnostic helpers: the short tone of the date-legend editor, type names,
// the call stack as text, the dump file and the memory statistics.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// Sounds a tone of 400 Hz with the duration value 3.
void BEEP__();
// Name of a value type code ("STRING", "ARRAY", ..., "*UE*" for any other).
std::string TYPE2STRING__(long type_code);
// The current call stack: CR LF, then one "Called from :   NAME  (N)" line per level.
std::string AFCALLSTACK();
// Writes FMDUMP.DMP in the default directory.
void AFDUMP(std::uint32_t option);
// Shows the memory statistics in a message box.
void AFMEMORYINFOS();

// One live reference to dynamic memory, as the memory manager reports it.
struct DumpRecord {
    std::uint32_t creator = 0;       // 1 = created by the compiler
    std::uint32_t value_type = 0;
    std::uintptr_t dyn_address = 0;
    std::uint32_t size = 0;
    std::uintptr_t ref_address = 0;
    std::string value_text;          // up to 47 characters
};
// Capacity of the dump buffer.
inline constexpr int DUMP_CAPACITY = 100;
// The live references the memory manager reports for the option. Values are
// reference-counted here and freed at once, so nothing is pending a collection.
std::vector<DumpRecord> live_dynamic_references(std::uint32_t option);
// The dump file's text for the records (at most DUMP_CAPACITY listed).
std::string dump_text(const std::vector<DumpRecord>& records);

// The memory statistic of a code (0 where the figure means nothing here).
long long memory_statistic(int code);
// The text of the memory-statistics box, one line per statistic.
std::string memory_infos_text();

} // namespace kv
