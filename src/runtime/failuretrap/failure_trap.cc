#include "runtime/failuretrap/failure_trap.h"

#include <chrono>

#include "runtime/failuretrap/report_text.h"
#include "runtime/failuretrap/run_ended.h"

namespace morvanel {
namespace {

// Keys typed before "Hit any key to return to system" or during this pause are discarded, so
// that a key still being pressed when the run began to end does not answer the prompt.
constexpr auto kClosingPause = std::chrono::milliseconds(200);

// A closer that keeps failing cannot hold the run: there are never more open files than file
// numbers, and each failing close frees its file.
constexpr int kMostCloseFailures = 255;

constexpr int kOldestSystemMajor = 2;
constexpr int kOldestSystemMinor = 10;

}  // namespace

FailureTrap::FailureTrap(Console& console, HostSystem& host) : console_(console), host_(host) {}

void FailureTrap::startUpChecks() {
  const HostSystem::Version version = host_.systemVersion();
  if (version.major < kOldestSystemMajor) {
    handlerActive_ = true;
    throw RunEnded{ExitCode::kFatal};
  }
  if (version.major == kOldestSystemMajor && version.minor < kOldestSystemMinor) {
    failAtStartUp(failure::kRequiresVersion210);
  }
  if (!host_.memoryEnough()) failAtStartUp(failure::kStartUpOutOfMemory);
  host_.suspendBreakChecking();
  breakCheckingSuspended_ = true;
}

void FailureTrap::armTrap(int handlerLine) {
  handlerLine_ = handlerLine;
}

int FailureTrap::takeFailure(const Failure& failure) {
  failureNumber_ = failure.number;
  if (failure.number >= failure::kFirstInternal || handlerActive_ || handlerLine_ == 0) {
    fatalReport(failure.number, currentLine_);
  }
  failureLine_ = currentLine_;
  handlerActive_ = true;
  return handlerLine_;
}

int FailureTrap::resumeAt(int line) {
  if (!handlerActive_) raiseFailure(failure::kResumeWithoutError);
  failureNumber_ = 0;
  handlerActive_ = false;
  return line;
}

void FailureTrap::endOfFlow() {
  if (!handlerActive_) endProgram();
  // The end of the handler is its failure point, so the report names the handler's own step.
  failureNumber_ = failure::kNoResume;
  fatalReport(failure::kNoResume, currentLine_);
}

void FailureTrap::endProgram(ExitCode code) {
  failureNumber_ = 0;
  closingSequence(code);
}

void FailureTrap::breakEnd() {
  breakPending_ = true;
  console_.writeRaw("*Break*");
  closingSequence(ExitCode::kBreak);
}

void FailureTrap::carryOut(const ConsoleEnd& end) {
  if (end.kind == ConsoleEnd::Kind::kBreak) breakEnd();
  // A redirected input used up before the run came to its end: an orderly end, yet the job
  // was not done, which the exit code tells.
  endProgram(ExitCode::kFatal);
}

void FailureTrap::failAtStartUp(std::uint16_t number) {
  failureNumber_ = number;
  fatalReport(number, 0);
}

void FailureTrap::fatalReport(std::uint16_t number, int line) {
  writeReport(number, line);
  closingSequence(ExitCode::kFatal);
}

void FailureTrap::writeReport(std::uint16_t number, int line) {
  if (isStartUpFailure(number)) startUpFailure_ = true;
  console_.lineEnd();
  console_.writeRaw(reportText(number, line, kModuleName));
  console_.lineEnd();
}

void FailureTrap::closingSequence(ExitCode code) {
  handlerActive_ = true;
  if (closeOpenFiles()) code = ExitCode::kFatal;
  if (failureNumber_ != 0 || breakPending_) exitKeyWait();
  if (breakCheckingSuspended_) host_.restoreBreakChecking();
  console_.present();
  throw RunEnded{code};
}

bool FailureTrap::closeOpenFiles() {
  if (!closeAll_) return false;
  bool anyFailed = false;
  for (int failures = 0; failures <= kMostCloseFailures; ++failures) {
    try {
      closeAll_();
      return anyFailed;
    } catch (const Failure& failure) {
      // Reported like any failure once the run is ending; the failing file is already freed,
      // so the next round closes the rest.
      anyFailed = true;
      failureNumber_ = failure.number;
      writeReport(failure.number, currentLine_);
    }
  }
  return anyFailed;
}

void FailureTrap::exitKeyWait() {
  const bool bothConsole = console_.inputIsConsole() && console_.outputIsConsole();
  if (!bothConsole && !startUpFailure_) return;
  console_.lineEnd();
  console_.writeRaw("Hit any key to return to system");
  console_.present();
  console_.pause(kClosingPause);
  console_.discardTypeAhead();
  console_.waitAnyKey();
  console_.lineEnd();
}

}  // namespace morvanel
