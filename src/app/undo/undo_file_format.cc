#include "app/undo/undo_file_format.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace morvanel::undo {
namespace {

constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kPathLengthOffset = 12;
constexpr std::size_t kNotesLengthOffset = 16;
constexpr std::size_t kTrailerCountOffset = 8;
constexpr std::size_t kTrailerCrcOffset = 12;
constexpr std::size_t kEntryClearFromOffset = 8;
constexpr std::size_t kEntryNoteEndOffset = 10;
constexpr std::size_t kEntryBeforeOffset = 12;
constexpr int kLastClearFrom = NotesRecord::kTextLength - 1;  // 253

template <typename Unsigned>
void appendLittleEndian(std::string& out, Unsigned value) {
  // Lowest byte first whatever the host's order: a 16-bit 0x0102 goes out as 02 01.
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

template <typename Unsigned>
Unsigned readLittleEndian(std::string_view bytes, std::size_t offset) {
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    // Through uint8_t first: where char is signed, a byte such as 0x80 would otherwise spread ones
    // over the higher bytes of the value. The caller has to make sure that the bytes are there.
    value |= static_cast<Unsigned>(static_cast<std::uint8_t>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

Parsed withProblem(Problem problem, std::uint16_t version = 0) {
  Parsed parsed;
  parsed.problem = problem;
  parsed.version = version;
  return parsed;
}

// The CRC-32 the trailer holds: every byte before its CRC field, the state read as 0.
std::uint32_t checksumOf(std::string_view bytes) {
  Checksum checksum;
  checksum.add(bytes.substr(0, kStateOffset));
  // The opening's own state takes the place of the file's, so the sum is the same before and after
  // the file is marked complete.
  checksum.add(encodeOpening().substr(kStateOffset));
  checksum.add(bytes.substr(kOpeningSize));
  return checksum.value();
}

bool pathIsAcceptable(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

// Whether the note's end is where a walk finds it: after the three NULs from the clearing point
// on, or, for a clearing of the whole text (a split terminator's later record), after the
// text's leading NULs.
bool noteEndAgrees(const Entry& entry) {
  const std::string_view text = entry.textBefore();
  const auto clearFrom = static_cast<std::size_t>(entry.clearFrom);
  const bool wholeTerminator =
      text.substr(clearFrom, NotesRecord::kTerminator.size()) == NotesRecord::kTerminator &&
      entry.noteEnd == noteEndPosition(text, entry.clearFrom, /*splitTerminator=*/false);
  const bool splitTerminator = entry.clearFrom == 0 && entry.noteEnd > 0 &&
                               entry.noteEnd == noteEndPosition(text, 0, /*splitTerminator=*/true);
  return wholeTerminator || splitTerminator;
}

// An entry's fields, or nothing when one is out of range for a file of `notesLength` bytes. An
// entry of version 1 holds no note end: a whole clearing is taken as a split terminator's, so
// that what it removed is counted from the first byte that is not NUL.
std::optional<Entry> readEntry(std::string_view bytes, std::uint64_t notesLength,
                               std::uint16_t version) {
  const auto recordNumber = readLittleEndian<std::uint32_t>(bytes, 0);
  const auto rin = readLittleEndian<std::uint32_t>(bytes, 4);
  const auto clearFrom = readLittleEndian<std::uint16_t>(bytes, kEntryClearFromOffset);
  const auto noteEnd = readLittleEndian<std::uint16_t>(bytes, kEntryNoteEndOffset);
  constexpr auto kLargest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  const bool recordInFile =
      recordNumber >= 1 && std::uint64_t{recordNumber} * kRecordLength <= notesLength;
  const bool firstVersion = version == kVersionWithoutNoteEnd;
  if (!recordInFile || recordNumber > kLargest || rin < 1 || rin > kLargest ||
      clearFrom > kLastClearFrom || (firstVersion && noteEnd != 0)) {
    return std::nullopt;
  }
  Entry entry;
  entry.recordNumber = static_cast<std::int32_t>(recordNumber);
  entry.rin = static_cast<std::int32_t>(rin);
  entry.clearFrom = clearFrom;
  entry.noteEnd = noteEnd;
  std::copy_n(bytes.begin() + kEntryBeforeOffset, kRecordLength, entry.before.begin());
  if (firstVersion) {
    entry.noteEnd = noteEndPosition(entry.textBefore(), clearFrom, clearFrom == 0);
  } else if (!noteEndAgrees(entry)) {
    return std::nullopt;
  }
  return entry;
}

// Every entry, or nothing when one is out of range or does not follow on from the record's
// previous entry: a record written twice was, before its second write, as its first left it.
std::optional<std::vector<Entry>> readEntries(std::string_view bytes, std::uint64_t notesLength,
                                              std::uint16_t version) {
  std::vector<Entry> entries;
  std::map<std::int32_t, RecordBytes> lastAfter;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kEntrySize) {
    std::optional<Entry> entry = readEntry(bytes.substr(offset, kEntrySize), notesLength, version);
    if (!entry) return std::nullopt;
    const auto previous = lastAfter.find(entry->recordNumber);
    if (previous != lastAfter.end() && previous->second != entry->before) return std::nullopt;
    lastAfter[entry->recordNumber] = entry->after();
    entries.push_back(*entry);
  }
  return entries;
}

// The checks of a complete file of the version given, from its fixed header on.
Parsed parseComplete(std::string_view bytes, std::uint16_t version) {
  const auto torn = withProblem(Problem::kTornOrAltered, version);
  if (bytes.size() < kFixedHeaderSize + kTrailerSize) return torn;
  const std::size_t pathLength = readLittleEndian<std::uint32_t>(bytes, kPathLengthOffset);
  if (pathLength < 1 || pathLength > kLongestPath) return torn;
  const std::size_t entriesStart = kFixedHeaderSize + pathLength;
  if (bytes.size() < entriesStart + kTrailerSize) return torn;
  const std::size_t entriesSize = bytes.size() - entriesStart - kTrailerSize;
  if (entriesSize % kEntrySize != 0) return torn;

  const std::string_view trailer = bytes.substr(bytes.size() - kTrailerSize);
  const std::size_t entryCount = entriesSize / kEntrySize;
  if (trailer.substr(0, kTrailerMagic.size()) != kTrailerMagic ||
      readLittleEndian<std::uint32_t>(trailer, kTrailerCountOffset) != entryCount ||
      readLittleEndian<std::uint32_t>(trailer, kTrailerCrcOffset) !=
          checksumOf(bytes.substr(0, bytes.size() - kTrailerSize + kTrailerCrcOffset))) {
    return torn;
  }

  Parsed parsed = withProblem(Problem::kNone, version);
  parsed.contents.notesPath = std::string(bytes.substr(kFixedHeaderSize, pathLength));
  parsed.contents.notesLength = readLittleEndian<std::uint64_t>(bytes, kNotesLengthOffset);
  if (!pathIsAcceptable(parsed.contents.notesPath)) return torn;
  auto entries =
      readEntries(bytes.substr(entriesStart, entriesSize), parsed.contents.notesLength, version);
  if (!entries) return torn;
  parsed.contents.entries = std::move(*entries);
  return parsed;
}

}  // namespace

std::string_view Entry::textBefore() const {
  return std::string_view(before.data() + kLinkLength, before.size() - kLinkLength);
}

// With clearFrom 100 this keeps the link bytes and text positions 0 to 99; the rest stays NUL from
// the initialisation.
RecordBytes Entry::after() const {
  RecordBytes bytes{};
  std::copy_n(before.begin(), kLinkLength + clearFrom, bytes.begin());
  return bytes;
}

std::string encodeOpening() {
  std::string out(kMagic);
  appendLittleEndian(out, kVersion);
  appendLittleEndian(out, kStateBeingWritten);
  return out;
}

std::string encodeHeaderRest(std::string_view notesPath, std::uint64_t notesLength) {
  std::string out;
  appendLittleEndian(out, static_cast<std::uint32_t>(notesPath.size()));
  appendLittleEndian(out, notesLength);
  out.append(notesPath);
  return out;
}

std::string encodeEntry(const Entry& entry) {
  std::string out;
  appendLittleEndian(out, static_cast<std::uint32_t>(entry.recordNumber));
  appendLittleEndian(out, static_cast<std::uint32_t>(entry.rin));
  appendLittleEndian(out, static_cast<std::uint16_t>(entry.clearFrom));
  appendLittleEndian(out, static_cast<std::uint16_t>(entry.noteEnd));
  out.append(entry.before.data(), entry.before.size());
  return out;
}

std::string encodeTrailer(std::uint32_t entryCount, std::uint32_t crc) {
  std::string out(kTrailerMagic);
  appendLittleEndian(out, entryCount);
  appendLittleEndian(out, crc);
  return out;
}

std::string encodeTrailerWithChecksum(std::uint32_t entryCount, Checksum running) {
  // The 0 is a filler that the cut removes. running is a copy, so the caller's own sum does not
  // move on.
  running.add(encodeTrailer(entryCount, 0).substr(0, kTrailerCrcOffset));
  return encodeTrailer(entryCount, running.value());
}

std::string encodeCompleteState() {
  std::string out;
  appendLittleEndian(out, kStateComplete);
  return out;
}

void Checksum::add(std::string_view bytes) {
  if (bytes.empty()) return;  // zlib takes a null buffer as a request for the initial value
  crc_ = static_cast<std::uint32_t>(
      crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

Parsed parse(std::string_view bytes) {
  if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
    return withProblem(Problem::kNotAnUndoFile);
  }
  if (bytes.size() < kOpeningSize) return withProblem(Problem::kTornOrAltered);
  const auto version = readLittleEndian<std::uint16_t>(bytes, kVersionOffset);
  if (version != kVersion && version != kVersionWithoutNoteEnd) {
    return withProblem(Problem::kUnknownVersion, version);
  }
  const auto state = readLittleEndian<std::uint16_t>(bytes, kStateOffset);
  if (state == kStateBeingWritten) return withProblem(Problem::kNeverCompleted, version);
  if (state != kStateComplete) return withProblem(Problem::kTornOrAltered, version);
  return parseComplete(bytes, version);
}

}  // namespace morvanel::undo
