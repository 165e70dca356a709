// Stop signals at every phase of a run: the banner, the key wait, the prompt, the not-found
// report and the middle of a pass on a large database, with the standard input the terminal
// or a pipe. Each ends the run promptly by that very signal, with the terminal's settings as
// they were and the cursor shown; after a pass cut short every notes record is whole, either
// as it was or as the repair makes it, and a second run completes the repair.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::string signalName(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
  }
  return std::to_string(signalNumber);
}

// A database whose pass takes a while: 150,000 individuals sharing 20,000 one-record chains,
// each record with stray bytes after its note; a twentieth of that for a program under a
// wrapper, which runs it some twenty times slower. Neighbouring individuals share a chain, so
// that the records are repaired one after another all through the pass.
struct LargeDatabase {
  static inline const int kRecords = programIsWrapped() ? 1000 : 20000;
  static inline const int kIndividuals = programIsWrapped() ? 7500 : 150000;

  PafDatabase files;
  std::string repaired;

  LargeDatabase() {
    files.setNotes(1, 0, "in no chain");
    std::string& notes = files.notes();
    notes.reserve(static_cast<std::size_t>(kRecords + 1) * 256);
    for (int index = 1; index <= kRecords; ++index) {
      files.setNotes(index + 1, 0, "Note " + std::to_string(index) + "\0\0\0"s + "stray");
    }
    for (int i = 0; i < kIndividuals; ++i) {
      files.addIndividual(
          static_cast<std::uint16_t>(1 + std::int64_t{i} * kRecords / kIndividuals));
    }
    repaired = notes;
    for (int index = 1; index <= kRecords; ++index) {
      const std::size_t record = static_cast<std::size_t>(index) * 256;
      const std::size_t end = repaired.find("\0\0\0"s, record + 2);
      std::fill(repaired.begin() + static_cast<std::ptrdiff_t>(end),
                repaired.begin() + static_cast<std::ptrdiff_t>(record + 256), '\0');
    }
  }

  // How many records are repaired; fails the test for a record that is neither as it was nor
  // as the repair makes it.
  int repairedRecords(const std::string& notes) const {
    EXPECT_EQ(notes.size(), repaired.size());
    if (notes.size() != repaired.size()) return -1;
    int count = 0;
    for (std::size_t offset = 0; offset < notes.size(); offset += 256) {
      const std::string_view record = std::string_view(notes).substr(offset, 256);
      const bool asItWas = record == std::string_view(files.notes()).substr(offset, 256);
      const bool asRepaired = record == std::string_view(repaired).substr(offset, 256);
      EXPECT_TRUE(asItWas || asRepaired) << "record " << offset / 256 + 1 << " is half written";
      if (asRepaired && !asItWas) ++count;
    }
    return count;
  }
};

const LargeDatabase& largeDatabase() {
  static const LargeDatabase database;
  return database;
}

bool anyOutput(PtySession& session) {
  return session.waitUntil([&](const VtermScreen&) { return !session.transcript().empty(); });
}

bool passUnderWay(PtySession& session) {
  return session.waitUntil([](const VtermScreen& s) {
    const std::string row = s.trimmedRow(6);
    return row.size() > 50 && row.substr(25, 23) == "Checking Notes for RIN#";
  });
}

// The end of a session that was sent `stop`: by that signal, the terminal's settings as they
// were, the cursor shown and of its own shape.
void expectStoppedBy(PtySession& session, int stop) {
  EXPECT_EQ(session.waitForExit(), (ExitStatus{-1, stop})) << session.screen().dump();
  EXPECT_EQ(settingsDifference(session.initialSettings(), session.currentSettings()), "");
  EXPECT_TRUE(session.screen().cursorVisible());
  EXPECT_FALSE(session.screen().cursorShapeChanged());
}

