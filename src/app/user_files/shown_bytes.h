#pragma once

#include <string>
#include <string_view>

namespace morvanel {

// Appends bytes 32 to 255 of code page 437 as the UTF-8 of their glyphs, as the screen shows
// them: the platform's conversion, passed in by the program.
using AppendCp437Text = void (*)(std::string& out, std::string_view bytes);

// Appends the bytes as the files the program writes for people show them, so that the text reads
// back to its bytes: NUL and the other control bytes (0x00 to 0x1F, 0x7F) as \xNN with two
// upper-case hexadecimal digits, a backslash as \\, each byte of `alsoEscaped` as a backslash
// and itself, every other byte as its glyph.
void appendShownBytes(std::string& out, std::string_view bytes, AppendCp437Text appendText,
                      std::string_view alsoEscaped = {});

// A path as the files the program writes show it: in the host's bytes (not in code page 437),
// only a control byte, which would break the line, and a backslash shown as above.
std::string shownHostPath(std::string_view path);

// The bytes shown so between double quotes, a double quote escaped too: "tail \"q\"\x01".
std::string quotedBytes(std::string_view bytes, AppendCp437Text appendText);

}  // namespace morvanel
