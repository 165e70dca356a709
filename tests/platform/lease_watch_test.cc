// A lease as the host files keep it through another program's request: the request is noted
// from the signal, and the lease's state as the system records it tells whether the other
// program still waits. Once it has been let in, or once the time since the request comes within
// the margin of the break time, a write through a kept handle is refused before a byte is
// written; the file it was let in to may be another than the one written. The time and the
// break time come through the watch's seam: a clock of the test's and a setting file of its own.
#include "platform/lease_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/posix_host_files.h"
#include "platform/stop_signals.h"
#include "support/temp_dir.h"

namespace morvanel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using Nanoseconds = std::chrono::nanoseconds;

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

// The test's clock, which the watch reads in its signal handler too.
std::atomic<std::int64_t> testTime{0};
std::int64_t testNow() {
  return testTime.load();
}

// The descriptors of this process that are open on a lease's record.
int openRecords() {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.find("/fdinfo/") != std::string::npos) ++count;
  }
  return count;
}

std::string recordOf(int fd) {
  std::ifstream record("/proc/self/fdinfo/" + std::to_string(fd));
  return std::string(std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>());
}

class LeaseWatchTest : public ::testing::Test {
 protected:
  // Each test on a time of its own, far from any other test's continues.
  LeaseWatchTest() {
    static std::int64_t tests = 0;
    start_ = Nanoseconds(1h) * ++tests;
    testTime = start_.count();
    setBreakTime("45\n");
    useLeaseWatchHost({testNow, setting_.c_str()});
  }
  ~LeaseWatchTest() override { useLeaseWatchHost(systemLeaseWatchHost()); }

  void setBreakTime(const std::string& text) { std::ofstream(setting_) << text; }
  // The test's clock, from the test's start.
  void at(Nanoseconds sinceStart) { testTime = (start_ + sinceStart).count(); }

  HostFiles::Handle kept(const char* name, FileAccess access, Keeping keeping) {
    dir_.write(name, "abcd");
    const HostFiles::Opened opened = files_.open(dir_.hostName(name), access);
    EXPECT_EQ(opened.error, HostError::kNone);
    EXPECT_EQ(files_.keepToThisProgram(opened.handle, keeping), HostError::kNone);
    return opened.handle;
  }
  HostFiles::Handle keptNotes() {
    return kept("NOTES2.DAT", FileAccess::kReadWrite, Keeping::kWhole);
  }
  bool asked(int access = O_RDONLY) {
    return openedWithoutWaiting(dir_.hostName("NOTES2.DAT"), access);
  }
  HostError written(HostFiles::Handle handle, std::uint64_t offset = 0) {
    const HostFiles::Transferred transferred = files_.writeAt(handle, offset, std::string("W"));
    EXPECT_EQ(transferred.count, transferred.error == HostError::kNone ? 1u : 0u);
    return transferred.error;
  }

