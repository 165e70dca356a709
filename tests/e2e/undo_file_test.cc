// The built program keeping an undo file with -z FILE: the run as without it, transcript and
// notes byte for byte, and -u FILE then puts the notes back; the file created for its owner alone;
// a FILE that exists or cannot be created refused before the terminal is touched; the file removed
// after every end that comes before it is complete.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/random_database.h"
#include "support/read_only_mount.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::RandomDatabase;
using morvanel::testing::ReadOnlyMount;
using morvanel::testing::TreeSnapshot;

using Outcome = RedirectedOutcome;

class UndoFile : public ::testing::Test {
 protected:
  // The program works in `work`, its data in work/paf; its streams are kept apart in `streams`.
  fs::path data() const { return work.path() / "paf"; }
  fs::path undo() const { return work.path() / "undo"; }

  // May be called again on the same directory: create_directories accepts one that exists, and the
  // tests use a second call to bring the notes back to their state before a repair.
  void writeDatabase(const PafDatabase& database) {
    fs::create_directories(data());
    database.writeTo(data());
  }

  // The answers from a file, the output and the errors to files; the standard stream
  // `closedStream`, if one is given, closed instead.
  Outcome run(const std::vector<std::string>& arguments, const std::string& answers,
              const RefusedSystemCall* refused = nullptr, int closedStream = -1) {
    return runRedirected(work.path(), arguments, answers, streams.path(), refused, closedStream);
  }
  std::string repairAnswers() const { return "x" + data().string() + "\r"; }

  // lstat looks at the name itself, so even a link that leads nowhere counts as a file left.
  bool undoFileLeft() const {
    struct stat status;
    return ::lstat(undo().c_str(), &status) == 0;
  }

  ScratchDirectory work;
  ScratchDirectory streams;
};

// Each seed takes three runs: a plain repair as the yardstick, the same repair with -z, and -u to
// put the notes back.
TEST_F(UndoFile, TheRunIsTheRunWithoutItAndTheFileIsForItsOwnerAlone) {
  int repairsChecked = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    writeDatabase(database);
    const Outcome plain = run({}, repairAnswers());
    const std::string repaired = readFile(data() / "NOTES2.DAT");
    // The plain run has repaired the notes, so they are written afresh for the second run. The
    // undo file of the seed before must go too, since -z refuses a file that exists. The snapshot
    // comes after both, so it shows only what the program does.
    writeDatabase(database);
    fs::remove(undo());
    const TreeSnapshot before(work.path());

    const Outcome kept = run({"-z", "undo"}, repairAnswers());
    ASSERT_TRUE(kept.status.has_value());
    EXPECT_EQ(kept.status, plain.status);
    EXPECT_EQ(kept.output, plain.output);
    EXPECT_EQ(kept.errors, plain.errors);
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), repaired);
    std::vector<std::string> changed = {"paf/NOTES2.DAT", "undo"};
    // A random database may need no repair: its notes then stay the same byte for byte, and the
    // undo file is the only change.
    if (repaired == database.notes()) changed = {"undo"};
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), changed);
    struct stat status;
    ASSERT_EQ(::lstat(undo().c_str(), &status), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so 0600 means
    // read and write for the owner and nothing more.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The length is given because the second byte is zero and would otherwise end the string.
    EXPECT_EQ(readFile(undo()).substr(10, 2), std::string("\1\0", 2)) << "not complete";
    repairsChecked += repaired != database.notes();

    // Taken with the undo file in place, so a list of changes without "undo" shows that putting
    // the notes back neither alters nor removes it.
    const TreeSnapshot repairedTree(work.path());
    const Outcome putBack = run({"-u", "undo"}, "");
    EXPECT_EQ(putBack.status, ExitStatus::exited(0)) << putBack.errors;
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), database.notes());
    std::vector<std::string> putBackChanged = {"paf/NOTES2.DAT"};
    if (repaired == database.notes()) putBackChanged.clear();
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(repairedTree), putBackChanged);
  }
  // Guards against an empty proof: at least five of the twelve seeds must have had notes to
  // repair.
  EXPECT_GT(repairsChecked, 4);
}

