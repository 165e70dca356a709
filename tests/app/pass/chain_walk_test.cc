#include "app/pass/chain_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace morvanel::testing {
namespace {

using namespace std::string_literals;
using Decision = ChainWalk::Decision;

struct ReadRecord {
  std::string text;
  std::int16_t nextLink = 0;
  bool whole = true;
};

// Each case is a walk from the pointer over the records it reads, by index.
struct WalkCase {
  const char* name;
  std::int16_t notesPointer;
  std::map<std::int16_t, ReadRecord> records;
  std::vector<Decision> decisions;
  int clearFrom = -1;             // after a decision to repair
  std::int32_t lastRecordNumber;  // the walk's record number once it ends
  int noteEnd = -1;               // after a decision to repair
};

std::string text(std::string_view bytes, char padding = 'x') {
  std::string result(bytes);
  result.resize(254, padding);
  return result;
}

// A text without a terminator ending in `nuls` NUL bytes, beginning with `start`.
std::string endingInNuls(int nuls, std::string_view start = "") {
  std::string result = text(start, 'a');
  std::fill(result.end() - nuls, result.end(), '\0');
  return result;
}

// A chain of `length` records from index 1 whose last record links back to index `loopTo`.
std::map<std::int16_t, ReadRecord> loopingChain(int length, std::int16_t loopTo) {
  std::map<std::int16_t, ReadRecord> records;
  for (int index = 1; index <= length; ++index) {
    const auto next = static_cast<std::int16_t>(index == length ? loopTo : index + 1);
    records[static_cast<std::int16_t>(index)] = {text("r" + std::to_string(index)), next};
  }
  return records;
}

std::vector<Decision> follows(int count, Decision last) {
  std::vector<Decision> decisions(count, Decision::kFollowLink);
  decisions.push_back(last);
  return decisions;
}

// Reads records as the pass does, until a decision ends the walk or the record number is one the
// read refuses.
struct WalkResult {
  std::vector<Decision> decisions;
  ChainWalk walk;
  std::string lastText;  // of the record taken last
};

WalkResult walkOver(const WalkCase& c) {
  WalkResult result{{}, ChainWalk(c.notesPointer), {}};
  while (result.walk.recordNumber() > 0 && result.decisions.size() < 100) {
    const ReadRecord& record =
        c.records.at(static_cast<std::int16_t>(result.walk.recordNumber() - 1));
    const Decision decision = result.walk.take(record.whole, record.text, record.nextLink);
    result.decisions.push_back(decision);
    result.lastText = record.text;
    if (decision != Decision::kFollowLink) break;
  }
  return result;
}

class Walks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walks, DecideFromTheRecordsRead) {
  const WalkCase& c = GetParam();
  const WalkResult result = walkOver(c);
  EXPECT_EQ(result.decisions, c.decisions);
  EXPECT_EQ(result.walk.recordNumber(), c.lastRecordNumber);
  if (c.clearFrom >= 0) {
    EXPECT_EQ(result.walk.clearFrom(), c.clearFrom);
    EXPECT_EQ(result.walk.noteEnd(result.lastText), c.noteEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ChainWalk, Walks,
    ::testing::Values(
        WalkCase{"TerminatorClearsFromItsFirstByte",
                 1,
                 {{1, {text("ab\0\0\0\0cd"s)}}},
                 {Decision::kTerminator},
                 2,
                 2,
                 5},
        WalkCase{"TerminatorAtTheStart",
                 5,
                 {{5, {text("\0\0\0ab"s)}}},
                 {Decision::kTerminator},
                 0,
                 6,
                 3},
        // A whole terminator: the note ends after its three NULs, more NULs after them or not.
        WalkCase{"TerminatorAtTheStartBeforeMoreNuls",
                 1,
                 {{1, {text("\0\0\0\0\0ab"s)}}},
                 {Decision::kTerminator},
                 0,
                 2,
                 3},
        WalkCase{"TerminatorAtTheLastPlace",
                 1,
                 {{1, {std::string(251, 'n') + "\0\0\0"s}}},
                 {Decision::kTerminator},
                 251,
                 2,
                 254},
        WalkCase{"LinkFollowedToTheTerminator",
                 1,
                 {{1, {text("first"), 7}}, {7, {text("s\0\0\0junk"s)}}},
                 {Decision::kFollowLink, Decision::kTerminator},
                 1,
                 8,
                 4},
        WalkCase{"PartialRecordEndsTheWalkBeforeItsTerminatorCounts",
                 1,
                 {{1, {text("\0\0\0"s), 0, false}}},
                 {Decision::kPastTheEnd},
                 -1,
                 2},
        WalkCase{"ZeroLinkEndsTheWalk", 1, {{1, {text("open"), 0}}}, {Decision::kZeroLink}, -1, 2},
        WalkCase{"RecordLinkingToItselfIsVisited",
                 3,
                 {{3, {text("self"), 3}}},
                 {Decision::kFollowLink, Decision::kVisited},
                 -1,
                 4},
        WalkCase{"VisitedComesBeforeTheSplitTerminator",
                 1,
                 {{1, {"\0\0"s + endingInNuls(1).substr(2), 1}}},
                 {Decision::kFollowLink, Decision::kVisited},
                 -1,
                 2},
        WalkCase{"SplitOneAndTwo",
                 1,
                 {{1, {endingInNuls(1), 2}}, {2, {text("\0\0stray\0\0\0"s)}}},
                 {Decision::kFollowLink, Decision::kSplitTerminator},
                 0,
                 3,
                 2},
        WalkCase{"SplitTwoAndOne",
                 1,
                 {{1, {endingInNuls(2), 2}}, {2, {text("\0stray"s)}}},
                 {Decision::kFollowLink, Decision::kSplitTerminator},
                 0,
                 3,
                 1},
        // The note ends after all the record's leading NULs, not after the terminator's third.
        WalkCase{"SplitWithMoreLeadingNulsThanItNeeds",
                 1,
                 {{1, {endingInNuls(2), 2}}, {2, {text("\0\0\0\0stray"s)}}},
                 {Decision::kFollowLink, Decision::kSplitTerminator},
                 0,
                 3,
                 4},
        WalkCase{"OneNulAfterOneIsNoSplit",
                 1,
                 {{1, {endingInNuls(1), 2}}, {2, {text("\0b\0\0\0rest"s)}}},
                 {Decision::kFollowLink, Decision::kTerminator},
                 2,
                 3,
                 5},
        WalkCase{"NoSplitAfterATextEndingInNoNul",
                 1,
                 {{1, {endingInNuls(0), 2}}, {2, {text("\0\0b\0\0\0"s)}}},
                 {Decision::kFollowLink, Decision::kTerminator},
                 3,
                 3,
                 6},
        WalkCase{"TheNulsCountedAreThoseOfTheRecordJustRead",
                 1,
                 {{1, {endingInNuls(2), 2}}, {2, {endingInNuls(0), 3}}, {3, {text("\0\0open"s), 0}}},
                 {Decision::kFollowLink, Decision::kFollowLink, Decision::kZeroLink},
                 -1,
                 4},
        WalkCase{"NegativeLinkGivesARecordNumberTheReadRefuses",
                 1,
                 {{1, {text("on"), -32768}}},
                 {Decision::kFollowLink},
                 -1,
                 -32767},
        WalkCase{"LinkOfAllOnesGivesRecordZero",
                 1,
                 {{1, {text("on"), -1}}},
                 {Decision::kFollowLink},
                 -1,
                 0},
        WalkCase{"LongLoopBackIntoTheFirstRecords",
                 1,
                 loopingChain(12, 3),
                 follows(12, Decision::kVisited),
                 -1,
                 4},
        WalkCase{"LongLoopBackIntoTheLaterRecords",
                 1,
                 loopingChain(12, 10),
                 follows(12, Decision::kVisited),
                 -1,
                 11},
        WalkCase{"LongChainWithoutLoopReachesItsEnd",
                 1,
                 [] {
                   auto records = loopingChain(40, 0);
                   records[40].text = text("end\0\0\0"s);
                   return records;
                 }(),
                 follows(39, Decision::kTerminator),
                 3,
                 41,
                 6}),
    [](const auto& info) { return std::string(info.param.name); });

// A loop back to a record that begins with two NUL bytes, from a last record that ends in one,
// looks like an end split over the two: only the walk's memory of the records it has read tells
// it apart. The first few records are kept in place and the rest in a set, so the loops that
// matter are those into the records around the change to the set and those of chains just
// long enough to make the change.
TEST(ChainWalkLoops, ALoopIntoARecordBeginningWithTwoNulsIsNoSplitEnd) {
  for (const int length : {8, 9, 10, 12, 17}) {
    for (const int loopTo : {1, 7, 8, 9, 10, 12}) {
      if (loopTo > length) continue;
      SCOPED_TRACE("a chain of " + std::to_string(length) + " records looping back to record " +
                   std::to_string(loopTo));
      WalkCase c{"", 1, loopingChain(length, static_cast<std::int16_t>(loopTo)), {}, -1, 0};
      c.records[static_cast<std::int16_t>(length)].text = endingInNuls(1);
      c.records[static_cast<std::int16_t>(loopTo)].text = "\0\0"s + text("looped").substr(2);
      if (loopTo == length) c.records[static_cast<std::int16_t>(loopTo)].text.back() = '\0';
      const WalkResult result = walkOver(c);
      EXPECT_EQ(result.decisions, follows(length, Decision::kVisited));
      EXPECT_EQ(result.walk.recordNumber(), loopTo + 1);
    }
  }
}

}  // namespace
}  // namespace morvanel::testing
