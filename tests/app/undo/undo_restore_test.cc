// Putting a repair back and listing it, in-process on real files: what is written, what is
// refused, and the lines said.
#include "app/undo/undo_restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/undo/kept_undo_run.h"
#include "platform/codepage437.h"
#include "platform/posix_host_files.h"
#include "support/fault_injecting_files.h"
#include "support/temp_dir.h"
#include "support/undo_scenario.h"

namespace morvanel::undo {
namespace {

using namespace std::string_literals;
using testing::HostCall;

// Each test starts from a new directory holding a completed undo file for the scenario's repair,
// puts NOTES2.DAT in some state, calls undoRepair and compares the exit code, the two texts and
// the file's bytes. The recorded host calls then tell what the final bytes can't: that a refusal
// wrote nothing, or that a flush came before the close.
class UndoRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both paths are set before the undo file is made, since undoPath is passed on to say where it
    // goes. NOTES2.DAT gets its content from the tests themselves, through setNotes.
    notesPath = directory.hostName("NOTES2.DAT");
    undoPath = directory.hostName("undo.mvu");
    scenario.takeUndoFile(testing::keptUndoFileOf(scenario.database(), directory.path(), undoPath));
  }
  // Runs through the shared `files`, so calls pile up over several runs in one test. A test that
  // counts the calls of one run has to call forgetCalls before it.
  UndoResult run(UndoMode mode = UndoMode::kPutBack) {
    return undoRepair(files, undoPath, mode, &appendCp437AsUtf8Text);
  }
  void setNotes(const std::string& bytes) { directory.write("NOTES2.DAT", bytes); }
  std::string notes() const { return directory.read("NOTES2.DAT"); }
  std::string notesError(const std::string& text) const {
    return "morvanel: " + notesPath + ": " + text + "\n";
  }
  std::string undoError(const std::string& text) const {
    return "morvanel: " + undoPath + ": " + text + "\n";
  }
  // The notes file left by a power cut in the write `write` (from 0), the writes before it made
  // whole: its record's bytes before `tornAt` as the write left them, the rest as before it.
  std::string tornNotes(std::size_t write, std::size_t tornAt) const {
    // `write` must be below entries().size(), as the state after it is needed too. For write 0
    // torn at 11, record 2 starts at byte 256: bytes 256 to 266 come from the state after the
    // write, and byte 267 onward stays as it was before. The file's length doesn't change.
    const std::string whole = scenario.notesAfter(write + 1);
    std::string notes = scenario.notesAfter(write);
    const std::size_t offset =
        testing::UndoScenario::offsetOf(scenario.entries()[write].recordNumber);
    notes.replace(offset, tornAt, whole, offset, tornAt);
    return notes;
  }
  // What -u -n writes for records 2, 3 and 4 in these states: after the terminator's NULs;
  // after the leading NULs of a split terminator's later record; record 3 from the second
  // write's note end, after its leading NUL, for its second write removed RIN 3's note too.
  static std::string listing(const std::string (&states)[3]) {
    // states[0], states[1] and states[2] belong to records 2, 3 and 4, so a record's index is its
    // number less 2. The removed texts stay the same whatever the state, because they come from
    // the repair and not from the notes file as it stands.
    return "notes record 2, RIN 2: " + states[0] + ": removed \"stray\"\n" +
           "notes record 3, RIN 3, RIN 5: " + states[1] +
           ": removed \"Shared\\x00\\x00\\x00tail \\\"q\\\" \\\\ \u00e9 and more stray "
           "text\\x01\"\n" +
           "notes record 4, RIN 4: " + states[2] + ": removed \"more stray\\x7F\"\n";
  }
  // A notes file with record `number` replaced by `bytes`.
  std::string withRecord(std::string file, std::int32_t number, const std::string& bytes) const {
    // Only the first bytes.size() bytes of the record are overwritten; the rest of it and the
    // file's length stay. With "Q" for record 3, byte 512 alone changes. The file is taken by
    // value, so calls can be nested to change two records.
    file.replace(testing::UndoScenario::offsetOf(number), bytes.size(), bytes);
    return file;
  }

