// A redirected standard output that cannot be written: a full device, a closed pipe, an I/O
// error. The repair goes on to its end all the same, leaving the very files a run with a good
// output leaves; one line on the standard error says what was lost, and an end that would
// have told success tells failure. Each with a transcript that is written only at the end and
// with one that is written in blocks all through the pass.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/paf_database.h"

namespace morvanel::e2e {
namespace {

constexpr std::size_t kOutputBlock = 64 * 1024;

// Every individual has notes, neighbours sharing a one-record chain; each shows its RIN.
int notesPointerOf(int individual, int individuals) {
  return 1 + individual * std::max(1, individuals / 6) / individuals;
}
PafDatabase databaseOf(int individuals) {
  const int records = std::max(1, individuals / 6);
  PafDatabase files;
  files.setNotes(1, 0, "in no chain");
  for (int index = 1; index <= records; ++index)
    files.setNotes(index + 1, 0, "Note " + std::to_string(index) + "\0\0\0"s + "stray");
  for (int i = 0; i < individuals; ++i)
    files.addIndividual(static_cast<std::uint16_t>(notesPointerOf(i, individuals)));
  return files;
}

// What the standard error gets before anything else: each individual but the first of its
// neighbours joins the first one's chain. Many more lines than the program holds back when its
// standard error is not the terminal, for the larger database.
std::string joinLinesOf(int individuals) {
  std::string lines;
  int first = 0;
  for (int i = 0; i < individuals; ++i) {
    const int pointer = notesPointerOf(i, individuals);
    if (i == 0 || pointer != notesPointerOf(i - 1, individuals)) {
      first = i + 1;
      continue;
    }
    lines += "morvanel: RIN " + std::to_string(i + 1) + ": notes chain joins RIN " +
             std::to_string(first) + "'s at notes record " + std::to_string(pointer + 1) + "\n";
  }
  return lines;
}

struct Size {
  const char* name;
  int individuals;
  bool overOneBlock;  // whether the good run's transcript passes one output block
};
// Some 9 bytes of transcript per individual.
const Size kSizes[] = {{"a transcript under 64 KiB", 20, false},
                       {"a transcript over 64 KiB", 12000, true}};

// An output descriptor for the program, and the system's message for what a write to it gets.
class Sink {
 public:
  Sink(int fd, std::string message) : fd_(fd), message_(std::move(message)) {}
  ~Sink() {
    if (fd_ >= 0) ::close(fd_);
  }
  Sink(Sink&& other) noexcept : fd_(std::exchange(other.fd_, -1)), message_(other.message_) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  int fd() const { return fd_; }
  std::string errorLine() const { return "morvanel: write error: " + message_ + "\n"; }

 private:
  int fd_;
  std::string message_;
};

Sink fullDevice() {
  return {::open("/dev/full", O_WRONLY | O_CLOEXEC), "No space left on device"};
}

// A pipe whose reader has gone before the first write.
Sink closedPipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) == 0) ::close(ends[0]);
  return {ends[1], "Broken pipe"};
}

// A pseudo-terminal whose other side is closed is hung up: it is no terminal any more (its
// settings cannot be read) and every write to it fails with EIO.
Sink hungUpTerminal() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) ::close(master);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {slave, "Input/output error"};
}

struct SinkKind {
  const char* name;
  Sink (*make)();
};
const SinkKind kRedirectedSinks[] = {
    {"a full device", fullDevice},
    {"a closed pipe", closedPipe},
    {"an I/O error", hungUpTerminal},
};

struct Outcome {
  std::optional<ExitStatus> status;
  std::string errors;
};

class OutputFailure : public ::testing::Test {
 protected:
  fs::path data() const { return scratch_.path() / "paf"; }

  void writeDatabase(const PafDatabase& files) {
    fs::create_directories(data());
    files.writeTo(data());
  }

  // The program with its input read from `answers`, its output to `output`.
  Outcome runRedirected(const std::string& answers, int output) {
    const fs::path in = scratch_.path() / "answers";
    const fs::path err = scratch_.path() / "errors";
    writeFile(in, answers);
    const int input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Outcome outcome{runDetached(scratch_.path(), {}, {input, output, errors}), ""};
    ::close(input);
    ::close(errors);
    outcome.errors = readFile(err);
    return outcome;
  }

  std::string answersFor(const std::string& directory) const { return "x" + directory + "\r"; }

  // The repaired notes of a run whose output is a plain file.
  std::string notesAfterAGoodRun(const PafDatabase& files, const Size& size) {
    writeDatabase(files);
    const fs::path log = scratch_.path() / "log";
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const Outcome good = runRedirected(answersFor(data().string()), output);
    ::close(output);
    EXPECT_EQ(good.status, ExitStatus::exited(0));
    EXPECT_EQ(good.errors, joinLinesOf(size.individuals));
    EXPECT_EQ(readFile(log).size() > kOutputBlock, size.overOneBlock) << readFile(log).size();
    return readFile(data() / "NOTES2.DAT");
  }

