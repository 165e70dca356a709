#include "platform/key_sequences.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "runtime/console/key_codes.h"

namespace morvanel {
namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDel = 0x7F;

// The modifier bits of xterm's parameter (the parameter is 1 + the bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

// A PC key without a character: its extended code alone and with each modifier. Shift does not
// change the code of a cursor key. With several modifiers, Alt counts before Ctrl and Ctrl
// before Shift, as on the PC.
struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;

  std::uint8_t code(int modifiers) const {
    if (modifiers & (kAlt | kMeta)) return alt;
    if (modifiers & kCtrl) return ctrl;
    if (modifiers & kShift) return shift;
    return plain;
  }
};

constexpr PcKey functionKey(int n) {  // F1 to F10
  return {std::uint8_t(keycode::kF1 + n - 1), std::uint8_t(keycode::kShiftF1 + n - 1),
          std::uint8_t(keycode::kCtrlF1 + n - 1), std::uint8_t(keycode::kAltF1 + n - 1)};
}

constexpr PcKey kF1 = functionKey(1), kF2 = functionKey(2), kF3 = functionKey(3),
                kF4 = functionKey(4), kF5 = functionKey(5), kF6 = functionKey(6),
                kF7 = functionKey(7), kF8 = functionKey(8), kF9 = functionKey(9),
                kF10 = functionKey(10);
constexpr PcKey kF11{keycode::kF11, keycode::kShiftF11, keycode::kCtrlF11, keycode::kAltF11};
constexpr PcKey kF12{keycode::kF12, keycode::kShiftF12, keycode::kCtrlF12, keycode::kAltF12};
constexpr PcKey kHome{keycode::kHome, keycode::kHome, keycode::kCtrlHome, 151};
constexpr PcKey kUp{keycode::kUp, keycode::kUp, 141, 152};
constexpr PcKey kPageUp{keycode::kPageUp, keycode::kPageUp, keycode::kCtrlPageUp, 153};
constexpr PcKey kLeft{keycode::kLeft, keycode::kLeft, keycode::kCtrlLeft, 155};
constexpr PcKey kRight{keycode::kRight, keycode::kRight, keycode::kCtrlRight, 157};
constexpr PcKey kEnd{keycode::kEnd, keycode::kEnd, keycode::kCtrlEnd, 159};
constexpr PcKey kDown{keycode::kDown, keycode::kDown, 145, 160};
constexpr PcKey kPageDown{keycode::kPageDown, keycode::kPageDown, keycode::kCtrlPageDown, 161};
constexpr PcKey kInsert{keycode::kInsert, keycode::kInsert, 146, 162};
constexpr PcKey kDelete{keycode::kDelete, keycode::kDelete, 147, 163};

// The sequences, by their last byte:
//
//   CSI final, CSI 1;m final   xterm and VT220 cursor keys and F1-F4: A Up, B Down, C Right,
//                              D Left, H Home, F End, P-S F1-F4; Z Shift-Tab
//   SS3 final, SS3 m final     the same keys in the terminal's application mode (Up is ESC O A)
//   CSI a-d                    rxvt's Shift-Up, -Down, -Right, -Left
//   SS3 a-d                    rxvt's Ctrl-Up, -Down, -Right, -Left
//   CSI n ~, CSI n;m ~         the VT220 editing and function keys, numbered below
//   CSI n $, ^, @              rxvt's Shift, Ctrl and Ctrl-Shift forms of CSI n ~
//   CSI [ A-E                  the Linux console's F1-F5
//
// m is xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
struct LetterKey {
  char final;
  const PcKey* key;
};

constexpr LetterKey kCursorLetters[] = {{'A', &kUp},   {'B', &kDown}, {'C', &kRight}, {'D', &kLeft},
                                        {'H', &kHome}, {'F', &kEnd},  {'P', &kF1},    {'Q', &kF2},
                                        {'R', &kF3},   {'S', &kF4}};

constexpr LetterKey kRxvtArrows[] = {{'a', &kUp}, {'b', &kDown}, {'c', &kRight}, {'d', &kLeft}};

struct NumberedKey {
  int number;
  const PcKey* key;
  int modifiers;  // implied by the number itself
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, &kHome, 0},  // VT220 Find, the Linux console's Home
    {2, &kInsert, 0},
    {3, &kDelete, 0},
    {4, &kEnd, 0},  // VT220 Select, the Linux console's End
    {5, &kPageUp, 0},
    {6, &kPageDown, 0},
    {7, &kHome, 0},  // rxvt
    {8, &kEnd, 0},   // rxvt
    {11, &kF1, 0},
    {12, &kF2, 0},
    {13, &kF3, 0},
    {14, &kF4, 0},
    {15, &kF5, 0},
    {17, &kF6, 0},
    {18, &kF7, 0},
    {19, &kF8, 0},
    {20, &kF9, 0},
    {21, &kF10, 0},
    {23, &kF11, 0},
    {24, &kF12, 0},
    // F13 to F20: the Linux console and rxvt send them for Shift-F3 to Shift-F10 (their
    // Shift-F1 and Shift-F2 are F11 and F12, and cannot be told apart from those).
    {25, &kF3, kShift},
    {26, &kF4, kShift},
    {28, &kF5, kShift},
    {29, &kF6, kShift},
    {31, &kF7, kShift},
    {32, &kF8, kShift},
    {33, &kF9, kShift},
    {34, &kF10, kShift},
};

