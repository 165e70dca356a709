/*
 * Runs the program over small databases and compares the notes file, the RIN on screen row 6 and
 * the exit code with what the repair rules give. A test fills `database`, calls repair(), then
 * sets notesAfter() against originalNotes. A notes record is 256 bytes, a 2-byte link and 254 of
 * text; an individual record is 92, its notes pointer in the last two. Pointers and links count
 * from 0, so a value of 1 names notes record 2, and 0 means none; setNotes and noteTextOf count
 * records from 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/repair_run.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

// The terminator of a note. The `s` keeps the NUL bytes; a plain literal would convert to an empty
// string.
const std::string kNul3 = "\0\0\0"s;

class RepairPass : public RepairRun {};

TEST_F(RepairPass, ClearsTheTextAfterTheTerminatorAndShowsTheRin) {
  database.addIndividual(0);  // RIN 1: no notes
  database.addIndividual(1);  // RIN 2: notes from record 2 (index 1)
  database.addIndividual(0);  // RIN 3: no notes; the RIN field keeps showing 2
  database.setNotes(1, 0, "record 1 belongs to no one here");
  database.setNotes(2, 0x4142, "Born in Leeds." + kNul3 + "stray", 'q');

  ASSERT_EQ(repair(), ExitCode::kDone);

  // 14 characters of note and 240 NUL bytes fill the 254 of the text, so neither the stray word
  // nor the 'q' padding is left.
  const std::string expected = "Born in Leeds." + std::string(240, '\0');
  EXPECT_EQ(noteTextOf(notesAfter(), 2), expected);
  EXPECT_EQ(notesAfter().substr(256, 2), "\x42\x41");  // its link bytes as read
  EXPECT_EQ(noteTextOf(notesAfter(), 1), noteTextOf(originalNotes, 1));
  EXPECT_EQ(row(4), std::string(31, ' ') + "**** STANDBY ****");
  EXPECT_EQ(row(6), progressRow("2"));
  EXPECT_EQ(row(8), std::string(31, ' ') + "**** ALL DONE ****");
  EXPECT_EQ(individualsAfter(), database.individuals());
}

// Each case is one individual (RIN 1) whose chain starts at notes record 2.
struct ChainCase {
  const char* name;
  std::vector<std::pair<std::uint16_t, std::string>> records;  // records 2, 3, ...: link, text
  std::vector<std::string> expectedTexts;                      // records 2, 3, ... afterwards
  // True when a record was written, even if its bytes came out the same, as for a note that was
  // already clean.
  bool rinShown;
};

// Pads or cuts to the 254 bytes of a record's text. The default padding is not NUL, so it can't
// form a terminator by itself.
std::string text(std::string_view bytes, char padding = 'x') {
  std::string result(bytes);
  result.resize(254, padding);
  return result;
}

// RepairRun already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class Chains : public RepairRun, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chains, RepairOnlyTheRecordThatEndsTheNote) {
  const ChainCase& c = GetParam();
  database.addIndividual(1);
  // Record 1 is in no chain; its terminator would have it written by a walk that went on into
  // it after a zero link.
  database.setNotes(1, 0, "unused record" + kNul3 + "stray");
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    database.setNotes(static_cast<int>(i) + 2, c.records[i].first, c.records[i].second);
  }
  ASSERT_EQ(repair(), ExitCode::kDone);
  const std::string after = notesAfter();
  ASSERT_EQ(after.size(), originalNotes.size());
  EXPECT_EQ(after.substr(0, 256), originalNotes.substr(0, 256));
  for (std::size_t i = 0; i < c.expectedTexts.size(); ++i) {
    SCOPED_TRACE(i + 2);
    EXPECT_EQ(noteTextOf(after, static_cast<int>(i) + 2), c.expectedTexts[i]);
    // Record i + 2 starts at byte (i + 1) * 256, and its first two bytes are the link, which a
    // repair must write back as read.
    EXPECT_EQ(after.substr((i + 1) * 256, 2), originalNotes.substr((i + 1) * 256, 2));
  }
  EXPECT_EQ(row(6), progressRow(c.rinShown ? "1" : ""));
}

const std::string kClean = text("A note." + std::string(247, '\0'));

// A link of 2 in record 2 leads to record 3, a link of 1 back to record 2, and 40 to record 41,
// past the end. Position names count from 1: position 252 is offset 251, the last where three NUL
// bytes fit in 254. In the split cases one or two NULs end record 2 and the rest begin record 3;
// record 3 is then cleared whole and record 2 keeps its own. The last case links to itself and
// would look split, but a visited record is left alone.
INSTANTIATE_TEST_SUITE_P(
    RepairPass, Chains,
    ::testing::Values(
        ChainCase{
            "TerminatorAtPositionOne", {{0, text(kNul3 + "junk")}}, {std::string(254, '\0')}, true},
        ChainCase{"TerminatorAtPosition252",
                  {{0, std::string(251, 'n') + kNul3}},
                  {std::string(251, 'n') + kNul3},
                  true},
        ChainCase{"AlreadyCleanIsWrittenAndShown", {{0, kClean}}, {kClean}, true},
        ChainCase{"LongNulRunCountsFromItsStart",
                  {{0, text("ab\0\0\0\0\0cd"s)}},
                  {text("ab", '\0')},
                  true},
        ChainCase{"TwoRecordChainWritesOnlyTheSecond",
                  {{2, text("first part")}, {0, text("end." + kNul3 + "junk")}},
                  {text("first part"), text("end.", '\0')},
                  true},
        ChainCase{"RecordPastTheEndEndsTheWalk",
                  {{40, text("no end here")}},
                  {text("no end here")},
                  false},
        ChainCase{"LoopingChainEndsTheWalk",
                  {{2, text("one")}, {1, text("two")}},
                  {text("one"), text("two")},
                  false},
        ChainCase{
            "ZeroLinkWithoutTerminatorEndsTheWalk", {{0, text("open")}}, {text("open")}, false},
        ChainCase{"SplitTerminatorOneAndTwo",
                  {{2, std::string(253, 'a') + "\0"s}, {0, text("\0\0stray"s)}},
                  {std::string(253, 'a') + "\0"s, std::string(254, '\0')},
                  true},
        ChainCase{"SplitTerminatorTwoAndOne",
                  {{2, std::string(252, 'a') + "\0\0"s}, {0, text("\0stray"s)}},
                  {std::string(252, 'a') + "\0\0"s, std::string(254, '\0')},
                  true},
        ChainCase{"NoSplitWhenTheNextRecordDoesNotBeginWithNul",
                  {{2, std::string(253, 'a') + "\0"s}, {0, text("b\0\0rest"s + kNul3 + "junk")}},
                  {std::string(253, 'a') + "\0"s, text("b\0\0rest"s, '\0')},
                  true},
        ChainCase{"VisitedRecordIsNotWipedBySplitTerminator",
                  {{1, "\0\0"s + std::string(251, 'a') + "\0"s}},
                  {"\0\0"s + std::string(251, 'a') + "\0"s},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepairPass, PartialRecordAtTheEndEndsTheWalkAndKeepsTheLength) {
  database.addIndividual(1);
  database.setNotes(1, 0, "unused");
  // These 14 bytes include a terminator, yet the record is not whole. Clearing it and writing it
  // back would grow the file from 270 bytes to 512.
  database.notes() += "partial" + kNul3 + "tail";  // record 2 lies partly past the end
  ASSERT_EQ(repair(), ExitCode::kDone);
  EXPECT_EQ(notesAfter(), originalNotes);
  EXPECT_EQ(row(6), progressRow());
}

TEST_F(RepairPass, IndividualRecordOneIsNeverRead) {
  database.individuals()[90] = 2;  // record 1's pointer: notes from record 3
  database.individuals()[91] = 0;
  database.addIndividual(0);
  database.setNotes(1, 0, "unused");
  database.setNotes(3, 0, "no one's" + kNul3 + "stray");
  ASSERT_EQ(repair(), ExitCode::kDone);
  EXPECT_EQ(notesAfter(), originalNotes);
  EXPECT_EQ(row(6), progressRow());
}

TEST_F(RepairPass, IndividualsFileOfAThousandBytesHoldsRinsOneToNine) {
  database.setNotes(1, 0, "unused");
  database.setNotes(2, 0, "note" + kNul3 + "junk");
  for (int i = 0; i < 9; ++i)
    database.addIndividual(1);
  // 920 bytes are ten whole records, the first of them without a RIN. The 80 bytes added make 1000
  // / 92 about 10.9, and the tail must not be rounded up into a RIN 10.
  database.individuals() +=
      std::string(1000 - database.individuals().size() - 2, 'p') + "\x01\x00"s;
  ASSERT_EQ(database.individuals().size(), 1000u);
  ASSERT_EQ(repair(), ExitCode::kDone);
  EXPECT_EQ(row(6), progressRow("9"));
  EXPECT_EQ(noteTextOf(notesAfter(), 2), text("note", '\0'));
}

TEST_F(RepairPass, NoIndividualAtAllGoesStraightToTheEnd) {
  // One byte short of two records (184), so the only whole record is the first, which is never
  // walked.
  database.individuals().resize(183, 'r');
  database.setNotes(1, 0, "x");
  ASSERT_EQ(repair(), ExitCode::kDone);
  EXPECT_EQ(row(6), progressRow());
  EXPECT_EQ(row(8), std::string(31, ' ') + "**** ALL DONE ****");
}

TEST_F(RepairPass, LongerRinOverwritesTheShorterOne) {
  database.setNotes(1, 0, "unused");
  database.setNotes(2, 0, "n" + kNul3);
  // All ten share record 2. It is clean after the first repair but is still written each time, so
  // the RIN shown goes on from 9 to 10.
  for (int i = 0; i < 10; ++i)
    database.addIndividual(1);
  ASSERT_EQ(repair(), ExitCode::kDone);
  EXPECT_EQ(row(6), progressRow("10"));
}

// Each case is two individuals: RIN 1 with a note in record 2, then RIN 2, whose walk comes on a
// record number of 0 or below.
struct BadRecordCase {
  const char* name;
  // Taken as a signed 16-bit number. Only a value of 2 reaches record 3 and its link.
  std::uint16_t secondPointer;
  std::uint16_t linkOfRecord3;  // record 3 holds no terminator
};

class BadRecordNumbers : public RepairRun, public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(BadRecordNumbers, EndThroughNoResumeKeepingEarlierRepairs) {
  const BadRecordCase& c = GetParam();
  database.setNotes(1, 0, "unused" + kNul3 + "stray");
  database.setNotes(2, 0, "kept" + kNul3 + "junk");
  database.setNotes(3, c.linkOfRecord3, "no end here");
  database.addIndividual(1);
  database.addIndividual(c.secondPointer);
  ASSERT_EQ(repair(), ExitCode::kFatal);
  std::string expected = originalNotes;
  // Record 2 starts at byte 256; past its 2 link bytes and the 4 of "kept", 250 bytes of text
  // remain to be cleared.
  expected.replace(256 + 2 + 4, 250, 250, '\0');
  EXPECT_EQ(notesAfter(), expected);
  EXPECT_EQ(row(6), progressRow("1"));
  // rfind from position 0 can match only at the start of the row, so this tests the beginning and
  // leaves the address open.
  EXPECT_EQ(row(8).rfind("No RESUME in line 400 of module MORVANEL at address ", 0), 0u) << row(8);
  EXPECT_EQ(row(8).find("Bad record number"), std::string::npos);
  EXPECT_EQ(row(8).find("174"), std::string::npos);
}

// The record number is the signed value plus one: 0x8000 is -32768 and gives record -32767, while
// 0xffff is -1 and gives record 0.
INSTANTIATE_TEST_SUITE_P(RepairPass, BadRecordNumbers,
                         ::testing::Values(BadRecordCase{"NegativePointer", 0x8000, 0},
                                           BadRecordCase{"NegativeLink", 2, 0x8000},
                                           BadRecordCase{"LinkToRecordZero", 2, 0xffff}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case is a few individuals walked one after the other; what the NUL bytes at the end of
// one walk's last text began must not reach the next walk.
struct SharedRecordsCase {
  const char* name;
  std::vector<std::uint16_t> pointers;                         // RIN 1, 2, ...
  std::vector<std::pair<std::uint16_t, std::string>> records;  // records 2, 3, ...: link, text
  std::vector<std::string> expectedTexts;                      // records 2, 3, ... afterwards
  std::string lastRin;
};

class SplitStateOfOneWalk : public RepairRun,
                            public ::testing::WithParamInterface<SharedRecordsCase> {};

TEST_P(SplitStateOfOneWalk, NeverReachesTheNextIndividual) {
  const SharedRecordsCase& c = GetParam();
  database.setNotes(1, 0, "unused" + kNul3 + "stray");
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    database.setNotes(static_cast<int>(i) + 2, c.records[i].first, c.records[i].second);
  }
  for (std::uint16_t pointer : c.pointers)
    database.addIndividual(pointer);
  ASSERT_EQ(repair(), ExitCode::kDone);
  const std::string after = notesAfter();
  ASSERT_EQ(after.size(), originalNotes.size());
  EXPECT_EQ(after.substr(0, 256), originalNotes.substr(0, 256));
  for (std::size_t i = 0; i < c.expectedTexts.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 2));
    EXPECT_EQ(noteTextOf(after, static_cast<int>(i) + 2), c.expectedTexts[i]);
  }
  EXPECT_EQ(row(6), progressRow(c.lastRin));
}

// Texts that begin with two NUL bytes, hold no terminator and end in one NUL byte.
const std::string kOpenFirst = "\0\0abc"s + std::string(248, 'a') + "\0"s;
// 2 + 3 + 248 + 1 bytes make 254. The letters differ from those of kOpenFirst, so the two records
// can't be taken for each other.
const std::string kOpenSecond = "\0\0def"s + std::string(248, 'd') + "\0"s;
const std::string kSharedEnd = text("end" + kNul3 + "junk");

// In the first case RIN 1 walks records 2 and 4, then RIN 2 starts at record 3. Were the one NUL
// that ends record 2 still counted, the two that begin record 3 would complete a terminator and
// record 3 would be wiped. The second case swaps the chains; in the third, RIN 2's note begins
// with two NULs and must be cleared only from its real terminator.
INSTANTIATE_TEST_SUITE_P(RepairPass, SplitStateOfOneWalk,
                         ::testing::Values(
                             // Both chains lead into record 4, which ends both notes.
                             SharedRecordsCase{"SharedEndFirstChainFirst",
                                               {1, 2},
                                               {{3, kOpenFirst}, {3, kOpenSecond}, {0, kSharedEnd}},
                                               {kOpenFirst, kOpenSecond, text("end", '\0')},
                                               "2"},
                             SharedRecordsCase{"SharedEndSecondChainFirst",
                                               {2, 1},
                                               {{3, kOpenFirst}, {3, kOpenSecond}, {0, kSharedEnd}},
                                               {kOpenFirst, kOpenSecond, text("end", '\0')},
                                               "2"},
                             SharedRecordsCase{"NoteBeginningWithNulsAfterAChainEndingInOne",
                                               {1, 3},
                                               {{2, std::string(253, 'a') + "\0"s},
                                                {0, text("b" + kNul3 + "junk")},
                                                {0, text("\0\0abc"s + kNul3 + "junk")}},
                                               {std::string(253, 'a') + "\0"s, text("b", '\0'),
                                                text("\0\0abc"s, '\0')},
                                               "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 262,144 whole individual records and 91 bytes of a partial one: the single-precision count of
// records rounds up to 262,145, onto the partial record.
TEST_F(RepairPass, PartialLastIndividualIsNeverReadWhereTheCountRoundsUp) {
  constexpr std::size_t kWholeRecords = 262144;
  constexpr std::size_t kLength = kWholeRecords * 92 + 91;
  // From 2^18 to 2^19 floats lie 1/32 apart, so the quotient of about 262144.989 becomes 262145.
  static_assert(static_cast<float>(static_cast<double>(kLength) / 92) == kWholeRecords + 1);
  database.setNotes(1, 0, "unused");
  database.setNotes(2, 0, "partial's" + kNul3 + "stray");
  database.setNotes(3, 0, "last's" + kNul3 + "stray");
  database.writeTo(directory.path());
  const std::filesystem::path individuals = directory.path() / "INDIV2.DAT";
  std::filesystem::resize_file(individuals, kLength);  // sparse: every pointer 0
  {
    // Opening for reading as well keeps the contents, where writing alone would truncate them. The
    // block closes the stream, so both bytes are in the file before the program opens it.
    std::fstream file(individuals, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((kWholeRecords - 1) * 92 + 90);
    file.put('\x02');  // the last whole record: notes from record 3
    file.seekp(kWholeRecords * 92 + 90);
    file.put('\x01');  // the partial record's pointer byte: notes from record 2
    ASSERT_TRUE(file.good());
  }
  const std::string original = readFile(directory.path() / "NOTES2.DAT");
  // Started with run(), as the individuals file on disk is no longer the one `database` holds.
  ASSERT_EQ(run("x" + directory.path().string() + "\r"), ExitCode::kDone);
  const std::string after = notesAfter();
  // The first 512 bytes are records 1 and 2; record 2 would have been cleared had the partial
  // individual been read.
  EXPECT_EQ(after.substr(0, 512), original.substr(0, 512));
  EXPECT_EQ(noteTextOf(after, 3), text("last's", '\0'));
  EXPECT_EQ(row(6), progressRow(std::to_string(kWholeRecords - 1)));
  EXPECT_EQ(std::filesystem::file_size(individuals), kLength);
}

TEST_F(RepairPass, MissingIndividualsFileIsReportedAndNotCreated) {
  database.setNotes(1, 0, "x");
  // Only the notes file is written, so the individuals file is the one missing; the report is the
  // same and names NOTES2.DAT here too.
  writeFile(directory.path() / "NOTES2.DAT", database.notes());
  ASSERT_EQ(run("x" + directory.path().string() + "\rq"), ExitCode::kDone);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "INDIV2.DAT"));
  EXPECT_EQ(row(3), "NOTES2.DAT not found in " + directory.path().string() + "\\");
  EXPECT_EQ(row(5), "Press <R>enter or <Q>uit");
}

}  // namespace
}  // namespace morvanel::testing
