#include "app/undo/undo_records.h"

#include <algorithm>
#include <map>

namespace morvanel::undo {
namespace {

void addWrite(HeldRecord& record, const Entry& entry) {
  if (std::find(record.rins.begin(), record.rins.end(), entry.rin) == record.rins.end()) {
    record.rins.push_back(entry.rin);
  }
  record.leftByRepair.push_back(entry.after());
  record.noteEnd = std::min(record.noteEnd, entry.noteEnd);
}

// Whether the byte at `at` is as before the repair or as one of its writes left it.
bool isTheRepairsByte(const HeldRecord& record, const RecordBytes& now, std::size_t at) {
  if (now[at] == record.original[at]) return true;
  return std::any_of(record.leftByRepair.begin(), record.leftByRepair.end(),
                     [&](const RecordBytes& left) { return left[at] == now[at]; });
}

}  // namespace

std::vector<HeldRecord> heldRecords(const std::vector<Entry>& entries) {
  std::map<std::int32_t, HeldRecord> byNumber;
  for (const Entry& entry : entries) {
    auto [held, isFirst] = byNumber.try_emplace(entry.recordNumber);
    HeldRecord& record = held->second;
    if (isFirst) {
      record.recordNumber = entry.recordNumber;
      record.original = entry.before;
      record.noteEnd = entry.noteEnd;
    }
    addWrite(record, entry);
  }
  std::vector<HeldRecord> records;
  records.reserve(byNumber.size());
  for (auto& [number, record] : byNumber)
    records.push_back(std::move(record));
  return records;
}

// A write cut short by a power cut may leave any of its bytes written and the others not, so a
// record is the repair's own while every byte is one of the repair's states: the whole record
// as one write left it, or a write half made, between two writes of a record written twice too.
RecordState classify(const HeldRecord& record, const RecordBytes& now) {
  if (now == record.original) return RecordState::kAsBefore;
  for (std::size_t at = 0; at < now.size(); ++at) {
    if (!isTheRepairsByte(record, now, at)) return RecordState::kChangedSince;
  }
  return RecordState::kToPutBack;
}

std::string_view removedBytes(const HeldRecord& record) {
  const std::string_view text(record.original.data() + kLinkLength,
                              record.original.size() - kLinkLength);
  return bytesAfterNoteEnd(text, record.noteEnd);
}

}  // namespace morvanel::undo
