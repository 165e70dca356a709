#include "app/command_line/command_line.h"

#include <getopt.h>

#include <cstring>
#include <utility>

#include "app/command_line/option_errors.h"

namespace morvanel {
namespace {

// '+' stops at the first argument that is not an option's, whatever the environment says, so
// that argv is never permuted; ':' makes a missing argument come back as ':'.
constexpr char kShortOptions[] = "+:nz:u:";

constexpr option kLongOptions[] = {
    {"dry-run", no_argument, nullptr, kLongForm | 'n'},
    {"undo-file", required_argument, nullptr, kLongForm | 'z'},
    {"undo", required_argument, nullptr, kLongForm | 'u'},
    {"help", no_argument, nullptr, kLongForm | 'h'},
    {"version", no_argument, nullptr, kLongForm | 'v'},
    {nullptr, 0, nullptr, 0},
};

// The options read so far, by their letter, and the FILE of -z or -u.
struct GivenOptions {
  std::string letters;
  std::string file;

  bool has(char letter) const { return letters.find(letter) != std::string::npos; }
};

std::string nameOf(char letter) {
  return std::strchr(kShortOptions, letter) != nullptr ? std::string("-") + letter
                                                       : "--" + longNameOf(letter, kLongOptions);
}

bool takesFile(char letter) {
  return letter == 'z' || letter == 'u';
}

// Records one option; gives what is wrong with it, or nothing.
std::string take(GivenOptions& given, char letter, const char* argument) {
  if (given.has(letter)) return nameOf(letter) + " given twice";
  if (takesFile(letter) && *argument == '\0') return "the undo file's name is empty";
  given.letters += letter;
  if (takesFile(letter)) given.file = argument;
  for (const char other : {'n', 'u'}) {
    if (given.has('z') && given.has(other)) return "-z cannot be given with " + nameOf(other);
  }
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
  if (given.has('z')) return answer(CommandAction::kRepairKeepingUndo, given.file);
  if (given.has('u'))
    return answer(given.has('n') ? CommandAction::kListUndo : CommandAction::kUndo, given.file);
  return answer(given.has('n') ? CommandAction::kDryRun : CommandAction::kRunDialogue);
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
