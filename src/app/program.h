#pragma once

#include "app/broken_notes/broken_notes_file.h"
#include "app/diagnostics/run_diagnostics.h"
#include "app/dialogue/prompt_answers.h"
#include "app/pass/run_mode.h"
#include "app/undo/undo_journal.h"
#include "app/user_files/user_files.h"
#include "runtime/console/terminal_port.h"
#include "runtime/failuretrap/exit_code.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// Runs the whole program on the given host, from the start-up checks to its end, and returns
// the exit code. Throws StopRequested when the host asks it to stop; its files are closed by
// then. What the run has to say on the standard error is left in `diagnostics`, also when it
// is stopped. A repair given an undo journal writes it whole before it writes a record; the
// journal is left as far as the run got. A run given a broken-notes file saves in it the chains
// its pass leaves as they are; one given a list file lists in it the writes of its pass that
// change a record. All are left for the caller to settle. The banner's key and the
// prompt's first answer come from `answers`.
ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& files, RunMode mode,
                    RunDiagnostics& diagnostics, UserFiles userFiles, PromptAnswers& answers);
// The same with every answer typed.
ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& files, RunMode mode,
                    RunDiagnostics& diagnostics, UserFiles userFiles = {});
// The same, for a caller that has no use for the diagnostics.
ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& files,
                    RunMode mode = RunMode::kRepair);

// After the run, whichever way it ended: removes the undo file of a journal that is not
// complete; removes the broken-notes file and the list file when the pass never began, or
// flushes what the pass left in them; notes in `diagnostics` what could not be done.
void settleUserFiles(const UserFiles& userFiles, RunDiagnostics& diagnostics);

}  // namespace morvanel
