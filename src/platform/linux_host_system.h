#pragma once

#include "runtime/failuretrap/host_system.h"

namespace morvanel {

// The start-up checks and the break checking on Linux.
class LinuxHostSystem final : public HostSystem {
 public:
  // Linux has no version in the program's sense; it reports one that the start-up check
  // accepts.
  Version systemVersion() const override { return {6, 22}; }
  // Memory is allotted as the program asks for it; a shortage shows as a failed allocation.
  bool memoryEnough() const override { return true; }
  // There is no break checking of the host's own to switch off: the terminal's interrupt key
  // is already off in raw mode (see RawInputMode), so Ctrl-C reaches the program as a key.
  void suspendBreakChecking() override {}
  void restoreBreakChecking() override {}
  // A stop signal that came (see stop_signals.h) ends the run through StopRequested.
  void checkStopRequest() override;
};

}  // namespace morvanel
