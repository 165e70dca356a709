#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "support/paf_database.h"

namespace morvanel::testing {

// Databases drawn at random from a seed, the same on every machine, in the shapes that make a
// repair go wrong: chains shared by several individuals, loops, next links and notes pointers
// of 0, past the end and negative, terminators split across two records of a chain (one or two
// NULs at the end of a record, the rest at the start of the record it links to), texts with NUL
// runs shorter and longer than a terminator, and partial last records in either file.
class RandomDatabase {
 public:
  explicit RandomDatabase(std::uint32_t seed) : random_(seed) {}

  PafDatabase make();

 private:
  // A number from `low` to `high`, drawn from the engine alone (whose sequence the language
  // fixes), so that a seed names the same database everywhere.
  int pick(int low, int high) { return low + static_cast<int>(random_() % (high - low + 1)); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  std::uint16_t link(int records);
  std::string text();
  void splitTerminators(PafDatabase& database, int records);

  std::mt19937 random_;
};

}  // namespace morvanel::testing
