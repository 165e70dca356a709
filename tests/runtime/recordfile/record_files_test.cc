/*
 * Checks the ordinary work of RecordFiles on real files: opening under a number, moving records,
 * binding fields, finding names and closing. A number has to be open before its records are used.
 * Bound StringVariables look into that number's record buffer, so getRecord shows in them and
 * setFieldLeft prepares what putRecord writes. The tests compare what the caller gets, a value or
 * a failure number, with the bytes in the directory or with the calls host_ recorded.
 */
#include <gmock/gmock.h>

#include <limits>

#include "record_files_fixture.h"

namespace morvanel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Letters A to Z repeat every 26 bytes. As 256 is no multiple of 26, record 2 starts with W and
// not A, so a read at the wrong record shows in the contents.
std::string bytesCounting(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

class RecordTest : public RecordFilesTest {
 protected:
  // File 1 as a file of 256-byte records with one field over the whole buffer.
  void openNotes(std::string_view contents) {
    dir_.write("NOTES2.DAT", contents);
    files_.openRecordFile(name("NOTES2.DAT"), 1, 256);
    // One field as long as the record makes record_ a view of the whole buffer.
    files_.bindFields(1, {{256, &record_}});
  }

  StringVariable record_;
};

TEST_F(RecordTest, ReadsARecordPartlyAndWhollyPastTheEndAsNulPadded) {
  const std::string contents = bytesCounting(300);
  openNotes(contents);

  EXPECT_EQ(files_.getRecord(1, 1), 256u);
  EXPECT_EQ(record_.view(), contents.substr(0, 256));

  // 300 bytes hold record 1 and the first 44 of record 2; the other 212 must be NUL and not
  // remains of record 1.
  EXPECT_EQ(files_.getRecord(1, 2), 44u);
  EXPECT_EQ(record_.view(), contents.substr(256) + std::string(212, '\0'));

  // Record 7 starts at 1536, far past the end: no failure, 0 bytes, and a buffer cleared of record
  // 2.
  EXPECT_EQ(files_.getRecord(1, 7), 0u);
  EXPECT_EQ(record_.view(), std::string(256, '\0'));
  EXPECT_EQ(files_.fileLength(1), 300);
  EXPECT_EQ(dir_.read("NOTES2.DAT"), contents);

  // One read of exactly one record at its offset each time.
  std::vector<std::uint64_t> offsets;
  for (const HostCallRecord& read : host_.callsOf(HostCall::kRead)) {
    EXPECT_EQ(read.length, 256u);
    offsets.push_back(read.offset);
  }
  EXPECT_THAT(offsets, ElementsAre(0u, 256u, 6u * 256));
}

TEST_F(RecordTest, PutsARecordPastTheEndAndTheLengthShowsItAtOnce) {
  openNotes("");
  RecordFiles::setFieldLeft(record_, "tenth");
  files_.putRecord(1, 10);

  EXPECT_EQ(files_.fileLength(1), 2560);
  const std::string expected = "tenth" + std::string(251, ' ');
  // The one write goes to offset 2304; the nine records before it read as NUL because the file
  // system fills the gap.
  EXPECT_EQ(dir_.read("NOTES2.DAT"), std::string(9 * 256, '\0') + expected);
  EXPECT_THAT(host_.writtenOffsets(), ElementsAre(9u * 256));
  EXPECT_EQ(record_.view(), expected);  // the buffer is not changed by the put
}

TEST_F(RecordTest, PutsOnlyTheRecordAskedForInPlace) {
  const std::string contents = bytesCounting(3 * 256);
  openNotes(contents);
  files_.getRecord(1, 2);
  RecordFiles::setFieldLeft(record_, "second");
  files_.putRecord(1, 2);

  std::string expected = contents;
  expected.replace(256, 256, "second" + std::string(250, ' '));
  EXPECT_EQ(dir_.read("NOTES2.DAT"), expected);
  EXPECT_THAT(host_.writtenOffsets(), ElementsAre(256u));
}

TEST_F(RecordTest, ReadsARecordJustPutUnderTheSameAndAnotherNumber) {
  openNotes(bytesCounting(512));
  StringVariable other;
  // The lower-case name leads to the same NOTES2.DAT, here with a buffer of its own.
  files_.openRecordFile(name("notes2.dat"), 2, 256);
  files_.bindFields(2, {{256, &other}});

  RecordFiles::setFieldLeft(record_, "put under one");
  files_.putRecord(1, 3);
  // The file held two records, so the full 256 bytes come from the put just made, with neither
  // flush nor close in between.
  EXPECT_EQ(files_.getRecord(2, 3), 256u);
  EXPECT_EQ(other.view(), record_.view());

  // Blanks the buffer, so that the text can come back only by reading it from the file.
  RecordFiles::setFieldLeft(record_, "");
  EXPECT_EQ(files_.getRecord(1, 3), 256u);
  EXPECT_EQ(record_.view(), "put under one" + std::string(243, ' '));
}

TEST_F(RecordFilesTest, RefusesRecordNumbersBelowOneBeforeTheFileNumber) {
  for (std::int32_t record : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(record);
    // None of these numbers is open, and 0 and 300 are out of range, yet the record number decides
    // the failure.
    for (int fileNumber : {1, 0, 300}) {
      EXPECT_EQ(failureOf([&] { files_.getRecord(fileNumber, record); }),
                failure::kBadRecordNumber);
      EXPECT_EQ(failureOf([&] { files_.putRecord(fileNumber, record); }),
                failure::kBadRecordNumber);
    }
  }
  EXPECT_EQ(failureOf([&] { files_.getRecord(1, 1); }), failure::kBadFileNameOrNumber);
  EXPECT_EQ(failureOf([&] { files_.putRecord(300, 1); }), failure::kBadFileNameOrNumber);
  EXPECT_EQ(failureOf([&] { files_.fileLength(1); }), failure::kBadFileNameOrNumber);
}

TEST_F(RecordFilesTest, RefusesAnOffsetBeyond32Bits) {
  files_.openRecordFile(name("BIG.DAT"), 1, 32767);
  // 0xFFFFFFFF / 32767 is 131076, so this is record 131077. Its offset is 131076 * 32767 =
  // 4294967292, 3 below the greatest 32-bit value; the next record would start beyond it.
  const std::int32_t lastInReach = static_cast<std::int32_t>(0xFFFFFFFFu / 32767 + 1);
  EXPECT_EQ(files_.getRecord(1, lastInReach), 0u);
  // From here on, calls must be absent: the offset is judged before the host is asked for
  // anything.
  host_.forgetCalls();
  EXPECT_EQ(failureOf([&] { files_.getRecord(1, lastInReach + 1); }), failure::kBadRecordNumber);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, lastInReach + 1); }), failure::kBadRecordNumber);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, std::numeric_limits<std::int32_t>::max()); }),
            failure::kBadRecordNumber);
  EXPECT_THAT(host_.calls(), IsEmpty());
  EXPECT_EQ(files_.fileLength(1), 0);
}

