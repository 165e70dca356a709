#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/decoded_keys.h"
#include "runtime/console/key_codes.h"

namespace morvanel {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

using testing::decodeBytewise;
using testing::decodeWhole;
using testing::drain;
using testing::ext;

// An arbitrary fixed instant; only the distances from it matter.
const Clock::time_point kStart{};

// One row of the key table: the name for the failure trace, the bytes as the terminal sends them,
// and the keys expected once the escape wait has run out.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

// Shared by the one-read and the byte-by-byte test, so a new row is checked both ways. The
// expected keys are those after the wait, which is why a bare Esc or an unfinished Esc [ can stand
// here with a result. Some literals are split before a letter or digit because a hex escape would
// otherwise take it in.
const std::vector<Case>& keyCases() {
  // In the xterm forms the second parameter is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl. So 7
  // is Ctrl with Alt, which counts as Alt, and 6 is Ctrl with Shift, which counts as Ctrl. F1 to
  // F10 start at 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt: Ctrl-F10 is 94 + 9 = 103,
  // and Ctrl-Alt-F2 is 104 + 1 = 105. F11 and F12 have a separate run from 133.
  static const std::vector<Case> cases = {
      // Function keys: xterm, VT220 and rxvt, the Linux console.
      {"F1 xterm", "\x1bOP", {ext(59)}},
      {"F2 xterm", "\x1bOQ", {ext(60)}},
      {"F3 xterm", "\x1bOR", {ext(61)}},
      {"F4 xterm", "\x1bOS", {ext(62)}},
      {"F1 VT220", "\x1b[11~", {ext(59)}},
      {"F4 VT220", "\x1b[14~", {ext(62)}},
      {"F5", "\x1b[15~", {ext(63)}},
      {"F6", "\x1b[17~", {ext(64)}},
      {"F7", "\x1b[18~", {ext(65)}},
      {"F8", "\x1b[19~", {ext(66)}},
      {"F9", "\x1b[20~", {ext(67)}},
      {"F10", "\x1b[21~", {ext(68)}},
      {"F11", "\x1b[23~", {ext(133)}},
      {"F12", "\x1b[24~", {ext(134)}},
      {"F1 Linux console", "\x1b[[A", {ext(59)}},
      {"F2 Linux console", "\x1b[[B", {ext(60)}},
      {"F3 Linux console", "\x1b[[C", {ext(61)}},
      {"F4 Linux console", "\x1b[[D", {ext(62)}},
      {"F5 Linux console", "\x1b[[E", {ext(63)}},
      // Their modified forms.
      {"Shift-F1 xterm", "\x1b[1;2P", {ext(84)}},
      {"Shift-F1 older xterm", "\x1bO2P", {ext(84)}},
      {"Ctrl-F1 xterm", "\x1b[1;5P", {ext(94)}},
      {"Alt-F1 xterm", "\x1b[1;3P", {ext(104)}},
      {"Shift-F5", "\x1b[15;2~", {ext(88)}},
      {"Ctrl-F10", "\x1b[21;5~", {ext(103)}},
      {"Alt-F10", "\x1b[21;3~", {ext(113)}},
      {"Ctrl-Alt-F2 counts as Alt", "\x1b[1;7Q", {ext(105)}},
      {"Shift-F11", "\x1b[23;2~", {ext(135)}},
      {"Ctrl-F12", "\x1b[24;5~", {ext(138)}},
      {"Alt-F12", "\x1b[24;3~", {ext(140)}},
      {"Shift-F3 Linux console", "\x1b[25~", {ext(86)}},
      {"Shift-F10 Linux console", "\x1b[34~", {ext(93)}},
      {"Shift-F5 rxvt", "\x1b[15$", {ext(88)}},
      {"Ctrl-F5 rxvt", "\x1b[15^", {ext(98)}},
      // Cursor keys: normal mode, application mode, the VT220 and Linux console numbers.
      {"Up", "\x1b[A", {ext(72)}},
      {"Down", "\x1b[B", {ext(80)}},
      {"Right", "\x1b[C", {ext(77)}},
      {"Left", "\x1b[D", {ext(75)}},
      {"Up application mode", "\x1bOA", {ext(72)}},
      {"Down application mode", "\x1bOB", {ext(80)}},
      {"Right application mode", "\x1bOC", {ext(77)}},
      {"Left application mode", "\x1bOD", {ext(75)}},
      {"Home xterm", "\x1b[H", {ext(71)}},
      {"End xterm", "\x1b[F", {ext(79)}},
      {"Home application mode", "\x1bOH", {ext(71)}},
      {"End application mode", "\x1bOF", {ext(79)}},
      {"Home VT220 and Linux console", "\x1b[1~", {ext(71)}},
      {"End VT220 and Linux console", "\x1b[4~", {ext(79)}},
      {"Home rxvt", "\x1b[7~", {ext(71)}},
      {"End rxvt", "\x1b[8~", {ext(79)}},
      {"Ins", "\x1b[2~", {ext(82)}},
      {"Del", "\x1b[3~", {ext(83)}},
      {"PgUp", "\x1b[5~", {ext(73)}},
      {"PgDn", "\x1b[6~", {ext(81)}},
      // Their modified forms.
      {"Ctrl-Right", "\x1b[1;5C", {ext(116)}},
      {"Ctrl-Left", "\x1b[1;5D", {ext(115)}},
      {"Ctrl-Up", "\x1b[1;5A", {ext(141)}},
      {"Ctrl-Down", "\x1b[1;5B", {ext(145)}},
      {"Ctrl-Home", "\x1b[1;5H", {ext(119)}},
      {"Ctrl-End", "\x1b[1;5F", {ext(117)}},
      {"Ctrl-End VT220 form", "\x1b[4;5~", {ext(117)}},
      {"Ctrl-PgUp", "\x1b[5;5~", {ext(132)}},
      {"Ctrl-PgDn", "\x1b[6;5~", {ext(118)}},
      {"Ctrl-Del", "\x1b[3;5~", {ext(147)}},
      {"Alt-Up", "\x1b[1;3A", {ext(152)}},
      {"Alt-Down", "\x1b[1;3B", {ext(160)}},
      {"Alt-Left", "\x1b[1;3D", {ext(155)}},
      {"Alt-Del", "\x1b[3;3~", {ext(163)}},
      {"Shift-Up keeps the code of Up", "\x1b[1;2A", {ext(72)}},
      {"Shift-Del keeps the code of Del", "\x1b[3;2~", {ext(83)}},
      {"Ctrl-Shift-Right counts as Ctrl", "\x1b[1;6C", {ext(116)}},
      {"Ctrl-Right application mode", "\x1bO5C", {ext(116)}},
      {"Ctrl-Left rxvt", "\x1bOd", {ext(115)}},
      {"Shift-Right rxvt", "\x1b[c", {ext(77)}},
      {"Ctrl-Home rxvt", "\x1b[7^", {ext(119)}},
      {"Shift-Tab", "\x1b[Z", {ext(15)}},
      // Alt with a letter, a digit or a key of the main block.
      {"Alt-Q", "\x1bq", {ext(16)}},
      {"Alt-P", "\x1bp", {ext(25)}},
      {"Alt-A",
       "\x1b"
       "a",
       {ext(30)}},
      {"Alt-B",
       "\x1b"
       "b",
       {ext(48)}},
      {"Alt-L", "\x1bl", {ext(38)}},
      {"Alt-Z", "\x1bz", {ext(44)}},
      {"Alt-M", "\x1bm", {ext(50)}},
      {"Alt-Shift-X as Alt-X", "\x1bX", {ext(45)}},
      {"Alt-1",
       "\x1b"
       "1",
       {ext(120)}},
      {"Alt-9",
       "\x1b"
       "9",
       {ext(128)}},
      {"Alt-0",
       "\x1b"
       "0",
       {ext(129)}},
      {"Alt-minus", "\x1b-", {ext(130)}},
      {"Alt-Backspace", "\x1b\x7f", {ext(14)}},
      {"Alt-Enter", "\x1b\r", {ext(28)}},
      // Keys with a character.
      {"letters and Enter", "ab\r", {"a", "b", "\r"}},
      {"Backspace 127 becomes 8", "\x7f", {"\b"}},
      {"Ctrl-H stays 8", "\b", {"\b"}},
      {"Ctrl-C, -O, -Q, -S, -V, -Z, -\\ are keys",
       "\x03\x0f\x11\x13\x16\x1a\x1c",
       {"\x03", "\x0f", "\x11", "\x13", "\x16", "\x1a", "\x1c"}},
      {"Ctrl-J", "\n", {"\n"}},
      {"Tab", "\t", {"\t"}},
      {"Ctrl-2 gives 0 3", std::string(1, '\0'), {ext(3)}},
      {"lone Esc after the wait", "\x1b", {"\x1b"}},
      {"Esc Esc: one Esc, then another after the wait", "\x1b\x1b", {"\x1b", "\x1b"}},
      {"Esc then Ctrl-C: both count", "\x1b\x03", {"\x1b", "\x03"}},
      {"Esc [ alone is Alt-[", "\x1b[", {ext(26)}},
      {"Esc O alone is Alt-O", "\x1bO", {ext(24)}},
      // UTF-8 letters become their code page 437 bytes.
      {"e acute", "\xc3\xa9", {"\x82"}},
      {"u diaeresis and C cedilla", "\xc3\xbc\xc3\x87", {"\x81", "\x80"}},
      {"pound sign", "\xc2\xa3", {"\x9c"}},
      {"block and one half", "\xe2\x96\x88\xc2\xbd", {"\xdb", "\xab"}},
      {"smiling face is byte 1", "\xe2\x98\xba", {"\x01"}},
      {"euro sign is not in the code page",
       "\xe2\x82\xac"
       "a",
       {"a"}},
      {"a byte that starts no sequence is taken as it is", "\xe9x", {"\xe9", "x"}},
      {"a cut-off sequence is taken as it is after the wait", "\xc3", {"\xc3"}},
      // Sequences without a PC key are dropped whole; what follows counts.
      {"F13 unnumbered",
       "\x1b[27~"
       "a",
       {"a"}},
      {"keypad 5",
       "\x1b[E"
       "a",
       {"a"}},
      {"private parameters",
       "\x1b[?1;2c"
       "a",
       {"a"}},
      {"unknown modifier",
       "\x1b[1;99A"
       "a",
       {"a"}},
      {"an intermediate byte",
       "\x1b[1 q"
       "a",
       {"a"}},
      {"overlong parameters",
       "\x1b[11111111111111111111111~"
       "a",
       {"a"}},
      {"Linux console beyond F5",
       "\x1b[[Z"
       "a",
       {"a"}},
      {"Alt with a sign",
       "\x1b!"
       "a",
       {"a"}},
      {"a sequence broken by a control byte", "\x1b[1;\x03", {"\x03"}},
      {"a sequence broken by Esc", "\x1b[1\x1b[A", {ext(72)}},
      // Several keys in one read stay in order.
      {"type-ahead in order", "x\x1b[Ay\x1bOPz", {"x", ext(72), "y", ext(59), "z"}},
      // Numbers longer than any key's, which must not overflow while they are read.
      {"a key number of twelve digits", "\x1b[444444444444~x", {"x"}},
      {"a modifier of twelve digits", "\x1b[1;444444444444Cx", {"x"}},
  };
  return cases;
}

// A trailing Esc or cut-off sequence is settled by the helper's last step, so each row ends with
// nothing pending.
TEST(KeyDecoder, SequencesInOneRead) {
  for (const Case& test : keyCases()) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(decodeWhole(test.bytes), test.keys);
  }
}

