#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/undo/undo_file_format.h"

namespace morvanel::undo {

// A notes record an undo file holds, gathered from all its entries.
struct HeldRecord {
  std::int32_t recordNumber = 0;
  std::vector<std::int32_t> rins;  // whose repairs wrote it, each once, in the order of the writes
  RecordBytes original{};          // as it was before the repair: its first entry's `before`
  std::vector<RecordBytes> leftByRepair;  // as each of the repair's writes left it, in order
  int finalClearFrom = 0;                 // the smallest clearing point of its writes
};

// The records held, in record-number order.
std::vector<HeldRecord> heldRecords(const std::vector<Entry>& entries);

enum class RecordState {
  kAsBefore,      // as before the repair: nothing to do
  kToPutBack,     // every byte as before the repair or as one of its writes left it
  kChangedSince,  // a byte that is neither: changed since the repair
};

RecordState classify(const HeldRecord& record, const RecordBytes& now);

// The bytes the repair removed from the record's text: from its final clearing point to the
// last byte of the original text that is not NUL.
std::string_view removedBytes(const HeldRecord& record);

}  // namespace morvanel::undo
