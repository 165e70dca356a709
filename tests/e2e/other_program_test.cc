// The built program and another program that has NOTES2.DAT open, a child of the test: a run
// that would write refuses before it writes a byte, and succeeds once the other has closed the
// file; a run that writes nothing goes on and tells of a writer afterwards. While the repair has
// the file, another program's open waits until the repair has closed it, and the repair is not
// disturbed by the signal the system sends it meanwhile.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/lease_break_time.h"
#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

struct Outcome {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
};

bool readableInTime(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, static_cast<int>(kDeadline.count())) > 0;
}

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A child of the test that runs `body`, says the word it returns through a pipe, and is let go
// when the test closes its end of another (or ends).
class ChildProgram {
 public:
  explicit ChildProgram(const std::function<char()>& body) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const char said = body();
      if (::write(ready[1], &said, 1) != 1) ::_exit(1);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    ready_ = ready[0];
    release_ = release[1];
  }
  ~ChildProgram() {
    if (ready_ >= 0) ::close(ready_);
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) awaitEnd(child_);
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // The child's word, waited for up to the deadline; 0 when none came.
  char word() {
    char said = 0;
    if (ready_ < 0 || !readableInTime(ready_) || ::read(ready_, &said, 1) != 1) return 0;
    return said;
  }

 private:
  pid_t child_ = -1;
  int ready_ = -1;
  int release_ = -1;
};

// Another program that has a file open: a child of the test that opens it with the access
// given, says so, and keeps it open until the test lets it go.
class OtherProgram {
 public:
  OtherProgram(const fs::path& file, int access)
      : child_(std::make_unique<ChildProgram>(
            [file, access] { return ::open(file.c_str(), access | O_CLOEXEC) >= 0 ? 'o' : 'x'; })),
        hasItOpen_(child_->word() == 'o') {}

  bool hasItOpen() const { return hasItOpen_; }

 private:
  std::unique_ptr<ChildProgram> child_;
  bool hasItOpen_;
};

// Another program that keeps the file with a lease of its own, as a second morvanel in the middle
// of its repair does, or a file server sharing the directory, opening it with the access given:
// 'k' once it does.
char keepWithALease(const fs::path& file, int access = O_RDONLY) {
  ::signal(SIGIO, SIG_IGN);  // told of each open that would break its lease
  const int fd = ::open(file.c_str(), access | O_CLOEXEC);
  return fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'k' : 'x';
}

// Another program that opens the file to write, waiting in its open as long as the system makes
// it wait, then writes `bytes` at `offset`, as PAF writes a note: 'w' once it has.
char writeOnceLetIn(const fs::path& file, std::uint64_t offset, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  const auto size = static_cast<ssize_t>(bytes.size());
  return fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == size
             ? 'w'
             : 'x';
}

// A condition of a held system call: its argument `index` (from 0) is `value`.
scmp_arg_cmp argumentIs(unsigned index, std::uint64_t value) {
  return {index, SCMP_CMP_EQ, value, 0};
}

// Whether the process has a descriptor of the file open.
bool hasOpen(pid_t process, const fs::path& file) {
  std::error_code error;
  for (const fs::directory_entry& fd :
       fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == file) return true;
  }
  return false;
}

// A child that opens the file for reading and writing, waiting in the open as long as the system
// makes it wait, and then ends with 0 when `holder` no longer has the file open, 1 when it still
// has, 2 when the open failed.
pid_t openAfter(pid_t holder, const fs::path& file) {
  const fs::path named = fs::canonical(file);  // as the holder's descriptors name it
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int fd = ::open(named.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) ::_exit(2);
  ::_exit(hasOpen(holder, named) ? 1 : 0);
}

// Waits until the process is held in an open by another program's lease on the file, as the
// system's table of locks shows it; false at the deadline.
bool waitsOnALease(pid_t process) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  const std::string pid = " " + std::to_string(process) + " ";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("BREAKER") != std::string::npos && line.find(pid) != std::string::npos) {
        return true;
      }
    }
    ::sched_yield();
  }
  return false;
}

