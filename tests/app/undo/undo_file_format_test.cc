#include "app/undo/undo_file_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvanel::undo {
namespace {

using namespace std::string_literals;

constexpr std::string_view kPath = "/home/ann/paf/NOTES2.DAT";
// Eight records, so 8 is the highest record number in range and 9 the first beyond it.
constexpr std::uint64_t kNotesLength = 8 * kRecordLength;

// The first two bytes are the link, low byte first, and the other 254 are text, all the same
// character.
RecordBytes recordOf(char link, char text) {
  RecordBytes bytes;
  bytes.fill(text);
  bytes[0] = link;
  bytes[1] = 0;
  return bytes;
}

// A record whose text holds a terminator at `at`, its other bytes `text`.
RecordBytes noteEndingAt(int at, char text, char link = '\0') {
  RecordBytes bytes = recordOf(link, text);
  std::fill_n(bytes.begin() + kLinkLength + at, 3, '\0');
  return bytes;
}

// The write at a whole terminator from `clearFrom`, or with `noteEnd` given, anywhere it ends.
Entry entry(std::int32_t recordNumber, std::int32_t rin, int clearFrom, const RecordBytes& before,
            int noteEnd = -1) {
  Entry made;
  made.recordNumber = recordNumber;
  made.rin = rin;
  made.clearFrom = clearFrom;
  made.noteEnd = noteEnd >= 0 ? noteEnd : clearFrom + 3;
  made.before = before;
  return made;
}

// Record 2 written twice: its terminator at 100, then the whole text as the later record of a
// split terminator, after its one leading NUL (a chain that RINs 3 and 9 end in); then record 5
// cleared from a terminator at its text's start.
std::vector<Entry> sampleEntries() {
  RecordBytes shared = noteEndingAt(100, 'a', '\x04');
  shared[kLinkLength] = '\0';
  const Entry first = entry(2, 3, 100, shared);
  const Entry second = entry(2, 9, 0, first.after(), 1);
  return {first, second, entry(5, 7, 0, noteEndingAt(0, 'q'))};
}

// The file as the writer writes it: every piece, the trailer with the running CRC-32, and the
// state left as 0 (being written) or set to 1 (complete). Of version 1, the entries hold 0 in
// place of the note's end.
std::string writtenFile(const std::vector<Entry>& entries, bool complete = true,
                        std::string_view path = kPath, std::uint16_t version = kVersion) {
  std::string bytes = encodeOpening() + encodeHeaderRest(path, kNotesLength);
  bytes[8] = static_cast<char>(version);
  for (const Entry& each : entries) {
    std::string encoded = encodeEntry(each);
    if (version == kVersionWithoutNoteEnd) encoded.replace(10, 2, 2, '\0');
    bytes += encoded;
  }
  Checksum checksum;
  checksum.add(bytes);
  bytes += encodeTrailerWithChecksum(static_cast<std::uint32_t>(entries.size()), checksum);
  if (complete) bytes.replace(kStateOffset, 2, encodeCompleteState());
  return bytes;
}

// Raw header and entry bytes (state 0) finished as a complete file with the trailer's first
// twelve bytes given, its CRC-32 agreeing with them all, so that only the contents are wrong.
std::string completedRaw(std::string body, std::string_view trailerStart) {
  body += trailerStart;
  Checksum checksum;
  checksum.add(body);
  body += std::string(4, '\0');
  // Only the last four bytes of this trailer, the CRC-32, are used; its magic and count of 0 are
  // cut off, since the caller's twelve bytes already stand in their place.
  body.replace(body.size() - 4, 4, encodeTrailer(0, checksum.value()).substr(12));
  body.replace(kStateOffset, 2, encodeCompleteState());
  return body;
}

// Supplies the proper magic with the given count, which need not match the entries in the body.
// The CRC of 0 is cut off and worked out by the other overload.
std::string completedRaw(const std::string& body, std::uint32_t entryCount) {
  return completedRaw(body, encodeTrailer(entryCount, 0).substr(0, 12));
}

TEST(UndoFileFormat, ThePiecesHaveTheDocumentedLayout) {
  EXPECT_EQ(encodeOpening(), "MVNLUNDO\x02\x00\x00\x00"s);
  EXPECT_EQ(encodeHeaderRest("/a", 0x0102030405060708),
            "\x02\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01/a"s);
  EXPECT_EQ(encodeTrailer(0x01020304, 0xA1B2C3D4), "MVNLEND.\x04\x03\x02\x01\xD4\xC3\xB2\xA1"s);
  EXPECT_EQ(encodeCompleteState(), "\x01\x00"s);

  const std::string encoded =
      encodeEntry(entry(0x01020304, 0x0A0B0C0D, 251, noteEndingAt(251, 't', 'L')));
  ASSERT_EQ(encoded.size(), kEntrySize);
  EXPECT_EQ(encoded.substr(0, 12), "\x04\x03\x02\x01\x0D\x0C\x0B\x0A\xFB\x00\xFE\x00"s);
  EXPECT_EQ(encoded.substr(12), "L\0"s + std::string(251, 't') + "\0\0\0"s);
}

TEST(UndoFileFormat, TheChecksumIsZlibsCrc32ContinuedOverPieces) {
  Checksum whole;
  whole.add("123456789");
  EXPECT_EQ(whole.value(), 0xCBF43926u);  // the CRC-32 check value
  Checksum pieces;
  pieces.add("1234");
  // zlib's crc32 answers a null buffer with its starting value, so passing this piece straight
  // through would lose the sum of "1234".
  pieces.add(std::string_view{});  // no buffer at all
  pieces.add("56789");
  EXPECT_EQ(pieces.value(), whole.value());
}

TEST(UndoFileFormat, AfterKeepsTheLinkAndTheTextBeforeTheClearingPointOnly) {
  const RecordBytes before = recordOf('\x07', 's');
  // The limits of the range: 0 clears all 254 text bytes, 253 only the last one.
  for (const int clearFrom : {0, 1, 100, 253}) {
    SCOPED_TRACE(clearFrom);
    const RecordBytes after = entry(1, 1, clearFrom, before).after();
    const std::string expected =
        "\x07\0"s + std::string(clearFrom, 's') + std::string(254 - clearFrom, '\0');
    EXPECT_EQ(std::string(after.begin(), after.end()), expected);
  }
}

TEST(UndoFileFormat, AWrittenFileReadsBackAsItWasWritten) {
  const std::vector<Entry> entries = sampleEntries();
  const Parsed parsed = parse(writtenFile(entries));
  ASSERT_EQ(parsed.problem, Problem::kNone);
  EXPECT_EQ(parsed.version, kVersion);
  EXPECT_EQ(parsed.contents.notesPath, kPath);
  EXPECT_EQ(parsed.contents.notesLength, kNotesLength);
  ASSERT_EQ(parsed.contents.entries.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parsed.contents.entries[i].recordNumber, entries[i].recordNumber);
    EXPECT_EQ(parsed.contents.entries[i].rin, entries[i].rin);
    EXPECT_EQ(parsed.contents.entries[i].clearFrom, entries[i].clearFrom);
    EXPECT_EQ(parsed.contents.entries[i].noteEnd, entries[i].noteEnd);
    EXPECT_EQ(parsed.contents.entries[i].before, entries[i].before);
  }
  const Parsed empty = parse(writtenFile({}));
  EXPECT_EQ(empty.problem, Problem::kNone);
  EXPECT_TRUE(empty.contents.entries.empty());
}

