#pragma once

#include <cstdio>
#include <cstdlib>

namespace morvanel::fuzzing {

// Stops the run with a message when an invariant does not hold: the fuzzer then keeps the
// input, and a replayed seed fails its test.
[[noreturn]] inline void invariantBroken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}
inline void check(bool holds, const char* what) {
  if (!holds) invariantBroken(what);
}

}  // namespace morvanel::fuzzing
