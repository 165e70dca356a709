// The command line is read before anything else: --help and --version answer and end the
// program without touching the terminal or any file; what the program does not take is refused
// with exit code 2 and two lines on the standard error, before anything is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/paf_database.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;

constexpr char kUsageStart[] = "Usage: morvanel [-n] [-s FILE] [-l FILE] [DIRECTORY]\r\n";

std::string refusal(const std::string& firstLine) {
  return "morvanel: " + firstLine + "\nTry 'morvanel --help' for more information.\n";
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
  const std::string missingUndo =
      "morvanel: undo: cannot read the undo file: No such file or directory; nothing was put "
      "back\n";
  const Case cases[] = {
      {{"--help"}, "", 0, kUsageStart, ""},
      {{"--version"}, "", 0, version, ""},
      {{"--version"}, "> /dev/full", 1, "", "morvanel: write error: No space left on device\n"},
      {{"--help", "paf"}, "", 0, kUsageStart, ""},
      {{"--version", "--help"}, "", 0, version, ""},
      {{"/home/ann/paf", "paf"}, "", 2, "", refusal("extra operand 'paf'")},
      {{".", "-u", "undo"},
       "",
       2,
       "",
       refusal("extra operand '.'\nmorvanel: -u takes no directory: the undo file names its notes "
               "file")},
      {{"--", "-n", "-z"}, "", 2, "", refusal("extra operand '-z'")},
      // A directory the prompt could not take is refused before the screen is touched.
      {{""}, "", 2, "", refusal("the directory's name is empty")},
      {{"-n", "pa\tf"},
       "",
       2,
       "",
       refusal("the directory's name holds a control character (byte 9)")},
      {{std::string(256, 'p')},
       "",
       2,
       "",
       refusal("the directory's name is longer than the prompt's 255 characters")},
      {{"--frob"}, "", 2, "", refusal("unrecognized option '--frob'")},
      {{"-x"}, "", 2, "", refusal("invalid option -- 'x'")},
      {{"--dry-run=x"}, "", 2, "", refusal("option '--dry-run' doesn't allow an argument")},
      {{"-z"}, "", 2, "", refusal("option requires an argument -- 'z'")},
      {{"--undo-file"}, "", 2, "", refusal("option '--undo-file' requires an argument")},
      {{"--undo-file="}, "", 2, "", refusal("the undo file's name is empty")},
      {{"-nn"}, "", 2, "", refusal("-n given twice")},
      {{"-n", "--dry-run"}, "", 2, "", refusal("-n given twice")},
      {{"-z", "undo", "-n"}, "", 2, "", refusal("-z cannot be given with -n")},
      {{"-u", "undo", "-zundo"}, "", 2, "", refusal("-z cannot be given with -u")},
      {{"-n", ".", ".."}, "> /dev/full", 2, "", refusal("extra operand '..'")},
      {{"-s"}, "", 2, "", refusal("option requires an argument -- 's'")},
      {{"--save-broken="}, "", 2, "", refusal("the broken-notes file's name is empty")},
      {{"-s", "a", "-sb"}, "", 2, "", refusal("-s given twice")},
      {{"-u", "undo", "--save-broken", "b"}, "", 2, "", refusal("-s cannot be given with -u")},
      {{"-l"}, "", 2, "", refusal("option requires an argument -- 'l'")},
      {{"--list="}, "", 2, "", refusal("the list file's name is empty")},
      {{"-l", "a", "--list=b"}, "", 2, "", refusal("-l given twice")},
      {{"-u", "undo", "-n", "-l", "b"}, "", 2, "", refusal("-l cannot be given with -u")},
      // An undo file is never written over: refused before the terminal is touched.
      {{"--undo-file=NOTES2.DAT"},
       "",
       2,
       "",
       "morvanel: cannot create the undo file 'NOTES2.DAT': File exists\n"},
      // Nor is a broken-notes file; an undo file made before it is removed again.
      {{"-n", "--save-broken=NOTES2.DAT"},
       "",
       2,
       "",
       "morvanel: cannot create the broken-notes file 'NOTES2.DAT': File exists\n"},
      {{"-z", "undo", "-s", "INDIV2.DAT"},
       "",
       2,
       "",
       "morvanel: cannot create the broken-notes file 'INDIV2.DAT': File exists\n"},
      // Nor is a list file; the files made before it are removed again.
      {{"-n", "--list=NOTES2.DAT"},
       "",
       2,
       "",
       "morvanel: cannot create the list file 'NOTES2.DAT': File exists\n"},
      {{"-z", "undo", "-s", "broken.txt", "-l", "INDIV2.DAT"},
       "",
       2,
       "",
       "morvanel: cannot create the list file 'INDIV2.DAT': File exists\n"},
      // Putting back, and its listing, run without the terminal; the undo file is missing.
      {{"-u", "undo"}, "", 1, "", missingUndo},
      {{"-n", "--undo", "undo"}, "", 1, "", missingUndo},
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
      EXPECT_NE(shown.find("  -z, --undo-file=FILE"), std::string::npos) << shown;
      EXPECT_NE(shown.find("  -l, --list=FILE"), std::string::npos) << shown;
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