// After a pass cut short: INDIV2.DAT as it was, every notes record whole, some repaired and
// some not; then a run to the end completes the repair.
void expectCutShortAndCompleted(const LargeDatabase& database, const fs::path& directory) {
  EXPECT_EQ(readFile(directory / "INDIV2.DAT"), database.files.individuals());
  const int repaired = database.repairedRecords(readFile(directory / "NOTES2.DAT"));
  EXPECT_GT(repaired, 0) << "the pass had not begun";
  EXPECT_LT(repaired, LargeDatabase::kRecords) << "the pass had ended before the signal";

  MorvanelSession rerun(directory);
  ASSERT_TRUE(rerun.reachPrompt());
  // Told from the transcript, not the screen: the chains that join another are named below the
  // last screen, and their many lines may have scrolled ALL DONE away before a look at it.
  rerun.send(directory.string() + "\r");
  EXPECT_EQ(rerun.waitForExit(), ExitStatus::exited(0));
  EXPECT_NE(rerun.transcript().find("**** ALL DONE ****"), std::string::npos)
      << rerun.screen().dump();
  EXPECT_TRUE(readFile(directory / "NOTES2.DAT") == database.repaired)
      << "the rerun did not complete the repair";
}

// A FIFO, made and held open for writing before the program opens it for reading, so that
// neither open waits.
class FifoWriter {
 public:
  explicit FifoWriter(const fs::path& fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    writer_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~FifoWriter() { ::close(writer_); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int writer_ = -1;
};

// The program with its standard input a FIFO that the test writes to, and its output the
// terminal. SIGINT is no key then: it comes from outside, as from a shell's Ctrl-C.
class PipedSession : public FifoWriter, public PtySession {
 public:
  PipedSession(const fs::path& directory, const fs::path& fifo)
      : FifoWriter(fifo), PtySession("/bin/sh", options(directory, fifo)) {}

 private:
  static Options options(const fs::path& directory, const fs::path& fifo) {
    Options options;
    options.workingDirectory = directory;
    options.arguments = {"-c", R"(exec "$@" < "$0")", fifo.string()};
    for (const std::string& word : programCommand())
      options.arguments.push_back(word);
    return options;
  }
};

class SignalPhases : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  ScratchDirectory pipes;
};

TEST_F(SignalPhases, StopSignalsOutsideThePassEndTheRunByThatSignal) {
  struct Phase {
    const char* name;
    bool (*reach)(MorvanelSession&, const fs::path&);
    std::optional<CursorPosition> printPosition;  // where the cursor is given back
  };
  const Phase phases[] = {
      {"the banner", [](MorvanelSession& s, const fs::path&) { return anyOutput(s); },
       std::nullopt},
      {"the key wait", [](MorvanelSession& s, const fs::path&) { return s.waitForBanner(); },
       CursorPosition{14, 1}},
      {"the prompt",
       [](MorvanelSession& s, const fs::path&) {
         return s.reachPrompt() && s.typeAtPrompt("C:\\PA", "C:\\PA");
       },
       CursorPosition{1, 48}},
      {"the not-found report",
       [](MorvanelSession& s, const fs::path& dir) {
         return s.reachPrompt() && s.enterMissingDirectory((dir / "x").string());
       },
       CursorPosition{7, 1}},  // after the line that says why, on row 6
      {"the closing key wait after a break",
       [](MorvanelSession& s, const fs::path&) {
         if (!s.reachPrompt() || !s.typeAtPrompt("ab", "ab")) return false;
         s.send("\x03");
         return s.waitForRow(2, std::string(kHitAnyKey));
       },
       std::nullopt},
      {"the closing key wait after a fatal report",
       [](MorvanelSession& s, const fs::path& dir) {
         if (!s.reachPrompt()) return false;
         s.send((dir / "bad").string() + "\r");
         return s.waitUntil([](const VtermScreen& screen) {
           for (int row = 1; row <= screen.rows(); ++row) {
             if (screen.trimmedRow(row) == kHitAnyKey) return true;
           }
           return false;
         });
       },
       std::nullopt},
  };
  // A database whose first individual's notes pointer is negative: "No RESUME" at once.
  PafDatabase bad;
  bad.addIndividual(0x8000);
  bad.setNotes(1, 0, "x");
  fs::create_directory(scratch.path() / "bad");
  bad.writeTo(scratch.path() / "bad");
  for (const Phase& phase : phases) {
    for (const int stop : kStopSignals) {
      SCOPED_TRACE(signalName(stop) + " at " + phase.name);
      MorvanelSession session(scratch.path());
      ASSERT_TRUE(phase.reach(session, scratch.path())) << session.screen().dump();
      session.signal(stop);
      expectStoppedBy(session, stop);
      if (phase.printPosition) {
        EXPECT_EQ(session.screen().cursor(), *phase.printPosition);
      }
    }
  }
}

TEST_F(SignalPhases, AStopInTheMiddleOfAPassLeavesWholeRecordsAndARerunCompletesIt) {
  const LargeDatabase& database = largeDatabase();
  for (const int stop : kStopSignals) {
    SCOPED_TRACE(signalName(stop));
    database.files.writeTo(scratch.path());
    {
      MorvanelSession session(scratch.path());
      ASSERT_TRUE(session.reachPrompt());
      session.send(scratch.path().string() + "\r");
      ASSERT_TRUE(passUnderWay(session)) << session.screen().dump();
      session.signal(stop);
      expectStoppedBy(session, stop);
    }
    expectCutShortAndCompleted(database, scratch.path());
  }
}

TEST_F(SignalPhases, WithTheInputRedirectedStopSignalsEndTheKeyWait) {
  for (const int stop : kStopSignals) {
    SCOPED_TRACE(signalName(stop));
    PipedSession session(scratch.path(), pipes.path() / ("in" + std::to_string(stop)));
    ASSERT_TRUE(session.waitForRow(13, std::string(kBannerLastRow))) << session.screen().dump();
    session.signal(stop);
    expectStoppedBy(session, stop);
  }
}

// A signal that is no stop (a change of the window's size) wakes the wait for input as well;
// the wait must go on listening for a stop, not block in a read of the input.
TEST_F(SignalPhases, WithTheInputRedirectedAStopAfterAWindowChangeStillEndsTheRun) {
  PipedSession session(scratch.path(), pipes.path() / "in");
  ASSERT_TRUE(session.waitForRow(13, std::string(kBannerLastRow))) << session.screen().dump();
  session.signal(SIGWINCH);
  EXPECT_FALSE(session.waitForExit(std::chrono::milliseconds(300)));
  session.signal(SIGTERM);
  expectStoppedBy(session, SIGTERM);
}

TEST_F(SignalPhases, WithTheInputRedirectedAnInterruptCutsThePassShort) {
  const LargeDatabase& database = largeDatabase();
  database.files.writeTo(scratch.path());
  {
    PipedSession session(scratch.path(), pipes.path() / "in");
    session.type("x" + scratch.path().string() + "\r");
    ASSERT_TRUE(passUnderWay(session)) << session.screen().dump();
    session.signal(SIGINT);
    expectStoppedBy(session, SIGINT);
  }
  expectCutShortAndCompleted(database, scratch.path());
}

// In a shell, a program ended by SIGTERM has the status 128 + 15.
TEST_F(SignalPhases, AShellSeesStatus143AfterSigterm) {
  PtySession::Options options;
  options.workingDirectory = scratch.path();
  // Started in the background so that the test learns its process number; its standard input
  // is the terminal all the same.
  options.arguments = {
      "-c", R"(exec 3<&0; "$@" <&3 3<&- & echo "pid=$!"; wait $!; echo "status=$?")", "sh"};
  for (const std::string& word : programCommand())
    options.arguments.push_back(word);
  PtySession shell("/bin/sh", options);
  ASSERT_TRUE(shell.waitForRow(13, std::string(kBannerLastRow))) << shell.screen().dump();
  const std::size_t at = shell.transcript().find("pid=");
  ASSERT_NE(at, std::string::npos);
  const pid_t program = std::stoi(shell.transcript().substr(at + 4));
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  EXPECT_EQ(shell.waitForExit(), ExitStatus::exited(0));
  EXPECT_NE(shell.transcript().find("status=143"), std::string::npos) << shell.screen().dump();
  EXPECT_EQ(settingsDifference(shell.initialSettings(), shell.currentSettings()), "");
}

}  // namespace
}  // namespace morvanel::e2e
