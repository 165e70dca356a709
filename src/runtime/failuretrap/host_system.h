#pragma once

#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {

// What the start-up checks and the closing sequence need from the host, beyond the terminal.
class HostSystem {
 public:
  struct Version {
    int major;
    int minor;  // hundredths: 2.10 is {2, 10}
  };

  virtual ~HostSystem() = default;
  virtual Version systemVersion() const = 0;
  // Whether the memory given to the program holds its working storage.
  virtual bool memoryEnough() const = 0;
  // The host's own break checking: saved and switched off at start, put back at the end.
  virtual void suspendBreakChecking() = 0;
  virtual void restoreBreakChecking() = 0;
  // Throws StopRequested when the host has asked the program to stop (a termination or hang-up
  // signal); the flow asks between its steps.
  virtual void checkStopRequest() = 0;
};

}  // namespace morvanel
