/*
 * Checks how the words of a command line become an action with its file names and directory, or a
 * refusal with its message, and which exit code remains once output is lost. The accepted and
 * refused forms stand in tables: each row is turned into an argument array as main() would get it,
 * parsed with the UTF-8 to code page 437 conversion, and compared field by field. Refused rows
 * also run with the standard error captured, because the parse has to hand its message back rather
 * than print it. Further tests cover the order of the arguments, an environment variable that
 * changes getopt_long, an empty argument array and the usage text.
 */
#include "app/command_line/command_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics/lost_output.h"
#include "platform/utf8.h"

namespace morvanel {
namespace {

// Last line of each expected refusal. It brings its own line end, so the tests put only the line
// break before it.
constexpr char kTryHelp[] = "Try 'morvanel --help' for more information.\n";

// The arguments after the program's name, as main() gets them: writable strings.
class Arguments {
 public:
  // The order of the steps matters: the program's name goes in first, and the pointers are taken
  // only once no more strings are added. Inserting moves the strings, and a pointer taken earlier
  // would no longer lead to its text.
  explicit Arguments(const std::vector<std::string>& arguments) : strings_(arguments) {
    strings_.insert(strings_.begin(), "morvanel");
    for (std::string& argument : strings_)
      pointers_.push_back(argument.data());
    // C and C++ promise main() a null pointer after the last argument, and a parser may read up to
    // it. It is in the array but not in the count.
    pointers_.push_back(nullptr);
  }
  // Counts the strings, not the pointers, so that the closing null is left out: {"-n"} gives 2,
  // the program's name and the option, while the pointer array holds 3 entries.
  int count() const { return int(strings_.size()); }
  // The pointers lead into this object's own strings, so they are good only as long as it lives.
  // The tests therefore keep it in a named variable beside the parse.
  char* const* values() const { return pointers_.data(); }

 private:
  // Owns the text that pointers_ leads into. It must not grow or shrink after the constructor, and
  // a copy of the whole object would still point into the strings of the one it was copied from;
  // hence it is passed by reference.
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The command line as main() reads it, its words turned into code page 437 by the host's rule.
CommandLine parse(const Arguments& argv) {
  // The conversion is handed in as a function, so the directories expected in the tables are in
  // code page 437 even where the argument is UTF-8.
  return parseCommandLine(argv.count(), argv.values(), &cp437FromUtf8);
}

// Names a table row in a failure message. The quotes make empty words and blanks visible: {"-z",
// ""} becomes '-z' '' with a blank after each word.
std::string trace(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments)
    text += "'" + argument + "' ";
  return text;
}

// What `run` writes to the standard error, which is meanwhile a scratch file.
std::string standardErrorDuring(const std::function<void()>& run) {
  // Whatever is still buffered belongs to the real standard error and has to leave before the
  // descriptor is turned to the scratch file, or it would be counted as written by the run.
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  // A second descriptor for the real standard error: dup2 on the next line closes the original
  // number, and without this copy there would be no way back.
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  run();
  // Flushed while the descriptor still leads to the scratch file; after the switch back, buffered
  // text would go to the real standard error and be missing from the result.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The duplicated descriptor shares its file position with the scratch file, so after the run it
  // stands behind the last byte written. Reading has to start again at 0.
  std::rewind(capture);
  std::string text;
  // Kept as an int so that the byte 0xFF, which is 255 here, is not mistaken for EOF, which is
  // negative.
  for (int byte; (byte = std::fgetc(capture)) != EOF;)
    text += static_cast<char>(byte);
  // Closing a file made by tmpfile() also removes it, so nothing is left behind.
  std::fclose(capture);
  return text;
}

// One accepted command line and what the parse must make of it. The fields a row may leave out
// come last and have defaults, so a row names them only as far as it needs: one that expects a
// list file has to spell out the directory and the broken-notes file before it.
struct Case {
  std::vector<std::string> arguments;
  CommandAction action;
  std::string file;
  // No value means that no directory was given, which is not the same as an empty name: the empty
  // name is refused.
  std::optional<std::string> directory = std::nullopt;  // in code page 437
  std::string brokenNotesFile = "";
  std::string listFile = "";
};

// Compares every field, also those a row leaves at their defaults, so that a value landing in the
// wrong field fails as well. An accepted line must leave the refusal empty.
void expectActions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(trace(c.arguments));
    const Arguments argv(c.arguments);
    const CommandLine line = parse(argv);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.directory, c.directory);
    EXPECT_EQ(line.brokenNotesFile, c.brokenNotesFile);
    EXPECT_EQ(line.listFile, c.listFile);
    EXPECT_EQ(line.refusal, "");
  }
}

