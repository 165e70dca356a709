// The directory on the command line: `morvanel -n DIRECTORY < /dev/null` runs as the dialogue
// with DIRECTORY typed at its prompt, and leaves the same files, transcript, standard error and
// exit code; on a terminal the banner is shown, no key is waited for, and the prompt shows the
// directory as if typed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;

// Individual 1 has stray bytes after its note's end, individual 2 a clean note; with a broken
// chain, individual 3's chain starts past the end of the notes.
PafDatabase database(bool needsRepair, bool brokenChain) {
  PafDatabase files;
  files.setNotes(1, 0, "in no chain");
  files.addIndividual(1);
  files.addIndividual(2);
  if (brokenChain) files.addIndividual(0x0100);
  files.setNotes(2, 0, "Born in Leeds.\0\0\0"s, needsRepair ? 'x' : '\0');
  files.setNotes(3, 0, "Clean.\0\0\0"s, '\0');
  return files;
}

struct Outcome {
  std::optional<ExitStatus> status;
  std::string transcript;
  std::string errors;
};

// A working directory that holds the database under Family/PAF and under Stammbäume; each
// run starts from the same files, at the same paths.
class DirectoryOperand : public ::testing::Test {
 protected:
  fs::path work() const { return scratch_.path() / "work"; }

  void makeDatabases(const PafDatabase& files) {
    fs::remove_all(work());
    for (const char* directory : {"Family/PAF", "Stammb\xc3\xa4ume"}) {
      fs::create_directories(work() / directory);
      files.writeTo(work() / directory);
    }
  }

  // The program in the working directory, its standard input `input`, its output and errors
  // in files beside the working directory.
  Outcome run(const std::vector<std::string>& arguments, const std::string& input) {
    const fs::path in = scratch_.path() / "input";
    const fs::path out = scratch_.path() / "transcript";
    const fs::path err = scratch_.path() / "errors";
    writeFile(in, input);
    const int streams[] = {
        ::open(in.c_str(), O_RDONLY | O_CLOEXEC),
        ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
        ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
    };
    Outcome outcome{runDetached(work(), arguments, {streams[0], streams[1], streams[2]}), "", ""};
    for (const int stream : streams)
      ::close(stream);
    outcome.transcript = readFile(out);
    outcome.errors = readFile(err);
    return outcome;
  }

  ScratchDirectory scratch_;
};

