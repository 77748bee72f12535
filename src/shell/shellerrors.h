#pragma once
// Type errors of the shell's typed members, reported through the error handler.
#include "platform/runtime/error.h"
