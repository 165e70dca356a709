#pragma once

#include <optional>
#include <string>

namespace morvanel::fuzzing {

// The repair pass worked out on the two files' bytes in memory, by the program's rules, as the
// fuzz target's second opinion: every individual's chain walked in record order on the notes
// as already repaired, the record that ends the note cleared from its terminator on (all of
// its text after a terminator split across two records); a walk ends unwritten at a record
// past the end of the notes, at a record it has read before, and after a record without
// terminator whose next link is 0; a record number below 1 ends the whole pass.
struct ExpectedRepair {
  std::string notes;
  bool endsInFailure = false;  // a record number below 1: the fatal end
  std::optional<int> lastRin;  // the last RIN shown, if any
};

ExpectedRepair expectedRepair(const std::string& individuals, std::string notes);

}  // namespace morvanel::fuzzing
