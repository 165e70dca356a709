#include "app/command_line/command_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/diagnostics/lost_output.h"

namespace morvanel {
namespace {

constexpr char kTryHelp[] = "Try 'morvanel --help' for more information.\n";

// The arguments after the program's name, as main() gets them: writable strings.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& arguments) : strings_(arguments) {
    strings_.insert(strings_.begin(), "morvanel");
    for (std::string& argument : strings_)
      pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
  }
  int count() const { return int(strings_.size()); }
  char* const* values() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

std::string trace(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments)
    text += "'" + argument + "' ";
  return text;
}

// What `run` writes to the standard error, which is meanwhile a scratch file.
std::string standardErrorDuring(const std::function<void()>& run) {
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  run();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(capture);
  std::string text;
  for (int byte; (byte = std::fgetc(capture)) != EOF;)
    text += static_cast<char>(byte);
  std::fclose(capture);
  return text;
}

struct Case {
  std::vector<std::string> arguments;
  CommandAction action;
  std::string file;
  std::string brokenNotesFile = "";
};

void expectActions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(trace(c.arguments));
    const Arguments argv(c.arguments);
    const CommandLine line = parseCommandLine(argv.count(), argv.values());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.brokenNotesFile, c.brokenNotesFile);
    EXPECT_EQ(line.refusal, "");
  }
}

TEST(CommandLine, EachAcceptedFormGivesItsAction) {
  using enum CommandAction;
  const std::string undo = "/home/ann/paf undo";
  expectActions({
      {{}, kRunDialogue, ""},
      {{"--"}, kRunDialogue, ""},
      {{"-n"}, kDryRun, ""},
      {{"--dry-run"}, kDryRun, ""},
      {{"--dry"}, kDryRun, ""},
      {{"--d"}, kDryRun, ""},
      {{"-n", "--"}, kDryRun, ""},
      {{"-z", undo}, kRepairKeepingUndo, undo},
      {{"-z" + undo}, kRepairKeepingUndo, undo},
      {{"--undo-file=" + undo}, kRepairKeepingUndo, undo},
      {{"--undo-file", undo}, kRepairKeepingUndo, undo},
      {{"--undo-f=x=y"}, kRepairKeepingUndo, "x=y"},
      {{"-z", "-n"}, kRepairKeepingUndo, "-n"},
      {{"-z", "--"}, kRepairKeepingUndo, "--"},
      {{"-z", "f", "--"}, kRepairKeepingUndo, "f"},
      {{"-u", undo}, kUndo, undo},
      {{"-u" + undo}, kUndo, undo},
      {{"--undo=" + undo}, kUndo, undo},
      {{"--undo", undo}, kUndo, undo},
      {{"-u", "f", "-n"}, kListUndo, "f"},
      {{"-n", "-u", "f"}, kListUndo, "f"},
      {{"-nuf"}, kListUndo, "f"},
      {{"--dry-run", "--undo=f"}, kListUndo, "f"},
      {{"--undo", "f", "--dry"}, kListUndo, "f"},
      {{"--help"}, kShowUsage, ""},
      {{"--he"}, kShowUsage, ""},
      {{"--version"}, kShowVersion, ""},
      {{"--v"}, kShowVersion, ""},
      // --help and --version answer as soon as they are read.
      {{"--help", "--version"}, kShowUsage, ""},
      {{"--version", "--help"}, kShowVersion, ""},
      {{"--help", "paf"}, kShowUsage, ""},
      {{"--version", "--frob"}, kShowVersion, ""},
      {{"-n", "-u", "f", "--help"}, kShowUsage, ""},
      {{"-z", "f", "--version"}, kShowVersion, ""},
      {{"-s", "f", "--help"}, kShowUsage, ""},
  });
}

