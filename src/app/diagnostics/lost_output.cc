#include "app/diagnostics/lost_output.h"

#include <cstring>

namespace morvanel {

ExitCode exitCodeAfterLostOutput(ExitCode code) {
  switch (code) {
    case ExitCode::kDone:
    case ExitCode::kRepairsPending:  // the report of what is pending was lost with the output
      return ExitCode::kFatal;
    default:
      return code;
  }
}

std::string writeErrorLine(int error) {
  return std::string("morvanel: write error: ") + std::strerror(error) + "\n";
}

}  // namespace morvanel
