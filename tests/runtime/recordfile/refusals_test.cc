/*
 * Checks which failure number a program gets when the host refuses a file operation, and what
 * state its files are left in. A test queues refusals with failNext; the host hands them out in
 * turn to later calls of the same kind, and carries out calls that meet none on real files in a
 * scratch directory. failureOf turns the Failure thrown by RecordFiles into its number, and the
 * tests compare that with the recorded host calls, the bound fields and the bytes on disk. The
 * order and number of queued refusals matter, because one left unused would hit a later call of
 * its kind.
 */
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>

#include "record_files_fixture.h"

namespace morvanel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One row of a table: `error` is what the host is made to answer, `failure` the number the program
// must get for it, and `cause` names the row in the trace when a check fails.
struct Refusal {
  const char* cause;
  HostError error;
  std::uint16_t failure;
};

// The access asked for by each recorded open, in call order. Refused opens are recorded too, so a
// fallback shows as several entries: a refused read-write open followed by a granted write-only
// one gives {kReadWrite, kWriteOnly}.
std::vector<FileAccess> accessesAsked(const FaultInjectingFiles& host) {
  std::vector<FileAccess> accesses;
  for (const HostCallRecord& open : host.callsOf(HostCall::kOpen))
    accesses.push_back(open.access);
  return accesses;
}

constexpr FileAccess kReadWrite = FileAccess::kReadWrite;
constexpr FileAccess kWriteOnly = FileAccess::kWriteOnly;
constexpr FileAccess kReadOnly = FileAccess::kReadOnly;

// One refusal decides the failure here, since an open for reading does not go on to another
// access. Several causes share a number: no free handle, a full disk and an unknown cause all come
// out as kFileNotFound.
TEST_F(RecordFilesTest, MapsRefusalsOfTheOpenForReading) {
  dir_.write("NOTES2.DAT", "notes");
  const Refusal refusals[] = {
      {"a directory of the path missing", HostError::kPathNotFound, failure::kPathNotFound},
      {"the file missing", HostError::kNotFound, failure::kFileNotFound},
      {"another program's lock", HostError::kLockedOrShared, failure::kPermissionDenied},
      {"access refused", HostError::kAccessDenied, failure::kPathFileAccessError},
      {"a directory named as a file", HostError::kNotRegularFile, failure::kPathFileAccessError},
      {"no free handle", HostError::kNoHandles, failure::kFileNotFound},
      {"any other refusal", HostError::kOther, failure::kFileNotFound},
      {"no room", HostError::kDiskFull, failure::kFileNotFound},
      {"write-protected", HostError::kReadOnlyFileSystem, failure::kPermissionDenied},
      {"drive not ready", HostError::kNotReady, failure::kDiskNotReady},
      {"unreadable medium", HostError::kMediaError, failure::kDiskMediaError},
      {"other disk error", HostError::kDeviceError, failure::kDeviceIoError},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    host_.failNext(HostCall::kOpen, r.error);
    EXPECT_EQ(failureOf([&] { files_.openForReading(name("NOTES2.DAT"), 1); }), r.failure);
    EXPECT_FALSE(files_.isOpen(1));
  }
  // Twelve rows must give twelve opens. A second attempt after a refusal would find the queue
  // empty, reach the real file and raise the count.
  EXPECT_EQ(host_.callsOf(HostCall::kOpen).size(), std::size(refusals));  // never tried again
}