  testing::TempDir directory;
  testing::UndoScenario scenario;
  PosixHostFiles posix;
  // Built on `posix`, so it must stay declared after it. Calls reach the real files unless a test
  // has armed a failure.
  testing::FaultInjectingFiles files{posix};
  std::string notesPath;
  std::string undoPath;
};

TEST_F(UndoRestore, PutsBackTheNotesAsTheyWereAfterARunEndedAtAnyWrite) {
  // Record 3 is written twice: after 2 writes, and after 3, it stands between the two.
  const std::size_t putBack[] = {0, 1, 2, 3, 3};
  for (std::size_t writes = 0; writes <= scenario.entries().size(); ++writes) {
    SCOPED_TRACE("after " + std::to_string(writes) + " writes");
    setNotes(scenario.notesAfter(writes));
    const UndoResult result = run();
    EXPECT_EQ(result.code, ExitCode::kDone);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(notes(), scenario.notesBefore());
    // Three wordings are checked: none, the singular for one record, and the plural with its
    // number.
    const std::string expected =
        putBack[writes] == 0
            ? "nothing to put back in " + notesPath + ": it is as before the repair\n"
        : putBack[writes] == 1 ? "put back 1 notes record in " + notesPath + "\n"
                               : "put back " + std::to_string(putBack[writes]) +
                                     " notes records in " + notesPath + "\n";
    EXPECT_EQ(result.output, expected);
  }
}

TEST_F(UndoRestore, WritesEachRecordOnceWholeThenFlushesAndASecondRunWritesNothing) {
  setNotes(scenario.notesAfterRepair());
  ASSERT_EQ(run().code, ExitCode::kDone);
  const auto writes = files.callsOf(HostCall::kWrite);
  // The repair wrote four times but three writes put it back: record 3 goes straight to its bytes
  // from before the first of its two writes, with no step through the state between them. Records
  // start at 256 times their number less 1, and are written in ascending order.
  ASSERT_EQ(files.writtenOffsets(), (std::vector<std::uint64_t>{256, 512, 768}));
  for (const auto& write : writes) {
    EXPECT_EQ(write.length, 256u);
    EXPECT_EQ(write.bytes, scenario.notesBefore().substr(write.offset, 256));
  }
  const auto& calls = files.calls();
  // Keeps the index of the last call but one in range. The flush must be the last thing done
  // before the close, so that no write can follow it.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].call, HostCall::kFlush);
  EXPECT_EQ(calls.back().call, HostCall::kClose);
  // The undo file is opened first and the notes file last, so the last open is the one that needs
  // write access.
  EXPECT_EQ(files.callsOf(HostCall::kOpen).back().access, FileAccess::kReadWrite);

  // Without this the first run's three writes would be counted with the second run's, which must
  // be none.
  files.forgetCalls();
  const UndoResult again = run();
  EXPECT_EQ(again.code, ExitCode::kDone);
  EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
  EXPECT_EQ(files.callsOf(HostCall::kFlush).size(), 1u);  // what an ended run left is flushed
  EXPECT_EQ(notes(), scenario.notesBefore());
}

