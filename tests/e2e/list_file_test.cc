// The built program with -l FILE: each write of the pass that changes a notes record listed in
// FILE with the bytes after its note's end, by the repair, the check, the repair keeping an undo
// file and with the broken-notes file alike; the file created for its owner alone, never over
// another, before the terminal is touched; removed after an end before the pass, kept after a
// fatal end in it; the system's own refusals of its writes and its flush told as its own, in
// place of the completion message.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/tree_snapshot.h"
#include "support/undo_scenario.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;
using morvanel::testing::UndoScenario;

// What FILE holds after the check of the scenario's database.
std::string checkListed(const std::string& notesPath) {
  return "Notes records a repair would change in " + notesPath +
         "\n"
         "\n"
         "notes record 2, RIN 2: would remove \"stray\"\n"
         "notes record 3, RIN 3: would remove \"tail \\\"q\\\" \\\\ \u00e9 and more stray "
         "text\\x01\"\n"
         "notes record 4, RIN 4: would remove \"more stray\\x7F\"\n"
         "notes record 3, RIN 5: would remove \"Shared\"\n";
}

// The same after the repair.
std::string repairListed(const std::string& notesPath) {
  std::string text = checkListed(notesPath);
  text.replace(0, std::strlen("Notes records a repair would change"), "Notes records changed");
  for (std::size_t at; (at = text.find("would remove")) != std::string::npos;)
    text.replace(at, std::strlen("would remove"), "removed");
  return text;
}

// The last line of what the program wrote.
std::string lastLine(const std::string& output) {
  std::istringstream lines(output);
  std::string last;
  for (std::string line; std::getline(lines, line);)
    last = line;
  return last;
}

class ListChanges : public ::testing::Test {
 protected:
  fs::path data() const { return work.path() / "paf"; }
  fs::path listed() const { return work.path() / "list.txt"; }
  std::string notesPath() const { return (data() / "NOTES2.DAT").string(); }
  std::string repairAnswers() const { return "x" + data().string() + "\r"; }

  void writeDatabase() {
    fs::create_directories(data());
    scenario.database().writeTo(data());
  }
  RedirectedOutcome run(const std::vector<std::string>& arguments, const std::string& answers,
                        const RefusedSystemCall* refused = nullptr) {
    return runRedirected(work.path(), arguments, answers, streams.path(), refused);
  }
  bool exists(const fs::path& path) const {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
  }

  UndoScenario scenario;
  ScratchDirectory work;
  ScratchDirectory streams;
};

TEST_F(ListChanges, EachRunListsTheWritesThatChangeARecord) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    bool check;
  } runs[] = {
      {{"-l", "list.txt"}, 0, false},
      {{"--dry-run", "--list=list.txt"}, 4, true},
      {{"-z", "undo", "-llist.txt"}, 0, false},
      {{"-s", "broken.txt", "--list", "list.txt"}, 0, false},
      {{"-nl", "list.txt", "-s", "broken.txt"}, 4, true},
  };
  for (const auto& r : runs) {
    std::string trace;
    for (const std::string& argument : r.arguments)
      trace += argument + " ";
    SCOPED_TRACE(trace);
    writeDatabase();
    const RedirectedOutcome outcome = run(r.arguments, repairAnswers());
    EXPECT_EQ(outcome.status, ExitStatus::exited(r.exitCode)) << outcome.errors;
    EXPECT_EQ(outcome.errors, UndoScenario::kJoinLine);
    EXPECT_EQ(readFile(listed()), r.check ? checkListed(notesPath()) : repairListed(notesPath()));
    struct stat status;
    ASSERT_EQ(::lstat(listed().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    for (const char* name : {"list.txt", "undo", "broken.txt"})
      fs::remove(work.path() / name);
  }
}

TEST_F(ListChanges, AFileThatExistsOrCannotBeCreatedIsRefusedBeforeTheTerminalIsTouched) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;
    std::function<void(const fs::path&)> prepare;
    int errorNumber;
  } cases[] = {
      {"a file",
       {"-l", "list.txt"},
       "list.txt",
       [](const fs::path& w) { writeFile(w / "list.txt", "earlier"); },
       EEXIST},
      {"a dangling link",
       {"-n", "-l", "list.txt"},
       "list.txt",
       [](const fs::path& w) { fs::create_symlink(w / "nowhere", w / "list.txt"); },
       EEXIST},
      {"a missing directory",
       {"--list=gone/list.txt"},
       "gone/list.txt",
       [](const fs::path&) {},
       ENOENT},
      // The undo file and the broken-notes file, made first, are removed again.
      {"after the other files",
       {"-z", "undo", "-s", "broken.txt", "-l", "paf/NOTES2.DAT"},
       "paf/NOTES2.DAT",
       [](const fs::path&) {},
       EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeDatabase();
    c.prepare(work.path());
    const TreeSnapshot before(work.path());
    const RedirectedOutcome outcome = run(c.arguments, repairAnswers());
    EXPECT_EQ(outcome.status, ExitStatus::exited(2));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "morvanel: cannot create the list file '" + c.file +
                                  "': " + std::strerror(c.errorNumber) + "\n");
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
    EXPECT_FALSE(exists(work.path() / "nowhere"));
    fs::remove(listed());
  }
}

