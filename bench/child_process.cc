#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <fstream>
#include <string_view>

#include "support/pty_child.h"

namespace morvanel::bench {
namespace {

using testing::failSystemCall;
using Clock = std::chrono::steady_clock;

double secondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Works only while the process still has its memory: a zombie's status file has no VmHWM line, and
// the result is then -1.
long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The streams a child gets: descriptors opened before the fork, closed by the destructor.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int errors = -1;
  int master = -1;
  int slave = -1;

  explicit ChildStreams(const Launch& launch) {
    errors = launch.errorFile.empty()
                 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                 : ::open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0) failSystemCall("open the standard error's file");
    if (launch.onTerminal) {
      const auto sides = testing::openProgramTerminal();
      master = sides.master;
      slave = sides.slave;
      return;
    }
    const char* inputName = launch.inputFile.empty() ? "/dev/null" : launch.inputFile.c_str();
    input = ::open(inputName, O_RDONLY | O_CLOEXEC);
    if (input < 0) failSystemCall(std::string("open ") + inputName);
    output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (output < 0) failSystemCall("open /dev/null");
  }
  ~ChildStreams() {
    for (int fd : {input, output, errors, master, slave}) {
      if (fd >= 0) ::close(fd);
    }
  }
  ChildStreams(const ChildStreams&) = delete;
  ChildStreams& operator=(const ChildStreams&) = delete;