TEST_F(UndoRestore, ARecordChangedSinceTheRepairRefusesEveryWrite) {
  struct Case {
    std::string name;
    std::string notes;
    std::string errors;
  };
  const std::string repaired = scenario.notesAfterRepair();
  const std::string record3 = notesError(
      "notes record 3 (RIN 3, RIN 5) was changed since the repair; nothing was put back");
  const std::string record4 =
      notesError("notes record 4 (RIN 4) was changed since the repair; nothing was put back");
  // The s suffix matters where the bytes begin with NULs: "\0\0Sx"s is four bytes long, while the
  // plain literal would make an empty string and leave the record unchanged. In the last case
  // record 4 is altered before record 3, yet the errors are expected in record order, with one
  // line for each changed record and not just for the first.
  const Case cases[] = {
      {"a byte of the shared record's text", withRecord(repaired, 3, "\0\0Sx"s), record3},
      {"its link", withRecord(repaired, 3, "\x05"s), record3},
      {"a byte past its clearing point", withRecord(repaired, 4, "\0\0\0\0\0\0\0\0\0X"s), record4},
      {"two records", withRecord(withRecord(repaired, 4, "Q"), 3, "Q"), record3 + record4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setNotes(c.notes);
    files.forgetCalls();
    const UndoResult result = run();
    EXPECT_EQ(result.code, ExitCode::kFatal);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
    EXPECT_EQ(notes(), c.notes);
  }
}

// A power cut in the middle of a write leaves its record part written: its first bytes as the
// write left them, the rest as before. That record is the repair's own and is put back like the
// others; one byte in it that is neither makes it a record changed since, and nothing is written.
TEST_F(UndoRestore, ARecordTornByACutWriteIsPutBackUnlessAByteIsNeitherState) {
  struct Case {
    const char* name;
    std::size_t write;   // the write cut short, from 0
    std::size_t tornAt;  // the first byte of its record the write did not reach
    const char* rins;    // of the torn record
  };
  // The two cuts for each write lie near the start and the end of the bytes it changes. Record 2
  // loses "stray" from bytes 10 to 14, so a cut at 11 has cleared one letter and a cut at 14
  // leaves only the last. The final pair cuts the second write to record 3, where the state before
  // it is already the repair's work and not the original.
  const Case cases[] = {
      {"record 2 after its first cleared byte", 0, 11, "2 (RIN 2)"},
      {"record 2 before its last stray byte", 0, 14, "2 (RIN 2)"},
      {"the shared record's first write, early", 1, 33, "3 (RIN 3, RIN 5)"},
      {"the shared record's first write, late", 1, 40, "3 (RIN 3, RIN 5)"},
      {"record 4, its whole text cleared, early", 2, 5, "4 (RIN 4)"},
      {"record 4, late", 2, 9, "4 (RIN 4)"},
      {"the shared record between its two writes, early", 3, 4, "3 (RIN 3, RIN 5)"},
      {"the shared record between its two writes, late", 3, 8, "3 (RIN 3, RIN 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string torn = tornNotes(c.write, c.tornAt);
    // A cut outside the bytes that the write changes would give one of the two whole states and
    // test nothing new. These two checks stop the test if the scenario's layout moves and the
    // offsets above no longer fall inside.
    ASSERT_NE(torn, scenario.notesAfter(c.write)) << "no byte of the write made";
    ASSERT_NE(torn, scenario.notesAfter(c.write + 1)) << "the whole write made";
    // The torn record counts as touched, hence the 1 added: write 0 gives one record, write 1 two,
    // write 2 three. Write 3 goes back to record 3, so the count is held at 3 where it would
    // otherwise be 4.
    const std::size_t records = std::min<std::size_t>(c.write + 1, 3);  // records 2, 3, 4 in turn
    std::string states[3];
    for (std::size_t i = 0; i < 3; ++i)
      states[i] = i < records ? "would be put back" : "as before the repair";

    setNotes(torn);
    // Listing comes first because it leaves the torn file as it is; the putting back that follows
    // needs the same torn bytes.
    const UndoResult listed = run(UndoMode::kListOnly);
    EXPECT_EQ(listed.code, ExitCode::kRepairsPending);
    EXPECT_EQ(listed.output, listing(states));
    EXPECT_EQ(listed.errors, "");
    const UndoResult putBack = run();
    EXPECT_EQ(putBack.code, ExitCode::kDone);
    EXPECT_EQ(putBack.errors, "");
    EXPECT_EQ(putBack.output, records == 1 ? "put back 1 notes record in " + notesPath + "\n"
                                           : "put back " + std::to_string(records) +
                                                 " notes records in " + notesPath + "\n");
    EXPECT_EQ(notes(), scenario.notesBefore());

    std::string spoiled = torn;
    // The first byte that the cut write did not reach, as an offset in the whole file: for the
    // first case 256 + 11 = 267.
    const std::size_t at =
        testing::UndoScenario::offsetOf(scenario.entries()[c.write].recordNumber) + c.tornAt;
    // The replacement must differ from the byte already there, so a Q becomes R and anything else
    // becomes Q.
    spoiled[at] = spoiled[at] == 'Q' ? 'R' : 'Q';
    setNotes(spoiled);
    files.forgetCalls();
    const UndoResult refused = run();
    EXPECT_EQ(refused.code, ExitCode::kFatal);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, notesError("notes record "s + c.rins +
                                         " was changed since the repair; nothing was put back"));
    EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
    EXPECT_EQ(notes(), spoiled);
    // Only the spoiled record's state changes. The listing still shows the other records as they
    // were, and still prints in full although it ends with kFatal.
    states[scenario.entries()[c.write].recordNumber - 2] = "changed since the repair";
    const UndoResult spoiledListing = run(UndoMode::kListOnly);
    EXPECT_EQ(spoiledListing.code, ExitCode::kFatal);
    EXPECT_EQ(spoiledListing.output, listing(states));
  }
}

TEST_F(UndoRestore, AnUndoFileThatCannotBeTrustedIsRefusedBeforeTheNotesFileIsOpened) {
  const std::string good = scenario.undoFile();
  std::string flipped = good;
  // One flipped bit in the middle, with the length unchanged, so the size can't give the change
  // away.
  flipped[300] ^= 0x10;
  std::string version3 = good;
  // Byte 8 holds the version. Everything else in the file is left as it was, and the answer must
  // name the version and not call the file altered.
  version3[8] = 3;
  struct Case {
    std::string name;
    std::string bytes;
    std::string errors;
  };
  const std::string torn = undoError("the undo file is torn or was altered; nothing was put back");
  // The kinds of refusal are kept apart. The first 30 bytes are enough to be known as an undo
  // file, so that piece is torn, while an empty file or the notes file's own bytes are not an undo
  // file at all. A file that was never completed gets its own line, since it means that the repair
  // had not begun.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 1), torn},
      {"torn inside the header", good.substr(0, 30), torn},
      {"altered", flipped, torn},
      {"foreign", scenario.notesBefore(), undoError("not an undo file; nothing was put back")},
      {"empty", "", undoError("not an undo file; nothing was put back")},
      {"another version", version3,
       undoError("an undo file of version 3, which this morvanel cannot read; nothing was put "
                 "back")},
      {"never completed", scenario.uncompletedUndoFile(),
       undoError("the undo file was never completed: the repair never began, and NOTES2.DAT "
                 "was not written")},
  };
  // The notes file is left in a state that a good undo file would put back, so a run that wrongly
  // went on would show in its bytes.
  setNotes(scenario.notesAfterRepair());
  // Both modes must give the same lines, so the listing too says that nothing was put back.
  for (const UndoMode mode : {UndoMode::kPutBack, UndoMode::kListOnly}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (mode == UndoMode::kListOnly ? ", listing" : ""));
      // Replaces the good undo file from SetUp at the same path, which is the one that run uses.
      directory.write("undo.mvu", c.bytes);
      files.forgetCalls();
      const UndoResult result = run(mode);
      EXPECT_EQ(result.code, ExitCode::kFatal);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.errors, c.errors);
      EXPECT_EQ(files.callsOf(HostCall::kOpen).size(), 1u);  // the undo file alone
      EXPECT_EQ(notes(), scenario.notesAfterRepair());
    }
  }
}

