// The banner, its key wait, the directory prompt and the break end, on a real terminal.
#include <gtest/gtest.h>

#include <vector>

#include "e2e/cp437.h"
#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

const std::string kF1Xterm = "\x1bOP";
const std::string kF1LinuxConsole = "\x1b[[A";
const std::string kUp = "\x1b[A";
const std::string kLeft = "\x1b[D";
const std::string kHome = "\x1b[H";
const std::string kInsert = "\x1b[2~";
const std::string kDelete = "\x1b[3~";
const std::string kF5 = "\x1b[15~";

class BannerPromptTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch_;
};

TEST_F(BannerPromptTest, DrawsTheBannerAndWaitsForAKey) {
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.waitForBanner()) << session.screen().dump();
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(5), at(30, "MORVANEL.EXE"));
  EXPECT_EQ(screen.trimmedRow(6), at(25, "Version 1.3, 3 Feb 1995"));
  // The maker's notice: 43 characters from column 16.
  EXPECT_EQ(screen.cells(7, 1, 15), std::string(15, ' '));
  EXPECT_NE(screen.cells(7, 16, 1), " ");
  EXPECT_NE(screen.cells(7, 58, 1), " ");
  EXPECT_EQ(screen.cells(7, 59, 22), std::string(22, ' '));
  EXPECT_EQ(screen.trimmedRow(10),
            "          Removes extraneous characters from last record in each");
  EXPECT_EQ(screen.trimmedRow(11),
            "          Individuals notepad.  Restores record to original format.");
  EXPECT_EQ(screen.trimmedRow(13), kBannerLastRow);
  for (int row : {1, 2, 3, 4, 8, 9, 12, 14, 15, 20, 24, 25}) {
    EXPECT_TRUE(screen.rowIsBlank(row)) << "row " << row << "\n" << screen.dump();
  }
  EXPECT_FALSE(screen.cursorVisible());

  session.send("k");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  for (int row = 2; row <= 25; ++row) {
    EXPECT_TRUE(screen.rowIsBlank(row)) << "row " << row << "\n" << screen.dump();
  }
  // The key ended the wait and was not typed into the directory.
  EXPECT_TRUE(session.typeAtPrompt("z", "z")) << session.screen().dump();
}

// The key is typed before the program starts. The wait ends at once, so the banner may never
// be drawn on the terminal: the screen is brought up to date when the program waits.
TEST_F(BannerPromptTest, AKeyTypedBeforeTheBannerEndsTheWait) {
  MorvanelSession session(scratch_.path(), "k");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  EXPECT_TRUE(session.typeAtPrompt("z", "z")) << session.screen().dump();
}

TEST_F(BannerPromptTest, AnExtendedKeyEndsTheWaitAsOneKey) {
  for (const std::string& key : {kF1Xterm, kF1LinuxConsole, kUp, kF5}) {
    SCOPED_TRACE(key.substr(1));
    MorvanelSession session(scratch_.path());
    ASSERT_TRUE(session.waitForBanner()) << session.screen().dump();
    session.send(key);
    ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
    // No byte of the key's sequence is left over for the prompt.
    EXPECT_TRUE(session.typeAtPrompt("z", "z")) << session.screen().dump();
  }
}

struct EditStep {
  std::string keys;
  std::string shown;  // the typed text after these keys, as row 1 shows it after the prompt
};

struct EditCase {
  const char* name;
  std::vector<EditStep> steps;
  std::string directory;  // what the program took, as the not-found report shows it
};

