// The records no chain reaches, taken in groups that follow their links: a group starts at a
// record no other such record links to and follows the links while they lead to such records in
// no group yet; what is left, loops, starts at its lowest record.
#include "app/pass/unreached_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace morvanel::testing {
namespace {

using Groups = std::vector<std::vector<std::int32_t>>;

// A record found and the record its link leads to (a next link is that number - 1).
struct Found {
  std::int32_t record;
  std::int32_t linkedRecord;
};

Groups groupsOf(const std::vector<Found>& found) {
  UnreachedRecords records;
  for (const Found& each : found)
    records.add(each.record, static_cast<std::int16_t>(each.linkedRecord - 1));
  Groups groups;
  records.forEachGroup(
      [&groups](const std::vector<std::int32_t>& group) { groups.push_back(group); });
  return groups;
}

TEST(UnreachedRecords, GroupsFollowTheLinksFromARecordNoOtherLinksTo) {
  const struct {
    const char* name;
    std::vector<Found> found;  // in record order, as the pass adds them
    Groups groups;
  } cases[] = {
      {"none", {}, {}},
      {"one alone, its link to record 1", {{7, 1}}, {{7}}},
      {"linked into one group, against record order", {{2, 9}, {5, 2}, {9, 0}}, {{5, 2, 9}}},
      {"a link to a record that holds no text ends the group", {{3, 4}, {6, 7}}, {{3}, {6}}},
      {"a loop among them, from its lowest record", {{4, 8}, {6, 4}, {8, 6}}, {{4, 8, 6}}},
      {"a record linked to itself is alone, in record order", {{5, 5}, {7, 1}}, {{5}, {7}}},
      {"a tail into a loop: one group from the tail's start",
       {{2, 3}, {3, 4}, {4, 2}, {9, 3}},
       {{9, 3, 4, 2}}},
      {"two that link to one: the second group stops before it",
       {{2, 4}, {3, 4}, {4, 0}},
       {{2, 4}, {3}}},
      {"groups in record order, the loops after them",
       {{2, 3}, {3, 2}, {5, 6}, {6, 0}, {8, 8}},
       {{5, 6}, {8}, {2, 3}}},
      {"links past every record, below 1, and to record 32,768",
       {{2, -32767}, {3, 0}, {4, 32768}, {32768, 32768}},
       {{2}, {3}, {4, 32768}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupsOf(c.found), c.groups);
  }
}

}  // namespace
}  // namespace morvanel::testing
