/*
 * Turns the argument vector into one CommandLine by comparing whole strings, and builds the texts
 * that the options answer with. The two forms that name a file, -u and -z, are told apart first;
 * the other options are looked up in a table. What fits neither becomes a refusal holding one
 * argument, which refusalText puts into its message.
 */
#include "app/command_line.h"

#include <string_view>

namespace morvanel {
namespace {

struct Option {
  std::string_view name;
  CommandAction action;
};

constexpr Option kOptions[] = {
    {"-n", CommandAction::kDryRun},
    {"--dry-run", CommandAction::kDryRun},
    {"--help", CommandAction::kShowUsage},
    {"--version", CommandAction::kShowVersion},
};

constexpr int kMostArguments = 1;

CommandLine refusal(const char* argument) {
  return {CommandAction::kRefuse, argument, {}};
}

// -u FILE, or -u FILE -n.
CommandLine undoCommand(int argc, const char* const* argv) {
  if (argc < 3) return refusal(argv[1]);
  if (argc == 3) return {CommandAction::kUndo, {}, argv[2]};
  // Only the short form is taken here, and only after the file: "-u f -n" has argc 4 and lists,
  // while "-u f --dry-run" is refused naming --dry-run.
  if (argc == 4 && std::string_view(argv[3]) == "-n")
    return {CommandAction::kListUndo, {}, argv[2]};
  return refusal(argv[3]);
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  if (std::string_view(argv[1]) == "-u") return undoCommand(argc, argv);
  const std::string_view first = argv[1];
  if (first == "-z") {
    // With argc 2, argv[2] is the null pointer that ends argv, so the count must be tested before
    // the first character is read. An empty name is refused as well, and both cases name -z
    // itself.
    if (argc == 2 || argv[2][0] == '\0') return refusal(argv[1]);
    if (argc > 3) return refusal(argv[3]);
    return {CommandAction::kRepairKeepingUndo, {}, argv[2]};
  }
  for (const Option& option : kOptions) {
    if (first != option.name) continue;
    // For "-n --help", argc - 1 is 2, above the limit of 1, so argv[2], "--help", is the argument
    // refused.
    if (argc - 1 > kMostArguments) return refusal(argv[1 + kMostArguments]);
    return {option.action, {}, {}};
  }
  return refusal(argv[1]);
}

std::string usageText() {
  return "Usage: morvanel [-n | --dry-run | --help | --version]\n"
         "\n"
         "Repairs the notes file (NOTES2.DAT) of a PAF version 2 genealogy database: in the\n"
         "last record of each individual's notes, the stray bytes after the end of the note\n"
         "are set to NUL. Nothing else changes. Copy the data directory first.\n"
         "\n"
         "The program asks for the directory of the data files at its prompt; it takes no\n"
         "argument for it.\n"
         "\n"
         "Options:\n"
         "  -n, --dry-run  check only: show which notes a repair would change, write nothing;\n"
         "                 exit 0 when none would, 4 when some would\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "The manual page tells more: man morvanel\n";
}

std::string versionText() {
  return "morvanel " MORVANEL_VERSION "\n";
}

std::string refusalText(const std::string& argument) {
  return "morvanel: unknown argument '" + argument + "'; see morvanel --help\n";
}

std::string undoFileRefusalText(const std::string& file, const std::string& reason) {
  return "morvanel: cannot create the undo file '" + file + "': " + reason + "\n";
}

}  // namespace morvanel
