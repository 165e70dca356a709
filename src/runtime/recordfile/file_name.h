#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvanel {

// One component of a full name: as the user typed it (or as the host spells a component of
// its working directory), and in the normal form, letters a to z in upper case, which the
// name rules judge.
struct NameComponent {
  std::string spelling;
  std::string normal;
  // A component of the working directory is in the host's own bytes; a typed one is in the
  // program's code page, which the host translates into its own.
  bool inHostBytes = false;
};

// A name made full: on the one drive C:, whose root is the host's root.
struct NormalName {
  std::string fullName;                   // "C:\DIR\FILE.EXT", in the normal form
  std::vector<NameComponent> components;  // from the root; none for the root itself
};

inline constexpr std::size_t kMostFullNameLength = 128;

// Makes a file name full. A name not starting at the root is put after the working directory,
// whose bytes are taken as they are: they are not judged and not counted towards the 128
// characters of a full name. Raises 68 for a drive other than C:, and for a name that needs
// the working directory when there is none; 64 for a malformed name.
NormalName normaliseFileName(std::string_view name,
                             const std::optional<std::string>& workingDirectory);

}  // namespace morvanel