TEST_F(UndoFile, AFileThatExistsOrCannotBeCreatedIsRefusedBeforeTheTerminalIsTouched) {
  ScratchDirectory mountSource;
  ReadOnlyMount readOnly(mountSource.path(), work.path() / "ro");
  struct Case {
    const char* name;
    std::string file;
    std::function<void(const fs::path&)> prepare;
    int errorNumber;
  };
  // Both links would betray a program that follows them: the first leads to the notes, which would
  // be written over, the second to a name that would be created. Either would show in the
  // snapshot.
  const Case cases[] = {
      {"a file", "undo", [](const fs::path& w) { writeFile(w / "undo", "earlier"); }, EEXIST},
      {"a link", "undo",
       [](const fs::path& w) { fs::create_symlink(w / "paf" / "NOTES2.DAT", w / "undo"); }, EEXIST},
      {"a dangling link", "undo",
       [](const fs::path& w) { fs::create_symlink(w / "nowhere", w / "undo"); }, EEXIST},
      {"a missing directory", "gone/undo", [](const fs::path&) {}, ENOENT},
      {"a read-only file system", "ro/undo", [](const fs::path&) {}, EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.errorNumber == EROFS && !readOnly.mounted()) {
      // The app tests refuse the creation at the host's seam instead.
      std::cout << "[ NOTE ] no read-only bind mount on this machine: case skipped\n";
      continue;
    }
    writeDatabase(PafDatabase());
    // Before the snapshot, so that the obstacle itself is not counted as a change.
    c.prepare(work.path());
    const TreeSnapshot before(work.path());
    const Outcome outcome = run({"-z", c.file}, repairAnswers());
    EXPECT_EQ(outcome.status, ExitStatus::exited(2));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "morvanel: cannot create the undo file '" + c.file +
                                  "': " + std::strerror(c.errorNumber) + "\n");
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
    // Clears the name for the next case. A link is removed itself, not the file it leads to, and
    // where nothing was made the call does nothing.
    fs::remove(undo());
  }
}

// On the terminal itself: the refusal is the only thing it shows, and its settings stay as
// they were.
TEST_F(UndoFile, ARefusalOnTheTerminalLeavesItAsItWas) {
  writeDatabase(PafDatabase());
  writeFile(undo(), "earlier");
  MorvanelSession session(work.path(), "", {"-z", "undo"});
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(2));
  // The whole transcript is compared, so even one control sequence sent before the refusal would
  // fail. The terminal turns the line's "\n" into "\r\n".
  EXPECT_EQ(session.transcript(),
            "morvanel: cannot create the undo file 'undo': "s + std::strerror(EEXIST) + "\r\n");
  EXPECT_EQ(session.settingsChange(), "");
  EXPECT_EQ(readFile(undo()), "earlier");
}

TEST_F(UndoFile, IsRemovedAfterEveryRedirectedEndBeforeItIsComplete) {
  struct Case {
    const char* name;
    std::string answers;
    int exitCode;
  };
  // The first case names a directory that does not exist and answers the retry prompt with q, an
  // ordinary end with code 0. The second gives no byte at all; the third gives the key and the
  // path but no "\r".
  const Case cases[] = {
      {"Q at the retry prompt", "x" + (work.path() / "nowhere").string() + "\rq", 0},
      {"the input used up at the banner", "", 1},
      {"the input used up at the prompt", "x" + data().string(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PafDatabase database;
    database.addIndividual(1);
    // Stray bytes after the note give the repair something to change, so unchanged notes show that
    // no pass was made.
    database.setNotes(2, 0, "Note\0\0\0stray"s);
    writeDatabase(database);
    const Outcome outcome = run({"-z", "undo"}, c.answers);
    EXPECT_EQ(outcome.status, ExitStatus::exited(c.exitCode));
    EXPECT_FALSE(undoFileLeft());
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), database.notes());
  }
}

// The removal refused for real: one line says so, after the cause of the end, and the file stays.
TEST_F(UndoFile, AFileThatCannotBeRemovedAfterAnEndIsToldAfterTheCause) {
  if (programIsWrapped())
    GTEST_SKIP() << "the wrapper removes files of its own, which the refusal refuses it";
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(2, 0, "Note\0\0\0stray"s);
  writeDatabase(database);
  const RefusedSystemCall refusedRemoval("unlink", EACCES);
  // The path lacks its "\r", so the run ends at the prompt with code 1; the failed removal adds a
  // line but leaves that code as it is.
  const Outcome outcome = run({"-z", "undo"}, "x" + data().string(), &refusedRemoval);
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_EQ(outcome.errors,
            "morvanel: the input ran out at the directory prompt; nothing was repaired\n"
            "morvanel: undo: could not remove the undo file that was never completed: " +
                std::string(std::strerror(EACCES)) + "\n");
  EXPECT_TRUE(undoFileLeft());
  EXPECT_EQ(readFile(data() / "NOTES2.DAT"), database.notes());
}