class OtherProgramTest : public ::testing::Test {
 protected:
  // RIN 1's note has stray bytes, RIN 2's is clean, RIN 3's chain starts past the end.
  OtherProgramTest() {
    fs::create_directory(data());
    database_.setNotes(1, 0, "in no chain");
    database_.addIndividual(1);
    database_.addIndividual(2);
    database_.addIndividual(0x0100);
    database_.setNotes(2, 0, "Born in Leeds.\0\0\0stray"s);
    database_.setNotes(3, 0, "Clean.\0\0\0"s, '\0');
    repaired_ = database_.notes();
    std::fill(repaired_.begin() + 256 + 2 + 14, repaired_.begin() + 512, '\0');
    writeDatabase();
  }

  fs::path data() const { return scratch_.path() / "paf"; }
  fs::path notesPath() const { return data() / "NOTES2.DAT"; }
  fs::path undoPath() const { return scratch_.path() / "undo.mvu"; }

  void writeDatabase() {
    database_.writeTo(data());
    ageNotes();
  }
  // The notes file's time set well in the past, so that a write shows in it.
  void ageNotes() const {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, notesPath().c_str(), times, 0), 0);
  }
  FileState notesState() const { return fileStateOf(notesPath()); }

  // The streams of a run: the directory typed in, the output and the errors to plain files.
  struct Streams {
    explicit Streams(const OtherProgramTest& test, const std::string& keys = "")
        : out(test.scratch_.path() / "out"), err(test.scratch_.path() / "err") {
      const fs::path in = test.scratch_.path() / "answers";
      writeFile(in, "x" + test.data().string() + "\r" + keys);
      descriptors = {::open(in.c_str(), O_RDONLY | O_CLOEXEC),
                     ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                     ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    }
    ~Streams() {
      for (const int fd : {descriptors.input, descriptors.output, descriptors.errors})
        ::close(fd);
    }
    Outcome outcome(std::optional<ExitStatus> status) const {
      return {status, readFile(out), readFile(err)};
    }
    fs::path out;
    fs::path err;
    StandardStreams descriptors{};
  };

  Outcome run(const std::vector<std::string>& arguments, const std::function<void()>& inChild = {},
              const fs::path& program = kProgram, const std::string& keys = "") {
    const Streams streams(*this, keys);
    return streams.outcome(
        awaitEnd(startDetached(scratch_.path(), arguments, streams.descriptors, inChild, program)));
  }

  // The repair, and the repair keeping an undo file, each end with the fatal report and exit
  // code 1 before they write, the undo file removed, and say `line`.
  void expectRepairsRefused(const std::string& line, const FileState& asItWas) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-z", "undo.mvu"}}) {
      SCOPED_TRACE(arguments.empty() ? "the repair" : "the repair keeping an undo file");
      const Outcome refused = run(arguments);
      EXPECT_EQ(refused.status, ExitStatus::exited(1));
      EXPECT_TRUE(endsWith(refused.output, kFatalReport)) << refused.output;
      EXPECT_EQ(refused.errors, line);
      EXPECT_FALSE(fs::exists(undoPath()));
      EXPECT_EQ(notesState(), asItWas);
    }
  }

  std::string notesLine(const std::string& text) const {
    return "morvanel: " + notesPath().string() + ": " + text + "\n";
  }

  // A repair that wrote RIN 1's note and was then stopped before RIN 2's because another program
  // asked for the notes file: the fatal report and exit code 1, the line that says so, RIN 1's
  // repair kept and notes record 3 as `record3`.
  void expectStoppedAfterItsFirstWrite(const Outcome& outcome, const std::string& record3,
                                       const char* whenNot) const {
    EXPECT_EQ(outcome.status, ExitStatus::exited(1));
    EXPECT_TRUE(endsWith(outcome.output, kFatalReport)) << outcome.output;
    EXPECT_EQ(outcome.errors, notesLine("another program asked for it while the repair waited: "
                                        "close that program and run morvanel again to finish "
                                        "the repair"));
    const std::string notes = readFile(notesPath());
    EXPECT_EQ(notes.substr(256, 256), repaired_.substr(256, 256)) << "RIN 1's repair";
    EXPECT_EQ(notes.substr(512, 256), record3) << whenNot;
  }

  static constexpr char kBrokenChainLine[] =
      "morvanel: RIN 3: notes chain left as it is: notes record 257 lies past the end of "
      "NOTES2.DAT\n";
  static constexpr char kAllDone[] = "**** ALL DONE ****\r\n";
  static constexpr char kFatalReport[] =
      "No RESUME in line 400 of module MORVANEL at address 0190:0013\r\n";

  ScratchDirectory scratch_;
  PafDatabase database_;
  std::string repaired_;
};