TEST_F(BannerPromptTest, TypedTextStandsAfterThePromptAndIsEditedThere) {
  const std::vector<EditCase> cases = {
      {"Backspace", {{"abcd", "abcd"}, {"\x7f", "abc"}, {"x", "abcx"}}, "abcx"},
      {"Ctrl-H", {{"ab\x08", "a"}}, "a"},
      {"Left then overwrite", {{"abc" + kLeft + kLeft + "X", "aXc"}}, "aXc"},
      {"Home, Ins, insert", {{"abc" + kHome + kInsert + "X", "Xabc"}}, "Xabc"},
      {"Del", {{"abc" + kHome + kDelete, "bc"}}, "bc"},
      // A lone Esc is known as such only after a short wait, so its effect is waited for.
      {"Esc", {{"abc", "abc"}, {"\x1b", ""}, {"de", "de"}}, "de"},
      {"UTF-8 letters, one outside the code page", {{"Zoë€_1", "Zoë_1"}}, "Zoë_1"},
      {"blanks kept", {{" a b ", " a b "}}, " a b "},
      // An empty line names the root directory of the current drive.
      {"Enter at once", {}, ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    MorvanelSession session(scratch_.path());
    ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
    for (const EditStep& step : c.steps) {
      ASSERT_TRUE(session.typeAtPrompt(step.keys, step.shown)) << session.screen().dump();
    }
    session.send("\r");
    EXPECT_TRUE(session.waitForNotFoundReport(c.directory)) << session.screen().dump();
  }
}

TEST_F(BannerPromptTest, TheCursorFollowsTheTypedText) {
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.typeAtPrompt("abcd", "abcd"));
  EXPECT_EQ(session.screen().cursor(), (CursorPosition{1, 47}));
  EXPECT_TRUE(session.screen().cursorVisible());
  session.send(kLeft + kLeft);
  EXPECT_TRUE(session.waitUntil([](const VtermScreen& s) {
    return s.cursor() == CursorPosition{1, 45};
  })) << session.screen().dump();
}

TEST_F(BannerPromptTest, TheTerminalPassesEveryControlKeyThroughRaw) {
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  const termios raw = session.currentSettings();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);

  // Ctrl-D, -O, -Q, -S, -V, -W and -Z arrive as bytes and are typed as their glyphs: none is
  // taken by the terminal as end of file, discard, flow control, literal-next or suspend.
  const std::string controls = "\x04\x0f\x11\x13\x16\x17\x1a";
  EXPECT_TRUE(session.typeAtPrompt("a" + controls + "b", cp437ToUtf8("a" + controls + "b")))
      << session.screen().dump();
}

TEST_F(BannerPromptTest, CtrlCAtThePromptEndsWithTheBreakReport) {
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.typeAtPrompt("abc", "abc"));
  session.send("\x03");
  ASSERT_TRUE(session.waitUntil([](const VtermScreen& s) {
    return s.trimmedRow(1) == promptRow("abc*Break*") && s.trimmedRow(2) == kHitAnyKey;
  })) << session.screen().dump();
  EXPECT_TRUE(session.running()) << "the break end waits for a key";

  EXPECT_EQ(session.pressKeysUntilExit(), ExitStatus::exited(130));
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(1), promptRow("abc*Break*"));
  EXPECT_EQ(screen.trimmedRow(2), kHitAnyKey);
  EXPECT_TRUE(screen.rowIsBlank(3));
  EXPECT_EQ(screen.cursor(), (CursorPosition{3, 1}));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_FALSE(screen.cursorShapeChanged());
  EXPECT_EQ(session.settingsChange(), "");
}

// Alt-Backspace, sent as Esc and Ctrl-H or as Esc and DEL, is one key, which the prompt refuses:
// a beep, and the text typed kept. Taken for Esc and then Backspace, it would erase the line.
TEST_F(BannerPromptTest, AltBackspaceIsOneRefusedKey) {
  for (const std::string altBackspace : {"\x1b\x08", "\x1b\x7f"}) {
    SCOPED_TRACE(::testing::PrintToString(altBackspace));
    MorvanelSession session(scratch_.path());
    ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
    ASSERT_TRUE(session.typeAtPrompt("abc", "abc")) << session.screen().dump();
    const int bells = session.screen().bells();
    session.send(altBackspace);
    ASSERT_TRUE(session.waitUntil([bells](const VtermScreen& s) { return s.bells() > bells; }))
        << session.screen().dump();
    ASSERT_TRUE(session.typeAtPrompt("d", "abcd")) << session.screen().dump();
    EXPECT_EQ(session.screen().bells(), bells + 1);
    session.send("\r");
    EXPECT_TRUE(session.waitForNotFoundReport("abcd")) << session.screen().dump();
  }
}

}  // namespace
}  // namespace morvanel::e2e
