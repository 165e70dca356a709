/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, and the decoding
 * of UTF-8 into those bytes. Single characters go through cp437Glyph and cp437FromUnicode, and
 * text for a file through appendCp437AsUtf8Text. Incoming text is fed to Utf8Decoder a byte at a
 * time; the decoder appends to the caller's string and holds an unfinished sequence back until
 * more bytes or finish settle it. The same table of inputs also goes through cp437FromUtf8, which
 * takes a whole word and refuses it where the decoder would drop a character.
 */
#include "platform/codepage437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace morvanel {
namespace {

// Byte 0 shows as a blank, the glyph of byte 32, so it cannot come back from its glyph and is
// checked apart.
TEST(CodePage437, EveryByteButZeroComesBackFromItsGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(cp437FromUnicode(cp437Glyph(std::uint8_t(byte))), std::uint8_t(byte));
  }
  EXPECT_EQ(cp437Glyph(0), U' ');
}

TEST(CodePage437, GlyphsAreDistinctAndNoneIsAControlCharacter) {
  std::set<char32_t> glyphs;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = cp437Glyph(std::uint8_t(byte));
    SCOPED_TRACE(byte);
    // Ruled out are the characters below 0x20, DEL and 0x80 to 0x9F; 0xA0 has to pass, being the
    // glyph of byte 255.
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0));
    glyphs.insert(glyph);
  }
  // Two bytes with one glyph would make the set smaller than the 255 bytes tried.
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(CodePage437, KnownGlyphs) {
  const struct {
    int byte;
    char32_t glyph;
  } cases[] = {{1, U'☺'},   {3, U'♥'},   {13, U'♪'},  {27, U'←'},  {31, U'▼'},
               {65, U'A'},  {127, U'⌂'}, {128, U'Ç'}, {130, U'é'}, {156, U'£'},
               {171, U'½'}, {179, U'│'}, {201, U'╔'}, {219, U'█'}, {224, U'α'},
               {225, U'ß'}, {227, U'π'}, {248, U'°'}, {254, U'■'}, {255, U'\u00A0'}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.byte);
    EXPECT_EQ(cp437Glyph(std::uint8_t(test.byte)), test.glyph);
  }
}

// Several characters may share a byte: 13 comes from the carriage return as well as from its
// glyph, the note, and 225 from both the sharp s and beta. A character without a byte gives
// nullopt, not a substitute.
TEST(CodePage437, ReverseMapping) {
  EXPECT_EQ(cp437FromUnicode(U'\r'), 13);  // ASCII control characters stay themselves
  EXPECT_EQ(cp437FromUnicode(0x7F), 0x7F);
  EXPECT_EQ(cp437FromUnicode(U'β'), 225);  // a Greek beta for the sharp s
  EXPECT_EQ(cp437FromUnicode(U'€'), std::nullopt);
  EXPECT_EQ(cp437FromUnicode(U'ő'), std::nullopt);
  EXPECT_EQ(cp437FromUnicode(0x1F600), std::nullopt);
}

// Here byte 1 and DEL stay as they are instead of becoming their glyphs; only the bytes from 0x80
// up turn into UTF-8, as 0xdb into the three bytes of the full block.
TEST(CodePage437, TextForAFileKeepsAsciiAndEncodesTheRest) {
  std::string out;
  appendCp437AsUtf8Text(out, std::string("A\x01\r\n\x7f\x80\xdb\xff", 8));
  EXPECT_EQ(out,
            "A\x01\r\n\x7f"
            "\xc3\x87"
            "\xe2\x96\x88"
            "\xc2\xa0");
}

std::string decode(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out;
  for (const char c : bytes)
    decoder.feed(std::uint8_t(c), out);
  // Without this call a sequence cut off at the end would be lost: "a\xe2\x95" would give only
  // "a".
  decoder.finish(out);
  return out;
}

TEST(Utf8Decoder, ValidDroppedAndAsIsRules) {
  // Some literals are broken in two because a hex escape takes in any hex digits after it, such as
  // a following "a" or "b".
  const struct {
    const char* name;
    std::string in;
    std::string out;
    // Set only for well-formed characters that the code page lacks; malformed bytes are kept, so a
    // word with them is still accepted.
    bool drops = false;  // a character is dropped: a whole word with it is refused
  } cases[] = {
      {"ASCII with control bytes", "a\x01\x7f", "a\x01\x7f"},
      {"two-byte letter", "\xc3\xa9", "\x82"},
      {"three-byte glyph", "\xe2\x95\x94", "\xc9"},
      {"character the code page lacks is dropped",
       "a\xe2\x82\xac"
       "b",
       "ab", true},
      {"four-byte character is dropped", "\xf0\x9f\x98\x80", "", true},
      // The first and the last character of each lead byte's range, and of each narrower range
      // of second bytes: each one character, in the code page or dropped, never bytes as they are.
      {"U+0080, the first of two bytes", "\xc2\x80", "", true},
      {"U+00A0 after the lead byte 0xC2", "\xc2\xa0", "\xff"},
      {"U+07FF, the last of two bytes", "\xdf\xbf", "", true},
      {"U+0800, the first of three bytes", "\xe0\xa0\x80", "", true},
      {"U+D7FF, the last below the surrogates", "\xed\x9f\xbf", "", true},
      {"U+FFFF, the last of three bytes", "\xef\xbf\xbf", "", true},
      {"U+10000, the first of four bytes", "\xf0\x90\x80\x80", "", true},
      {"U+10FFFF, the last of four bytes", "\xf4\x8f\xbf\xbf", "", true},
      {"stray continuation byte as it is",
       "\x80"
       "a",
       "\x80"
       "a"},
      {"byte that starts nothing as it is", "\xff\xc0\xf5", "\xff\xc0\xf5"},
      {"Latin-1 text as it is", "caf\xe9 ", "caf\xe9 "},
      {"overlong two-byte form as it is", "\xc0\xaf", "\xc0\xaf"},
      {"overlong three-byte form as it is", "\xe0\x80\xaf", "\xe0\x80\xaf"},
      {"surrogate as it is", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"beyond U+10FFFF as it is", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
      {"cut off by an ASCII byte",
       "\xe2\x95"
       "a",
       "\xe2\x95"
       "a"},
      {"cut off by another lead byte", "\xe2\xc3\xa9", "\xe2\x82"},
      {"cut off at the end", "a\xe2\x95", "a\xe2\x95"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(decode(test.in), test.out);
    // A word of the command line is turned whole in the same way.
    EXPECT_EQ(cp437FromUtf8(test.in), test.drops ? std::nullopt : std::optional(test.out));
  }
}

TEST(Utf8Decoder, CharacterSplitAcrossFeedsWaits) {
  Utf8Decoder decoder;
  std::string out;
  decoder.feed(0xE2, out);
  decoder.feed(0x96, out);
  // Two of the three bytes of U+2588 are in, so nothing may be written yet; the third completes it
  // as 0xdb.
  EXPECT_TRUE(decoder.midSequence());
  EXPECT_EQ(out, "");
  decoder.feed(0x88, out);
  EXPECT_FALSE(decoder.midSequence());
  EXPECT_EQ(out, "\xdb");
}

}  // namespace
}  // namespace morvanel
