// A repair that keeps an undo file: the same run as without one, screen for screen and write
// for write, after a first walk that enters each write that changes a record in the file and
// completes it. Any end before it is complete leaves NOTES2.DAT untouched; from a complete one
// every record the repair wrote can be taken back, wherever the run ended, and -u puts them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/undo/kept_undo_run.h"
#include "support/random_database.h"

namespace morvanel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kFatalReport = "No RESUME in line 400 of module MORVANEL";
constexpr std::string_view kNothingRepaired = "; nothing was repaired\n";
constexpr std::string_view kStoppedThere =
    "; the repair stopped there: the RINs shown before it are repaired, a second run repairs the "
    "rest once the cause is mended\n";
constexpr std::string_view kChangedMeanwhile =
    " is not as the undo file has it: another program changed NOTES2.DAT since the undo file was "
    "made";

// What the undo file's journal was doing at a transfer of its own, as the cause line says it.
std::string doingAt(HostCall call) {
  switch (call) {
    case HostCall::kWrite:
      return "writing the undo file";
    case HostCall::kFlush:
      return "flushing the undo file to the disk";
    case HostCall::kFlushDirectory:
      return "flushing its directory to the disk";
    case HostCall::kRead:
      return "reading it back";
    default:
      return "?";
  }
}

// A write that reached the host: where, and the 256 bytes it carried.
using RecordWrite = std::pair<std::uint64_t, std::string>;

// The writes of a run that changed the notes file, in order, replayed on its bytes before it.
std::vector<RecordWrite> changingWrites(const FaultInjectingFiles& host, std::string notes) {
  std::vector<RecordWrite> changing;
  for (const HostCallRecord& write : host.callsOf(HostCall::kWrite)) {
    if (notes.compare(write.offset, write.bytes.size(), write.bytes) == 0) continue;
    changing.emplace_back(write.offset, write.bytes);
    notes.replace(write.offset, write.bytes.size(), write.bytes);
  }
  return changing;
}

std::vector<RecordWrite> writesOf(const std::vector<undo::Entry>& entries) {
  std::vector<RecordWrite> writes;
  for (const undo::Entry& entry : entries) {
    const undo::RecordBytes after = entry.after();
    writes.emplace_back(static_cast<std::uint64_t>(entry.recordNumber - 1) * 256,
                        std::string(after.begin(), after.end()));
  }
  return writes;
}

std::vector<undo::Entry> first(const std::vector<undo::Entry>& entries, std::size_t count) {
  return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<std::string> entriesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KeptUndo, OnRandomDatabasesTheRunIsAsWithoutAndTheFileHoldsExactlyTheChangingWrites) {
  int withEntries = 0;
  int endedEarly = 0;
  int recordsEnteredTwice = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    KeptUndoRun run(database);
    FaultInjectingFiles plainHost{run.posix};
    FakeHostSystem system;
    const KeptUndoRun::Outcome plain = run.run(plainHost, system, /*keeping=*/false);
    const std::string repaired = run.notes();
    run.restoreDatabase();

    const KeptUndoRun::Outcome kept = run.run();
    EXPECT_EQ(kept.code, plain.code);
    EXPECT_EQ(kept.output, plain.output);
    EXPECT_EQ(run.notes(), repaired);
    EXPECT_EQ(run.individuals(), database.individuals());
    EXPECT_EQ(entriesIn(run.data.path()), (std::vector<std::string>{"INDIV2.DAT", "NOTES2.DAT"}));
    EXPECT_EQ(entriesIn(run.undoDirectory.path()), std::vector<std::string>{"undo"});
    ASSERT_TRUE(kept.complete);
    const UndoFileView view = viewUndoFile(run.undoFile());
    EXPECT_EQ(view.state, undo::kStateComplete);
    EXPECT_TRUE(view.wellFormed);
    EXPECT_EQ(writesOf(view.entries), changingWrites(plainHost, database.notes()));
    const undo::Parsed parsed = undo::parse(run.undoFile());
    EXPECT_EQ(parsed.problem, undo::Problem::kNone);
    EXPECT_EQ(parsed.contents.notesPath, (run.data.path() / "NOTES2.DAT").string());
    EXPECT_EQ(parsed.contents.notesLength, database.notes().size());
    EXPECT_EQ(parsed.contents.entries.size(), view.entries.size());
    EXPECT_EQ(withEntriesTakenBack(run.notes(), view.entries), database.notes());

    const undo::UndoResult putBack = run.putBack();
    EXPECT_EQ(putBack.code, ExitCode::kDone) << putBack.errors;
    EXPECT_EQ(run.notes(), database.notes());
    EXPECT_EQ(run.individuals(), database.individuals());
    EXPECT_EQ(entriesIn(run.data.path()), (std::vector<std::string>{"INDIV2.DAT", "NOTES2.DAT"}));

    withEntries += !view.entries.empty();
    endedEarly += kept.code == ExitCode::kFatal;
    std::set<std::int32_t> records;
    for (const undo::Entry& entry : view.entries)
      recordsEnteredTwice += !records.insert(entry.recordNumber).second;
  }
  // Enough databases of each kind for the comparisons to mean something: with changes, with a
  // walk that ends the run, with a shared record changed twice.
  EXPECT_GT(withEntries, 50);
  EXPECT_GT(endedEarly, 10);
  EXPECT_GE(recordsEnteredTwice, 3);
}

