/*
 * Turns the facts of a failure or of a broken notes chain into a single line of text, without a
 * line feed. A failure's line has two halves joined by a semicolon: what went wrong, chosen from
 * the description, the file operation or the failure number, and what state the data is left in,
 * chosen from the stage and the check-only flag. A chain's words are made once and used with or
 * without the program's prefix. Nothing is kept between calls, so a line depends on its arguments
 * alone.
 */
#include "app/diagnostics/cause_line.h"

#include "app/diagnostics/sharing_lines.h"
#include "app/file_numbers.h"
#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

constexpr std::string_view kPrefix = "morvanel: ";

using Operation = FailedFileOperation::Operation;

// A file number other than kNotesFile is worded as the individuals file, so a third data file
// would need a case of its own here.
std::string recordOf(const FailedFileOperation& operation) {
  const char* kind = operation.fileNumber == kNotesFile ? "notes record " : "individuals record ";
  return kind + std::to_string(operation.recordNumber);
}

// The words stand between the file's name and the reason, so each has to read well after
// "NOTES2.DAT: ". The switch has no default, which lets a compiler that checks enum switches point
// out an operation added without words.
std::string doing(const FailedFileOperation& operation) {
  switch (operation.operation) {
    case Operation::kOpen:
      return "opening it";
    case Operation::kCreate:
      return "creating it";
    case Operation::kLength:
      return "reading its length";
    case Operation::kRead:
      return "reading " + recordOf(operation);
    case Operation::kWrite:
      return "writing " + recordOf(operation);
    case Operation::kFlush:
      return "flushing the repairs to the disk";
    case Operation::kClose:
      return "closing it";
    case Operation::kKeep:
    case Operation::kKeepingEnded:
      break;  // told in words of their own
  }
  return "using it";
}

// Brings its own leading space and is empty for 0 and below, so callers append it without a test:
// 3 gives " (RIN 3)", 0 gives nothing.
std::string rinOf(std::int32_t rin) {
  return rin > 0 ? " (RIN " + std::to_string(rin) + ")" : "";
}

// A link to a record 0 or below: the chain is damaged, no host refused anything.
bool linksNowhere(const FailureCause& cause) {
  return cause.operation && cause.operation->operation == Operation::kRead &&
         cause.operation->fileNumber == kNotesFile && cause.operation->recordNumber <= 0 &&
         cause.rin > 0;
}

// The order of the tests decides the wording. A description wins over everything, then another
// program's hold on the file, then an impossible link, and only then the general form. The link
// test has to come before the general form, which would otherwise put the blame on the host for a
// damaged chain.
std::string whatWentWrong(const FailureCause& cause) {
  if (!cause.description.empty()) return cause.description;
  // Refused because another program keeps the file: what to do is to close that program.
  if (cause.operation &&
      (cause.operation->operation == Operation::kKeep || cause.operation->byAnotherProgram)) {
    return openElsewhereWords(cause.operation->hostName, "morvanel");
  }
  if (linksNowhere(cause)) {
    return "the notes chain of RIN " + std::to_string(cause.rin) + " links to notes record " +
           std::to_string(cause.operation->recordNumber) + ", which cannot exist";
  }
  // The host's own reason is preferred; the message for the failure number stands in when there is
  // no operation or the host gave no words.
  const std::string reason = cause.operation && !cause.operation->hostReason.empty()
                                 ? cause.operation->hostReason
                                 : std::string(failureMessage(cause.number));
  if (!cause.operation) return reason + rinOf(cause.rin);
  // Without a host name the separator goes too: a failed read of notes record 5 at no individual
  // becomes "reading notes record 5: " and the reason, with no stray colon in front.
  const std::string file =
      cause.operation->hostName.empty() ? "" : cause.operation->hostName + ": ";
  return file + doing(*cause.operation) + rinOf(cause.rin) + ": " + reason;
}

// In a check the flushing and closing stages share one answer, since both come after the last
// individual. In a repair each stage has its own, because it tells the user whether a second run
// is needed.
std::string whatIsLeft(RunStage stage, bool checkOnly) {
  if (checkOnly) {
    switch (stage) {
      case RunStage::kBeforeRepairs:
        return "nothing was checked";
      case RunStage::kRepairing:
        return "the check stopped there, and nothing was written";
      default:
        return "the check was done, and nothing was written";
    }
  }
  switch (stage) {
    case RunStage::kBeforeRepairs:
      return "nothing was repaired";
    case RunStage::kRepairing:
      return "the repair stopped there: the RINs shown before it are repaired, a second run "
             "repairs the rest once the cause is mended";
    case RunStage::kFlushing:
      return "every repair was written, but not all may be on the disk: a second run completes "
             "the repair once the cause is mended";
    case RunStage::kClosing:
      return "every repair is on the disk";
  }
  return "";
}

const char* placeOf(InputWait where) {
  switch (where) {
    case InputWait::kBanner:
      return "the banner";
    case InputWait::kPrompt:
      return "the directory prompt";
    case InputWait::kRetryPrompt:
      return "the retry prompt";
  }
  return "a key wait";
}

}  // namespace

// kKeepingEnded is tested before even the description, and its line is returned whole: it already
// has the prefix and says what to do, so neither is added again.
std::string causeLine(const FailureCause& cause) {
  // Its line says what is left and what to do: the other program has the file now.
  if (cause.operation && cause.operation->operation == Operation::kKeepingEnded) {
    return askedForWhileTheRepairWaitedLine(cause.operation->hostName);
  }
  return std::string(kPrefix) + whatWentWrong(cause) + "; " +
         whatIsLeft(cause.stage, cause.checkOnly);
}

// The stage is fixed at kBeforeRepairs, so the line ends with "nothing was repaired" or, for a
// check, "nothing was checked".
std::string inputUsedUpLine(InputWait where, bool checkOnly) {
  return std::string(kPrefix) + "the input ran out at " + placeOf(where) + "; " +
         whatIsLeft(RunStage::kBeforeRepairs, checkOnly);
}

std::string brokenChainLine(const BrokenChain& chain) {
  return std::string(kPrefix) + brokenChainWords(chain);
}

// With the prefix and a line feed the result has to fit in kLongestChainLine, the room
// RunDiagnostics sets aside for each chain. The longest form is kPastTheEnd: with a ten-digit RIN
// and record 65535 it takes 104 of the 128 bytes. Recount when changing the words.
std::string brokenChainWords(const BrokenChain& chain) {
  const std::string record = "notes record " + std::to_string(chain.recordNumber);
  std::string how;
  switch (chain.kind) {
    case ChainBreak::kLoopsBack:
      how = "it loops back to " + record;
      break;
    case ChainBreak::kPastTheEnd:
      how = record + " lies past the end of NOTES2.DAT";
      break;
    case ChainBreak::kZeroLink:
      how = record + " has no note end and links to 0";
      break;
  }
  return "RIN " + std::to_string(chain.rin) + ": notes chain left as it is: " + how;
}

}  // namespace morvanel
