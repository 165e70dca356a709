// The whole program against the model of the repair rules, on a few hundred random databases:
// the notes file byte for byte, the RINs in the redirected transcript and the way the run ends
// must be what the model works out from the files alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix_host_files.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/paf_database.h"
#include "support/pass_transcript.h"
#include "support/random_database.h"
#include "support/repair_model.h"

namespace morvanel::testing {
namespace {

constexpr std::string_view kDoneLine = "**** ALL DONE ****\r\n";
constexpr std::string_view kFatalReport =
    "\r\nNo RESUME in line 400 of module MORVANEL at address 0190:0013\r\n";

// Where two notes files first differ, for a failure message that a 6 KB string is not.
std::string firstDifference(const std::string& actual, const std::string& expected) {
  if (actual.size() != expected.size()) {
    return "length " + std::to_string(actual.size()) + ", the model's " +
           std::to_string(expected.size());
  }
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (a == actual.end()) return "none";
  const std::size_t offset = static_cast<std::size_t>(a - actual.begin());
  return "record " + std::to_string(offset / 256 + 1) + ", byte " + std::to_string(offset % 256) +
         ": " + std::to_string(static_cast<unsigned char>(*a)) + ", the model's " +
         std::to_string(static_cast<unsigned char>(*e));
}

TEST(RepairDifferential, RandomDatabasesComeOutAsTheModelMakesThem) {
  int fatalEnds = 0;
  int rinsShown = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    const ExpectedRepair expected = expectedRepair(database.individuals(), database.notes());
    ScratchDirectory scratch;
    database.writeTo(scratch.path());

    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
    terminal.feedInput("x" + scratch.path().string() + "\rq");
    FakeHostSystem system;
    PosixHostFiles files;
    const ExitCode code = runProgram(terminal, system, files);

    const std::string notes = readFile(scratch.path() / "NOTES2.DAT");
    EXPECT_TRUE(notes == expected.notes)
        << "first difference: " << firstDifference(notes, expected.notes);
    EXPECT_EQ(readFile(scratch.path() / "INDIV2.DAT"), database.individuals());
    const PassTranscript pass = passTranscript(terminal.output());
    EXPECT_EQ(pass.rins, expected.rins);
    EXPECT_EQ(code, expected.endsInFailure ? ExitCode::kFatal : ExitCode::kDone);
    EXPECT_EQ(pass.ending, expected.endsInFailure ? kFatalReport : kDoneLine);
    fatalEnds += expected.endsInFailure;
    rinsShown += static_cast<int>(expected.rins.size());
  }
  // The seeds cover both ends and many repairs; a change to the generator that lost either
  // would leave the comparison above with little to compare.
  EXPECT_GT(fatalEnds, 20);
  EXPECT_LT(fatalEnds, 300);
  EXPECT_GT(rinsShown, 400);
}

}  // namespace
}  // namespace morvanel::testing
