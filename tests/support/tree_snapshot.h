#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace morvanel::testing {

// Everything under a directory as it stands: each entry by its path relative to the directory,
// with its kind and, for a regular file, its bytes, for a symbolic link, its target. Links are
// not followed. Taken before and after a run, it shows every file the run touched.
class TreeSnapshot {
 public:
  explicit TreeSnapshot(const std::filesystem::path& root);

  // The entries that differ between the two snapshots (changed, added or removed), sorted.
  std::vector<std::string> differencesFrom(const TreeSnapshot& earlier) const;

 private:
  std::map<std::string, std::string> entries_;
};

}  // namespace morvanel::testing
