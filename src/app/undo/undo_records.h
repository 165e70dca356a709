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
  // Where the note ends once all its writes are made: the earliest note end of its writes.
  int noteEnd = 0;
};

// The records held, in record-number order.
std::vector<HeldRecord> heldRecords(const std::vector<Entry>& entries);

enum class RecordState {
  kAsBefore,      // as before the repair: nothing to do
  kToPutBack,     // every byte as before the repair or as one of its writes left it
  kChangedSince,  // a byte that is neither: changed since the repair
};

RecordState classify(const HeldRecord& record, const RecordBytes& now);

// The bytes the repair removed from the record's text: those of the original text after the
// note's end (bytesAfterNoteEnd), the earliest end of its writes: a record written twice lost
// what each of its writes removed, and what lay between.
std::string_view removedBytes(const HeldRecord& record);

}  // namespace morvanel::undo