// An option that needs a file takes the next word whatever it looks like, so {"-z", "-n"} keeps
// the undo in a file named -n and asks for no check. Letters can share a word: in -nuf, n is the
// check, u follows, and the rest, f, is its file. A long name may be cut short while it fits one
// option only, as --d does. -n together with -u lists the undo file, in either order.
TEST(CommandLine, EachAcceptedFormGivesItsAction) {
  using enum CommandAction;
  // The blank is deliberate: the name has to arrive whole, whether it is attached to the option or
  // stands as its own word.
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
      {{"paf", "--help"}, kShowUsage, ""},
      {{"--help", "a", "b"}, kShowUsage, ""},
      {{"-s", "f", "--help"}, kShowUsage, ""},
  });
}

// The fourth value of a row is the expected directory, in the bytes the prompt would have
// received. Here "--" only ends the options: alone it gives no directory, and the word after it is
// taken literally, so {"--", "--help"} names a directory called --help and shows no usage.
TEST(CommandLine, TheDirectoryStandsBeforeOrAfterTheOptionsOfTheDialoguesRuns) {
  using enum CommandAction;
  const std::string paf = "/home/ann/paf";
  // The longest name accepted; the refusals below try 256 characters.
  const std::string longest(255, 'a');
  // 255 letters of two bytes each in UTF-8, one byte each at the prompt.
  std::string longestUtf8;
  // Makes 510 bytes of UTF-8 that shrink to 255 bytes of 0x84. The row passes only if the length
  // is judged after the conversion; counted in UTF-8 bytes, the name would be refused.
  for (int i = 0; i < 255; ++i)
    longestUtf8 += "\xc3\xa4";
  expectActions({
      {{paf}, kRunDialogue, "", paf},
      {{"paf"}, kRunDialogue, "", "paf"},
      {{"-n", paf}, kDryRun, "", paf},
      {{paf, "-n"}, kDryRun, "", paf},
      {{"--dry-run", paf}, kDryRun, "", paf},
      {{paf, "--dry"}, kDryRun, "", paf},
      {{"-z", "f", paf}, kRepairKeepingUndo, "f", paf},
      {{paf, "-z", "f"}, kRepairKeepingUndo, "f", paf},
      {{"-zf", paf}, kRepairKeepingUndo, "f", paf},
      {{"--undo-file=f", paf}, kRepairKeepingUndo, "f", paf},
      {{"-z", "-n", paf}, kRepairKeepingUndo, "-n", paf},
      {{paf, "--"}, kRunDialogue, "", paf},
      // After "--" a word that looks like an option is the directory.
      {{"--", "-n"}, kRunDialogue, "", "-n"},
      {{"--", "--help"}, kRunDialogue, "", "--help"},
      {{"-n", "--", "-paf"}, kDryRun, "", "-paf"},
      {{"-z", "f", "--", "-n"}, kRepairKeepingUndo, "f", "-n"},
      {{"-"}, kRunDialogue, "", "-"},
      // As typed at the prompt: the DOS forms, blanks and case are the dialogue's to judge.
      {{"C:\\PAF\\"}, kRunDialogue, "", "C:\\PAF\\"},
      {{"c:paf"}, kRunDialogue, "", "c:paf"},
      {{" a b "}, kRunDialogue, "", " a b "},
      {{"Stammb\xc3\xa4ume"}, kRunDialogue, "", "Stammb\x84ume"},
      {{"caf\xe9"}, kRunDialogue, "", "caf\xe9"},  // not UTF-8: its bytes as they are
      {{longest}, kRunDialogue, "", longest},
      {{longestUtf8}, kRunDialogue, "", std::string(255, '\x84')},
  });
}

