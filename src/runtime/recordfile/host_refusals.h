#pragma once

#include <cstdint>

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// The failure numbers of the host's refusals, by the operation refused.

// Whether the open may be tried again with less access.
bool refusesAccess(HostError error);

std::uint16_t openForReadingFailure(HostError error);
// Once every access has been refused, or the open refused for another cause.
std::uint16_t openRecordFileFailure(HostError error);
std::uint16_t createFailure(HostError error);
// A read, write or close; a write the disk cannot take is the caller's own case.
std::uint16_t transferFailure(HostError error);
// A flush of the bytes written to the device.
std::uint16_t flushFailure(HostError error);
// A read or write on a file opened without that access; `refusal` is why the open fell back.
std::uint16_t missingAccessFailure(HostError refusal);

}  // namespace morvanel
