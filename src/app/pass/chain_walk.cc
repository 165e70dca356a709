/*
 * Decides, record by record, how a notes chain is followed and where its text is to be cleared;
 * the caller reads the record and acts on the decision.
 */
#include "app/pass/chain_walk.h"

#include <memory>

#include "paf/record_layouts.h"

namespace morvanel {

bool VisitedRecords::insert(std::int16_t index) {
  if (many_ != nullptr) {
    if (many_->test(index)) return false;
    many_->set(index);
    return true;
  }
  for (int i = 0; i < count_; ++i) {
    if (few_[i] == index) return false;
  }
  if (count_ < kFew) {
    few_[count_++] = index;
    return true;
  }
  // The ninth different index moves the eight kept in place into the bitset, which serves alone
  // from then on.
  many_ = std::make_unique<std::bitset<32768>>();
  for (std::int16_t seen : few_)
    many_->set(seen);
  many_->set(index);
  return true;
}

ChainWalk::Decision ChainWalk::take(bool whole, std::string_view text, std::int16_t nextLink) {
  if (!whole) return Decision::kPastTheEnd;
  if (!visited_.insert(index_)) return Decision::kVisited;
  // With a three-byte terminator and two NUL bytes carried over, one leading NUL here completes
  // it.
  const int needed = static_cast<int>(NotesRecord::kTerminator.size()) - previousTrailingNuls_;
  if (previousTrailingNuls_ > 0 && leadingNulCount(text) >= needed) {
    clearFrom_ = 0;
    return Decision::kSplitTerminator;
  }
  const int position = terminatorPosition(text);
  if (position > 0) {
    // The position counts from 1, with 0 for none: 5 gives clearFrom_ 4.
    clearFrom_ = position - 1;
    return Decision::kTerminator;
  }
  if (nextLink == 0) return Decision::kZeroLink;
  index_ = nextLink;
  // A text without a terminator ends in at most two NUL bytes.
  previousTrailingNuls_ = trailingNulCount(text);
  return Decision::kFollowLink;
}

}  // namespace morvanel
