/*
 * The signal handlers leave their news in lock-free atomics and put a byte into a non-blocking
 * pipe; ordinary code polls the pipe's read end, drains it and then reads the flags. The byte only
 * ends a wait, and the flags tell what happened. A pending stop stays set, while the two terminal
 * flags are cleared on being taken.
 */
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/lease_watch.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

std::atomic<int> pendingStop{0};
std::atomic<bool> terminalChanged{false};
std::atomic<bool> continued{false};
int wakeRead = -1;
int wakeWrite = -1;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers need lock-free flags");

void wake() {
  if (wakeWrite < 0) return;
  // The handler may have interrupted code that is about to check errno, so write must not leave
  // its own value there.
  const int savedErrno = errno;
  const char byte = 0;
  // A full pipe already holds a wake: nothing is lost when this write fails.
  [[maybe_unused]] const auto written = write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

void noteStop(int signalNumber) {
  int none = 0;
  // Succeeds only from 0, so the first stop stays: SIGTERM (15) followed by SIGINT (2) leaves 15.
  pendingStop.compare_exchange_strong(none, signalNumber);
  wake();
}

void noteTerminalChange(int signalNumber) {
  if (signalNumber == SIGCONT) {
    continued = true;
    noteContinuedForLeaseWatch();
  }
  terminalChanged = true;
  wake();
}

void openWakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the waits then time out instead
  wakeRead = ends[0];
  wakeWrite = ends[1];
}

void handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installStopSignals() {
  // Opened before the handlers are installed, so that they find the pipe ready; a repeated call
  // keeps it.
  if (wakeRead < 0) openWakePipe();
  for (const int signalNumber : kStopSignals)
    handle(signalNumber, noteStop);
  handle(SIGWINCH, noteTerminalChange);
  handle(SIGCONT, noteTerminalChange);
  signal(SIGPIPE, SIG_IGN);
}

int pendingStopSignal() {
  return pendingStop.load();
}

void throwIfStopRequested() {
  if (const int signalNumber = pendingStop.load()) throw StopRequested{signalNumber};
}

void requestStop(int signalNumber) {
  noteStop(signalNumber);
}

bool takeTerminalChange() {
  // Reading and clearing in one step loses no signal that arrives in between.
  return terminalChanged.exchange(false);
}

bool takeContinued() {
  return continued.exchange(false);
}

int wakeDescriptor() {
  return wakeRead;
}

void drainWakes() {
  if (wakeRead < 0) return;
  char bytes[64];
  // Ends when the empty pipe gives EAGAIN; a blocking pipe would hang here.
  while (read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

void endBySignal(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  // While blocked, the raised signal would stay pending and the process would exit normally below.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  // A signal whose default action does not end the process: end it the way a shell reports.
  std::_Exit(128 + signalNumber);
}

}  // namespace morvanel