TEST_F(ListChanges, IsRemovedAfterAnEndBeforeThePassAndKeptAfterAFatalEndInIt) {
  const std::string quit = "x" + (work.path() / "nowhere").string() + "\rq";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string answers;
    int exitCode;
  } removed[] = {
      {"Q at the retry prompt", {"-l", "list.txt"}, quit, 0},
      {"Q in the check", {"-n", "-l", "list.txt"}, quit, 0},
      {"Q with the other files", {"-z", "undo", "-s", "broken.txt", "-l", "list.txt"}, quit, 0},
      {"the input used up at the banner", {"-l", "list.txt"}, "", 1},
      {"the input used up at the prompt", {"-l", "list.txt"}, "x" + data().string(), 1},
  };
  for (const auto& c : removed) {
    SCOPED_TRACE(c.name);
    writeDatabase();
    const TreeSnapshot before(work.path());
    const RedirectedOutcome outcome = run(c.arguments, c.answers);
    EXPECT_EQ(outcome.status, ExitStatus::exited(c.exitCode));
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
  }

  // RIN 6's chain links to notes record -4: the run ends there, after the scenario's writes.
  PafDatabase database = scenario.database();
  database.addIndividual(7);
  database.setNotes(8, 0xFFFB, "no end here");
  fs::create_directories(data());
  database.writeTo(data());
  const RedirectedOutcome outcome = run({"-l", "list.txt"}, repairAnswers() + "x");
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_NE(outcome.errors.find("links to notes record -4, which cannot exist"), std::string::npos)
      << outcome.errors;
  EXPECT_EQ(readFile(listed()), repairListed(notesPath()));
}

// The system refuses the file's writes, then its flush, for real: in the check, which writes
// nothing else, the run ends with the failure report in place of CHECK DONE, and nothing
// follows the report; with the broken-notes file alike.
TEST_F(ListChanges, ARefusedWriteOrFlushOfAUsersFileEndsTheRunInPlaceOfItsCompletion) {
  const struct {
    const char* systemCall;
    int errorNumber;
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {"pwrite64", ENOSPC, {"-n", "-l", "list.txt"}, "list.txt: writing the list file"},
      {"fdatasync", EIO, {"-n", "-l", "list.txt"}, "list.txt: flushing the list file to the disk"},
      {"pwrite64", ENOSPC, {"-n", "-s", "broken.txt"}, "broken.txt: writing the broken-notes file"},
      {"fdatasync",
       EIO,
       {"-n", "-s", "broken.txt"},
       "broken.txt: flushing the broken-notes file to the disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    writeDatabase();
    const RefusedSystemCall refused(c.systemCall, c.errorNumber);
    const RedirectedOutcome outcome = run(c.arguments, repairAnswers() + "x", &refused);
    EXPECT_EQ(outcome.status, ExitStatus::exited(1));
    EXPECT_EQ(outcome.output.find("CHECK DONE"), std::string::npos) << outcome.output;
    EXPECT_EQ(lastLine(outcome.output),
              "No RESUME in line 400 of module MORVANEL at address 0190:0013\r")
        << outcome.output;
    EXPECT_EQ(outcome.errors, UndoScenario::kJoinLine + ("morvanel: " + c.line) + ": " +
                                  std::strerror(c.errorNumber) +
                                  "; the check was done, and nothing was written\n");
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), scenario.notesBefore());
    for (const char* name : {"list.txt", "broken.txt"})
      fs::remove(work.path() / name);
  }
}

}  // namespace
}  // namespace morvanel::e2e
