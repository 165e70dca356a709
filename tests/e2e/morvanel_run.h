#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"
#include "support/paf_database.h"
#include "support/refused_system_call.h"

namespace morvanel::e2e {

// What every end-to-end test works with: real files in scratch directories, built as databases.
namespace fs = std::filesystem;
using morvanel::testing::HeldSystemCall;
using morvanel::testing::PafDatabase;
using morvanel::testing::readFile;
using morvanel::testing::RefusedSystemCall;
using morvanel::testing::ScratchDirectory;
using morvanel::testing::writeFile;
using namespace std::string_literals;

inline constexpr char kProgram[] = MORVANEL_PROGRAM;

// The words that start the program: the program alone, or, when the environment variable
// MORVANEL_WRAPPER holds a command (words split at blanks, e.g. "valgrind --log-file=..."),
// the program under that command.
std::vector<std::string> programCommand();
// Whether MORVANEL_WRAPPER is set: the program then runs far slower.
bool programIsWrapped();

// The program started away from any terminal (a session of its own) in `directory`, with the
// arguments and the three standard streams given; waits for its end. Nothing if it did not end
// within the deadline (it is killed then). With a refused call, the program meets that
// system call failing.
// A descriptor below 0 leaves that stream closed, as a script's `<&-` does.
struct StandardStreams {
  int input;
  int output;
  int errors;
};
std::optional<ExitStatus> runDetached(const std::filesystem::path& directory,
                                      const std::vector<std::string>& arguments,
                                      StandardStreams streams,
                                      const RefusedSystemCall* refused = nullptr);
// The same program started and left running; `inChild` runs in the child just before the
// program is executed (only async-signal-safe calls). Its end is for awaitEnd to wait for.
// `program`: another copy of it to start (see copyOfProgramIn).
pid_t startDetached(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, StandardStreams streams,
                    const std::function<void()>& inChild = {},
                    const std::filesystem::path& program = kProgram);

// A copy of the program in `directory`, which every user may execute: for a run under another
// user, who may not reach the build tree (a clone in a home of mode 0700).
std::filesystem::path copyOfProgramIn(const std::filesystem::path& directory);

// Waits for the end of the child process, and kills it when it has not ended within the
// deadline (nothing is returned then).
std::optional<ExitStatus> awaitEnd(pid_t child);

// A run to its end with the answers as its standard input and both outputs kept, each in a file
// of `streams`: its end (nothing when it did not end within the deadline), what it wrote to each.
// The standard stream `closedStream` (0, 1 or 2), when one is given, is closed in the program
// instead.
struct RedirectedOutcome {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
};
RedirectedOutcome runRedirected(const std::filesystem::path& directory,
                                const std::vector<std::string>& arguments,
                                const std::string& answers, const std::filesystem::path& streams,
                                const RefusedSystemCall* refused = nullptr, int closedStream = -1);

// A file's bytes and the time it was last written: a run that writes nothing leaves both.
struct FileState {
  std::string bytes;
  std::int64_t modifiedSeconds;
  long modifiedNanoseconds;
  bool operator==(const FileState&) const = default;
};
FileState fileStateOf(const std::filesystem::path& path);

// The program on a pseudo-terminal through `/bin/sh -c 'exec "$@" REDIRECTIONS'`, e.g. with
// "> /dev/full 2> err": the terminal is whichever streams the redirections leave to it.
PtySession::Options redirectedOnTerminal(const std::filesystem::path& directory,
                                         const std::string& redirections,
                                         const std::vector<std::string>& arguments = {});

// The program's own texts.
inline constexpr std::string_view kPrompt = "Enter Drive:\\path of your PAF Data Files: ";
inline constexpr std::string_view kBannerLastRow = "          Press any key to continue.....";
inline constexpr std::string_view kNotFound = "NOTES2.DAT not found in ";
inline constexpr std::string_view kRetryPrompt = "Press <R>enter or <Q>uit ";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// `text` from column `column` of an otherwise blank row, as VtermScreen::trimmedRow gives it.
std::string at(int column, std::string_view text);
// The text without its trailing blanks.
std::string trimmed(std::string_view text);
// Row 1 with the prompt and `typed` (UTF-8) after it.
std::string promptRow(std::string_view typed);

// The program on a pseudo-terminal, working in `directory`.
class MorvanelSession : public PtySession {
 public:
  explicit MorvanelSession(const std::filesystem::path& directory, std::string typeAhead = "",
                           const std::vector<std::string>& arguments = {});
  // On a terminal other than the usual one.
  MorvanelSession(const std::filesystem::path& directory, const Terminal& terminal);

  bool waitForBanner();
  // Waits for the prompt with nothing typed yet, the cursor shown after it.
  bool waitForEmptyPrompt();
  // Passes the banner with a key and waits for the prompt.
  bool reachPrompt();
  // Types `typed` (UTF-8, ending in Enter or not) and waits until row 1 shows `shown` after the
  // prompt. Every byte typed before has been taken by then: keys reach the program in order.
  bool typeAtPrompt(std::string_view typed, std::string_view shown);
  // Types a directory and Enter at the prompt and waits for the not-found report for it.
  bool enterMissingDirectory(std::string_view directory);
  // Types a directory and Enter at the prompt and waits for the end of the repair pass.
  bool enterDataDirectory(std::string_view directory);
  // Waits for the report and the retry prompt for `directory` (as typed, no backslash added).
  bool waitForNotFoundReport(std::string_view directory);
  bool waitForAllDone();
  // Presses a key again and again until the program ends (the closing key wait drops keys
  // typed during its pause).
  std::optional<ExitStatus> pressKeysUntilExit();

  std::string settingsChange() const {
    return settingsDifference(initialSettings(), currentSettings());
  }
};

}  // namespace morvanel::e2e