// Both halves use real files after the injected refusals, so the access that is finally granted
// also limits what the file can do: write-only refuses getRecord, read-only refuses putRecord.
TEST_F(RecordFilesTest, FallsBackToWriteOnlyThenReadOnlyWhenAccessIsRefused) {
  dir_.write("NOTES2.DAT", "abcdefgh");
  host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  EXPECT_THAT(accessesAsked(host_), ElementsAre(kReadWrite, kWriteOnly));
  // No field is bound, so the record goes out as NUL bytes. Record 2 of length 4 covers bytes 4 to
  // 7, which is why "abcd" stays in front of four NULs.
  files_.putRecord(1, 2);  // a write-only file takes records
  EXPECT_EQ(dir_.read("NOTES2.DAT"), std::string("abcd") + std::string(4, '\0'));
  EXPECT_EQ(failureOf([&] { files_.getRecord(1, 1); }), failure::kPathFileAccessError);
  // The read was refused from the access the file was opened with; the host was not asked.
  EXPECT_THAT(host_.callsOf(HostCall::kRead), IsEmpty());
  files_.closeAll();

  // Forgetting the calls of the first half lets the checks below see just the opens and writes of
  // the second.
  host_.forgetCalls();
  host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
  // A lock leads on to the next access just as refused access does. The two refusals use up the
  // read-write and write-only attempts, and the read-only one reaches the file.
  host_.failNext(HostCall::kOpen, HostError::kLockedOrShared);
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  EXPECT_THAT(accessesAsked(host_), ElementsAre(kReadWrite, kWriteOnly, kReadOnly));
  EXPECT_EQ(files_.getRecord(1, 1), 4u);  // a read-only file gives its records
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, 1); }), failure::kPathFileAccessError);
  EXPECT_THAT(host_.callsOf(HostCall::kWrite), IsEmpty());
  EXPECT_TRUE(files_.isOpen(1));
}

// The reason the write accesses were refused is still felt after the open: putRecord fails with
// kPermissionDenied here, but with kPathFileAccessError in the test above, where access was denied
// or locked.
TEST_F(RecordFilesTest, WritesOnAReadOnlyFileSystemAreRefusedAsWriteProtected) {
  dir_.write("NOTES2.DAT", "abcdefgh");
  host_.failNext(HostCall::kOpen, HostError::kReadOnlyFileSystem);
  // Two refusals are needed, one for read-write and one for write-only; with just one, the
  // write-only open would succeed and getRecord could not work.
  host_.failNext(HostCall::kOpen, HostError::kReadOnlyFileSystem);
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  EXPECT_EQ(files_.getRecord(1, 2), 4u);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, 2); }), failure::kPermissionDenied);
  EXPECT_TRUE(files_.isOpen(1));
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "abcdefgh");
}

// The rows are the three refusals that make the open try a lesser access. The first two attempts
// always meet kAccessDenied, so a result that differs between rows can come from the third attempt
// alone.
TEST_F(RecordFilesTest, MapsRefusalsOfTheOpenAsRecordFileOnceEveryAccessIsRefused) {
  dir_.write("NOTES2.DAT", "notes");
  const Refusal refusals[] = {
      {"access refused", HostError::kAccessDenied, failure::kPathFileAccessError},
      {"another program's lock", HostError::kLockedOrShared, failure::kPermissionDenied},
      {"write-protected", HostError::kReadOnlyFileSystem, failure::kPermissionDenied},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    host_.forgetCalls();
    host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
    host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
    host_.failNext(HostCall::kOpen, r.error);  // the read-only attempt decides
    EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("NOTES2.DAT"), 1, 256); }), r.failure);
    EXPECT_THAT(accessesAsked(host_), ElementsAre(kReadWrite, kWriteOnly, kReadOnly));
    EXPECT_FALSE(files_.isOpen(1));
  }
}

