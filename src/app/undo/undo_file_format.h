#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paf/record_layouts.h"

// The undo file, version 2: what a repair with an undo file writes before it changes a byte of
// NOTES2.DAT, so that every record it changes can be put back. doc/undo-file.md describes it
// byte by byte; all its integers are little-endian. Version 1, still read, differs only in its
// entries: they do not hold where the note ends.
//
//   header   the magic, the version, the state, the notes file's length and absolute path
//   entries  one for each write of the repair that changes a record, in the order of the writes
//   trailer  its own magic, the number of entries and the CRC-32 of everything before it
//
// The state is written as 0 ("being written") with the first bytes of the file, and set to 1
// ("complete") only once the trailer is on the device; the repair begins only after that. So a
// file whose state is 0 was never completed, and the repair it was made for never began.
namespace morvanel::undo {

inline constexpr std::string_view kMagic = "MVNLUNDO";
inline constexpr std::string_view kTrailerMagic = "MVNLEND.";
inline constexpr std::uint16_t kVersion = 2;
// The first version, whose entries hold 0 where the note's end now stands.
inline constexpr std::uint16_t kVersionWithoutNoteEnd = 1;

inline constexpr std::uint16_t kStateBeingWritten = 0;
inline constexpr std::uint16_t kStateComplete = 1;

// The first bytes of the file, written when it is created: the magic, the version and the state
// (being written).
inline constexpr std::size_t kOpeningSize = 12;
inline constexpr std::size_t kStateOffset = 10;  // the state's two bytes
// The rest of the header's fixed part: the path's length (4 bytes) and the notes file's length
// (8 bytes); the path's bytes follow.
inline constexpr std::size_t kFixedHeaderSize = 24;
inline constexpr std::size_t kLongestPath = 4096;

inline constexpr std::size_t kRecordLength = NotesRecord::kLength;  // 256
// The record's two link bytes, before its text.
inline constexpr std::size_t kLinkLength = kRecordLength - NotesRecord::kTextLength;
inline constexpr std::size_t kEntrySize = 12 + kRecordLength;  // 268
inline constexpr std::size_t kTrailerSize = 16;

using RecordBytes = std::array<char, kRecordLength>;

// One write of the repair that changes a notes record.
struct Entry {
  std::int32_t recordNumber = 0;  // from 1, as the walk numbers notes records
  std::int32_t rin = 0;           // the individual whose repair makes the write
  int clearFrom = 0;  // the text position, from 0, from which the write makes the text NUL
  // The text position after the note's end (noteEndPosition): what the write removes is the
  // text from there to its last byte that is not NUL.
  int noteEnd = 0;
  RecordBytes before{};  // the record's 256 bytes just before the write

  // The record's bytes just after the write: its link and the text before clearFrom as they
  // were, NUL from there to its end.
  RecordBytes after() const;
  // The text just before the write.
  std::string_view textBefore() const;
};

// The pieces of the file as the writer writes them, in order. The trailer's CRC-32 covers every
// byte of the file before its own field, the state as written (0): everything written before the
// trailer, and then the trailer's magic and entry count.
std::string encodeOpening();
std::string encodeHeaderRest(std::string_view notesPath, std::uint64_t notesLength);
std::string encodeEntry(const Entry& entry);
// `crc` is the CRC-32 of every byte before its field; encodeTrailerWithChecksum works it out.
std::string encodeTrailer(std::uint32_t entryCount, std::uint32_t crc);
// The two bytes that replace the state at kStateOffset once the trailer is on the device.
std::string encodeCompleteState();

// zlib's CRC-32, continued over bytes as they are written.
class Checksum {
 public:
  void add(std::string_view bytes);
  std::uint32_t value() const { return crc_; }

 private:
  std::uint32_t crc_ = 0;
};

// The whole trailer for a file of `entryCount` entries, its CRC-32 continued from `running`
// (every byte before the trailer) over the trailer's magic and count.
std::string encodeTrailerWithChecksum(std::uint32_t entryCount, Checksum running);

// What reading a whole undo file finds.
enum class Problem {
  kNone,
  kNotAnUndoFile,   // too short for the magic, or another magic
  kUnknownVersion,  // a version this program cannot read
  kNeverCompleted,  // state 0: the repair never began
  kTornOrAltered,   // complete, but its length, trailer, checksum or contents do not agree
};

struct Contents {
  std::string notesPath;
  std::uint64_t notesLength = 0;
  std::vector<Entry> entries;
};

struct Parsed {
  Problem problem = Problem::kNone;
  std::uint16_t version = 0;  // the file's own, for kUnknownVersion and after
  Contents contents;          // only without a problem
};

Parsed parse(std::string_view bytes);

}  // namespace morvanel::undo
