#include "app/diagnostics/chain_join_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvanel {
namespace {

// "00" to "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* putWords(char* at, std::string_view words) {
  return std::copy(words.begin(), words.end(), at);
}

// The decimal digits of a RIN or a record number. Made from the last pair to the first in a
// buffer of their own, then copied whole, which the line's room allows: the bytes after them are
// written over by the rest of the line.
char* putNumber(char* at, std::uint32_t value) {
  constexpr std::size_t kMostDigits = 10;
  std::array<char, 2 * kMostDigits> digits;
  std::size_t first = kMostDigits;
  for (; value >= 100; value /= 100) {
    const std::uint32_t pair = value % 100 * 2;
    digits[--first] = kDigitPairs[pair + 1];
    digits[--first] = kDigitPairs[pair];
  }
  if (value >= 10) {
    digits[--first] = kDigitPairs[value * 2 + 1];
    digits[--first] = kDigitPairs[value * 2];
  } else {
    digits[--first] = static_cast<char>('0' + value);
  }
  std::copy_n(digits.begin() + static_cast<std::ptrdiff_t>(first), kMostDigits, at);
  return at + (kMostDigits - first);
}

}  // namespace

char* putChainJoinLine(char* at, const ChainJoin& join) {
  at = putWords(at, "morvanel: RIN ");
  at = putNumber(at, static_cast<std::uint32_t>(join.rin));
  at = putWords(at, ": notes chain joins RIN ");
  at = putNumber(at, static_cast<std::uint32_t>(join.joinedRin));
  at = putWords(at, "'s at notes record ");
  at = putNumber(at, join.recordNumber);
  *at++ = '\n';
  return at;
}

}  // namespace morvanel
