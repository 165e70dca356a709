// Every row of the key decoder's tables, decoded and compared with the key it stands for. The
// sequences are written as the terminals' documentation lists them, and the codes as the PC
// keyboard's documentation lists them, apart from the decoder's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/decoded_keys.h"

namespace morvanel {
namespace {

using testing::decodeBytewise;
using testing::decodeWhole;
using testing::ext;

// A PC key without a character: its extended codes alone and with Shift, Ctrl and Alt. Shift
// leaves the code of a cursor or editing key as it is.
struct PcKey {
  const char* name;
  int plain, shift, ctrl, alt;
};

constexpr PcKey kF1{"F1", 59, 84, 94, 104};
constexpr PcKey kF2{"F2", 60, 85, 95, 105};
constexpr PcKey kF3{"F3", 61, 86, 96, 106};
constexpr PcKey kF4{"F4", 62, 87, 97, 107};
constexpr PcKey kF5{"F5", 63, 88, 98, 108};
constexpr PcKey kF6{"F6", 64, 89, 99, 109};
constexpr PcKey kF7{"F7", 65, 90, 100, 110};
constexpr PcKey kF8{"F8", 66, 91, 101, 111};
constexpr PcKey kF9{"F9", 67, 92, 102, 112};
constexpr PcKey kF10{"F10", 68, 93, 103, 113};
constexpr PcKey kF11{"F11", 133, 135, 137, 139};
constexpr PcKey kF12{"F12", 134, 136, 138, 140};
constexpr PcKey kHome{"Home", 71, 71, 119, 151};
constexpr PcKey kUp{"Up", 72, 72, 141, 152};
constexpr PcKey kPgUp{"PgUp", 73, 73, 132, 153};
constexpr PcKey kLeft{"Left", 75, 75, 115, 155};
constexpr PcKey kRight{"Right", 77, 77, 116, 157};
constexpr PcKey kEnd{"End", 79, 79, 117, 159};
constexpr PcKey kDown{"Down", 80, 80, 145, 160};
constexpr PcKey kPgDn{"PgDn", 81, 81, 118, 161};
constexpr PcKey kIns{"Ins", 82, 82, 146, 162};
constexpr PcKey kDel{"Del", 83, 83, 147, 163};

// The PC's code for a key goes by one modifier: with several held, the strongest counts.
enum class Held { kNone, kShift, kCtrl, kAlt };  // weakest first

std::string code(const PcKey& key, Held held) {
  switch (held) {
    case Held::kNone:
      return ext(key.plain);
    case Held::kShift:
      return ext(key.shift);
    case Held::kCtrl:
      return ext(key.ctrl);
    case Held::kAlt:
      return ext(key.alt);
  }
  return {};
}

// xterm's modifier parameter, 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta), and what the PC makes of
// the keys held (Meta is the PC's Alt).
struct Modifier {
  int parameter;
  const char* name;
  Held pc;
};
constexpr Modifier kModifiers[] = {
    {1, "none", Held::kNone},
    {2, "Shift", Held::kShift},
    {3, "Alt", Held::kAlt},
    {4, "Shift-Alt", Held::kAlt},
    {5, "Ctrl", Held::kCtrl},
    {6, "Shift-Ctrl", Held::kCtrl},
    {7, "Alt-Ctrl", Held::kAlt},
    {8, "Shift-Alt-Ctrl", Held::kAlt},
    {9, "Meta", Held::kAlt},
    {10, "Meta-Shift", Held::kAlt},
    {11, "Meta-Alt", Held::kAlt},
    {12, "Meta-Shift-Alt", Held::kAlt},
    {13, "Meta-Ctrl", Held::kAlt},
    {14, "Meta-Shift-Ctrl", Held::kAlt},
    {15, "Meta-Alt-Ctrl", Held::kAlt},
    {16, "Meta-Shift-Alt-Ctrl", Held::kAlt},
};
// Just outside xterm's range: no key.
constexpr int kModifiersOutOfRange[] = {0, 17};

const std::string kCsi = "\x1b[";
const std::string kSs3 = "\x1bO";

// Decodes `bytes` followed by a typed "x", in one read and byte by byte: `keys` and then the "x",
// so that a sequence is seen to end where it should.
void expectKeys(const std::string& bytes, std::vector<std::string> keys) {
  SCOPED_TRACE(::testing::PrintToString(bytes));
  keys.push_back("x");
  EXPECT_EQ(decodeWhole(bytes + "x"), keys);
  EXPECT_EQ(decodeBytewise(bytes + "x"), keys);
}

void expectKey(const std::string& bytes, const std::string& key) {
  expectKeys(bytes, {key});
}

void expectNoKey(const std::string& bytes) {
  expectKeys(bytes, {});
}

// CSI n ~, as the VT220 and xterm number their editing and function keys. The Linux console and
// rxvt send F13 to F20 for Shift-F3 to Shift-F10.
struct NumberedKey {
  int number;
  const char* name;
  const PcKey* key;
  Held implied;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, "Find (Home on the Linux console)", &kHome, Held::kNone},
    {2, "Insert", &kIns, Held::kNone},
    {3, "Remove (Delete)", &kDel, Held::kNone},
    {4, "Select (End on the Linux console)", &kEnd, Held::kNone},
    {5, "Prior (PgUp)", &kPgUp, Held::kNone},
    {6, "Next (PgDn)", &kPgDn, Held::kNone},
    {7, "rxvt Home", &kHome, Held::kNone},
    {8, "rxvt End", &kEnd, Held::kNone},
    {11, "F1", &kF1, Held::kNone},
    {12, "F2", &kF2, Held::kNone},
    {13, "F3", &kF3, Held::kNone},
    {14, "F4", &kF4, Held::kNone},
    {15, "F5", &kF5, Held::kNone},
    {17, "F6", &kF6, Held::kNone},
    {18, "F7", &kF7, Held::kNone},
    {19, "F8", &kF8, Held::kNone},
    {20, "F9", &kF9, Held::kNone},
    {21, "F10", &kF10, Held::kNone},
    {23, "F11", &kF11, Held::kNone},
    {24, "F12", &kF12, Held::kNone},
    {25, "F13 (Shift-F3)", &kF3, Held::kShift},
    {26, "F14 (Shift-F4)", &kF4, Held::kShift},
    {28, "F15 (Shift-F5)", &kF5, Held::kShift},
    {29, "F16 (Shift-F6)", &kF6, Held::kShift},
    {31, "F17 (Shift-F7)", &kF7, Held::kShift},
    {32, "F18 (Shift-F8)", &kF8, Held::kShift},
    {33, "F19 (Shift-F9)", &kF9, Held::kShift},
    {34, "F20 (Shift-F10)", &kF10, Held::kShift},
};

// rxvt's forms of CSI n ~ with modifiers: the last byte says which.
struct RxvtFinal {
  char final;
  const char* name;
  Held pc;
};
constexpr RxvtFinal kRxvtFinals[] = {
    {'$', "Shift", Held::kShift}, {'^', "Ctrl", Held::kCtrl}, {'@', "Ctrl-Shift", Held::kCtrl}};

TEST(KeyTables, EachNumberedKeyAloneAndWithEachModifier) {
  for (const NumberedKey& row : kNumberedKeys) {
    SCOPED_TRACE(std::to_string(row.number) + " " + row.name);
    const std::string number = kCsi + std::to_string(row.number);
    expectKey(number + "~", code(*row.key, row.implied));
    expectKey(number + ";~", code(*row.key, row.implied));  // an empty modifier counts as 1
    for (const Modifier& modifier : kModifiers) {
      SCOPED_TRACE(modifier.name);
      expectKey(number + ";" + std::to_string(modifier.parameter) + "~",
                code(*row.key, std::max(row.implied, modifier.pc)));
    }
    for (const int parameter : kModifiersOutOfRange)
      expectNoKey(number + ";" + std::to_string(parameter) + "~");
    for (const RxvtFinal& rxvt : kRxvtFinals) {
      SCOPED_TRACE(rxvt.name);
      expectKey(number + rxvt.final, code(*row.key, std::max(row.implied, rxvt.pc)));
    }
  }
}

// Every number beside a numbered key's, and each form the numbered keys do not take.
TEST(KeyTables, NumbersThatNameNoKeyGiveNone) {
  for (const int number : {0, 9, 10, 16, 22, 27, 30, 35, 99}) {
    SCOPED_TRACE(number);
    expectNoKey(kCsi + std::to_string(number) + "~");
    expectNoKey(kCsi + std::to_string(number) + ";5~");
    expectNoKey(kCsi + std::to_string(number) + "$");
  }
  expectNoKey(kCsi + "~");
  expectNoKey(kCsi + "$");
  expectNoKey(kCsi + "3;5;1~");
  expectNoKey(kSs3 + "3~");
}

// CSI and SS3 with a letter: the cursor keys and F1 to F4 as xterm and the VT220 send them.
struct LetterKey {
  char final;
  const PcKey* key;
};
constexpr LetterKey kLetterKeys[] = {{'A', &kUp},   {'B', &kDown}, {'C', &kRight}, {'D', &kLeft},
                                     {'H', &kHome}, {'F', &kEnd},  {'P', &kF1},    {'Q', &kF2},
                                     {'R', &kF3},   {'S', &kF4}};

TEST(KeyTables, EachLetterKeyInEachFormAndWithEachModifier) {
  for (const LetterKey& row : kLetterKeys) {
    SCOPED_TRACE(row.key->name);
    const std::string final(1, row.final);
    // Without a parameter, and with an explicit count of 1, as some terminals send.
    expectKey(kCsi + final, code(*row.key, Held::kNone));
    expectKey(kCsi + "1" + final, code(*row.key, Held::kNone));
    expectKey(kSs3 + final, code(*row.key, Held::kNone));
    expectKey(kSs3 + "1" + final, code(*row.key, Held::kNone));
    expectKey(kCsi + "1;" + final, code(*row.key, Held::kNone));
    for (const Modifier& modifier : kModifiers) {
      SCOPED_TRACE(modifier.name);
      const std::string parameter = std::to_string(modifier.parameter);
      expectKey(kCsi + "1;" + parameter + final, code(*row.key, modifier.pc));
      expectKey(kSs3 + "1;" + parameter + final, code(*row.key, modifier.pc));
      // An empty number counts as 1.
      expectKey(kCsi + ";" + parameter + final, code(*row.key, modifier.pc));
      // Older xterms send the modifier alone after SS3.
      expectKey(kSs3 + parameter + final, code(*row.key, modifier.pc));
    }
    for (const int parameter : kModifiersOutOfRange) {
      expectNoKey(kCsi + "1;" + std::to_string(parameter) + final);
      expectNoKey(kSs3 + std::to_string(parameter) + final);
    }
    // A count other than 1 is no key press.
    expectNoKey(kCsi + "0" + final);
    expectNoKey(kCsi + "2" + final);
    expectNoKey(kCsi + "2;5" + final);
    expectNoKey(kCsi + "1;5;1" + final);
  }
}

// rxvt's Shift forms of the arrows after CSI and its Ctrl forms after SS3, in lower case.
TEST(KeyTables, EachRxvtArrow) {
  const LetterKey arrows[] = {{'a', &kUp}, {'b', &kDown}, {'c', &kRight}, {'d', &kLeft}};
  for (const LetterKey& row : arrows) {
    SCOPED_TRACE(row.key->name);
    expectKey(kCsi + row.final, code(*row.key, Held::kShift));
    expectKey(kSs3 + row.final, code(*row.key, Held::kCtrl));
    expectKey(kCsi + "1;3" + row.final, code(*row.key, Held::kAlt));
  }
}

// Of every last byte a sequence can have, only those listed name a key; Z is Shift-Tab, and
// the last bytes of the numbered keys name none without a number. ('[' right after CSI starts
// the Linux console's form.)
TEST(KeyTables, EveryOtherLastByteNamesNoKey) {
  const std::string letters = "ABCDHFPQRS";
  const std::string rxvtArrows = "abcd";
  const std::string numberedFinals = "~$^@";
  const auto in = [](const std::string& set, int byte) {
    return set.find(char(byte)) != std::string::npos;
  };
  for (int byte = 0x40; byte <= 0x7E; ++byte) {
    const std::string final(1, char(byte));
    SCOPED_TRACE(final);
    if (in(letters, byte) || in(rxvtArrows, byte)) continue;
    expectNoKey(kSs3 + final);
    if (byte == 'Z') {
      expectKey(kCsi + final, ext(15));
    } else {
      if (byte != '[') expectNoKey(kCsi + final);
      if (!in(numberedFinals, byte)) expectNoKey(kCsi + "1;5" + final);
    }
  }
  expectNoKey(kCsi + "1Z");
  expectNoKey(kSs3 + "Z");
}

TEST(KeyTables, EachLinuxConsoleFunctionKey) {
  const PcKey* keys[] = {&kF1, &kF2, &kF3, &kF4, &kF5};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(keys[i]->name);
    expectKey(kCsi + "[" + char('A' + i), code(*keys[i], Held::kNone));
  }
  expectNoKey(kCsi + "[@");
  expectNoKey(kCsi + "[F");
}