// -s FILE goes with the repair, with -z FILE and with the check.
TEST(CommandLine, TheBrokenNotesFileGoesWithTheRepairAndTheCheck) {
  using enum CommandAction;
  const std::string saved = "/home/ann/paf broken.txt";
  // The fifth value is the broken-notes file. It never changes the action: that stays the
  // dialogue, the check or the repair with an undo file, as the other options decide.
  expectActions({
      {{"-s", saved}, kRunDialogue, "", std::nullopt, saved},
      {{"-s" + saved}, kRunDialogue, "", std::nullopt, saved},
      {{"--save-broken=" + saved}, kRunDialogue, "", std::nullopt, saved},
      {{"--save-broken", saved}, kRunDialogue, "", std::nullopt, saved},
      {{"--save=" + saved}, kRunDialogue, "", std::nullopt, saved},
      {{"--s", saved}, kRunDialogue, "", std::nullopt, saved},
      {{"-s", "-n"}, kRunDialogue, "", std::nullopt, "-n"},
      {{"-n", "-s", saved}, kDryRun, "", std::nullopt, saved},
      {{"-ns" + saved}, kDryRun, "", std::nullopt, saved},
      {{"--save-broken=f", "--dry-run"}, kDryRun, "", std::nullopt, "f"},
      {{"-z", "u", "-s", saved}, kRepairKeepingUndo, "u", std::nullopt, saved},
      {{"-sf", "--undo-file=u"}, kRepairKeepingUndo, "u", std::nullopt, "f"},
      // The directory beside it, before or after.
      {{"-s", saved, "/home/ann/paf"}, kRunDialogue, "", "/home/ann/paf", saved},
      {{"paf", "-n", "-s", saved}, kDryRun, "", "paf", saved},
      {{"-z", "u", "paf", "--save-broken", saved}, kRepairKeepingUndo, "u", "paf", saved},
      {{"-s", saved, "--", "-n"}, kRunDialogue, "", "-n", saved},
  });
}

// -l FILE goes with the repair, with -z FILE, with the check and with -s FILE.
TEST(CommandLine, TheListFileGoesWithTheRepairTheCheckAndTheOtherFiles) {
  using enum CommandAction;
  const std::string list = "/home/ann/paf changes.txt";
  // The sixth value is the list file; the "" before it says that no broken-notes file was asked
  // for. In {"-nsb", "-lf"} one word holds the check and -s with its file b, and the next holds -l
  // with its file f.
  expectActions({
      {{"-l", list}, kRunDialogue, "", std::nullopt, "", list},
      {{"-l" + list}, kRunDialogue, "", std::nullopt, "", list},
      {{"--list=" + list}, kRunDialogue, "", std::nullopt, "", list},
      {{"--list", list}, kRunDialogue, "", std::nullopt, "", list},
      {{"--l", list}, kRunDialogue, "", std::nullopt, "", list},
      {{"-l", "-n"}, kRunDialogue, "", std::nullopt, "", "-n"},
      {{"-n", "-l", list}, kDryRun, "", std::nullopt, "", list},
      {{"-nl" + list}, kDryRun, "", std::nullopt, "", list},
      {{"--list=f", "--dry-run"}, kDryRun, "", std::nullopt, "", "f"},
      {{"-z", "u", "-l", list}, kRepairKeepingUndo, "u", std::nullopt, "", list},
      {{"-lf", "--undo-file=u"}, kRepairKeepingUndo, "u", std::nullopt, "", "f"},
      {{"-s", "b", "-l", list}, kRunDialogue, "", std::nullopt, "b", list},
      {{"-nsb", "-lf"}, kDryRun, "", std::nullopt, "b", "f"},
      {{"-z", "u", "-l", "f", "-s", "b"}, kRepairKeepingUndo, "u", std::nullopt, "b", "f"},
      // The directory beside it, before or after.
      {{"-l", list, "/home/ann/paf"}, kRunDialogue, "", "/home/ann/paf", "", list},
      {{"paf", "-n", "--list", list}, kDryRun, "", "paf", "", list},
      {{"-l", list, "--", "-n"}, kRunDialogue, "", "-n", "", list},
  });
}

