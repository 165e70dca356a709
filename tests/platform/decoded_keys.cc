/*
 * Runs byte strings through a fresh KeyDecoder on made-up times, in one read or a byte at a time,
 * then moves its time on past the escape wait and collects the keys.
 */
#include "platform/decoded_keys.h"

#include "runtime/console/key_codes.h"

namespace morvanel::testing {
namespace {

using namespace std::chrono_literals;

const KeyDecoder::Clock::time_point kStart{};

}  // namespace

std::vector<std::string> drain(KeyDecoder& decoder) {
  std::vector<std::string> keys;
  while (decoder.hasKey())
    keys.push_back(decoder.takeKey());
  return keys;
}

std::string ext(int code) {
  return extendedKeyString(std::uint8_t(code));
}

std::vector<std::string> decodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, kStart);
  // Without this step a lone Esc would still be waiting and missing from the result.
  decoder.advanceTo(kStart + KeyDecoder::kEscapeWait);
  return drain(decoder);
}

std::vector<std::string> decodeBytewise(std::string_view bytes) {
  KeyDecoder decoder;
  for (const char c : bytes)
    decoder.feed(std::string_view(&c, 1), kStart + 1ms);
  decoder.advanceTo(kStart + 1ms + KeyDecoder::kEscapeWait);
  return drain(decoder);
}

}  // namespace morvanel::testing
