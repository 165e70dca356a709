#include "app/undo/undo_restore.h"

#include <optional>
#include <vector>

#include "app/diagnostics/host_error_words.h"
#include "app/diagnostics/sharing_lines.h"
#include "app/undo/undo_records.h"

namespace morvanel::undo {
namespace {

UndoResult refusal(std::string line) {
  return {ExitCode::kFatal, {}, std::move(line)};
}

std::uint64_t offsetOf(std::int32_t recordNumber) {
  return std::uint64_t(recordNumber - 1) * kRecordLength;
}

// The whole undo file's bytes, or the line that refuses it.
struct UndoFileBytes {
  std::string bytes;
  std::optional<std::string> refusal;
};

UndoFileBytes readUndoFile(HostFiles& files, const std::string& undoFile) {
  const HostFiles::Opened opened = files.open(undoFile, FileAccess::kReadOnly);
  if (opened.error != HostError::kNone)
    return {{}, undoFileUnreadLine(undoFile, refusalOf(files, opened.error))};
  const HostFiles::Size size = files.size(opened.handle);
  HostError error = size.error;
  std::string bytes;
  if (error == HostError::kNone) {
    bytes.resize(size.bytes);
    const HostFiles::Transferred read = files.readAt(opened.handle, 0, bytes);
    bytes.resize(read.count);  // a file cut short meanwhile reads as torn
    error = read.error;
  }
  const HostRefusal reason = refusalOf(files, error);  // before the close can say more
  files.close(opened.handle);
  if (error != HostError::kNone) return {{}, undoFileUnreadLine(undoFile, reason)};
  return {std::move(bytes), std::nullopt};
}

// The open notes file the undo file names, checked against it.
class NotesFile {
 public:
  NotesFile(HostFiles& files, const Contents& contents) : files_(files), contents_(contents) {}
  ~NotesFile() {
    if (isOpen_) files_.close(handle_);
  }
  NotesFile(const NotesFile&) = delete;
  NotesFile& operator=(const NotesFile&) = delete;

  // Nothing when it is open, kept from other programs as far as can be, and of the length it
  // had when the undo file was made; else the line that refuses it.
  std::optional<std::string> open(FileAccess access, const std::string& undoFile);
  // Each record's bytes now, in the order given, or the line that refuses the first unread.
  std::optional<std::string> read(const std::vector<HeldRecord>& records,
                                  std::vector<RecordBytes>& now);
  HostRefusal write(std::int32_t recordNumber, const RecordBytes& bytes) {
    return refusalOf(files_, files_.writeAt(handle_, offsetOf(recordNumber), bytes).error);
  }
  HostRefusal flush() { return refusalOf(files_, files_.flush(handle_)); }
  const std::string& path() const { return contents_.notesPath; }
  // The line for after the run when the file could not be kept from other programs, else empty.
  const std::string& keepingRefusedLine() const { return keepingRefused_; }

 private:
  // Kept wholly to put records back, so that no other program writes between the check of a
  // record and its write; shared with readers to list them. Another program that has it open
  // refuses the putting back.
  std::optional<std::string> keepToThisProgram(FileAccess access, const std::string& undoFile);

