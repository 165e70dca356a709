// On random databases, a dry run changes no byte, opens both files for reading alone, and lists
// exactly the RINs whose records the real run then changes, judged by the bytes each real write
// carries against the bytes it replaces; a dry run after the repair finds nothing to repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix_host_files.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/fault_injecting_files.h"
#include "support/paf_database.h"
#include "support/pass_transcript.h"
#include "support/random_database.h"

namespace morvanel::testing {
namespace {

constexpr std::string_view kFatalReport =
    "\r\nNo RESUME in line 400 of module MORVANEL at address 0190:0013\r\n";

struct ProgramRun {
  ExitCode code;
  PassTranscript pass;
  std::vector<HostCallRecord> calls;
};

ProgramRun runOn(const ScratchDirectory& scratch, RunMode mode) {
  FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
  terminal.feedInput("x" + scratch.path().string() + "\rq");
  FakeHostSystem system;
  PosixHostFiles files;
  FaultInjectingFiles recording{files};
  const ExitCode code = runProgram(terminal, system, recording, mode);
  return {code, passTranscript(terminal.output()), recording.calls()};
}

// The RINs of the real run whose write changed a byte: each RIN shown follows its one write.
std::vector<int> rinsWhoseWriteChanged(const ProgramRun& repair, std::string notes) {
  std::vector<int> changed;
  std::size_t shown = 0;
  for (const HostCallRecord& call : repair.calls) {
    if (call.call != HostCall::kWrite) continue;
    EXPECT_LT(shown, repair.pass.rins.size()) << "a write without its RIN";
    if (shown >= repair.pass.rins.size()) break;
    EXPECT_EQ(call.bytes.size(), 256u);
    EXPECT_LE(call.offset + call.bytes.size(), notes.size()) << "a write past the end";
    if (notes.compare(call.offset, call.bytes.size(), call.bytes) != 0) {
      changed.push_back(repair.pass.rins[shown]);
    }
    notes.replace(call.offset, call.bytes.size(), call.bytes);
    ++shown;
  }
  EXPECT_EQ(shown, repair.pass.rins.size());
  return changed;
}

void expectNothingWritten(const ProgramRun& dry) {
  for (const HostCallRecord& call : dry.calls) {
    EXPECT_NE(call.call, HostCall::kWrite);
    EXPECT_NE(call.call, HostCall::kFlush);
    EXPECT_NE(call.call, HostCall::kCreate);
    if (call.call == HostCall::kOpen) {
      EXPECT_EQ(call.access, FileAccess::kReadOnly);
    }
  }
}

std::string notesToRepairLine(std::size_t count) {
  return "**** CHECK DONE ****\r\nNotes to repair: " + std::to_string(count) +
         ". Nothing was written.\r\n";
}

TEST(DryRunProperty, ListsExactlyTheRinsWhoseRecordsTheRepairChanges) {
  int pending = 0;
  int unchangedWrites = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    ScratchDirectory scratch;
    database.writeTo(scratch.path());

    const ProgramRun dry = runOn(scratch, RunMode::kDryRun);
    expectNothingWritten(dry);
    EXPECT_EQ(readFile(scratch.path() / "NOTES2.DAT"), database.notes());
    EXPECT_EQ(readFile(scratch.path() / "INDIV2.DAT"), database.individuals());

    const ProgramRun repair = runOn(scratch, RunMode::kRepair);
    const std::vector<int> changed = rinsWhoseWriteChanged(repair, database.notes());
    EXPECT_EQ(dry.pass.rins, changed);
    unchangedWrites += static_cast<int>(repair.pass.rins.size() - changed.size());
    if (repair.code == ExitCode::kFatal) {
      EXPECT_EQ(dry.code, ExitCode::kFatal);
      EXPECT_EQ(dry.pass.ending.substr(0, kFatalReport.size()), kFatalReport);
      continue;
    }
    EXPECT_EQ(dry.code, changed.empty() ? ExitCode::kDone : ExitCode::kRepairsPending);
    EXPECT_EQ(dry.pass.ending.substr(0, notesToRepairLine(changed.size()).size()),
              notesToRepairLine(changed.size()));
    pending += !changed.empty();

    const ProgramRun again = runOn(scratch, RunMode::kDryRun);
    EXPECT_EQ(again.code, ExitCode::kDone);
    EXPECT_TRUE(again.pass.rins.empty());
    EXPECT_EQ(again.pass.ending.substr(0, notesToRepairLine(0).size()), notesToRepairLine(0));
  }
  // Enough of both kinds of database, and of writes that change nothing, for the comparison
  // above to mean something.
  EXPECT_GT(pending, 30);
  EXPECT_GT(unchangedWrites, 30);
}

}  // namespace
}  // namespace morvanel::testing