// Alt with a key of the main block gives that key's scan code, and the codes run along the rows
// of the PC's keyboard; the top row's keys have codes of their own, from 120. A letter with Shift
// is the same key.
struct KeyboardRow {
  std::string keys;
  int firstCode;
};
const KeyboardRow kKeyboardRows[] = {
    {"1234567890-=", 120}, {"QWERTYUIOP[]", 16}, {"ASDFGHJKL;'`", 30}, {"\\ZXCVBNM,./", 43}};

// The other keys with a PC code under Alt: the byte each sends, the key and the code.
struct AltKey {
  char byte;
  const char* name;
  int code;
};
constexpr AltKey kAltControlKeys[] = {{'\b', "Backspace as Ctrl-H", 14},
                                      {'\x7f', "Backspace as DEL", 14},
                                      {'\r', "Enter", 28},
                                      {'\t', "Tab", 165}};

// The code Alt with each byte of a printing character gives, if any.
std::vector<std::string> altKeysByByte() {
  std::vector<std::string> keys(0x80);
  for (const KeyboardRow& row : kKeyboardRows) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const char key = row.keys[i];
      keys[std::uint8_t(key)] = ext(row.firstCode + int(i));
      if (key >= 'A' && key <= 'Z')
        keys[std::uint8_t(key - 'A' + 'a')] = ext(row.firstCode + int(i));
    }
  }
  return keys;
}

