#pragma once

#include <string>

namespace morvanel {

// What the command line asks for. The program's job takes no argument: the directory is asked
// for at the prompt. The dry run changes how the dialogue's pass works; the undo file's options
// name a file; --help and --version only give information and end at once.
enum class CommandAction {
  kRunDialogue,        // no option: the repair
  kDryRun,             // -n, --dry-run: the check, nothing written
  kRepairKeepingUndo,  // -z FILE, --undo-file=FILE: the repair, keeping an undo file
  kUndo,               // -u FILE, --undo=FILE: put a repair back
  kListUndo,           // -u FILE with -n: say what would be put back, write nothing
  kShowUsage,          // --help
  kShowVersion,        // --version
  kRefuse,             // anything else
};

struct CommandLine {
  CommandAction action = CommandAction::kRunDialogue;
  std::string file;  // the FILE of -z or -u, exactly as given (a Linux path)
  // The FILE of -s, exactly as given, for the repair and the check; empty without -s.
  std::string brokenNotesFile;
  // For kRefuse: the whole text for the standard error, each line ended by '\n'.
  std::string refusal;
};

// Reads the arguments after the program's name (argv[0]) with getopt_long, in their order, and
// stops at the first argument that is not an option's (a lone "--" ends the options). --help
// and --version answer as soon as they are read; what follows them is not read. Pure: it prints
// nothing and leaves getopt ready for another call.
CommandLine parseCommandLine(int argc, char* const* argv);

// The texts the options write to the standard output, each line ended by a line feed.
std::string usageText();
std::string versionText();
// The undo file of -z refused: it exists already or cannot be created, for the host's reason.
std::string undoFileRefusalText(const std::string& file, const std::string& reason);
// Likewise the broken-notes file of -s.
std::string brokenNotesFileRefusalText(const std::string& file, const std::string& reason);

}  // namespace morvanel