// A file of the first version holds no note end: it is read as the clearing point tells it,
// after the terminator's three NULs, and for a clearing of the whole text after its leading
// NULs, also where the terminator stood at the text's start.
TEST(UndoFileFormat, AFileOfTheFirstVersionIsReadWithTheNoteEndsItsClearingsTell) {
  const Parsed parsed = parse(writtenFile(sampleEntries(), true, kPath, kVersionWithoutNoteEnd));
  ASSERT_EQ(parsed.problem, Problem::kNone);
  EXPECT_EQ(parsed.version, kVersionWithoutNoteEnd);
  std::vector<int> noteEnds;
  for (const Entry& each : parsed.contents.entries)
    noteEnds.push_back(each.noteEnd);
  EXPECT_EQ(noteEnds, (std::vector<int>{103, 1, 3}));

  // A note end where the first version holds 0, under a trailer made for it.
  std::string opening = encodeOpening();
  opening[8] = static_cast<char>(kVersionWithoutNoteEnd);
  const std::string body = opening + encodeHeaderRest(kPath, kNotesLength) +
                           encodeEntry(entry(2, 3, 10, noteEndingAt(10, 'r')));
  EXPECT_EQ(parse(completedRaw(body, 1)).problem, Problem::kTornOrAltered);
  std::string withZero = body;
  withZero.replace(withZero.size() - kEntrySize + 10, 2, 2, '\0');
  EXPECT_EQ(parse(completedRaw(withZero, 1)).problem, Problem::kNone);
}

