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
  record.finalClearFrom = std::min(record.finalClearFrom, entry.clearFrom);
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
      record.finalClearFrom = entry.clearFrom;
    }
    addWrite(record, entry);
  }
  std::vector<HeldRecord> records;
  records.reserve(byNumber.size());
  for (auto& [number, record] : byNumber)
    records.push_back(std::move(record));
  return records;
}

RecordState classify(const HeldRecord& record, const RecordBytes& now) {
  if (now == record.original) return RecordState::kAsBefore;
  const auto& left = record.leftByRepair;
  if (std::find(left.begin(), left.end(), now) != left.end()) return RecordState::kToPutBack;
  return RecordState::kChangedSince;
}

std::string_view removedBytes(const HeldRecord& record) {
  const std::string_view text(record.original.data() + kLinkLength,
                              record.original.size() - kLinkLength);
  const std::size_t lastKept = text.find_last_not_of('\0');
  const std::size_t from = static_cast<std::size_t>(record.finalClearFrom);
  if (lastKept == std::string_view::npos || lastKept < from) return {};
  return text.substr(from, lastKept + 1 - from);
}

}  // namespace morvanel::undo
