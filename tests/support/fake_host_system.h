#pragma once

#include "runtime/failuretrap/host_system.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel::testing {

// A host whose version and memory a test sets, and which can be told to ask for a stop after
// a number of checks.
class FakeHostSystem : public HostSystem {
 public:
  Version version{6, 22};
  bool memory = true;
  int breakSuspends = 0;
  int breakRestores = 0;
  int stopAfterChecks = -1;  // -1: never
  int stopSignal = 15;
  int checks = 0;

  Version systemVersion() const override { return version; }
  bool memoryEnough() const override { return memory; }
  void suspendBreakChecking() override { ++breakSuspends; }
  void restoreBreakChecking() override { ++breakRestores; }
  void checkStopRequest() override {
    if (stopAfterChecks >= 0 && checks++ >= stopAfterChecks) throw StopRequested{stopSignal};
  }
};

}  // namespace morvanel::testing
