// A window too small for the screen shows a notice in its place. Keys typed meanwhile wait:
// none reaches the program (Ctrl-C included) until the window is large enough and the screen
// has been drawn whole again, and the waiting costs no processor time. A redirected input is
// not held.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/paf_database.h"

namespace morvanel::e2e {
namespace {

// Long enough that a wait that wakes on a timer wakes several times, and that a key acted on
// shows (the closing pause after a break is 200 ms).
constexpr std::chrono::milliseconds kHeldWhile{300};

// A program that spins or wakes on a timer would pass these bounds within kHeldWhile.
constexpr long kMostTicksHeld = 3;  // clock ticks of processor time, user and system
constexpr long kMostWakeUpsHeld = 2;

struct ProcessTimes {
  long ticks = 0;    // user and system time, in clock ticks
  long wakeUps = 0;  // voluntary context switches: each return from a wait
};

ProcessTimes processTimes(pid_t pid) {
  ProcessTimes times;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  std::getline(stat, field, ')');  // the command's name may hold blanks
  for (int number = 3; number <= 15 && stat >> field; ++number) {
    if (number >= 14) times.ticks += std::stol(field);
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    const std::string name = "voluntary_ctxt_switches:";
    if (line.rfind(name, 0) == 0) times.wakeUps = std::stol(line.substr(name.size()));
  }
  return times;
}

bool noticeShown(PtySession& session) {
  return session.waitUntil([](const VtermScreen& s) {
    return s.trimmedRow(1).rfind("This window is too small", 0) == 0;
  });
}

// The session shows the notice; each of the bytes is typed in turn, and after each the program
// must stay as it is, asleep.
void typeWhileHeld(PtySession& session, const std::vector<std::string>& typed) {
  for (const std::string& bytes : typed) {
    session.send(bytes);
    const ProcessTimes before = processTimes(session.pid());
    EXPECT_FALSE(session.waitForExit(kHeldWhile)) << "the program acted on a held key";
    const ProcessTimes after = processTimes(session.pid());
    EXPECT_LE(after.ticks - before.ticks, kMostTicksHeld) << "processor time while held";
    EXPECT_LE(after.wakeUps - before.wakeUps, kMostWakeUpsHeld) << "wake-ups while held";
    EXPECT_TRUE(session.screen().trimmedRow(1).rfind("This window is too small", 0) == 0)
        << session.screen().dump();
  }
}

// The banner was drawn again before its key was taken: the prompt comes after it.
void bannerThenPrompt(MorvanelSession& session, std::size_t grown) {
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  const std::string since = session.transcript().substr(grown);
  const std::size_t banner = since.find("Press any key to continue");
  ASSERT_NE(banner, std::string::npos) << "the banner was not drawn again";
  EXPECT_GT(since.find("Enter Drive:"), banner);
}

class SmallWindow : public ::testing::Test {
 protected:
  ScratchDirectory scratch_;
};

TEST_F(SmallWindow, KeysTypedUnderTheNoticeTakeEffectOnlyOnceTheScreenIsBack) {
  struct Case {
    const char* name;
    std::function<bool(MorvanelSession&)> reach;
    std::vector<std::string> typed;
    // Checked once the window is large again; `grown` is where the transcript stood then.
    std::function<void(MorvanelSession&, std::size_t grown)> after;
  };
  const Case cases[] = {
      {"a key at the banner",
       [](MorvanelSession& s) { return s.waitForBanner(); },
       {"k"},
       [](MorvanelSession& s, std::size_t grown) {
         ASSERT_TRUE(s.waitForEmptyPrompt()) << s.screen().dump();
         // The banner was drawn again before its key was taken.
         const std::string since = s.transcript().substr(grown);
         const std::size_t banner = since.find("Press any key to continue");
         ASSERT_NE(banner, std::string::npos) << "the banner was not drawn again";
         EXPECT_GT(since.find("Enter Drive:"), banner);
       }},
      // Both come while the program is stopped: when it goes on, the notice is drawn and
      // the key, already waiting, stays unread.
      {"a key typed as the window shrank",
       [](MorvanelSession& s) {
         if (!s.waitForBanner()) return false;
         s.signal(SIGSTOP);
         s.resize(24, 79);
         s.send("k");
         s.signal(SIGCONT);
         return true;
       },
       {""},
       bannerThenPrompt},
      {"a quit at the retry prompt",
       [](MorvanelSession& s) { return s.reachPrompt() && s.enterMissingDirectory("x"); },
       {"q"},
       [](MorvanelSession& s, std::size_t) {
         EXPECT_EQ(s.waitForExit(), ExitStatus::exited(0));
         EXPECT_EQ(s.screen().trimmedRow(5), trimmed(kRetryPrompt)) << s.screen().dump();
       }},
      {"typed text, Ctrl-C and a key at the prompt",
       [](MorvanelSession& s) { return s.reachPrompt(); },
       {"ab\x03", "k"},
       [](MorvanelSession& s, std::size_t) {
         EXPECT_TRUE(s.waitForRow(1, promptRow("ab*Break*"))) << s.screen().dump();
         EXPECT_EQ(s.pressKeysUntilExit(), ExitStatus::exited(130));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MorvanelSession session(scratch_.path());
    ASSERT_TRUE(c.reach(session)) << session.screen().dump();
    session.resize(24, 79);
    ASSERT_TRUE(noticeShown(session)) << session.screen().dump();
    typeWhileHeld(session, c.typed);
    const std::size_t grown = session.transcript().size();
    session.resize(25, 80);
    c.after(session, grown);
  }
}

TEST_F(SmallWindow, ARedirectedInputIsNotHeld) {
  PafDatabase files;
  files.addIndividual(1);
  files.setNotes(1, 0, "unused");
  files.setNotes(2, 0, "Kept.\0\0\0stray"s);
  files.writeTo(scratch_.path());
  const fs::path fifo = scratch_.path() / "answers";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing by the test, so that the program's open does not wait.
  const int answers = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(answers, 0);
  PtySession session("/bin/sh", redirectedOnTerminal(scratch_.path(), "< answers"));
  ASSERT_TRUE(session.waitForRow(13, std::string(kBannerLastRow))) << session.screen().dump();
  session.resize(24, 79);
  ASSERT_TRUE(noticeShown(session)) << session.screen().dump();
  const std::string typed = "x" + scratch_.path().string() + "\r";
  ASSERT_EQ(::write(answers, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(testing::noteTextOf(readFile(scratch_.path() / "NOTES2.DAT"), 2),
            "Kept."s + std::string(249, '\0'));
  ::close(answers);
}

// A terminal that gives 0 rows or 0 columns (a serial line set up with only one of them) does not
// say how large it is: it gets the whole screen, drawn as on 80 x 25, and no notice; so does a
// window resized to such a size.
TEST_F(SmallWindow, ATerminalThatGivesNoRowsOrNoColumnsGetsTheWholeScreen) {
  std::vector<std::string> banner;
  {
    MorvanelSession usual(scratch_.path());
    ASSERT_TRUE(usual.waitForBanner()) << usual.screen().dump();
    for (int row = 1; row <= 25; ++row)
      banner.push_back(usual.screen().row(row));
  }
  const auto drawnAsUsual = [&banner](const VtermScreen& s) {
    for (int row = 1; row <= 25; ++row) {
      if (s.row(row) != banner[static_cast<std::size_t>(row - 1)]) return false;
    }
    return true;
  };
  struct Case {
    const char* name;
    int rows;
    int columns;
  };
  for (const Case& c : {Case{"0 x 80", 0, 80}, Case{"25 x 0", 25, 0}, Case{"0 x 0", 0, 0}}) {
    SCOPED_TRACE(c.name);
    {
      PtySession::Terminal terminal;
      terminal.rows = c.rows;
      terminal.columns = c.columns;
      MorvanelSession session(scratch_.path(), terminal);
      EXPECT_TRUE(session.waitUntil(drawnAsUsual)) << session.screen().dump();
      ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
    }
    MorvanelSession resized(scratch_.path());
    ASSERT_TRUE(resized.waitForBanner()) << resized.screen().dump();
    resized.resize(24, 79);
    ASSERT_TRUE(noticeShown(resized)) << resized.screen().dump();
    resized.resize(c.rows, c.columns);
    EXPECT_TRUE(resized.waitUntil(drawnAsUsual)) << resized.screen().dump();
    ASSERT_TRUE(resized.reachPrompt()) << resized.screen().dump();
  }
}

}  // namespace
}  // namespace morvanel::e2e
