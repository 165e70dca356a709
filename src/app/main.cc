// The program takes no arguments and reads no environment: its only inputs are the keyboard (or
// the redirected standard input) and the two data files.
#include "app/program.h"
#include "platform/linux_host_system.h"
#include "platform/posix_host_files.h"
#include "platform/posix_terminal.h"
#include "platform/stop_signals.h"
#include "runtime/failuretrap/stop_requested.h"

int main() {
  using namespace morvanel;
  installStopSignals();
  PosixTerminal terminal;
  LinuxHostSystem system;
  PosixHostFiles files;
  try {
    const ExitCode code = runProgram(terminal, system, files);
    terminal.restore();
    return static_cast<int>(code);
  } catch (const StopRequested& stop) {
    terminal.restore();
    endBySignal(stop.signalNumber);
  }
}