TEST_F(UndoRestore, AMissingOrUnreadableUndoFileIsRefusedWithItsReason) {
  directory.makeDirectory("folder");
  const std::string folder = directory.hostName("folder");
  const std::string missing = directory.hostName("missing.mvu");
  // Called directly because run is tied to undoPath. The command's own path must appear in the
  // error, followed by the system's reason.
  EXPECT_EQ(undoRepair(files, missing, UndoMode::kPutBack, &appendCp437AsUtf8Text).errors,
            "morvanel: " + missing +
                ": cannot read the undo file: No such file or directory; nothing was put back\n");
  EXPECT_EQ(undoRepair(files, folder, UndoMode::kPutBack, &appendCp437AsUtf8Text).errors,
            "morvanel: " + folder +
                ": cannot read the undo file: Is a directory; nothing was put back\n");
  // Armed only after the two calls above, so that it meets the first read of the next run, which
  // is that of the undo file.
  files.failNext(HostCall::kRead, HostError::kMediaError);
  const UndoResult unread = run();
  EXPECT_EQ(unread.code, ExitCode::kFatal);
  EXPECT_EQ(
      unread.errors,
      undoError("cannot read the undo file: injected refusal: media error; nothing was put back"));
}

TEST_F(UndoRestore, ANotesFileMissingOrOfAnotherLengthIsRefused) {
  struct Case {
    std::string name;
    bool present;
    std::string notes;
    std::string errors;
  };
  const std::string repaired = scenario.notesAfterRepair();
  // The length must match exactly, so a file that still ends on a record's edge is refused as
  // well. The full file is 7 records of 256 bytes, 1792 in all; one byte more gives 1793, and 768
  // bytes end just before record 4.
  const Case cases[] = {
      {"missing", false, "",
       notesError("cannot open the notes file: No such file or directory; nothing was put back")},
      {"one byte longer", true, repaired + "z",
       notesError("the notes file is 1793 bytes long, not 1792 as when the undo file was made; "
                  "nothing was put back")},
      {"one record shorter", true, repaired.substr(0, 768),
       notesError("the notes file is 768 bytes long, not 1792 as when the undo file was made; "
                  "nothing was put back")},
  };
  for (const UndoMode mode : {UndoMode::kPutBack, UndoMode::kListOnly}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (mode == UndoMode::kListOnly ? ", listing" : ""));
      // Removing a file that isn't there is no error, so this also works on the first turn. It
      // gives the missing case a directory without the file that an earlier case left.
      std::filesystem::remove(notesPath);
      if (c.present) setNotes(c.notes);
      files.forgetCalls();
      const UndoResult result = run(mode);
      EXPECT_EQ(result.code, ExitCode::kFatal);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.errors, c.errors);
      EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
    }
  }
}

