#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvanel {

// The table from the terminals' key sequences to the PC keyboard's extended key codes. Each
// lookup gives the code, or nothing for a sequence that names no PC key.

// CSI (Esc [) with its parameter bytes and its last byte.
std::optional<std::uint8_t> csiKeyCode(std::string_view parameters, char final);
// SS3 (Esc O) with its parameter bytes and its last byte.
std::optional<std::uint8_t> ss3KeyCode(std::string_view parameters, char final);
// The Linux console's Esc [ [ and a letter: F1 to F5.
std::optional<std::uint8_t> linuxFunctionKeyCode(char letter);
// Esc and then a key with a character: Alt with that key.
std::optional<std::uint8_t> altKeyCode(std::uint8_t byte);

}  // namespace morvanel
