/*
 * Starts the script as a child process in its own session, with its output and errors going to two
 * files, and reads these back once the child has ended. The shared example database comes from one
 * such run: its two data files are loaded into memory on first use, and later calls return the
 * same object.
 */
#include "e2e/example_database.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <stdexcept>

namespace morvanel::e2e {

ScriptOutcome runExampleScript(const fs::path& directory, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment,
                               std::optional<std::uint64_t> fileSizeLimit) {
  const ScratchDirectory streams;
  const fs::path out = streams.path() / "output";
  const fs::path err = streams.path() / "errors";
  // env sets the environment and starts the script: nothing but exec happens in the child.
  std::vector<std::string> words = {"/usr/bin/env"};
  // env takes words as settings up to the first without '=', so the settings must stand before the
  // script's path.
  words.insert(words.end(), environment.begin(), environment.end());
  words.push_back(kExampleScript.string());
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of words, which must not change from here to exec.
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    // The limit binds the files behind standard output and error too, not just those the script
    // makes itself.
    if (fileSizeLimit) {
      // Ignored, SIGXFSZ stays ignored in the script's commands: a write past the limit fails
      // with EFBIG, as a write to a full disk fails, instead of killing the command.
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
        ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  for (const int fd : {input, output, errors})
    ::close(fd);
  ScriptOutcome outcome{awaitEnd(child), "", ""};
  outcome.output = readFile(out);
  outcome.errors = readFile(err);
  return outcome;
}

const PafDatabase& exampleDatabase() {
  static const PafDatabase made = [] {
    const ScratchDirectory scratch;
    const ScriptOutcome outcome = runExampleScript(scratch.path(), {"paf"});
    // An empty status, from a run past the deadline, differs from exited(0) too. A throw leaves
    // the static unmade, so the next call runs the script again.
    if (outcome.status != ExitStatus::exited(0))
      throw std::runtime_error("scripts/example-database failed: " + outcome.errors);
    PafDatabase database;
    database.individuals() = readFile(scratch.path() / "paf" / "INDIV2.DAT");
    database.notes() = readFile(scratch.path() / "paf" / "NOTES2.DAT");
    return database;
  }();
  return made;
}

}  // namespace morvanel::e2e
