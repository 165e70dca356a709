/*
 * Turns a directory tree into a map from path to a one-string description, so that comparing two
 * trees comes down to comparing strings. Times and permissions are not part of it: a file
 * rewritten with the same bytes shows no difference.
 */
#include "support/tree_snapshot.h"

#include <algorithm>

#include "support/paf_database.h"

namespace morvanel::testing {
namespace {

namespace fs = std::filesystem;

std::string describe(const fs::directory_entry& entry) {
  // symlink_status keeps links apart from their targets. Only regular files are opened, as reading
  // a fifo could block.
  switch (entry.symlink_status().type()) {
    case fs::file_type::regular:
      return "file " + readFile(entry.path());
    case fs::file_type::symlink:
      return "link " + fs::read_symlink(entry.path()).string();
    case fs::file_type::directory:
      return "directory";
    case fs::file_type::fifo:
      return "fifo";
    case fs::file_type::socket:
      return "socket";
    default:
      return "other";
  }
}

}  // namespace

TreeSnapshot::TreeSnapshot(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries_[fs::relative(entry.path(), root).string()] = describe(entry);
  }
}

std::vector<std::string> TreeSnapshot::differencesFrom(const TreeSnapshot& earlier) const {
  std::vector<std::string> differences;
  for (const auto& [path, description] : entries_) {
    const auto before = earlier.entries_.find(path);
    if (before == earlier.entries_.end() || before->second != description)
      differences.push_back(path);
  }
  // The first loop cannot see removed entries. This one adds just those, so no path is listed
  // twice.
  for (const auto& [path, description] : earlier.entries_) {
    if (!entries_.count(path)) differences.push_back(path);
  }
  std::sort(differences.begin(), differences.end());
  return differences;
}

}  // namespace morvanel::testing
