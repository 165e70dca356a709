#pragma once

#include <cstdint>

#include "app/pass/notes_pass.h"
#include "app/pass/pending_repairs.h"

namespace morvanel {

// For the runs that write nothing, the check and the undo file's first walk: the notes records
// as this run's repairs of earlier individuals would have left them, so that each walk sees what
// the repair would see when it comes to that individual.
class RepairsSoFar {
 public:
  explicit RepairsSoFar(NotesPass& pass) : pass_(pass), notes_(pass.notes()) {}

  // The record just read, as the earlier repairs would have left it.
  void see(std::int32_t recordNumber);
  // Takes the repair the run would write to the record just read, from clearFrom on; whether a
  // byte of the record would change.
  bool take(std::int32_t recordNumber, int clearFrom);

 private:
  NotesPass& pass_;
  NotesRecord& notes_;
  PendingRepairs pending_;
};

}  // namespace morvanel