TEST_F(UndoRestore, ARecordThatCannotBeReadRefusesEveryWrite) {
  setNotes(scenario.notesAfterRepair());
  // The hook runs just ahead of the third read and arms the failure there; armed at the start, it
  // would hit the undo file instead. With 256 as the transferred count, the read fails although a
  // whole record's length is reported, so the error must win over the count.
  files.before(HostCall::kRead, 3, [this] {  // the undo file, records 2, then 3
    files.failNext(HostCall::kRead, HostError::kDeviceError, /*transferred=*/256);
  });
  const UndoResult result = run();
  EXPECT_EQ(result.code, ExitCode::kFatal);
  EXPECT_EQ(
      result.errors,
      notesError(
          "cannot read notes record 3: injected refusal: device error; nothing was put back"));
  // Record 2 had been read well by then and could have been put back. That it wasn't shows that
  // the records are checked before the first write.
  EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
}

TEST_F(UndoRestore, AFailedWriteOrFlushSaysWhatMayHaveBeenPutBackAndARerunCompletesIt) {
  struct Case {
    std::string name;
    HostCall call;
    int nth;
    std::string errors;
  };
  const std::string again = "; run morvanel -u " + undoPath + " again to put back all";
  // The record whose write failed is named along with those before it, because some of its bytes
  // may have reached the file: a failure at the second write names records 2 and 3. A failed flush
  // puts all three in doubt, though their writes had succeeded.
  const Case cases[] = {
      {"the first write", HostCall::kWrite, 1,
       notesError("cannot write notes record 2: injected refusal: disk full; notes record 2 was "
                  "perhaps put back" +
                  again)},
      {"the second write", HostCall::kWrite, 2,
       notesError("cannot write notes record 3: injected refusal: disk full; notes records 2 and 3 "
                  "were perhaps put back" +
                  again)},
      {"the flush", HostCall::kFlush, 1,
       notesError("cannot flush the notes file to the device: injected refusal: disk full; notes "
                  "records 2, 3 and 4 were perhaps put back" +
                  again)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setNotes(scenario.notesAfterRepair());
    // A new object for each case starts the count of calls afresh, so that nth means the nth call
    // of this run.
    testing::FaultInjectingFiles failing{posix};
    failing.before(c.call, c.nth,
                   [&failing, &c] { failing.failNext(c.call, HostError::kDiskFull); });
    const UndoResult failed =
        undoRepair(failing, undoPath, UndoMode::kPutBack, &appendCp437AsUtf8Text);
    EXPECT_EQ(failed.code, ExitCode::kFatal);
    EXPECT_EQ(failed.output, "");
    EXPECT_EQ(failed.errors, c.errors);
    // No write follows a failed one: one or two are recorded, including the one that failed. When
    // the flush fails, all three have been made.
    EXPECT_EQ(failing.callsOf(HostCall::kWrite).size(),
              static_cast<std::size_t>(c.call == HostCall::kWrite ? c.nth : 3));

    // Goes through `files`, which has no failure armed, and starts from the mix of records that
    // the failed run left.
    const UndoResult rerun = run();
    EXPECT_EQ(rerun.code, ExitCode::kDone);
    EXPECT_EQ(notes(), scenario.notesBefore());
  }
}

TEST_F(UndoRestore, TheListingShowsEveryRecordItsStateAndWhatTheRepairRemoved) {
  struct Case {
    std::string name;
    std::string notes;
    ExitCode code;
    std::string states[3];
  };
  const std::string repaired = scenario.notesAfterRepair();
  // The exit code follows from the states: kDone when no record needs putting back,
  // kRepairsPending when at least one does, and kFatal as soon as one was changed since, even if
  // the others could be put back. After 3 writes record 3 holds only its first write's result,
  // which still counts as the repair's own.
  const Case cases[] = {
      {"after the repair",
       repaired,
       ExitCode::kRepairsPending,
       {"would be put back", "would be put back", "would be put back"}},
      {"between the shared record's writes",
       scenario.notesAfter(3),
       ExitCode::kRepairsPending,
       {"would be put back", "would be put back", "would be put back"}},
      {"after one write",
       scenario.notesAfter(1),
       ExitCode::kRepairsPending,
       {"would be put back", "as before the repair", "as before the repair"}},
      {"as before",
       scenario.notesBefore(),
       ExitCode::kDone,
       {"as before the repair", "as before the repair", "as before the repair"}},
      {"a record changed since",
       withRecord(repaired, 3, "Q"),
       ExitCode::kFatal,
       {"would be put back", "changed since the repair", "would be put back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setNotes(c.notes);
    files.forgetCalls();
    const UndoResult result = run(UndoMode::kListOnly);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.output, listing(c.states));
    const std::string changed = notesError(
        "1 notes record was changed since the repair; morvanel -u would put nothing back");
    EXPECT_EQ(result.errors, c.code == ExitCode::kFatal ? changed : "");
    EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
    // Listing doesn't flush either, unlike a putting back that finds nothing to do.
    EXPECT_TRUE(files.callsOf(HostCall::kFlush).empty());
    EXPECT_EQ(files.callsOf(HostCall::kOpen).back().access, FileAccess::kReadOnly);
    EXPECT_EQ(notes(), c.notes);
  }
}

// Three writes to record 6 with another record's write among them. The result must be in record
// order, while the writes within a record keep the order they were given in.
TEST(UndoRecords, ARecordGathersItsWritesNamingEachRinOnce) {
  Entry first;
  first.recordNumber = 6;
  first.rin = 3;
  first.clearFrom = 50;
  first.noteEnd = 53;
  first.before.fill('a');
  // Chained as in a real repair: each later write to record 6 has as its `before` what the
  // previous one left.
  Entry second = first;
  second.clearFrom = 20;
  second.noteEnd = 23;
  second.before = first.after();
  Entry third = second;
  third.rin = 8;
  third.clearFrom = 35;  // a later write that clears less changes nothing more
  third.noteEnd = 38;
  third.before = second.after();
  Entry other = first;
  other.recordNumber = 2;
  const std::vector<HeldRecord> held = heldRecords({first, second, other, third});
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].recordNumber, 2);
  EXPECT_EQ(held[1].recordNumber, 6);
  EXPECT_EQ(held[1].rins, (std::vector<std::int32_t>{3, 8}));
  // The original is what stood before the earliest write; a later write's `before` already lacks
  // some of the text.
  EXPECT_EQ(held[1].original, first.before);
  // The lowest note end of the three, 53, 23 and 38, and not that of the last write.
  EXPECT_EQ(held[1].noteEnd, 23);
  // One state is held for each write, even though the third equals the second.
  EXPECT_EQ(held[1].leftByRepair,
            (std::vector<RecordBytes>{first.after(), second.after(), third.after()}));
  // What was removed is counted from the note end and not from the clearing point: 254 - 23 = 231,
  // where starting at 20 would give 234.
  EXPECT_EQ(removedBytes(held[1]), std::string(231, 'a'));
}

