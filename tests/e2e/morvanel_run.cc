/*
 * Starts the built program for the tests, either detached with its standard streams on given
 * descriptors or in a pseudo-terminal session, and waits for its end or for a certain screen. Both
 * ways take the command from programCommand, which puts the words of MORVANEL_WRAPPER before the
 * program. Detached runs pass through startDetached and awaitEnd, the second of which reaps the
 * child. The session's methods build on each other: each sends its keys only after the screen
 * before them has been reached.
 */
#include "e2e/morvanel_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace morvanel::e2e {

// Columns count from 1: at(32, text) puts 31 blanks before the text. A column below 1 would turn
// into a huge length.
std::string at(int column, std::string_view text) {
  return std::string(static_cast<size_t>(column - 1), ' ') + std::string(text);
}

std::string trimmed(std::string_view text) {
  std::string row(text);
  // For a row of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
  // erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Trimmed like the screen rows it is compared with, so blanks at the end of the prompt or of the
// typed text do not count.
std::string promptRow(std::string_view typed) {
  return trimmed(std::string(kPrompt) + std::string(typed));
}

// The program is always the last word, which startDetached relies on to put another in its place.
// The wrapper is split at white space without regard to quotes: "tool -q" gives tool, -q and the
// program.
std::vector<std::string> programCommand() {
  std::vector<std::string> words;
  std::istringstream wrapper(programIsWrapped() ? std::getenv("MORVANEL_WRAPPER") : "");
  for (std::string word; wrapper >> word;)
    words.push_back(word);
  words.emplace_back(kProgram);
  return words;
}

// A variable set to nothing counts as no wrapper, the same as one not set.
bool programIsWrapped() {
  const char* wrapper = std::getenv("MORVANEL_WRAPPER");
  return wrapper != nullptr && *wrapper != '\0';
}

namespace {

// In a child, before exec: the standard stream `stream` is `fd`, or closed for an fd below 0.
bool setStream(int stream, int fd) {
  // A stream that was closed already (EBADF) is as wanted, so that is no failure.
  if (fd < 0) return ::close(stream) == 0 || errno == EBADF;
  // dup2 leaves close-on-exec off on the new descriptor, so the stream survives exec although the
  // files were opened with O_CLOEXEC.
  return ::dup2(fd, stream) == stream;
}

}  // namespace

std::optional<ExitStatus> runDetached(const std::filesystem::path& directory,
                                      const std::vector<std::string>& arguments,
                                      StandardStreams streams, const RefusedSystemCall* refused) {
  // The refusal is installed in the child alone, after its streams and directory are set, so it
  // cannot hinder that setup or the test itself.
  return awaitEnd(startDetached(directory, arguments, streams, [refused] {
    if (refused != nullptr) refused->installInChild();
  }));
}

RedirectedOutcome runRedirected(const std::filesystem::path& directory,
                                const std::vector<std::string>& arguments,
                                const std::string& answers, const std::filesystem::path& streams,
                                const RefusedSystemCall* refused, int closedStream) {
  const fs::path in = streams / "answers";
  const fs::path out = streams / "output";
  const fs::path err = streams / "errors";
  writeFile(in, answers);
  int descriptors[3] = {
      ::open(in.c_str(), O_RDONLY | O_CLOEXEC),
      ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
      ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
  };
  // closedStream is 0, 1 or 2, or negative for none. The file has been created by then, so reading
  // it back below gives an empty text.
  if (closedStream >= 0) {
    ::close(descriptors[closedStream]);
    descriptors[closedStream] = -1;  // closed in the program too
  }
  RedirectedOutcome outcome{
      runDetached(directory, arguments, {descriptors[0], descriptors[1], descriptors[2]}, refused),
      "", ""};
  for (const int fd : descriptors) {
    if (fd >= 0) ::close(fd);
  }
  // Read only after runDetached has returned, when the program has ended and written all it will.
  outcome.output = readFile(out);
  outcome.errors = readFile(err);
  return outcome;
}

pid_t startDetached(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, StandardStreams streams,
                    const std::function<void()>& inChild, const std::filesystem::path& program) {
  std::vector<std::string> words = programCommand();
  // Replaces the program but keeps a wrapper's words before it.
  words.back() = program.string();
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // Status 126 tells a failed setup from 127, a failed exec; _exit keeps the child from running
    // the test program's exit handlers.
    if (!setStream(0, streams.input) || !setStream(1, streams.output) ||
        !setStream(2, streams.errors) || ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    // Last before exec, so that a change of user here comes after the streams and the directory
    // have been set with the test's own rights.
    if (inChild) inChild();
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Sets the mode itself, so that other users may run the copy whatever the mode of the built file.
fs::path copyOfProgramIn(const fs::path& directory) {
  const fs::path copy = directory / fs::path(kProgram).filename();
  fs::copy_file(kProgram, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

FileState fileStateOf(const std::filesystem::path& path) {
  struct stat status {};
  // stat follows links, so the time is that of the file whose bytes are read.
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("no file " + path.string());
  return {readFile(path), status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// A child still running at the deadline is killed and reaped, and the result is empty. Any end by
// SIGKILL reads the same way, whoever sent it; another signal gives exit code -1 and its number.
std::optional<ExitStatus> awaitEnd(pid_t child) {
  // The child's end makes its process descriptor readable: no polling of waitpid.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  pollfd wait{ended, POLLIN, 0};
  if (ended < 0 || ::poll(&wait, 1, static_cast<int>(kDeadline.count())) <= 0)
    ::kill(child, SIGKILL);
  if (ended >= 0) ::close(ended);
  int status = 0;
  // A signal caught by the test may interrupt the wait, which is then taken up again so that the
  // child is reaped.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return ExitStatus::exited(WEXITSTATUS(status));
  if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) return ExitStatus{-1, WTERMSIG(status)};
  return std::nullopt;
}

PtySession::Options redirectedOnTerminal(const std::filesystem::path& directory,
                                         const std::string& redirections,
                                         const std::vector<std::string>& arguments) {
  PtySession::Options options;
  options.workingDirectory = directory;
  // The "sh" after the command text becomes $0, so "$@" starts with the program's command.
  // Redirections are shell text: ">out" makes exec "$@" >out. Through exec the program takes the
  // shell's place and process number.
  options.arguments = {"-c", R"(exec "$@" )" + redirections, "sh"};
  for (const std::string& word : programCommand())
    options.arguments.push_back(word);
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

namespace {

PtySession::Options inDirectory(const std::filesystem::path& directory, std::string typeAhead,
                                const std::vector<std::string>& arguments,
                                const PtySession::Terminal& terminal = {}) {
  PtySession::Options options;
  options.terminal = terminal;
  options.workingDirectory = directory;
  options.typeAhead = std::move(typeAhead);
  const std::vector<std::string> command = programCommand();
  // The first word goes to PtySession as the program to start, so only the rest are arguments:
  // with the wrapper "tool -q" these are -q, the program and then the test's own.
  options.arguments.assign(command.begin() + 1, command.end());
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

}  // namespace

MorvanelSession::MorvanelSession(const std::filesystem::path& directory, std::string typeAhead,
                                 const std::vector<std::string>& arguments)
    : PtySession(programCommand().front(),
                 inDirectory(directory, std::move(typeAhead), arguments)) {}

MorvanelSession::MorvanelSession(const std::filesystem::path& directory, const Terminal& terminal)
    : PtySession(programCommand().front(), inDirectory(directory, "", {}, terminal)) {}

bool MorvanelSession::waitForBanner() {
  return waitForRow(13, std::string(kBannerLastRow));
}

// The trimmed row cannot show whether the prompt is complete to its last blank, so the cursor's
// place and its being visible are awaited as well.
bool MorvanelSession::waitForEmptyPrompt() {
  return waitUntil([](const VtermScreen& s) {
    return s.trimmedRow(1) == promptRow("") && s.cursor() == CursorPosition{1, 43} &&
           s.cursorVisible();
  });
}

// The key is sent only once the banner's last row is there, as it is meant for the banner's key
// wait.
bool MorvanelSession::reachPrompt() {
  if (!waitForBanner()) return false;
  send("k");
  return waitForEmptyPrompt();
}

// What is sent and what the row should then show are given apart, for keys that do not appear as
// typed.
bool MorvanelSession::typeAtPrompt(std::string_view typed, std::string_view shown) {
  send(typed);
  return waitForRow(1, promptRow(shown));
}

bool MorvanelSession::enterMissingDirectory(std::string_view directory) {
  send(std::string(directory) + "\r");
  return waitForNotFoundReport(directory);
}

bool MorvanelSession::enterDataDirectory(std::string_view directory) {
  send(std::string(directory) + "\r");
  return waitForAllDone();
}

// Both rows are tested on the same screen, so the report alone, before the retry prompt has come,
// does not end the wait.
bool MorvanelSession::waitForNotFoundReport(std::string_view directory) {
  const std::string report = std::string(kNotFound) + std::string(directory) + "\\";
  return waitUntil([&](const VtermScreen& s) {
    return s.trimmedRow(3) == report && s.trimmedRow(5) == trimmed(kRetryPrompt);
  });
}

bool MorvanelSession::waitForAllDone() {
  return waitForRow(8, at(32, "**** ALL DONE ****"));
}

std::optional<ExitStatus> MorvanelSession::pressKeysUntilExit() {
  // Keys typed during the closing pause are discarded, so a key is pressed again until one
  // ends the run; each waits long enough for the program to end, so that no key reaches the
  // terminal after the program has given it back (to be echoed there).
  const auto interval = std::chrono::milliseconds(programIsWrapped() ? 5000 : 500);
  // The time is checked before each key, not during the wait after it, so a last key sent just
  // before the end still gets its full interval.
  const auto end = std::chrono::steady_clock::now() + kDeadline + 2 * interval;
  while (std::chrono::steady_clock::now() < end) {
    send("k");
    if (auto status = waitForExit(interval)) return status;
  }
  return std::nullopt;
}

}  // namespace morvanel::e2e
