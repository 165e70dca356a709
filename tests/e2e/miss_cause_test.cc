// The built program given a notes file its user may not read: the screen shows the not-found
// report, and whichever way the run then ends at the retry prompt (Q, the input used up, a stop
// signal), the standard error's last line says why, in the system's words. The run is another
// user's, from a copy of the program that user can reach, wherever the build tree lies; root's
// own runs may read any file.
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/morvanel_run.h"
#include "e2e/piped_program.h"

namespace morvanel::e2e {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

enum class End { kQuit, kInputUsedUp, kStop };

TEST(MissCause, ANotesFileTheUserMayNotReadIsNamedWhateverEndsTheRunAtTheRetryPrompt) {
  if (::geteuid() != 0) GTEST_SKIP() << "the program is run under another user by root alone";
  if (programIsWrapped()) GTEST_SKIP() << "a wrapper's logs are for the test's own user";
  ScratchDirectory scratch;
  const fs::path data = scratch.path() / "paf";
  const fs::path work = scratch.path() / "work";  // the other user's own files go here
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(1, 0, "unused");
  database.setNotes(2, 0, "A note.\0\0\0stray"s);
  fs::create_directories(data);
  fs::create_directories(work);
  database.writeTo(data);
  fs::permissions(scratch.path(), fs::perms(0755));
  fs::permissions(data, fs::perms(0755));
  fs::permissions(work, fs::perms(0777));
  fs::permissions(data / "NOTES2.DAT", fs::perms(0600));
  const fs::path program = copyOfProgramIn(scratch.path());
  const std::string why = "morvanel: " + (data / "NOTES2.DAT").string() + ": Permission denied\n";

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    End end;
    ExitStatus status;
    std::string errors;
  };
  const Case cases[] = {
      {"a quit", {data.string()}, End::kQuit, ExitStatus::exited(0), why},
      {"the check's input used up",
       {"-n", data.string()},
       End::kInputUsedUp,
       ExitStatus::exited(1),
       "morvanel: the input ran out at the retry prompt; nothing was checked\n" + why},
      {"a stop of the repair keeping an undo file",
       {"-z", "undo.mvu", data.string()},
       End::kStop,
       ExitStatus{-1, SIGTERM},
       why},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipedProgram run(
        work, c.arguments,
        [] {
          if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
              ::setuid(kOtherUser) != 0) {
            ::_exit(124);
          }
        },
        program);
    ASSERT_TRUE(run.waitForOutput(std::string(kNotFound) + data.string() + "\\"))
        << run.output() << run.errors();
    ASSERT_TRUE(run.waitForOutput(kRetryPrompt)) << run.output();
    switch (c.end) {
      case End::kQuit:
        run.answer("q");
        break;
      case End::kInputUsedUp:
        run.closeInput();
        break;
      case End::kStop:
        ::kill(run.process(), SIGTERM);
        break;
    }
    EXPECT_EQ(run.awaitEnd(), c.status);
    EXPECT_EQ(run.errors(), c.errors);
    EXPECT_FALSE(fs::exists(work / "undo.mvu")) << "an undo file of a repair never begun";
    EXPECT_EQ(readFile(data / "NOTES2.DAT"), database.notes());
  }
}

// A directory the program refuses before it looks on the disk (a drive other than C:) has no
// path of the system's: the line names the notes file as the program spelled it, in the
// terminal's text as the directory was given, and the refusal in the program's words.
TEST(MissCause, ANameRefusedBeforeAnyLookIsNamedAsTheProgramSpelledIt) {
  ScratchDirectory scratch;
  const RedirectedOutcome outcome =
      runRedirected(scratch.path(), {"-n", "d:\\Stammbäume"}, "", scratch.path());
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_EQ(outcome.errors,
            "morvanel: the input ran out at the retry prompt; nothing was checked\n"
            "morvanel: d:\\Stammbäume\\NOTES2.DAT: Device unavailable\n");
}

}  // namespace
}  // namespace morvanel::e2e
