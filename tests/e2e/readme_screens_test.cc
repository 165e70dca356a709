// The screens that README.md shows, made by the program itself: one repair walked through on the
// example database of scripts/example-database, and its check in full with the files it writes,
// each screen and file compared with its capture in docs/screens/, and each capture checked to
// stand verbatim in the README. A change to what the
// program shows fails here until the captures and the guide are brought up to date.
//
// To write the captures afresh from the program:
//   MORVANEL_UPDATE_SCREENS=1 build/tests/e2e/e2e_tests --gtest_filter='ReadmeScreens*'
// then look at the difference and bring README.md up to date.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/example_database.h"
#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

const fs::path kSourceDirectory = MORVANEL_SOURCE_DIR;
const fs::path kScreensDirectory = kSourceDirectory / "docs" / "screens";

// The directory names the guide shows. The data directory is a link to the test's own scratch
// directory, so that the screens show the same path on every machine.
const fs::path kGuideDirectory = "/tmp/morvanel-readme";
const fs::path kGuideData = kGuideDirectory / "paf";
const std::string kMissedDirectory = "/tmp/morvanel-readme";
const std::string kDosDirectory = "C:\\TMP\\MORVANEL-README\\PAF";

// The notes file's path as the guide's files show it: in the guide's examples of files the
// program writes, the database is Ann's, in /home/ann/paf.
const std::string kGuideNotesPath = (kGuideData / "NOTES2.DAT").string();
const std::string kAnnsNotesPath = "/home/ann/paf/NOTES2.DAT";

const char* const kCaptures[] = {"banner",       "prompt",     "not-found",    "prompt-again",
                                 "all-done",     "scripted",   "failure",      "check-done",
                                 "check-errors", "check-list", "check-broken", "check-scripted"};

bool updatingCaptures() {
  return std::getenv("MORVANEL_UPDATE_SCREENS") != nullptr;
}

fs::path capturePath(const std::string& name) {
  return kScreensDirectory / (name + ".txt");
}

// The screen as the guide shows it: every row without its trailing blanks, the blank rows
// below the last written one left out.
std::string capture(const VtermScreen& screen) {
  std::string text;
  int lastRow = 0;
  for (int row = 1; row <= screen.rows(); ++row) {
    if (!screen.rowIsBlank(row)) lastRow = row;
  }
  for (int row = 1; row <= lastRow; ++row)
    text += screen.trimmedRow(row) + "\n";
  return text;
}

// The redirected output as the guide shows it: lines ended by LF instead of CR LF, without
// their trailing blanks.
std::string captureStream(const std::string& output) {
  std::string text;
  std::string line;
  for (char byte : output) {
    if (byte == '\r') continue;
    if (byte == '\n') {
      text += trimmed(line) + "\n";
      line.clear();
    } else {
      line += byte;
    }
  }
  if (!line.empty()) text += trimmed(line) + "\n";
  return text;
}

// A file the program wrote, as the guide shows it: the notes file named as Ann's.
std::string asInTheGuide(std::string text) {
  for (std::size_t at; (at = text.find(kGuideNotesPath)) != std::string::npos;)
    text.replace(at, kGuideNotesPath.size(), kAnnsNotesPath);
  return text;
}

void expectCapture(const std::string& name, const std::string& shown) {
  SCOPED_TRACE("docs/screens/" + name + ".txt");
  if (updatingCaptures()) {
    writeFile(capturePath(name), shown);
    return;
  }
  ASSERT_TRUE(fs::exists(capturePath(name)));
  EXPECT_EQ(readFile(capturePath(name)), shown) << "the program now shows:\n" << shown;
}

// NOTES2.DAT as the repair leaves the example database: NUL from the note's end to the end of
// the record in notes records 2 and 8, which hold stray bytes after their note's end, and the
// whole text of notes record 5, where the end of RIN 3's note, begun in record 4, ends.
std::string repairedNotes(std::string notes) {
  const std::size_t length = PafDatabase::kNotesLength;
  for (auto [record, fromTheEnd] : {std::pair{2, true}, std::pair{5, false}, std::pair{8, true}}) {
    const std::size_t text = (record - 1) * length + 2;
    const std::size_t from = fromTheEnd ? notes.find(std::string(3, '\0'), text) : text;
    notes.replace(from, record * length - from, record * length - from, '\0');
  }
  return notes;
}

// Holds the guide's directory for one test: runs of the suite in other build trees wait.
class GuideDirectory {
 public:
  explicit GuideDirectory(const fs::path& data) {
    lock_ = ::open("/tmp/morvanel-readme.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    fs::remove_all(kGuideDirectory);
    fs::create_directory(kGuideDirectory);
    fs::create_directory_symlink(data, kGuideData);
  }
  ~GuideDirectory() {
    std::error_code ignored;
    fs::remove_all(kGuideDirectory, ignored);
    if (lock_ >= 0) ::close(lock_);
  }
  GuideDirectory(const GuideDirectory&) = delete;
  GuideDirectory& operator=(const GuideDirectory&) = delete;

 private:
  int lock_ = -1;
};

class ReadmeScreensTest : public ::testing::Test {
 protected:
  ReadmeScreensTest() {
    fs::create_directory(data_);
    database_.writeTo(data_);
  }

