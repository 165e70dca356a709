// The system calls that put the repairs on the disk, made to fail for real by a seccomp filter in
// the program's own process: a refused flush or record write ends the run through the fatal
// report, the standard error says what was refused and why in the system's words, and the exit
// code is 1. A program that skipped the flush, or took a refused write for done, fails here.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

constexpr char kFatalReport[] = "No RESUME in line 400 of module MORVANEL at address 0190:0013\r\n";

using Outcome = RedirectedOutcome;

class RefusedSystemCalls : public ::testing::Test {
 protected:
  RefusedSystemCalls() {
    fs::create_directories(data());
    PafDatabase files;
    files.setNotes(1, 0, "in no chain");
    files.addIndividual(1);
    files.addIndividual(2);
    files.setNotes(2, 0, "First\0\0\0stray"s);
    files.setNotes(3, 0, "Second\0\0\0stray"s);
    files.writeTo(data());
    original_ = files.notes();
  }
  fs::path data() const { return scratch_.path() / "paf"; }
  std::string notesFile() const { return (data() / "NOTES2.DAT").string(); }

  // A repair with redirected streams, the call refused in its process.
  Outcome repairWith(const RefusedSystemCall& refused) {
    return runRedirected(scratch_.path(), {}, "x" + data().string() + "\r", scratch_.path(),
                         &refused);
  }

  ScratchDirectory scratch_;
  std::string original_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(RefusedSystemCalls, ARefusedFlushIsAFatalEndThatSaysWhy) {
  const Outcome outcome = repairWith(RefusedSystemCall("fdatasync", EIO));
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_TRUE(contains(outcome.output, " 1 \r\n 2 \r\n\r\n"s + kFatalReport)) << outcome.output;
  EXPECT_FALSE(contains(outcome.output, "ALL DONE"));
  EXPECT_EQ(outcome.errors, "morvanel: " + notesFile() +
                                ": flushing the repairs to the disk: Input/output error; every "
                                "repair was written, but not all may be on the disk: a second "
                                "run completes the repair once the cause is mended\n");
}

TEST_F(RefusedSystemCalls, ARefusedRecordWriteIsAFatalEndThatSaysWhy) {
  const Outcome outcome = repairWith(RefusedSystemCall("pwrite64", ENOSPC));
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_TRUE(contains(outcome.output, "Checking Notes for RIN#  \r\n\r\n"s + kFatalReport))
      << outcome.output;
  EXPECT_EQ(outcome.errors, "morvanel: " + notesFile() +
                                ": writing notes record 2 (RIN 1): No space left on device; the "
                                "repair stopped there: the RINs shown before it are repaired, a "
                                "second run repairs the rest once the cause is mended\n");
  EXPECT_TRUE(readFile(data() / "NOTES2.DAT") == original_) << "nothing was written";
}

}  // namespace
}  // namespace morvanel::e2e