// -s FILE goes with the repair, with -z FILE and with the check.
TEST(CommandLine, TheBrokenNotesFileGoesWithTheRepairAndTheCheck) {
  using enum CommandAction;
  const std::string saved = "/home/ann/paf broken.txt";
  expectActions({
      {{"-s", saved}, kRunDialogue, "", saved},
      {{"-s" + saved}, kRunDialogue, "", saved},
      {{"--save-broken=" + saved}, kRunDialogue, "", saved},
      {{"--save-broken", saved}, kRunDialogue, "", saved},
      {{"--save=" + saved}, kRunDialogue, "", saved},
      {{"--s", saved}, kRunDialogue, "", saved},
      {{"-s", "-n"}, kRunDialogue, "", "-n"},
      {{"-n", "-s", saved}, kDryRun, "", saved},
      {{"-ns" + saved}, kDryRun, "", saved},
      {{"--save-broken=f", "--dry-run"}, kDryRun, "", "f"},
      {{"-z", "u", "-s", saved}, kRepairKeepingUndo, "u", saved},
      {{"-sf", "--undo-file=u"}, kRepairKeepingUndo, "u", "f"},
  });
}

TEST(CommandLine, EachRefusedFormGivesGetoptsWordsAndTheHint) {
  const struct {
    std::vector<std::string> arguments;
    std::string firstLine;
  } cases[] = {
      {{"--frob"}, "morvanel: unrecognized option '--frob'"},
      {{"--frob=x"}, "morvanel: unrecognized option '--frob=x'"},
      {{"--HELP"}, "morvanel: unrecognized option '--HELP'"},
      {{"--dry-runs"}, "morvanel: unrecognized option '--dry-runs'"},
      {{"-x"}, "morvanel: invalid option -- 'x'"},
      {{"-h"}, "morvanel: invalid option -- 'h'"},
      {{"-N"}, "morvanel: invalid option -- 'N'"},
      {{"-nx"}, "morvanel: invalid option -- 'x'"},
      {{"-z"}, "morvanel: option requires an argument -- 'z'"},
      {{"-u"}, "morvanel: option requires an argument -- 'u'"},
      {{"-n", "-z"}, "morvanel: option requires an argument -- 'z'"},
      {{"--undo-file"}, "morvanel: option '--undo-file' requires an argument"},
      {{"--undo"}, "morvanel: option '--undo' requires an argument"},
      {{"--undo-f"}, "morvanel: option '--undo-file' requires an argument"},
      {{"--dry-run=x"}, "morvanel: option '--dry-run' doesn't allow an argument"},
      {{"--dry=x"}, "morvanel: option '--dry-run' doesn't allow an argument"},
      {{"--help="}, "morvanel: option '--help' doesn't allow an argument"},
      {{"--version=1.3"}, "morvanel: option '--version' doesn't allow an argument"},
      {{"--un"}, "morvanel: option '--un' is ambiguous; possibilities: '--undo-file' '--undo'"},
      {{"--u=f"}, "morvanel: option '--u=f' is ambiguous; possibilities: '--undo-file' '--undo'"},
      {{"/home/ann/paf"}, "morvanel: unexpected argument '/home/ann/paf'"},
      {{""}, "morvanel: unexpected argument ''"},
      {{"-"}, "morvanel: unexpected argument '-'"},
      {{"--dry-run", "paf"}, "morvanel: unexpected argument 'paf'"},
      {{"paf", "-n"}, "morvanel: unexpected argument 'paf'"},
      {{"paf", "--frob"}, "morvanel: unexpected argument 'paf'"},
      {{"paf", "--help"}, "morvanel: unexpected argument 'paf'"},
      {{"--", "-n"}, "morvanel: unexpected argument '-n'"},
      {{"--", "--help"}, "morvanel: unexpected argument '--help'"},
      {{"-z", "f", "g"}, "morvanel: unexpected argument 'g'"},
      {{"-n", "-n"}, "morvanel: -n given twice"},
      {{"-nn"}, "morvanel: -n given twice"},
      {{"-n", "--dry-run"}, "morvanel: -n given twice"},
      {{"--dry-run", "-n"}, "morvanel: -n given twice"},
      {{"-z", "a", "-z", "b"}, "morvanel: -z given twice"},
      {{"-za", "--undo-file=b"}, "morvanel: -z given twice"},
      {{"-u", "a", "--undo", "a"}, "morvanel: -u given twice"},
      {{"-z", "f", "-n"}, "morvanel: -z cannot be given with -n"},
      {{"-n", "-z", "f"}, "morvanel: -z cannot be given with -n"},
      {{"--dry-run", "--undo-file=f"}, "morvanel: -z cannot be given with -n"},
      {{"-z", "f", "-u", "g"}, "morvanel: -z cannot be given with -u"},
      {{"-u", "g", "-zf"}, "morvanel: -z cannot be given with -u"},
      {{"-z", ""}, "morvanel: the undo file's name is empty"},
      {{"--undo-file="}, "morvanel: the undo file's name is empty"},
      {{"-u", ""}, "morvanel: the undo file's name is empty"},
      {{"--undo="}, "morvanel: the undo file's name is empty"},
      {{"-s"}, "morvanel: option requires an argument -- 's'"},
      {{"--save-broken"}, "morvanel: option '--save-broken' requires an argument"},
      {{"-s", ""}, "morvanel: the broken-notes file's name is empty"},
      {{"--save-broken="}, "morvanel: the broken-notes file's name is empty"},
      {{"-s", "a", "-s", "b"}, "morvanel: -s given twice"},
      {{"-sa", "--save-broken=a"}, "morvanel: -s given twice"},
      {{"-u", "f", "-s", "g"}, "morvanel: -s cannot be given with -u"},
      {{"-s", "g", "--undo=f"}, "morvanel: -s cannot be given with -u"},
      {{"-nsg", "-uf"}, "morvanel: -s cannot be given with -u"},
      // What goes wrong before --help is refused all the same.
      {{"--frob", "--help"}, "morvanel: unrecognized option '--frob'"},
      {{"-n", "-n", "--version"}, "morvanel: -n given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(trace(c.arguments));
    const Arguments argv(c.arguments);
    CommandLine line;
    const std::string printed =
        standardErrorDuring([&] { line = parseCommandLine(argv.count(), argv.values()); });
    EXPECT_EQ(printed, "") << "the parse printed";
    EXPECT_EQ(line.action, CommandAction::kRefuse);
    EXPECT_EQ(line.file, "");
    EXPECT_EQ(line.refusal, c.firstLine + "\n" + kTryHelp);
  }
}

TEST(CommandLine, TheArgumentsAreLeftInTheirOrder) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"paf", "-n"}, {"paf", "-z", "f"}, {"-n", "paf", "-u", "f"}}) {
    SCOPED_TRACE(trace(arguments));
    const Arguments argv(arguments);
    parseCommandLine(argv.count(), argv.values());
    std::vector<std::string> after(argv.values() + 1, argv.values() + argv.count());
    EXPECT_EQ(after, arguments);
  }
}

TEST(CommandLine, NoProgramNameRunsTheDialogue) {
  char* const argv[] = {nullptr};
  EXPECT_EQ(parseCommandLine(0, argv).action, CommandAction::kRunDialogue);
}

TEST(CommandLine, TheUsageNamesEveryFormWithinEightyColumns) {
  const std::string usage = usageText();
  for (const char* form :
       {"Usage: morvanel [-n] [-s FILE]\n", "morvanel -z FILE [-s FILE]\n",
        "morvanel -u FILE [-n]\n", "morvanel --help | --version\n", "  -n, --dry-run ",
        "  -z, --undo-file=FILE ", "  -u, --undo=FILE ", "  -s, --save-broken=FILE\n",
        "      --help ", "      --version ", "-zFILE", "--undo-file FILE", "man morvanel"}) {
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  }
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
  }
  EXPECT_EQ(start, usage.size()) << "the last line is not ended";
}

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
