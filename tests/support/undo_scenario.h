#pragma once

// A database whose repair changes records in each way a repair can, and the undo file a real
// repair of it kept (made by the caller: the program's run in-process, or the built program),
// read with the program's own reader (this header needs the app library): for the tests of
// putting a repair back and listing it, in-process and end to end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/undo/undo_file_format.h"
#include "support/paf_database.h"

namespace morvanel::testing {

class UndoScenario {
 public:
  // Notes records 1 to 7, the repair's writes in this order:
  //   RIN 1: record 5, a clean note: written, nothing changed, not in the undo file;
  //   RIN 2: record 2, a terminator and stray bytes;
  //   RIN 3: record 3, a note after a NUL, its terminator, and stray bytes with a quote, a
  //          backslash, a code page 437 letter and a control byte;
  //   RIN 4: records 6 and 4, a terminator split one NUL and two, record 4 cleared whole;
  //   RIN 5: records 7 and 3, a terminator split two NULs and one: record 3 written a second
  //          time, RIN 3's note cleared with it.
  // Record 1 is in no chain.
  UndoScenario() {
    using namespace std::string_literals;
    database_.setNotes(1, 0, "in no chain", '\0');
    database_.setNotes(2, 0, "Hello\0\0\0stray"s, '\0');
    database_.setNotes(3, 0, "\0Shared\0\0\0tail \"q\" \\ \x82 and more stray text\x01"s, '\0');
    database_.setNotes(4, 0, "\0\0more stray\x7F"s, '\0');
    database_.setNotes(5, 0, "Clean note.", '\0');
    database_.setNotes(6, 3, std::string(253, 'f') + '\0');
    database_.setNotes(7, 2, std::string(252, 's') + "\0\0"s);
    for (const std::uint16_t pointer : {4, 1, 2, 5, 6})
      database_.addIndividual(pointer);
  }

  // RIN 5's chain reaches record 3, which RIN 3's read first: the run names it so.
  static constexpr char kJoinLine[] =
      "morvanel: RIN 5: notes chain joins RIN 3's at notes record 3\n";

  const PafDatabase& database() const { return database_; }
  const std::string& notesBefore() const { return database_.notes(); }

  // Takes the undo file that a repair of the database kept; it must be one this program reads.
  void takeUndoFile(std::string bytes) {
    undoFile_ = std::move(bytes);
    entries_ = undo::parse(undoFile_).contents.entries;
  }
  const std::string& undoFile() const { return undoFile_; }
  // Its entries: the repair's writes that changed a record, in order.
  const std::vector<undo::Entry>& entries() const { return entries_; }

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

  // The undo file as its writer leaves it before completing it: the state 0.
  std::string uncompletedUndoFile() const {
    std::string bytes = undoFile_;
    bytes.replace(undo::kStateOffset, 2, std::string(2, '\0'));
    return bytes;
  }

  static std::size_t offsetOf(std::int32_t recordNumber) {
    return static_cast<std::size_t>(recordNumber - 1) * undo::kRecordLength;
  }

 private:
  PafDatabase database_;
  std::string undoFile_;
  std::vector<undo::Entry> entries_;
};

}  // namespace morvanel::testing