// The answer depends on how much is left: under 8 bytes the magic cannot be recognised, and from 8
// to 11 the state is not yet whole. From 12 bytes on, a file with state 0 is reported as never
// completed, wherever it was cut.
TEST(UndoFileFormat, EveryTruncationIsRefused) {
  for (const bool complete : {true, false}) {
    const std::string file = writtenFile(sampleEntries(), complete);
    for (std::size_t length = 0; length < file.size(); ++length) {
      SCOPED_TRACE("complete " + std::to_string(complete) + ", length " + std::to_string(length));
      // Later assignments override earlier ones, so their order is part of the expectation.
      Problem expected = Problem::kTornOrAltered;
      if (length < kMagic.size()) expected = Problem::kNotAnUndoFile;
      if (!complete && length >= kOpeningSize) expected = Problem::kNeverCompleted;
      EXPECT_EQ(parse(std::string_view(file).substr(0, length)).problem, expected);
    }
  }
}

TEST(UndoFileFormat, EveryFlippedBitIsRefused) {
  const std::string file = writtenFile(sampleEntries());
  for (std::size_t offset = 0; offset < file.size(); ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ", bit " + std::to_string(bit));
      std::string altered = file;
      altered[offset] = static_cast<char>(altered[offset] ^ (1 << bit));
      // A CRC-32 detects any single flipped bit in what it covers. The state is different, as the
      // sum was made before it was set: a flip there gives 0, or a value that is neither 0 nor 1.
      Problem expected = Problem::kTornOrAltered;
      if (offset < 8) expected = Problem::kNotAnUndoFile;
      if (offset == 8 || offset == 9) expected = Problem::kUnknownVersion;
      // State 1 with its low bit cleared reads as 0: a file never completed.
      if (offset == kStateOffset && bit == 0) expected = Problem::kNeverCompleted;
      EXPECT_EQ(parse(altered).problem, expected);
    }
  }
}

TEST(UndoFileFormat, AnAddedByteIsRefused) {
  const std::string file = writtenFile(sampleEntries());
  EXPECT_EQ(parse(file + '\0').problem, Problem::kTornOrAltered);
  // The doubled file still ends in a genuine trailer, but its count of 3 and its CRC-32 describe
  // one copy only.
  EXPECT_EQ(parse(file + file).problem, Problem::kTornOrAltered);
}

TEST(UndoFileFormat, AForeignFileIsNotAnUndoFile) {
  // These include a magic cut short, one in the wrong case, and the trailer's magic where the
  // header's belongs.
  const std::vector<std::string> foreign = {"",
                                            "MVNL",
                                            "mvnlundo\x01\x00\x01\x00"s,
                                            std::string(256, '\0'),
                                            "MVNLEND." + writtenFile(sampleEntries()).substr(8),
                                            "\x04\x00" + std::string(254, 'a')};  // a notes record
  for (const std::string& bytes : foreign) {
    SCOPED_TRACE(bytes.substr(0, 12));
    EXPECT_EQ(parse(bytes).problem, Problem::kNotAnUndoFile);
  }
}

TEST(UndoFileFormat, AnotherVersionIsUnknownAndNamed) {
  for (const std::uint16_t version : {0, 3, 0x0100, 0x0201, 0xFFFF}) {
    SCOPED_TRACE(version);
    std::string file = writtenFile(sampleEntries());
    file[8] = static_cast<char>(version & 0xFF);
    file[9] = static_cast<char>(version >> 8);
    const Parsed parsed = parse(file);
    EXPECT_EQ(parsed.problem, Problem::kUnknownVersion);
    EXPECT_EQ(parsed.version, version);
  }
}

// The CRC-32 was made with the state at 0 and says nothing about the value set later, so the state
// needs a check of its own.
TEST(UndoFileFormat, AStateOtherThanZeroOrOneIsRefused) {
  std::string file = writtenFile(sampleEntries());
  file[kStateOffset] = 2;
  EXPECT_EQ(parse(file).problem, Problem::kTornOrAltered);
}

TEST(UndoFileFormat, APathLengthOutOfBoundsIsRefusedAtItsLimits) {
  // The slash counts towards the limit, so this path is exactly kLongestPath bytes long. The
  // encoder writes the longer and the empty path without complaint; refusing them is up to parse.
  const std::string longest = "/" + std::string(kLongestPath - 1, 'p');
  EXPECT_EQ(parse(writtenFile(sampleEntries(), true, longest)).problem, Problem::kNone);
  const std::string tooLong = longest + "p";
  EXPECT_EQ(parse(writtenFile(sampleEntries(), true, tooLong)).problem, Problem::kTornOrAltered);
  EXPECT_EQ(parse(writtenFile(sampleEntries(), true, "")).problem, Problem::kTornOrAltered);
}

