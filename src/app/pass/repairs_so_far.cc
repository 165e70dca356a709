/*
 * Applies the clearing kept for a record to the buffer just read, then records a further one; see
 * must run before take compares the texts.
 */
#include "app/pass/repairs_so_far.h"

namespace morvanel {

void RepairsSoFar::see(std::int32_t recordNumber) {
  const int cleared = pending_.clearedFrom(recordNumber);
  if (cleared >= NotesRecord::kTextLength) return;
  RecordFiles::setFieldLeft(notes_.noteText, pass_.repairedText(cleared));
}

bool RepairsSoFar::take(std::int32_t recordNumber, int clearFrom) {
  return pending_.take(recordNumber, notes_.noteText.view(), pass_.repairedText(clearFrom),
                       clearFrom);
}

}  // namespace morvanel