TEST_F(OtherProgramTest, ARunThatWouldWriteRefusesWhileAnotherProgramHasTheNotesOpenNotAfter) {
  const std::string refusedRepair = notesLine(
      "another program has it open: close that program and run morvanel again; nothing was "
      "repaired");
  const std::string refusedUndo = notesLine(
      "another program has it open: close that program and run morvanel -u undo.mvu again; "
      "nothing was put back");
  for (const int access : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(access == O_RDONLY ? "a reader" : "a writer");
    writeDatabase();
    const FileState asItWas = notesState();
    {
      OtherProgram other(notesPath(), access);
      ASSERT_TRUE(other.hasItOpen());
      expectRepairsRefused(refusedRepair, asItWas);
    }
    const Outcome kept = run({"-z", "undo.mvu"});
    EXPECT_EQ(kept.status, ExitStatus::exited(0));
    EXPECT_TRUE(endsWith(kept.output, kAllDone));
    EXPECT_EQ(kept.errors, kBrokenChainLine);
    EXPECT_TRUE(fs::exists(undoPath()));
    EXPECT_EQ(readFile(notesPath()), repaired_);
    ageNotes();
    const FileState repaired = notesState();
    {
      OtherProgram other(notesPath(), access);
      ASSERT_TRUE(other.hasItOpen());
      const Outcome refused = run({"-u", "undo.mvu"});
      EXPECT_EQ(refused.status, ExitStatus::exited(1));
      EXPECT_EQ(refused.output, "");
      EXPECT_EQ(refused.errors, refusedUndo);
      EXPECT_EQ(notesState(), repaired);
    }
    const Outcome putBack = run({"-u", "undo.mvu"});
    EXPECT_EQ(putBack.status, ExitStatus::exited(0));
    EXPECT_EQ(putBack.errors, "");
    EXPECT_EQ(readFile(notesPath()), database_.notes());
    const Outcome repair = run({});
    EXPECT_EQ(repair.status, ExitStatus::exited(0));
    EXPECT_EQ(repair.errors, kBrokenChainLine);
    EXPECT_EQ(readFile(notesPath()), repaired_);
    fs::remove(undoPath());
  }
}

TEST_F(OtherProgramTest, ALookThatWritesNothingGoesOnAndTellsOfAWriterAfterIt) {
  ASSERT_EQ(run({"-z", "undo.mvu"}).status, ExitStatus::exited(0));  // for -u -n to list
  ageNotes();
  const FileState before = notesState();
  const std::vector<std::string> looks[] = {{"-n"}, {"-u", "undo.mvu", "-n"}};
  std::vector<Outcome> alone;
  for (const std::vector<std::string>& look : looks)
    alone.push_back(run(look));
  ASSERT_EQ(alone[0].errors, kBrokenChainLine);
  ASSERT_EQ(alone[1].status, ExitStatus::exited(4));
  const std::string writerLine = notesLine(
      "another program has it open for writing: what this check shows may change before a "
      "repair");
  for (const int access : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(access == O_RDONLY ? "a reader" : "a writer");
    OtherProgram other(notesPath(), access);
    ASSERT_TRUE(other.hasItOpen());
    for (std::size_t i = 0; i < std::size(looks); ++i) {
      SCOPED_TRACE(looks[i].front() == "-n" ? "the check" : "the listing of the undo file");
      const Outcome outcome = run(looks[i]);
      EXPECT_EQ(outcome.status, alone[i].status);
      EXPECT_EQ(outcome.output, alone[i].output);
      EXPECT_EQ(outcome.errors, alone[i].errors + (access == O_RDWR ? writerLine : ""));
    }
  }
  EXPECT_EQ(notesState(), before);
}

