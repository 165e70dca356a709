/*
 * Pins down how the record files' raw bytes are read: two pointer bytes as a signed number and a
 * record number, and the NULs that end or border a notes text.
 */
#include "paf/record_layouts.h"

#include <gtest/gtest.h>

#include <string>

namespace morvanel {
namespace {

using namespace std::string_literals;

// The low byte comes first: 0x00, 0x80 is 0x8000, which reads as -32768. The record number is the
// value plus one, so -1 gives 0, and 32767 gives 32768, which no longer fits in 16 bits.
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

// Positions count from 1 and 0 means no terminator. After 251 letters the terminator starts at
// 252. The s suffix keeps the NULs inside the literals.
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
  // A text of nothing but NULs counts whole from either end.
  EXPECT_EQ(trailingNulCount("\0\0"s), 2);
  EXPECT_EQ(leadingNulCount("\0x\0"s), 1);
  EXPECT_EQ(leadingNulCount("x"s), 0);
  EXPECT_EQ(leadingNulCount("\0\0\0"s), 3);
}

}  // namespace
}  // namespace morvanel