TEST(UndoTexts, QuotedBytesEscapeControlsQuotesAndBackslashesAndShowGlyphs) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // The "b" stands in a literal of its own because b is a hex digit and would be read as part of
  // the escape before it. CR, LF and tab get the same \x form as other controls. In code page 437,
  // 0x82, 0xB0 and 0xFF are an accented e, a light shade and a no-break space, and they are shown
  // as such, while 0x7F is escaped.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\0"s, R"("\x00")"},
      {"a\x1F\x7F"
       "b",
       R"("a\x1F\x7Fb")"},
      {"\r\n\t", R"("\x0D\x0A\x09")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\PAF", R"("C:\\PAF")"},
      {"\\x00", R"("\\x00")"},  // a backslash and "x00" stay apart from a NUL
      {"caf\x82 \xB0\xFF", "\"caf\u00e9 \u2591\u00a0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(quotedBytes(c.bytes, &appendCp437AsUtf8Text), c.shown);
  }
}

// The notes file is kept wholly to put records back and shared with readers to list them.
// Another program that has it open refuses the putting back before any write; a writer beside
// the listing, or a file that could not be kept for another cause, is told after the run.
TEST_F(UndoRestore, ANotesFileNotKeptFromOtherProgramsRefusesThePuttingBackOrIsToldAfter) {
  const std::string notMadeSure = "could not make sure that no other program has it open: ";
  struct Case {
    std::string name;
    UndoMode mode;
    std::string notes;
    HostError refusal;
    std::string after;  // the line after what the run says alone; empty: it refuses
  };
  const std::string repaired = scenario.notesAfterRepair();
  const std::string changed = withRecord(repaired, 3, "\x05"s);
  // The same refusal weighs differently by mode: with kLockedOrShared the putting back stops,
  // while the listing goes on and adds a line. Other causes stop neither. The two cases with a
  // changed record check that the added line comes after the run's own error and doesn't replace
  // it.
  const Case cases[] = {
      {"putting back, another program's open", UndoMode::kPutBack, repaired,
       HostError::kLockedOrShared, ""},
      {"putting back, no leases", UndoMode::kPutBack, repaired, HostError::kOther,
       notesError(notMadeSure + "injected refusal: other")},
      {"putting back refused, no leases", UndoMode::kPutBack, changed, HostError::kOther,
       notesError(notMadeSure + "injected refusal: other")},
      {"listing, another program's open for writing", UndoMode::kListOnly, repaired,
       HostError::kLockedOrShared,
       notesError("another program has it open for writing: what this check shows may change "
                  "before a repair")},
      {"listing, neither owner nor allowed", UndoMode::kListOnly, changed, HostError::kAccessDenied,
       notesError(notMadeSure + "injected refusal: access denied")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setNotes(c.notes);
    // The same run with nothing refused supplies the expected code and texts. It may put the
    // records back, so the notes file is written again before the run under test.
    const UndoResult alone = run(c.mode);
    setNotes(c.notes);
    files.forgetCalls();
    files.failNext(HostCall::kKeep, c.refusal);
    const UndoResult result = run(c.mode);
    const std::vector<testing::HostCallRecord> kept = files.callsOf(HostCall::kKeep);
    ASSERT_EQ(kept.size(), 1u);
    // Opening the notes file is the last open of the run, so a matching handle shows that it is
    // the file being kept, and not the undo file.
    EXPECT_EQ(kept[0].handle, files.callsOf(HostCall::kOpen).back().handle);
    EXPECT_EQ(kept[0].keeping,
              c.mode == UndoMode::kPutBack ? Keeping::kWhole : Keeping::kSharedWithReaders);
    if (c.after.empty()) {
      EXPECT_EQ(result.code, ExitCode::kFatal);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.errors, notesError("another program has it open: close that program and "
                                          "run morvanel -u " +
                                          undoPath + " again; nothing was put back"));
      EXPECT_TRUE(files.callsOf(HostCall::kWrite).empty());
      EXPECT_TRUE(files.callsOf(HostCall::kFlush).empty());
      EXPECT_EQ(notes(), c.notes);
    } else {
      // Not being able to keep the file changes neither the outcome nor the output; it only adds
      // its line at the end of the errors.
      EXPECT_EQ(result.code, alone.code);
      EXPECT_EQ(result.output, alone.output);
      EXPECT_EQ(result.errors, alone.errors + c.after);
    }
  }
}

}  // namespace
}  // namespace morvanel::undo

