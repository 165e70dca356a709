/*
 * Keeps, for each addressable notes record, a found mark and its link in two tables with one slot
 * a record, then turns those links into groups. Adding comes first; grouping only reads the
 * tables, marking its progress in local ones, so it can be repeated.
 */
#include "app/pass/unreached_records.h"

#include <cstddef>

#include "paf/record_layouts.h"

namespace morvanel {
namespace {

std::size_t slotOf(std::int32_t recordNumber) {
  return static_cast<std::size_t>(recordNumber - 1);
}

}  // namespace

UnreachedRecords::UnreachedRecords()
    : found_(NotesRecord::kAddressableRecords, false), link_(NotesRecord::kAddressableRecords, 0) {}

// Expects a record number within the tables, which is not checked here, and each record once: a
// second call would count it again.
void UnreachedRecords::add(std::int32_t recordNumber, std::int16_t nextLink) {
  found_[slotOf(recordNumber)] = true;
  link_[slotOf(recordNumber)] = nextLink;
  ++count_;
}

// The range test comes before the table lookup, so a link leading outside the tables simply counts
// as not found and ends a group.
bool UnreachedRecords::found(std::int32_t recordNumber) const {
  return recordNumber >= 1 && recordNumber <= NotesRecord::kAddressableRecords &&
         found_[slotOf(recordNumber)];
}

std::int32_t UnreachedRecords::linkedRecord(std::int32_t recordNumber) const {
  return notesRecordNumber(link_[slotOf(recordNumber)]);
}

void UnreachedRecords::forEachGroup(
    const std::function<void(const std::vector<std::int32_t>&)>& take) const {
  const std::int32_t last = NotesRecord::kAddressableRecords;
  std::vector<bool> linkedTo(found_.size(), false);  // by another record found
  for (std::int32_t record = 1; record <= last; ++record) {
    if (!found(record)) continue;
    const std::int32_t next = linkedRecord(record);
    // A link to itself does not count, so such a record still starts a group in the first sweep.
    if (next != record && found(next)) linkedTo[slotOf(next)] = true;
  }
  std::vector<bool> grouped(found_.size(), false);
  // One vector serves every group: take must copy what it wants to keep.
  std::vector<std::int32_t> group;
  const auto groupFrom = [&](std::int32_t start) {
    group.clear();
    // Where links join, the first group takes the shared rest: with 5 and 7 both linking to 9, the
    // groups are 5, 9 and then 7 alone. In a loop, the grouped mark ends the walk.
    for (std::int32_t record = start; found(record) && !grouped[slotOf(record)];
         record = linkedRecord(record)) {
      grouped[slotOf(record)] = true;
      group.push_back(record);
    }
    take(group);
  };
  for (std::int32_t record = 1; record <= last; ++record) {
    if (found(record) && !linkedTo[slotOf(record)] && !grouped[slotOf(record)]) groupFrom(record);
  }
  // Only loops remain here: 4 linking to 6 and 6 back to 4 were both linked to, and now give the
  // group 4, 6.
  for (std::int32_t record = 1; record <= last; ++record) {
    if (found(record) && !grouped[slotOf(record)]) groupFrom(record);
  }
}

}  // namespace morvanel