// These refusals would not change with a lesser access, so the first one ends the open. Note that
// no free handle and an unknown cause give kPathFileAccessError here, while an open for reading
// turns both into kFileNotFound.
TEST_F(RecordFilesTest, MapsOtherRefusalsOfTheOpenAsRecordFileWithoutFallingBack) {
  dir_.write("NOTES2.DAT", "notes");
  const Refusal refusals[] = {
      {"a directory of the path missing", HostError::kPathNotFound, failure::kPathNotFound},
      {"a directory named as a file", HostError::kNotRegularFile, failure::kPathFileAccessError},
      {"no free handle", HostError::kNoHandles, failure::kPathFileAccessError},
      {"any other refusal", HostError::kOther, failure::kPathFileAccessError},
      {"drive not ready", HostError::kNotReady, failure::kDiskNotReady},
      {"unreadable medium", HostError::kMediaError, failure::kDiskMediaError},
      {"other disk error", HostError::kDeviceError, failure::kDeviceIoError},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    host_.forgetCalls();
    host_.failNext(HostCall::kOpen, r.error);
    EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("NOTES2.DAT"), 1, 256); }), r.failure);
    EXPECT_THAT(accessesAsked(host_), ElementsAre(kReadWrite));
    EXPECT_THAT(host_.callsOf(HostCall::kCreate), IsEmpty());
    EXPECT_FALSE(files_.isOpen(1));
  }
  // Gone between the attempts: not found, and not created behind the program's back either.
  host_.forgetCalls();
  // The file exists on disk throughout; the refusals only make it look locked away first and
  // missing second. The failure must then be that of the second attempt, not the access refusal
  // that led to it.
  host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
  host_.failNext(HostCall::kOpen, HostError::kNotFound);
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("NOTES2.DAT"), 1, 256, false); }),
            failure::kFileNotFound);
}

// NEW.DAT is really missing, so the first open gets its not-found answer from the real host and
// the injected refusal meets the create that follows. A missing directory gives kFileNotFound at
// this point, not the kPathNotFound that the same error gives at the open.
TEST_F(RecordFilesTest, MapsRefusalsOfCreatingTheMissingFile) {
  const Refusal refusals[] = {
      {"a full directory", HostError::kDirectoryFull, failure::kTooManyFiles},
      {"reported not found", HostError::kNotFound, failure::kFileNotFound},
      {"its directory gone", HostError::kPathNotFound, failure::kFileNotFound},
      {"access refused for a known cause", HostError::kAccessDenied, failure::kPathFileAccessError},
      {"any other cause", HostError::kOther, failure::kPathFileAccessError},
      {"no free handle", HostError::kNoHandles, failure::kPathFileAccessError},
      {"write-protected", HostError::kReadOnlyFileSystem, failure::kPermissionDenied},
      {"unreadable medium", HostError::kMediaError, failure::kDiskMediaError},
      {"other disk error", HostError::kDeviceError, failure::kDeviceIoError},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    host_.failNext(HostCall::kCreate, r.error);
    EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("NEW.DAT"), 1, 256); }), r.failure);
    EXPECT_FALSE(files_.isOpen(1));
  }
  // A refused create does not reach the real host, so the directory must still be empty after all
  // rows.
  EXPECT_THAT(dir_.entries(), IsEmpty());
}

// Creating and opening are separate host calls, so a failure of the second open leaves an empty
// file behind. Nothing removes it again.
TEST_F(RecordFilesTest, AFileCreatedStaysCreatedWhenTheOpenAfterwardsFails) {
  host_.failNext(HostCall::kOpen, HostError::kNotFound);  // the first attempt: not there yet
  host_.failNext(HostCall::kOpen, HostError::kNotFound);  // gone right after it was created
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("NEW.DAT"), 1, 256); }),
            failure::kFileNotFound);
  EXPECT_THAT(dir_.entries(), ElementsAre("NEW.DAT"));
  EXPECT_EQ(host_.callsOf(HostCall::kCreate).size(), 1u);

  // Four refusals script the whole path: not found at the first open, a real create, then
  // read-write, write-only and read-only each refused. With fewer, one of the later attempts would
  // succeed on the new file.
  host_.failNext(HostCall::kOpen, HostError::kNotFound);
  for (int attempt = 0; attempt < 3; ++attempt) {
    host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
  }
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("OTHER.DAT"), 1, 256); }),
            failure::kPathFileAccessError);
  EXPECT_THAT(dir_.entries(), ElementsAre("NEW.DAT", "OTHER.DAT"));
}