// A sequence split over several reads that come within the wait is the same key.
TEST(KeyDecoder, SequencesSplitAcrossReads) {
  for (const Case& test : keyCases()) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(decodeBytewise(test.bytes), test.keys);
  }
}

// The bytes at and beside each end of the ranges each stage of a sequence takes. A byte that
// cannot go on with the sequence drops it and is read afresh as a key; a byte the stage takes
// but that names no key drops the sequence whole. Each case ends in a typed "x", so that the
// sequence is seen to end where it should.
TEST(KeyDecoder, EachStageAtAndBesideTheEndsOfItsRanges) {
  const Case cases[] = {
      // Text: DEL is Backspace, the byte 0 is Ctrl-2, the rest of ASCII is as it comes.
      {"text: 0x1F", "\x1fx", {"\x1f", "x"}},
      {"text: 0x7E", "~x", {"~", "x"}},
      {"text: DEL", "\x7fx", {"\b", "x"}},
      {"text: NUL", std::string("\0x", 2), {ext(3), "x"}},
      {"text: 0x80 alone", "\x80x", {"\x80", "x"}},
      {"text: 0x80 ending a UTF-8 letter", "\xe2\x96\x80x", {"\xdf", "x"}},
      // Esc [ [, the Linux console's F1 to F5: any printing byte ends it, a control byte or a
      // non-ASCII byte breaks it off.
      {"Esc [ [ then 0x1F", "\x1b[[\x1fx", {"\x1f", "x"}},
      {"Esc [ [ then a blank", "\x1b[[ x", {"x"}},
      {"Esc [ [ then 0x7E", "\x1b[[~x", {"x"}},
      {"Esc [ [ then DEL", "\x1b[[\x7fx", {"\b", "x"}},
      {"Esc [ [ then a UTF-8 letter", "\x1b[[\xc3\xa9x", {"\x82", "x"}},
      {"Esc [ [ then Esc", "\x1b[[\x1b[Ax", {ext(72), "x"}},
      {"Esc [ [ then @", "\x1b[[@x", {"x"}},
      {"Esc [ [ then F", "\x1b[[Fx", {"x"}},
      // CSI: parameter bytes 0x30 to 0x3F, intermediate bytes 0x20 to 0x2F, a last byte 0x40
      // to 0x7E; '[' starts the Linux console's form only as the first byte.
      {"CSI then 0x1F", "\x1b[\x1fx", {"\x1f", "x"}},
      {"CSI 1 then 0x1F", "\x1b[1\x1fx", {"\x1f", "x"}},
      {"CSI 1 then a blank", "\x1b[1 ~x", {"x"}},
      {"CSI 1 then 0x2F", "\x1b[1/~x", {"x"}},
      {"CSI with 0x30 among the parameters", "\x1b[03~x", {ext(83), "x"}},
      {"CSI with 0x3F among the parameters", "\x1b[?3~x", {"x"}},
      {"CSI with a colon among the parameters", "\x1b[3:5~x", {"x"}},
      {"CSI 2 and the last byte 0x40", "\x1b[2@x", {ext(146), "x"}},
      {"CSI 2 and the last byte 0x7E", "\x1b[2~x", {ext(82), "x"}},
      {"CSI then DEL", "\x1b[\x7fx", {"\b", "x"}},
      {"CSI 1 then DEL", "\x1b[1\x7fx", {"\b", "x"}},
      {"CSI 1 then a UTF-8 letter", "\x1b[1\xc3\xa9x", {"\x82", "x"}},
      {"CSI 1 then [", "\x1b[1[x", {"x"}},
      {"CSI with 16 parameter bytes", "\x1b[0000000000000003~x", {ext(83), "x"}},
      {"CSI with 17 parameter bytes", "\x1b[00000000000000003~x", {"x"}},
      // SS3 takes parameter bytes and a last byte, no intermediate byte.
      {"SS3 then 0x1F", "\x1bO\x1fx", {"\x1f", "x"}},
      {"SS3 then a blank", "\x1bO x", {" ", "x"}},
      {"SS3 then 0x2F", "\x1bO/x", {"/", "x"}},
      {"SS3 5 then DEL", "\x1bO5\x7fx", {"\b", "x"}},
      {"SS3 then [", "\x1bO[x", {"x"}},
      // Cut off by the end of the wait: only Esc [ and Esc O alone are keys.
      {"Esc [ 1 cut off", "\x1b[1", {}},
      {"Esc [ and a blank cut off", "\x1b[ ", {}},
      {"Esc [ [ cut off", "\x1b[[", {}},
      {"Esc O 5 cut off", "\x1bO5", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(decodeWhole(test.bytes), test.keys);
    EXPECT_EQ(decodeBytewise(test.bytes), test.keys);
  }
}

// The deadline tells the caller how long it may sleep before it has to call advanceTo(); it is
// there only while something is held back.
TEST(KeyDecoder, LoneEscWaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  decoder.feed("\x1b", kStart);
  EXPECT_FALSE(decoder.hasKey());
  ASSERT_TRUE(decoder.deadline().has_value());
  EXPECT_EQ(*decoder.deadline(), kStart + KeyDecoder::kEscapeWait);
  // One millisecond short of the deadline nothing is released, and takeKey() on an empty queue
  // gives an empty string.
  decoder.advanceTo(kStart + KeyDecoder::kEscapeWait - 1ms);
  EXPECT_EQ(decoder.takeKey(), "");
  // The deadline itself already counts as over, so a caller that wakes exactly then gets its key.
  decoder.advanceTo(kStart + KeyDecoder::kEscapeWait);
  EXPECT_EQ(decoder.takeKey(), "\x1b");
  EXPECT_FALSE(decoder.deadline().has_value());
}

// An Esc within the wait of the Esc before it is the Esc key for that one, and starts a sequence
// of its own, with a wait of its own from its arrival: here the rest of the sequence, Left in
// reads of one byte, comes after the first Esc's wait but within the second's.
TEST(KeyDecoder, AnEscAfterAnEscStartsASequenceOfItsOwn) {
  KeyDecoder decoder;
  decoder.feed("\x1b", kStart);
  decoder.feed("\x1b", kStart + 35ms);
  ASSERT_TRUE(decoder.deadline().has_value());
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*decoder.deadline() - kStart),
            35ms + KeyDecoder::kEscapeWait);
  for (const char c : std::string_view("\x1b[DZ"))
    decoder.feed(std::string_view(&c, 1), kStart + 70ms);
  decoder.advanceTo(kStart + 70ms + KeyDecoder::kEscapeWait);
  EXPECT_EQ(drain(decoder), (std::vector<std::string>{"\x1b", "\x1b", ext(75), "Z"}));
}

