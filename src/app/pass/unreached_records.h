#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace morvanel {

// The notes records that no chain of the pass read and whose text holds a byte other than NUL:
// a note PAF deleted keeps its text there, and so may the rest of a broken note. Each is kept
// with the record its link leads to, so that they can be taken in groups that follow the links
// as a chain would. A few bytes for each record an index can address, whatever the database.
class UnreachedRecords {
 public:
  UnreachedRecords();

  // A record found (2 to 32,768) and its next link as the record holds it.
  void add(std::int32_t recordNumber, std::int16_t nextLink);
  int count() const { return count_; }

  // Hands over each group of the records found, in order, each group's records in the order of
  // their links. In record order, a group starts at a record that no other record found links
  // to, and follows the links while they lead to records found that are in no group yet; what
  // is left (loops among them) then starts, loop by loop, at its lowest record.
  void forEachGroup(const std::function<void(const std::vector<std::int32_t>&)>& take) const;

 private:
  bool found(std::int32_t recordNumber) const;
  // The record that the link of a record found leads to.
  std::int32_t linkedRecord(std::int32_t recordNumber) const;

  std::vector<bool> found_;         // by record number - 1
  std::vector<std::int16_t> link_;  // by record number - 1, for the records found
  int count_ = 0;
};

}  // namespace morvanel
