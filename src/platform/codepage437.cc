#include "platform/codepage437.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace morvanel {
namespace {

constexpr std::array<char32_t, 32> kLowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Bytes 127 to 255, sixteen to a line from 128 on.
constexpr char32_t kHighGlyphs[] =
    U"\u2302"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(std::size(kHighGlyphs) == 129 + 1, "127 to 255 and the terminating zero");

// Characters that stand for the same glyph in other fonts and keyboards: the Greek letters
// that code page 437 shares with mathematics.
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {U'\u03B2', 225},  // Greek small beta for the sharp s
    {U'\u03BC', 230},  // Greek small mu for the micro sign
    {U'\u2126', 234},  // ohm sign for capital omega
    {U'\u2205', 237},  // empty set for small phi
    {U'\u03D5', 237},  // phi symbol for small phi
    {U'\u2208', 238},  // element of for small epsilon
    {U'\u2211', 228},  // n-ary sum for capital sigma
};

using ReverseEntry = std::pair<char32_t, std::uint8_t>;

// Every non-ASCII glyph with its byte, sorted by character for a binary search.
std::array<ReverseEntry, 161 + std::size(kAliases)> buildReverseTable() {
  std::array<ReverseEntry, 161 + std::size(kAliases)> table{};
  std::size_t next = 0;
  for (int byte = 1; byte < 32; ++byte)
    table[next++] = {kLowGlyphs[byte], std::uint8_t(byte)};
  for (int byte = 127; byte < 256; ++byte) {
    table[next++] = {kHighGlyphs[byte - 127], std::uint8_t(byte)};
  }
  for (const auto& alias : kAliases)
    table[next++] = alias;
  std::sort(table.begin(), table.end());
  return table;
}

const auto& reverseTable() {
  static const auto table = buildReverseTable();
  return table;
}

}  // namespace

char32_t cp437Glyph(std::uint8_t byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte < 127) return byte;
  return kHighGlyphs[byte - 127];
}

std::optional<std::uint8_t> cp437FromUnicode(char32_t character) {
  if (character < 128) return std::uint8_t(character);
  const auto& table = reverseTable();
  const auto found = std::lower_bound(table.begin(), table.end(), ReverseEntry{character, 0});
  if (found == table.end() || found->first != character) return std::nullopt;
  return found->second;
}

void appendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += char(character);
  } else if (character < 0x800) {
    out += char(0xC0 | (character >> 6));
    out += char(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += char(0xE0 | (character >> 12));
    out += char(0x80 | ((character >> 6) & 0x3F));
    out += char(0x80 | (character & 0x3F));
  } else {
    out += char(0xF0 | (character >> 18));
    out += char(0x80 | ((character >> 12) & 0x3F));
    out += char(0x80 | ((character >> 6) & 0x3F));
    out += char(0x80 | (character & 0x3F));
  }
}

std::string cp437GlyphUtf8(std::uint8_t byte) {
  std::string text;
  appendUtf8(text, cp437Glyph(byte));
  return text;
}

void appendCp437AsUtf8Text(std::string& out, std::string_view bytes) {
  const auto isHigh = [](char c) { return std::uint8_t(c) >= 128; };
  for (auto from = bytes.begin(); from != bytes.end();) {
    // Bytes below 128 stand for themselves: each run of them goes over in one piece.
    const auto high = std::find_if(from, bytes.end(), isHigh);
    out.append(from, high);
    if (high == bytes.end()) break;
    appendUtf8(out, cp437Glyph(std::uint8_t(*high)));
    from = high + 1;
  }
}

}  // namespace morvanel
