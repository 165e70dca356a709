#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/posix_host_files.h"
#include "runtime/failuretrap/failure.h"
#include "runtime/recordfile/record_files.h"
#include "support/fault_injecting_files.h"
#include "support/temp_dir.h"

namespace morvanel::testing {

// The number of the Failure that `operation` raises; 0 when it raises none.
template <typename Operation>
std::uint16_t failureOf(Operation&& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.number;
  }
  return 0;
}

// Record files on real files in a scratch directory, through the recording host.
class RecordFilesTest : public ::testing::Test {
 protected:
  std::string name(std::string_view file) const { return dir_.dosName(file); }

  TempDir dir_;
  PosixHostFiles posix_;
  FaultInjectingFiles host_{posix_};
  RecordFiles files_{host_};
};

}  // namespace morvanel::testing