// The two times hold only if kEscapeWait lies between 20 and 80 ms; a change to the constant
// beyond that needs new times here.
TEST(KeyDecoder, EscThenLetterIsAltWithinTheWaitAndTwoKeysAfterIt) {
  KeyDecoder within;
  within.feed("\x1b", kStart);
  within.feed("f", kStart + 20ms);
  EXPECT_EQ(drain(within), std::vector<std::string>{ext(33)});

  KeyDecoder after;
  after.feed("\x1b", kStart);
  // No advanceTo() comes between the reads: feed() itself must first settle the Esc whose wait ran
  // out before the new byte arrived, or the two would join into Alt-F.
  after.feed("f", kStart + 80ms);
  EXPECT_EQ(drain(after), (std::vector<std::string>{"\x1b", "f"}));
}

// In time, the same bytes would be Ctrl-Right. Once the wait is over the begun sequence vanishes
// without a key, unlike a lone Esc, and the late bytes are read as typed characters.
TEST(KeyDecoder, CutOffSequenceAfterTheWaitIsDroppedAndTheRestIsText) {
  KeyDecoder decoder;
  decoder.feed("\x1b[1;", kStart);
  decoder.feed("5C", kStart + 200ms);
  EXPECT_EQ(drain(decoder), (std::vector<std::string>{"5", "C"}));
}

