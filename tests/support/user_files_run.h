#pragma once

// The program in-process as main runs it with the files the user names: those asked for created
// first, the run, the files settled; what each file the pass writes holds after it read back. For
// the tests of the broken-notes file and the list file, each apart and both alike (this needs
// the app library).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/pass/run_mode.h"
#include "app/user_files/created_file.h"
#include "platform/posix_host_files.h"
#include "runtime/failuretrap/exit_code.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/host_files.h"
#include "support/fault_injecting_files.h"
#include "support/paf_database.h"

namespace morvanel::testing {

// The files the pass writes for the user: the broken-notes file of -s FILE, the list file of
// -l FILE.
enum class PassFile { kBrokenNotes, kList };

struct UserFilesOutcome {
  ExitCode code = ExitCode::kDone;
  bool stopped = false;               // by a stop request
  std::string output;                 // the transcript of the redirected output
  std::string diagnostics;            // what the standard error gets
  std::string notes;                  // NOTES2.DAT after the run
  std::optional<std::string> saved;   // the broken-notes file's bytes, nothing when it is gone
  std::optional<std::string> listed;  // the list file's bytes, nothing when it is gone
};

// How a run is asked for: the kind of run and the files named for it. The file the runs are
// made for (UserFilesRun) is created whether asked for or not.
struct UserFilesAsked {
  RunMode mode = RunMode::kRepair;
  bool undo = false;
  bool saveBroken = false;
  bool list = false;
  std::optional<std::string> answers = std::nullopt;  // the repair's own by default
};

// Runs of the program on a database in a scratch directory, made for one of the files the pass
// writes: that file is created through the host given to run(), the other files asked for
// through the real files.
class UserFilesRun {
 public:
  explicit UserFilesRun(PassFile file) : file_(file) {}

  std::string notesPath() const { return (data.path() / "NOTES2.DAT").string(); }
  std::string undoName() const { return (own.path() / "undo").string(); }
  std::string savedName() const { return (own.path() / "broken.txt").string(); }
  std::string listName() const { return (own.path() / "list.txt").string(); }
  // The name of the file the runs are made for.
  std::string fileName() const { return file_ == PassFile::kList ? listName() : savedName(); }
  std::string repairAnswers() const { return "x" + data.path().string() + "\rq"; }

  UserFilesOutcome run(const PafDatabase& database, UserFilesAsked asked = {});
  // The file the runs are made for through `host`; the stop requests from `system`.
  UserFilesOutcome run(const PafDatabase& database, HostFiles& host, HostSystem& system,
                       UserFilesAsked asked = {});

  // The repair stopped at each check for a stop request in turn, from the first, up to the run
  // that ends before it is stopped (left out); with the calls that reached the file the runs
  // are made for.
  struct Stopped {
    UserFilesOutcome outcome;
    std::vector<HostCall> calls;
  };
  std::vector<Stopped> stoppedAtEveryCheck(const PafDatabase& database);

  // INDIV2.DAT missing: the pass, at its first line, reports the directory as not found.
  bool withoutIndividuals = false;
  // 1: each piece of the file the runs are made for handed to the host at once.
  std::size_t bufferBytes = CreatedFile::kBufferBytes;
  ScratchDirectory data;
  ScratchDirectory own;  // the user's files
  PosixHostFiles posix;

 private:
  PassFile file_;
};

std::vector<std::string> linesOf(const std::string& text);

}  // namespace morvanel::testing
