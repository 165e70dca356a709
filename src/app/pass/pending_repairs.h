#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace morvanel {

// What a dry run keeps in place of the records it would write: for each notes record, only the
// text position from which the repairs of this run would have cleared it (one byte a record,
// for every record an index can address). From it the run sees each record as an earlier
// individual's repair would have left it.
class PendingRepairs {
 public:
  PendingRepairs();

  // The text position, counted from 0, from which the record would be NUL by now; the text's
  // length when no repair of this run has touched it.
  int clearedFrom(std::int32_t recordNumber) const;

  // Takes the repair the run would write: the record's text as the run would have it now and
  // the text it would write in its place. Whether a byte would change; the clearing is kept
  // either way.
  bool take(std::int32_t recordNumber, std::string_view current, std::string_view repaired,
            int clearFrom);

 private:
  std::vector<std::uint8_t> clearedFrom_;  // by record number - 1
};

}  // namespace morvanel
