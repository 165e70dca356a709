#pragma once

// What the list file holds after runs on the undo scenario's database (support/undo_scenario.h).
#include <string>
#include <vector>

namespace morvanel::testing {

// The file a run of the repair (or, `check`, of the check) makes from the lines of its writes.
inline std::string listText(const std::string& notesPath, const std::vector<std::string>& writes,
                            bool check = false) {
  std::string text =
      (check ? "Notes records a repair would change in " : "Notes records changed in ") +
      notesPath + "\n\n";
  for (const std::string& write : writes) {
    std::string line = write;
    if (check) line.replace(line.find(": removed "), 10, ": would remove ");
    text += line + "\n";
  }
  return text;
}

// The scenario's writes that change a record, in order: a terminator and stray bytes; a note
// after a NUL; the later record of a split terminator after its two leading NULs; the record of
// the second one written again after its one leading NUL. RIN 1's clean note is written too,
// and changes nothing.
inline const std::vector<std::string> kScenarioWrites = {
    "notes record 2, RIN 2: removed \"stray\"",
    "notes record 3, RIN 3: removed \"tail \\\"q\\\" \\\\ \u00e9 and more stray text\\x01\"",
    "notes record 4, RIN 4: removed \"more stray\\x7F\"",
    "notes record 3, RIN 5: removed \"Shared\"",
};

}  // namespace morvanel::testing
