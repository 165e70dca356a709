// The undo file's encoding, for this branch's own use until the codec's implementation
// (undo_file_format.cc) is merged in: this file goes at that merge.
#include <zlib.h>

#include "app/undo_file_format.h"

namespace morvanel::undo {
namespace {

// Writes the lowest byte first whatever the host's own byte order: 0x1234 in 2 bytes gives 0x34,
// 0x12. Bits above the given width are dropped.
void appendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string encodeOpening() {
  std::string out(kMagic);
  appendLittleEndian(out, kVersion, 2);
  appendLittleEndian(out, kStateBeingWritten, 2);
  return out;
}

// The path has no terminator, so its length goes first, in 4 bytes.
std::string encodeHeaderRest(std::string_view notesPath, std::uint64_t notesLength) {
  std::string out;
  appendLittleEndian(out, notesPath.size(), 4);
  appendLittleEndian(out, notesLength, 8);
  out += notesPath;
  return out;
}

std::string encodeEntry(const Entry& entry) {
  std::string out;
  appendLittleEndian(out, static_cast<std::uint32_t>(entry.recordNumber), 4);
  appendLittleEndian(out, static_cast<std::uint32_t>(entry.rin), 4);
  appendLittleEndian(out, static_cast<std::uint16_t>(entry.clearFrom), 2);
  // Fills the fixed part up to 12 bytes, where the record's old bytes begin.
  appendLittleEndian(out, 0, 2);
  out.append(entry.before.data(), entry.before.size());
  return out;
}

std::string encodeTrailer(std::uint32_t entryCount, std::uint32_t crc) {
  std::string out(kTrailerMagic);
  appendLittleEndian(out, entryCount, 4);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data());
  // Continues the caller's checksum over the trailer's magic and count; the 4 checksum bytes
  // themselves are not covered.
  const auto whole = static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(out.size())));
  appendLittleEndian(out, whole, 4);
  return out;
}

std::string encodeCompleteState() {
  std::string out;
  appendLittleEndian(out, kStateComplete, 2);
  return out;
}

void Checksum::add(std::string_view bytes) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  // zlib's crc32 continues from the earlier value, so adding a text in pieces gives the same
  // result as adding it whole.
  crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(bytes.size())));
}

RecordBytes Entry::after() const {
  RecordBytes bytes = before;
  // clearFrom counts from 0 in the text, which follows the two link bytes: 10 clears from record
  // byte 12 to the end and keeps the link. It must not exceed the text's length, or the range
  // would start past its end.
  std::fill(bytes.begin() + 2 + clearFrom, bytes.end(), '\0');
  return bytes;
}

}  // namespace morvanel::undo
