/*
 * Gets a program ready to run on a pseudo-terminal of fixed size and feeds it input. ChildCommand
 * builds the argument and environment arrays in its constructor, in the parent; after the fork,
 * exec only passes them on. writeAll copes with the non-blocking master side that
 * openProgramTerminal sets up.
 */
#include "support/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace morvanel::testing {
namespace {

bool replacedInChild(std::string_view entry) {
  // These are prefixes: "LC_" covers the whole family, while the '=' in "TERM=" lets TERMINFO
  // through.
  for (std::string_view name : {"TERM=", "LANG=", "LC_", "COLUMNS=", "LINES="}) {
    if (entry.substr(0, name.size()) == name) return true;
  }
  return false;
}

std::vector<std::string> childEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replacedInChild(*entry)) entries.emplace_back(*entry);
  }
  entries.emplace_back("TERM=xterm-256color");
  entries.emplace_back("LANG=C.UTF-8");
  return entries;
}

// The pointers lead into the strings' own buffers, so the strings must outlive them and stay
// unchanged. The null at the end is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void failSystemCall(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

PseudoTerminalSides openProgramTerminal() {
  PseudoTerminalSides sides;
  winsize size{};
  size.ws_row = kTerminalRows;
  size.ws_col = kTerminalColumns;
  if (::openpty(&sides.master, &sides.slave, nullptr, nullptr, &size) != 0) {
    failSystemCall("openpty");
  }
  ::fcntl(sides.master, F_SETFD, FD_CLOEXEC);
  ::fcntl(sides.master, F_SETFL, ::fcntl(sides.master, F_GETFL) | O_NONBLOCK);
  return sides;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      // A full terminal is waited for in steps of 100 ms; whatever poll reports, the next write
      // decides.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, 100);
    } else if (written < 0 && errno != EINTR) {
      failSystemCall("write to the terminal");
    }
  }
}

ChildCommand::ChildCommand(std::vector<std::string> arguments,
                           const std::filesystem::path& directory)
    : arguments_(std::move(arguments)),
      environment_(childEnvironment()),
      argv_(pointersTo(arguments_)),
      envp_(pointersTo(environment_)),
      directory_(directory.string()) {}

// The directory changes first, so a relative program path is looked up from there. _exit leaves
// the parent's exit handlers and buffered output, copied by the fork, alone.
void ChildCommand::exec() const {
  if (::chdir(directory_.c_str()) != 0) ::_exit(126);
  ::execve(argv_[0], argv_.data(), envp_.data());
  ::_exit(127);
}

}  // namespace morvanel::testing
