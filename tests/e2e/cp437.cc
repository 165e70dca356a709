/*
 * Turns code page 437 bytes into the UTF-8 text that tests expect on the screen. Bytes below 32
 * and from 127 up are looked up in two tables and encoded, while the ASCII between is copied
 * unchanged.
 */
#include "e2e/cp437.h"

#include <cstdint>

namespace morvanel::e2e {
namespace {

// Code points of the glyphs of bytes 0 to 31 and 127 to 255; 32 to 126 are ASCII.
constexpr char16_t kLowGlyphs[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

constexpr char16_t kHighGlyphs[] =
    u"\u2302"
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 129 glyphs for bytes 127 to 255, plus the literal's terminating null. One glyph too few or too
// many would shift those after it.
static_assert(sizeof kHighGlyphs / sizeof kHighGlyphs[0] == 129 + 1);

// Three bytes are enough for the tables' code points: U+2302 becomes E2 8C 82.
void appendUtf8(std::string& out, char16_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::string cp437ToUtf8(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    // Where char is signed, 0x80 would be negative, pass the test below 32 and index before the
    // table.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 32) {
      appendUtf8(text, kLowGlyphs[byte]);
    } else if (byte < 127) {
      text += c;
    } else {
      appendUtf8(text, kHighGlyphs[byte - 127]);
    }
  }
  return text;
}

}  // namespace morvanel::e2e
