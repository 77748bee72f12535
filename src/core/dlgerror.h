#pragma once
// The error dialog.
#include <string>
#include <vector>

// Shows DLGERROR modally without an owner and returns its CHOICE.
unsigned long run_dlgerror(const std::string& message, const std::vector<std::string>& stack_lines,
                           const std::string& caption);
