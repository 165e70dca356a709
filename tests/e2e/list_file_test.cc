// The built program with -l FILE: each write of the pass that changes a notes record listed in
// FILE with the bytes after its note's end, by the repair, the check, the repair keeping an undo
// file and with the broken-notes file alike; the file created for its owner alone. What it shares
// with the broken-notes file (its creation, its removal, the refusals of its writes and flush) is
// tested for both in user_files_test.cc.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "e2e/pass_file_kind.h"
#include "support/undo_scenario.h"

namespace morvanel::e2e {
namespace {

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

class ListChanges : public ScratchRuns {
 protected:
  fs::path listed() const { return work.path() / "list.txt"; }
  void writeDatabase() { ScratchRuns::writeDatabase(scenario.database()); }

  UndoScenario scenario;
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

}  // namespace

// The list file, for the tests it shares with the broken-notes file (user_files_test.cc): the
// scenario's database and what its repair lists.
PassFileKind listFileKind() {
  return {"ListFile",
          "-l",
          "--list",
          "list.txt",
          "list file",
          {"-z", "undo", "-s", "broken.txt"},
          [] { return UndoScenario().database(); },
          UndoScenario::kJoinLine,
          &repairListed};
}

}  // namespace morvanel::e2e
