#include "platform/key_decoder.h"

#include "platform/key_sequences.h"
#include "runtime/console/key_codes.h"

namespace morvanel {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;
constexpr std::uint8_t kBackspace = 8;
// Ctrl-2 (Ctrl-@), which the terminal sends as the byte 0.
constexpr std::uint8_t kCtrl2 = 3;

bool isParameterByte(std::uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediateByte(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F && byte != '$';  // rxvt ends Shift forms with '$'
}
bool isFinalByte(std::uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || byte == '$';
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  advanceTo(now);
  for (const char c : bytes)
    feedByte(std::uint8_t(c), now);
}

void KeyDecoder::advanceTo(Clock::time_point now) {
  if (const auto due = deadline(); due && now >= *due) settleUnfinished();
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (stage_ == Stage::kText && !utf8_.midSequence()) return std::nullopt;
  return pendingSince_ + kEscapeWait;
}

std::string KeyDecoder::takeKey() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::clear() {
  keys_.clear();
  stage_ = Stage::kText;
  utf8_ = Utf8Decoder{};
  parameters_.clear();
  unknownForm_ = false;
}

void KeyDecoder::feedByte(std::uint8_t byte, Clock::time_point now) {
  switch (stage_) {
    case Stage::kText:
      textByte(byte, now);
      return;
    case Stage::kEscape:
      escapeByte(byte, now);
      return;
    case Stage::kCsi:
    case Stage::kSs3:
      sequenceByte(byte, now);
      return;
    case Stage::kLinuxFunction:
      linuxFunctionByte(byte, now);
      return;
  }
}

void KeyDecoder::textByte(std::uint8_t byte, Clock::time_point now) {
  if (byte >= 0x80) {
    if (!utf8_.midSequence()) pendingSince_ = now;
    std::string text;
    utf8_.feed(byte, text);
    for (const char c : text)
      pushByteKey(std::uint8_t(c));
    return;
  }
  finishText();
  if (byte == kEsc) {
    startEscape(now);
  } else if (byte == kDel) {
    pushByteKey(kBackspace);
  } else if (byte == 0) {
    pushExtended(kCtrl2);
  } else {
    pushByteKey(byte);
  }
}

void KeyDecoder::escapeByte(std::uint8_t byte, Clock::time_point now) {
  if (byte == '[' || byte == 'O') {
    stage_ = byte == '[' ? Stage::kCsi : Stage::kSs3;
    parameters_.clear();
    unknownForm_ = false;
    return;
  }
  if (byte == kEsc) {  // Esc twice: the first is the Esc key, the second starts afresh
    pushByteKey(kEsc);
    startEscape(now);
    return;
  }
  stage_ = Stage::kText;
  if (const auto code = altKeyCode(byte)) {
    pushExtended(code);
  } else if (byte < 0x20 || byte >= 0x80) {
    pushByteKey(kEsc);  // Esc and then a key Alt makes nothing of: both count
    textByte(byte, now);
  }
  // Alt with any other character has no PC code: nothing.
}

void KeyDecoder::sequenceByte(std::uint8_t byte, Clock::time_point now) {
  if (stage_ == Stage::kCsi && byte == '[' && parameters_.empty() && !unknownForm_) {
    stage_ = Stage::kLinuxFunction;
  } else if (isParameterByte(byte)) {
    if (parameters_.size() < kLongestParameters) {
      parameters_ += char(byte);
    } else {
      unknownForm_ = true;
    }
  } else if (stage_ == Stage::kCsi && isIntermediateByte(byte)) {
    unknownForm_ = true;
  } else if (isFinalByte(byte)) {
    const bool csi = stage_ == Stage::kCsi;
    stage_ = Stage::kText;
    if (unknownForm_) return;
    pushExtended(csi ? csiKeyCode(parameters_, char(byte)) : ss3KeyCode(parameters_, char(byte)));
  } else {
    abandonSequence(byte, now);
  }
}

void KeyDecoder::linuxFunctionByte(std::uint8_t byte, Clock::time_point now) {
  if (const auto code = linuxFunctionKeyCode(char(byte))) {
    stage_ = Stage::kText;
    pushExtended(code);
  } else if (byte >= 0x20 && byte < 0x7F) {
    stage_ = Stage::kText;  // an unknown sequence: dropped whole
  } else {
    abandonSequence(byte, now);
  }
}

// A byte that cannot be part of the sequence (a control byte, Esc, a non-ASCII byte): the
// sequence so far is dropped and the byte read afresh.
void KeyDecoder::abandonSequence(std::uint8_t byte, Clock::time_point now) {
  stage_ = Stage::kText;
  textByte(byte, now);
}

void KeyDecoder::startEscape(Clock::time_point now) {
  stage_ = Stage::kEscape;
  pendingSince_ = now;
}

// The wait has passed with a sequence unfinished: a lone Esc is the Esc key, Esc [ and Esc O
// alone are Alt-[ and Alt-O, cut-off text is taken as it is, and anything longer is dropped.
void KeyDecoder::settleUnfinished() {
  const Stage stage = stage_;
  stage_ = Stage::kText;
  const bool bare = parameters_.empty() && !unknownForm_;
  switch (stage) {
    case Stage::kText:
      finishText();
      return;
    case Stage::kEscape:
      pushByteKey(kEsc);
      return;
    case Stage::kCsi:
      if (bare) pushExtended(altKeyCode('['));
      return;
    case Stage::kSs3:
      if (bare) pushExtended(altKeyCode('O'));
      return;
    case Stage::kLinuxFunction:
      return;
  }
}

void KeyDecoder::finishText() {
  if (!utf8_.midSequence()) return;
  std::string text;
  utf8_.finish(text);
  for (const char c : text)
    pushByteKey(std::uint8_t(c));
}

void KeyDecoder::pushByteKey(std::uint8_t byte) {
  keys_.emplace_back(1, char(byte));
}

void KeyDecoder::pushExtended(std::optional<std::uint8_t> code) {
  if (code) keys_.push_back(extendedKeyString(*code));
}

}  // namespace morvanel
