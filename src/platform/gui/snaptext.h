#pragma once
// How the snap log of a scripted run writes a text, for every part that
// describes itself in a snap.
#include <string>

namespace kv {

// A cp1252 text as the snap log writes it: UTF-8 in double quotes, CR and LF as \r and \n.
std::string snap_quoted(const std::string& cp1252);

} // namespace kv
