#include "app/diagnostics/chain_join_line.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvanel {
namespace {

char* putWords(char* at, std::string_view words) {
  return std::copy(words.begin(), words.end(), at);
}

// The decimal digits of a RIN or a record number, which the line's room always has space for.
char* putNumber(char* at, std::uint32_t value) {
  constexpr std::size_t kMostDigits = 10;
  return std::to_chars(at, at + kMostDigits, value).ptr;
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
