#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pseudo_terminal.h"
#include "platform/stop_signals.h"
#include "platform/vt_model.h"
#include "runtime/console/key_codes.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {
namespace {

using namespace std::chrono_literals;
using testing::PseudoTerminal;
using testing::VtModel;

PosixTerminal::Options on(const PseudoTerminal& terminal) {
  PosixTerminal::Options options;
  options.inputFd = terminal.programSide();
  options.outputFd = terminal.programSide();
  return options;
}

// Takes keys, waiting between them as the console does, until `count` came or time is up.
std::vector<std::string> keysFrom(PosixTerminal& terminal, std::size_t count) {
  std::vector<std::string> keys;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (keys.size() < count && std::chrono::steady_clock::now() < end) {
    std::string key = terminal.takeKey();
    if (key.empty()) {
      terminal.awaitInput();
    } else {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

void write(Screen& screen, int row, int column, std::string_view text) {
  for (const char c : text)
    screen.at(row, column++) = std::uint8_t(c);
}

TEST(PosixTerminal, RawKeyboardWhileRunningAndTheSettingsBackAfterwards) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  {
    PosixTerminal terminal(on(pty));
    EXPECT_TRUE(terminal.inputIsConsole());
    EXPECT_TRUE(terminal.outputIsConsole());
    const termios raw = pty.settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    terminal.restore();
    EXPECT_TRUE(testing::sameSettings(pty.settings(), before));
    terminal.restore();
  }
  EXPECT_TRUE(testing::sameSettings(pty.settings(), before));
}

TEST(PosixTerminal, ControlKeysArriveAsBytes) {
  PseudoTerminal pty;
  PosixTerminal terminal(on(pty));
  pty.type("\x03\x0f\x11\x13\x16\x1a\x1c\r\x7f\x1b[A\xc3\xa9");
  EXPECT_EQ(keysFrom(terminal, 11),
            (std::vector<std::string>{"\x03", "\x0f", "\x11", "\x13", "\x16", "\x1a", "\x1c", "\r",
                                      "\b", extendedKeyString(keycode::kUp), "\x82"}));
}

TEST(PosixTerminal, KeysTypedBeforeTheStartCount) {
  PseudoTerminal pty;
  pty.type("ab");
  ASSERT_TRUE(pty.waitForOutput("ab"));  // echoed: the keys wait in the line being typed
  PosixTerminal terminal(on(pty));
  EXPECT_EQ(keysFrom(terminal, 2), (std::vector<std::string>{"a", "b"}));
}

TEST(PosixTerminal, LoneEscArrivesAfterTheWait) {
  PseudoTerminal pty;
  PosixTerminal terminal(on(pty));
  pty.type("\x1b");
  EXPECT_EQ(keysFrom(terminal, 1), std::vector<std::string>{"\x1b"});
}

TEST(PosixTerminal, DiscardTypeAheadDropsWaitingAndDecodedKeys) {
  PseudoTerminal pty;
  PosixTerminal terminal(on(pty));
  pty.type("xy");
  ASSERT_EQ(keysFrom(terminal, 1), std::vector<std::string>{"x"});  // "y" decoded, queued
  pty.type("z\x1b[");
  ASSERT_TRUE(pty.waitForInput());
  terminal.discardTypeAhead();
  EXPECT_EQ(terminal.takeKey(), "");
  pty.type("k");
  EXPECT_EQ(keysFrom(terminal, 1), std::vector<std::string>{"k"});
}

TEST(PosixTerminal, DrawsTheScreenAndGivesTheCursorBackAtThePrintPosition) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  Screen screen;
  write(screen, 2, 3, "Hello \x01\xdb");
  {
    PosixTerminal terminal(on(pty));
    terminal.present({screen, 5, 81, false});
    terminal.beep();
    ASSERT_TRUE(pty.waitForOutput("Hello"));
    ASSERT_TRUE(pty.waitForOutput("\a"));
  }
  ASSERT_TRUE(pty.waitForOutput("\x1b[?7h"));
  VtModel model(25, 80);
  model.feed(pty.transcript());
  EXPECT_EQ(model.differenceFrom(screen, 25), "");
  EXPECT_TRUE(model.cursorVisible());
  EXPECT_TRUE(model.autowrap());
  EXPECT_EQ(model.colour(), "0");
  EXPECT_EQ(model.cursorRow(), 5);
  EXPECT_EQ(model.cursorColumn(), 80);
  EXPECT_EQ(model.beeps(), 1);
  EXPECT_TRUE(testing::sameSettings(pty.settings(), before));
}

TEST(PosixTerminal, NothingDrawnLeavesTheTerminalUntouched) {
  PseudoTerminal pty;
  { PosixTerminal terminal(on(pty)); }
  // Whatever the terminal wrote came before a mark written after it was gone.
  ASSERT_EQ(::write(pty.programSide(), "mark", 4), 4);
  ASSERT_TRUE(pty.waitForOutput("mark"));
  EXPECT_EQ(pty.transcript(), "mark");
}

// Changes come faster than the drawing interval: the frames in between are never drawn, the
// latest is drawn once the interval has passed or the console presents it.
TEST(PosixTerminal, ChangesAreBatched) {
  PseudoTerminal pty;
  PosixTerminal::Clock::time_point now{};
  PosixTerminal::Options options = on(pty);
  options.now = [&now] { return now; };
  PosixTerminal terminal(options);
  Screen screen;
  const auto change = [&](std::string_view text) {
    write(screen, 6, 50, text);
    terminal.screenChanged({screen, 1, 1, false});
  };

  change("AAAAA");
  ASSERT_TRUE(pty.waitForOutput("AAAAA"));
  now += 5ms;
  change("BBBBB");
  now += 5ms;
  change("CCCCC");
  terminal.present({screen, 1, 1, false});
  ASSERT_TRUE(pty.waitForOutput("CCCCC"));
  now += PosixTerminal::kDrawInterval;
  change("DDDDD");
  ASSERT_TRUE(pty.waitForOutput("DDDDD"));
  EXPECT_EQ(pty.transcript().find("BBBBB"), std::string::npos);
}

TEST(PosixTerminal, RedirectedOutputIsUtf8AndWrittenAtFlushOrWhenLarge) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  const auto written = [fd] {
    std::string text(std::size_t(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd, text.data(), text.size(), 0), ssize_t(text.size()));
    return text;
  };
  PosixTerminal::Options options;
  options.inputFd = open("/dev/null", O_RDONLY);
  options.outputFd = fd;
  {
    PosixTerminal terminal(options);
    EXPECT_FALSE(terminal.outputIsConsole());
    EXPECT_FALSE(terminal.inputIsConsole());
    terminal.writeOutput("A\x80\x01\r\n");
    EXPECT_EQ(written(), "");
    terminal.flushOutput();
    EXPECT_EQ(written(), "A\xc3\x87\x01\r\n");
    terminal.writeOutput(std::string(PosixTerminal::kOutputBufferLimit, 'x'));
    EXPECT_EQ(written().size(), 6 + PosixTerminal::kOutputBufferLimit);
    terminal.writeOutput("end");
  }
  EXPECT_EQ(written().substr(written().size() - 3), "end");
  close(options.inputFd);
  std::fclose(file);
}

// Both streams pipes, as for a program that answers what it reads: what was written reaches the
// output before the terminal waits for the input, and not before (a redirected run writes in
// large pieces). The wait for the question is bounded; the answer is given either way, so that
// the reading thread ends.
TEST(PosixTerminal, ARedirectedOutputIsHandedOnBeforeTheInputIsWaitedFor) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(output[0], F_SETFL, O_NONBLOCK), 0);
  PosixTerminal::Options options;
  options.inputFd = input[0];
  options.outputFd = output[1];
  {
    PosixTerminal terminal(options);
    terminal.writeOutput("Press <R>enter or <Q>uit ");
    char bytes[64];
    EXPECT_EQ(read(output[0], bytes, sizeof bytes), -1) << "written before the wait";
    std::optional<std::uint8_t> answer;
    std::thread waiting([&] { answer = terminal.readInputByte(); });
    pollfd question{output[0], POLLIN, 0};
    EXPECT_EQ(poll(&question, 1, 10'000), 1) << "the question never came";
    const ssize_t count = read(output[0], bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, std::size_t(std::max<ssize_t>(count, 0))),
              "Press <R>enter or <Q>uit ");
    EXPECT_EQ(::write(input[1], "q", 1), 1);
    waiting.join();
    EXPECT_EQ(answer, std::uint8_t('q'));
  }
  for (const int fd : {input[0], input[1], output[0], output[1]})
    close(fd);
}

