/*
 * Tests string variables bound as fields to slices of a file's record buffer. bindFields lays its
 * items out from the start of the buffer, one after the other; getRecord then changes what the
 * bound variables show, setFieldLeft writes through them into the buffer, and putRecord brings the
 * buffer to the file. An ordinary assignment, a binding to another buffer or closing the file ends
 * the tie. Separate calls may bind overlapping slices of one buffer.
 */
#include <gmock/gmock.h>

#include "record_files_fixture.h"

namespace morvanel::testing {
namespace {

using ::testing::IsEmpty;

class FieldsTest : public RecordFilesTest {
 protected:
  // File `fileNumber` as a file of records of the given length, the file holding `contents`.
  void openRecords(int fileNumber, int recordLength, std::string_view contents) {
    const std::string file = "F" + std::to_string(fileNumber) + ".DAT";
    dir_.write(file, contents);
    files_.openRecordFile(name(file), fileNumber, recordLength);
  }
};

TEST_F(FieldsTest, BindsWidthsOneOneAnd254OverA256ByteRecord) {
  std::string record = "LH";
  for (int i = 0; i < 254; ++i)
    record += static_cast<char>('a' + i % 26);
  // 2 + 254 bytes make record 1 and 256 times Z make record 2, so the file holds 512 bytes.
  openRecords(1, 256, record + std::string(256, 'Z'));
  StringVariable low, high, text;
  files_.bindFields(1, {{1, &low}, {1, &high}, {254, &text}});

  EXPECT_EQ(text.view(), std::string(254, '\0'));  // the buffer before any read
  files_.getRecord(1, 1);
  EXPECT_EQ(low.view(), "L");
  EXPECT_EQ(high.view(), "H");
  EXPECT_EQ(text.view(), record.substr(2));
  files_.getRecord(1, 2);  // every field follows the buffer, without binding again
  EXPECT_EQ(low.view(), "Z");
  EXPECT_EQ(text.view(), std::string(254, 'Z'));
  EXPECT_TRUE(text.isBound());
}

TEST_F(FieldsTest, BindsWidths90OneAndOneOverA92ByteRecordExactly) {
  openRecords(2, 92, std::string(90, 'n') + "\x34\x12");
  StringVariable rest, low, high, past;
  // 90 + 1 + 1 fills the 92 bytes exactly; one more item of width 1 would need byte 93 and
  // overflows.
  files_.bindFields(2, {{90, &rest}, {1, &low}, {1, &high}});
  files_.getRecord(2, 1);
  EXPECT_EQ(rest.view(), std::string(90, 'n'));
  EXPECT_EQ(low.view(), "\x34");
  EXPECT_EQ(high.view(), "\x12");
  EXPECT_EQ(failureOf([&] {
              files_.bindFields(2, {{90, &rest}, {1, &low}, {1, &high}, {1, &past}});
            }),
            failure::kFieldOverflow);
  EXPECT_EQ(failureOf([&] {
              files_.bindFields(2, {{92, &rest}, {0, &low}, {1, &past}});
            }),
            failure::kFieldOverflow);
}

TEST_F(FieldsTest, FailsAtTheItemThatCrossesTheEndAndKeepsTheOnesBefore) {
  openRecords(1, 256, std::string(256, 'r'));
  files_.getRecord(1, 1);
  StringVariable first, second, crossing, after;
  crossing = "own value";
  after = "untouched";
  // 100 + 100 + 57 is 257, one more than the record's 256 bytes. Items are bound as they are
  // reached, so the first two stay bound, while the third and fourth keep their own values.
  EXPECT_EQ(failureOf([&] {
              files_.bindFields(1, {{100, &first}, {100, &second}, {57, &crossing}, {1, &after}});
            }),
            failure::kFieldOverflow);
  EXPECT_EQ(first.view(), std::string(100, 'r'));
  EXPECT_EQ(second.view(), std::string(100, 'r'));
  EXPECT_EQ(crossing.view(), "own value");
  EXPECT_FALSE(crossing.isBound());
  EXPECT_EQ(after.view(), "untouched");

  StringVariable negative;
  negative = "kept";
  EXPECT_EQ(failureOf([&] {
              files_.bindFields(1, {{-1, &negative}});
            }),
            failure::kIllegalFunctionCall);
  EXPECT_EQ(negative.view(), "kept");
}

TEST_F(FieldsTest, RefusesFieldsOnAFileNotOpenForRecords) {
  dir_.write("R.DAT", "abc");
  files_.openForReading(name("R.DAT"), 1);
  StringVariable field;
  field = "mine";
  // File 1 is open, but for reading; 2, 0 and 256 are not open at all. The four give the same
  // failure, with no separate one for a number out of range.
  for (int fileNumber : {1, 2, 0, 256}) {
    SCOPED_TRACE(fileNumber);
    EXPECT_EQ(failureOf([&] {
                files_.bindFields(fileNumber, {{1, &field}});
              }),
              failure::kBadFileMode);
  }
  EXPECT_EQ(field.view(), "mine");
}

TEST_F(FieldsTest, SetFieldLeftCutsOrPadsToTheFieldsWidthInTheBufferOnly) {
  openRecords(1, 256, std::string(256, '.'));
  files_.getRecord(1, 1);
  StringVariable link, text, small, whole;
  files_.bindFields(1, {{2, &link}, {254, &text}});
  // This call starts at byte 0 again: whole covers bytes 0 to 9 and small bytes 10 to 14, over the
  // bytes already bound to link and text.
  files_.bindFields(1, {{10, &whole}, {5, &small}});

  std::string source(256, 'S');
  source[253] = 'E';  // the last byte stored
  source[254] = 'X';
  RecordFiles::setFieldLeft(text, source);
  EXPECT_EQ(text.size(), 254u);
  EXPECT_EQ(text.view(), source.substr(0, 254));
  EXPECT_EQ(link.view(), "..");

  RecordFiles::setFieldLeft(small, "ab");
  EXPECT_EQ(small.view(), "ab   ");
  EXPECT_EQ(whole.view(), ".." + std::string(8, 'S'));  // overlapping slices see the same bytes
  // text begins at buffer byte 2, so its index 8 is byte 10, where small starts.
  EXPECT_EQ(text.view().substr(8, 7), "ab   SS");

  EXPECT_THAT(host_.callsOf(HostCall::kWrite), IsEmpty());
  EXPECT_EQ(dir_.read("F1.DAT"), std::string(256, '.'));
  files_.putRecord(1, 1);
  // 2 + 8 + 5 + 241 is 256; byte 15 of the buffer is index 13 of source because text starts at
  // byte 2.
  EXPECT_EQ(dir_.read("F1.DAT"), ".." + std::string(8, 'S') + "ab   " + source.substr(13, 241));
}

TEST_F(FieldsTest, SetFieldLeftKeepsTheLengthOfAnOrdinaryString) {
  StringVariable variable;
  variable = "four";
  RecordFiles::setFieldLeft(variable, "abcdefgh");
  EXPECT_EQ(variable.view(), "abcd");
  RecordFiles::setFieldLeft(variable, "z");
  EXPECT_EQ(variable.view(), "z   ");
  RecordFiles::setFieldLeft(variable, variable.view().substr(1));  // overlapping itself
  EXPECT_EQ(variable.view(), "    ");
}

TEST_F(FieldsTest, AnAssignmentEndsTheBindingAndLeavesTheBuffer) {
  openRecords(1, 8, "abcdefgh");
  files_.getRecord(1, 1);
  StringVariable head, all;
  files_.bindFields(1, {{4, &head}});
  files_.bindFields(1, {{8, &all}});

  // The source lies in the buffer that the variable is about to leave, so its bytes have to be
  // copied out; the later write through all must not reach head.
  head = head.view();  // a copy of its own bytes
  EXPECT_FALSE(head.isBound());
  RecordFiles::setFieldLeft(all, "12345678");
  EXPECT_EQ(head.view(), "abcd");

  all = "";
  EXPECT_FALSE(all.isBound());
  EXPECT_EQ(all.view(), "");
  StringVariable again;
  files_.bindFields(1, {{8, &again}});
  EXPECT_EQ(again.view(), "12345678");
}

TEST_F(FieldsTest, BindingAnewMovesAFieldToAnotherBuffer) {
  openRecords(1, 4, "1111");
  openRecords(2, 4, "2222");
  files_.getRecord(1, 1);
  files_.getRecord(2, 1);
  StringVariable field, empty;
  files_.bindFields(1, {{4, &field}});
  files_.bindFields(2, {{2, &field}, {0, &empty}});
  EXPECT_EQ(field.view(), "22");
  EXPECT_FALSE(empty.isBound());
  EXPECT_EQ(empty.view(), "");
  files_.closeFile({1});
  EXPECT_EQ(field.view(), "22");  // no longer a field of file 1
}

TEST_F(FieldsTest, FieldsAreEmptyAfterTheirFileIsClosed) {
  openRecords(1, 4, "abcd");
  files_.getRecord(1, 1);
  StringVariable a, b, other;
  files_.bindFields(1, {{2, &a}, {2, &b}});
  other = "stays";
  // Closing the file makes its fields empty and unbound at once, whereas a variable that was never
  // bound keeps its value.
  files_.closeFile({1});
  EXPECT_EQ(a.view(), "");
  EXPECT_EQ(b.view(), "");
  EXPECT_FALSE(a.isBound());
  EXPECT_EQ(other.view(), "stays");

  files_.openRecordFile(name("F1.DAT"), 1, 4);  // a new entry with a NUL buffer
  files_.bindFields(1, {{4, &a}});
  EXPECT_EQ(a.view(), std::string(4, '\0'));
}

TEST_F(FieldsTest, OutlivesOrIsOutlivedByItsFile) {
  // Declared before the files object and outside its block, so it is still alive when the record
  // buffer goes.
  StringVariable outliving;
  {
    RecordFiles files(host_);
    dir_.write("S.DAT", "abcd");
    files.openRecordFile(name("S.DAT"), 1, 4);
    {
      // This variable dies while the file is still open; the later getRecord must not touch it.
      StringVariable shortLived;
      files.bindFields(1, {{2, &shortLived}});
      files.bindFields(1, {{4, &outliving}});
    }
    files.getRecord(1, 1);
    EXPECT_EQ(outliving.view(), "abcd");
  }
  EXPECT_EQ(outliving.view(), "");
  EXPECT_FALSE(outliving.isBound());
}

}  // namespace
}  // namespace morvanel::testing
