#include "platform/posix_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/codepage437.h"
#include "platform/descriptor_io.h"
#include "platform/stop_signals.h"
#include "platform/terminal_rescue.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {
namespace {

constexpr std::size_t kReadSize = 4096;
constexpr int kWaitForever = -1;

enum class InputState { kNothing, kWaiting, kGone };

// Whether the terminal has bytes for us, none yet, or has hung up.
InputState terminalInputState(int fd) {
  pollfd input{fd, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return InputState::kNothing;
  if (input.revents & POLLIN) return InputState::kWaiting;
  if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) return InputState::kGone;
  return InputState::kNothing;
}

[[noreturn]] void stopForLostTerminal() {
  requestStop(SIGHUP);
  throwIfStopRequested();
  throw StopRequested{SIGHUP};  // an earlier stop request is thrown above instead
}

}  // namespace

PosixTerminal::PosixTerminal() : PosixTerminal(Options{}) {}

PosixTerminal::PosixTerminal(Options options)
    : options_(std::move(options)),
      inputIsConsole_(isatty(options_.inputFd) == 1),
      outputIsConsole_(isatty(options_.outputFd) == 1),
      rawMode_(inputIsConsole_ ? options_.inputFd : -1),
      size_(outputIsConsole_ ? terminalSize() : TerminalSize{Screen::kRows, Screen::kColumns}) {}

PosixTerminal::~PosixTerminal() {
  restore();
}

void PosixTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  if (outputIsConsole_) {
    followTerminalChanges();
    if (!frameDrawn_) draw();
    const std::string ending = renderer_.finish(frameRow_, frameColumn_, size_);
    if (!ending.empty() && !terminalGone_) writeToTerminal(ending);
    disarmOutputRescue();
  } else {
    flushOutput();
  }
  rawMode_.restore();
}

// The keyboard.

std::string PosixTerminal::takeKey() {
  throwIfStopRequested();
  if (!inputIsConsole_ || keysHeld()) return {};
  readWaitingKeys();
  keys_.advanceTo(options_.now());
  return keys_.takeKey();
}

void PosixTerminal::discardTypeAhead() {
  if (!inputIsConsole_) return;
  char bytes[kReadSize];
  while (terminalInputState(options_.inputFd) == InputState::kWaiting) {
    const ssize_t count = read(options_.inputFd, bytes, sizeof bytes);
    if (count <= 0 && !(count < 0 && errno == EINTR)) break;
  }
  keys_.clear();
}

void PosixTerminal::awaitInput() {
  throwIfStopRequested();
  followTerminalChanges();
  if (!frameDrawn_) draw();
  if (keysHeld_) {
    waitForWakeOnly();
  } else {
    keys_.advanceTo(options_.now());
    if (keys_.hasKey()) return;
    waitForInputOrWake(int(idleTimeout().count()));
  }
  throwIfStopRequested();
  followTerminalChanges();
  if (!frameDrawn_) draw();
  throwIfStopRequested();
}

// Waits on the wake pipe alone, so that keys typed meanwhile stay in the type-ahead: a stop
// ends the pause at once, any other signal only wakes it for another round.
void PosixTerminal::pause(std::chrono::milliseconds duration) {
  throwIfStopRequested();
  const Clock::time_point end = options_.now() + duration;
  for (auto left = duration; left.count() > 0;
       left = std::chrono::ceil<std::chrono::milliseconds>(end - options_.now())) {
    pollfd wake{wakeDescriptor(), POLLIN, 0};
    if (poll(&wake, 1, int(left.count())) > 0 && (wake.revents & POLLIN)) drainWakes();
    throwIfStopRequested();
  }
}

// The keys wait while the notice stands in for the screen. After a resize to a window large
// enough, the screen is drawn whole before the first of them is given.
bool PosixTerminal::keysHeld() {
  followTerminalChanges();
  if (!frameDrawn_ && (keysHeld_ || !ScreenRenderer::fits(size_))) draw();
  return keysHeld_;
}