// Every byte the terminal gives from a redirected input holding `bytes`, until it is used up;
// after that it stays used up.
std::vector<int> redirectedInputBytes(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(ends[1]);
  PosixTerminal::Options options;
  options.inputFd = ends[0];
  options.outputFd = open("/dev/null", O_WRONLY);
  std::vector<int> read;
  {
    PosixTerminal terminal(options);
    while (const auto byte = terminal.readInputByte())
      read.push_back(*byte);
    EXPECT_EQ(terminal.readInputByte(), std::nullopt);
  }
  close(ends[0]);
  close(options.outputFd);
  return read;
}

TEST(PosixTerminal, RedirectedInputIsDecodedUntilItEnds) {
  EXPECT_EQ(redirectedInputBytes("x\xc3\xa9\xe9\r"), (std::vector<int>{'x', 0x82, 0xe9, '\r'}));
}

// An input that ends inside a UTF-8 sequence: the bytes of the unfinished sequence are the
// input's last bytes, taken as they are.
TEST(PosixTerminal, RedirectedInputEndingInsideASequenceKeepsItsLastBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> read;
  };
  const Case cases[] = {
      {"first of two", "x\xc3", {'x', 0xc3}},
      {"two of three", "ab\xe2\x94", {'a', 'b', 0xe2, 0x94}},
      {"three of four", "\r\xf0\x9f\x98", {'\r', 0xf0, 0x9f, 0x98}},
      {"nothing before it", "\xe2", {0xe2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redirectedInputBytes(c.bytes), c.read);
  }
}

