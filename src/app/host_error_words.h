#pragma once

#include <string>

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// Why the host refused, in plain words for a message line: "no such file", "permission
// denied"...
std::string hostErrorWords(HostError error);

}  // namespace morvanel
