#pragma once

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// The cause behind an errno value, as the record files tell causes apart. The open, the
// creation and the transfers refine it where the same code means more than one thing.
HostError hostErrorOf(int errorNumber);

// A refusal of a positioned read or write: an offset the file cannot have is its own cause.
HostError transferErrorOf(int errorNumber);

}  // namespace morvanel