TEST_F(RecordFilesTest, CreatesAMissingFileEmptyWithAnUpperCaseName) {
  StringVariable whole;
  files_.openRecordFile(name("new.dat"), 1, 92);
  files_.bindFields(1, {{92, &whole}});

  EXPECT_THAT(dir_.entries(), ElementsAre("NEW.DAT"));
  EXPECT_EQ(dir_.read("NEW.DAT"), "");
  EXPECT_EQ(files_.fileLength(1), 0);
  // The buffer is NUL from the opening, before a record is read.
  EXPECT_EQ(whole.view(), std::string(92, '\0'));
}

TEST_F(RecordFilesTest, RefusesAMissingFileWhenNotToCreateIt) {
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("INDIV2.DAT"), 2, 92, false); }),
            failure::kFileNotFound);
  // Opening for reading does not create the file, whereas openRecordFile does unless its last
  // argument is false.
  EXPECT_EQ(failureOf([&] { files_.openForReading(name("NOTES2.DAT"), 1); }),
            failure::kFileNotFound);
  EXPECT_THAT(dir_.entries(), IsEmpty());
  EXPECT_FALSE(files_.isOpen(1));
  EXPECT_FALSE(files_.isOpen(2));
  EXPECT_THAT(host_.callsOf(HostCall::kCreate), IsEmpty());
}

