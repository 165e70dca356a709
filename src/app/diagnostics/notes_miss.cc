#include "app/diagnostics/notes_miss.h"

#include <utility>

#include "app/diagnostics/sharing_lines.h"
#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

// The directory of a host name: all before its last separator.
std::string directoryOf(const std::string& hostName) {
  const std::size_t slash = hostName.rfind('/');
  if (slash == std::string::npos) return hostName;
  return slash == 0 ? "/" : hostName.substr(0, slash);
}

}  // namespace

NotesMiss notesMissOf(std::uint16_t failureNumber, const FailedFileOperation& operation) {
  // The host found no directory to look in: that is what the user has to mend, not the file.
  std::string path = failureNumber == failure::kPathNotFound ? directoryOf(operation.hostName)
                                                             : operation.hostName;
  std::string reason = operation.hostReason.empty() ? std::string(failureMessage(failureNumber))
                                                    : operation.hostReason;
  return {std::move(path), std::move(reason), operation.byAnotherProgram};
}

NotesMiss shortNotesFileMiss(std::string hostName) {
  return {std::move(hostName), "holds fewer than 2 bytes"};
}

NotesMiss refusedNameMiss(std::string hostText, std::uint16_t failureNumber) {
  return {std::move(hostText), std::string(failureMessage(failureNumber))};
}

std::string notesMissLine(const NotesMiss& miss) {
  if (miss.keptByAnotherProgram) return openElsewhereLine(miss.path);
  return "morvanel: " + miss.path + ": " + miss.reason;
}

}  // namespace morvanel
