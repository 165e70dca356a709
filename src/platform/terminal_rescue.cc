/*
 * Puts the terminal back from inside a signal handler. The first arming call installs the handler
 * for good; later arming and disarming only change two atomic descriptors, where -1 means that
 * side needs no restoring. The handler takes both descriptors, restores what they stand for and
 * reinstates the signal's earlier action, found at the same index in both arrays.
 */
#include "platform/terminal_rescue.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <iterator>

namespace morvanel {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr char kScreenReset[] = "\x1b[0m\x1b[?25h\x1b[?7h\r\n";

std::atomic<int> inputFd{-1};
std::atomic<int> outputFd{-1};
termios savedSettings;
struct sigaction earlierActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];
bool installed = false;

void rescue(int signalNumber, siginfo_t* info, void*) {
  // The exchange empties the slot, so a second fatal signal finds -1 and does not restore this
  // side again.
  if (const int fd = outputFd.exchange(-1); fd >= 0) {
    [[maybe_unused]] const auto written = write(fd, kScreenReset, sizeof kScreenReset - 1);
  }
  if (const int fd = inputFd.exchange(-1); fd >= 0) tcsetattr(fd, TCSANOW, &savedSettings);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signalNumber) sigaction(signalNumber, &earlierActions[i], nullptr);
  }
  // A fault happens again when the handler returns, now under the earlier action; a signal
  // that was sent (abort, kill) is sent again.
  if (info->si_code <= 0) raise(signalNumber);
}

void installRescue() {
  if (installed) return;
  installed = true;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction action = {};
    action.sa_sigaction = rescue;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(kFatalSignals[i], &action, &earlierActions[i]);
  }
}

}  // namespace

void armInputRescue(int fd, const termios& saved) {
  installRescue();
  // Cleared before the copy: a signal arriving halfway finds -1 and cannot apply half-written
  // settings.
  inputFd = -1;
  savedSettings = saved;
  inputFd = fd;
}

void disarmInputRescue() {
  inputFd = -1;
}

void armOutputRescue(int fd) {
  installRescue();
  outputFd = fd;
}

void disarmOutputRescue() {
  outputFd = -1;
}

}  // namespace morvanel