// A lead byte of a UTF-8 letter is held back like an Esc, since 0xC3 alone could also be a key by
// itself. The second byte makes it an e acute, 0x82 in the code page.
TEST(KeyDecoder, Utf8LetterSplitAcrossReadsWithinTheWait) {
  KeyDecoder decoder;
  decoder.feed("\xc3", kStart);
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("\xa9", kStart + 10ms);
  EXPECT_EQ(drain(decoder), std::vector<std::string>{"\x82"});
}

TEST(KeyDecoder, ClearDropsKeysAndUnfinishedSequences) {
  KeyDecoder decoder;
  decoder.feed("ab\x1b[1", kStart);
  decoder.clear();
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_FALSE(decoder.deadline().has_value());
  // Had clear() kept the begun sequence, this byte would complete Esc [ 1 ~ and give Home instead
  // of a tilde.
  decoder.feed("~", kStart + 1ms);
  EXPECT_EQ(drain(decoder), std::vector<std::string>{"~"});
}

// Any bytes at all, cut into reads anywhere within the wait, decode as they do in one read,
// and every key is a key string: one byte other than 0, or 0 and a code.
TEST(KeyDecoder, ReadBoundariesNeverChangeTheKeys) {
  // A fixed seed, so that a failing round comes up again in the next run.
  std::mt19937 random(7);
  // Mostly bytes that begin, continue or end a sequence, since evenly random bytes would seldom
  // form one.
  const std::string alphabet = "\x1b[O;~1235ABCDHPZa\x7f\x03\xc3\xa9\xe2\x96\x88 $^";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = std::uniform_int_distribution<int>(1, 24)(random);
    for (int i = 0; i < length; ++i) {
      // About one byte in four can have any value, 0 included; the others come from the alphabet.
      bytes += random() % 4 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()];
    }
    KeyDecoder split;
    for (std::size_t at = 0; at < bytes.size();) {
      // Reads of one to four bytes, the last one cut to what is left, so the loop ends exactly at
      // the end of the bytes.
      const std::size_t size = std::min<std::size_t>(bytes.size() - at, 1 + random() % 4);
      // Every read carries the same time, so no wait can run out between two of them and change
      // the result.
      split.feed(std::string_view(bytes).substr(at, size), kStart);
      at += size;
    }
    split.advanceTo(kStart + KeyDecoder::kEscapeWait);
    const std::vector<std::string> keys = drain(split);
    // Prints the bytes with escapes, so that control bytes in a failing input can be read and
    // copied into a row of the table.
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ASSERT_EQ(keys, decodeWhole(bytes));
    for (const std::string& key : keys) {
      // A single zero byte is not a valid key: the byte 0 that Ctrl-2 sends has to come out as 0
      // and 3.
      ASSERT_TRUE((key.size() == 1 && key[0] != '\0') || isExtendedKey(key));
    }
  }
}

}  // namespace
}  // namespace morvanel