// The repair held in its flush of the notes, every repair written and the file not yet closed.
TEST_F(OtherProgramTest, WhileTheRepairHasTheNotesAnotherProgramsOpenWaitsForItsClose) {
  HeldSystemCall flush("fdatasync");
  const Streams streams(*this);
  const pid_t program =
      startDetached(scratch_.path(), {}, streams.descriptors, [&flush] { flush.installInChild(); });
  ASSERT_TRUE(flush.waitForCall());
  const int refused = ::open(notesPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int error = errno;
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(error, EWOULDBLOCK);
  if (refused >= 0) ::close(refused);
  const pid_t opener = openAfter(program, notesPath());
  EXPECT_TRUE(waitsOnALease(opener));
  flush.letGo();

  const Outcome outcome = streams.outcome(awaitEnd(program));
  EXPECT_EQ(outcome.status, ExitStatus::exited(0));
  EXPECT_TRUE(endsWith(outcome.output, kAllDone)) << outcome.output;
  EXPECT_EQ(outcome.errors, kBrokenChainLine);
  EXPECT_EQ(awaitEnd(opener), ExitStatus::exited(0))
      << "1: the open returned while the repair still had the file open";
  EXPECT_EQ(readFile(notesPath()), repaired_);
}

// A user who neither owns the data files nor may lease them, but may write the notes: the repair
// is made, and the user is told that no one could be kept out meanwhile. The program is started
// from a copy that user can reach, wherever the build tree lies.
TEST_F(OtherProgramTest, ALeaseRefusedForWantOfRightsLeavesTheRepairAsItIsAndSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "the program is run under another user by root alone";
  if (programIsWrapped()) GTEST_SKIP() << "a wrapper's logs are for the test's own user";
  for (const fs::path& directory : {scratch_.path(), data()})
    fs::permissions(directory, fs::perms(0755));
  fs::permissions(notesPath(), fs::perms(0666));
  const fs::path program = copyOfProgramIn(scratch_.path());
  const Outcome outcome = run(
      {},
      [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
            ::setuid(kOtherUser) != 0) {
          ::_exit(124);
        }
      },
      program);
  EXPECT_EQ(outcome.status, ExitStatus::exited(0));
  EXPECT_TRUE(endsWith(outcome.output, kAllDone)) << outcome.output;
  const std::string notMadeSure =
      "could not make sure that no other program has it open: "
      "Permission denied\n";
  EXPECT_EQ(outcome.errors, kBrokenChainLine + "morvanel: "s + notesPath().string() + ": " +
                                notMadeSure + "morvanel: " + (data() / "INDIV2.DAT").string() +
                                ": " + notMadeSure);
  EXPECT_EQ(readFile(notesPath()), repaired_);
}

// The repair held in a read, after its first write, while another program opens the notes file
// to write: once the break time is over, the system lets that program in, and the repair must
// write no record after it. The record the other wrote stays as it wrote it.
TEST_F(OtherProgramTest, ARepairThatWaitsLongerThanTheBreakTimeWritesNoRecordAfterIt) {
  if (programIsWrapped()) GTEST_SKIP() << "a wrapper makes reads of its own";
  const LoweredLeaseBreakTime lowered(1);
  if (!lowered.refusal().empty()) GTEST_SKIP() << lowered.refusal();
  database_.setNotes(3, 0, "Second.\0\0\0stray"s);  // RIN 2's note has stray bytes too
  writeDatabase();
  std::string pafRecord = "\0\0PAF's own new note\0\0\0and its stray bytes"s;
  pafRecord.resize(256, 'z');

  // RIN 2's note, notes record 3, once RIN 1's is written under the lease.
  HeldSystemCall read("pread64", {argumentIs(2, 256), argumentIs(3, 512)});
  const Streams streams(*this);
  const pid_t program =
      startDetached(scratch_.path(), {}, streams.descriptors, [&read] { read.installInChild(); });
  ASSERT_TRUE(read.waitForCall());
  ChildProgram paf([&] { return writeOnceLetIn(notesPath(), 512, pafRecord); });
  EXPECT_EQ(paf.word(), 'w') << "the other program was not let in";
  read.letGo();

  expectStoppedAfterItsFirstWrite(streams.outcome(awaitEnd(program)), pafRecord,
                                  "the other program's note written over");
}

