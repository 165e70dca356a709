#pragma once

#include <string>

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// A refusal of the host's, with its own words for the cause where it gave them.
struct HostRefusal {
  HostError error;
  std::string reason;  // empty when the host gave none
};

// The refusal just reported by `files`, with the host's words for it; a transfer cut short
// without an error has none.
HostRefusal refusalOf(HostFiles& files, HostError error);

// Why the host refused, for a message line: the host's own words ("No such file or
// directory"), else plain words of the program's: "no such file", "permission denied"...
std::string hostErrorWords(const HostRefusal& refusal);
std::string hostErrorWords(HostError error);

}  // namespace morvanel