// Option errors come before operand errors: {"a", "b", "--frob"} names --frob, not b. An exact
// long name beats a shortened one, so --undo only lacks its argument while --un fits two options.
// One operand may be the directory, hence {"-z", "f", "g", "h"} complains of h, but with -u the
// first operand is already too many. The 256-character limit case in UTF-8 is 254 letters and two
// of two bytes each: 258 bytes, 256 characters.
TEST(CommandLine, EachRefusedFormGivesGetoptsWordsAndTheHint) {
  // Starts with a line break because it is appended to the first line of a refusal. Such a refusal
  // has three lines: the extra operand, this reason and the hint.
  const std::string kUndoTakesNoDirectory =
      "\nmorvanel: -u takes no directory: the undo file names its notes file";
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
      {{"a", "b"}, "morvanel: extra operand 'b'"},
      {{"a", "-n", "b"}, "morvanel: extra operand 'b'"},
      {{"--dry-run", "a", "b"}, "morvanel: extra operand 'b'"},
      {{"-z", "f", "g", "h"}, "morvanel: extra operand 'h'"},
      {{"a", "--", "--help"}, "morvanel: extra operand '--help'"},
      {{"--", "-n", "-z"}, "morvanel: extra operand '-z'"},
      {{"a\tb", "c"}, "morvanel: extra operand 'c'"},
      {{"paf", "--frob"}, "morvanel: unrecognized option '--frob'"},
      {{"a", "b", "--frob"}, "morvanel: unrecognized option '--frob'"},
      // Putting a repair back takes no directory: the undo file names its notes file, and a
      // second line says so.
      {{"-u", "f", "paf"}, "morvanel: extra operand 'paf'" + kUndoTakesNoDirectory},
      {{"paf", "-u", "f"}, "morvanel: extra operand 'paf'" + kUndoTakesNoDirectory},
      {{"-nuf", "paf"}, "morvanel: extra operand 'paf'" + kUndoTakesNoDirectory},
      {{"--undo=f", "--", "paf"}, "morvanel: extra operand 'paf'" + kUndoTakesNoDirectory},
      {{"-u", "f", "-n", "a", "b"}, "morvanel: extra operand 'a'" + kUndoTakesNoDirectory},
      // What the prompt could not take.
      {{""}, "morvanel: the directory's name is empty"},
      {{"-n", "--", ""}, "morvanel: the directory's name is empty"},
      {{"a\tb"}, "morvanel: the directory's name holds a control character (byte 9)"},
      {{"paf\n"}, "morvanel: the directory's name holds a control character (byte 10)"},
      {{"\x01"}, "morvanel: the directory's name holds a control character (byte 1)"},
      {{"\x1f"}, "morvanel: the directory's name holds a control character (byte 31)"},
      {{"a\x7f"}, "morvanel: the directory's name holds a control character (byte 127)"},
      {{"-z", "f", "\x1b[2J"},
       "morvanel: the directory's name holds a control character (byte 27)"},
      {{std::string(256, 'a')},
       "morvanel: the directory's name is longer than the prompt's 255 characters"},
      {{"-n", std::string(254, 'a') + "\xc3\xa4\xc3\xa4"},
       "morvanel: the directory's name is longer than the prompt's 255 characters"},
      {{"\xe5\xae\xb6\xe6\x97\x8f"},
       "morvanel: the directory's name holds a character outside code page 437, which the "
       "prompt cannot take"},
      {{"/home/ann/\xe2\x82\xac"},
       "morvanel: the directory's name holds a character outside code page 437, which the "
       "prompt cannot take"},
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
      {{"-l"}, "morvanel: option requires an argument -- 'l'"},
      {{"--list"}, "morvanel: option '--list' requires an argument"},
      {{"-l", ""}, "morvanel: the list file's name is empty"},
      {{"--list="}, "morvanel: the list file's name is empty"},
      {{"-l", "a", "-l", "b"}, "morvanel: -l given twice"},
      {{"-la", "--list=a"}, "morvanel: -l given twice"},
      {{"-u", "f", "-l", "g"}, "morvanel: -l cannot be given with -u"},
      {{"-l", "g", "--undo=f"}, "morvanel: -l cannot be given with -u"},
      {{"-nlg", "-uf"}, "morvanel: -l cannot be given with -u"},
      {{"-u", "f", "-n", "--list", "g"}, "morvanel: -l cannot be given with -u"},
      // What goes wrong before --help is refused all the same.
      {{"--frob", "--help"}, "morvanel: unrecognized option '--frob'"},
      {{"-n", "-n", "--version"}, "morvanel: -n given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(trace(c.arguments));
    const Arguments argv(c.arguments);
    // Declared outside the captured call so that its fields can still be compared after the
    // standard error is back in place.
    CommandLine line;
    // getopt_long prints its own messages unless told not to. The words have to come back in the
    // refusal instead, and this catches any that are printed as well.
    const std::string printed = standardErrorDuring([&] { line = parse(argv); });
    EXPECT_EQ(printed, "") << "the parse printed";
    EXPECT_EQ(line.action, CommandAction::kRefuse);
    // Nothing read before the error may remain: in {"-z", "f", "-n"} the file f was already given
    // when the conflict arose, yet the refused line holds no file and no directory.
    EXPECT_EQ(line.file, "");
    EXPECT_EQ(line.directory, std::nullopt);
    EXPECT_EQ(line.refusal, c.firstLine + "\n" + kTryHelp);
  }
}

