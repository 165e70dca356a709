/*
 * Decodes undo files for tests independently of the library's own parser, replays or reverses
 * their entries on a notes image held in memory, and runs the program in-process with an undo
 * journal attached. Each run creates the journal before the program starts and settles it once the
 * program has ended, and only then takes the diagnostics report. The journal object stays owned by
 * the local creation result, while the program gets a plain pointer to it.
 */
#include "app/undo/kept_undo_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/codepage437.h"

namespace morvanel::testing {
namespace {

// Works from the highest byte down, so 04 03 02 01 gives 0x01020304. Nothing checks the range
// here: the caller makes sure that offset + width lies within the bytes.
std::uint64_t littleEndian(const std::string& bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return value;
}

// Record numbers start at 1, so record 2 begins at byte 256. An entry past the end fails the test
// but leaves the notes untouched.
void putRecord(std::string& notes, std::int32_t recordNumber, const undo::RecordBytes& bytes) {
  const auto offset = static_cast<std::size_t>(recordNumber - 1) * undo::kRecordLength;
  EXPECT_LE(offset + bytes.size(), notes.size()) << "an entry past the notes file's end";
  if (offset + bytes.size() > notes.size()) return;
  std::copy(bytes.begin(), bytes.end(), notes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

UndoFileView viewUndoFile(const std::string& bytes) {
  UndoFileView view;
  if (bytes.size() < undo::kFixedHeaderSize) return view;
  view.state = static_cast<std::uint16_t>(littleEndian(bytes, undo::kStateOffset, 2));
  // The path's length is at byte 12 and the path itself follows the fixed header, so the entries
  // begin right after it.
  const std::size_t first = undo::kFixedHeaderSize + littleEndian(bytes, 12, 4);
  std::size_t offset = first;
  // An entry counts only if a trailer still fits behind it: two entries with no trailer yield just
  // the first.
  while (offset + undo::kEntrySize + undo::kTrailerSize <= bytes.size()) {
    undo::Entry entry;
    entry.recordNumber = static_cast<std::int32_t>(littleEndian(bytes, offset, 4));
    entry.rin = static_cast<std::int32_t>(littleEndian(bytes, offset + 4, 4));
    entry.clearFrom = static_cast<int>(littleEndian(bytes, offset + 8, 2));
    entry.noteEnd = static_cast<int>(littleEndian(bytes, offset + 10, 2));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + 12), undo::kRecordLength,
                entry.before.begin());
    view.entries.push_back(entry);
    offset += undo::kEntrySize;
  }
  // The length is compared first, which keeps the trailer reads in bounds. The CRC-32 is not
  // checked here.
  view.wellFormed = offset + undo::kTrailerSize == bytes.size() &&
                    bytes.compare(offset, 8, undo::kTrailerMagic) == 0 &&
                    littleEndian(bytes, offset + 8, 4) == view.entries.size();
  return view;
}

std::string withEntriesWritten(std::string notes, const std::vector<undo::Entry>& entries) {
  for (const undo::Entry& entry : entries)
    putRecord(notes, entry.recordNumber, entry.after());
  return notes;
}

// Backwards matters when a record was written twice: the second entry's old bytes are the first
// write's result, so the first entry's must land last.
std::string withEntriesTakenBack(std::string notes, const std::vector<undo::Entry>& entries) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    putRecord(notes, entry->recordNumber, entry->before);
  return notes;
}

std::string keptUndoFileOf(const PafDatabase& database, const std::filesystem::path& directory,
                           const std::string& undoName) {
  database.writeTo(directory);
  PosixHostFiles host;
  UndoJournal::Creation created = UndoJournal::create(host, undoName);
  EXPECT_TRUE(created.journal) << created.refusal;
  if (!created.journal) return {};
  FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
  terminal.feedInput("x" + directory.string() + "\rq");
  FakeHostSystem system;
  RunDiagnostics diagnostics;
  const UserFiles userFiles{created.journal.get()};
  EXPECT_EQ(runProgram(terminal, system, host, RunMode::kRepair, diagnostics, userFiles),
            ExitCode::kDone);
  settleUserFiles(userFiles, diagnostics);
  // A database may share a record between two chains, which the run names; nothing else.
  std::istringstream lines(diagnostics.report());
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(line.find(": notes chain joins RIN "), std::string::npos) << line;
  return readFile(undoName);
}

KeptUndoRun::Outcome KeptUndoRun::run(HostFiles& host, HostSystem& system, bool keeping) {
  FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
  terminal.feedInput(input());
  Outcome outcome;
  UndoJournal::Creation created;
  // A refused creation returns before the program runs, with the code still at its default kDone,
  // so look at the refusal first. The same default stays after a stop.
  if (keeping) {
    created = UndoJournal::create(host, undoName(), undoBufferBytes);
    outcome.refusal = created.refusal;
    if (!created.journal) return outcome;
  }
  UndoJournal* const journal = created.journal.get();
  RunDiagnostics diagnostics;
  try {
    outcome.code = runProgram(terminal, system, host, RunMode::kRepair, diagnostics, {journal});
  } catch (const StopRequested&) {
    outcome.stopped = true;
  }
  outcome.output = terminal.output();
  // Read before settling, so it tells how the run itself left the journal.
  outcome.complete = journal != nullptr && journal->isComplete();
  settleUserFiles({journal}, diagnostics);
  outcome.diagnostics = diagnostics.report(/*withCause=*/!outcome.stopped);
  return outcome;
}

// A run of its own, as the program's -u FILE is: the host files of the repair would not open
// the undo file they created.
undo::UndoResult KeptUndoRun::putBack() {
  PosixHostFiles own;
  return undo::undoRepair(own, undoName(), undo::UndoMode::kPutBack, &appendCp437AsUtf8Text);
}

void KeptUndoRun::restoreDatabase() {
  database_.writeTo(data.path());
  ::unlink(undoName().c_str());
}

// Uses lstat so that a symbolic link counts as left even when its target is gone.
bool KeptUndoRun::undoFileLeft() const {
  struct stat status;
  return ::lstat(undoName().c_str(), &status) == 0;
}

}  // namespace morvanel::testing
