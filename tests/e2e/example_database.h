#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {

// scripts/example-database, which makes the database the users' guide shows.
inline const std::filesystem::path kExampleScript =
    std::filesystem::path(MORVANEL_SOURCE_DIR) / "scripts" / "example-database";

// A run of the script in `directory`, away from any terminal, with the settings of `environment`
// (NAME=VALUE) and nothing on its standard input: its end (nothing when it did not end within
// the deadline) and what it wrote to each output. With `fileSizeLimit`, the system refuses to
// let a file it writes grow past that many bytes.
struct ScriptOutcome {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
};
ScriptOutcome runExampleScript(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {},
                               std::optional<std::uint64_t> fileSizeLimit = std::nullopt);

// The example database's two files as the script makes them (made once in a test program).
const PafDatabase& exampleDatabase();

}  // namespace morvanel::e2e
