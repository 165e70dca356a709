#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/failuretrap/failure.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/run_ended.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"

namespace morvanel::testing {

// Runs `body` and returns the exit code of the end it reaches; a body that does not end the run
// is a test failure.
template <typename Body>
ExitCode endOf(Body&& body) {
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.code;
  }
  ADD_FAILURE() << "the run did not end";
  return ExitCode{-1};
}

// The in-memory terminal with one more key: pressed once nothing else is waiting, as a user
// answers "Hit any key to return to system" after everything typed before was discarded. It
// also notes the clock at each discard of the type-ahead.
class AnsweringTerminal : public FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;

  void discardTypeAhead() override {
    discardTimes.push_back(now());
    FakeTerminal::discardTypeAhead();
  }

  std::string takeKey() override {
    std::string key = FakeTerminal::takeKey();
    if (key.empty()) std::swap(key, lateKey);
    return key;
  }

  std::string lateKey = "x";
  std::vector<std::chrono::milliseconds> discardTimes;
};

// A console on the in-memory terminal with the trap wired to it, and a small flow of numbered
// steps run the way the program runs its own: each step announced to the trap, every Failure
// handed to it.
struct TrapRig {
  static constexpr int kHandlerLine = 400;
  static constexpr int kNotFoundReport = 70;

  using Steps = std::map<int, std::function<int()>>;

  struct HandlerVisit {
    std::uint16_t number;
    std::int32_t line;
  };

  explicit TrapRig(bool inputIsConsole = true, bool outputIsConsole = true)
      : terminal_(inputIsConsole, outputIsConsole) {}

  // Runs console operations the way a step of the flow does: an end the console meets goes to
  // the trap.
  template <typename Operations>
  void inStep(Operations&& operations) {
    try {
      operations();
    } catch (const ConsoleEnd& end) {
      trap_.carryOut(end);
    }
  }

  // The program's handler: back to the not-found report for the notes file's open (line 40) or
  // any "File not found"; otherwise it runs out.
  int handler() {
    visits_.push_back({trap_.readFailureNumber(), trap_.readFailureLine()});
    if (trap_.readFailureLine() == 40 || trap_.readFailureNumber() == failure::kFileNotFound) {
      return trap_.resumeAt(kNotFoundReport);
    }
    trap_.endOfFlow();
  }

  // Runs the steps from `line` until the flow reaches `stopAt`; the handler is line 400.
  void runFlow(int line, Steps steps, int stopAt) {
    steps[kHandlerLine] = [this] { return handler(); };
    while (line != stopAt) {
      try {
        trap_.enterStep(line);
        line = steps.at(line)();
      } catch (const Failure& failure) {
        line = trap_.takeFailure(failure);
      } catch (const ConsoleEnd& end) {
        trap_.carryOut(end);
      }
    }
  }

  // The start-up checks passed and the trap armed, as they are once the banner's key is in.
  void startArmed() {
    trap_.startUpChecks();
    trap_.armTrap(kHandlerLine);
  }

  std::string screenText() const {
    std::string text;
    for (int row = 1; row <= Screen::kRows; ++row)
      text += terminal_.rowTrimmed(row) + "\n";
    return text;
  }

  AnsweringTerminal terminal_;
  FakeHostSystem host_;
  Console console_{terminal_};
  FailureTrap trap_{console_, host_};
  std::vector<HandlerVisit> visits_;
};

class TrapTest : public ::testing::Test, protected TrapRig {};

}  // namespace morvanel::testing
