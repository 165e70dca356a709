// The command line is read before anything else: an option answers and ends the program
// without touching the terminal or any file; anything else is refused with exit code 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/paf_database.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;

constexpr char kUsageStart[] = "Usage: morvanel [-n | --dry-run | --help | --version]\r\n";

std::string refusal(const std::string& argument) {
  return "morvanel: unknown argument '" + argument + "'; see morvanel --help\n";
}

TEST(Arguments, EachCommandLineAnswersOnItsStreamAndTouchesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string redirections;  // besides the standard error's, to a file
    int exitCode;
    std::string terminal;  // what the terminal shows (the usage: how it starts)
    std::string errors;
  };
  const std::string version = std::string("morvanel ") + MORVANEL_VERSION + "\r\n";
  const Case cases[] = {
      {{"--help"}, "", 0, kUsageStart, ""},
      {{"--version"}, "", 0, version, ""},
      {{"--version"}, "> /dev/full", 1, "", "morvanel: write error: No space left on device\n"},
      {{"/home/ann/paf"}, "", 2, "", refusal("/home/ann/paf")},
      {{"-nn"}, "", 2, "", refusal("-nn")},
      {{"--dry-run=x"}, "", 2, "", refusal("--dry-run=x")},
      {{"--"}, "", 2, "", refusal("--")},
      {{"-n", "-n"}, "", 2, "", refusal("-n")},
      {{"--dry-run", "paf"}, "", 2, "", refusal("paf")},
      {{""}, "", 2, "", refusal("")},
      {{"--help", "paf"}, "", 2, "", refusal("paf")},
      {{"--version", "--help"}, "", 2, "", refusal("--help")},
  };
  ScratchDirectory scratch;
  const fs::path data = scratch.path() / "paf";
  fs::create_directory(data);
  PafDatabase files;
  files.addIndividual(1);
  files.setNotes(1, 0, "unused");
  files.setNotes(2, 0, std::string("Kept.\0\0\0stray", 13));
  files.writeTo(data);
  const TreeSnapshot before(data);
  for (const Case& c : cases) {
    std::string trace = c.redirections;
    for (const std::string& argument : c.arguments)
      trace += " '" + argument + "'";
    SCOPED_TRACE(trace);
    PtySession session("/bin/sh",
                       redirectedOnTerminal(data, c.redirections + " 2> ../errors", c.arguments));
    EXPECT_EQ(session.waitForExit(), ExitStatus::exited(c.exitCode));
    const std::string& shown = session.transcript();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "the terminal was drawn on";
    if (c.terminal == kUsageStart) {
      EXPECT_EQ(shown.substr(0, c.terminal.size()), c.terminal) << shown;
      EXPECT_NE(shown.find("  --version"), std::string::npos) << shown;
      EXPECT_NE(shown.find("  -n, --dry-run"), std::string::npos) << shown;
      EXPECT_NE(shown.find("man morvanel"), std::string::npos) << shown;
    } else {
      EXPECT_EQ(shown, c.terminal);
    }
    EXPECT_EQ(settingsDifference(session.initialSettings(), session.currentSettings()), "");
    EXPECT_EQ(readFile(scratch.path() / "errors"), c.errors);
    EXPECT_EQ(TreeSnapshot(data).differencesFrom(before), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace morvanel::e2e
