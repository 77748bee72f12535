#pragma once
// The engine's writes, syncs and moves failed through its test seam: the
// n-th call of one kind (on a file of the name, when one is given) fails
// with EIO; the calls of that kind are counted.
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/xbase/osfile.h"

namespace kvtest {

// Whether the path is the named file, or the one written beside it to take its place ("NAME.~<number>").
inline bool named(const std::filesystem::path& p, const std::string& name) {
    const std::string f = p.filename().string();
    if (f == name) return true;
    return f.size() > name.size() + 2 && f.compare(0, name.size(), name) == 0 &&
           f.compare(name.size(), 2, ".~") == 0 && f.find_first_not_of("0123456789", name.size() + 2) == std::string::npos;
}

class IoFaultAt {
public:
    IoFaultAt(kv::xbase::IoCall call, long nth, std::string name = {}) {
        kv::xbase::set_io_fault([this, call, nth, name = std::move(name)](kv::xbase::IoCall c, const std::filesystem::path& p,
                                                                          const std::filesystem::path& other) {
            if (c != call) return 0;
            if (!name.empty() && !named(p, name) && !named(other, name)) return 0;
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
