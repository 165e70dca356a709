/*
 * Opens a pty pair and plays the user at its master end, gathering what is written to the slave
 * into one transcript. Either a background thread or the calling thread does the reading, both
 * through readAvailable, which appends under the mutex and then wakes waiters. The thread is
 * joined before the master is closed, so it never polls a closed descriptor.
 */
#include "platform/pseudo_terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace morvanel::testing {

PseudoTerminal::PseudoTerminal(int rows, int columns, bool reading) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (reading) {
    reader_ = std::thread([this] {
      // The 10 ms limit on each wait lets the thread notice stop_ even when no output comes;
      // otherwise the join in stopReading could hang.
      while (!stop_)
        readAvailable(10);
    });
  }
}

PseudoTerminal::~PseudoTerminal() {
  stopReading();
  if (master_ >= 0) close(master_);
  close(slave_);
}

termios PseudoTerminal::settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

void PseudoTerminal::type(std::string_view bytes) {
  if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    throw std::runtime_error("typing failed");
  }
}

void PseudoTerminal::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
  // process group.
  ioctl(master_, TIOCSWINSZ, &size);
}

void PseudoTerminal::hangUp() {
  stopReading();
  close(master_);
  master_ = -1;
}

std::string PseudoTerminal::transcript() {
  if (!reader_.joinable() && master_ >= 0) readAvailable(0);
  std::lock_guard lock(mutex_);
  return transcript_;
}

bool PseudoTerminal::waitForOutput(std::string_view text, std::chrono::milliseconds deadline,
                                   std::size_t from) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // Reads transcript_, so the caller must hold mutex_; wait_until holds it whenever it runs the
  // predicate.
  const auto found = [&] { return transcript_.find(text, from) != std::string::npos; };
  if (reader_.joinable()) {
    std::unique_lock lock(mutex_);
    return grown_.wait_until(lock, end, found);
  }
  // No thread reads: each read waits for the program's next output, up to the deadline.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (found()) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    readAvailable(static_cast<int>(left.count()));
  }
}

bool PseudoTerminal::waitForInput(std::chrono::milliseconds deadline) {
  // While the slave is in canonical mode, typed bytes count as input only once the line is
  // complete.
  pollfd input{slave_, POLLIN, 0};
  return poll(&input, 1, int(deadline.count())) > 0;
}

void PseudoTerminal::readAvailable(int timeoutMs) {
  pollfd output{master_, POLLIN, 0};
  while (poll(&output, 1, timeoutMs) > 0 && (output.revents & POLLIN)) {
    char bytes[4096];
    const ssize_t count = read(master_, bytes, sizeof bytes);
    if (count <= 0) return;
    {
      std::lock_guard lock(mutex_);
      transcript_.append(bytes, std::size_t(count));
    }
    grown_.notify_all();
    // Only the first poll waits; later rounds just drain what is already there.
    timeoutMs = 0;
  }
}

void PseudoTerminal::stopReading() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace morvanel::testing