// Four individuals, each with a one-record chain (records 2 to 5) whose note has stray bytes
// after its terminator; record 6 likewise, in no chain.
PafDatabase fourNotes() {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  for (int rin = 1; rin <= 4; ++rin) {
    database.addIndividual(static_cast<std::uint16_t>(rin));
    database.setNotes(rin + 1, 0, "Note " + std::to_string(rin) + "\0\0\0"s + "stray");
  }
  database.setNotes(6, 0, "Note of no one" + "\0\0\0"s + "stray");
  return database;
}

// The record as the repair leaves it: NUL from its note's terminator on.
std::string repairedRecord(const std::string& notes, int recordNumber) {
  std::string record = notes.substr(static_cast<std::size_t>(recordNumber - 1) * 256, 256);
  const std::size_t end = record.find("\0\0\0"s, 2);
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(end), record.end(), '\0');
  return record;
}

std::string withRecordsRepaired(std::string notes, const std::vector<int>& recordNumbers) {
  for (int recordNumber : recordNumbers) {
    notes.replace(static_cast<std::size_t>(recordNumber - 1) * 256, 256,
                  repairedRecord(notes, recordNumber));
  }
  return notes;
}

// A stop can land at every step of the run: before the undo file is complete it is removed and
// nothing is written; after, each record the pass has written can be taken back from it. Some
// stop lands before each of the pass's record writes.
TEST(KeptUndo, AStopAnywhereLeavesNothingWrittenOrAFileThatTakesTheWritesBack) {
  const PafDatabase database = fourNotes();
  std::set<std::size_t> writesDoneAtAStop;
  int stopsBeforeComplete = 0;
  bool ended = false;
  for (int checks = 0; !ended; ++checks) {
    SCOPED_TRACE("stop at check " + std::to_string(checks));
    ASSERT_LT(checks, 1000) << "the run never ended";
    KeptUndoRun run(database);
    run.undoBufferBytes = 1;
    FaultInjectingFiles host{run.posix};
    FakeHostSystem system;
    system.stopAfterChecks = checks;
    const KeptUndoRun::Outcome outcome = run.run(host, system);
    ended = !outcome.stopped;
    EXPECT_EQ(run.individuals(), database.individuals());
    if (!outcome.complete) {
      EXPECT_TRUE(outcome.stopped);
      EXPECT_FALSE(run.undoFileLeft());
      EXPECT_EQ(run.notes(), database.notes());
      ++stopsBeforeComplete;
      continue;
    }
    const UndoFileView view = viewUndoFile(run.undoFile());
    ASSERT_EQ(view.entries.size(), 4u);
    EXPECT_EQ(withEntriesTakenBack(run.notes(), view.entries), database.notes());
    const std::size_t notesWrites = host.callsOf(HostCall::kWrite).size() - 8;  // 8 of the file
    EXPECT_EQ(run.notes(), withEntriesWritten(database.notes(), first(view.entries, notesWrites)));
    if (outcome.stopped) writesDoneAtAStop.insert(notesWrites);
    const undo::UndoResult putBack = run.putBack();
    EXPECT_EQ(putBack.code, ExitCode::kDone) << putBack.errors;
    EXPECT_EQ(run.notes(), database.notes());
  }
  EXPECT_GT(stopsBeforeComplete, 3);
  for (std::size_t done = 0; done < 4; ++done) {
    EXPECT_TRUE(writesDoneAtAStop.count(done)) << "no stop before write " << done + 1;
  }
}

