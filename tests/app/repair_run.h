#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "platform/posix_host_files.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/paf_database.h"

namespace morvanel::testing {

// The whole program run in-process on a scratch directory: keys come from a redirected input,
// the screen is the in-memory terminal's, the files are real.
class RepairRun : public ::testing::Test {
 protected:
  ExitCode run(std::string_view input) {
    terminal.feedInput(input);
    return runProgram(terminal, system, files);
  }
  // A key for the banner, then the scratch directory at the prompt.
  ExitCode repair() {
    database.writeTo(directory.path());
    originalNotes = database.notes();
    return run("x" + directory.path().string() + "\r");
  }
  std::string notesAfter() const { return readFile(directory.path() / "NOTES2.DAT"); }
  std::string individualsAfter() const { return readFile(directory.path() / "INDIV2.DAT"); }
  std::string row(int number) const { return terminal.rowTrimmed(number); }
  // Row 6 of the progress screen with the given RIN shown (or none).
  static std::string progressRow(std::string_view rin = "") {
    const std::string row = std::string(25, ' ') + "Checking Notes for RIN#";
    return rin.empty() ? row : row + "  " + std::string(rin);
  }

  ScratchDirectory directory;
  PafDatabase database;
  std::string originalNotes;
  FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
  FakeHostSystem system;
  PosixHostFiles files;
};

}  // namespace morvanel::testing