TEST_F(DirectoryOperand, EachRunIsTheRunWithTheDirectoryTypedAtThePrompt) {
  struct Case {
    const char* name;
    bool needsRepair;
    bool brokenChain;
    std::vector<std::string> options;  // the operand comes after them, or `operandFirst`
    std::string directory;             // as given and as typed, UTF-8
    int exitCode;
    std::string transcriptPart;  // a text the transcript holds
    bool notesChanged;
    bool operandFirst = false;
  };
  const fs::path root = scratch_.path() / "work";
  std::string dosRoot = "C:" + (root / "family" / "paf").string();
  std::replace(dosRoot.begin(), dosRoot.end(), '/', '\\');
  const Case cases[] = {
      {"repair, from the root, a trailing slash",
       true,
       false,
       {},
       (root / "Family/PAF/").string(),
       0,
       "**** ALL DONE ****",
       true},
      {"repair, relative", true, false, {}, "Family/PAF", 0, "**** ALL DONE ****", true},
      {"repair, the options after the directory",
       true,
       false,
       {"-z", "undo.mvu"},
       "Family/PAF",
       0,
       "**** ALL DONE ****",
       true,
       true},
      {"repair keeping an undo file",
       true,
       false,
       {"-z", "undo.mvu"},
       "Family/PAF",
       0,
       "**** ALL DONE ****",
       true},
      {"repair with a broken chain", true, true, {}, "Family/PAF", 0, "**** ALL DONE ****", true},
      {"repair saving the broken chains, the directory first",
       true,
       true,
       {"-s", "broken.txt"},
       "Family/PAF",
       0,
       "**** ALL DONE ****",
       true,
       true},
      {"check, notes to repair", true, true, {"-n"}, "Family/PAF", 4, "Notes to repair: 1.", false},
      {"check, nothing to repair",
       false,
       false,
       {"-n"},
       "Family/PAF",
       0,
       "Notes to repair: 0.",
       false},
      {"check, the option after the directory",
       true,
       false,
       {"-n"},
       "Family/PAF",
       4,
       "Notes to repair: 1.",
       false,
       true},
      {"drive, backslashes and letter case",
       true,
       false,
       {"-n"},
       "c:family\\paf\\",
       4,
       "Notes to repair: 1.",
       false},
      {"drive and backslashes from the root",
       true,
       false,
       {"-n"},
       dosRoot,
       4,
       "Notes to repair: 1.",
       false},
      {"a letter outside ASCII",
       true,
       false,
       {"-n"},
       "Stammb\xc3\xa4ume",
       4,
       "Notes to repair: 1.",
       false},
      {"a word after -- that begins with -",
       true,
       false,
       {"-n", "--"},
       "-/../Family/PAF",
       4,
       "Notes to repair: 1.",
       false},
      // The report, then the retry prompt meets the used-up input.
      {"repair, a missing directory",
       true,
       false,
       {},
       "Family/missing",
       1,
       "NOTES2.DAT not found in Family/missing\\",
       false},
      {"check, a missing directory",
       true,
       false,
       {"-n"},
       "missing",
       1,
       "NOTES2.DAT not found in missing\\",
       false},
      // The broken-notes file is removed again: the pass never began.
      {"check saving the broken chains, a missing directory",
       true,
       true,
       {"-n", "--save-broken=broken.txt"},
       "missing",
       1,
       "NOTES2.DAT not found in missing\\",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PafDatabase files = database(c.needsRepair, c.brokenChain);
    std::vector<std::string> withOperand = c.options;
    withOperand.insert(c.operandFirst ? withOperand.begin() : withOperand.end(), c.directory);
    std::vector<std::string> typedOptions = c.options;
    if (!typedOptions.empty() && typedOptions.back() == "--") typedOptions.pop_back();

    makeDatabases(files);
    const Outcome given = run(withOperand, "");
    const TreeSnapshot afterGiven(work());
    makeDatabases(files);
    const TreeSnapshot before(work());
    const Outcome typed = run(typedOptions, "x" + c.directory + "\r");
    const TreeSnapshot afterTyped(work());

    EXPECT_EQ(given.status, ExitStatus::exited(c.exitCode));
    EXPECT_EQ(given.status, typed.status);
    EXPECT_EQ(given.transcript, typed.transcript);
    EXPECT_NE(given.transcript.find(c.transcriptPart), std::string::npos) << given.transcript;
    EXPECT_EQ(given.errors, typed.errors);
    EXPECT_EQ(afterGiven.differencesFrom(afterTyped), std::vector<std::string>{});
    EXPECT_EQ(!afterGiven.differencesFrom(before).empty(), c.notesChanged);
  }
}

// Nothing is read before the retry prompt: the missing directory's report, then the input runs
// out there, and the last line names the directory.
TEST_F(DirectoryOperand, AMissingDirectoryEndsWithTheInputUsedUpAtTheRetryPrompt) {
  makeDatabases(database(true, false));
  const Outcome outcome = run({"-n", "missing"}, "");
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_EQ(outcome.errors,
            "morvanel: the input ran out at the retry prompt; nothing was checked\nmorvanel: " +
                (work() / "missing").string() + ": No such file or directory\n");
  EXPECT_EQ(outcome.transcript.find(std::string(kPrompt) + "missing\r\n"),
            outcome.transcript.find(std::string(kPrompt)))
      << outcome.transcript;

  // The guide's example: the directory of Ann's database, /home/ann/paf, mistyped.
  const fs::path mistyped = work() / "pfa";
  const Outcome guide = run({"-n", mistyped.string()}, "");
  EXPECT_EQ(guide.status, ExitStatus::exited(1));
  std::string example = "    $ morvanel -n /home/ann/pfa < /dev/null > report.txt\n";
  std::istringstream lines(guide.errors);
  for (std::string line; std::getline(lines, line);)
    example += "    " + line + "\n";
  for (std::size_t at; (at = example.find(work().string())) != std::string::npos;)
    example.replace(at, work().string().size(), "/home/ann");
  EXPECT_NE(readFile(fs::path(MORVANEL_SOURCE_DIR) / "README.md").find(example + "\n"),
            std::string::npos)
      << "the guide's example is not what the program writes:\n"
      << example;
}

using ScreenTest = std::function<bool(const VtermScreen&)>;

// Whether the terminal showed screens on which each test held, one after the other: the
// program's output is fed again, byte by byte, to a fresh emulator.
bool showedInTurn(const std::string& transcript, const std::vector<ScreenTest>& screens) {
  VtermScreen replay(25, 80, [](std::string_view) {});
  auto next = screens.begin();
  for (std::size_t i = 0; i < transcript.size() && next != screens.end(); ++i) {
    replay.feed(transcript.substr(i, 1));
    if ((*next)(replay)) ++next;
  }
  return next == screens.end();
}

bool showsTheBanner(const VtermScreen& screen) {
  return screen.trimmedRow(5) == at(30, "MORVANEL.EXE") && screen.trimmedRow(13) == kBannerLastRow;
}

// The prompt with the directory after it, alone on the cleared screen.
ScreenTest showsThePromptWith(const std::string& directory) {
  return [directory](const VtermScreen& screen) {
    if (screen.trimmedRow(1) != promptRow(directory)) return false;
    for (int row = 2; row <= 25; ++row) {
      if (!screen.rowIsBlank(row)) return false;
    }
    return true;
  };
}

class DirectoryOperandOnATerminal : public ::testing::Test {
 protected:
  DirectoryOperandOnATerminal() {
    fs::create_directory(scratch_.path() / "paf");
    database(true, false).writeTo(scratch_.path() / "paf");
  }
  ScratchDirectory scratch_;
};

TEST_F(DirectoryOperandOnATerminal, TheBannerIsShownAndTheRepairRunsWithoutAKey) {
  const std::string notes = readFile(scratch_.path() / "paf" / "NOTES2.DAT");
  MorvanelSession session(scratch_.path(), "", {"paf"});
  ASSERT_TRUE(session.waitForAllDone()) << session.screen().dump();
  EXPECT_TRUE(showedInTurn(session.transcript(), {showsTheBanner, showsThePromptWith("paf")}));
  EXPECT_EQ(session.pressKeysUntilExit(), ExitStatus::exited(0));
  EXPECT_NE(readFile(scratch_.path() / "paf" / "NOTES2.DAT"), notes);
}

// After the report for the directory given, the retry prompt's "R" asks for one to be typed.
TEST_F(DirectoryOperandOnATerminal, AMissingDirectoryIsReportedAndTheNextOneIsTyped) {
  MorvanelSession session(scratch_.path(), "", {"-n", "Missing/"});
  ASSERT_TRUE(session.waitForNotFoundReport("Missing/")) << session.screen().dump();
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(1), promptRow("Missing/"));
  EXPECT_TRUE(screen.rowIsBlank(2));
  EXPECT_TRUE(screen.rowIsBlank(4));
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_TRUE(showedInTurn(session.transcript(), {showsTheBanner, showsThePromptWith("Missing/")}));

  session.send("r");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.typeAtPrompt("PAF", "PAF")) << session.screen().dump();
  session.send("\r");
  ASSERT_TRUE(session.waitUntil([](const VtermScreen& s) {
    for (int row = 1; row <= 25; ++row) {
      if (s.trimmedRow(row).find("CHECK DONE") != std::string::npos) return true;
    }
    return false;
  })) << session.screen().dump();
  EXPECT_EQ(session.pressKeysUntilExit(), ExitStatus::exited(4));
  EXPECT_EQ(session.settingsChange(), "");
}

}  // namespace
}  // namespace morvanel::e2e