// The notes file let to another program before any of the repair's writes: the run ends there,
// the undo file is complete and stays, holds every write made, and takes them back.
TEST(KeptUndo, AFileLetToAnotherProgramBeforeAWriteLeavesTheUndoFileThatTakesTheWritesBack) {
  const PafDatabase database = fourNotes();
  for (std::size_t write = 1; write <= 4; ++write) {
    SCOPED_TRACE("before the repair's write " + std::to_string(write));
    KeptUndoRun run(database);
    run.undoBufferBytes = 1;
    FaultInjectingFiles host{run.posix};
    const std::string notesFile = (run.data.path() / "NOTES2.DAT").string();
    host.before(HostCall::kWrite, static_cast<int>(8 + write),  // 8 of the undo file
                [&] { host.endKeepingOf(notesFile); });
    FakeHostSystem system;
    const KeptUndoRun::Outcome outcome = run.run(host, system);
    EXPECT_EQ(outcome.code, ExitCode::kFatal);
    EXPECT_NE(outcome.output.find(kFatalReport), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.diagnostics,
              "morvanel: " + notesFile +
                  ": another program asked for it while the repair waited: close that program "
                  "and run morvanel again to finish the repair\n");
    EXPECT_TRUE(outcome.complete);
    ASSERT_TRUE(run.undoFileLeft());
    const UndoFileView view = viewUndoFile(run.undoFile());
    ASSERT_EQ(view.entries.size(), 4u);
    EXPECT_EQ(run.notes(), withEntriesWritten(database.notes(), first(view.entries, write - 1)));
    EXPECT_EQ(run.putBack().code, ExitCode::kDone);
    EXPECT_EQ(run.notes(), database.notes());
  }
}

