// The key decoder on any bytes from the terminal, arriving in any chunks at any times. Every key
// it gives is a key string (one byte other than 0, or 0 and a code); it never gives more keys
// than it was fed bytes; nothing stays unsettled once the wait has passed; and how the bytes
// were cut into reads makes no difference as long as no wait passes between them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "platform/key_decoder.h"

namespace morvanel::fuzzing {
namespace {

using Clock = KeyDecoder::Clock;

// The input as reads: each starts with a byte whose low 5 bits give the read's length and whose
// high 3 bits how long the terminal was silent before it, in steps of a third of the wait.
struct Read {
  std::string bytes;
  Clock::duration silence;
};

std::vector<Read> readsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<Read> reads;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t header = data[at++];
    const std::size_t length = std::min<std::size_t>(header & 0x1F, size - at);
    reads.push_back({std::string(reinterpret_cast<const char*>(data + at), length),
                     (header >> 5) * KeyDecoder::kEscapeWait / 3});
    at += length;
  }
  return reads;
}

void takeAll(KeyDecoder& decoder, std::vector<std::string>& keys) {
  while (decoder.hasKey())
    keys.push_back(decoder.takeKey());
  check(decoder.takeKey().empty(), "a decoder without keys gives the empty string");
}

void checkKeyString(const std::string& key) {
  if (key.size() == 1) {
    check(key[0] != '\0', "a one-byte key string is never the byte 0");
  } else {
    check(key.size() == 2 && key[0] == '\0', "a key string is one byte, or 0 and a code");
  }
}

// Decodes the reads at their times; the clock finally runs on past the wait.
std::vector<std::string> decodeTimed(const std::vector<Read>& reads, std::size_t& fed) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  Clock::time_point now{};
  fed = 0;
  for (const Read& read : reads) {
    now += read.silence;
    decoder.advanceTo(now);
    if (const auto due = decoder.deadline())
      check(*due > now, "a passed deadline was left unsettled");
    decoder.feed(read.bytes, now);
    fed += read.bytes.size();
    takeAll(decoder, keys);
  }
  now += KeyDecoder::kEscapeWait;
  decoder.advanceTo(now);
  check(!decoder.deadline(), "a sequence stays unsettled after the wait");
  takeAll(decoder, keys);
  return keys;
}

std::vector<std::string> decodeAtOnce(const std::string& bytes, std::size_t cut) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  const Clock::time_point now{};
  if (cut == 0) {
    decoder.feed(bytes, now);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += cut)
      decoder.feed(std::string_view(bytes).substr(at, cut), now);
  }
  decoder.advanceTo(now + KeyDecoder::kEscapeWait);
  takeAll(decoder, keys);
  return keys;
}

}  // namespace
}  // namespace morvanel::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvanel::fuzzing;
  const std::vector<Read> reads = readsOf(data, size);
  std::size_t fed = 0;
  const std::vector<std::string> timed = decodeTimed(reads, fed);
  for (const std::string& key : timed)
    checkKeyString(key);
  check(timed.size() <= fed, "more keys than bytes");

  std::string all;
  for (const Read& read : reads)
    all += read.bytes;
  const std::vector<std::string> whole = decodeAtOnce(all, 0);
  check(decodeAtOnce(all, 1) == whole, "bytes read one by one decode differently");
  check(decodeAtOnce(all, 3) == whole, "bytes read three at a time decode differently");
  return 0;
}