// The repair stopped (SIGSTOP) in a read after its first write, while another program asks for
// the notes file and does not wait, then continued: the request may have come at any time of
// the stop, however long, so the repair writes no record after it, and ends as when the break
// time nears. The other program's record stays as it was.
TEST_F(OtherProgramTest, ARepairContinuedAfterAStopDuringARequestWritesNoRecordAfterIt) {
  if (programIsWrapped()) GTEST_SKIP() << "a wrapper makes reads of its own";
  database_.setNotes(3, 0, "Second.\0\0\0stray"s);  // RIN 2's note has stray bytes too
  writeDatabase();
  const std::string before = readFile(notesPath());

  HeldSystemCall read("pread64", {argumentIs(2, 256), argumentIs(3, 512)});
  const Streams streams(*this);
  const pid_t program =
      startDetached(scratch_.path(), {}, streams.descriptors, [&read] { read.installInChild(); });
  ASSERT_TRUE(read.waitForCall());
  ASSERT_EQ(::kill(program, SIGSTOP), 0);
  siginfo_t stopped{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(program), &stopped, WSTOPPED | WNOWAIT), 0);
  const int refused = ::open(notesPath().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  const int error = errno;
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(error, EWOULDBLOCK);
  if (refused >= 0) ::close(refused);
  ASSERT_EQ(::kill(program, SIGCONT), 0);
  read.letGo();

  expectStoppedAfterItsFirstWrite(streams.outcome(awaitEnd(program)), before.substr(512, 256),
                                  "written after the continue");
}

// While another program keeps the notes file with a lease (a second morvanel mid-repair), the
// dialogue shows the not-found report and then says why; -u and -u -n say it at once.
TEST_F(OtherProgramTest, ARunWhileAnotherProgramKeepsTheNotesIsToldWhy) {
  ASSERT_EQ(run({"-z", "undo.mvu"}).status, ExitStatus::exited(0));
  ageNotes();
  const FileState before = notesState();
  const std::string again = "another program has it open: close that program and run morvanel";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string keys;
    ExitStatus status;
    std::string errors;
  };
  const Case cases[] = {
      {"the repair, its input used up",
       {},
       "",
       ExitStatus::exited(1),
       "morvanel: the input ran out at the retry prompt; nothing was repaired\n" +
           notesLine(again + " again")},
      {"the check, quit", {"-n"}, "q", ExitStatus::exited(0), notesLine(again + " again")},
      {"putting back",
       {"-u", "undo.mvu"},
       "",
       ExitStatus::exited(1),
       notesLine(again + " -u undo.mvu again; nothing was put back")},
      {"listing",
       {"-u", "undo.mvu", "-n"},
       "",
       ExitStatus::exited(1),
       notesLine(again + " -u undo.mvu -n again; nothing was checked")},
  };
  auto holder = std::make_unique<ChildProgram>([&] { return keepWithALease(notesPath()); });
  ASSERT_EQ(holder->word(), 'k');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.arguments, {}, kProgram, c.keys);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, c.errors);
    const bool dialogue = c.arguments.empty() || c.arguments.front() == "-n";
    EXPECT_EQ(outcome.output.find("NOTES2.DAT not found in") != std::string::npos, dialogue)
        << outcome.output;
    if (!dialogue) {
      EXPECT_EQ(outcome.output, "");
    }
  }
  holder.reset();  // a read of the file now would wait for the lease's break
  EXPECT_EQ(notesState(), before);
}

// Another program that has the individuals file open for writing (PAF changing a notes pointer)
// refuses a repair before it writes, and is told after a check; one that only reads it is not.
TEST_F(OtherProgramTest, AWriterOfTheIndividualsFileRefusesTheRepairAndIsToldAfterTheCheck) {
  const fs::path individuals = data() / "INDIV2.DAT";
  const std::string refused = "morvanel: " + individuals.string() +
                              ": another program has it open: close that program and run "
                              "morvanel again; nothing was repaired\n";
  const std::string warned = "morvanel: " + individuals.string() +
                             ": another program has it open for writing: what this check shows "
                             "may change before a repair\n";
  const FileState before = notesState();
  {
    OtherProgram writer(individuals, O_RDWR);
    ASSERT_TRUE(writer.hasItOpen());
    expectRepairsRefused(refused, before);
    const Outcome check = run({"-n"});
    EXPECT_EQ(check.status, ExitStatus::exited(4));
    EXPECT_EQ(check.errors, kBrokenChainLine + warned);
  }
  OtherProgram reader(individuals, O_RDONLY);
  ASSERT_TRUE(reader.hasItOpen());
  const Outcome repair = run({});
  EXPECT_EQ(repair.status, ExitStatus::exited(0));
  EXPECT_EQ(repair.errors, kBrokenChainLine);
  EXPECT_EQ(readFile(notesPath()), repaired_);
}

