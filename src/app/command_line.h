#pragma once

#include <string>

namespace morvanel {

// What the command line asks for. The program's job takes no argument: the directory is asked
// for at the prompt. The dry run changes how the dialogue's pass works; the other options only
// give information and end at once.
enum class CommandAction {
  kRunDialogue,        // no argument
  kDryRun,             // -n or --dry-run: the dialogue, with nothing ever written
  kRepairKeepingUndo,  // -z FILE: the dialogue, its repair keeping an undo file
  kShowUsage,          // --help
  kShowVersion,        // --version
  kUndo,               // -u FILE: puts back what the repair that kept FILE changed
  kListUndo,           // -u FILE -n: lists what it would put back, writes nothing
  kRefuse,             // anything else, a second argument included
};

struct CommandLine {
  CommandAction action = CommandAction::kRunDialogue;
  std::string refused;  // for kRefuse: the first argument not understood
  std::string file;     // for kRepairKeepingUndo, kUndo and kListUndo: the undo file
};

// Reads the arguments after the program's name (argv[0]); looks at nothing else.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The texts the options write, each ended by a line feed: the usage to the standard output,
// the version to the standard output, the refusal to the standard error.
std::string usageText();
std::string versionText();
std::string refusalText(const std::string& argument);
// The undo file of -z refused: it exists already or cannot be created, for the host's reason.
std::string undoFileRefusalText(const std::string& file, const std::string& reason);

}  // namespace morvanel
