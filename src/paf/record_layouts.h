#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/recordfile/record_files.h"

namespace morvanel {

// The code (0 to 255) of a 1-byte field's only byte; 0 for an empty field.
inline std::uint16_t byteCode(const StringVariable& field) {
  const std::string_view bytes = field.view();
  return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
}

// A 16-bit little-endian value from its two 1-byte fields, formed as the program forms it: the
// high byte shifted left by eight, the low byte added, in signed 16-bit arithmetic. Values from
// 0x8000 up come out negative. Inline: the pass forms one for every record it reads.
inline std::int16_t signed16(const StringVariable& low, const StringVariable& high) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>((byteCode(high) << 8) + byteCode(low)));
}

// The notes record that a notes pointer or a next link (an index counted from 0) addresses.
inline std::int32_t notesRecordNumber(std::int16_t index) {
  return std::int32_t{index} + 1;
}

// An individual of INDIV2.DAT: 90 bytes the program never interprets, then the index of the
// first record of the individual's notes chain (0: no notes). Record k holds RIN k - 1.
struct IndividualRecord {
  static constexpr int kLength = 92;
  static constexpr int kDataWidth = 90;

  StringVariable data;
  StringVariable pointerLow;
  StringVariable pointerHigh;

  void bind(RecordFiles& files, int fileNumber);
  std::int16_t notesPointer() const { return signed16(pointerLow, pointerHigh); }
};

// A record of NOTES2.DAT: the index of the chain's next record, then 254 bytes of note text.
// A note ends at the note terminator, three NUL bytes.
struct NotesRecord {
  static constexpr int kLength = 256;
  static constexpr int kTextLength = 254;
  static constexpr std::string_view kTerminator{"\0\0\0", 3};
  // An index is 0 to 32767: the records a pointer or a link can reach are 1 to 32,768.
  static constexpr std::int32_t kAddressableRecords = 32768;

  StringVariable linkLow;
  StringVariable linkHigh;
  StringVariable noteText;

  // The whole record as one field, held by the variable that becomes noteText.
  void bindWhole(RecordFiles& files, int fileNumber);
  // The division the pass works with: the two link bytes and the text.
  void bind(RecordFiles& files, int fileNumber);
  std::int16_t nextLink() const { return signed16(linkLow, linkHigh); }
};

// The 1-based position of the first note terminator in a record's text, 0 when it holds none.
int terminatorPosition(std::string_view text);

// How many NUL bytes a text ends in (0 to its length).
int trailingNulCount(std::string_view text);
int leadingNulCount(std::string_view text);

// Where the note ends in the record that holds its end, as the text position (from 0) after
// it: after the terminator's three NULs, which begin at `clearFrom`; in the later record of a
// terminator split across two records, after that record's leading NULs. Inline: the walk
// finds one for every note.
inline int noteEndPosition(std::string_view text, int clearFrom, bool splitTerminator) {
  if (splitTerminator) return leadingNulCount(text);
  return clearFrom + static_cast<int>(NotesRecord::kTerminator.size());
}

// What the repair of a record whose note ends at `noteEnd` removes from its text: the bytes
// after the note's end up to the last that is not NUL; none when only NULs follow it. A write
// that changes the record removes at least one byte: the bytes it clears before the note's end
// are the terminator's NULs or the record's leading NULs.
std::string_view bytesAfterNoteEnd(std::string_view text, int noteEnd);

}  // namespace morvanel