TEST_F(RecordFilesTest, RefusesAFileInAMissingDirectoryWithoutCreatingAnything) {
  EXPECT_EQ(failureOf([&] { files_.openForReading(name("GONE\\NOTES2.DAT"), 1); }),
            failure::kPathNotFound);
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("GONE\\NOTES2.DAT"), 1, 256); }),
            failure::kPathNotFound);
  dir_.write("FILE", "x");  // a file where a directory should be
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("FILE\\NOTES2.DAT"), 1, 256); }),
            failure::kPathNotFound);
  EXPECT_THAT(dir_.entries(), ElementsAre("FILE"));
  EXPECT_FALSE(files_.isOpen(1));
}

TEST_F(RecordFilesTest, RefusesANumberInUseWhateverTheName) {
  dir_.write("NOTES2.DAT", "abc");
  dir_.write("OTHER.DAT", "defg");
  files_.openForReading(name("NOTES2.DAT"), 1);
  EXPECT_EQ(failureOf([&] { files_.openForReading(name("OTHER.DAT"), 1); }),
            failure::kFileAlreadyOpen);
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("NOTES2.DAT"), 1, 256); }),
            failure::kFileAlreadyOpen);
  // MISSING.DAT would be created if the number were checked after the file was looked up.
  EXPECT_EQ(failureOf([&] { files_.openRecordFile(name("MISSING.DAT"), 1, 256); }),
            failure::kFileAlreadyOpen);
  EXPECT_EQ(files_.fileLength(1), 3);  // the file first opened stays open
  EXPECT_THAT(dir_.entries(), ElementsAre("NOTES2.DAT", "OTHER.DAT"));

  files_.openForReading(name("NOTES2.DAT"), 2);  // the same file under a second number
  EXPECT_EQ(files_.fileLength(2), 3);
}

TEST_F(RecordFilesTest, RunsTheOpeningChecksInOrder) {
  struct Case {
    const char* what;
    std::string name;
    int fileNumber;
    int recordLength;
    std::uint16_t failure;
  };
  dir_.write("OPEN.DAT", "");
  files_.openForReading(name("OPEN.DAT"), 9);
  // Several rows break more than one rule at once; the failure expected tells which check comes
  // first.
  const Case cases[] = {
      {"empty name before the number", "", 0, 0, failure::kBadFileNameOrNumber},
      {"bad name before the number", name("A*B"), 0, 0, failure::kBadFileName},
      {"unknown drive before the number", "D:\\X", 256, 0, failure::kDeviceUnavailable},
      {"number 0", name("NEW.DAT"), 0, 256, failure::kBadFileNameOrNumber},
      {"number 256", name("NEW.DAT"), 256, 256, failure::kBadFileNameOrNumber},
      {"number in use before the length", name("NEW.DAT"), 9, 0, failure::kFileAlreadyOpen},
      {"length 0", name("NEW.DAT"), 1, 0, failure::kIllegalFunctionCall},
      {"length 32768", name("NEW.DAT"), 1, 32768, failure::kIllegalFunctionCall},
      {"negative length", name("NEW.DAT"), 1, -1, failure::kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureOf([&] { files_.openRecordFile(c.name, c.fileNumber, c.recordLength); }),
              c.failure);
    // openForReading takes no record length, so the rows about lengths do not apply to it.
    if (c.failure != failure::kIllegalFunctionCall) {
      EXPECT_EQ(failureOf([&] { files_.openForReading(c.name, c.fileNumber); }), c.failure);
    }
  }
  // Nothing reached the host's files: no file created, none opened.
  EXPECT_THAT(dir_.entries(), ElementsAre("OPEN.DAT"));
  EXPECT_EQ(host_.callsOf(HostCall::kOpen).size(), 1u);
  EXPECT_FALSE(files_.isOpen(1));

  // The ends of both ranges are accepted: number 255 with length 32767, number 1 with length 1.
  files_.openRecordFile(name("EDGE.DAT"), 255, 32767);
  files_.openRecordFile(name("TINY.DAT"), 1, 1);
  EXPECT_TRUE(files_.isOpen(255));
}

