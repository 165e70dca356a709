/*
 * Keeps one byte per notes record, the lowest position cleared so far, in place of the record
 * itself.
 */
#include "app/pending_repairs.h"

#include <algorithm>

#include "paf/record_layouts.h"

namespace morvanel {
namespace {

// Notes indexes are 0 to 32767: the records 1 to 32768.
constexpr std::size_t kAddressableRecords = 32768;

}  // namespace

// 254, meaning untouched, still fits a byte.
PendingRepairs::PendingRepairs() : clearedFrom_(kAddressableRecords, NotesRecord::kTextLength) {}

int PendingRepairs::clearedFrom(std::int32_t recordNumber) const {
  return clearedFrom_[static_cast<std::size_t>(recordNumber - 1)];
}

bool PendingRepairs::take(std::int32_t recordNumber, std::string_view current,
                          std::string_view repaired, int clearFrom) {
  std::uint8_t& cleared = clearedFrom_[static_cast<std::size_t>(recordNumber - 1)];
  // The lowest position wins: 100 then 40 keeps 40, and a later 200 leaves it.
  cleared = static_cast<std::uint8_t>(std::min<int>(cleared, clearFrom));
  return current != repaired;
}

}  // namespace morvanel
