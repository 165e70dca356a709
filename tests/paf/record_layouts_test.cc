/*
 * Checks, on tables of worked values, how a notes pointer is read and where a note ends in a
 * record's text. The two pointer bytes go through signed16 and its result through
 * notesRecordNumber; a text goes through noteEndPosition, and the end it finds through
 * bytesAfterNoteEnd. The literals with NULs inside carry the s suffix, without which the string
 * would stop at its first NUL.
 */
#include "paf/record_layouts.h"

#include <gtest/gtest.h>

#include <string>

namespace morvanel {
namespace {

using namespace std::string_literals;

// The record number is the value plus one: 0xff, 0xff is -1 and so record 0. From 32767 it is
// 32768, which no longer fits in 16 signed bits.
TEST(RecordLayouts, PointerBytesFormASigned16BitValue) {
  struct Case {
    unsigned low, high;
    int value;
    int recordNumber;
  };
  const Case cases[] = {
      {0x00, 0x00, 0, 1},         {0x01, 0x00, 1, 2},           {0x00, 0x01, 256, 257},
      {0xff, 0x7f, 32767, 32768}, {0x00, 0x80, -32768, -32767}, {0xff, 0xff, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << "," << c.high);
    StringVariable low, high;
    low = std::string(1, char(c.low));
    high = std::string(1, char(c.high));
    const std::int16_t value = signed16(low, high);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(notesRecordNumber(value), c.recordNumber);
  }
}

// Positions count from 1, and 0 means no terminator. After 251 letters the three NULs are bytes
// 252 to 254.
TEST(RecordLayouts, TerminatorIsTheFirstRunOfThreeNuls) {
  struct Case {
    std::string text;
    int position;
  };
  const Case cases[] = {
      {"\0\0\0abc"s, 1},
      {"ab\0\0cd\0\0\0\0\0x"s,
       7},  // two NULs are no terminator; a longer run counts from its start
      {"abc"s, 0},
      {"abc\0\0"s, 0},
      {std::string(251, 'n') + "\0\0\0"s, 252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(terminatorPosition(c.text), c.position);
  }
}

TEST(RecordLayouts, NulRunsAtTheEdgesOfATextAreCounted) {
  EXPECT_EQ(trailingNulCount("ab\0"s), 1);
  EXPECT_EQ(trailingNulCount("a\0\0"s), 2);
  EXPECT_EQ(trailingNulCount("abc"s), 0);
  EXPECT_EQ(trailingNulCount("\0\0"s), 2);
  EXPECT_EQ(leadingNulCount("\0x\0"s), 1);
  EXPECT_EQ(leadingNulCount("x"s), 0);
  EXPECT_EQ(leadingNulCount("\0\0\0"s), 3);
}

// What a repair removes starts after the terminator's own NULs, or after the leading NULs of a
// split terminator's later record, and stops at the last byte that is not NUL.
TEST(RecordLayouts, TheBytesRemovedAreThoseAfterTheNotesEnd) {
  struct Case {
    const char* name;
    std::string text;
    // The number of bytes before the terminator: 4 for "note", and its three NULs make the end 7.
    int clearFrom;
    bool split;
    int noteEnd;
    std::string removed;
  };
  // Five NULs and an x end at 3 when not split, so two NULs go with the x, but at 5 when split.
  const Case cases[] = {
      {"stray bytes after the terminator", "note\0\0\0stray\0\0"s, 4, false, 7, "stray"},
      {"a NUL after the terminator's three", "note\0\0\0\0stray"s, 4, false, 7, "\0stray"s},
      {"NULs inside the stray bytes", "note\0\0\0a\0\0\0b"s, 4, false, 7, "a\0\0\0b"s},
      {"the terminator at the text's start", "\0\0\0\0\0x"s, 0, false, 3, "\0\0x"s},
      {"nothing but NULs after the note", "note\0\0\0\0"s, 4, false, 7, ""},
      {"the terminator at the text's end", "note\0\0\0"s, 4, false, 7, ""},
      {"a split terminator's one NUL", "\0more"s, 0, true, 1, "more"},
      {"a split terminator's two NULs", "\0\0more\0"s, 0, true, 2, "more"},
      {"more leading NULs than the split needs", "\0\0\0\0\0x"s, 0, true, 5, "x"},
      {"a split record of NULs", std::string(254, '\0'), 0, true, 254, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int noteEnd = noteEndPosition(c.text, c.clearFrom, c.split);
    EXPECT_EQ(noteEnd, c.noteEnd);
    EXPECT_EQ(bytesAfterNoteEnd(c.text, noteEnd), c.removed);
  }
}

}  // namespace
}  // namespace morvanel
