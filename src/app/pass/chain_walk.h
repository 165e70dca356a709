#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string_view>

#include "paf/record_layouts.h"

namespace morvanel {

// The notes records one walk has read, by index. A chain seldom runs past a few records, so the
// first few are kept in place; a longer chain takes a set of every index a link can hold.
class VisitedRecords {
 public:
  // Adds the index; false when it was there already.
  bool insert(std::int16_t index);

 private:
  static constexpr int kFew = 8;
  std::array<std::int16_t, kFew> few_{};
  int count_ = 0;
  std::unique_ptr<std::bitset<32768>> many_;
};

// The walk of one individual's notes chain: which notes record to read next, and what to do with
// each record read. Each individual's walk is a value of its own, so nothing of one walk (the
// records it has read, the NUL bytes its previous text ended in) can reach the next, and its
// decisions depend on nothing but the records read.
//
// The walk stops, leaving the chain as it is, at a record not wholly in the file (writing it
// would lengthen the file), at a record it has read before (the chain loops), and after a record
// without a terminator whose next link is 0 (0 is never a chain's next record). A record number
// of 0 or below comes before all of these: the read refuses it and the run ends.
class ChainWalk {
 public:
  // What the walk makes of a record it has read, in the order it decides.
  enum class Decision {
    kPastTheEnd,       // the record is not wholly in the file: the walk ends, nothing written
    kVisited,          // read before in this walk: the walk ends, nothing written
    kSplitTerminator,  // the terminator began in the previous text: this text becomes NUL
    kTerminator,       // this text becomes NUL from its terminator on
    kZeroLink,         // no terminator, next link 0: the walk ends, nothing written
    kFollowLink,       // no terminator: the next record to read is the one the link gives
  };

  explicit ChainWalk(std::int16_t notesPointer) : index_(notesPointer) {}

  // The notes record to read next: the index + 1, 0 or below for a negative index.
  std::int32_t recordNumber() const { return std::int32_t{index_} + 1; }

  // Takes the record just read: whether all of it came from the file, its text and its link.
  Decision take(bool whole, std::string_view text, std::int16_t nextLink);

  // After kSplitTerminator or kTerminator: the text position, counted from 0, where the NUL
  // bytes begin.
  int clearFrom() const { return clearFrom_; }
  // After kSplitTerminator or kTerminator, given the text just taken: the text position after
  // the note's end (noteEndPosition), from which the bytes the repair removes are counted.
  int noteEnd(std::string_view text) const {
    return noteEndPosition(text, clearFrom_, endsSplitTerminator());
  }

 private:
  std::int16_t index_;
  VisitedRecords visited_;
  int previousTrailingNuls_ = 0;  // 0 to 2: the first part of a split terminator
  int clearFrom_ = 0;

  // Whether the note's end found was a split terminator's, told from what the walk keeps: a
  // split one clears the text whole, after a text that ended in NULs. A whole terminator at the
  // start of a text never follows such a text: its NULs would have completed a split one.
  bool endsSplitTerminator() const { return clearFrom_ == 0 && previousTrailingNuls_ > 0; }
};

}  // namespace morvanel
