// The undo journal on the host's files: created only under a name that is free, for its owner
// alone; written as it goes, completed trailer first and state last, each flushed; every
// refusal of the host raised as a failure that leaves it incomplete; the repair's writes met
// by its entries only in their order.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/undo/undo_journal.h"
#include "platform/posix_host_files.h"
#include "runtime/failuretrap/failure.h"
#include "support/fault_injecting_files.h"
#include "support/paf_database.h"

namespace morvanel::testing {
namespace {

namespace fs = std::filesystem;

// The write at a terminator from `clearFrom` in a record of `fill`.
undo::Entry entry(std::int32_t recordNumber, std::int32_t rin, int clearFrom, char fill) {
  // No two tests need the same offsets: `clearFrom` counts from the byte after the record's link,
  // so clearFrom 5 puts the terminator at text bytes 5 to 7 and `noteEnd` at 8.
  undo::Entry made;
  made.recordNumber = recordNumber;
  made.rin = rin;
  made.clearFrom = clearFrom;
  made.noteEnd = clearFrom + 3;
  made.before.fill(fill);
  // The three NULs must fit inside `before` after the link and `clearFrom`, since `fill_n` checks
  // no bound.
  std::fill_n(made.before.begin() + undo::kLinkLength + clearFrom, 3, '\0');
  return made;
}

// The host given to `created` has to outlive the journal, which still calls it in `discard`; the
// tests therefore declare the host first.
class UndoJournalTest : public ::testing::Test {
 protected:
  // Every journal of one test gets this same name, and a creation refuses a name in use, so a test
  // that loops must remove the file before its next pass.
  std::string name() const { return (scratch.path() / "undo").string(); }

  // Each piece written, and each entry read back, in a transfer of its own unless asked.
  std::unique_ptr<UndoJournal> created(HostFiles& host, std::size_t bufferBytes = 1) {
    UndoJournal::Creation creation = UndoJournal::create(host, name(), bufferBytes);
    EXPECT_TRUE(creation.journal) << creation.refusal;
    return std::move(creation.journal);
  }

  // A journal of two entries, completed.
  void writeTwoEntries(UndoJournal& journal) {
    // The order is fixed: header, entries in the order the repair will write them, then
    // completion. With a buffer of one byte these calls make writes 2 to 6 of the host, the
    // creation having made write 1.
    journal.writeHeader("/data/NOTES2.DAT", 1024);
    journal.append(entry(2, 1, 5, 'a'));
    journal.append(entry(4, 3, 0, 'b'));
    journal.complete();
  }

  ScratchDirectory scratch;
  PosixHostFiles posix;
};

TEST_F(UndoJournalTest, ANameThatExistsOrCannotBeCreatedIsRefusedWithTheHostsReason) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::string relativeName;
    const char* reason;
  };
  const Case cases[] = {
      {"a file", [](const fs::path& p) { writeFile(p / "undo", "kept"); }, "undo",
       std::strerror(EEXIST)},
      {"a link to a file",
       [](const fs::path& p) {
         writeFile(p / "other", "kept");
         fs::create_symlink(p / "other", p / "undo");
       },
       "undo", std::strerror(EEXIST)},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink(p / "nowhere", p / "undo"); },
       "undo", std::strerror(EEXIST)},
      {"a directory", [](const fs::path& p) { fs::create_directory(p / "undo"); }, "undo",
       std::strerror(EEXIST)},
      {"a missing directory", [](const fs::path&) {}, "missing/undo", std::strerror(ENOENT)},
  };
  // Each case gets a directory of its own, so that what one prepares cannot occupy the name
  // another expects to be free.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory place;
    c.prepare(place.path());
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(place.path()))
      before.push_back(e.path().filename().string());
    const UndoJournal::Creation creation =
        UndoJournal::create(posix, (place.path() / c.relativeName).string());
    EXPECT_FALSE(creation.journal);
    EXPECT_EQ(creation.refusal, c.reason);
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(place.path()))
      after.push_back(e.path().filename().string());
    EXPECT_EQ(after, before) << "something was created or removed";
    // Only the dangling link can trip this: a creation that followed the link would make its
    // target, and the refusal alone would not show it.
    EXPECT_FALSE(fs::exists(place.path() / "nowhere"));
  }
}

