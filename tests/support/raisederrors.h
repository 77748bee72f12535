#pragma once
// Every error raised while it stands, answered with the default result.
#include <vector>

#include "platform/runtime/error.h"

namespace kvtest {

class RaisedErrors {
public:
    RaisedErrors() {
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            errors.push_back(e);
            return kv::Usual(false);
        });
    }
    ~RaisedErrors() { kv::set_error_handler({}); }
    RaisedErrors(const RaisedErrors&) = delete;
    RaisedErrors& operator=(const RaisedErrors&) = delete;
    std::vector<kv::ErrorPtr> errors;
};

} // namespace kvtest