// Another program that keeps the individuals file with a lease of its own, as a file server
// sharing the directory does: the repair, with or without an undo file, and the check end before
// they read a record, and say which file and what to do; nothing is written.
TEST_F(OtherProgramTest, AnIndividualsFileAnotherProgramKeepsEndsTheRunAndIsNamed) {
  const fs::path individuals = data() / "INDIV2.DAT";
  const std::string keptLine = "morvanel: " + individuals.string() +
                               ": another program has it open: close that program and run "
                               "morvanel again; nothing was ";
  const FileState notesBefore = notesState();
  const FileState individualsBefore = fileStateOf(individuals);
  for (const int access : {O_RDONLY, O_RDWR}) {
    SCOPED_TRACE(access == O_RDONLY ? "opened to read" : "opened to write");
    auto holder =
        std::make_unique<ChildProgram>([&] { return keepWithALease(individuals, access); });
    ASSERT_EQ(holder->word(), 'k');
    expectRepairsRefused(keptLine + "repaired\n", notesBefore);
    const Outcome check = run({"-n"});
    EXPECT_EQ(check.status, ExitStatus::exited(1));
    EXPECT_TRUE(endsWith(check.output, kFatalReport)) << check.output;
    EXPECT_EQ(check.errors, keptLine + "checked\n");
    holder.reset();  // a read of the file now would wait for the lease's break
    EXPECT_EQ(fileStateOf(individuals), individualsBefore);
    EXPECT_EQ(notesState(), notesBefore);
  }
}

// Another program that takes the notes file with a lease between the check of the notes file and
// its opening for records, the run held in that opening meanwhile: the repair, with or without an
// undo file, and the check end there, say which file and what to do, and write nothing.
TEST_F(OtherProgramTest, ANotesFileAnotherProgramTakesAfterItsCheckEndsTheRunAndIsNamed) {
  if (programIsWrapped()) GTEST_SKIP() << "a wrapper makes opens of its own";
  const std::string keptLine = "morvanel: " + notesPath().string() +
                               ": another program has it open: close that program and run "
                               "morvanel again; nothing was ";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int access;     // of the opening for records
    int heldOpens;  // the opening's place among the program's opens with that access
    const char* left;
  };
  const Case cases[] = {
      {"the repair", {}, O_RDWR, 1, "repaired"},
      {"the repair keeping an undo file", {"-z", "undo.mvu"}, O_RDWR, 1, "repaired"},
      {"the check", {"-n"}, O_RDONLY, 2, "checked"},  // after the check of the notes file
  };
  const FileState before = notesState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data files' opens, which never block and never create.
    constexpr std::uint64_t kWatched = O_ACCMODE | O_NONBLOCK | O_CREAT;
    HeldSystemCall open("openat", {{2, SCMP_CMP_MASKED_EQ, kWatched,
                                    static_cast<std::uint64_t>(c.access | O_NONBLOCK)}});
    const Streams streams(*this);
    const pid_t program = startDetached(scratch_.path(), c.arguments, streams.descriptors,
                                        [&open] { open.installInChild(); });
    for (int held = 1; held < c.heldOpens; ++held) {
      ASSERT_TRUE(open.waitForCall());
      open.letGo();
    }
    ASSERT_TRUE(open.waitForCall());
    auto holder = std::make_unique<ChildProgram>([&] { return keepWithALease(notesPath()); });
    EXPECT_EQ(holder->word(), 'k');
    open.letGo();

    const Outcome outcome = streams.outcome(awaitEnd(program));
    EXPECT_EQ(outcome.status, ExitStatus::exited(1));
    EXPECT_TRUE(endsWith(outcome.output, kFatalReport)) << outcome.output;
    EXPECT_EQ(outcome.errors, keptLine + c.left + "\n");
    EXPECT_FALSE(fs::exists(undoPath()));
    holder.reset();  // a read of the file now would wait for the lease's break
    EXPECT_EQ(notesState(), before);
  }
}

}  // namespace
}  // namespace morvanel::e2e
