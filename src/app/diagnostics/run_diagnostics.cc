#include "app/diagnostics/run_diagnostics.h"

#include "app/diagnostics/cause_line.h"
#include "app/diagnostics/sharing_lines.h"

namespace morvanel {

void RunDiagnostics::noteFailure(std::uint16_t number,
                                 std::optional<FailedFileOperation> operation) {
  cause_ = causeLine({number, std::move(operation), failingRin_, stage_, checkOnly_});
  failingRin_ = 0;
}

void RunDiagnostics::noteFailureInWords(std::uint16_t number, std::string description) {
  cause_ =
      causeLine({number, std::nullopt, failingRin_, stage_, checkOnly_, std::move(description)});
  failingRin_ = 0;
}

void RunDiagnostics::noteClosingFailure(std::uint16_t number,
                                        std::optional<FailedFileOperation> operation) {
  if (cause_) return;
  noteFailure(number, std::move(operation));
}

void RunDiagnostics::noteInputUsedUp(InputWait where) {
  cause_ = inputUsedUpLine(where, checkOnly_);
}

void RunDiagnostics::noteKeepingRefused(const KeepingRefusal& refusal) {
  keepingRefused_.push_back(refusal.openForWritingElsewhere
                                ? openForWritingElsewhereLine(refusal.hostName)
                                : notMadeSureLine(refusal.hostName, refusal.hostReason));
}

void RunDiagnostics::noteRefusedNotesName(std::string_view name, std::uint16_t failureNumber) {
  std::string text;
  if (appendHostText_ != nullptr) {
    appendHostText_(text, name);
  } else {
    text = name;
  }
  noteNotesMiss(refusedNameMiss(std::move(text), failureNumber));
}

std::string RunDiagnostics::report(bool withCause) const {
  std::string lines;
  for (const BrokenChain& chain : brokenChains_)
    lines += brokenChainLine(chain) + '\n';
  if (withCause && cause_) lines += *cause_ + '\n';
  if (undoFileLeft_) lines += *undoFileLeft_ + '\n';
  if (brokenNotesFileLine_) lines += *brokenNotesFileLine_ + '\n';
  if (listFileLine_) lines += *listFileLine_ + '\n';
  for (const std::string& line : keepingRefused_)
    lines += line + '\n';
  if (notesMiss_) lines += notesMissLine(*notesMiss_) + '\n';
  return lines;
}

}  // namespace morvanel
