#pragma once

#include <cstddef>

#include "app/diagnostics/run_diagnostics.h"

namespace morvanel {

// The room the longest line of a chain, broken or joining another, takes with its newline.
inline constexpr std::size_t kLongestChainLine = 128;

// Writes "morvanel: RIN 12: notes chain joins RIN 3's at notes record 40" and its newline at
// `at`, which has room for kLongestChainLine bytes; returns where it ends. Made in place: a
// database whose chains many individuals share has one such line for each.
char* putChainJoinLine(char* at, const ChainJoin& join);

}  // namespace morvanel