// Esc and a printing character within the wait: Alt with that key, or no key for a character
// Alt gives no code for. Esc [ and Esc O, which begin sequences, are Alt-[ and Alt-O once the
// wait has passed with nothing after them.
TEST(KeyTables, AltWithEachPrintingCharacter) {
  const std::vector<std::string> alt = altKeysByByte();
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    const std::string bytes = "\x1b" + std::string(1, char(byte));
    SCOPED_TRACE(bytes.substr(1));
    const std::vector<std::string> keys =
        alt[byte].empty() ? std::vector<std::string>{} : std::vector<std::string>{alt[byte]};
    EXPECT_EQ(decodeWhole(bytes), keys);
    EXPECT_EQ(decodeBytewise(bytes), keys);
    if (byte != '[' && byte != 'O') expectKeys(bytes, keys);
  }
}

// Alt-Backspace is one key, either way a terminal sends Backspace: never Esc (which erases the
// line being typed) and then Backspace.
TEST(KeyTables, AltWithEachControlKeyThatHasACode) {
  for (const AltKey& key : kAltControlKeys) {
    SCOPED_TRACE(key.name);
    expectKey("\x1b" + std::string(1, key.byte), ext(key.code));
  }
}

// Esc and a control byte that has no code under Alt, or a byte of UTF-8 text: Esc, and then that
// key as it comes alone.
TEST(KeyTables, EscThenAnyOtherByteIsEscAndThatKey) {
  std::vector<int> bytes;
  for (int byte = 0; byte < 0x20; ++byte) {
    if (byte != '\b' && byte != '\t' && byte != '\r' && byte != 0x1b) bytes.push_back(byte);
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    bytes.push_back(byte);
  for (const int byte : bytes) {
    SCOPED_TRACE(byte);
    const std::string key(1, char(byte));
    const std::vector<std::string> alone = decodeWhole(key);
    ASSERT_EQ(alone.size(), 1u);
    std::vector<std::string> keys{"\x1b"};
    keys.push_back(alone[0]);
    expectKeys("\x1b" + key, keys);
  }
}

}  // namespace
}  // namespace morvanel