namespace morvanel::undo {
namespace {

// Another program that keeps the notes file from this one (its lease) refuses its opening: the
// putting back and the listing stop there and say why and what to run again.
TEST_F(UndoRestore, ANotesFileAnotherProgramKeepsIsNamedAndNothingIsDone) {
  setNotes(scenario.notesAfterRepair());
  const std::string openElsewhere =
      "another program has it open: close that program and run "
      "morvanel -u " +
      undoPath;
  for (const UndoMode mode : {UndoMode::kPutBack, UndoMode::kListOnly}) {
    SCOPED_TRACE(mode == UndoMode::kPutBack ? "putting back" : "listing");
    testing::FaultInjectingFiles keptElsewhere{posix};
    // The first open is that of the undo file, so the second is that of the notes file.
    keptElsewhere.before(HostCall::kOpen, 2, [&] {
      keptElsewhere.failNext(HostCall::kOpen, HostError::kLockedOrShared);
    });
    const UndoResult result = undoRepair(keptElsewhere, undoPath, mode, &appendCp437AsUtf8Text);
    EXPECT_EQ(result.code, ExitCode::kFatal);
    EXPECT_EQ(result.output, "");
    // The command to run again must match the mode: the listing's has -n, and it says that nothing
    // was checked, as no record had been read.
    EXPECT_EQ(result.errors, notesError(mode == UndoMode::kPutBack
                                            ? openElsewhere + " again; nothing was put back"
                                            : openElsewhere + " -n again; nothing was checked"));
    EXPECT_TRUE(keptElsewhere.callsOf(HostCall::kWrite).empty());
    EXPECT_EQ(notes(), scenario.notesAfterRepair());
  }
}

// The notes file let to another program before one of the writes that put records back: that
// write and every later one are not made, and the line says to run -u again once it is closed.
// A rerun then puts back the rest.
TEST_F(UndoRestore, ANotesFileLetToAnotherProgramBeforeAWriteStopsThePuttingBackThere) {
  const std::string repaired = scenario.notesAfterRepair();
  for (int write = 1; write <= 3; ++write) {
    SCOPED_TRACE("before write " + std::to_string(write));
    setNotes(repaired);
    testing::FaultInjectingFiles letGo{posix};
    // The keeping ends right before the given write, after the file was opened, kept and checked,
    // so the run can only notice it while it is writing.
    letGo.before(HostCall::kWrite, write, [&] { letGo.endKeepingOf(notesPath); });
    const UndoResult result =
        undoRepair(letGo, undoPath, UndoMode::kPutBack, &appendCp437AsUtf8Text);
    EXPECT_EQ(result.code, ExitCode::kFatal);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              notesError("another program asked for it while the records were put back: close "
                         "that program and run morvanel -u " +
                         undoPath + " again to finish"));
    const std::vector<testing::HostCallRecord> writes = letGo.callsOf(HostCall::kWrite);
    // The stopped write is itself recorded, with a count of 0, and none comes after it. For write
    // 2, record 2 is back, the write of record 3 moved no bytes and record 4 was not tried.
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(write));
    EXPECT_EQ(writes.back().count, 0u);
    EXPECT_EQ(run().code, ExitCode::kDone);
    // After 0 writes means as before the repair, so the rerun has completed what was left.
    EXPECT_EQ(notes(), scenario.notesAfter(0));
  }
}

}  // namespace
}  // namespace morvanel::undo
