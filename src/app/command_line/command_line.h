#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvanel {

// What the command line asks for. The dialogue's runs take the directory of the data files as
// their one operand, the prompt's first answer, or ask for it at the prompt. The dry run
// changes how the dialogue's pass works; the undo file's options name a file; --help and
// --version only give information and end at once.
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
  // The FILE of -s, exactly as given, for the repair and the check; empty without -s. Likewise
  // the FILE of -l.
  std::string brokenNotesFile;
  std::string listFile;
  // The operand DIRECTORY of a dialogue's run, in code page 437 as the prompt takes a typed
  // line; nothing when the prompt is to ask for it.
  std::optional<std::string> directory;
  // For kRefuse: the whole text for the standard error, each line ended by '\n'.
  std::string refusal;
};

// Turns a word of the command line from the host's encoding into code page 437, as the
// keyboard's text is turned; nothing when the word holds a character that code page 437 lacks.
using ToCodePage437 = std::optional<std::string> (*)(std::string_view word);

// Reads the arguments after the program's name (argv[0]) with getopt_long, in their order. The
// options may stand before and after the operand; after a lone "--" every word is an operand.
// --help and --version answer as soon as they are read; what follows them is not read. The
// operand is judged once the options are read, its text turned by `toCodePage437`. Pure: it
// prints nothing, leaves argv in its order and getopt ready for another call.
CommandLine parseCommandLine(int argc, char* const* argv, ToCodePage437 toCodePage437);

// The texts the options write to the standard output, each line ended by a line feed.
std::string usageText();
std::string versionText();
// The undo file of -z refused: it exists already or cannot be created, for the host's reason.
std::string undoFileRefusalText(const std::string& file, const std::string& reason);
// Likewise the broken-notes file of -s, and the list file of -l.
std::string brokenNotesFileRefusalText(const std::string& file, const std::string& reason);
std::string listFileRefusalText(const std::string& file, const std::string& reason);

}  // namespace morvanel