  HostFiles& files_;
  const Contents& contents_;
  HostFiles::Handle handle_ = 0;
  bool isOpen_ = false;
  std::string keepingRefused_;
};

std::optional<std::string> NotesFile::open(FileAccess access, const std::string& undoFile) {
  const HostFiles::Opened opened = files_.open(path(), access);
  if (opened.error == HostError::kLockedOrShared) {  // another program's lease on it
    return notesOpenElsewhereLine(path(), undoFile, access == FileAccess::kReadOnly);
  }
  if (opened.error != HostError::kNone)
    return notesUnopenedLine(path(), refusalOf(files_, opened.error));
  handle_ = opened.handle;
  isOpen_ = true;
  if (auto refused = keepToThisProgram(access, undoFile)) return refused;
  const HostFiles::Size size = files_.size(handle_);
  if (size.error != HostError::kNone)
    return notesUnopenedLine(path(), refusalOf(files_, size.error));
  if (size.bytes != contents_.notesLength) {
    return notesLengthLine(path(), size.bytes, contents_.notesLength);
  }
  return std::nullopt;
}

std::optional<std::string> NotesFile::keepToThisProgram(FileAccess access,
                                                        const std::string& undoFile) {
  const Keeping keeping =
      access == FileAccess::kReadOnly ? Keeping::kSharedWithReaders : Keeping::kWhole;
  const HostError error = files_.keepToThisProgram(handle_, keeping);
  if (error == HostError::kNone) return std::nullopt;
  if (error != HostError::kLockedOrShared) {
    keepingRefused_ = notMadeSureLine(path(), files_.lastRefusalReason()) + '\n';
  } else if (keeping == Keeping::kWhole) {
    return notesOpenElsewhereLine(path(), undoFile);
  } else {
    keepingRefused_ = openForWritingElsewhereLine(path()) + '\n';
  }
  return std::nullopt;
}

std::optional<std::string> NotesFile::read(const std::vector<HeldRecord>& records,
                                           std::vector<RecordBytes>& now) {
  for (const HeldRecord& record : records) {
    RecordBytes bytes{};
    const HostFiles::Transferred read =
        files_.readAt(handle_, offsetOf(record.recordNumber), bytes);
    if (read.error != HostError::kNone || read.count != bytes.size()) {
      return notesUnreadLine(path(), record.recordNumber, refusalOf(files_, read.error));
    }
    now.push_back(bytes);
  }
  return std::nullopt;
}

std::vector<RecordState> statesOf(const std::vector<HeldRecord>& records,
                                  const std::vector<RecordBytes>& now) {
  std::vector<RecordState> states;
  for (std::size_t i = 0; i < records.size(); ++i)
    states.push_back(classify(records[i], now[i]));
  return states;
}

UndoResult listing(const std::string& notesPath, const std::vector<HeldRecord>& records,
                   const std::vector<RecordState>& states, AppendCp437Text appendText) {
  UndoResult result{ExitCode::kDone, {}, {}};
  std::size_t changed = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    result.output += listingLine(records[i], states[i], appendText);
    if (states[i] == RecordState::kChangedSince) ++changed;
    if (states[i] == RecordState::kToPutBack) result.code = ExitCode::kRepairsPending;
  }
  if (changed > 0) {
    result.code = ExitCode::kFatal;
    result.errors = changedSinceCountLine(notesPath, changed);
  }
  return result;
}

// The refusal of every record changed since the repair, one line each; nothing when none was.
std::optional<UndoResult> changedSinceRefusal(const std::string& notesPath,
                                              const std::vector<HeldRecord>& records,
                                              const std::vector<RecordState>& states) {
  std::string lines;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (states[i] == RecordState::kChangedSince) lines += changedSinceLine(notesPath, records[i]);
  }
  if (lines.empty()) return std::nullopt;
  return refusal(std::move(lines));
}

UndoResult putBack(NotesFile& notes, const std::vector<HeldRecord>& records,
                   const std::vector<RecordState>& states, const std::string& undoFile) {
  if (auto refused = changedSinceRefusal(notes.path(), records, states)) return *refused;
  std::vector<std::int32_t> written;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (states[i] != RecordState::kToPutBack) continue;
    const std::int32_t number = records[i].recordNumber;
    written.push_back(number);  // a write that fails may have written part of the record
    const HostRefusal error = notes.write(number, records[i].original);
    if (error.error == HostError::kNoLongerKept) {
      return refusal(askedForWhileRecordsWerePutBackLine(notes.path(), undoFile) + '\n');
    }
    if (error.error != HostError::kNone) {
      return refusal(writeFailedLine(notes.path(), number, error, written, undoFile));
    }
  }
  const HostRefusal flushed = notes.flush();
  if (flushed.error != HostError::kNone) {
    return refusal(flushFailedLine(notes.path(), flushed, written, undoFile));
  }
  return {ExitCode::kDone, putBackLine(notes.path(), written.size()), {}};
}

// The whole of undoRepair but the line told after the run, which it leaves in `afterRun`.
UndoResult undoRepairWithoutLastLine(HostFiles& files, const std::string& undoFile, UndoMode mode,
                                     AppendCp437Text appendText, std::string& afterRun) {
  const UndoFileBytes undoBytes = readUndoFile(files, undoFile);
  if (undoBytes.refusal) return refusal(*undoBytes.refusal);
  const Parsed parsed = parse(undoBytes.bytes);
  if (parsed.problem != Problem::kNone) return refusal(undoFileRefusalLine(undoFile, parsed));

  const std::vector<HeldRecord> records = heldRecords(parsed.contents.entries);
  NotesFile notes(files, parsed.contents);
  const bool listOnly = mode == UndoMode::kListOnly;
  const std::optional<std::string> unopened =
      notes.open(listOnly ? FileAccess::kReadOnly : FileAccess::kReadWrite, undoFile);
  afterRun = notes.keepingRefusedLine();
  if (unopened) return refusal(*unopened);
  std::vector<RecordBytes> now;
  if (auto refused = notes.read(records, now)) return refusal(*refused);
  const std::vector<RecordState> states = statesOf(records, now);
  if (listOnly) return listing(notes.path(), records, states, appendText);
  return putBack(notes, records, states, undoFile);
}

}  // namespace

UndoResult undoRepair(HostFiles& files, const std::string& undoFile, UndoMode mode,
                      AppendCp437Text appendText) {
  std::string afterRun;
  UndoResult result = undoRepairWithoutLastLine(files, undoFile, mode, appendText, afterRun);
  result.errors += afterRun;
  return result;
}

}  // namespace morvanel::undo
