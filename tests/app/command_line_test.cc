/*
 * Feeds argument lists to the parser and compares the action, the undo file's name and the refused
 * argument it returns, then checks how exit codes change when output is lost. The parser here
 * takes options only in their full spelling and answers a refusal with the offending argument
 * itself, not with a message. The lists for -u have their own table, because -n after them asks
 * for a listing instead of a dry run.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lost_output.h"

namespace morvanel {
namespace {

TEST(CommandLine, EachArgumentListGivesItsAction) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    CommandAction action;
    // Empty also when the refused argument is itself the empty string, so only the action tells
    // such a refusal from an accepted list.
    std::string refused;
    std::string file = "";  // the undo file of -z
  };
  // The refused argument is the one at which the list stops making sense: {"-n", "--dry-run"}
  // blames the second, since the first was good alone. An option without its file is blamed
  // itself, as is -z before an empty name. {"-nn"} is refused whole, not read as two letters.
  const Case cases[] = {
      {{}, CommandAction::kRunDialogue, ""},
      {{"--help"}, CommandAction::kShowUsage, ""},
      {{"--version"}, CommandAction::kShowVersion, ""},
      {{"-n"}, CommandAction::kDryRun, ""},
      {{"--dry-run"}, CommandAction::kDryRun, ""},
      {{"-nn"}, CommandAction::kRefuse, "-nn"},
      {{"--dry-run=x"}, CommandAction::kRefuse, "--dry-run=x"},
      {{"--dry"}, CommandAction::kRefuse, "--dry"},
      {{"-N"}, CommandAction::kRefuse, "-N"},
      {{"--"}, CommandAction::kRefuse, "--"},
      {{"-n", "-n"}, CommandAction::kRefuse, "-n"},
      {{"-n", "--dry-run"}, CommandAction::kRefuse, "--dry-run"},
      {{"--dry-run", "/home/ann/paf"}, CommandAction::kRefuse, "/home/ann/paf"},
      {{"--", "-n"}, CommandAction::kRefuse, "--"},
      {{"/home/ann/paf"}, CommandAction::kRefuse, "/home/ann/paf"},
      {{"-h"}, CommandAction::kRefuse, "-h"},
      {{"--HELP"}, CommandAction::kRefuse, "--HELP"},
      {{"--help="}, CommandAction::kRefuse, "--help="},
      {{""}, CommandAction::kRefuse, ""},
      {{"--help", "--version"}, CommandAction::kRefuse, "--version"},
      {{"--version", "paf"}, CommandAction::kRefuse, "paf"},
      {{"paf", "--help"}, CommandAction::kRefuse, "paf"},
      {{"-z", "undo"}, CommandAction::kRepairKeepingUndo, "", "undo"},
      {{"-z", "../keep/-n"}, CommandAction::kRepairKeepingUndo, "", "../keep/-n"},
      {{"-z"}, CommandAction::kRefuse, "-z"},
      {{"-z", ""}, CommandAction::kRefuse, "-z"},
      {{"-z", "undo", "-n"}, CommandAction::kRefuse, "-n"},
      {{"-n", "-z", "undo"}, CommandAction::kRefuse, "-z"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"morvanel"};
    // No null pointer follows the last argument, so the count passed to the parser is the only
    // bound on this array.
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string trace;
    for (const char* argument : c.arguments)
      trace += std::string("'") + argument + "' ";
    SCOPED_TRACE(trace);
    const CommandLine line = parseCommandLine(int(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    // Checked for accepted rows too, where it must be empty.
    EXPECT_EQ(line.refused, c.refused);
    EXPECT_EQ(line.file, c.file);
  }
}

// After -u and its file one -n is allowed and turns the undo into a listing; a second is refused.
// Each refused row expects an empty file, even where "undo.mvu" had already been read.
TEST(CommandLine, UndoTakesItsFileAndTheListingsN) {
  struct Case {
    std::vector<const char*> arguments;
    CommandAction action;
    std::string file;
    std::string refused;
  };
  const Case cases[] = {
      {{"-u", "undo.mvu"}, CommandAction::kUndo, "undo.mvu", ""},
      {{"-u", "undo.mvu", "-n"}, CommandAction::kListUndo, "undo.mvu", ""},
      {{"-u"}, CommandAction::kRefuse, "", "-u"},
      {{"-u", "undo.mvu", "-x"}, CommandAction::kRefuse, "", "-x"},
      {{"-u", "undo.mvu", "-n", "-n"}, CommandAction::kRefuse, "", "-n"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"morvanel"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // The failure message shows only the number of arguments, which does not tell apart the two
    // rows that have three.
    SCOPED_TRACE(c.arguments.size());
    const CommandLine line = parseCommandLine(int(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.refused, c.refused);
  }
}

// With a count of zero the array holds just the null pointer, which must not be read as a name or
// an argument.
TEST(CommandLine, NoProgramNameRunsTheDialogue) {
  const char* const argv[] = {nullptr};
  EXPECT_EQ(parseCommandLine(0, argv).action, CommandAction::kRunDialogue);
}

// Only the two ends whose result the user would miss, kDone and kRepairsPending, become kFatal;
// the others pass through unchanged.
TEST(LostOutput, OnlyAnEndThatToldSuccessTellsFailure) {
  const struct {
    ExitCode end;
    ExitCode after;
  } cases[] = {
      {ExitCode::kDone, ExitCode::kFatal},
      {ExitCode::kRepairsPending, ExitCode::kFatal},
      {ExitCode::kFatal, ExitCode::kFatal},
      {ExitCode::kRefusedArguments, ExitCode::kRefusedArguments},
      {ExitCode::kBreak, ExitCode::kBreak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    EXPECT_EQ(exitCodeAfterLostOutput(c.end), c.after);
  }
}

}  // namespace
}  // namespace morvanel