// Each transfer of the undo file refused in turn, and each cut short: before the file is
// complete the run ends with the fatal report and nothing written to the notes; a read of an
// entry refused in the pass ends it before that entry's write.
TEST(KeptUndo, AnEndAtEveryTransferOfTheUndoFileEndsTheRunBeforeTheWriteItGuards) {
  const PafDatabase database = fourNotes();
  KeptUndoRun clean(database);
  clean.undoBufferBytes = 1;
  FaultInjectingFiles cleanHost{clean.posix};
  FakeHostSystem cleanSystem;
  ASSERT_EQ(clean.run(cleanHost, cleanSystem).code, ExitCode::kDone);
  const HostFiles::Handle undoHandle = cleanHost.callsOf(HostCall::kCreateExclusive)[0].handle;
  const std::vector<undo::Entry> entries = viewUndoFile(clean.undoFile()).entries;

  struct Transfer {
    HostCall call;
    int nth;
  };
  std::vector<Transfer> transfers = {{HostCall::kFlushDirectory, 1}};
  std::map<HostCall, int> counts;
  for (const HostCallRecord& call : cleanHost.calls()) {
    const int nth = ++counts[call.call];
    if (call.handle == undoHandle && call.call != HostCall::kCreateExclusive &&
        call.call != HostCall::kClose) {
      transfers.push_back({call.call, nth});
    }
  }
  ASSERT_EQ(transfers.size(), 1u + 8 + 2 + 4);  // 8 writes, 2 flushes, 4 reads back

  const std::pair<HostError, std::size_t> refusals[] = {
      {HostError::kDiskFull, 0}, {HostError::kDeviceError, 5}, {HostError::kNone, 1}};
  int readsBack = 0;
  for (const Transfer& transfer : transfers) {
    const bool readBack = transfer.call == HostCall::kRead;
    for (const auto& [error, transferred] : refusals) {
      if (transfer.call != HostCall::kRead && transfer.call != HostCall::kWrite &&
          error == HostError::kNone) {
        continue;  // only a transfer can be cut short
      }
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(transfer.call)) + " #" +
                   std::to_string(transfer.nth) + ", error " +
                   std::to_string(static_cast<int>(error)));
      KeptUndoRun run(database);
      run.undoBufferBytes = 1;
      FaultInjectingFiles host{run.posix};
      host.before(transfer.call, transfer.nth,
                  [&host, &transfer, error = error, transferred = transferred] {
                    host.failNext(transfer.call, error, transferred);
                  });
      FakeHostSystem system;
      const KeptUndoRun::Outcome outcome = run.run(host, system);
      EXPECT_EQ(run.individuals(), database.individuals());
      if (transfer.call == HostCall::kWrite && transfer.nth == 1) {
        // The opening, at the creation: refused as the creation is.
        EXPECT_FALSE(outcome.refusal.empty());
        EXPECT_FALSE(run.undoFileLeft());
        EXPECT_EQ(run.notes(), database.notes());
        continue;
      }
      EXPECT_EQ(outcome.code, ExitCode::kFatal);
      EXPECT_NE(outcome.output.find(kFatalReport), std::string::npos) << outcome.output;
      const std::string reason = error != HostError::kNone ? injectedReason(error)
                                 : readBack                ? "it ends early"
                                                           : "Disk full";
      EXPECT_EQ(outcome.diagnostics, "morvanel: " + run.undoName() + ": " + doingAt(transfer.call) +
                                         ": " + reason +
                                         std::string(readBack ? kStoppedThere : kNothingRepaired));
      EXPECT_EQ(outcome.complete, readBack);
      EXPECT_EQ(run.undoFileLeft(), readBack);
      const std::size_t written = readBack ? static_cast<std::size_t>(readsBack) : 0;
      EXPECT_EQ(run.notes(), withEntriesWritten(database.notes(), first(entries, written)));
      if (readBack) {
        const undo::UndoResult putBack = run.putBack();
        EXPECT_EQ(putBack.code, ExitCode::kDone) << putBack.errors;
        EXPECT_EQ(run.notes(), database.notes());
      }
    }
    readsBack += readBack;
  }
}

// A record the first walk cannot read ends the run with the fatal report before the undo file is
// complete: it is removed, and nothing is written.
TEST(KeptUndo, ARefusedReadInTheFirstWalkEndsTheRunWithNothingWritten) {
  const PafDatabase database = fourNotes();
  // The first walk reads the four individuals and their four notes records, in turns.
  for (int nth = 1; nth <= 8; ++nth) {
    SCOPED_TRACE("read " + std::to_string(nth));
    KeptUndoRun run(database);
    FaultInjectingFiles host{run.posix};
    host.before(HostCall::kRead, nth,
                [&host] { host.failNext(HostCall::kRead, HostError::kMediaError); });
    FakeHostSystem system;
    const KeptUndoRun::Outcome outcome = run.run(host, system);
    EXPECT_EQ(outcome.code, ExitCode::kFatal);
    EXPECT_NE(outcome.output.find(kFatalReport), std::string::npos) << outcome.output;
    // Odd reads are the individuals' (records 2 to 5), even ones their notes (records 2 to 5).
    const int rin = (nth + 1) / 2;
    const std::string read = nth % 2 == 1 ? "INDIV2.DAT: reading individuals record "
                                          : "NOTES2.DAT: reading notes record ";
    EXPECT_EQ(outcome.diagnostics, "morvanel: " + run.data.path().string() + "/" + read +
                                       std::to_string(rin + 1) + " (RIN " + std::to_string(rin) +
                                       "): injected refusal: media error" +
                                       std::string(kNothingRepaired));
    EXPECT_FALSE(outcome.complete);
    EXPECT_FALSE(run.undoFileLeft());
    EXPECT_EQ(run.notes(), database.notes());
    EXPECT_EQ(host.callsOf(HostCall::kRead).size(), static_cast<std::size_t>(nth));
  }
}