// A failed transfer must leave the file open and the fields usable, so one open and one bound
// field serve all rows, and each row starts from what the row before left.
TEST_F(RecordFilesTest, MapsRefusalsOfReadsAndWritesAndKeepsTheFileOpen) {
  const Refusal refusals[] = {
      {"another program's lock", HostError::kLockedOrShared, failure::kPermissionDenied},
      {"write-protected", HostError::kReadOnlyFileSystem, failure::kPermissionDenied},
      {"access refused", HostError::kAccessDenied, failure::kPathFileAccessError},
      {"any other refusal", HostError::kOther, failure::kPathFileAccessError},
      {"position out of reach", HostError::kPositionOutOfReach, failure::kBadRecordNumber},
      {"drive not ready", HostError::kNotReady, failure::kDiskNotReady},
      {"unreadable medium", HostError::kMediaError, failure::kDiskMediaError},
      {"other disk error", HostError::kDeviceError, failure::kDeviceIoError},
  };
  dir_.write("NOTES2.DAT", "abcdefgh");
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  StringVariable field;
  files_.bindFields(1, {{4, &field}});
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    // Record 1 fills the buffer with "abcd" first, so that leftovers would show: without the NUL
    // padding, the cut-short read of record 2 would give "efcd".
    files_.getRecord(1, 1);
    // Two bytes are really read before the refusal, the "ef" of record 2.
    host_.failNext(HostCall::kRead, r.error, 2);
    EXPECT_EQ(failureOf([&] { files_.getRecord(1, 2); }), r.failure);
    EXPECT_EQ(field.view(), std::string("ef\0\0", 4));  // what arrived, then NUL

    RecordFiles::setFieldLeft(field, "WXYZ");
    host_.failNext(HostCall::kWrite, r.error);
    EXPECT_EQ(failureOf([&] { files_.putRecord(1, 1); }), r.failure);
    // A refused write leaves the field as it was set, so the program can put the same record
    // again.
    EXPECT_EQ(field.view(), "WXYZ");
    EXPECT_TRUE(files_.isOpen(1));
  }
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "abcdefgh");
  // The field still holds "WXYZ" from the last row. With no refusal queued the same put now
  // succeeds, which shows that the earlier failures did not spoil the file or its buffer.
  files_.putRecord(1, 1);
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "WXYZefgh");
}

// Only another program's open of a file that a run which writes keeps is a failure: nothing may
// be written then. Every other refusal is told back, and the file stays open as it was for the
// run to go on.
TEST_F(RecordFilesTest, KeepingAFileFromOtherProgramsFailsOnlyWhenOneHasItAndTheRunWrites) {
  // `failure` 0 means that the refusal is returned, not thrown; the last two members are then what
  // it must say. For rows that fail they are not looked at.
  struct Case {
    const char* cause;
    Keeping keeping;
    OpenElsewhere openElsewhere;
    HostError error;
    std::uint16_t failure;
    bool openForWritingElsewhere;
    std::string hostReason;
  };
  // The second and third rows differ in OpenElsewhere alone: the same lock is a failure under
  // kFails and an answer under kIsTold. An open elsewhere carries no host reason, while the other
  // refusals pass on the host's own text.
  const Case cases[] = {
      {"another program's open", Keeping::kWhole, OpenElsewhere::kFails, HostError::kLockedOrShared,
       failure::kPermissionDenied, false, ""},
      {"another program's open for writing, for a run that writes", Keeping::kSharedWithReaders,
       OpenElsewhere::kFails, HostError::kLockedOrShared, failure::kPermissionDenied, false, ""},
      {"another program's open for writing, for a look", Keeping::kSharedWithReaders,
       OpenElsewhere::kIsTold, HostError::kLockedOrShared, 0, true, ""},
      {"neither its owner nor allowed", Keeping::kWhole, OpenElsewhere::kFails,
       HostError::kAccessDenied, 0, false, "injected refusal: access denied"},
      {"a file system without leases", Keeping::kSharedWithReaders, OpenElsewhere::kFails,
       HostError::kOther, 0, false, "injected refusal: other"},
  };
  dir_.write("NOTES2.DAT", "abcdefgh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
    const std::string hostName = files_.hostName(1);
    host_.failNext(HostCall::kKeep, c.error);
    // Set only if keepToThisProgram returns; when it throws, the optional stays empty and the
    // details are fetched with takeFailedOperation instead.
    std::optional<KeepingRefusal> refusal;
    EXPECT_EQ(failureOf([&] { refusal = files_.keepToThisProgram(1, c.keeping, c.openElsewhere); }),
              c.failure);
    if (c.failure != 0) {
      const std::optional<FailedFileOperation> failed = files_.takeFailedOperation();
      ASSERT_TRUE(failed);
      EXPECT_EQ(failed->operation, FailedFileOperation::Operation::kKeep);
      EXPECT_EQ(failed->hostName, hostName);
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->openForWritingElsewhere, c.openForWritingElsewhere);
      EXPECT_EQ(refusal->hostName, hostName);
      EXPECT_EQ(refusal->hostReason, c.hostReason);
    }
    EXPECT_TRUE(files_.isOpen(1));
    files_.closeAll();
  }

  // With no refusal queued the real host keeps the file. The result is then nullopt, and the
  // record must show that the handle of the latest open was the one kept.
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  EXPECT_EQ(files_.keepToThisProgram(1, Keeping::kWhole, OpenElsewhere::kFails), std::nullopt);
  const HostCallRecord kept = host_.callsOf(HostCall::kKeep).back();
  EXPECT_EQ(kept.handle, host_.callsOf(HostCall::kOpen).back().handle);
  EXPECT_EQ(kept.keeping, Keeping::kWhole);
  EXPECT_EQ(kept.error, HostError::kNone);
}

