#include "reports/myrpreport.h"

namespace kv {

std::string MYRPREPORT::TABALIAS() const {
    const Array names = NAMELIST();
    if (names.empty()) return "Abbruch";
    return names.front().is_string() ? names.front().str() : std::string();
}

} // namespace kv