// GNU getopt_long moves operands behind the options in the array it is given, so {"paf", "-n"}
// could come back as {"-n", "paf"}. The caller's array has to be the same after the parse as
// before.
TEST(CommandLine, TheArgumentsAreLeftInTheirOrder) {
  // Only the first list names its type: the element type of the range is deduced from it, and bare
  // braces have none to offer.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"paf", "-n"}, {"paf", "-z", "f"}, {"-n", "paf", "-u", "f"}}) {
    SCOPED_TRACE(trace(arguments));
    const Arguments argv(arguments);
    parse(argv);
    // Leaves out the program's name at the front and the null at the end; a string cannot be made
    // from the null.
    std::vector<std::string> after(argv.values() + 1, argv.values() + argv.count());
    EXPECT_EQ(after, arguments);
  }
}

// The options after the directory are read also where the environment asks getopt_long to
// stop at the first operand.
TEST(CommandLine, TheOptionsAfterTheDirectoryAreReadWhateverTheEnvironmentSays) {
  ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
  const Arguments argv({"paf", "-n"});
  const CommandLine line = parse(argv);
  // Taken back before the checks, so that the tests that run later in this process do not parse
  // under it.
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(line.action, CommandAction::kDryRun);
  EXPECT_EQ(line.directory, "paf");
}

// A program can be started with no arguments at all, not even its name. The count is then 0 and
// the first pointer is the null, so the parse must not skip a name that is not there and read
// beyond the array.
TEST(CommandLine, NoProgramNameRunsTheDialogue) {
  char* const argv[] = {nullptr};
  const CommandLine line = parseCommandLine(0, argv, &cp437FromUtf8);
  EXPECT_EQ(line.action, CommandAction::kRunDialogue);
  EXPECT_EQ(line.directory, std::nullopt);
}

TEST(CommandLine, TheUsageNamesEveryFormWithinEightyColumns) {
  const std::string usage = usageText();
  for (const char* form :
       {"Usage: morvanel [-n] [-s FILE] [-l FILE] [DIRECTORY]\n",
        "morvanel -z FILE [-s FILE] [-l FILE] [DIRECTORY]\n", "morvanel -u FILE [-n]\n",
        "morvanel --help | --version\n", "  -n, --dry-run ", "  -z, --undo-file=FILE ",
        "  -u, --undo=FILE ", "  -s, --save-broken=FILE\n", "  -l, --list=FILE ", "      --help ",
        "      --version ", "-zFILE", "--undo-file FILE", "man morvanel"}) {
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  }
  // Walks the text line by line, start being the first byte of a line and end its line break. The
  // break is not counted, so a line of 79 bytes passes and one of 80 fails.
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
  }
  // After the loop, start is one past the last line break. That equals the text's length only if
  // nothing follows the break; an unended last line would also have escaped the width check.
  EXPECT_EQ(start, usage.size()) << "the last line is not ended";
}

// A build from the source tree installs no manual page: the usage names the one beside it too.
TEST(CommandLine, TheUsageNamesTheManualPageOfTheSourceTree) {
  const std::string usage = usageText();
  const std::string command = "man -l ";
  const std::size_t at = usage.find(command);
  // Has to stop the test here: adding the command's length to npos would wrap around to a small,
  // wrong position.
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + command.size();
  // The page's path runs to the next blank or line end. Should neither follow, the count is still
  // huge and substr stops at the end of the text.
  const std::string page = usage.substr(from, usage.find_first_of(" \n", from) - from);
  EXPECT_EQ(page, "man/morvanel.1");
  // The usage gives the path relative to the source tree, so the tree's directory, set by the
  // build, goes in front. R_OK asks that the page exists and can be read.
  EXPECT_EQ(::access((std::string(MORVANEL_SOURCE_DIR) + "/" + page).c_str(), R_OK), 0) << page;
}

// Lost output turns an end into kFatal only where the code would otherwise report that the run
// went well. kRepairsPending counts among these, as the check did its work; a refusal or a break
// already says otherwise and keeps its own code.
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
