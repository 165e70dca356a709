// The repaired records are on the device before the run says it is done: the notes file, when
// a record was written to it, is flushed after the last individual and before the completion
// message; a refused flush is a fatal end. Every other end flushes a written notes file before
// it closes it, whatever the flush says; the individuals file is never flushed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/repair_run.h"
#include "support/fault_injecting_files.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

constexpr std::string_view kFatalReport =
    "No RESUME in line 400 of module MORVANEL at address 0190:0013";

class NotesFlush : public RepairRun {
 protected:
  // A fresh run: the files written anew, a terminal and a recorder of its own.
  ExitCode repairThroughRecorder() {
    database.writeTo(directory.path());
    terminal = FakeTerminal{/*inputIsConsole=*/false, /*outputIsConsole=*/outputIsConsole};
    terminal.feedInput("x" + directory.path().string() + "\r");
    return runProgram(terminal, system, recording());
  }
  // The recorder of the next run, to arm before it.
  FaultInjectingFiles& nextRecorder() {
    recorder_ = std::make_unique<FaultInjectingFiles>(files);
    return *recorder_;
  }
  FaultInjectingFiles& recording() const { return *recorder_; }
  // The handle of the notes file: the one every write went through.
  HostFiles::Handle notesHandle() const {
    const auto writes = recording().callsOf(HostCall::kWrite);
    EXPECT_FALSE(writes.empty());
    return writes.empty() ? -1 : writes.front().handle;
  }
  // Where in the recorded calls the first call of the kind on the handle came after the
  // position `from`; the end when there is none.
  std::ptrdiff_t nextCall(HostCall kind, HostFiles::Handle handle, std::ptrdiff_t from) const {
    const auto& calls = recording().calls();
    const auto found = std::find_if(
        calls.begin() + from, calls.end(),
        [&](const HostCallRecord& call) { return call.call == kind && call.handle == handle; });
    return found - calls.begin();
  }
  void expectFlushedOnceBeforeItsClose() const {
    const HostFiles::Handle notes = notesHandle();
    const auto flushes = recording().callsOf(HostCall::kFlush);
    ASSERT_EQ(flushes.size(), 1u) << "the notes file alone, once";
    EXPECT_EQ(flushes.front().handle, notes);
    const std::ptrdiff_t write = nextCall(HostCall::kWrite, notes, 0);
    const std::ptrdiff_t close = nextCall(HostCall::kClose, notes, write);
    EXPECT_LT(nextCall(HostCall::kFlush, notes, write), close);
    EXPECT_LT(close, static_cast<std::ptrdiff_t>(recording().calls().size()));
  }

  bool outputIsConsole = true;

 private:
  std::unique_ptr<FaultInjectingFiles> recorder_ = std::make_unique<FaultInjectingFiles>(files);
};

TEST_F(NotesFlush, AWrittenNotesFileIsFlushedBeforeTheCompletionMessage) {
  database.addIndividual(1);
  database.setNotes(2, 0, "Note\0\0\0stray"s);
  std::string row8AtTheFlush = "(never flushed)";
  nextRecorder().before(HostCall::kFlush, 1, [&] { row8AtTheFlush = row(8); });
  EXPECT_EQ(repairThroughRecorder(), ExitCode::kDone);
  EXPECT_EQ(row8AtTheFlush, "");
  EXPECT_EQ(row(8), std::string(31, ' ') + "**** ALL DONE ****");
  expectFlushedOnceBeforeItsClose();
}

TEST_F(NotesFlush, ARunThatWritesNothingFlushesNothing) {
  database.addIndividual(0);
  database.addIndividual(1);  // a chain that ends in a zero link: left as it is
  database.setNotes(2, 0, "no terminator", 'x');
  EXPECT_EQ(repairThroughRecorder(), ExitCode::kDone);
  EXPECT_EQ(row(8), std::string(31, ' ') + "**** ALL DONE ****");
  EXPECT_TRUE(recording().callsOf(HostCall::kWrite).empty());
  EXPECT_TRUE(recording().callsOf(HostCall::kFlush).empty());
}

TEST_F(NotesFlush, ARefusedFlushIsAFatalEndWithoutTheCompletionMessage) {
  for (HostError refusal :
       {HostError::kDeviceError, HostError::kDiskFull, HostError::kReadOnlyFileSystem}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    database = PafDatabase();
    database.addIndividual(1);
    database.setNotes(2, 0, "Note\0\0\0stray"s);
    nextRecorder().failNext(HostCall::kFlush, refusal);
    outputIsConsole = false;
    EXPECT_EQ(repairThroughRecorder(), ExitCode::kFatal);
    EXPECT_NE(terminal.output().find(kFatalReport), std::string::npos) << terminal.output();
    EXPECT_EQ(terminal.output().find("ALL DONE"), std::string::npos);
    expectFlushedOnceBeforeItsClose();  // and not tried again at the close
    EXPECT_EQ(noteTextOf(notesAfter(), 2), "Note" + std::string(250, '\0'));
  }
}

TEST_F(NotesFlush, AFatalEndFlushesAWrittenNotesFileAndIgnoresARefusal) {
  database.addIndividual(1);
  database.setNotes(2, 0, "Note\0\0\0stray"s);
  database.addIndividual(0x9000);  // a record number below 1: the fatal end
  for (HostError refusal : {HostError::kNone, HostError::kDeviceError}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    nextRecorder().failNext(HostCall::kFlush, refusal);
    outputIsConsole = false;
    EXPECT_EQ(repairThroughRecorder(), ExitCode::kFatal);
    EXPECT_NE(terminal.output().find(kFatalReport), std::string::npos);
    expectFlushedOnceBeforeItsClose();
  }
}

TEST_F(NotesFlush, AStopFlushesAWrittenNotesFileAndIgnoresARefusal) {
  database.addIndividual(1);
  database.setNotes(2, 0, "Note\0\0\0stray"s);
  database.addIndividual(0);
  for (HostError refusal : {HostError::kNone, HostError::kDeviceError}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    nextRecorder().failNext(HostCall::kFlush, refusal);
    // The stop lands after the write, as the next individual begins.
    recording().before(HostCall::kWrite, 1, [&] { system.stopAfterChecks = system.checks; });
    system.checks = 0;
    system.stopAfterChecks = -1;
    EXPECT_THROW(repairThroughRecorder(), StopRequested);
    expectFlushedOnceBeforeItsClose();
  }
}

}  // namespace
}  // namespace morvanel::testing
