#pragma once

// Chains that join another's, for the tests of the check's counts and of the lines that name
// them. Each builder adds RINs 1 and 2 and sets notes records 2 and up.
#include <string>

#include "support/paf_database.h"

namespace morvanel::testing {

// RIN 1's chain: records 2, 3 and 4, its note ending in record 4 before stray bytes; RIN 2's:
// record 5, then 3 and 4, joining RIN 1's at record 3.
inline void addChainJoiningAnotherInItsMiddle(PafDatabase& database) {
  using namespace std::string_literals;
  database.addIndividual(1);
  database.addIndividual(4);
  database.setNotes(2, 2, "start, ");
  database.setNotes(3, 3, "middle, ");
  database.setNotes(4, 0, "end\0\0\0stray"s);
  database.setNotes(5, 2, "other start, ");
}

// RIN 1's chain: records 2 and 3, looping back to 2; RIN 2's: record 4, then 3, 2 and 3 again,
// joining RIN 1's at record 3 and breaking where it does.
inline void addChainJoiningALoop(PafDatabase& database) {
  database.addIndividual(1);
  database.addIndividual(3);
  database.setNotes(2, 2, "loops");
  database.setNotes(3, 1, "on");
  database.setNotes(4, 2, "into the loop");
}

}  // namespace morvanel::testing