// Alt with a letter: the PC's scan codes of A to Z.
constexpr std::uint8_t kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct AltKey {
  std::uint8_t byte;
  std::uint8_t code;
};

// Alt with 0 and the other keys of the main block that have a PC code: Backspace (sent as 8 or
// 127), Enter and Tab among them.
// clang-format off
constexpr AltKey kAltOthers[] = {
    {'0', 129}, {'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41},
    {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53}, {kBackspace, 14}, {kDel, 14}, {'\r', 28},
    {'\t', 165}};
// clang-format on

constexpr PcKey kLinuxFunctionKeys[] = {kF1, kF2, kF3, kF4, kF5};  // CSI [ A to E

// Above every number that names a key or a modifier: a longer number is held at this value,
// which names none, rather than overflowing.
constexpr int kLargestNumber = 9999;

// The numbers of a parameter string such as "1;5"; an empty number counts as 1. Nothing for a
// private parameter string (one with < = > ?).
std::optional<std::vector<int>> parameterNumbers(std::string_view parameters) {
  std::vector<int> numbers;
  if (parameters.empty()) return numbers;
  int value = -1;
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(value < 0 ? 1 : value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = std::min((value < 0 ? 0 : value * 10) + (c - '0'), kLargestNumber);
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(value < 0 ? 1 : value);
  return numbers;
}

// xterm's modifier parameter as modifier bits; nothing for a value out of range.
std::optional<int> modifierBits(int parameter) {
  if (parameter < 1 || parameter > 16) return std::nullopt;
  return parameter - 1;
}

const PcKey* findLetter(const LetterKey* begin, const LetterKey* end, char final) {
  for (auto entry = begin; entry != end; ++entry) {
    if (entry->final == final) return entry->key;
  }
  return nullptr;
}

// The code of CSI final or SS3 final: no parameter, "1", "1;m", or (after SS3, as older
// terminals send it) "m" alone.
std::optional<std::uint8_t> letterCode(const PcKey& key, const std::vector<int>& numbers, bool ss3,
                                       int impliedModifiers) {
  int modifiers = impliedModifiers;
  if (numbers.size() == 2 && numbers[0] == 1) {
    const auto bits = modifierBits(numbers[1]);
    if (!bits) return std::nullopt;
    modifiers |= *bits;
  } else if (numbers.size() == 1 && ss3) {
    const auto bits = modifierBits(numbers[0]);
    if (!bits) return std::nullopt;
    modifiers |= *bits;
  } else if (!(numbers.empty() || (numbers.size() == 1 && numbers[0] == 1))) {
    return std::nullopt;
  }
  return key.code(modifiers);
}

// The modifiers that rxvt puts in the last byte of CSI n ~.
std::optional<int> numberedFinalModifiers(char final) {
  switch (final) {
    case '~':
      return 0;
    case '$':
      return kShift;
    case '^':
      return kCtrl;
    case '@':
      return kCtrl | kShift;
    default:
      return std::nullopt;
  }
}

std::optional<std::uint8_t> numberedCode(const std::vector<int>& numbers, int finalModifiers) {
  if (numbers.empty() || numbers.size() > 2) return std::nullopt;
  int modifiers = finalModifiers;
  if (numbers.size() == 2) {
    const auto bits = modifierBits(numbers[1]);
    if (!bits) return std::nullopt;
    modifiers |= *bits;
  }
  for (const auto& entry : kNumberedKeys) {
    if (entry.number == numbers[0]) return entry.key->code(modifiers | entry.modifiers);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> csiKeyCode(std::string_view parameters, char final) {
  const auto numbers = parameterNumbers(parameters);
  if (!numbers) return std::nullopt;
  if (final == 'Z') return numbers->empty() ? std::optional(keycode::kShiftTab) : std::nullopt;
  if (const auto modifiers = numberedFinalModifiers(final))
    return numberedCode(*numbers, *modifiers);
  if (const PcKey* key = findLetter(std::begin(kCursorLetters), std::end(kCursorLetters), final)) {
    return letterCode(*key, *numbers, false, 0);
  }
  if (const PcKey* key = findLetter(std::begin(kRxvtArrows), std::end(kRxvtArrows), final)) {
    return letterCode(*key, *numbers, false, kShift);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> ss3KeyCode(std::string_view parameters, char final) {
  const auto numbers = parameterNumbers(parameters);
  if (!numbers) return std::nullopt;
  if (const PcKey* key = findLetter(std::begin(kCursorLetters), std::end(kCursorLetters), final)) {
    return letterCode(*key, *numbers, true, 0);
  }
  if (const PcKey* key = findLetter(std::begin(kRxvtArrows), std::end(kRxvtArrows), final)) {
    return letterCode(*key, *numbers, true, kCtrl);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> linuxFunctionKeyCode(char letter) {
  if (letter < 'A' || letter > 'E') return std::nullopt;
  return kLinuxFunctionKeys[letter - 'A'].plain;
}

// Alt with a key that has a character: Esc, then that character.
std::optional<std::uint8_t> altKeyCode(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return kAltLetters[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return kAltLetters[byte - 'A'];  // Alt-Shift-A is Alt-A
  if (byte >= '1' && byte <= '9') return std::uint8_t(keycode::kAlt1 + byte - '1');
  for (const auto& entry : kAltOthers) {
    if (entry.byte == byte) return entry.code;
  }
  return std::nullopt;
}

}  // namespace morvanel