  TempDir dir_;
  std::string setting_ = dir_.hostName("lease-break-time");
  Nanoseconds start_;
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

// The request comes long after the files were kept, as in a repair held up by its output: from
// then on the system may have let the other program in whenever the record says so, however late
// the signal came.
TEST_F(LeaseWatchTest, AWriteThroughAKeptHandleIsRefusedOnceAnyKeptFileWasLetToAnother) {
  const HostFiles::Handle notes = keptNotes();
  const HostFiles::Handle individuals =
      kept("INDIV2.DAT", FileAccess::kReadOnly, Keeping::kSharedWithReaders);
  dir_.write("UNDO.MVU", "");
  const HostFiles::Opened undo = files_.open(dir_.hostName("UNDO.MVU"), FileAccess::kReadWrite);
  ASSERT_EQ(undo.error, HostError::kNone);

  at(100s);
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

// A breaker that does not wait stops nothing until the margin: the time is counted from the
// signal of the request, not from the lease's taking, nor from the first look after it, against
// the break time in force when the request came; a later request's own end, later, changes
// nothing. From the margin on, the file that is breaking is no longer kept, though its record
// still reads BREAKING; the one nobody asked for still is, and its record is not even read.
TEST_F(LeaseWatchTest, AWriteIsRefusedOnceTheBreakTimeIsWithinTheMarginOfTheRequest) {
  const int before = openRecords();
  const HostFiles::Handle notes = keptNotes();
  const HostFiles::Handle individuals =
      kept("INDIV2.DAT", FileAccess::kReadOnly, Keeping::kSharedWithReaders);
  at(100s);
  ASSERT_TRUE(asked());
  setBreakTime("5\n");  // too late for this request
  at(110s);
  EXPECT_EQ(written(notes), HostError::kNone) << "the first write after the request";
  setBreakTime("45\n");
  at(120s);
  ASSERT_TRUE(asked(O_RDWR)) << "a writer after the reader";
  const Nanoseconds edge = 100s + 45s - kLeaseBreakMargin;
  at(edge - 1ns);
  EXPECT_EQ(written(notes, 1), HostError::kNone) << "just before the margin";
  EXPECT_TRUE(files_.isStillKept(notes));
  at(edge);
  EXPECT_NE(recordOf(notes).find("BREAKING"), std::string::npos) << recordOf(notes);
  EXPECT_EQ(written(notes, 2), HostError::kNoLongerKept) << "at the margin";
  EXPECT_FALSE(files_.isStillKept(notes));
  EXPECT_TRUE(files_.isStillKept(individuals));
  EXPECT_EQ(openRecords(), before + 1);
  for (const HostFiles::Handle handle : {notes, individuals})
    EXPECT_EQ(files_.close(handle), HostError::kNone);
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "WWcd");
}

// The break time is the one in force at each request: a later request under a shorter one may
// be let in first, and its end counts.
TEST_F(LeaseWatchTest, ALaterRequestUnderAShorterBreakTimeBringsTheMarginForward) {
  const HostFiles::Handle notes = keptNotes();
  at(100s);
  ASSERT_TRUE(asked());
  setBreakTime("10\n");
  at(120s);
  ASSERT_TRUE(asked(O_RDWR));
  const Nanoseconds edge = 120s + 10s - kLeaseBreakMargin;
  at(edge - 1ns);
  EXPECT_EQ(written(notes), HostError::kNone);
  at(edge);
  EXPECT_EQ(written(notes, 1), HostError::kNoLongerKept);
  EXPECT_EQ(files_.close(notes), HostError::kNone);
}

// The setting as the system holds it: seconds and a line end. With 0 or less the system never
// lets the other program in by itself; a setting that cannot be read counts as none left.
TEST_F(LeaseWatchTest, TheBreakTimeIsTheOneTheSettingHeldAtTheRequest) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;  // nothing: no such file
    Nanoseconds sinceRequest;
    bool writes;
  };
  const Case cases[] = {
      {"3 s, at once", "3\n", 0s, true},
      {"3 s, a second on", "3\n", 1s, false},
      {"within the margin from the start", "2\n", 0s, false},
      {"no break time", "0\n", 1000h, true},
      {"a negative one", "-5\n", 1000h, true},
      {"the largest", "2147483647\n", 1000h, true},
      {"no setting", std::nullopt, 0s, false},
      {"no number", "x\n", 0s, false},
      {"more than a number", "45 s\n", 0s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(setting_);
    if (c.setting) setBreakTime(*c.setting);
    const HostFiles::Handle notes = keptNotes();
    at(0s);
    ASSERT_TRUE(asked(O_RDWR));
    at(c.sinceRequest);
    EXPECT_EQ(written(notes), c.writes ? HostError::kNone : HostError::kNoLongerKept);
    EXPECT_EQ(files_.close(notes), HostError::kNone);
  }
}

// A process held by a stop signal handles the request's signal only once it is continued: the
// request may have come at any time during the stop. Noted within a second of a continue, in
// either order, it counts as old as the break time; a continue further from it changes nothing.
TEST_F(LeaseWatchTest, ARequestNotedBesideAContinueCountsAsOldAsTheBreakTime) {
  struct Case {
    const char* name;
    Nanoseconds continued;  // from the request
    bool writes;
  };
  const Case cases[] = {
      {"continued just before", -500ms, false},
      {"continued just after", 500ms, false},
      {"continued long before", -5s, true},
      {"continued long after", 5s, true},
  };
  Nanoseconds request = 10s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostFiles::Handle notes = keptNotes();
    request += 100s;
    if (c.continued < 0s) {
      at(request + c.continued);
      ASSERT_EQ(::raise(SIGCONT), 0);
    }
    at(request);
    ASSERT_TRUE(asked());
    if (c.continued > 0s) {
      at(request + c.continued);
      ASSERT_EQ(::raise(SIGCONT), 0);
    }
    at(request + 6s);
    EXPECT_EQ(written(notes), c.writes ? HostError::kNone : HostError::kNoLongerKept);
    EXPECT_EQ(files_.close(notes), HostError::kNone);
  }
}

