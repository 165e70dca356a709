#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace morvanel::bench {

// How one program is started for a measured run.
struct Launch {
  std::vector<std::string> arguments;  // the program's path first
  std::filesystem::path workingDirectory = ".";
  // Redirected runs: the standard input reads this file (empty: an empty input); the standard
  // output goes to /dev/null.
  std::filesystem::path inputFile;
  // The standard error goes to this file, made anew (empty: to /dev/null), in every run: the
  // lines of the chains that the databases' individuals share are no part of the screen.
  std::filesystem::path errorFile;
  // Terminal runs: the program gets a fresh 80 x 25 pseudo-terminal as its standard input and
  // output; its output is read and thrown away as fast as it comes. Once the output has shown
  // `typeAfter`, the bytes of `keys` are typed in one go.
  bool onTerminal = false;
  std::string typeAfter;
  std::string keys;
  // Once the program has written to this file, another program opens it for writing without
  // waiting (O_NONBLOCK), as a program that only tries does: the program's lease on it begins to
  // break, and from then on it looks at its leases before each write. Empty: no one asks.
  std::filesystem::path askAfterFirstWrite;
  // Stop the program as it exits, while its memory is still its own, to read its peak
  // resident memory. Slows nothing in between; used on untimed runs all the same.
  bool readPeakMemory = false;
  std::chrono::seconds deadline{300};
  // The processor the program runs on (-1: wherever the system puts it). Runs that are
  // compared run on the same one, so that they meet the same neighbours.
  int processor = -1;
};

struct Finished {
  double seconds = 0;     // from the start of the process to its reaping
  double cpuSeconds = 0;  // the processor time it used, its own and the system's for it
  int exitCode = -1;      // -1 when a signal ended it
  int signal = 0;
  long peakKiB = -1;  // VmHWM at the exit, when asked for
  bool keysTyped = false;
  bool asked = false;       // the other program's open was held back by the program's lease
  double askedSeconds = 0;  // from the start of the process to that open
  bool timedOut = false;
  std::string describe() const;  // "exit code 0", "killed by signal 9", "timed out"
};

// Runs the program to its end. Throws std::runtime_error when it cannot be started.
Finished runToEnd(const Launch& launch);

// Keeps the calling process on one processor.
void stayOnProcessor(int processor);

// The processors this process may run on, in ascending order.
std::vector<int> usableProcessors();

}  // namespace morvanel::bench
