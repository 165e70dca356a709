#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvanel {

// The PC keyboard's extended key codes: a key without a character of its own arrives as the key
// string of the byte 0 and one of these codes.
namespace keycode {
inline constexpr std::uint8_t kCtrlBreak = 0;  // 0 0: the host's report of Ctrl-Break
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kAltQ = 16;  // Alt with Q to P: 16 to 25
inline constexpr std::uint8_t kAltA = 30;  // Alt with A to L: 30 to 38
inline constexpr std::uint8_t kAltZ = 44;  // Alt with Z to M: 44 to 50
inline constexpr std::uint8_t kF1 = 59;    // F1 to F10: 59 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kShiftF1 = 84;  // Shift with F1 to F10: 84 to 93
inline constexpr std::uint8_t kCtrlF1 = 94;   // Ctrl with F1 to F10: 94 to 103
inline constexpr std::uint8_t kAltF1 = 104;   // Alt with F1 to F10: 104 to 113
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt with 1 to 9, 0: 120 to 129
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;
}  // namespace keycode

// The key string of an extended key: the byte 0, then its code.
inline std::string extendedKeyString(std::uint8_t code) {
  return std::string{'\0', char(code)};
}

inline bool isExtendedKey(std::string_view key) {
  return key.size() == 2 && key[0] == '\0';
}

// Ctrl-Break gives no key string to pollKey; only readLine acts on it.
inline bool isCtrlBreak(std::string_view key) {
  return isExtendedKey(key) && std::uint8_t(key[1]) == keycode::kCtrlBreak;
}

}  // namespace morvanel
