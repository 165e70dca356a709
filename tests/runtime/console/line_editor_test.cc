/*
 * Feeds keys to a LineEditor directly, without a console or terminal, and checks the text, the
 * cursor, insert mode and the outcome that feed returns. Most tests are tables: editorAfter
 * replays a key list into a new editor, and the result is compared with the values in the row. The
 * cursor counts bytes from 0 and may stand just past the last byte. Insert mode starts off, so
 * plain typing overwrites. A key that would make the text longer than 255 bytes is refused and
 * leaves it unchanged.
 */
#include "runtime/console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_harness.h"

namespace morvanel {
namespace {

using testing::keys;

struct EditCase {
  const char* name;
  std::vector<std::string> keys;
  std::string text;
  std::size_t cursor;
  bool insertMode = false;
};

// The outcomes of the keys are dropped, so a refused key in a list meant to build a starting state
// would pass unnoticed here.
LineEditor editorAfter(const std::vector<std::string>& list) {
  LineEditor editor;
  for (const auto& key : list)
    editor.feed(key);
  return editor;
}

// Insert mode outlives typing, Tab and Backspace but not Home, Left, Esc or Ctrl-End. So "abc",
// Ins, Left, X gives "abX": the cursor goes from 3 to 2 and X replaces the c instead of pushing it
// right.
TEST(LineEditor, EditingKeysAndTheirTwins) {
  using namespace testing;
  // Backspace takes the byte before the cursor, but at 0 the one under it, so "abc", Home,
  // Backspace gives "bc", the same as Del. At the end of the text Del has nothing to take.
  const std::string ctrlB = "\x02", ctrlE = "\x05", ctrlF = "\x06", backspace = "\x08";
  // Tab writes blanks up to the next multiple of 8: six from 2, eight from 8. When overwriting
  // from 1 in "abcdefghij", seven blanks replace b to h and "ij" stays; in insert mode the text
  // moves right instead.
  const std::string tab = "\t", ctrlJ = "\n", ctrlK = "\x0b", ctrlN = "\x0e", ctrlR = "\x12";
  const std::string ctrlU = "\x15", esc = "\x1b", ctrlBackslash = "\x1c", ctrlBracket = "\x1d";
  // Word moves go to the first byte of a word. In C:\PAF\DATA two Ctrl-Lefts from the end stop at
  // 7 and 3, so X replaces the P and the cursor ends at 4. Ctrl-Right with no further word goes to
  // the end of the text.
  const EditCase cases[] = {
      {"typed text", keys({"abc"}), "abc", 3},
      {"commas, quotes and blanks stay", keys({" a, \"b\" ,c "}), " a, \"b\" ,c ", 11},
      {"overwrite replaces", keys({"abc", kHomeKey, "X"}), "Xbc", 1},
      {"overwrite at the end extends", keys({"ab", kLeftKey, "XYZ"}), "aXYZ", 4},
      {"Ins pushes the rest right", keys({"abc", kHomeKey, kInsKey, "XY"}), "XYabc", 2, true},
      {"Ctrl-R is Ins", keys({"abc", kHomeKey, ctrlR, "X"}), "Xabc", 1, true},
      {"Ins twice is overwrite", keys({"abc", kHomeKey, kInsKey, kInsKey, "X"}), "Xbc", 1},
      {"Home ends insert mode", keys({"abc", kInsKey, kHomeKey, "X"}), "Xbc", 1},
      {"Left ends insert mode", keys({"abc", kInsKey, kLeftKey, "X"}), "abX", 3},
      {"Backspace keeps insert mode", keys({"abc", kLeftKey, kInsKey, backspace, "X"}), "aXc", 2,
       true},
      {"Esc erases all", keys({"abc", kLeftKey, esc, "d"}), "d", 1},
      {"Ctrl-U is Esc", keys({"abc", ctrlU}), "", 0},
      {"Esc ends insert mode", keys({"abc", kInsKey, esc, "d", kHomeKey, "e"}), "e", 1},
      {"Backspace at the end", keys({"abc", backspace}), "ab", 2},
      {"Backspace inside", keys({"abc", kLeftKey, backspace}), "ac", 1},
      {"Backspace at the start takes the byte under", keys({"abc", kHomeKey, backspace}), "bc", 0},
      {"Backspace on nothing", keys({backspace}), "", 0},
      {"Del under the cursor", keys({"abc", kHomeKey, kDelKey}), "bc", 0},
      {"Del at the end does nothing", keys({"abc", kDelKey}), "abc", 3},
      {"Ctrl-End deletes to the end",
       keys({"abcdef", kHomeKey, kRightKey, kRightKey, kInsKey, kCtrlEndKey}), "ab", 2},
      {"Ctrl-E is Ctrl-End", keys({"abcdef", kLeftKey, kLeftKey, ctrlE}), "abcd", 4},
      {"End", keys({"abc", kHomeKey, kEndKey, "d"}), "abcd", 4},
      {"Ctrl-K is Home, Ctrl-N is End", keys({"abc", ctrlK, "X", ctrlN, "Y"}), "XbcY", 4},
      {"Ctrl-] is Left, Ctrl-\\ is Right",
       keys({"abcd", ctrlBracket, ctrlBracket, "X", ctrlBackslash, "Y"}), "abXdY", 5},
      {"Left at the start stays", keys({"ab", kHomeKey, kLeftKey, "X"}), "Xb", 1},
      {"Right at the end adds a blank", keys({"ab", kRightKey, kRightKey, "c"}), "ab  c", 5},
      {"Ctrl-Left to the word before", keys({"one two", kCtrlLeftKey, "X"}), "one Xwo", 5},
      {"Ctrl-Left over blanks", keys({"one two  ", kCtrlLeftKey, kCtrlLeftKey}), "one two  ", 0},
      {"Ctrl-Left across a path", keys({"C:\\PAF\\DATA", ctrlB, ctrlB, "X"}), "C:\\XAF\\DATA", 4},
      {"Ctrl-Right to the word after", keys({"one two three", kHomeKey, kCtrlRightKey, "X"}),
       "one Xwo three", 5},
      {"Ctrl-F at the last word goes to the end", keys({"one two", kHomeKey, ctrlF, ctrlF}),
       "one two", 7},
      {"Tab to the next multiple of 8", keys({"ab", tab, "c"}), "ab      c", 9},
      {"Tab on a stop is 8 blanks", keys({"abcdefgh", tab}), "abcdefgh        ", 16},
      {"Tab overwrites", keys({"abcdefghij", kHomeKey, kRightKey, tab}), "a       ij", 8},
      {"Tab inserts", keys({"abc", kHomeKey, kInsKey, tab}), "        abc", 8, true},
      {"Ctrl-J is ignored", keys({"a", ctrlJ, "b"}), "ab", 2},
      {"F1 to F12 are ignored",
       keys({"a", kF1Key, extendedKeyString(keycode::kF10), extendedKeyString(keycode::kF12), "b"}),
       "ab", 2},
      {"typed control bytes", keys({"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"}),
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11},
      {"bytes 128 to 255", keys({"\x80\xe9\xff"}), "\x80\xe9\xff", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LineEditor editor = editorAfter(c.keys);
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.cursor(), c.cursor);
    EXPECT_EQ(editor.insertMode(), c.insertMode);
  }
}

// A word is a run of the letters A to Z and a to z and the digits 0 to 9. Each end of each range
// stands inside a word, and each byte just outside a range between two words: Ctrl-Right from
// the start and Ctrl-Left from the end stop only at the starts of the words.
TEST(LineEditor, WordsAreRunsOfLettersAndDigitsToTheEndsOfTheirRanges) {
  using namespace testing;
  struct WordCase {
    const char* name;
    std::string text;
    std::size_t secondWord;  // where the second word starts
  };
  // Where the tested byte belongs to the word, the second word starts at 4: were the 0 in "a0b cd"
  // no word character, Ctrl-Right would stop at 2. Where it parts two words the start is 3; were /
  // part of a word, the move would run on to 5.
  const WordCase cases[] = {
      {"0 is a word character", "a0b cd", 4}, {"9 is a word character", "a9b cd", 4},
      {"A is a word character", "xAy cd", 4}, {"Z is a word character", "xZy cd", 4},
      {"a is a word character", "XaY cd", 4}, {"z is a word character", "XzY cd", 4},
      {"/ before 0 parts words", "ab/cd", 3}, {": after 9 parts words", "ab:cd", 3},
      {"@ before A parts words", "ab@cd", 3}, {"[ after Z parts words", "ab[cd", 3},
      {"` before a parts words", "ab`cd", 3}, {"{ after z parts words", "ab{cd", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One editor makes all four moves, each from where the last one ended; for "ab/cd" the cursor
    // goes 0, 3, 5, 3, 0.
    LineEditor editor = editorAfter(keys({c.text, kHomeKey, kCtrlRightKey}));
    EXPECT_EQ(editor.cursor(), c.secondWord) << "Ctrl-Right from the start";
    editor.feed(kCtrlRightKey);
    EXPECT_EQ(editor.cursor(), c.text.size()) << "Ctrl-Right from the second word";
    editor.feed(kCtrlLeftKey);
    EXPECT_EQ(editor.cursor(), c.secondWord) << "Ctrl-Left from the end";
    editor.feed(kCtrlLeftKey);
    EXPECT_EQ(editor.cursor(), 0u) << "Ctrl-Left from the second word";
  }
}

TEST(LineEditor, OutcomesOfKeys) {
  using namespace testing;
  struct OutcomeCase {
    const char* name;
    std::string key;
    EditOutcome outcome;
  };
  // Ignored and refused keys both change nothing; the difference is for the caller, since readLine
  // beeps for a refused one. Enter, the break keys and Ctrl-T are likewise reported and leave the
  // text as it was.
  const OutcomeCase cases[] = {
      {"Enter", "\r", EditOutcome::kDone},
      {"Ctrl-C", "\x03", EditOutcome::kBreak},
      {"Ctrl-Break", kCtrlBreakKey, EditOutcome::kBreak},
      {"Ctrl-T", "\x14", EditOutcome::kToggleLabelRow},
      {"Ctrl-J", "\n", EditOutcome::kIgnored},
      {"F1", kF1Key, EditOutcome::kIgnored},
      {"F11", extendedKeyString(keycode::kF11), EditOutcome::kIgnored},
      {"Ctrl-G", "\x07", EditOutcome::kRefused},
      {"Ctrl-L", "\x0c", EditOutcome::kRefused},
      {"Up", kUpKey, EditOutcome::kRefused},
      {"Down", extendedKeyString(keycode::kDown), EditOutcome::kRefused},
      {"PgUp", extendedKeyString(keycode::kPageUp), EditOutcome::kRefused},
      {"PgDn", extendedKeyString(keycode::kPageDown), EditOutcome::kRefused},
      {"Shift-F1", extendedKeyString(keycode::kShiftF1), EditOutcome::kRefused},
      {"Shift-F12", extendedKeyString(keycode::kShiftF12), EditOutcome::kRefused},
      {"Alt-A", extendedKeyString(keycode::kAltA), EditOutcome::kRefused},
      {"Alt-1", extendedKeyString(keycode::kAlt1), EditOutcome::kRefused},
      {"Shift-Tab", extendedKeyString(keycode::kShiftTab), EditOutcome::kRefused},
      {"a", "a", EditOutcome::kEdited},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cursor stands between the two letters, so an unwanted move or deletion in either
    // direction would show.
    LineEditor editor = editorAfter(keys({"ab", kLeftKey}));
    EXPECT_EQ(editor.feed(c.key), c.outcome);
    if (c.outcome != EditOutcome::kEdited) {
      EXPECT_EQ(editor.text(), "ab");
      EXPECT_EQ(editor.cursor(), 1u);
    }
  }
}

TEST(LineEditor, NeverHoldsMoreThan255Bytes) {
  using namespace testing;
  const std::string full(LineEditor::kMaxLength, 'x');
  struct LimitCase {
    const char* name;
    std::vector<std::string> keys;
    EditOutcome outcome;
    std::string text;
  };
  // What counts is the length after the key. At the end Right and Tab would add a blank, and an
  // insert would add a byte, so they are refused at 255; overwriting the first byte keeps the
  // length and works.
  const LimitCase cases[] = {
      {"the 256th byte", keys({"y"}), EditOutcome::kRefused, full},
      {"Right at the end", keys({kRightKey}), EditOutcome::kRefused, full},
      {"Tab at the end", keys({"\t"}), EditOutcome::kRefused, full},
      {"an insert", keys({kHomeKey, kInsKey, "y"}), EditOutcome::kRefused, full},
      {"overwriting inside", keys({kHomeKey, "y"}), EditOutcome::kEdited, "y" + full.substr(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor = editorAfter(keys({full}));
    EditOutcome last = EditOutcome::kIgnored;
    for (const auto& key : c.keys)
      last = editor.feed(key);
    EXPECT_EQ(last, c.outcome);
    EXPECT_EQ(editor.text(), c.text);
  }
}

TEST(LineEditor, TabIsRefusedWholeOnlyWhenItsBlanksWouldOverflow) {
  using testing::keys;
  LineEditor nearlyFull = editorAfter(keys({std::string(250, 'x')}));
  // Five of the six blanks would fit, but the text must stay at 250: a tab goes in whole or not at
  // all.
  EXPECT_EQ(nearlyFull.feed("\t"), EditOutcome::kRefused);  // 6 blanks would make 256
  EXPECT_EQ(nearlyFull.text(), std::string(250, 'x'));

  LineEditor full = editorAfter(keys({std::string(255, 'x'), testing::kHomeKey}));
  EXPECT_EQ(full.feed("\t"), EditOutcome::kEdited);  // overwriting: the length stays
  EXPECT_EQ(full.text(), std::string(8, ' ') + std::string(247, 'x'));
}

}  // namespace
}  // namespace morvanel
