#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/diagnostics/run_diagnostics.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

// A failure the run ended with, as the user is told it: what the program was doing, on which
// file and record, for which RIN, and the host's reason.
struct FailureCause {
  std::uint16_t number;
  std::optional<FailedFileOperation> operation;
  std::int32_t rin;  // 0: at no individual
  RunStage stage;
  bool checkOnly;
  // What went wrong in words of its own, for a failure no file operation describes; when
  // given, it stands for the operation, the RIN and the reason.
  std::string description = {};
};

// One line, without its newline: "morvanel: /data/paf/NOTES2.DAT: writing notes record 17
// (RIN 3): No space left on device; the repair stopped there: ...".
std::string causeLine(const FailureCause& cause);

std::string inputUsedUpLine(InputWait where, bool checkOnly);

// "morvanel: RIN 12: notes chain left as it is: it loops back to notes record 40".
std::string brokenChainLine(const BrokenChain& chain);
// The same without the program's prefix, as the broken-notes file has it.
std::string brokenChainWords(const BrokenChain& chain);

}  // namespace morvanel