// Contents a checksum cannot catch, since the trailer was made for them: each must be refused
// by its own check.
TEST(UndoFileFormat, ContentsOutOfRangeAreRefusedEvenWithAnAgreeingTrailer) {
  const RecordBytes record = noteEndingAt(10, 'r', '\x01');
  const std::string header = encodeOpening() + encodeHeaderRest(kPath, kNotesLength);
  const std::string hugeFileHeader = encodeOpening() + encodeHeaderRest(kPath, UINT64_MAX);
  const Entry first = entry(2, 3, 10, record);
  RecordBytes split = recordOf('\x01', 'r');
  split[kLinkLength] = split[kLinkLength + 1] = '\0';
  struct Case {
    std::string name;
    std::string body;
    std::uint32_t entryCount;
  };
  const std::vector<Case> cases = {
      {"record number 0", header + encodeEntry(entry(0, 3, 10, record)), 1},
      {"record past the notes file", header + encodeEntry(entry(9, 3, 10, record)), 1},
      {"record number over 2^31", hugeFileHeader + encodeEntry(entry(-5, 3, 10, record)), 1},
      {"RIN 0", header + encodeEntry(entry(2, 0, 10, record)), 1},
      {"negative RIN", header + encodeEntry(entry(2, -1, 10, record)), 1},
      {"clearing from 254", header + encodeEntry(entry(2, 3, 254, record)), 1},
      {"no terminator where the clearing begins", header + encodeEntry(entry(2, 3, 9, record)), 1},
      {"the note's end inside the terminator", header + encodeEntry(entry(2, 3, 10, record, 12)),
       1},
      {"the note's end after the terminator's NULs",
       header + encodeEntry(entry(2, 3, 10, record, 14)), 1},
      {"a split's note end before its leading NULs' end",
       header + encodeEntry(entry(2, 3, 0, split, 1)), 1},
      {"a split's note end after its leading NULs", header + encodeEntry(entry(2, 3, 0, split, 3)),
       1},
      {"a split's note end of 0", header + encodeEntry(entry(2, 3, 0, recordOf('\x01', 'r'), 0)),
       1},
      {"second write not from the first's result",
       header + encodeEntry(first) + encodeEntry(entry(2, 9, 10, record)), 2},
      {"count that disagrees", header + encodeEntry(first), 2},
      {"entries not a whole number",
       header + encodeEntry(first) + encodeEntry(entry(5, 3, 10, record)).substr(0, kEntrySize - 1),
       1},
      {"relative path", encodeOpening() + encodeHeaderRest("paf/NOTES2.DAT", kNotesLength), 0},
      {"NUL in the path", encodeOpening() + encodeHeaderRest("/paf\0/N"s, kNotesLength), 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(parse(completedRaw(each.body, each.entryCount)).problem, Problem::kTornOrAltered);
  }
  // The same builder makes a file that is read when everything is in range, at its edges: a
  // terminator at the text's start and at its end, a split's later record of NULs alone.
  const std::string edges = encodeEntry(entry(1, 1, 0, noteEndingAt(0, 'r'))) +
                            encodeEntry(entry(8, 3, 251, noteEndingAt(251, 'r'))) +
                            encodeEntry(entry(7, 4, 0, recordOf('\x01', '\0'), 254)) +
                            encodeEntry(entry(6, 5, 0, split, 2));
  EXPECT_EQ(parse(completedRaw(header + edges, 4)).problem, Problem::kNone);
}

TEST(UndoFileFormat, ATrailerOfAnotherMagicIsRefusedEvenWithAnAgreeingChecksum) {
  const std::string body = encodeOpening() + encodeHeaderRest(kPath, kNotesLength);
  EXPECT_EQ(parse(completedRaw(body, "MVNLUNDO\0\0\0\0"s)).problem, Problem::kTornOrAltered);
  // The same body with the right magic and a count of 0 is read, which shows that the magic alone
  // caused the refusal above.
  EXPECT_EQ(parse(completedRaw(body, "MVNLEND.\0\0\0\0"s)).problem, Problem::kNone);
}

TEST(UndoFileFormat, TheChecksumCoversTheTrailersMagicAndCount) {
  // A writer that left the trailer's first bytes out of the CRC-32 makes a file that is refused.
  std::string bytes = encodeOpening() + encodeHeaderRest(kPath, kNotesLength);
  Checksum beforeTrailer;
  beforeTrailer.add(bytes);
  // This sum covers the 48 bytes of header and path, whereas the one writtenFile makes also takes
  // in the trailer's 12 bytes of magic and count.
  bytes += encodeTrailer(0, beforeTrailer.value());
  bytes.replace(kStateOffset, 2, encodeCompleteState());
  EXPECT_EQ(parse(bytes).problem, Problem::kTornOrAltered);
}

}  // namespace
}  // namespace morvanel::undo
