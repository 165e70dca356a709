// A stop asked for by the host (a termination, hang-up or interrupt signal) lands between two
// steps of the flow, whichever step it is: the run unwinds with StopRequested, every file it
// opened is closed, each notes record is either as it was or as the repair makes it, and a
// second run completes the repair.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/repair_run.h"
#include "support/fault_injecting_files.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

class StopRequest : public RepairRun {
 protected:
  StopRequest() {
    database.setNotes(1, 0, "in no chain");
    for (int rin = 1; rin <= 4; ++rin) {
      database.addIndividual(static_cast<std::uint16_t>(rin));
      database.setNotes(rin + 1, 0, "Note " + std::to_string(rin) + "\0\0\0"s + "stray");
    }
    database.addIndividual(0);
    repaired = database.notes();
    for (int record = 2; record <= 5; ++record) {
      const std::size_t text = static_cast<std::size_t>(record - 1) * 256 + 2;
      std::fill(repaired.begin() + static_cast<std::ptrdiff_t>(text + 6),
                repaired.begin() + static_cast<std::ptrdiff_t>(text + 254), '\0');
    }
    database.writeTo(directory.path());
  }

  // The handles the host opened and not yet closed.
  static std::map<HostFiles::Handle, int> stillOpen(const FaultInjectingFiles& host) {
    std::map<HostFiles::Handle, int> open;
    for (const HostCallRecord& call : host.calls()) {
      if (call.call == HostCall::kOpen && call.error == HostError::kNone) ++open[call.handle];
      if (call.call == HostCall::kClose && --open[call.handle] == 0) open.erase(call.handle);
    }
    return open;
  }

  void expectEachRecordAsItWasOrRepaired(const std::string& notes) const {
    ASSERT_EQ(notes.size(), repaired.size());
    for (std::size_t offset = 0; offset < notes.size(); offset += 256) {
      SCOPED_TRACE("record " + std::to_string(offset / 256 + 1));
      const std::string record = notes.substr(offset, 256);
      EXPECT_TRUE(record == database.notes().substr(offset, 256) ||
                  record == repaired.substr(offset, 256));
    }
  }

  std::string repaired;
};

TEST_F(StopRequest, AStopBetweenAnyTwoStepsClosesEveryFileAndLeavesWholeRecords) {
  // Through the not-found report and the retry prompt, then the whole pass.
  const std::string input =
      "k" + directory.path().string() + "/missing\rr" + directory.path().string() + "\r";
  bool completed = false;
  int stopsInsideThePass = 0;  // with some records repaired and some not
  for (int checks = 0; !completed; ++checks) {
    SCOPED_TRACE("stop at check " + std::to_string(checks));
    ASSERT_LT(checks, 1000) << "the run never ended";
    database.writeTo(directory.path());
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
    terminal.feedInput(input);
    FakeHostSystem host;
    host.stopAfterChecks = checks;
    host.stopSignal = 1 + checks % 15;
    FaultInjectingFiles recording{files};
    try {
      EXPECT_EQ(runProgram(terminal, host, recording), ExitCode::kDone);
      completed = true;
    } catch (const StopRequested& stop) {
      EXPECT_EQ(stop.signalNumber, host.stopSignal);
    }
    EXPECT_TRUE(stillOpen(recording).empty()) << "a file was left open";
    const std::string notes = notesAfter();
    expectEachRecordAsItWasOrRepaired(notes);
    if (notes != database.notes() && notes != repaired) ++stopsInsideThePass;
    EXPECT_EQ(individualsAfter(), database.individuals());
    if (completed) {
      EXPECT_EQ(notes, repaired);
    }

    FakeTerminal again{false, true};
    again.feedInput("k" + directory.path().string() + "\r");
    ASSERT_EQ(runProgram(again, system, files), ExitCode::kDone);
    EXPECT_EQ(notesAfter(), repaired) << "a second run did not complete the repair";
  }
  EXPECT_GE(stopsInsideThePass, 3);
}

// Every record read or written can be preceded by a stop: for each number of transfers that a
// complete run makes, some stop lands with exactly that many done.
TEST_F(StopRequest, AStopCanLandBeforeEveryRecordReadOrWrite) {
  const auto transfers = [](const FaultInjectingFiles& host) {
    return host.callsOf(HostCall::kRead).size() + host.callsOf(HostCall::kWrite).size();
  };
  std::set<std::size_t> doneAtAStop;
  std::size_t total = 0;
  for (int checks = 0; total == 0; ++checks) {
    ASSERT_LT(checks, 1000) << "the run never ended";
    database.writeTo(directory.path());
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
    terminal.feedInput("k" + directory.path().string() + "\r");
    FakeHostSystem host;
    host.stopAfterChecks = checks;
    FaultInjectingFiles recording{files};
    try {
      ASSERT_EQ(runProgram(terminal, host, recording), ExitCode::kDone);
      total = transfers(recording);
    } catch (const StopRequested&) {
      doneAtAStop.insert(transfers(recording));
    }
  }
  ASSERT_GT(total, 8u);  // 5 individuals, 4 notes records read and written
  for (std::size_t done = 0; done < total; ++done) {
    EXPECT_TRUE(doneAtAStop.count(done)) << "no stop before transfer " << done + 1;
  }
}

}  // namespace
}  // namespace morvanel::testing
