#include "app/command_line/command_line.h"

#include <getopt.h>

#include <cstring>
#include <utility>

#include "app/command_line/option_errors.h"

namespace morvanel {
namespace {

// '+' stops at the first argument that is not an option's, whatever the environment says, so
// that argv is never permuted; ':' makes a missing argument come back as ':'.
constexpr char kShortOptions[] = "+:nz:u:s:";

constexpr option kLongOptions[] = {
    {"dry-run", no_argument, nullptr, kLongForm | 'n'},
    {"undo-file", required_argument, nullptr, kLongForm | 'z'},
    {"undo", required_argument, nullptr, kLongForm | 'u'},
    {"save-broken", required_argument, nullptr, kLongForm | 's'},
    {"help", no_argument, nullptr, kLongForm | 'h'},
    {"version", no_argument, nullptr, kLongForm | 'v'},
    {nullptr, 0, nullptr, 0},
};

// The options read so far, by their letter, the FILE of -z or -u and the FILE of -s.
struct GivenOptions {
  std::string letters;
  std::string file;
  std::string brokenNotesFile;

  bool has(char letter) const { return letters.find(letter) != std::string::npos; }
};

std::string nameOf(char letter) {
  return std::strchr(kShortOptions, letter) != nullptr ? std::string("-") + letter
                                                       : "--" + longNameOf(letter, kLongOptions);
}

bool takesFile(char letter) {
  return letter == 'z' || letter == 'u' || letter == 's';
}

// Records one option; gives what is wrong with it, or nothing.
std::string take(GivenOptions& given, char letter, const char* argument) {
  if (given.has(letter)) return nameOf(letter) + " given twice";
  if (takesFile(letter) && *argument == '\0') {
    return letter == 's' ? "the broken-notes file's name is empty"
                         : "the undo file's name is empty";
  }
  given.letters += letter;
  if (letter == 's') {
    given.brokenNotesFile = argument;
  } else if (takesFile(letter)) {
    given.file = argument;
  }
  for (const char other : {'n', 'u'}) {
    if (given.has('z') && given.has(other)) return "-z cannot be given with " + nameOf(other);
  }
  if (given.has('s') && given.has('u')) return "-s cannot be given with " + nameOf('u');
  return {};
}

CommandLine answer(CommandAction action, std::string file = {}) {
  CommandLine line;
  line.action = action;
  line.file = std::move(file);
  return line;
}

CommandLine refused(const std::string& problem) {
  CommandLine line;
  line.action = CommandAction::kRefuse;
  line.refusal = "morvanel: " + problem + "\nTry 'morvanel --help' for more information.\n";
  return line;
}

CommandLine actionOf(const GivenOptions& given) {
  if (given.has('u'))
    return answer(given.has('n') ? CommandAction::kListUndo : CommandAction::kUndo, given.file);
  CommandLine line = given.has('z')   ? answer(CommandAction::kRepairKeepingUndo, given.file)
                     : given.has('n') ? answer(CommandAction::kDryRun)
                                      : answer(CommandAction::kRunDialogue);
  line.brokenNotesFile = given.brokenNotesFile;
  return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, char* const* argv) {
  optind = 0;  // glibc's full reset: the next call starts afresh
  opterr = 0;
  GivenOptions given;
  for (int code; (code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
    if (code == '?' || code == ':') return refused(getoptError(code, argv, kLongOptions));
    const char letter = static_cast<char>(code & ~kLongForm);
    if (letter == 'h') return answer(CommandAction::kShowUsage);
    if (letter == 'v') return answer(CommandAction::kShowVersion);
    const std::string problem = take(given, letter, optarg);
    if (!problem.empty()) return refused(problem);
  }
  if (optind < argc) return refused("unexpected argument '" + std::string(argv[optind]) + "'");
  return actionOf(given);
}

}  // namespace morvanel
