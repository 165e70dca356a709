#include "app/command_line/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "app/command_line/option_errors.h"
#include "runtime/console/line_editor.h"

namespace morvanel {
namespace {

// '-' gives each argument that is not an option's in its place, as the option 1, whatever the
// environment says: options may follow the operand, and argv is never permuted. ':' makes a
// missing argument come back as ':'.
constexpr char kShortOptions[] = "-:nz:u:s:l:";
constexpr int kOperand = 1;

constexpr option kLongOptions[] = {
    {"dry-run", no_argument, nullptr, kLongForm | 'n'},
    {"undo-file", required_argument, nullptr, kLongForm | 'z'},
    {"undo", required_argument, nullptr, kLongForm | 'u'},
    {"save-broken", required_argument, nullptr, kLongForm | 's'},
    {"list", required_argument, nullptr, kLongForm | 'l'},
    {"help", no_argument, nullptr, kLongForm | 'h'},
    {"version", no_argument, nullptr, kLongForm | 'v'},
    {nullptr, 0, nullptr, 0},
};

// The options read so far, by their letter, the FILE of -z or -u, the FILE of -s, the FILE of -l,
// and the operands in their order.
struct GivenOptions {
  std::string letters;
  std::string file;
  std::string brokenNotesFile;
  std::string listFile;
  std::vector<std::string> operands;

  bool has(char letter) const { return letters.find(letter) != std::string::npos; }
};

std::string nameOf(char letter) {
  return std::strchr(kShortOptions, letter) != nullptr ? std::string("-") + letter
                                                       : "--" + longNameOf(letter, kLongOptions);
}

// Where the FILE of the option is kept, or nothing for an option without one.
std::string* fileOf(GivenOptions& given, char letter) {
  switch (letter) {
    case 'z':
    case 'u':
      return &given.file;
    case 's':
      return &given.brokenNotesFile;
    case 'l':
      return &given.listFile;
    default:
      return nullptr;
  }
}

std::string emptyFileProblem(char letter) {
  switch (letter) {
    case 's':
      return "the broken-notes file's name is empty";
    case 'l':
      return "the list file's name is empty";
    default:
      return "the undo file's name is empty";
  }
}

// Records one option; gives what is wrong with it, or nothing.
std::string take(GivenOptions& given, char letter, const char* argument) {
  if (given.has(letter)) return nameOf(letter) + " given twice";
  std::string* const file = fileOf(given, letter);
  if (file != nullptr && *argument == '\0') return emptyFileProblem(letter);
  given.letters += letter;
  if (file != nullptr) *file = argument;
  for (const char other : {'n', 'u'}) {
    if (given.has('z') && given.has(other)) return "-z cannot be given with " + nameOf(other);
  }
  // The files of the repair and the check: putting a repair back makes none.
  for (const char made : {'s', 'l'}) {
    if (given.has(made) && given.has('u')) {
      return nameOf(made) + " cannot be given with " + nameOf('u');
    }
  }
  return {};
}

bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// Turns the operand into the prompt's line; gives what keeps the prompt from taking it, or
// nothing. The prompt takes a line as it is typed: any byte but a control byte, at most as many
// as its line editor holds.
std::string takeDirectory(const std::string& operand, ToCodePage437 toCodePage437,
                          std::optional<std::string>& directory) {
  if (operand.empty()) return "the directory's name is empty";
  std::optional<std::string> line = toCodePage437(operand);
  if (!line)
    return "the directory's name holds a character outside code page 437, which the "
           "prompt cannot take";
  const auto control = std::find_if(line->begin(), line->end(), isControlByte);
  if (control != line->end()) {
    return "the directory's name holds a control character (byte " +
           std::to_string(static_cast<unsigned char>(*control)) + ")";
  }
  if (line->size() > LineEditor::kMaxLength) {
    return "the directory's name is longer than the prompt's " +
           std::to_string(LineEditor::kMaxLength) + " characters";
  }
  directory = std::move(line);
  return {};
}

// The dialogue's runs take one operand, the directory; putting a repair back takes none, and the
// refusal says why, in a line of its own.
std::string takeOperands(const GivenOptions& given, ToCodePage437 toCodePage437,
                         std::optional<std::string>& directory) {
  const std::size_t most = given.has('u') ? 0 : 1;
  if (given.operands.size() > most) {
    return "extra operand '" + given.operands[most] + "'" +
           (given.has('u') ? "\nmorvanel: -u takes no directory: the undo file names its notes file"
                           : "");
  }
  if (given.operands.empty()) return {};
  return takeDirectory(given.operands.front(), toCodePage437, directory);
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
  line.listFile = given.listFile;
  return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, char* const* argv, ToCodePage437 toCodePage437) {
  optind = 0;  // glibc's full reset: the next call starts afresh
  opterr = 0;
  GivenOptions given;
  for (int code; (code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
    if (code == kOperand) {
      given.operands.emplace_back(optarg);
      continue;
    }
    if (code == '?' || code == ':') return refused(getoptError(code, argv, kLongOptions));
    const char letter = static_cast<char>(code & ~kLongForm);
    if (letter == 'h') return answer(CommandAction::kShowUsage);
    if (letter == 'v') return answer(CommandAction::kShowVersion);
    const std::string problem = take(given, letter, optarg);
    if (!problem.empty()) return refused(problem);
  }
  given.operands.insert(given.operands.end(), argv + std::min(optind, argc), argv + argc);
  std::optional<std::string> directory;
  const std::string problem = takeOperands(given, toCodePage437, directory);
  if (!problem.empty()) return refused(problem);
  CommandLine line = actionOf(given);
  line.directory = std::move(directory);
  return line;
}

}  // namespace morvanel
