#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/undo/undo_journal.h"
#include "app/undo/undo_restore.h"
#include "platform/posix_host_files.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/fault_injecting_files.h"
#include "support/paf_database.h"

namespace morvanel::testing {

// What an undo file holds, read the simple way: its state, its entries as written, and whether
// its length and trailer agree with them.
struct UndoFileView {
  std::uint16_t state = 0;
  std::vector<undo::Entry> entries;
  bool wellFormed = false;
};
UndoFileView viewUndoFile(const std::string& bytes);

// The notes file with each entry's write made in order, from the bytes it held before the
// repair: what the repair makes of it.
std::string withEntriesWritten(std::string notes, const std::vector<undo::Entry>& entries);
// The notes file with the entries' records put back, the last entry first: what it was before.
std::string withEntriesTakenBack(std::string notes, const std::vector<undo::Entry>& entries);

// The undo file a repair of `database` keeps in `undoName`: the data files written in
// `directory`, the program run there in-process as main runs it with -z FILE, the notes left as
// the repair leaves them.
std::string keptUndoFileOf(const PafDatabase& database, const std::filesystem::path& directory,
                           const std::string& undoName);

// The program run in-process on a database in a scratch directory, as main runs it with -z: the
// undo file created first (in a directory of its own), the run, the file removed after an end
// before it was complete.
class KeptUndoRun {
 public:
  struct Outcome {
    ExitCode code = ExitCode::kDone;
    bool stopped = false;  // by a stop request
    std::string output;
    bool complete = false;
    std::string refusal;      // the host's reason when the undo file could not be created
    std::string diagnostics;  // what the standard error gets after the run
  };

  explicit KeptUndoRun(const PafDatabase& database) : database_(database) { restoreDatabase(); }

  // The data files as the database has them, the undo file gone.
  void restoreDatabase();

  std::string undoName() const { return (undoDirectory.path() / "undo").string(); }
  std::string input() const { return "x" + data.path().string() + "\rq"; }

  // With the undo file when `keeping`; the host's files through `host`.
  Outcome run(HostFiles& host, HostSystem& system, bool keeping = true);
  Outcome run(bool keeping = true) {
    FakeHostSystem system;
    return run(posix, system, keeping);
  }

  // The program's -u FILE on the undo file: puts back what the repair changed.
  undo::UndoResult putBack();

  std::string notes() const { return readFile(data.path() / "NOTES2.DAT"); }
  std::string individuals() const { return readFile(data.path() / "INDIV2.DAT"); }
  bool undoFileLeft() const;
  std::string undoFile() const { return readFile(undoName()); }

  const PafDatabase& database_;
  // 1: each piece of the undo file written, and each entry read back, in a transfer of its own.
  std::size_t undoBufferBytes = UndoJournal::kBufferBytes;
  ScratchDirectory data;
  ScratchDirectory undoDirectory;
  PosixHostFiles posix;
};

}  // namespace morvanel::testing
