/*
 * Collects what a run has to say and turns it into lines for the standard error. A cause is worded
 * at the moment it is noted, from the stage, the check-only flag and the failing RIN held then, so
 * these have to be set before the failure is noted. Chains are held as small records and become
 * text only when a batch goes to the outlet or report() is called.
 */
#include "app/diagnostics/run_diagnostics.h"

#include "app/diagnostics/cause_line.h"
#include "app/diagnostics/chain_join_line.h"
#include "app/diagnostics/sharing_lines.h"

namespace morvanel {

// The failing RIN is used up by this one line; left standing, it would be named in a later failure
// that has no individual.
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

// The room is 1024 lines of 128 bytes, 131072 in all. The outlet gets a view into it that the next
// batch overwrites, so it must use or copy the text before returning. Clearing the chains keeps
// report() from telling them again.
void RunDiagnostics::handOutChains() {
  // Its room is made once, for the whole run.
  if (batchText_.empty()) batchText_.resize(kChainBatch * kLongestChainLine);
  outlet_({batchText_.data(), putChainLines(batchText_.data())});
  chains_.clear();
}

// In place: a database may have a line for each of its individuals.
std::size_t RunDiagnostics::putChainLines(char* room) const {
  char* at = room;
  for (const NamedChain& chain : chains_) {
    if (const ChainJoin* join = std::get_if<ChainJoin>(&chain)) {
      at = putChainJoinLine(at, *join);
    } else {
      const std::string line = brokenChainLine(std::get<BrokenChain>(chain)) + '\n';
      at += line.copy(at, line.size());
    }
  }
  return static_cast<std::size_t>(at - room);
}

// Starts with the largest size the chains' lines could need, then cuts it to what was written:
// three chains get 384 bytes first. Nothing is cleared, so a second call gives the same lines.
std::string RunDiagnostics::report(bool withCause) const {
  std::string lines(chains_.size() * kLongestChainLine, '\0');
  lines.resize(putChainLines(lines.data()));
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
