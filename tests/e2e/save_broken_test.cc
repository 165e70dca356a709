// The built program with -s FILE: the text of every broken notes chain saved in FILE, each
// chain as the standard error names it, after the repair, the check and the repair keeping an
// undo file alike; the file created for its owner alone, never over another, before the terminal
// is touched; removed after an end before the pass, kept after a fatal end in it; the system's
// own refusals of its writes and its flush told as its own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/example_database.h"
#include "e2e/morvanel_run.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;

// What FILE holds for the example database's broken chains.
std::string savedText(const std::string& notesPath) {
  return "Broken notes chains in " + notesPath +
         "\n"
         "\n"
         "RIN 6: notes chain left as it is: it loops back to notes record 10\n"
         "notes records read: 10, 11\n"
         "Thomas Hartley, overlooker, was born 9 October 1869 in Bradford,\n"
         "the second child of John Hartley and Sarah Dyson. In the 1891\n"
         "census he lives in Keighley with his sister Mary and works at\n"
         "Dalton Mills. He married Alice Feather on 17 July 1894 at Haworth.\n"
         "They had three sons: John (1895), Harold (1898) and Frank (1901).\n"
         "Frank was killed at Passchendaele on 9 October 1917; his name is on\n"
         "the war memorial in Keighley. Thomas died 2 March 1931 at Keighley\n"
         "and is buried at Utley cemetery. Source: his\n"
         "\n"
         "RIN 7: notes chain left as it is: notes record 40 lies past the end of NOTES2.DAT\n"
         "notes records read: 12\n"
         "Emigrated to Ontario in 1888 with his wife Margaret and their\n"
         "four children, sailing from Liverpool on the Sarmatian. Settled\n"
         "near Guelph, where he farmed until his death in 1911. A letter\n"
         "from his son Robert, dated 1902, says that the farm was sold t\n"
         "\n"
         "RIN 8: notes chain left as it is: notes record 14 has no note end and links to 0\n"
         "notes records read: 14\n"
         "Buried 9 February 1894 in the churchyard of St Mary, Haworth,\n"
         "near the Bront\u00eb parsonage. The headstone reads: \"In loving\n"
         "memory of Hannah, wife of James Greenwood, who died 4 February\n"
         "1894, aged 61.\" See the parish register, burials 1894, pages 17-18.\n"
         "\n"
         "RIN 9: notes chain left as it is: notes record 100 lies past the end of NOTES2.DAT\n"
         "notes records read: none\n"
         "\n";
}

// The section that follows them after a pass that ended well: notes record 13, the rest of RIN
// 7's note, and a note PAF deleted from records 15 and 16.
constexpr char kUnreachedText[] =
    "Text in notes records no chain reaches\n"
    "\n"
    "notes records read: 13\n"
    "o\n"
    "a neighbour, Mr McLean, and that James had gone to live with his\n"
    "daughter in Guelph. Source: letters kept by Mrs Edith Walsh.\n"
    "\n"
    "notes records read: 15, 16\n"
    "Thomas Hartley, born 1869 in Bradford, son of John and Sarah.\n"
    "Entered from the 1881 census (Bradford, Manningham, piece 4435,\n"
    "folio 62): the family at 14 Lumb Lane, John a weaver, Sarah, and\n"
    "the children Mary, Thomas, Ann, William, Jane and Joseph. The\n"
    "same Thomas as the one entered from the 1891 census: merge the\n"
    "two and delete this one.\n"
    "\n";

// The standard error's lines about broken chains, without the program's prefix.
std::vector<std::string> namedChains(const std::string& errors) {
  std::vector<std::string> chains;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("notes chain left as it is") == std::string::npos) continue;
    chains.push_back(line.substr(std::strlen("morvanel: ")));
  }
  return chains;
}

// The same, from FILE: the line before each "notes records read:" of the chains' entries, which
// end where the section of the text no chain reaches begins.
std::vector<std::string> savedChains(const std::string& saved) {
  std::vector<std::string> chains;
  std::istringstream lines(saved);
  std::string previous;
  for (std::string line; std::getline(lines, line); previous = line) {
    if (line == "Text in notes records no chain reaches") break;
    if (line.rfind("notes records read: ", 0) == 0) chains.push_back(previous);
  }
  return chains;
}

class SaveBroken : public ::testing::Test {
 protected:
  fs::path data() const { return work.path() / "paf"; }
  fs::path saved() const { return work.path() / "broken.txt"; }
  std::string notesPath() const { return (data() / "NOTES2.DAT").string(); }
  std::string repairAnswers() const { return "x" + data().string() + "\r"; }

  void writeDatabase(const PafDatabase& database) {
    fs::create_directories(data());
    database.writeTo(data());
  }
  RedirectedOutcome run(const std::vector<std::string>& arguments, const std::string& answers,
                        const RefusedSystemCall* refused = nullptr) {
    return runRedirected(work.path(), arguments, answers, streams.path(), refused);
  }
  bool exists(const fs::path& path) const {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
  }

  ScratchDirectory work;
  ScratchDirectory streams;
};