TEST_F(UndoJournalTest, TheFileIsForItsOwnerAloneWhateverTheUmask) {
  // A umask can only take bits away. A creation asking for 0666 would pass under 077, which leaves
  // 0600, but show as 0644 under 022 and as 0666 under 0.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    // The umask belongs to the whole process, so it is put back right after the creation, before a
    // fatal assertion can leave the test.
    const mode_t saved = ::umask(mask);
    const std::unique_ptr<UndoJournal> journal = created(posix);
    ::umask(saved);
    struct stat status;
    // `lstat` looks at the name itself, so a link to a regular file would not pass for one.
    ASSERT_EQ(::lstat(name().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask 07777 keeps the set-id and sticky bits as well as the permissions, so none of those
    // may be set either.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    journal->discard();
    EXPECT_FALSE(fs::exists(name()));
  }
}

TEST_F(UndoJournalTest, CompletionPutsTheTrailerOnTheDeviceBeforeTheStateAndFlushesTheDirectory) {
  FaultInjectingFiles host{posix};
  const std::unique_ptr<UndoJournal> journal = created(host);
  journal->writeHeader("/data/NOTES2.DAT", 1024);
  journal->append(entry(2, 1, 5, 'a'));
  // 24 bytes of fixed header, 16 of the path "/data/NOTES2.DAT" and 268 of one entry make 308, all
  // in the file before completion is asked for.
  EXPECT_EQ(readFile(name()).size(), 24u + 16 + 268) << "an entry was held back";
  // From here the host's record holds the calls of `complete` alone.
  host.forgetCalls();
  journal->complete();
  EXPECT_TRUE(journal->isComplete());

  const std::string file = readFile(name());
  ASSERT_EQ(file.size(), 24u + 16 + 268 + 16);
  std::vector<std::pair<HostCall, std::uint64_t>> calls;
  for (const HostCallRecord& call : host.calls())
    calls.emplace_back(call.call, call.offset);
  // The trailer goes at 324 - 16 = 308 and is flushed before the state is written. Were the two
  // written under one flush, a power cut could leave a file marked complete whose trailer never
  // reached the device.
  const std::vector<std::pair<HostCall, std::uint64_t>> expected = {
      {HostCall::kWrite, file.size() - 16},
      {HostCall::kFlush, 0},
      {HostCall::kWrite, undo::kStateOffset},
      {HostCall::kFlush, 0},
      {HostCall::kFlushDirectory, 0}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(host.calls().back().hostName, name());
  // The length is given because the literal holds a NUL, at which a plain string constructor would
  // stop.
  EXPECT_EQ(file.substr(undo::kStateOffset, 2), std::string("\1\0", 2));

  // The checksum agrees, and the file reads back as written.
  const undo::Parsed parsed = undo::parse(file);
  ASSERT_EQ(parsed.problem, undo::Problem::kNone);
  EXPECT_EQ(parsed.contents.notesPath, "/data/NOTES2.DAT");
  EXPECT_EQ(parsed.contents.notesLength, 1024u);
  ASSERT_EQ(parsed.contents.entries.size(), 1u);
  EXPECT_EQ(parsed.contents.entries[0].before, entry(2, 1, 5, 'a').before);
}

TEST_F(UndoJournalTest, TheEntriesReachTheFileAsTheyGoAndAreReadBackInFewTransfers) {
  FaultInjectingFiles host{posix};
  const std::unique_ptr<UndoJournal> journal = created(host, UndoJournal::kBufferBytes);
  journal->writeHeader("/data/NOTES2.DAT", 1024);
  std::size_t written = 24 + 16;
  // Three buffers' worth of entries, rounded down to whole entries per buffer, so that the buffer
  // has to be emptied along the way.
  const int entries = 3 * static_cast<int>(UndoJournal::kBufferBytes / undo::kEntrySize);
  for (int i = 0; i < entries; ++i) {
    // The fill runs through the alphabet with the entry's index, so an entry read back from the
    // wrong place differs from its neighbours in its bytes as well as in its numbers.
    journal->append(entry(i + 1, i, 0, static_cast<char>('a' + i % 26)));
    written += undo::kEntrySize;
    // `written` counts what was handed over and the file's size what arrived; the gap, which a
    // crash of the program would lose, may not exceed one buffer.
    ASSERT_LE(written, fs::file_size(name()) + UndoJournal::kBufferBytes)
        << "more than a buffer held back at entry " << i + 1;
  }
  journal->complete();
  ASSERT_EQ(fs::file_size(name()), written + undo::kTrailerSize);
  // The count includes the creation's own write. One transfer per entry would make it grow with
  // the number of entries.
  EXPECT_LE(host.callsOf(HostCall::kWrite).size(), 6u);

  host.forgetCalls();
  for (int i = 0; i < entries; ++i)
    journal->expectWrite(entry(i + 1, i, 0, static_cast<char>('a' + i % 26)));
  journal->expectNoMoreWrites();
  EXPECT_LE(host.callsOf(HostCall::kRead).size(), 4u);
}

TEST_F(UndoJournalTest, EveryRefusedTransferRaisesItsFailureAndLeavesTheFileIncomplete) {
  struct Step {
    HostCall call;
    int nth;
  };
  // Writes 2 to 6: the header's rest, two entries, the trailer, the state; the two flushes;
  // the directory's flush.
  const Step steps[] = {{HostCall::kWrite, 2}, {HostCall::kWrite, 3},         {HostCall::kWrite, 4},
                        {HostCall::kWrite, 5}, {HostCall::kWrite, 6},         {HostCall::kFlush, 1},
                        {HostCall::kFlush, 2}, {HostCall::kFlushDirectory, 1}};
  // Write 1 is absent because it belongs to the creation, which answers with a refusal instead of
  // raising a failure.
  for (const Step& step : steps) {
    for (const HostError error : {HostError::kDiskFull, HostError::kDeviceError,
                                  HostError::kReadOnlyFileSystem, HostError::kNotFound}) {
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(step.call)) + " #" +
                   std::to_string(step.nth) + ", error " + std::to_string(static_cast<int>(error)));
      // A new host for each pass starts the count of calls again, which `nth` relies on.
      FaultInjectingFiles host{posix};
      // The refusal is armed only as the nth call is about to be made, so that the earlier calls
      // of the same kind succeed.
      host.before(step.call, step.nth, [&host, &step, error] { host.failNext(step.call, error); });
      const std::unique_ptr<UndoJournal> journal = created(host);
      try {
        writeTwoEntries(*journal);
        ADD_FAILURE() << "no failure raised";
      } catch (const Failure& failure) {
        // Holds even where the host's own error is `kNotFound`: a lost undo file must not be
        // reported under the number for a file not found.
        EXPECT_NE(failure.number, failure::kFileNotFound);
        EXPECT_LT(failure.number, failure::kFirstInternal);
      }
      // This covers the last steps too: with the state already written, a refused flush of the
      // file or of its directory still leaves the journal incomplete.
      EXPECT_FALSE(journal->isComplete());
      journal->discard();
      EXPECT_FALSE(fs::exists(name()));
    }
  }
}

