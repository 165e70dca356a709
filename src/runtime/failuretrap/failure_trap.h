#pragma once

#include <cstdint>
#include <functional>

#include "runtime/console/console.h"
#include "runtime/console/console_end.h"
#include "runtime/failuretrap/exit_code.h"
#include "runtime/failuretrap/failure.h"
#include "runtime/failuretrap/host_system.h"

namespace morvanel {

// The one failure trap of the run: takes every Failure the flow catches, enters the program's
// trap handler or ends the run, and carries out every end (orderly, fatal, break, and those the
// console throws) through its one closing sequence. Every end throws RunEnded for runProgram to
// return as the exit code.
class FailureTrap final {
 public:
  static constexpr const char* kModuleName = "MORVANEL";

  FailureTrap(Console& console, HostSystem& host);

  // The checks made before the banner. Raises nothing: a failed check ends the run.
  void startUpChecks();

  // The flow announces each numbered step as it begins (0 for the banner); a failure's line is
  // the step running when it was raised.
  void enterStep(int line) { currentLine_ = line; }

  void armTrap(int handlerLine);

  // The flow hands every Failure it catches here. Returns the handler's line when the handler
  // takes it; otherwise ends the run through the fatal report.
  int takeFailure(const Failure& failure);

  std::uint16_t readFailureNumber() const { return failureNumber_; }
  std::int32_t readFailureLine() const { return failureLine_; }

  // Leaves the handler; returns the line to go on at. Raises failure 20 when no handler is
  // active.
  int resumeAt(int line);
  // Control ran past the last step: failure 19 while the handler is active, else the orderly end.
  [[noreturn]] void endOfFlow();

  [[noreturn]] void endProgram(ExitCode code = ExitCode::kDone);
  [[noreturn]] void breakEnd();
  // An end the console threw: the break end, or the orderly end of a used-up input.
  [[noreturn]] void carryOut(const ConsoleEnd& end);

  // Closes every open file; each close that fails raises its Failure after freeing its file.
  void setFileCloser(std::function<void()> closeAll) { closeAll_ = std::move(closeAll); }

 private:
  [[noreturn]] void failAtStartUp(std::uint16_t number);
  [[noreturn]] void fatalReport(std::uint16_t number, int line);
  void writeReport(std::uint16_t number, int line);
  [[noreturn]] void closingSequence(ExitCode code);
  // Whether any close failed (each failure already reported).
  bool closeOpenFiles();
  void exitKeyWait();

  Console& console_;
  HostSystem& host_;
  std::function<void()> closeAll_;
  std::uint16_t failureNumber_ = 0;
  std::int32_t failureLine_ = 0;
  int currentLine_ = 0;
  int handlerLine_ = 0;  // 0: no handler armed
  bool handlerActive_ = false;
  bool breakPending_ = false;
  bool startUpFailure_ = false;
  bool breakCheckingSuspended_ = false;
};

}  // namespace morvanel