TEST_F(SaveBroken, EachRunSavesTheTextOfEveryChainItNamesAndOfTheRecordsNoChainReaches) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
  } runs[] = {
      {{"-s", "broken.txt"}, 0},
      {{"--dry-run", "--save-broken=broken.txt"}, 4},
      {{"-z", "undo", "-sbroken.txt"}, 0},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.arguments[0]);
    writeDatabase(exampleDatabase());
    const RedirectedOutcome outcome = run(r.arguments, repairAnswers());
    EXPECT_EQ(outcome.status, ExitStatus::exited(r.exitCode)) << outcome.errors;
    const std::string text = readFile(saved());
    EXPECT_EQ(text, savedText(notesPath()) + kUnreachedText);
    EXPECT_EQ(savedChains(text), namedChains(outcome.errors));
    EXPECT_EQ(namedChains(outcome.errors).size(), 4u);
    struct stat status;
    ASSERT_EQ(::lstat(saved().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    fs::remove(saved());
    fs::remove(work.path() / "undo");
  }
}

TEST_F(SaveBroken, WithoutABrokenChainTheFileSaysSo) {
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(2, 0, "Kept.\0\0\0stray"s);
  for (const char* mode : {"-s", "-ns"}) {
    SCOPED_TRACE(mode);
    writeDatabase(database);
    const RedirectedOutcome outcome = run({mode, "broken.txt"}, repairAnswers());
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(readFile(saved()),
              "Broken notes chains in " + notesPath() + "\n\nNo notes chain is broken.\n");
    fs::remove(saved());
  }
}

TEST_F(SaveBroken, AFileThatExistsOrCannotBeCreatedIsRefusedBeforeTheTerminalIsTouched) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;
    std::function<void(const fs::path&)> prepare;
    int errorNumber;
  } cases[] = {
      {"a file",
       {"-s", "broken.txt"},
       "broken.txt",
       [](const fs::path& w) { writeFile(w / "broken.txt", "earlier"); },
       EEXIST},
      {"a dangling link",
       {"-n", "-s", "broken.txt"},
       "broken.txt",
       [](const fs::path& w) { fs::create_symlink(w / "nowhere", w / "broken.txt"); },
       EEXIST},
      {"a missing directory",
       {"--save-broken=gone/broken.txt"},
       "gone/broken.txt",
       [](const fs::path&) {},
       ENOENT},
      // The undo file, made first, is removed again.
      {"after the undo file",
       {"-z", "undo", "-s", "paf/NOTES2.DAT"},
       "paf/NOTES2.DAT",
       [](const fs::path&) {},
       EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeDatabase(exampleDatabase());
    c.prepare(work.path());
    const TreeSnapshot before(work.path());
    const RedirectedOutcome outcome = run(c.arguments, repairAnswers());
    EXPECT_EQ(outcome.status, ExitStatus::exited(2));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "morvanel: cannot create the broken-notes file '" + c.file +
                                  "': " + std::strerror(c.errorNumber) + "\n");
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
    EXPECT_FALSE(exists(work.path() / "nowhere"));
    fs::remove(saved());
  }
}

TEST_F(SaveBroken, IsRemovedAfterAnEndBeforeThePassAndKeptAfterAFatalEndInIt) {
  const std::string quit = "x" + (work.path() / "nowhere").string() + "\rq";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string answers;
    int exitCode;
  } removed[] = {
      {"Q at the retry prompt", {"-s", "broken.txt"}, quit, 0},
      {"Q in the check", {"-n", "-s", "broken.txt"}, quit, 0},
      {"Q with the undo file", {"-z", "undo", "-s", "broken.txt"}, quit, 0},
      {"the input used up at the banner", {"-s", "broken.txt"}, "", 1},
      {"the input used up at the prompt", {"-s", "broken.txt"}, "x" + data().string(), 1},
  };
  for (const auto& c : removed) {
    SCOPED_TRACE(c.name);
    writeDatabase(exampleDatabase());
    const TreeSnapshot before(work.path());
    const RedirectedOutcome outcome = run(c.arguments, c.answers);
    EXPECT_EQ(outcome.status, ExitStatus::exited(c.exitCode));
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
  }

  // RIN 11's chain links to notes record -4: the run ends there, after four broken chains, and
  // the file holds no section of the text no chain reaches.
  PafDatabase database = exampleDatabase();
  database.addIndividual(16);
  database.setNotes(17, 0xFFFB, "no end here");
  writeDatabase(database);
  const RedirectedOutcome outcome = run({"-s", "broken.txt"}, repairAnswers() + "x");
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_NE(outcome.errors.find("links to notes record -4, which cannot exist"), std::string::npos)
      << outcome.errors;
  EXPECT_EQ(readFile(saved()), savedText(notesPath()));
}

// The system refuses the file's writes, then its flush, for real: in the check, which writes
// nothing else, the run ends as a refused write of the undo file ends it.
TEST_F(SaveBroken, ARefusedWriteOrFlushEndsTheRunNamingTheFile) {
  const struct {
    const char* systemCall;
    int errorNumber;
    std::string doing;
  } cases[] = {
      {"pwrite64", ENOSPC, "writing the broken-notes file"},
      {"fdatasync", EIO, "flushing the broken-notes file to the disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemCall);
    writeDatabase(exampleDatabase());
    const RefusedSystemCall refused(c.systemCall, c.errorNumber);
    const RedirectedOutcome outcome =
        run({"-n", "-s", "broken.txt"}, repairAnswers() + "x", &refused);
    EXPECT_EQ(outcome.status, ExitStatus::exited(1));
    EXPECT_NE(outcome.output.find("No RESUME"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.errors.find("morvanel: broken.txt: " + c.doing + ": " +
                                  std::strerror(c.errorNumber) +
                                  "; the check was done, and nothing was written\n"),
              std::string::npos)
        << outcome.errors;
    fs::remove(saved());
  }
}

}  // namespace
}  // namespace morvanel::e2e