// The stop tests run in a child process of their own: a stop, once asked for, stays.

class PosixTerminalStopTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void endChild(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  std::fflush(stderr);
  _exit(ok ? 0 : 1);
}

TEST_F(PosixTerminalStopTest, TerminationSignalStopsAKeyWaitAndEndsByTheSameSignal) {
  EXPECT_EXIT(
      {
        installStopSignals();
        PseudoTerminal pty;
        const termios before = pty.settings();
        // The signal comes at the key wait's first look at the clock, once the wait has begun.
        std::atomic<bool> armed{false};
        PosixTerminal::Options options = on(pty);
        options.now = [&armed] {
          if (armed.exchange(false)) kill(getpid(), SIGTERM);
          return PosixTerminal::Clock::now();
        };
        PosixTerminal terminal(options);
        Screen screen;
        terminal.present({screen, 1, 1, false});
        armed = true;
        try {
          for (;;) {
            if (!terminal.takeKey().empty()) endChild(false, "a key came");
            terminal.awaitInput();
          }
        } catch (const StopRequested& stop) {
          terminal.restore();
          if (!testing::sameSettings(pty.settings(), before)) endChild(false, "settings");
          if (!pty.waitForOutput("\x1b[?25h")) endChild(false, "cursor not shown");
          endBySignal(stop.signalNumber);
        }
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// A stop that has come when a key is to be taken ends the run without a read of the terminal:
// the keys typed ahead stay on it, for the program that reads it next (the shell, once the run
// has ended), and none of them is taken.
TEST_F(PosixTerminalStopTest, AStopBeforeAKeyIsTakenLeavesTheTypeAheadOnTheTerminal) {
  EXPECT_EXIT(
      {
        installStopSignals();
        PseudoTerminal pty;
        PosixTerminal terminal(on(pty));
        pty.type("ab");
        if (!pty.waitForInput()) endChild(false, "no input");
        kill(getpid(), SIGTERM);
        try {
          terminal.takeKey();
          endChild(false, "a key was taken");
        } catch (const StopRequested& stop) {
          int waiting = 0;
          if (ioctl(pty.programSide(), FIONREAD, &waiting) != 0) endChild(false, "FIONREAD");
          if (waiting != 2) endChild(false, "the type-ahead was read");
          endChild(stop.signalNumber == SIGTERM, "signal");
        }
      },
      ::testing::ExitedWithCode(0), "");
}

// A stop that comes while the screen is drawn ends the call that drew it, once the drawing is
// written: the last drawing of a run, after ALL DONE, is no exception, so that the run ends by
// the signal, not as done.
TEST_F(PosixTerminalStopTest, AStopDuringADrawingEndsTheCallThatDrewIt) {
  struct Case {
    const char* name;
    void (*draw)(PosixTerminal&, const ScreenFrame&);
  };
  const Case cases[] = {
      {"the last drawing", [](PosixTerminal& t, const ScreenFrame& f) { t.present(f); }},
      {"a drawing of changes", [](PosixTerminal& t, const ScreenFrame& f) { t.screenChanged(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          installStopSignals();
          PseudoTerminal pty;
          // The signal comes at the drawing's look at the clock, once its bytes are written.
          bool armed = false;
          PosixTerminal::Options options = on(pty);
          options.now = [&armed] {
            if (std::exchange(armed, false)) kill(getpid(), SIGTERM);
            return PosixTerminal::Clock::now();
          };
          PosixTerminal terminal(options);
          Screen screen;
          write(screen, 8, 32, "**** ALL DONE ****");
          armed = true;
          try {
            c.draw(terminal, {screen, 9, 1, true});
            endChild(false, "the stop was passed over");
          } catch (const StopRequested& stop) {
            if (armed) endChild(false, "the stop came before the drawing");
            if (!pty.waitForOutput("ALL DONE")) endChild(false, "not drawn");
            endChild(stop.signalNumber == SIGTERM, "signal");
          }
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(PosixTerminalStopTest, HangUpWakesABlockedRedirectedInput) {
  EXPECT_EXIT(
      {
        installStopSignals();
        alarm(10);  // a read that never wakes ends by SIGALRM, not SIGHUP
        int ends[2];
        if (pipe(ends) != 0) endChild(false, "pipe");
        PosixTerminal::Options options;
        options.inputFd = ends[0];
        options.outputFd = open("/dev/null", O_WRONLY);
        PosixTerminal terminal(options);
        // The hang-up comes before the read, with no byte to come: the read must not miss it.
        kill(getpid(), SIGHUP);
        try {
          terminal.readInputByte();
          endChild(false, "input returned");
        } catch (const StopRequested& stop) {
          terminal.restore();
          endBySignal(stop.signalNumber);
        }
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

TEST_F(PosixTerminalStopTest, ATerminalThatWentAwayAsksForAStopByHangUp) {
  EXPECT_EXIT(
      {
        PseudoTerminal pty;
        PosixTerminal terminal(on(pty));
        Screen screen;
        terminal.present({screen, 1, 1, false});
        pty.hangUp();
        write(screen, 1, 1, "after");
        try {
          terminal.present({screen, 1, 1, false});
          terminal.present({screen, 1, 1, false});
          endChild(false, "drawing went on");
        } catch (const StopRequested& stop) {
          terminal.restore();
          endChild(stop.signalNumber == SIGHUP, "signal");
        }
      },
      ::testing::ExitedWithCode(0), "");
}

// A terminal that hangs up while it is not the controlling one sends no SIGHUP: it stays
// readable, and every read returns nothing. Each wait for a key ends on it, the discard of the
// type-ahead too, and asks for a stop by hang-up.
TEST_F(PosixTerminalStopTest, AHangUpWithoutSignalEndsEveryKeyWait) {
  struct Case {
    const char* name;
    bool windowTooSmall;  // the keys held: the wait takes no input
    void (*wait)(PosixTerminal&);
  };
  const Case cases[] = {
      {"the discard of the type-ahead", false, [](PosixTerminal& t) { t.discardTypeAhead(); }},
      {"a key wait", false, [](PosixTerminal& t) { t.awaitInput(); }},
      {"a key wait while the keys are held", true, [](PosixTerminal& t) { t.awaitInput(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          installStopSignals();
          alarm(10);  // a wait that never ends, or spins, ends by SIGALRM
          PseudoTerminal pty(25, c.windowTooSmall ? 79 : 80);
          PosixTerminal terminal(on(pty));
          Screen screen;
          terminal.present({screen, 1, 1, false});
          pty.type("k");
          if (!pty.waitForInput()) endChild(false, "no input");
          pty.hangUp();
          try {
            c.wait(terminal);
            if (!terminal.takeKey().empty()) endChild(false, "a key came");
            endChild(false, "no stop");
          } catch (const StopRequested& stop) {
            endChild(stop.signalNumber == SIGHUP, "signal");
          }
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// An output that refuses a write asks for no stop: the run goes on, the first error is kept,
// and nothing more is written to it, even once it would take bytes again.
TEST_F(PosixTerminalStopTest, AnOutputThatCannotBeWrittenIsWrittenNoMore) {
  EXPECT_EXIT(
      {
        installStopSignals();
        std::FILE* file = std::tmpfile();
        const int full = open("/dev/full", O_WRONLY);
        if (file == nullptr || full < 0) endChild(false, "no output");
        PosixTerminal::Options options;
        options.inputFd = open("/dev/null", O_RDONLY);
        options.outputFd = full;
        PosixTerminal terminal(options);
        terminal.writeOutput("lost");
        terminal.flushOutput();
        if (terminal.outputError() != ENOSPC) endChild(false, "not ENOSPC");
        if (dup2(fileno(file), full) < 0) endChild(false, "dup2");
        terminal.writeOutput(std::string(PosixTerminal::kOutputBufferLimit, 'x'));
        terminal.flushOutput();
        terminal.restore();
        if (lseek(fileno(file), 0, SEEK_END) != 0) endChild(false, "written after the error");
        if (terminal.outputError() != ENOSPC) endChild(false, "the first error not kept");
        endChild(pendingStopSignal() == 0, "a stop was asked for");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PosixTerminalStopTest, ResizeRedrawsAndATooSmallTerminalSaysSo) {
  EXPECT_EXIT(
      {
        installStopSignals();
        PseudoTerminal pty;
        PosixTerminal terminal(on(pty));
        Screen screen;
        write(screen, 1, 1, "Banner");
        terminal.present({screen, 1, 1, false});
        if (!pty.waitForOutput("Banner")) endChild(false, "first drawing");
        const std::size_t firstDrawing = pty.transcript().size();

        pty.resize(20, 60);
        raise(SIGWINCH);
        terminal.present({screen, 1, 1, false});
        if (!pty.waitForOutput("too small")) endChild(false, "no notice");

        pty.resize(25, 80);
        raise(SIGWINCH);
        terminal.awaitInput();
        endChild(pty.waitForOutput("Banner", 10s, firstDrawing), "no redraw after the resize");
      },
      ::testing::ExitedWithCode(0), "");
}

// The pause waits on the wake pipe and reads the time from the terminal's clock, so these
// tests drive it through the clock: nothing here waits for real unless the pause is wrong
// (then the alarm ends the child).
PosixTerminal::Options redirectedWithClock(std::function<PosixTerminal::Clock::time_point()> now) {
  PosixTerminal::Options options;
  options.inputFd = open("/dev/null", O_RDONLY);
  options.outputFd = open("/dev/null", O_WRONLY);
  options.now = std::move(now);
  return options;
}

// A stop ends the pause at once: one asked for once the pause has begun, and one asked for
// before it whose wake an earlier wait already took. The clock stands still.
TEST_F(PosixTerminalStopTest, AStopEndsAPauseAtOnce) {
  struct Case {
    const char* name;
    bool askedBefore;
  };
  for (const Case& c : {Case{"during the pause", false}, Case{"before it", true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          installStopSignals();
          alarm(10);  // a pause that the stop does not end ends by SIGALRM
          const auto start = PosixTerminal::Clock::now();
          int reads = 0;
          PosixTerminal terminal(redirectedWithClock([&] {
            if (++reads == 1 && !c.askedBefore) requestStop(SIGTERM);
            return start;
          }));
          if (c.askedBefore) {
            requestStop(SIGTERM);
            drainWakes();
          }
          try {
            terminal.pause(std::chrono::hours(1));
            endChild(false, "the pause ran out");
          } catch (const StopRequested& stop) {
            endChild(stop.signalNumber == SIGTERM, "signal");
          }
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(PosixTerminalStopTest, OtherSignalsWakeAPauseWithoutEndingIt) {
  EXPECT_EXIT(
      {
        installStopSignals();
        alarm(10);
        const auto start = PosixTerminal::Clock::now();
        int reads = 0;
        // Each read of the clock but the last comes with a window change, which wakes the
        // pause; the clock says the pause is over at the fourth read.
        PosixTerminal terminal(redirectedWithClock([&] {
          ++reads;
          if (reads < 4) raise(SIGWINCH);
          return start + (reads - 1) * 20min;
        }));
        terminal.pause(std::chrono::hours(1));
        endChild(reads == 4 && pendingStopSignal() == 0, "the pause ended before its time");
      },
      ::testing::ExitedWithCode(0), "");
}

// Keys typed while the notice stands in for the screen wait, in order, and come only after
// the screen has been drawn whole again in a window large enough.
TEST_F(PosixTerminalStopTest, KeysWaitWhileTheWindowIsTooSmall) {
  EXPECT_EXIT(
      {
        installStopSignals();
        PseudoTerminal pty;
        PosixTerminal terminal(on(pty));
        Screen screen;
        write(screen, 1, 1, "Banner");
        terminal.present({screen, 1, 1, false});
        pty.resize(24, 79);
        raise(SIGWINCH);
        terminal.awaitInput();
        if (!pty.waitForOutput("too small")) endChild(false, "no notice");
        const std::size_t noticeEnd = pty.transcript().size();

        pty.type("a\x03");
        if (!pty.waitForInput()) endChild(false, "no input");
        if (!terminal.takeKey().empty()) endChild(false, "a key came through the notice");
        if (!terminal.takeKey().empty()) endChild(false, "a key came at the second call");

        pty.resize(24, 80);
        raise(SIGWINCH);
        if (terminal.takeKey() != "a") endChild(false, "the first key");
        if (!pty.waitForOutput("Banner", 10s, noticeEnd)) endChild(false, "no redraw");
        endChild(terminal.takeKey() == "\x03", "the second key");
      },
      ::testing::ExitedWithCode(0), "");
}

// A crash still gives the keyboard settings and the cursor back: on the terminal's own
// descriptor, and on the standard input and output, descriptors 0 and 1, as the program has it.
TEST(PosixTerminalCrash, AbortGivesTheTerminalBack) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const bool onStandardStreams : {false, true}) {
    SCOPED_TRACE(onStandardStreams ? "descriptors 0 and 1" : "the terminal's own descriptor");
    PseudoTerminal pty(25, 80, false);
    const termios before = pty.settings();
    EXPECT_EXIT(
        {
          PosixTerminal::Options options = on(pty);
          if (onStandardStreams) {
            if (dup2(pty.programSide(), 0) != 0 || dup2(pty.programSide(), 1) != 1) _exit(2);
            options.inputFd = 0;
            options.outputFd = 1;
          }
          PosixTerminal terminal(options);
          Screen screen;
          terminal.present({screen, 1, 1, false});
          std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(testing::sameSettings(pty.settings(), before));
    const std::string transcript = pty.transcript();
    EXPECT_NE(transcript.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(transcript.find("\x1b[?25h", transcript.find("\x1b[?25l")), std::string::npos);
  }
}

}  // namespace
}  // namespace morvanel
