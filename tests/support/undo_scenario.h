#pragma once

// A repair and the undo file it kept, made with the program's own encoders (this header needs
// the app library): for the tests of putting a repair back, in-process and end to end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/undo/undo_file_format.h"
#include "support/paf_database.h"

namespace morvanel::testing {

class UndoScenario {
 public:
  // Notes records 1 to 4: record 1 untouched; record 2 ended by a terminator and stray bytes
  // (RIN 2); record 3 the end of a chain shared by RIN 3 and RIN 5, written twice, its stray
  // bytes with a quote, a backslash, a code page 437 letter and a control byte; record 4 the
  // second half of a split terminator, its text wholly cleared (RIN 4).
  UndoScenario() {
    using namespace std::string_literals;
    database_.setNotes(1, 0, "in no chain", '\0');
    database_.setNotes(2, 0, "Hello\0\0\0stray"s, '\0');
    database_.setNotes(3, 0, "Shared\0\0\0tail \"q\" \\ \x82 and more stray text\x01"s, '\0');
    database_.setNotes(4, 0, "\0more stray\x7F"s, '\0');
    addWrite(2, 2, 8);
    addWrite(3, 3, 30);
    addWrite(4, 4, 0);
    addWrite(3, 5, 9);
  }

  const PafDatabase& database() const { return database_; }
  const std::vector<undo::Entry>& entries() const { return entries_; }
  const std::string& notesBefore() const { return database_.notes(); }

  // The notes file after the repair's first `writes` writes: a run killed between them.
  std::string notesAfter(std::size_t writes) const {
    std::string notes = database_.notes();
    for (std::size_t i = 0; i < writes; ++i) {
      const undo::RecordBytes after = entries_[i].after();
      notes.replace(offsetOf(entries_[i].recordNumber), after.size(), after.data(), after.size());
    }
    return notes;
  }
  std::string notesAfterRepair() const { return notesAfter(entries_.size()); }

  // The undo file for the notes file at `notesPath`, complete or as left before completion.
  std::string undoFile(std::string_view notesPath, bool complete = true) const {
    std::string bytes =
        undo::encodeOpening() + undo::encodeHeaderRest(notesPath, notesBefore().size());
    for (const undo::Entry& entry : entries_)
      bytes += undo::encodeEntry(entry);
    undo::Checksum checksum;
    checksum.add(bytes);
    bytes += undo::encodeTrailerWithChecksum(static_cast<std::uint32_t>(entries_.size()), checksum);
    if (complete) bytes.replace(undo::kStateOffset, 2, undo::encodeCompleteState());
    return bytes;
  }

  static std::size_t offsetOf(std::int32_t recordNumber) {
    return static_cast<std::size_t>(recordNumber - 1) * undo::kRecordLength;
  }

 private:
  // A write of the repair, from the record as the writes before it left it.
  void addWrite(std::int32_t recordNumber, std::int32_t rin, int clearFrom) {
    const std::string notes = notesAfter(entries_.size());
    undo::Entry entry;
    entry.recordNumber = recordNumber;
    entry.rin = rin;
    entry.clearFrom = clearFrom;
    notes.copy(entry.before.data(), entry.before.size(), offsetOf(recordNumber));
    entries_.push_back(entry);
  }

  PafDatabase database_;
  std::vector<undo::Entry> entries_;
};

}  // namespace morvanel::testing
