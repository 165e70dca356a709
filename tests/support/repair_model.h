#pragma once

#include <string>
#include <vector>

namespace morvanel::testing {

// The repair pass worked out on the two files' bytes in memory, by the program's rules, as a
// second opinion for the fuzz target and the tests, written apart from the program's code:
// every individual's chain walked in record order on the notes as already repaired, the record
// that ends the note cleared from its terminator on (all of its text after a terminator split
// across two records); a walk ends unwritten at a record past the end of the notes, at a record
// it has read before, and after a record without terminator whose next link is 0; a record
// number below 1 ends the whole pass. A write removes the bytes after the note's end (after the
// terminator's three NULs; after the leading NULs of a split terminator's later record) up to
// the last that is not NUL.
struct ExpectedRemoval {
  int recordNumber;
  int rin;
  std::string bytes;
  bool operator==(const ExpectedRemoval&) const = default;
};

struct ExpectedRepair {
  std::string notes;
  bool endsInFailure = false;             // a record number below 1: the fatal end
  std::vector<int> rins;                  // the RINs shown, in order
  std::vector<ExpectedRemoval> removals;  // each write that changes a record, in order
};

ExpectedRepair expectedRepair(const std::string& individuals, std::string notes);

}  // namespace morvanel::testing