  // The program with its input the terminal and its output the full device; `drive` types at
  // it once it reads keys.
  Outcome runFromTheTerminal(const std::function<void(PtySession&)>& drive) {
    const fs::path err = scratch_.path() / "errors";
    PtySession session("/bin/sh", redirectedOnTerminal(scratch_.path(), "> /dev/full 2> errors"));
    // Keys are typed once the keyboard is in raw mode, so that Enter arrives as Enter.
    EXPECT_TRUE(session.waitUntil(
        [&](const VtermScreen&) { return !(session.currentSettings().c_lflag & ICANON); }));
    drive(session);
    return {session.waitForExit(), readFile(err)};
  }

  ScratchDirectory scratch_;
};

TEST_F(OutputFailure, WithTheInputRedirectedTheRepairEndsAsWithAGoodOutput) {
  for (const Size& size : kSizes) {
    const PafDatabase files = databaseOf(size.individuals);
    const std::string repaired = notesAfterAGoodRun(files, size);
    for (const SinkKind& kind : kRedirectedSinks) {
      SCOPED_TRACE(std::string(kind.name) + ", " + size.name);
      writeDatabase(files);
      const Sink sink = kind.make();
      ASSERT_GE(sink.fd(), 0);
      const Outcome outcome = runRedirected(answersFor(data().string()), sink.fd());
      EXPECT_EQ(outcome.status, ExitStatus::exited(1));
      EXPECT_EQ(outcome.errors, joinLinesOf(size.individuals) + sink.errorLine());
      EXPECT_TRUE(readFile(data() / "NOTES2.DAT") == repaired) << "the repair differs";
      EXPECT_TRUE(readFile(data() / "INDIV2.DAT") == files.individuals());
    }
  }
}

TEST_F(OutputFailure, WithTheInputTheTerminalTheRepairEndsAsWithAGoodOutput) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    const PafDatabase files = databaseOf(size.individuals);
    const std::string repaired = notesAfterAGoodRun(files, size);
    writeDatabase(files);
    const Outcome outcome =
        runFromTheTerminal([&](PtySession& s) { s.send("k" + data().string() + "\r"); });
    EXPECT_EQ(outcome.status, ExitStatus::exited(1));
    EXPECT_EQ(outcome.errors, joinLinesOf(size.individuals) + fullDevice().errorLine());
    EXPECT_TRUE(readFile(data() / "NOTES2.DAT") == repaired) << "the repair differs";
    EXPECT_TRUE(readFile(data() / "INDIV2.DAT") == files.individuals());
  }
}

// Only an end that would tell success changes its code; every end says what was lost.
TEST_F(OutputFailure, EveryEndTellsTheLostOutputAndOnlySuccessBecomesFailure) {
  PafDatabase bad;  // the first individual's notes pointer is out of range: a fatal report
  bad.addIndividual(0x8000);
  bad.setNotes(1, 0, "x");
  struct End {
    const char* name;
    std::function<Outcome()> run;
    ExitStatus status;
    std::string cause;  // the lines before the write error: why the run ended as it did
  };
  const End ends[] = {
      {"a quit at the retry prompt",
       [&] { return runRedirected("xmissing\rq", fullDevice().fd()); }, ExitStatus::exited(1),
       "morvanel: " + (scratch_.path() / "missing").string() + ": No such file or directory\n"},
      {"an input used up", [&] { return runRedirected("x", fullDevice().fd()); },
       ExitStatus::exited(1),
       "morvanel: the input ran out at the directory prompt; nothing was repaired\n"},
      {"a fatal report",
       [&] {
         writeDatabase(bad);
         return runRedirected(answersFor("paf"), fullDevice().fd());
       },
       ExitStatus::exited(1),
       "morvanel: the notes chain of RIN 1 links to notes record -32767, which cannot exist; "
       "the repair stopped there: the RINs shown before it are repaired, a second run repairs "
       "the rest once the cause is mended\n"},
      {"a break", [&] { return runFromTheTerminal([](PtySession& s) { s.send("kab\x03"); }); },
       ExitStatus::exited(130), ""},
      {"a stop signal",
       [&] { return runFromTheTerminal([](PtySession& s) { s.signal(SIGTERM); }); },
       ExitStatus{-1, SIGTERM}, ""},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    const Outcome outcome = end.run();
    EXPECT_EQ(outcome.status, end.status);
    EXPECT_EQ(outcome.errors, end.cause + fullDevice().errorLine());
  }
}

}  // namespace
}  // namespace morvanel::e2e
