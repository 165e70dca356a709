/*
 * Turns the outcomes of putting records back or listing them into finished lines of text. The
 * functions read no file, write to no stream and keep nothing between calls: undo_restore.cc
 * passes in what it found and gathers the returned strings into an UndoResult. Small helpers build
 * the shared parts, so that the wording of records, RINs and advice stays the same from one line
 * to the next.
 */
#include "app/undo/undo_texts.h"

#include "app/diagnostics/host_error_words.h"
#include "app/diagnostics/sharing_lines.h"

namespace morvanel::undo {
namespace {

// Adds the line feed itself, so callers join these lines without adding another.
std::string errorLine(const std::string& file, const std::string& text) {
  return "morvanel: " + file + ": " + text + "\n";
}

std::string stateWords(RecordState state) {
  switch (state) {
    case RecordState::kAsBefore:
      return "as before the repair";
    case RecordState::kToPutBack:
      return "would be put back";
    case RecordState::kChangedSince:
      break;
  }
  return "changed since the repair";
}

// The separator goes only before a RIN that follows another: RINs 3 and 9 with ", " give "RIN 3,
// RIN 9".
std::string rinList(const HeldRecord& record, std::string_view separator) {
  std::string list;
  for (const std::int32_t rin : record.rins) {
    if (!list.empty()) list += separator;
    list += "RIN " + std::to_string(rin);
  }
  return list;
}

// "notes record 3", "notes records 3 and 9", "notes records 3, 9 and 17"
std::string recordList(const std::vector<std::int32_t>& numbers) {
  // Needs at least one number; mayBePutBackWords returns before the call when there is none.
  std::string list = numbers.size() == 1 ? "notes record " : "notes records ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // For 3, 9 and 17, i = 1 gives ", " and i = 2, the last, gives " and ".
    if (i > 0) list += i + 1 == numbers.size() ? " and " : ", ";
    list += std::to_string(numbers[i]);
  }
  return list;
}

// Running again is sound advice because classify() judges each record by its bytes: one already
// put back counts as before the repair and is skipped, one half put back is written again.
std::string mayBePutBackWords(const std::vector<std::int32_t>& numbers,
                              const std::string& undoFile) {
  const std::string again = "; run morvanel -u " + undoFile + " again to put back all";
  // Empty when the flush failed in a run that had no record to write, as putBack flushes even
  // then.
  if (numbers.empty()) return again;
  return "; " + recordList(numbers) + (numbers.size() == 1 ? " was" : " were") +
         " perhaps put back" + again;
}

}  // namespace

// The removed bytes come from the undo file's copy of the record, so they are shown even for a
// record changed since.
std::string listingLine(const HeldRecord& record, RecordState state, AppendCp437Text appendText) {
  return "notes record " + std::to_string(record.recordNumber) + ", " + rinList(record, ", ") +
         ": " + stateWords(state) + ": removed " + quotedBytes(removedBytes(record), appendText) +
         "\n";
}

// The count is of records written in this run, not of those held: with three held and one already
// as before, it is 2.
std::string putBackLine(const std::string& notesPath, std::size_t count) {
  if (count == 0) return "nothing to put back in " + notesPath + ": it is as before the repair\n";
  return "put back " + std::to_string(count) + (count == 1 ? " notes record" : " notes records") +
         " in " + notesPath + "\n";
}

std::string undoFileUnreadLine(const std::string& undoFile, const HostRefusal& error) {
  return errorLine(
      undoFile, "cannot read the undo file: " + hostErrorWords(error) + "; nothing was put back");
}

std::string undoFileRefusalLine(const std::string& undoFile, const Parsed& parsed) {
  switch (parsed.problem) {
    case Problem::kNotAnUndoFile:
      return errorLine(undoFile, "not an undo file; nothing was put back");
    case Problem::kUnknownVersion:
      return errorLine(undoFile, "an undo file of version " + std::to_string(parsed.version) +
                                     ", which this morvanel cannot read; nothing was put back");
    case Problem::kNeverCompleted:
      return errorLine(undoFile,
                       "the undo file was never completed: the repair never began, and "
                       "NOTES2.DAT was not written");
    // undoRepair asks for this line only when there is a problem, so kNone does not arrive from
    // there.
    case Problem::kTornOrAltered:
    case Problem::kNone:
      break;
  }
  return errorLine(undoFile, "the undo file is torn or was altered; nothing was put back");
}

// Also serves when the file opened but its size could not be had.
std::string notesUnopenedLine(const std::string& notesPath, const HostRefusal& error) {
  return errorLine(
      notesPath, "cannot open the notes file: " + hostErrorWords(error) + "; nothing was put back");
}

std::string notesOpenElsewhereLine(const std::string& notesPath, const std::string& undoFile,
                                   bool listOnly) {
  // The command named must be the one the user ran, so a listing keeps its -n.
  if (listOnly) {
    return "morvanel: " + openElsewhereWords(notesPath, "morvanel -u " + undoFile + " -n") +
           "; nothing was checked\n";
  }
  return "morvanel: " + openElsewhereWords(notesPath, "morvanel -u " + undoFile) +
         "; nothing was put back\n";
}

std::string notesLengthLine(const std::string& notesPath, std::uint64_t length,
                            std::uint64_t lengthWhenMade) {
  return errorLine(notesPath, "the notes file is " + std::to_string(length) + " bytes long, not " +
                                  std::to_string(lengthWhenMade) +
                                  " as when the undo file was made; nothing was put back");
}

// "Nothing was put back" holds because putBack starts only after all the records have been read.
std::string notesUnreadLine(const std::string& notesPath, std::int32_t recordNumber,
                            const HostRefusal& error) {
  return errorLine(notesPath, "cannot read notes record " + std::to_string(recordNumber) + ": " +
                                  hostErrorWords(error) + "; nothing was put back");
}

std::string changedSinceLine(const std::string& notesPath, const HeldRecord& record) {
  return errorLine(notesPath, "notes record " + std::to_string(record.recordNumber) + " (" +
                                  rinList(record, ", ") +
                                  ") was changed since the repair; nothing was put back");
}

// A single changed record is enough for putBack to refuse them all, hence "nothing".
std::string changedSinceCountLine(const std::string& notesPath, std::size_t count) {
  return errorLine(notesPath, std::to_string(count) +
                                  (count == 1 ? " notes record was" : " notes records were") +
                                  " changed since the repair; morvanel -u would put nothing back");
}

// The list includes the failed record itself, which may be partly written: if 3 succeeds and 9
// fails, both are named.
std::string writeFailedLine(const std::string& notesPath, std::int32_t recordNumber,
                            const HostRefusal& error, const std::vector<std::int32_t>& mayBePutBack,
                            const std::string& undoFile) {
  return errorLine(notesPath, "cannot write notes record " + std::to_string(recordNumber) + ": " +
                                  hostErrorWords(error) +
                                  mayBePutBackWords(mayBePutBack, undoFile));
}

// Writes that succeeded are still only "perhaps" put back here, since without the flush they may
// not have reached the device.
std::string flushFailedLine(const std::string& notesPath, const HostRefusal& error,
                            const std::vector<std::int32_t>& mayBePutBack,
                            const std::string& undoFile) {
  return errorLine(notesPath,
                   "cannot flush the notes file to the device: " + hostErrorWords(error) +
                       mayBePutBackWords(mayBePutBack, undoFile));
}

}  // namespace morvanel::undo