// A medium that cannot be written, and one that takes no byte more: the creation refused with
// the host's reason, and no file left.
TEST_F(UndoJournalTest, ACreationOrAnOpeningTheHostRefusesLeavesNoFile) {
  // The two calls fail at different points: a refused exclusive creation makes no file, while a
  // refused first write comes when the file exists and has to be removed again.
  for (const HostCall call : {HostCall::kCreateExclusive, HostCall::kWrite}) {
    SCOPED_TRACE(static_cast<int>(call));
    FaultInjectingFiles host{posix};
    const HostError error =
        call == HostCall::kWrite ? HostError::kDiskFull : HostError::kReadOnlyFileSystem;
    host.failNext(call, error);
    const UndoJournal::Creation creation = UndoJournal::create(host, name());
    EXPECT_FALSE(creation.journal);
    EXPECT_EQ(creation.refusal, injectedReason(error));
    EXPECT_FALSE(fs::exists(name()));
  }
}

// A file removed is found again after a power cut unless its directory reaches the device.
TEST_F(UndoJournalTest, ADiscardedFileIsRemovedAndThenItsDirectoryFlushed) {
  FaultInjectingFiles host{posix};
  const std::unique_ptr<UndoJournal> journal = created(host);
  journal->writeHeader("/data/NOTES2.DAT", 1024);
  journal->append(entry(2, 1, 5, 'a'));
  host.forgetCalls();
  EXPECT_EQ(journal->discard(), std::nullopt);
  std::vector<std::pair<HostCall, std::string>> calls;
  for (const HostCallRecord& call : host.calls())
    calls.emplace_back(call.call, call.hostName);
  // The close is recorded without a name. The directory is flushed last, since a flush before the
  // removal would not carry the removal to the device.
  const std::vector<std::pair<HostCall, std::string>> expected = {
      {HostCall::kClose, ""}, {HostCall::kRemove, name()}, {HostCall::kFlushDirectory, name()}};
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(fs::exists(name()));
}

