#pragma once

#include "app/run_mode.h"
#include "runtime/console/terminal_port.h"
#include "runtime/failuretrap/exit_code.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// Runs the whole program on the given host, from the start-up checks to its end, and returns
// the exit code. Throws StopRequested when the host asks it to stop; its files are closed by
// then.
ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& files,
                    RunMode mode = RunMode::kRepair);

}  // namespace morvanel
