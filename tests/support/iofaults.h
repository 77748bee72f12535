#pragma once
// The engine's writes, syncs and moves failed through its test seam: the
// n-th call of one kind (on a file of the name, when one is given) fails
// with EIO; the calls of that kind are counted.
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/xbase/osfile.h"

namespace kvtest {

class IoFaultAt {
public:
    IoFaultAt(kv::xbase::IoCall call, long nth, std::string name = {}) {
        kv::xbase::set_io_fault([this, call, nth, name = std::move(name)](kv::xbase::IoCall c, const std::filesystem::path& p,
                                                                          const std::filesystem::path& other) {
            if (c != call) return 0;
            if (!name.empty() && p.filename() != name && other.filename() != name) return 0;
            if (++seen != nth) return 0;
            hit = true;
            return EIO;
        });
    }
    ~IoFaultAt() { kv::xbase::set_io_fault({}); }
    IoFaultAt(const IoFaultAt&) = delete;
    IoFaultAt& operator=(const IoFaultAt&) = delete;
    long seen = 0;
    bool hit = false;
};

} // namespace kvtest
