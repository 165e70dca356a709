// The notes-file check: the not-found report, the retry prompt and its keys, on a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

// Drives the program on a pseudo-terminal through the point where it looks for NOTES2.DAT in the
// directory typed at the prompt. Each test prepares directories under a scratch directory, starts
// a session there and passes the banner before typing a path. A refused path leads to the report
// and the retry prompt, from which the test either quits or returns to an empty prompt and types
// another path. The checks compare exact screen rows, then the exit status and the bytes or names
// left on disk.
const std::string kUp = "\x1b[A";
const std::string kF1 = "\x1bOP";

// A database whose one individual has a note with stray bytes after its terminator.
PafDatabase goodDatabase() {
  // The individual's pointer 1 leads to notes record 2, so record 1 belongs to no chain. The
  // note's length is given explicitly because the text holds zero bytes, at which a plain C string
  // would end.
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(1, 0, "unused");
  database.setNotes(2, 0, std::string("A note.\0\0\0stray", 16));
  return database;
}

std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so the names are sorted to compare equal to a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

class NotesCheckTest : public ::testing::Test {
 protected:
  fs::path makeDirectory(const std::string& name) {
    fs::create_directory(scratch_.path() / name);
    return scratch_.path() / name;
  }

  // The report and the retry prompt for a short directory: rows 1 to 5, then nothing from row
  // `blankFrom` on.
  void expectReportScreen(const VtermScreen& screen, const std::string& typed, int blankFrom = 6) {
    // `typed` must fit on row 1 after the prompt, since a wrapped path would push every later row
    // down. It is passed without a backslash: the prompt row shows it as typed, while the report
    // adds one.
    EXPECT_EQ(screen.trimmedRow(1), promptRow(typed));
    EXPECT_TRUE(screen.rowIsBlank(2));
    EXPECT_EQ(screen.trimmedRow(3), std::string(kNotFound) + typed + "\\");
    EXPECT_TRUE(screen.rowIsBlank(4));
    // The prompt ends in a blank that trimming would hide, so its start is compared untrimmed; the
    // trimmed comparison then shows that nothing follows it.
    EXPECT_EQ(screen.row(5).substr(0, kRetryPrompt.size()), kRetryPrompt);
    EXPECT_EQ(screen.trimmedRow(5), trimmed(kRetryPrompt));
    for (int row = blankFrom; row <= 25; ++row)
      EXPECT_TRUE(screen.rowIsBlank(row)) << "row " << row;
  }

  // The sessions work in this directory, so a relative name such as "missing" is looked up here.
  // As a fixture member it outlives the sessions, which are locals of the test bodies.
  ScratchDirectory scratch_;
};

TEST_F(NotesCheckTest, AMissingDirectoryIsReportedAndOtherKeysArePassedOver) {
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.enterMissingDirectory("missing")) << session.screen().dump();
  expectReportScreen(session.screen(), "missing");
  EXPECT_FALSE(session.screen().cursorVisible());

  // An arrow, a letter and a function key are passed over; "r" asks again on a cleared screen.
  session.send(kUp + "x" + kF1 + "r");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  for (int row = 2; row <= 25; ++row) {
    EXPECT_TRUE(session.screen().rowIsBlank(row)) << "row " << row;
  }
  // Keys arrive in order, so a passed-over key still waiting as input would show up before the
  // "z".
  EXPECT_TRUE(session.typeAtPrompt("z", "z")) << session.screen().dump();
  EXPECT_FALSE(fs::exists(scratch_.path() / "missing"));
}

TEST_F(NotesCheckTest, QuitEndsInOrderAndLeavesTheScreen) {
  for (const char* quit : {"q", "Q"}) {
    SCOPED_TRACE(quit);
    MorvanelSession session(scratch_.path());
    ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
    ASSERT_TRUE(session.enterMissingDirectory("missing")) << session.screen().dump();
    session.send(quit);
    EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
    // Once the terminal is given back, the standard error's line says why, from row 6 on.
    const std::string why =
        "morvanel: " + (scratch_.path() / "missing").string() + ": No such file or directory";
    // Rounds up to whole rows of 80 columns: a line of 80 characters gives 159 / 80 = 1 row, one
    // of 81 gives 160 / 80 = 2.
    const int whyRows = static_cast<int>(why.size() + 79) / 80;
    expectReportScreen(session.screen(), "missing", 6 + whyRows);
    std::string shown;
    // Rows are joined untrimmed, so a blank that falls on the last column of a wrapped row is
    // kept; only the end of the joined text is trimmed.
    for (int row = 6; row < 6 + whyRows; ++row)
      shown += session.screen().row(row);
    EXPECT_EQ(trimmed(shown), why);
    EXPECT_EQ(session.screen().cursor(), (CursorPosition{6 + whyRows, 1}));
    EXPECT_TRUE(session.screen().cursorVisible());
    EXPECT_FALSE(session.screen().cursorShapeChanged());
    EXPECT_EQ(session.settingsChange(), "");
  }
  // Neither run may leave a file behind or create the directory that was typed.
  EXPECT_EQ(namesIn(scratch_.path()), std::vector<std::string>{});
}