  // The guide's command line: the directory piped in, the output to `log` in the scratch
  // directory. Returns the exit code, -1 when the shell did not end normally.
  int runScripted(const std::string& log) {
    return runShell("printf 'x%s\\r' '" + kGuideData.string() + "' | '" + kProgram + "' > " + log);
  }
  // The guide's check of a script: `morvanel -n DIRECTORY < /dev/null > log`.
  int runChecked(const std::string& log) {
    return runShell("'" + std::string(kProgram) + "' -n '" + kGuideData.string() +
                    "' < /dev/null > " + log);
  }
  int runShell(const std::string& command) {
    const int status = std::system(("cd '" + scratch_.path().string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ScratchDirectory scratch_;
  fs::path data_ = scratch_.path() / "paf";
  PafDatabase database_ = exampleDatabase();
};

TEST_F(ReadmeScreensTest, OneRepairShowsTheGuidesScreens) {
  GuideDirectory guide(data_);
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.waitForBanner()) << session.screen().dump();
  expectCapture("banner", capture(session.screen()));

  session.send("k");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.typeAtPrompt(kMissedDirectory, kMissedDirectory)) << session.screen().dump();
  expectCapture("prompt", capture(session.screen()));

  session.send("\r");
  ASSERT_TRUE(session.waitForNotFoundReport(kMissedDirectory)) << session.screen().dump();
  expectCapture("not-found", capture(session.screen()));

  session.send("r");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.typeAtPrompt(kDosDirectory, kDosDirectory)) << session.screen().dump();
  expectCapture("prompt-again", capture(session.screen()));

  session.send("\r");
  ASSERT_TRUE(session.waitForAllDone()) << session.screen().dump();
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
  expectCapture("all-done", capture(session.screen()));

  // What the guide says the repair does, it did: the stray bytes are gone, nothing else moved.
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), repairedNotes(database_.notes()));
  EXPECT_EQ(readFile(data_ / "INDIV2.DAT"), database_.individuals());
  EXPECT_EQ(std::distance(fs::directory_iterator(kGuideDirectory), fs::directory_iterator()), 1);
}

TEST_F(ReadmeScreensTest, TheScriptedRunWritesTheGuidesLog) {
  GuideDirectory guide(data_);
  EXPECT_EQ(runScripted("repair.log"), 0);
  expectCapture("scripted", captureStream(readFile(scratch_.path() / "repair.log")));
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), repairedNotes(database_.notes()));
}

TEST_F(ReadmeScreensTest, AFailureDuringTheRepairShowsTheGuidesReport) {
  // RIN 11, after the example's individuals, has the notes pointer 0x8000, which no notes record
  // has: the pass stops there.
  database_.addIndividual(0x8000);
  database_.writeTo(data_);
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  session.send("paf\r");
  ASSERT_TRUE(session.waitForRow(10, std::string(kHitAnyKey))) << session.screen().dump();
  expectCapture("failure", capture(session.screen()));
  EXPECT_EQ(session.pressKeysUntilExit(), ExitStatus::exited(1));
  // The notes repaired before the failure stay repaired.
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), repairedNotes(database_.notes()));
}

// The guide's check in full: `morvanel -n -s broken.txt -l list.txt /home/ann/paf 2> problems.txt`
// on a terminal, its screen and the three files it leaves, each file's path to the notes file as
// the guide's directory has it.
TEST_F(ReadmeScreensTest, TheCheckShowsTheGuidesScreenAndFilesAndWritesNothing) {
  GuideDirectory guide(data_);
  PtySession session("/bin/sh", redirectedOnTerminal(scratch_.path(), "2> problems.txt",
                                                     {"-n", "-s", "broken.txt", "-l", "list.txt",
                                                      kGuideData.string()}));
  ASSERT_TRUE(session.waitForRow(10, at(21, "Notes to repair: 3. Nothing was written.")))
      << session.screen().dump();
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(4));
  expectCapture("check-done", capture(session.screen()));
  expectCapture("check-errors", readFile(scratch_.path() / "problems.txt"));
  expectCapture("check-list", asInTheGuide(readFile(scratch_.path() / "list.txt")));
  expectCapture("check-broken", asInTheGuide(readFile(scratch_.path() / "broken.txt")));
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), database_.notes());

  EXPECT_EQ(runChecked("report.txt"), 4);
  const std::string report = captureStream(readFile(scratch_.path() / "report.txt"));
  const std::size_t pass = report.find("**** STANDBY ****");
  ASSERT_NE(pass, std::string::npos) << report;
  expectCapture("check-scripted", report.substr(pass));
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), database_.notes());
}

// The guide's list of what the standard error carries shows the lines of the broken chains and
// of the chain that joins another as the check of the example database writes them.
TEST(ReadmeScreensGuideTest, TheStandardErrorsKindsOfLineAreTheExamplesOwn) {
  const std::string readme = readFile(kSourceDirectory / "README.md");
  ASSERT_TRUE(fs::exists(capturePath("check-errors")));
  std::vector<std::string> lines;
  std::istringstream errors(readFile(capturePath("check-errors")));
  for (std::string line; std::getline(errors, line);)
    lines.push_back("       " + line + "\n");
  ASSERT_EQ(lines.size(), 5u);
  const std::string joins = lines[0];
  const std::string broken = lines[1] + lines[2] + lines[3];
  for (const std::string& block : {joins, broken}) {
    EXPECT_NE(readme.find("\n\n" + block + "\n"), std::string::npos)
        << "README.md should hold this block:\n"
        << block;
  }
}

TEST(ReadmeScreensGuideTest, TheGuideShowsEveryCaptureVerbatim) {
  const std::string readme = readFile(kSourceDirectory / "README.md");
  for (const std::string name : kCaptures) {
    SCOPED_TRACE("docs/screens/" + name + ".txt");
    ASSERT_TRUE(fs::exists(capturePath(name)));
    const std::string block = "```text\n" + readFile(capturePath(name)) + "```\n";
    EXPECT_NE(readme.find(block), std::string::npos) << "README.md should hold this block:\n"
                                                     << block;
  }
}

}  // namespace
}  // namespace morvanel::e2e