// A host may report a refusal after the whole record has arrived: the read fails all the same.
TEST_F(RecordFilesTest, ARefusedReadFailsEvenWithTheWholeRecordIn) {
  dir_.write("NOTES2.DAT", "abcdefgh");
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  StringVariable field;
  files_.bindFields(1, {{4, &field}});
  // All four bytes of record 2 arrive before the error, so a check of the count alone would take
  // this read as complete.
  host_.failNext(HostCall::kRead, HostError::kOther, 4);
  EXPECT_EQ(failureOf([&] { files_.getRecord(1, 2); }), failure::kPathFileAccessError);
  EXPECT_EQ(field.view(), "efgh");
}

// Unlike the refusals above, a write that runs out of room also closes the file, and closing
// empties its bound field.
TEST_F(RecordFilesTest, AWriteTheDiskCannotTakeClosesTheFileThenFails) {
  dir_.write("NOTES2.DAT", std::string(8, '.'));
  // kNone with a short count stands for a host that takes part of the record and reports no error;
  // it must end in the same kDiskFull as an explicit refusal.
  for (HostError error : {HostError::kDiskFull, HostError::kNone}) {
    SCOPED_TRACE(static_cast<int>(error));
    files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
    StringVariable field;
    files_.bindFields(1, {{4, &field}});
    RecordFiles::setFieldLeft(field, "ABCD");
    files_.putRecord(1, 1);
    host_.failNext(HostCall::kWrite, error, 3);  // three bytes taken, then no more
    EXPECT_EQ(failureOf([&] { files_.putRecord(1, 2); }), failure::kDiskFull);
    EXPECT_FALSE(files_.isOpen(1));
    EXPECT_EQ(field.view(), "");
    // Record 1 is whole, and of record 2 the bytes 4 to 6 were taken before the refusal; byte 7
    // keeps its old '.'.
    EXPECT_EQ(dir_.read("NOTES2.DAT"), "ABCDABC.");  // what was put before stays
    EXPECT_EQ(host_.callsOf(HostCall::kClose).back().handle,
              host_.callsOf(HostCall::kWrite).back().handle);
  }
}

// The number is free and the field unbound even though the close failed, so the next row can open
// file 1 again at once. A full disk reported here gives kPathFileAccessError, not the kDiskFull of
// a write.
TEST_F(RecordFilesTest, ARefusedCloseFreesTheNumberAndIsNotTriedAgain) {
  const Refusal refusals[] = {
      {"another program's lock", HostError::kLockedOrShared, failure::kPermissionDenied},
      {"any other refusal", HostError::kOther, failure::kPathFileAccessError},
      {"no room left", HostError::kDiskFull, failure::kPathFileAccessError},
      {"other disk error", HostError::kDeviceError, failure::kDeviceIoError},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    files_.openRecordFile(name("A.DAT"), 1, 4);
    StringVariable field;
    files_.bindFields(1, {{4, &field}});
    host_.failNext(HostCall::kClose, r.error);
    EXPECT_EQ(failureOf([&] { files_.closeFile({1}); }), r.failure);
    EXPECT_FALSE(files_.isOpen(1));
    EXPECT_FALSE(field.isBound());
    EXPECT_EQ(field.view(), "");
  }
}