// A removal the host refuses is told in one line with its reason, and the file stays; a file
// already gone, or a directory that cannot be flushed after the removal, leaves nothing to tell.
TEST_F(UndoJournalTest, ADiscardTellsOfAFileItCouldNotRemove) {
  const std::string left =
      "morvanel: " + name() + ": could not remove the undo file that was never completed: ";
  struct Case {
    const char* name;
    std::function<void(FaultInjectingFiles&)> prepare;
    std::optional<std::string> line;
    bool fileLeft;
  };
  const Case cases[] = {
      {"the removal refused",
       [](FaultInjectingFiles& host) {
         host.failNext(HostCall::kRemove, HostError::kAccessDenied);
       },
       left + injectedReason(HostError::kAccessDenied), true},
      {"the removal refused by the device",
       [](FaultInjectingFiles& host) { host.failNext(HostCall::kRemove, HostError::kDeviceError); },
       left + injectedReason(HostError::kDeviceError), true},
      {"the file removed meanwhile", [this](FaultInjectingFiles&) { fs::remove(name()); },
       std::nullopt, false},
      {"the directory's flush refused after the removal",
       [](FaultInjectingFiles& host) {
         host.failNext(HostCall::kFlushDirectory, HostError::kDeviceError);
       },
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingFiles host{posix};
    const std::unique_ptr<UndoJournal> journal = created(host);
    // The refusals are armed after the creation, so they fall on the calls that `discard` makes.
    c.prepare(host);
    EXPECT_EQ(journal->discard(), c.line);
    EXPECT_EQ(fs::exists(name()), c.fileLeft);
    // Frees the name for the next case where the file was left; where it is gone already,
    // `fs::remove` just returns false.
    fs::remove(name());
  }
}

// The opening written at the creation refused, and then the removal: the file is left, and said.
TEST_F(UndoJournalTest, ACreationThatCannotRemoveTheFileItMadeSaysSo) {
  FaultInjectingFiles host{posix};
  // The two refusals are armed for different kinds of call and each waits for its own: the write
  // fails first, and the removal that follows from it fails next.
  host.failNext(HostCall::kWrite, HostError::kDiskFull);
  host.failNext(HostCall::kRemove, HostError::kReadOnlyFileSystem);
  const UndoJournal::Creation creation = UndoJournal::create(host, name());
  EXPECT_FALSE(creation.journal);
  // The refusal keeps the first cause, the full disk; the failed removal is told apart from it in
  // `left` and does not replace it.
  EXPECT_EQ(creation.refusal, injectedReason(HostError::kDiskFull));
  EXPECT_EQ(creation.left, "morvanel: " + name() +
                               ": could not remove the undo file that was never completed: " +
                               injectedReason(HostError::kReadOnlyFileSystem));
  EXPECT_TRUE(fs::exists(name()));
}

TEST_F(UndoJournalTest, TheRepairsWritesAreMetByTheEntriesInTheirOrderAndNoneLeftOver) {
  const std::unique_ptr<UndoJournal> journal = created(posix);
  writeTwoEntries(*journal);
  // Turns a raised `Failure` into true. Any other exception passes through and fails the test.
  const auto raises = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Failure& failure) {
      EXPECT_NE(failure.number, failure::kFileNotFound);
      return true;
    }
    return false;
  };
  // A refused write uses up no entry: after this and the three mismatches below, the first entry
  // is still the one awaited and is then met.
  EXPECT_TRUE(raises([&] { journal->expectWrite(entry(4, 3, 0, 'b')); })) << "out of order";
  EXPECT_TRUE(raises([&] { journal->expectWrite(entry(2, 1, 6, 'a')); })) << "another clearing";
  EXPECT_TRUE(raises([&] { journal->expectWrite(entry(2, 1, 5, 'c')); })) << "other bytes";
  EXPECT_TRUE(raises([&] { journal->expectWrite(entry(3, 1, 5, 'a')); })) << "another record";
  EXPECT_FALSE(raises([&] { journal->expectWrite(entry(2, 1, 5, 'a')); }));
  // Asking too early raises a failure but does not skip the second entry, which the next call
  // still meets.
  EXPECT_TRUE(raises([&] { journal->expectNoMoreWrites(); })) << "an entry left over";
  EXPECT_FALSE(raises([&] { journal->expectWrite(entry(4, 3, 0, 'b')); }));
  EXPECT_FALSE(raises([&] { journal->expectNoMoreWrites(); }));
  // This write equals the last entry, but that entry is already used, so a repeat counts as a
  // write the file does not hold.
  EXPECT_TRUE(raises([&] { journal->expectWrite(entry(4, 3, 0, 'b')); })) << "past the last";
}

}  // namespace
}  // namespace morvanel::testing
