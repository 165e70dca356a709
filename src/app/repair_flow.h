#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "paf/record_layouts.h"
#include "runtime/console/console.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

// The program's own flow: the banner, the directory prompt, the notes-file check and the repair
// pass, as numbered steps that jump to each other by line number, and the trap handler at line
// 400. The flow never returns: every way out is one of the trap's ends.
class RepairFlow {
 public:
  static constexpr int kNotesFile = 1;
  static constexpr int kIndividualsFile = 2;

  RepairFlow(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system);

  [[noreturn]] void run();

  struct Step {
    int line;
    int (RepairFlow::*run)();
  };

 private:
  int runStep(int line);
  std::string waitForKey();

  int banner();
  int line5();
  int line10();
  int line20();
  int line30();
  int line40();
  int line50();
  int line70();
  int line80();
  int line90();
  int line100();
  int line110();
  int line120();
  int line130();
  int line140();
  int line150();
  int line160();
  int line170();
  int line174();
  int line180();
  int line182();
  int line200();
  int line202();
  int line204();
  int line210();
  int line220();
  int line230();
  int line270();
  int line280();
  int line290();
  int line300();
  int line400();

  int endWalk();
  int nextIndividual();
  bool beginsSplitTerminator() const;

  static const Step kSteps[];

  Console& console_;
  FailureTrap& trap_;
  RecordFiles& files_;
  HostSystem& system_;

  std::string dataDirectory_;
  std::string notesFileName_;
  std::string lastKey_;

  IndividualRecord individual_;
  NotesRecord notes_;
  float individualCount_ = 0;
  double loopLimit_ = 0;
  std::int64_t recordNumber_ = 0;  // exact, so that the loop ends for any file size
  float notesIndex_ = 0;
  std::string workText_;
  float terminatorPosition_ = 0;

  // The walk of one individual's chain: the records seen so far, and how many NUL bytes the
  // previous record's text ended in (the first part of a terminator split across two records).
  std::bitset<32768> visited_;
  std::vector<std::int32_t> visitedList_;
  int previousTrailingNuls_ = 0;
};

}  // namespace morvanel