TEST_F(RecordFilesTest, ClosingEverythingGoesOnAfterAFailedCloseWhenCalledAgain) {
  for (int fileNumber : {1, 2, 3}) {
    files_.openRecordFile(name("F" + std::to_string(fileNumber)), fileNumber, 4);
  }
  // The single refusal meets file 1, the first to be closed. The throw stops closeAll there, which
  // leaves 2 and 3 open for the second call.
  host_.failNext(HostCall::kClose, HostError::kLockedOrShared);
  EXPECT_EQ(failureOf([&] { files_.closeAll(); }), failure::kPermissionDenied);
  EXPECT_FALSE(files_.isOpen(1));
  EXPECT_TRUE(files_.isOpen(2));
  EXPECT_TRUE(files_.isOpen(3));
  EXPECT_EQ(failureOf([&] { files_.closeAll(); }), 0);
  EXPECT_FALSE(files_.isOpen(2));
  EXPECT_FALSE(files_.isOpen(3));

  std::vector<HostFiles::Handle> closed;
  for (const HostCallRecord& close : host_.callsOf(HostCall::kClose))
    closed.push_back(close.handle);
  std::vector<HostFiles::Handle> opened;
  for (const HostCallRecord& open : host_.callsOf(HostCall::kOpen)) {
    // The files do not exist yet, so each one costs a refused open, a create and a second open.
    // Only the opens that succeeded have a handle to be closed.
    if (open.error == HostError::kNone) opened.push_back(open.handle);
  }
  EXPECT_EQ(closed, opened);  // each once, in the order of the numbers
}

// The failure passes: the file stays open, and once the refusal is used up its length of 3 is
// learned.
TEST_F(RecordFilesTest, ALengthThatCannotBeLearnedIsABadRecordNumber) {
  dir_.write("A.DAT", "abc");
  files_.openForReading(name("A.DAT"), 1);
  host_.failNext(HostCall::kSize, HostError::kOther);
  EXPECT_EQ(failureOf([&] { files_.fileLength(1); }), failure::kBadRecordNumber);
  EXPECT_EQ(files_.fileLength(1), 3);
}

TEST_F(RecordFilesTest, ANameOnTheWorkingDirectoryNeedsOneThatCanBeRead) {
  dir_.write("A.DAT", "abc");
  host_.failNext(HostCall::kCurrentDirectory, HostError::kOther);
  EXPECT_EQ(failureOf([&] { files_.openForReading("A.DAT", 1); }), failure::kDeviceUnavailable);
  // Queued again so that the open by full name would meet it if it asked for the working
  // directory.
  host_.failNext(HostCall::kCurrentDirectory, HostError::kOther);
  files_.openForReading(name("A.DAT"), 1);  // a full name does without it
  EXPECT_EQ(files_.fileLength(1), 3);
}

// The host's own refusals, where they can be made for real.
TEST_F(RecordFilesTest, RefusesWhatIsNotARegularFileUnderTheName) {
  dir_.makeDirectory("DIR.DAT");
  dir_.makeFifo("FIFO.DAT");
  dir_.makeSocket("SOCK.DAT");
  for (std::string file : {name("DIR.DAT"), name("FIFO.DAT"), name("SOCK.DAT"),
                           std::string("C:\\DEV\\NULL"), name("")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(failureOf([&] { files_.openForReading(file, 1); }), failure::kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { files_.openRecordFile(file, 1, 256); }),
              failure::kPathFileAccessError);
    EXPECT_EQ(failureOf([&] { files_.openRecordFile(file, 1, 256, false); }),
              failure::kPathFileAccessError);
    EXPECT_FALSE(files_.isOpen(1));
  }
  EXPECT_THAT(host_.callsOf(HostCall::kCreate), IsEmpty());
  EXPECT_THAT(dir_.entries(), ElementsAre("DIR.DAT", "FIFO.DAT", "SOCK.DAT"));
}

