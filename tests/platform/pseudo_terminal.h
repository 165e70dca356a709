#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvanel::testing {

// A pseudo-terminal for the terminal's own tests: the program side (slave) is handed to the
// code under test, the user side (master) types keys and collects everything drawn. With
// `reading`, a thread collects the output as it comes, so that no write can block.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows = 25, int columns = 80, bool reading = true);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int programSide() const { return slave_; }
  termios settings() const;

  void type(std::string_view bytes);
  void resize(int rows, int columns);
  // The user's side goes away, as when a terminal window is closed.
  void hangUp();

  // Everything the program wrote so far (read now, if no thread reads).
  std::string transcript();
  // Waits until the transcript contains `text` (at `from` or later); whether it did within a
  // generous deadline.
  bool waitForOutput(std::string_view text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10),
                     std::size_t from = 0);
  // Waits until the program side has input waiting.
  bool waitForInput(std::chrono::milliseconds deadline = std::chrono::seconds(10));

 private:
  void readAvailable(int timeoutMs);
  void stopReading();

  int master_ = -1;
  int slave_ = -1;
  std::mutex mutex_;
  std::condition_variable grown_;  // the transcript has grown
  std::string transcript_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

bool sameSettings(const termios& a, const termios& b);

}  // namespace morvanel::testing
