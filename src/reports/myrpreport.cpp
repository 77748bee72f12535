/*
 * Answers TABALIAS by passing on the result of DATEINAME unchanged.
 */
#include "reports/myrpreport.h"

namespace kv {

std::string MYRPREPORT::TABALIAS() const { return DATEINAME(); }

} // namespace kv