// A file-size limit makes the host take part of a record and refuse the rest, as a full disk
// does.
class FileSizeLimit {
 public:
  // SIGXFSZ ends the process by default, so it is ignored before the limit goes down; a write past
  // the limit then fails with an error instead. The limit holds for the whole process, so keep the
  // object's scope short.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. An unprivileged process may raise it back up to the hard
    // limit, but could not restore a lowered hard limit.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The reverse order of the constructor: the limit is lifted while the signal is still ignored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int);
};

TEST_F(RecordFilesTest, ARealWriteCutShortClosesTheFileThenFails) {
  files_.openRecordFile(name("NOTES2.DAT"), 1, 256);
  StringVariable text;
  files_.bindFields(1, {{256, &text}});
  RecordFiles::setFieldLeft(text, std::string(256, 'n'));
  {
    // Record 1 takes bytes 0 to 255. Record 2 starts at 256 and has room for 300 - 256 = 44 bytes,
    // the count checked at the end.
    const FileSizeLimit limit(300);
    files_.putRecord(1, 1);
    EXPECT_EQ(failureOf([&] { files_.putRecord(1, 2); }), failure::kDiskFull);
  }
  EXPECT_FALSE(files_.isOpen(1));
  EXPECT_EQ(text.view(), "");
  EXPECT_EQ(dir_.read("NOTES2.DAT"), std::string(300, 'n'));
  EXPECT_EQ(host_.callsOf(HostCall::kWrite).back().count, 44u);
}

// Closing such a file asks for no flush, and putRecord is refused before the host sees a write.
TEST_F(RecordFilesTest, ARecordFileOpenedReadOnlyAsksForReadingAloneAndRefusesWrites) {
  dir_.write("NOTES2.DAT", "abcdefgh");
  files_.openRecordFileReadOnly(name("NOTES2.DAT"), 1, 4);
  EXPECT_EQ(files_.getRecord(1, 2), 4u);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, 1); }), failure::kPathFileAccessError);
  files_.closeAll();
  EXPECT_THAT(accessesAsked(host_), ElementsAre(kReadOnly));
  EXPECT_THAT(host_.callsOf(HostCall::kWrite), IsEmpty());
  EXPECT_THAT(host_.callsOf(HostCall::kFlush), IsEmpty());
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "abcdefgh");
}

// Refused access ends this open at once, where openRecordFile would try the lesser accesses, and a
// missing file is left missing.
TEST_F(RecordFilesTest, ARecordFileOpenedReadOnlyIsNeverCreatedNorTriedWithMoreAccess) {
  EXPECT_EQ(failureOf([&] { files_.openRecordFileReadOnly(name("MISSING.DAT"), 1, 4); }),
            failure::kFileNotFound);
  EXPECT_FALSE(dir_.exists("MISSING.DAT"));
  dir_.write("NOTES2.DAT", "abcd");
  host_.failNext(HostCall::kOpen, HostError::kAccessDenied);
  EXPECT_EQ(failureOf([&] { files_.openRecordFileReadOnly(name("NOTES2.DAT"), 1, 4); }),
            failure::kPathFileAccessError);
  EXPECT_EQ(failureOf([&] { files_.openRecordFileReadOnly(name("NOTES2.DAT"), 1, 0); }),
            failure::kIllegalFunctionCall);
  EXPECT_THAT(host_.callsOf(HostCall::kCreate), IsEmpty());
  // Two opens, for the missing file and the refused one: the record length of 0 was turned down
  // before the host was asked.
  EXPECT_EQ(host_.callsOf(HostCall::kOpen).size(), 2u);
  EXPECT_FALSE(files_.isOpen(1));
}

}  // namespace
}  // namespace morvanel::testing
