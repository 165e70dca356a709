/*
 * Checks when RecordFiles asks the host to flush: for a file with records put since its last
 * flush, and before the file is closed. Calls go from the record files through host_, which
 * records them and can be told to refuse the next one of a kind, down to real files in a scratch
 * directory. The tests arm a refusal before the operation it is meant for, then read the recorded
 * calls to see which handles were flushed and in what order.
 */
#include <gmock/gmock.h>

#include "record_files_fixture.h"

namespace morvanel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A refused flush is recorded as well, so the list tells what was asked for, not what succeeded.
std::vector<HostFiles::Handle> flushedHandles(const FaultInjectingFiles& host) {
  std::vector<HostFiles::Handle> handles;
  for (const HostCallRecord& flush : host.callsOf(HostCall::kFlush))
    handles.push_back(flush.handle);
  return handles;
}

class FlushTest : public RecordFilesTest {
 protected:
  // File 1 with one record put, file 2 only read; returns file 1's handle.
  HostFiles::Handle openWrittenAndReadFiles() {
    dir_.write("NOTES2.DAT", "abcdefgh");
    dir_.write("INDIV2.DAT", "12345678");
    files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
    files_.openRecordFile(name("INDIV2.DAT"), 2, 4);
    files_.getRecord(2, 1);
    // Record 2 is read into the buffer and put back as it was, so file 1 counts as written while
    // its contents stay the same.
    files_.getRecord(1, 2);
    files_.putRecord(1, 2);
    // The put just made is the last write, so its handle is file 1's.
    return host_.callsOf(HostCall::kWrite).back().handle;
  }
};

TEST_F(FlushTest, OnlyAFileWithRecordsPutSinceItsLastFlushIsFlushed) {
  const HostFiles::Handle notes = openWrittenAndReadFiles();
  files_.flushFile(2);
  EXPECT_THAT(flushedHandles(host_), IsEmpty());
  files_.flushFile(1);
  files_.flushFile(1);  // nothing put since
  EXPECT_THAT(flushedHandles(host_), ElementsAre(notes));
  files_.putRecord(1, 1);
  files_.flushFile(1);
  EXPECT_THAT(flushedHandles(host_), ElementsAre(notes, notes));
}

TEST_F(FlushTest, AWriteRefusedBeforeAnyByteLeavesNothingToFlush) {
  dir_.write("NOTES2.DAT", "abcd");
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  host_.failNext(HostCall::kWrite, HostError::kDeviceError);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, 1); }), failure::kDeviceIoError);
  files_.flushFile(1);
  files_.closeAll();
  EXPECT_THAT(flushedHandles(host_), IsEmpty());
}

TEST_F(FlushTest, ARefusedFlushRaisesByItsCauseAndIsNotTriedAgainAtTheClose) {
  struct Refusal {
    const char* cause;
    HostError error;
    std::uint16_t failure;
  };
  const Refusal refusals[] = {
      {"an input or output error", HostError::kDeviceError, failure::kDeviceIoError},
      {"no room left", HostError::kDiskFull, failure::kDiskFull},
      {"a medium that cannot be written", HostError::kReadOnlyFileSystem,
       failure::kPermissionDenied},
      {"a damaged medium", HostError::kMediaError, failure::kDeviceIoError},
      {"no medium", HostError::kNotReady, failure::kDeviceIoError},
      {"any other cause", HostError::kOther, failure::kDeviceIoError},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.cause);
    // Each round looks at its own calls, as the count of one flush below depends on it.
    host_.forgetCalls();
    dir_.write("NOTES2.DAT", "abcd");
    files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
    files_.putRecord(1, 1);
    host_.failNext(HostCall::kFlush, r.error);
    EXPECT_EQ(failureOf([&] { files_.flushFile(1); }), r.failure);
    EXPECT_TRUE(files_.isOpen(1));
    // The refused flush is not owed any more: the close asks for none, and the count stays at 1.
    files_.closeAll();
    EXPECT_EQ(host_.callsOf(HostCall::kFlush).size(), 1u);
    EXPECT_EQ(dir_.read("NOTES2.DAT"), std::string(4, '\0'));  // the record stays put
  }
}

TEST_F(FlushTest, EveryCloseFlushesAWrittenFileFirstAndIgnoresARefusal) {
  struct Close {
    const char* how;
    std::function<void(RecordFiles&)> close;
  };
  const Close closes[] = {
      {"closing its number",
       [](RecordFiles& files) {
         files.closeFile({2, 1});
       }},
      {"closing every file", [](RecordFiles& files) { files.closeAll(); }},
  };
  for (const Close& c : closes) {
    // kNone arms no refusal, so the same steps also run with a flush that succeeds.
    for (HostError refusal : {HostError::kNone, HostError::kDeviceError}) {
      SCOPED_TRACE(std::string(c.how) + (refusal == HostError::kNone ? "" : ", flush refused"));
      host_.forgetCalls();
      const HostFiles::Handle notes = openWrittenAndReadFiles();
      host_.failNext(HostCall::kFlush, refusal);
      // Unlike flushFile, a close raises nothing when its flush is refused.
      EXPECT_EQ(failureOf([&] { c.close(files_); }), 0);
      EXPECT_THAT(flushedHandles(host_), ElementsAre(notes));
      const std::vector<HostCallRecord> calls = host_.calls();
      const auto flush = std::find_if(calls.begin(), calls.end(), [](const HostCallRecord& call) {
        return call.call == HostCall::kFlush;
      });
      // The handle is compared because file 2 is closed too, and its close may come before the
      // flush of file 1.
      const auto close = std::find_if(calls.begin(), calls.end(), [&](const HostCallRecord& call) {
        return call.call == HostCall::kClose && call.handle == notes;
      });
      EXPECT_LT(flush - calls.begin(), close - calls.begin());
      EXPECT_FALSE(files_.isOpen(1));
    }
  }
}

TEST_F(FlushTest, TheEndOfTheServiceFlushesAWrittenFile) {
  HostFiles::Handle notes = -1;
  {
    // A local object is used so that its destructor runs inside the test; the fixture's files_
    // outlives the test body.
    RecordFiles files(host_);
    dir_.write("NOTES2.DAT", "abcd");
    files.openRecordFile(name("NOTES2.DAT"), 1, 4);
    files.putRecord(1, 1);
    notes = host_.callsOf(HostCall::kWrite).back().handle;
  }
  EXPECT_THAT(flushedHandles(host_), ElementsAre(notes));
}

TEST_F(FlushTest, ADiskFullCloseFlushesWhatWasPutBefore) {
  dir_.write("NOTES2.DAT", "abcdefgh");
  files_.openRecordFile(name("NOTES2.DAT"), 1, 4);
  files_.putRecord(1, 1);
  // Armed after the first put, so that record 1 is written and waiting for a flush when the write
  // of record 2 closes the file.
  host_.failNext(HostCall::kWrite, HostError::kDiskFull, 0);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, 2); }), failure::kDiskFull);
  EXPECT_EQ(host_.callsOf(HostCall::kFlush).size(), 1u);
}

}  // namespace
}  // namespace morvanel::testing