// The file's opening refused for real by a full disk, and then the removal of the file just
// made: the refusal of the creation is told, and after it the file left.
TEST_F(UndoFile, AFileMadeButNotWrittenThatCannotBeRemovedIsToldAfterTheRefusal) {
  if (programIsWrapped())
    GTEST_SKIP() << "the wrapper removes files of its own, which the refusal refuses it";
  writeDatabase(PafDatabase());
  // Opening is not refused, so the file exists by the time its first write fails. The end is still
  // a refused creation: code 2 and no output.
  const RefusedSystemCall refused({{"pwrite64", ENOSPC}, {"unlink", EACCES}});
  const Outcome outcome = run({"-z", "undo"}, repairAnswers(), &refused);
  EXPECT_EQ(outcome.status, ExitStatus::exited(2));
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors,
            "morvanel: cannot create the undo file 'undo': " + std::string(std::strerror(ENOSPC)) +
                "\nmorvanel: undo: could not remove the undo file that was never "
                "completed: " +
                std::strerror(EACCES) + "\n");
  EXPECT_TRUE(undoFileLeft());
}

TEST_F(UndoFile, IsRemovedAfterABreakOrAStopSignalOnTheTerminal) {
  writeDatabase(PafDatabase());
  struct Case {
    const char* name;
    std::function<void(MorvanelSession&)> end;
    ExitStatus status;
  };
  const Case cases[] = {
      {"a break at the prompt", [](MorvanelSession& s) { s.send("\x03"); }, {130, 0}},
      {"SIGTERM at the prompt", [](MorvanelSession& s) { s.signal(SIGTERM); }, {-1, SIGTERM}},
      {"SIGHUP at the prompt", [](MorvanelSession& s) { s.signal(SIGHUP); }, {-1, SIGHUP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MorvanelSession session(work.path(), "", {"-z", "undo"});
    ASSERT_TRUE(session.waitForBanner());
    // Without this check, a file that was never created would pass for one that was removed.
    EXPECT_TRUE(undoFileLeft()) << "not created before the banner";
    ASSERT_TRUE(session.reachPrompt());
    c.end(session);
    // A break shows the closing key wait first and needs a key to end; a stop signal ends the run
    // without one.
    if (c.status.code == 130) {
      ASSERT_TRUE(session.waitForRow(2, std::string(kHitAnyKey)));
      EXPECT_EQ(session.pressKeysUntilExit(), c.status);
    } else {
      EXPECT_EQ(session.waitForExit(), c.status);
    }
    EXPECT_FALSE(undoFileLeft());
  }
}

// A script that closed one of the standard streams (`<&-`, `>&-`, `2>&-`): the undo file, the
// first file the program makes, must not take that stream's number. The answers are not read
// from it, nor the transcript or the lines for the standard error written into it: the run ends
// as with that stream refusing its reads or writes, and the undo file is as ever.
TEST_F(UndoFile, AClosedStandardStreamIsNeverTheUndoFile) {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);
  database.addIndividual(2);
  database.addIndividual(0x0100);  // a broken chain, named on the standard error
  database.setNotes(2, 0, "Born in Leeds.\0\0\0stray"s);
  database.setNotes(3, 0, "Clean.\0\0\0"s, '\0');
  const auto freshRun = [&](const std::string& answers, int closedStream) {
    writeDatabase(database);
    fs::remove(undo());
    return run({"-z", "undo"}, answers, nullptr, closedStream);
  };
  const Outcome usual = freshRun(repairAnswers(), -1);
  ASSERT_EQ(usual.status, ExitStatus::exited(0));
  ASSERT_NE(usual.errors, "");
  const std::string usualUndo = readFile(undo());
  const std::string repaired = readFile(data() / "NOTES2.DAT");
  ASSERT_NE(repaired, database.notes());

  {
    SCOPED_TRACE("the standard output closed");
    const Outcome outcome = freshRun(repairAnswers(), 1);
    // Valgrind puts a file of its own on a closed descriptor 1 before the program starts, so
    // that the program under it finds its output open.
    if (!programIsWrapped()) {
      EXPECT_EQ(outcome.status, ExitStatus::exited(1));
      EXPECT_EQ(outcome.errors, usual.errors + "morvanel: write error: Bad file descriptor\n");
    }
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), repaired);
    EXPECT_EQ(readFile(undo()), usualUndo);
  }
  {
    SCOPED_TRACE("the standard error closed");
    const Outcome outcome = freshRun(repairAnswers(), 2);
    EXPECT_EQ(outcome.status, ExitStatus::exited(0));
    EXPECT_EQ(outcome.output, usual.output);
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), repaired);
    EXPECT_EQ(readFile(undo()), usualUndo);
  }
  {
    SCOPED_TRACE("the standard input closed");
    const Outcome noAnswers = freshRun("", -1);
    ASSERT_EQ(noAnswers.status, ExitStatus::exited(1));
    const Outcome outcome = freshRun(repairAnswers(), 0);
    EXPECT_EQ(outcome.status, noAnswers.status);
    EXPECT_EQ(outcome.output, noAnswers.output);
    EXPECT_EQ(outcome.errors, noAnswers.errors);
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), database.notes());
    EXPECT_FALSE(undoFileLeft());
  }
}

}  // namespace
}  // namespace morvanel::e2e
