// A lease as the host files keep it through another program's request: the request is noted
// from the signal, and the lease's state as the system records it tells whether the other
// program still waits. Once it has been let in, a write through a kept handle is refused before
// a byte is written; the file it was let in to may be another than the one written.
#include "platform/lease_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_host_files.h"
#include "support/temp_dir.h"

namespace morvanel {
namespace {

using testing::TempDir;

// Another program that opens the file and does not wait (O_NONBLOCK): the lease's break begins
// and its holder is told, but no one is let in. True when the open was held back.
bool openedWithoutWaiting(const std::string& file, int access) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd < 0 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  // The signal reaches this process as the wait returns.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LeaseWatchTest : public ::testing::Test {
 protected:
  HostFiles::Handle kept(const char* name, FileAccess access, Keeping keeping) {
    dir_.write(name, "abcd");
    const HostFiles::Opened opened = files_.open(dir_.hostName(name), access);
    EXPECT_EQ(opened.error, HostError::kNone);
    EXPECT_EQ(files_.keepToThisProgram(opened.handle, keeping), HostError::kNone);
    return opened.handle;
  }

  TempDir dir_;
  PosixHostFiles files_;
};

// The lease still holds while the other program waits; it is over once the holder's lease is
// gone, or lowered from whole to shared with readers, as when the system lets the other in.
TEST_F(LeaseWatchTest, AFileIsStillKeptWhileTheOtherProgramWaitsAndNotOnceItIsLetIn) {
  struct Case {
    const char* name;
    Keeping keeping;
    int otherAccess;
    int leaseLeft;  // as the system leaves it when the break time is over; -1: still breaking
    bool stillKept;
  };
  const Case cases[] = {
      {"whole, a reader waits", Keeping::kWhole, O_RDONLY, -1, true},
      {"whole, a writer waits", Keeping::kWhole, O_RDWR, -1, true},
      {"whole, a reader let in", Keeping::kWhole, O_RDONLY, F_RDLCK, false},
      {"whole, a writer let in", Keeping::kWhole, O_RDWR, F_UNLCK, false},
      {"shared, a writer waits", Keeping::kSharedWithReaders, O_RDWR, -1, true},
      {"shared, a writer let in", Keeping::kSharedWithReaders, O_RDWR, F_UNLCK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostFiles::Handle handle = kept("K.DAT", FileAccess::kReadOnly, c.keeping);
    EXPECT_TRUE(files_.isStillKept(handle));
    ASSERT_TRUE(openedWithoutWaiting(dir_.hostName("K.DAT"), c.otherAccess));
    EXPECT_TRUE(leaseBreakAsked());
    if (c.leaseLeft >= 0) {
      ASSERT_EQ(::fcntl(handle, F_SETLEASE, c.leaseLeft), 0);
    }
    EXPECT_EQ(files_.isStillKept(handle), c.stillKept);
    EXPECT_EQ(files_.close(handle), HostError::kNone);
    EXPECT_FALSE(files_.isStillKept(handle));
  }
}

TEST_F(LeaseWatchTest, AWriteThroughAKeptHandleIsRefusedOnceAnyKeptFileWasLetToAnother) {
  const HostFiles::Handle notes = kept("NOTES2.DAT", FileAccess::kReadWrite, Keeping::kWhole);
  const HostFiles::Handle individuals =
      kept("INDIV2.DAT", FileAccess::kReadOnly, Keeping::kSharedWithReaders);
  dir_.write("UNDO.MVU", "");
  const HostFiles::Opened undo = files_.open(dir_.hostName("UNDO.MVU"), FileAccess::kReadWrite);
  ASSERT_EQ(undo.error, HostError::kNone);

  ASSERT_TRUE(openedWithoutWaiting(dir_.hostName("INDIV2.DAT"), O_RDWR));
  EXPECT_EQ(files_.writeAt(notes, 0, std::string("A")).error, HostError::kNone)
      << "refused while the other program still waits";
  ASSERT_EQ(::fcntl(individuals, F_SETLEASE, F_UNLCK), 0);
  EXPECT_TRUE(files_.isStillKept(notes));
  EXPECT_FALSE(files_.isStillKept(individuals));
  const HostFiles::Transferred refused = files_.writeAt(notes, 1, std::string("B"));
  EXPECT_EQ(refused.error, HostError::kNoLongerKept);
  EXPECT_EQ(refused.count, 0u);
  EXPECT_EQ(files_.writeAt(undo.handle, 0, std::string("U")).error, HostError::kNone)
      << "a file that is not kept is written as ever";
  for (const HostFiles::Handle handle : {notes, individuals, undo.handle})
    EXPECT_EQ(files_.close(handle), HostError::kNone);
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "Abcd");
}

}  // namespace
}  // namespace morvanel