TEST_F(RecordFilesTest, KeepsFilesOpenForReadingFromRecordsAndFields) {
  dir_.write("NOTES2.DAT", bytesCounting(600));
  files_.openForReading(name("NOTES2.DAT"), 1);
  StringVariable field;
  EXPECT_EQ(files_.fileLength(1), 600);
  EXPECT_EQ(failureOf([&] { files_.getRecord(1, 1); }), failure::kBadFileMode);
  EXPECT_EQ(failureOf([&] { files_.putRecord(1, 1); }), failure::kBadFileMode);
  EXPECT_EQ(failureOf([&] { files_.bindFields(1, {{1, &field}}); }), failure::kBadFileMode);
  EXPECT_THAT(host_.callsOf(HostCall::kRead), IsEmpty());
  EXPECT_EQ(host_.callsOf(HostCall::kOpen)[0].access, FileAccess::kReadOnly);
}

TEST_F(RecordFilesTest, OpensRelativeNamesInTheWorkingDirectory) {
  dir_.makeDirectory("Paf");
  dir_.write("Paf/NOTES2.DAT", "12345");
  host_.setWorkingDirectory(dir_.path().string());
  files_.openForReading("Paf\\NOTES2.DAT", 1);
  files_.openForReading("c:paf/./notes2.dat", 2);
  // ".." takes the last component of the scratch directory and the name puts it back, so this
  // reaches the same file.
  files_.openForReading("..\\" + dir_.path().filename().string() + "\\PAF\\NOTES2.DAT", 3);
  for (int fileNumber : {1, 2, 3})
    EXPECT_EQ(files_.fileLength(fileNumber), 5);
}

TEST_F(RecordFilesTest, FindsNamesIgnoringTheCaseOfTheirLetters) {
  dir_.makeDirectory("x/Paf");
  dir_.write("x/Paf/notes2.dat", "notes");
  std::string upper = name("X\\PAF\\NOTES2.DAT");
  // The scratch directory's own path is raised too, so the lookup has to ignore case all along the
  // path. Bytes other than a to z stay as they are.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });

  files_.openRecordFile(upper, 1, 5);
  StringVariable text;
  files_.bindFields(1, {{5, &text}});
  files_.getRecord(1, 1);
  EXPECT_EQ(text.view(), "notes");
  EXPECT_THAT(dir_.entries(), ElementsAre("x"));
  // The host is given the spelling found on disk, not the one asked for.
  EXPECT_EQ(host_.callsOf(HostCall::kOpen)[0].hostName, dir_.hostName("x/Paf/notes2.dat"));
}

TEST_F(RecordFilesTest, ClosesListedNumbersAndPassesOverOthers) {
  for (int fileNumber : {1, 2, 3}) {
    files_.openRecordFile(name("F" + std::to_string(fileNumber)), fileNumber, 10);
  }
  // 7 is not open, 0 and 300 are out of range; these are passed over without a failure.
  files_.closeFile({2, 7, 0, 300});
  EXPECT_TRUE(files_.isOpen(1));
  EXPECT_FALSE(files_.isOpen(2));
  EXPECT_TRUE(files_.isOpen(3));
  files_.closeFile({2});
  files_.closeAll();
  EXPECT_FALSE(files_.isOpen(1));
  EXPECT_FALSE(files_.isOpen(3));
  // One close for each file opened: the second request for number 2 reached no handle.
  EXPECT_EQ(host_.callsOf(HostCall::kClose).size(), 3u);
  files_.openRecordFile(name("F1"), 1, 10);  // the numbers are free again
}

TEST_F(RecordFilesTest, ClosesWhatIsStillOpenWhenItGoes) {
  {
    RecordFiles files(host_);
    files.openRecordFile(name("A.DAT"), 1, 10);
    files.openForReading(name("A.DAT"), 2);
  }
  // Two numbers on one file hold two handles, and the destructor closes both.
  EXPECT_EQ(host_.callsOf(HostCall::kClose).size(), 2u);
}

}  // namespace
}  // namespace morvanel::testing
