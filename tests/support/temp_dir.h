#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/paf_database.h"

namespace morvanel::testing {

// A scratch directory for tests on real files, with the names the program would type for them
// and the odd kinds of file a data file's name can stand for.
class TempDir {
 public:
  const std::filesystem::path& path() const { return scratch_.path(); }
  std::string hostName(std::string_view name) const { return (path() / name).string(); }
  // The name the program opens for a file here: the directory on drive C:, with backslashes.
  std::string dosName(std::string_view name = "") const;

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // The names in the directory, sorted.
  std::vector<std::string> entries() const;

  void makeDirectory(std::string_view name) const;
  void makeFifo(std::string_view name) const;
  void makeSocket(std::string_view name) const;

 private:
  ScratchDirectory scratch_;
};

}  // namespace morvanel::testing
