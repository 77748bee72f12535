#pragma once
// The three pointers of a heading drag, drawn as 32 x 32 monochrome cursors.
#include "platform/gui/customcontrol.h"

namespace kv {

class COLMOVE : public POINTER {
public:
    COLMOVE();
    const char* class_name() const override { return "COLMOVE"; }
};
class COLSIZE : public POINTER {
public:
    COLSIZE();
    const char* class_name() const override { return "COLSIZE"; }
};
class NODRAG : public POINTER {
public:
    NODRAG();
    const char* class_name() const override { return "NODRAG"; }
};

} // namespace kv