void PosixTerminal::readWaitingKeys() {
  char bytes[kReadSize];
  for (;;) {
    const InputState state = terminalInputState(options_.inputFd);
    if (state == InputState::kNothing) return;
    if (state == InputState::kGone) stopForLostTerminal();
    const ssize_t count = read(options_.inputFd, bytes, sizeof bytes);
    if (count > 0) {
      keys_.feed(std::string_view(bytes, std::size_t(count)), options_.now());
    } else if (count == 0 || errno == EIO) {
      stopForLostTerminal();  // readable, yet nothing to read: the terminal hung up
    } else if (errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

// Until the next check is due: a short while, or the moment a cut-off sequence is settled.
std::chrono::milliseconds PosixTerminal::idleTimeout() const {
  const auto due = keys_.deadline();
  if (!due) return kIdleWait;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - options_.now());
  return std::clamp(left, std::chrono::milliseconds{0}, kIdleWait);
}

void PosixTerminal::waitForInputOrWake(int timeoutMs) {
  waitForWake(timeoutMs, true);
}

void PosixTerminal::waitForWakeOnly() {
  waitForWake(kWaitForever, false);
}

// A hang-up of the input is reported whatever events are asked for.
void PosixTerminal::waitForWake(int timeoutMs, bool forInput) {
  pollfd waits[2] = {{options_.inputFd, short(forInput ? POLLIN : 0), 0},
                     {wakeDescriptor(), POLLIN, 0}};
  if (poll(waits, 2, timeoutMs) <= 0) return;
  if (waits[1].revents & POLLIN) drainWakes();
  const bool hungUp = (waits[0].revents & (POLLHUP | POLLERR)) && !(waits[0].revents & POLLIN);
  if (inputIsConsole_ && hungUp) requestStop(SIGHUP);
}

// The redirected input.

std::optional<std::uint8_t> PosixTerminal::readInputByte() {
  throwIfStopRequested();
  while (inputTaken_ == inputBytes_.size()) {
    inputBytes_.clear();
    inputTaken_ = 0;
    if (inputEnded_) return std::nullopt;
    fillInput();
  }
  return std::uint8_t(inputBytes_[inputTaken_++]);
}

// Waits for the next bytes (waking for a stop) and decodes them; notes the end of the input.
// The screen, or what waits to be written to a redirected output, is brought up to date first:
// the program waits here as at a key wait, and whoever answers it, a script reading a pipe too,
// must first see the question.
void PosixTerminal::fillInput() {
  followTerminalChanges();
  if (!frameDrawn_) draw();
  if (!outputIsConsole_) flushOutput();
  waitForInputOrWake(kWaitForever);
  throwIfStopRequested();
  // Woken by a signal that asks for no stop: nothing need be waiting, and a read would block
  // where a later stop could not end it.
  if (terminalInputState(options_.inputFd) == InputState::kNothing) return;
  char bytes[kReadSize];
  const ssize_t count = read(options_.inputFd, bytes, sizeof bytes);
  if (count > 0) {
    for (ssize_t i = 0; i < count; ++i)
      inputText_.feed(std::uint8_t(bytes[i]), inputBytes_);
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The end of the input, or an input that cannot be read: it is used up.
  inputText_.finish(inputBytes_);
  inputEnded_ = true;
}

// The screen.

void PosixTerminal::screenChanged(const ScreenFrame& frame) {
  throwIfStopRequested();
  keep(frame);
  followTerminalChanges();
  if (!lastDraw_ || options_.now() - *lastDraw_ >= kDrawInterval) draw();
  throwIfStopRequested();
}

void PosixTerminal::present(const ScreenFrame& frame) {
  throwIfStopRequested();
  keep(frame);
  followTerminalChanges();
  draw();
  throwIfStopRequested();
}

void PosixTerminal::beep() {
  if (outputIsConsole_ && !terminalGone_) writeToTerminal("\a");
}

void PosixTerminal::keep(const ScreenFrame& frame) {
  frameScreen_ = frame.screen;
  frameRow_ = frame.cursorRow;
  frameColumn_ = frame.cursorColumn;
  frameCursorVisible_ = frame.cursorVisible;
  frameDrawn_ = false;
}

// A resized terminal, or one given back after the program was stopped and continued, is drawn
// whole again; after a continue the keyboard is set to raw mode again as well.
void PosixTerminal::followTerminalChanges() {
  if (takeContinued()) rawMode_.reapply();
  if (!takeTerminalChange() || !outputIsConsole_) return;
  size_ = terminalSize();
  renderer_.forgetDrawn();
  frameDrawn_ = false;
}

void PosixTerminal::draw() {
  if (!outputIsConsole_ || terminalGone_ || !frameScreen_) return;
  frameDrawn_ = true;
  const std::string bytes = renderer_.render(
      ScreenFrame{*frameScreen_, frameRow_, frameColumn_, frameCursorVisible_}, size_);
  keysHeld_ = !ScreenRenderer::fits(size_);
  if (bytes.empty()) return;
  armOutputRescue(options_.outputFd);
  writeToTerminal(bytes);
  lastDraw_ = options_.now();
}

void PosixTerminal::writeToTerminal(std::string_view bytes) {
  if (writeFully(options_.outputFd, bytes) == 0) return;
  terminalGone_ = true;
  disarmOutputRescue();
  requestStop(SIGHUP);
}

TerminalSize PosixTerminal::terminalSize() const {
  winsize size{};
  if (ioctl(options_.outputFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return {Screen::kRows, Screen::kColumns};  // a terminal that does not say: assume it fits
  }
  return {size.ws_row, size.ws_col};
}

// The redirected output.

void PosixTerminal::writeOutput(std::string_view bytes) {
  if (outputError_ != 0) return;
  appendCp437AsUtf8Text(output_, bytes);
  if (output_.size() >= kOutputBufferLimit) flushOutput();
}

// A failed write does not stop the run: the repair is the job, the transcript only reports it.
void PosixTerminal::flushOutput() {
  if (output_.empty()) return;
  outputError_ = writeFully(options_.outputFd, output_);
  output_.clear();
}

}  // namespace morvanel
