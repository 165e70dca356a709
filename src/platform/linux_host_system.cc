/*
 * Polls for a stop signal, which leaves here as an exception.
 */
#include "platform/linux_host_system.h"

#include "platform/stop_signals.h"

namespace morvanel {

void LinuxHostSystem::checkStopRequest() {
  throwIfStopRequested();
}

}  // namespace morvanel
