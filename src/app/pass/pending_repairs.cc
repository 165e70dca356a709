#include "app/pass/pending_repairs.h"

#include "paf/record_layouts.h"

namespace morvanel {

PendingRepairs::PendingRepairs()
    : clearedFrom_(NotesRecord::kAddressableRecords, NotesRecord::kTextLength) {}

int PendingRepairs::clearedFrom(std::int32_t recordNumber) const {
  return clearedFrom_[static_cast<std::size_t>(recordNumber - 1)];
}

bool PendingRepairs::take(std::int32_t recordNumber, std::string_view current,
                          std::string_view repaired, int clearFrom) {
  // A later clearing of the same record never begins after an earlier one: the walk sees the
  // record NUL from there, which holds a terminator.
  clearedFrom_[static_cast<std::size_t>(recordNumber - 1)] = static_cast<std::uint8_t>(clearFrom);
  return current != repaired;
}

}  // namespace morvanel
