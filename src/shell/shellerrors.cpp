/*
 * Fills a data-type Error with the refused operation and the expected class, both copied into
 * strings, and hands it to raise_error.
 */
#include "shell/shellerrors.h"

#include "platform/runtime/error.h"

namespace kv {

void raise_type_error(std::string_view operation, std::string_view expected_class) {
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_DATATYPE;
    e->SEVERITY = ES_ERROR;
    e->SUBSYSTEM = "KORVAN";
    e->DESCRIPTION = gencode_text(EG_DATATYPE);
    e->OPERATION = std::string(operation);
    e->ARG = std::string(expected_class);
    e->CANDEFAULT = true;
    raise_error(e);
}

} // namespace kv