// The typed text wraps onto row 2, so the report begins on row 4. A directory that, with its
// backslash, fits in the 56 columns after the message stays on the message's row.
TEST_F(NotesCheckTest, ADirectoryThatDoesNotFitStartsOnTheRowBelowTheMessage) {
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "56 columns" : "57 columns");
    // The backslash takes one more column, so 55 letters fill the 56 columns exactly and 56
    // letters need 57.
    const std::string directory(fits ? 55 : 56, 'd');
    const std::string completed = directory + "\\";
    MorvanelSession session(scratch_.path());
    ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
    session.send(directory + "\r");
    // The message is on row 4 in both cases. A directory moved to row 5 pushes the blank row and
    // the retry prompt down by one, from row 6 to row 7.
    const int promptRowNumber = fits ? 6 : 7;
    ASSERT_TRUE(session.waitForRow(promptRowNumber, trimmed(kRetryPrompt)))
        << session.screen().dump();
    const VtermScreen& screen = session.screen();
    // The prompt takes 42 of the 80 columns, leaving 38 for the path; the other 17 or 18 letters
    // go to row 2.
    EXPECT_EQ(screen.row(1), std::string(kPrompt) + directory.substr(0, 38));
    EXPECT_EQ(screen.trimmedRow(2), directory.substr(38));
    EXPECT_TRUE(screen.rowIsBlank(3));
    if (fits) {
      // The message's 24 columns and the 56 of the completed directory fill all 80, so the row is
      // compared untrimmed.
      EXPECT_EQ(screen.row(4), std::string(kNotFound) + completed);
    } else {
      EXPECT_EQ(screen.trimmedRow(4), trimmed(kNotFound));
      EXPECT_EQ(screen.trimmedRow(5), completed);
    }
    EXPECT_TRUE(screen.rowIsBlank(promptRowNumber - 1));
  }
}

TEST_F(NotesCheckTest, ANotesFileMustHoldMoreThanOneByte) {
  PafDatabase database = goodDatabase();
  const fs::path one = makeDirectory("one");
  writeFile(one / "INDIV2.DAT", database.individuals());
  writeFile(one / "NOTES2.DAT", "\x01");
  const fs::path two = makeDirectory("two");
  writeFile(two / "INDIV2.DAT", database.individuals());
  writeFile(two / "NOTES2.DAT", "\x01\x02");

  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  // The directory and its notes file exist, but a one-byte file gets the same report as a missing
  // one.
  ASSERT_TRUE(session.enterMissingDirectory("one")) << session.screen().dump();
  expectReportScreen(session.screen(), "one");
  session.send("R");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  // Individual 1's notes record lies past the end of the 2-byte file: nothing is written.
  ASSERT_TRUE(session.enterDataDirectory("two")) << session.screen().dump();
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(readFile(one / "NOTES2.DAT"), "\x01");
  EXPECT_EQ(readFile(two / "NOTES2.DAT"), "\x01\x02");
  EXPECT_EQ(readFile(two / "INDIV2.DAT"), database.individuals());
}

TEST_F(NotesCheckTest, AfterAnEmptyNotesFileAGoodDirectoryLeadsOn) {
  PafDatabase database = goodDatabase();
  const fs::path empty = makeDirectory("empty");
  writeFile(empty / "INDIV2.DAT", database.individuals());
  writeFile(empty / "NOTES2.DAT", "");
  const fs::path good = makeDirectory("good");
  database.writeTo(good);

  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.enterMissingDirectory("empty")) << session.screen().dump();
  session.send("R");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.enterDataDirectory("good")) << session.screen().dump();
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(readFile(empty / "NOTES2.DAT"), "");
  // A record's text is 254 bytes: the 7 of "A note." and 247 zeros, which have replaced the stray
  // bytes.
  EXPECT_EQ(testing::noteTextOf(readFile(good / "NOTES2.DAT"), 2),
            std::string("A note.") + std::string(247, '\0'));
}

TEST_F(NotesCheckTest, AWrongDirectoryThenTheRightOneInAnotherLetterCase) {
  const fs::path wrong = makeDirectory("Wrong");
  const fs::path right = makeDirectory("Paf");
  PafDatabase database = goodDatabase();
  database.writeTo(right);
  std::string typedRight = right.string();
  // Upper-cases the whole path, parent directories included, so every component must be matched
  // without regard to case. The lambda takes an unsigned char because `std::toupper` is undefined
  // for negative values.
  std::transform(typedRight.begin(), typedRight.end(), typedRight.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  session.send(wrong.string() + "\r");
  // The absolute path's length depends on where the scratch directory lies, and so does the number
  // of rows it wraps over; the retry prompt is therefore searched for rather than expected on a
  // fixed row.
  ASSERT_TRUE(session.waitUntil([](const VtermScreen& s) {
    for (int row = 3; row <= 8; ++row) {
      if (s.trimmedRow(row) == trimmed(kRetryPrompt)) return true;
    }
    return false;
  })) << session.screen().dump();
  session.send("r");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.enterDataDirectory(typedRight)) << session.screen().dump();
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));

  EXPECT_EQ(namesIn(wrong), std::vector<std::string>{});
  // The names keep their own spelling and no further file appears beside them, although the path
  // was typed in capitals.
  EXPECT_EQ(namesIn(right), (std::vector<std::string>{"INDIV2.DAT", "NOTES2.DAT"}));
  EXPECT_EQ(readFile(right / "INDIV2.DAT"), database.individuals());
  EXPECT_EQ(testing::noteTextOf(readFile(right / "NOTES2.DAT"), 2),
            std::string("A note.") + std::string(247, '\0'));
}

}  // namespace
}  // namespace morvanel::e2e
