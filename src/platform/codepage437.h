#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvanel {

// Code page 437, the PC character set the program's texts are written in, and the Unicode
// characters that show its glyphs on a present-day terminal.

// The Unicode character of a byte's glyph. Bytes 0 to 31 and 127 have glyphs of their own (the
// smiling face, the notes, the arrows, the house); byte 0 shows as a blank.
char32_t cp437Glyph(std::uint8_t byte);

// The byte whose glyph is this character; nothing when code page 437 lacks it. ASCII characters
// are their own byte, so the control characters stay control bytes.
std::optional<std::uint8_t> cp437FromUnicode(char32_t character);

// Appends the UTF-8 form of a Unicode character.
void appendUtf8(std::string& out, char32_t character);

// The UTF-8 form of a byte's glyph.
std::string cp437GlyphUtf8(std::uint8_t byte);

// Text for a file or a pipe: bytes 0 to 127 pass as they are, 128 to 255 become the UTF-8 form
// of their glyph.
void appendCp437AsUtf8Text(std::string& out, std::string_view bytes);

}  // namespace morvanel