// An undo file that an end before its completion cannot remove is told after the cause of the
// end, and after a stop, which has no cause to tell, alone.
TEST(KeptUndo, AnUndoFileLeftByAnEndIsToldAfterTheCause) {
  const PafDatabase database = fourNotes();
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a stop" : "a refused read");
    KeptUndoRun run(database);
    FaultInjectingFiles host{run.posix};
    FakeHostSystem system;
    if (stopped) {
      system.stopAfterChecks = 2;
    } else {
      host.failNext(HostCall::kRead, HostError::kMediaError);
    }
    host.failNext(HostCall::kRemove, HostError::kAccessDenied);
    const KeptUndoRun::Outcome outcome = run.run(host, system);
    EXPECT_EQ(outcome.stopped, stopped);
    EXPECT_FALSE(outcome.complete);
    const std::string cause = "morvanel: " + run.data.path().string() +
                              "/INDIV2.DAT: reading individuals record 2 (RIN 1): injected "
                              "refusal: media error" +
                              std::string(kNothingRepaired);
    EXPECT_EQ(outcome.diagnostics, (stopped ? "" : cause) + "morvanel: " + run.undoName() +
                                       ": could not remove the undo file that was never "
                                       "completed: injected refusal: access denied\n");
    EXPECT_TRUE(run.undoFileLeft());
    EXPECT_EQ(run.notes(), database.notes());
  }
}