// Where the terminal's handler of SIGCONT was there before the lease (as in the dialogue), that
// one notes the continue. In a child process, which keeps the terminal's handlers to itself.
TEST_F(LeaseWatchTest, AContinueIsNotedByTheTerminalsHandlerToo) {
  const pid_t child = ::fork();
  if (child == 0) {
    installStopSignals();
    const HostFiles::Handle notes = keptNotes();
    at(10s);
    const bool requested = asked();
    at(10s + 500ms);
    ::raise(SIGCONT);
    ::_exit(requested && written(notes) == HostError::kNoLongerKept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was made";
}

// The record of a breaking lease is opened once, read again from its start at each look, and
// closed with its file: a look tells the state as it is now, not as it was at the first look.
TEST_F(LeaseWatchTest, TheRecordIsReadAgainAtEachLookUntilTheLeaseIsLowered) {
  const int before = openRecords();
  const HostFiles::Handle handle = kept("K.DAT", FileAccess::kReadOnly, Keeping::kWhole);
  at(100s);
  ASSERT_TRUE(openedWithoutWaiting(dir_.hostName("K.DAT"), O_RDONLY));
  EXPECT_TRUE(files_.isStillKept(handle));
  EXPECT_EQ(openRecords(), before + 1) << "the record kept open";
  EXPECT_TRUE(files_.isStillKept(handle)) << "the record read from its start again";
  ASSERT_EQ(::fcntl(handle, F_SETLEASE, F_RDLCK), 0);  // as the system lowers it at the break time
  EXPECT_FALSE(files_.isStillKept(handle));
  EXPECT_EQ(files_.close(handle), HostError::kNone);
  EXPECT_EQ(openRecords(), before) << "the record closed with its file";
}

// Once the record has read BREAKING, only this program or the system's break time can end the
// break, and that time, counted from the lease's taking, which no request comes before, is the
// earliest the system can: the record is not read again before its margin. The test lowers the
// lease itself, as only this program could so soon, to see when the record is read.
TEST_F(LeaseWatchTest, ABreakingLeasesRecordIsReadAgainOnlyOnceTheSystemCouldHaveEndedIt) {
  const HostFiles::Handle notes = keptNotes();
  at(1s);
  ASSERT_TRUE(asked());
  EXPECT_EQ(written(notes, 0), HostError::kNone);
  ASSERT_EQ(::fcntl(notes, F_SETLEASE, F_UNLCK), 0);
  const Nanoseconds edge = 45s - kLeaseBreakMargin;  // from the taking, at 0
  at(edge - 1ns);
  EXPECT_EQ(written(notes, 1), HostError::kNone)
      << "the record read before the system could end it";
  at(edge);
  EXPECT_EQ(written(notes, 2), HostError::kNoLongerKept) << "the record not read once it could";
  EXPECT_EQ(files_.close(notes), HostError::kNone);
}

// Run where /proc is not there (a mount namespace without it): the record of the lease cannot be
// read, so the lease cannot be known to hold, and the write another program asked about is
// refused. In a child process, which hides /proc from itself alone.
TEST_F(LeaseWatchTest, ALeaseWhoseRecordCannotBeReadDoesNotHold) {
  enum Result { kRefused = 0, kWritten = 1, kNoNamespace = 2, kNotKept = 3 };
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      ::_exit(kNoNamespace);
    }
    PosixHostFiles files;
    dir_.write("NOTES2.DAT", "abcd");
    const HostFiles::Opened notes = files.open(dir_.hostName("NOTES2.DAT"), FileAccess::kReadWrite);
    if (notes.error != HostError::kNone ||
        files.keepToThisProgram(notes.handle, Keeping::kWhole) != HostError::kNone || !asked()) {
      ::_exit(kNotKept);
    }
    const HostFiles::Transferred transferred = files.writeAt(notes.handle, 0, std::string("W"));
    ::_exit(transferred.error == HostError::kNoLongerKept && transferred.count == 0 &&
                    !files.isStillKept(notes.handle)
                ? kRefused
                : kWritten);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(WEXITSTATUS(status), kRefused);
  EXPECT_EQ(dir_.read("NOTES2.DAT"), "abcd");
}

}  // namespace
}  // namespace morvanel