  // The parent must let go of its copy: while a slave descriptor is open anywhere, reading the
  // master reports no end, and pumpOutput would not return true. The -1 keeps the destructor from
  // closing the number twice.
  void closeSlave() {
    ::close(slave);
    slave = -1;
  }
};

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void becomeProgram(const Launch& launch, const ChildStreams& streams,
                                const testing::ChildCommand& command) {
  if (launch.onTerminal) {
    if (::login_tty(streams.slave) != 0) ::_exit(126);
  } else if (::dup2(streams.input, 0) < 0 || ::dup2(streams.output, 1) < 0) {
    ::_exit(126);
  }
  if (::dup2(streams.errors, 2) < 0) ::_exit(126);
  if (launch.processor >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(launch.processor, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
  }
  // Where tracing is refused the program runs all the same, and its peak stays unknown.
  if (launch.readPeakMemory) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  command.exec();
}

// Tells of the first write to a file from the moment it is made.
class WriteWatch {
 public:
  explicit WriteWatch(const std::filesystem::path& file) {
    if (file.empty()) return;
    fd_ = ::inotify_init1(IN_CLOEXEC);
    if (fd_ < 0 || ::inotify_add_watch(fd_, file.c_str(), IN_MODIFY) < 0) {
      failSystemCall("inotify " + file.string());
    }
  }
  ~WriteWatch() { stop(); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool watching() const { return fd_ >= 0; }
  // Whether the file was written, waiting up to the time given.
  bool written(int timeoutMs) const {
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, timeoutMs) > 0;
  }
  void stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The parent's side of one run: reaps the child, answers its trace stops, for a run on a
// terminal drains the terminal and types the keys, and asks for the file once it is written.
class Supervisor {
 public:
  Supervisor(const Launch& launch, pid_t child, int master, Clock::time_point started,
             WriteWatch& writes)
      : launch_(launch),
        child_(child),
        master_(master),
        deadline_(started + launch.deadline),
        writes_(writes) {}

  Finished supervise() {
    bool outputDone = master_ < 0;
    while (!reaped_) {
      if (Clock::now() > deadline_) return killForDeadline();
      if (!outputDone) {
        outputDone = pumpOutput(launch_.readPeakMemory ? 5 : 100);
        reap(WNOHANG);
      } else if (writes_.watching()) {
        if (writes_.written(100)) askForTheFile();
        reap(WNOHANG);
      } else {
        reap(0);
      }
    }
    return finished_;
  }

 private:
  // The watch is closed after the open: its close waits for the system's watchers to settle,
  // which takes milliseconds.
  void askForTheFile() {
    finished_.askedSeconds = std::chrono::duration<double>(Clock::now() - started()).count();
    const int fd = ::open(launch_.askAfterFirstWrite.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    finished_.asked = fd < 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    writes_.stop();
  }

  // Reads whatever the terminal holds; returns true once the program's side is closed.
  bool pumpOutput(int timeoutMs) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    for (;;) {
      // Relies on a non-blocking master: EAGAIN is how the loop learns that the terminal is empty
      // for now.
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got > 0) {
        watchForPrompt(std::string_view(buffer, static_cast<std::size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EAGAIN) return false;
      if (got < 0 && errno == EINTR) continue;
      return true;  // EIO or end: every descriptor of the terminal's slave side is closed
    }
  }

  // `tail_` keeps as many bytes as the prompt is long, so a prompt split over two reads is still
  // found, such as "contin" ending one and "ue....." starting the next.
  void watchForPrompt(std::string_view bytes) {
    if (finished_.keysTyped) return;
    tail_.append(bytes);
    if (tail_.find(launch_.typeAfter) == std::string::npos) {
      if (tail_.size() > launch_.typeAfter.size()) {
        tail_.erase(0, tail_.size() - launch_.typeAfter.size());
      }
      return;
    }
    testing::writeAll(master_, launch_.keys);
    finished_.keysTyped = true;
  }

  void reap(int options) {
    int status = 0;
    rusage usage{};
    const pid_t got = ::wait4(child_, &status, options, &usage);
    if (got < 0 && errno != EINTR) failSystemCall("wait4");
    if (got != child_) return;
    if (WIFSTOPPED(status)) return answerStop(status);
    finished_.seconds = std::chrono::duration<double>(Clock::now() - started()).count();
    finished_.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    if (WIFEXITED(status)) finished_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) finished_.signal = WTERMSIG(status);
    reaped_ = true;
  }

  void answerStop(int status) {
    int deliver = 0;
    // An event stop carries its event number above the signal: SIGTRAP is 5 and the exit event 6,
    // so status >> 8 is 0x605. WSTOPSIG sees only the 5, so the events must be tested before the
    // plain SIGTRAP.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      finished_.peakKiB = peakResidentKiB(child_);
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      // A program that execs another: the figure read at the exit is the last one's.
    } else if (WSTOPSIG(status) == SIGTRAP && !traceOptionsSet_) {
      // The stop right after the exec: from here on, stop once more at the exit.
      ::ptrace(PTRACE_SETOPTIONS, child_, nullptr,
               PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
      traceOptionsSet_ = true;
    } else {
      // A signal reaches a traced program only if PTRACE_CONT passes it on. The branches above
      // leave 0, because their SIGTRAP belongs to the tracing and would kill the program.
      deliver = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, child_, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }

  Finished killForDeadline() {
    ::kill(child_, SIGKILL);
    while (!reaped_)
      reap(0);
    finished_.timedOut = true;
    return finished_;
  }

  Clock::time_point started() const { return deadline_ - launch_.deadline; }

  const Launch& launch_;
  pid_t child_;
  int master_;
  Clock::time_point deadline_;
  WriteWatch& writes_;
  Finished finished_;
  std::string tail_;
  bool reaped_ = false;
  bool traceOptionsSet_ = false;
};

}  // namespace

void stayOnProcessor(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) failSystemCall("sched_setaffinity");
}

// Call it before stayOnProcessor: afterwards the mask holds that one processor only.
std::vector<int> usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) failSystemCall("sched_getaffinity");
  std::vector<int> processors;
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &set)) processors.push_back(processor);
  }
  return processors;
}

std::string Finished::describe() const {
  // Tested first, because a run killed at its deadline normally carries signal 9 as well.
  if (timedOut) return "timed out";
  if (signal != 0) return "killed by signal " + std::to_string(signal);
  return "exit code " + std::to_string(exitCode);
}

Finished runToEnd(const Launch& launch) {
  const testing::ChildCommand command(launch.arguments, launch.workingDirectory);
  ChildStreams streams(launch);

  WriteWatch writes(launch.askAfterFirstWrite);

  const Clock::time_point started = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) failSystemCall("fork");
  if (child == 0) becomeProgram(launch, streams, command);
  if (launch.onTerminal) streams.closeSlave();
  return Supervisor(launch, child, streams.master, started, writes).supervise();
}

}  // namespace morvanel::bench