// Another program changes the files between the first walk and the pass (as the undo file's
// directory is flushed), as it can where the notes file cannot be kept from it (a file system
// without leases): the pass ends with the fatal report before the first write that the undo file
// does not hold, and the line that says the file was not kept follows the cause.
TEST(KeptUndo, AWriteTheFirstWalkDidNotEnterEndsTheRunBeforeItIsMade) {
  const PafDatabase database = fourNotes();
  struct Case {
    const char* name;
    std::function<void(PafDatabase&)> change;
    std::vector<int> repairedByThePass;
    std::string cause;  // without the prefix and the tail
  };
  const Case cases[] = {
      {"a record's stray bytes changed",
       [](PafDatabase& d) { d.notes()[2 * 256 + 2 + 9] = 'S'; },
       {2},
       "notes record 3 (RIN 2)" + std::string(kChangedMeanwhile)},
      {"a record repaired meanwhile, so its write changes nothing",
       [](PafDatabase& d) { d.notes().replace(2 * 256, 256, repairedRecord(d.notes(), 3)); },
       {2},
       "notes record 4 (RIN 3)" + std::string(kChangedMeanwhile)},
      {"the last record repaired meanwhile: an entry left over at the end",
       [](PafDatabase& d) { d.notes().replace(4 * 256, 256, repairedRecord(d.notes(), 5)); },
       {2, 3, 4},
       "@: the repair did not make every write the undo file holds: another program changed "
       "NOTES2.DAT since the undo file was made"},
      {"an individual's notes moved to a record the walk never saw",
       [](PafDatabase& d) { d.individuals()[2 * 92 + 90] = 5; },
       {2},
       "notes record 6 (RIN 2)" + std::string(kChangedMeanwhile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptUndoRun run(database);
    PafDatabase changed = database;
    c.change(changed);
    FaultInjectingFiles host{run.posix};
    for (int file = 0; file < 2; ++file)  // both written meanwhile
      host.failNext(HostCall::kKeep, HostError::kOther);
    host.before(HostCall::kFlushDirectory, 1, [&] { changed.writeTo(run.data.path()); });
    FakeHostSystem system;
    const KeptUndoRun::Outcome outcome = run.run(host, system);
    EXPECT_EQ(outcome.code, ExitCode::kFatal);
    EXPECT_NE(outcome.output.find(kFatalReport), std::string::npos) << outcome.output;
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(run.notes(), withRecordsRepaired(changed.notes(), c.repairedByThePass));
    std::string cause = c.cause;
    if (cause[0] == '@') cause.replace(0, 1, run.undoName());
    std::string notKept;
    for (const char* file : {"NOTES2.DAT", "INDIV2.DAT"}) {
      notKept += "morvanel: " + (run.data.path() / file).string() +
                 ": could not make sure that no other program has it open: injected refusal: "
                 "other\n";
    }
    EXPECT_EQ(outcome.diagnostics, "morvanel: " + cause + std::string(kStoppedThere) + notKept);
  }
}

// A walk that would end the run ends the first walk quietly: the file holds the writes up to
// that individual, and the pass makes them and ends there as it does without the file.
TEST(KeptUndo, AWalkThatEndsTheRunEndsTheFirstWalkThereAndThePassAfterItsWrites) {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);
  database.setNotes(2, 0, "One\0\0\0stray"s);
  database.addIndividual(2);
  database.setNotes(3, 0xffff, std::string(254, 'a'));  // its next record would be record 0
  database.addIndividual(3);
  database.setNotes(4, 0, "Three\0\0\0stray"s);
  KeptUndoRun run(database);
  const KeptUndoRun::Outcome plain = run.run(/*keeping=*/false);
  const std::string repaired = run.notes();
  ASSERT_EQ(plain.code, ExitCode::kFatal);
  ASSERT_EQ(repaired, withRecordsRepaired(database.notes(), {2}));
  run.restoreDatabase();

  const KeptUndoRun::Outcome kept = run.run();
  EXPECT_EQ(kept.code, ExitCode::kFatal);
  EXPECT_EQ(kept.output, plain.output);
  EXPECT_EQ(run.notes(), repaired);
  ASSERT_TRUE(kept.complete);
  const UndoFileView view = viewUndoFile(run.undoFile());
  ASSERT_EQ(view.entries.size(), 1u);
  EXPECT_EQ(view.entries[0].recordNumber, 2);
  EXPECT_EQ(view.entries[0].rin, 1);
  EXPECT_EQ(view.entries[0].clearFrom, 3);
}

}  // namespace
}  // namespace morvanel::testing

namespace morvanel::testing {
namespace {

// The first walk names the broken chains; the pass that walks them again does not: each is named
// once, as a repair without the undo file names it.
TEST(KeptUndo, EachBrokenChainIsNamedOnceAsWithoutTheUndoFile) {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);  // loops back to record 2
  database.setNotes(2, 1, std::string(254, 'a'));
  database.addIndividual(2);  // repaired
  database.setNotes(3, 0, "Kept\0\0\0stray"s);
  database.addIndividual(40);  // record 41 lies past the end
  database.addIndividual(3);   // record 4 has no note end and links to 0
  database.setNotes(4, 0, std::string(254, 'b'));
  const std::string named =
      "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 2\n"
      "morvanel: RIN 3: notes chain left as it is: notes record 41 lies past the end of "
      "NOTES2.DAT\n"
      "morvanel: RIN 4: notes chain left as it is: notes record 4 has no note end and links to 0\n";
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "with the undo file" : "without");
    KeptUndoRun run(database);
    const KeptUndoRun::Outcome outcome = run.run(keeping);
    EXPECT_EQ(outcome.code, ExitCode::kDone);
    EXPECT_EQ(outcome.diagnostics, named);
  }
}

}  // namespace
}  // namespace morvanel::testing
