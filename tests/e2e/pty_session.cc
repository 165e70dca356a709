/*
 * Runs a program as a child on a pseudo-terminal and plays the terminal's user through the master
 * side. Bytes read from the master go to the transcript and the emulator, whose replies are
 * written back as if typed. Waits loop over draining output, testing a condition and checking the
 * child without blocking. The child's end is recorded in exit_, after which its process id is
 * neither signalled nor waited for. Once hangUp sets master_ to -1, waits follow the process
 * instead of its output.
 */
#include "e2e/pty_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>

#include "support/pty_child.h"

namespace morvanel::e2e {

using morvanel::testing::ChildCommand;
using morvanel::testing::failSystemCall;
using morvanel::testing::kTerminalColumns;
using morvanel::testing::kTerminalRows;
using morvanel::testing::writeAll;

namespace {

// In the child: a session of its own, no controlling terminal, and the terminal's slave side
// as its three standard streams.
bool onTerminalNotControlling(int slave) {
  if (::setsid() < 0) return false;
  for (int stream = 0; stream <= 2; ++stream) {
    if (::dup2(slave, stream) < 0) return false;
  }
  // A slave numbered 0 to 2 is itself one of the standard streams by now, so closing it would take
  // that stream from the program.
  return slave <= 2 || ::close(slave) == 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.signal != 0) return out << "killed by signal " << status.signal;
  return out << "exit code " << status.code;
}

PtySession::PtySession(const std::string& program, const Options& options)
    : screen_(kTerminalRows, kTerminalColumns, [this](std::string_view reply) { send(reply); }) {
  start(program, options);
}

PtySession::~PtySession() {
  if (child_ > 0 && !exit_) {
    ::kill(child_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtySession::start(const std::string& program, const Options& options) {
  const auto sides = morvanel::testing::openProgramTerminal();
  master_ = sides.master;
  slave_ = sides.slave;
  const Terminal& terminal = options.terminal;
  // Size, saved settings and typed-ahead keys are all in place before the fork, so the program
  // cannot run first and see or change them.
  if (terminal.rows != kTerminalRows || terminal.columns != kTerminalColumns)
    resize(terminal.rows, terminal.columns);
  if (::tcgetattr(slave_, &initialSettings_) != 0) failSystemCall("tcgetattr");
  writeAll(master_, options.typeAhead);

  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  // Built before the fork because it allocates: a lock held by another thread at the fork would
  // stay locked in the child.
  const ChildCommand command(std::move(arguments), options.workingDirectory);

  child_ = ::fork();
  if (child_ < 0) failSystemCall("fork");
  if (child_ == 0) {
    // Only async-signal-safe calls from here to exec. The program starts as from a login
    // shell: no signal ignored or blocked because the test runner's own parent chose so.
    for (int signal = 1; signal < NSIG; ++signal)
      ::signal(signal, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (terminal.controlling) {
      // login_tty starts a new session with the slave as controlling terminal and standard
      // streams; _exit skips the test runner's exit handlers and copied output buffers.
      if (::login_tty(slave_) != 0) ::_exit(126);
    } else if (!onTerminalNotControlling(slave_)) {
      ::_exit(126);
    }
    command.exec();
  }
}

void PtySession::send(std::string_view bytes) {
  writeAll(master_, bytes);
}

void PtySession::signal(int signalNumber) {
  // running() reaps an ended child first, so the signal cannot reach a process that later took
  // over its id.
  if (running()) ::kill(child_, signalNumber);
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) failSystemCall("TIOCSWINSZ");
}

void PtySession::hangUp() {
  // Output still unread would be lost with the master's close.
  drainOutput();
  ::close(master_);
  master_ = -1;
}

void PtySession::wipeTerminal() {
  // Fed to the emulator alone: neither the program nor the transcript sees these bytes.
  screen_.feed("\x1b[H\x1b[2J");
}

bool PtySession::readOutput(std::chrono::milliseconds timeout) {
  // poll ignores a descriptor of -1, so after hangUp this returns false once the timeout passes.
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
  bool any = false;
  char buffer[4096];
  // Reads on until nothing is left, which needs a non-blocking master: on a blocking one, the read
  // after the last byte would wait for more.
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    any = true;
    const std::string_view bytes(buffer, static_cast<size_t>(got));
    transcript_.append(bytes);
    screen_.feed(bytes);
  }
  return any;
}

void PtySession::drainOutput() {
  while (readOutput(std::chrono::milliseconds(0))) {
  }
}

void PtySession::awaitEnd(std::chrono::milliseconds timeout) {
  // The child's end makes its process descriptor readable.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
  if (ended < 0) failSystemCall("pidfd_open");
  pollfd wait{ended, POLLIN, 0};
  ::poll(&wait, 1, static_cast<int>(timeout.count()));
  ::close(ended);
}

void PtySession::reap(bool wait) {
  if (exit_ || child_ <= 0) return;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(child_, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != child_) return;
  if (WIFEXITED(status)) exit_ = ExitStatus::exited(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) exit_ = ExitStatus{-1, WTERMSIG(status)};
}

bool PtySession::running() {
  reap(false);
  return !exit_;
}

bool PtySession::waitUntil(const std::function<bool(const VtermScreen&)>& condition,
                           std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    drainOutput();
    if (condition(screen_)) return true;
    if (!running()) {
      // The program may have written between the drain above and its end, so its last output is
      // read before the final verdict.
      drainOutput();
      return condition(screen_);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (master_ < 0) {
      awaitEnd(left);
    } else {
      // The slave held open here keeps the master from reporting a hang-up when the program ends,
      // so the wait is cut into slices: with 10000 ms left it lasts at most 20 ms, with 5 left at
      // most 5, then running() is asked again.
      readOutput(std::min(left, std::chrono::milliseconds(20)));
    }
  }
}

bool PtySession::waitForRow(int row, const std::string& trimmedText,
                            std::chrono::milliseconds deadline) {
  return waitUntil([&](const VtermScreen& s) { return s.trimmedRow(row) == trimmedText; },
                   deadline);
}

std::optional<ExitStatus> PtySession::waitForExit(std::chrono::milliseconds deadline) {
  waitUntil([](const VtermScreen&) { return false; }, deadline);
  return exit_;
}

termios PtySession::currentSettings() const {
  termios now{};
  if (::tcgetattr(slave_, &now) != 0) failSystemCall("tcgetattr");
  return now;
}

std::string settingsDifference(const termios& before, const termios& after) {
  std::string difference;
  auto compareFlags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      difference +=
          std::string(name) + " " + std::to_string(a) + " became " + std::to_string(b) + "; ";
    }
  };
  compareFlags("c_iflag", before.c_iflag, after.c_iflag);
  compareFlags("c_oflag", before.c_oflag, after.c_oflag);
  compareFlags("c_cflag", before.c_cflag, after.c_cflag);
  compareFlags("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      // to_string takes the control character as a number: 3 changed to 0 at index 0 gives
      // "c_cc[0] 3 became 0; ".
      difference += "c_cc[" + std::to_string(i) + "] " + std::to_string(before.c_cc[i]) +
                    " became " + std::to_string(after.c_cc[i]) + "; ";
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) {
    difference += "speed changed; ";
  }
  return difference;
}

}  // namespace morvanel::e2e
