// Precompiled headers of the test programs.
#pragma once
#include "gui.h"
#include <gtest/gtest.h>
#include <gmock/gmock.h>
