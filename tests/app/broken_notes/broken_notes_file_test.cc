// The broken-notes file through a whole run in-process, as main runs it: each chain the run
// names saved in the same order, with the records its walk read, each once; the same file from
// the repair, the check and the repair keeping an undo file; the end of the pass completing it.
// What it shares with the list file (its removal, its flush, the refusals of its host) is
// tested for both in app/user_files/pass_files_test.cc.
#include "app/broken_notes/broken_notes_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/broken_notes/loop_into_the_middle.h"
#include "platform/codepage437.h"
#include "platform/posix_host_files.h"
#include "support/paf_database.h"
#include "support/random_database.h"
#include "support/user_files_run.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

using Outcome = UserFilesOutcome;

// The runs of these tests, made for the broken-notes file.
class SavedRun : public UserFilesRun {
 public:
  SavedRun() : UserFilesRun(PassFile::kBrokenNotes) {}
};

// The standard error's broken-chain lines without their prefix, and FILE's chain lines (those
// before each "notes records read:").
std::vector<std::string> namedChains(const std::string& diagnostics) {
  std::vector<std::string> chains;
  for (const std::string& line : linesOf(diagnostics)) {
    if (line.find("notes chain left as it is") != std::string::npos) {
      chains.push_back(line.substr(10));
    }
  }
  return chains;
}
std::vector<std::string> savedChains(const std::string& saved) {
  std::vector<std::string> chains;
  const std::vector<std::string> lines = linesOf(saved);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == "Text in notes records no chain reaches") break;
    if (lines[i].rfind("notes records read: ", 0) == 0) chains.push_back(lines[i - 1]);
  }
  return chains;
}

// The whole file, after the pass's good end.
std::string loopIntoTheMiddleSaved(const std::string& notesPath) {
  return loopIntoTheMiddleEntries(notesPath) +
         "Text in notes records no chain reaches\n\n"
         "notes records read: 2\n"
         "A note PAF deleted.\n\n";
}

// A path is the host's bytes (UTF-8 here, not code page 437): a control byte in it cannot break
// the first line, and the line reads back to the path.
TEST(BrokenNotesFileRun, TheFirstLineShowsThePathAsTheTextIsShown) {
  ScratchDirectory scratch;
  PosixHostFiles posix;
  const std::string name = (scratch.path() / "broken.txt").string();
  BrokenNotesFile::Creation created = BrokenNotesFile::create(posix, name, &appendCp437AsUtf8Text);
  ASSERT_TRUE(created.file) << created.refusal;
  created.file->begin("/home/ann/G\u00e9n\u00e9alogie\nline\n\\paf\x7F/NOTES2.DAT");
  created.file->complete();
  EXPECT_EQ(readFile(name),
            "Broken notes chains in /home/ann/G\u00e9n\u00e9alogie\\x0Aline\\x0A\\\\paf\\x7F/"
            "NOTES2.DAT\n\n"
            "No notes chain is broken.\n");
}

TEST(BrokenNotesFileRun, ARecordIsListedOnceAndTheTextsAreJoined) {
  SavedRun run;
  const Outcome outcome = run.run(loopIntoTheMiddle());
  EXPECT_EQ(outcome.code, ExitCode::kDone);
  EXPECT_EQ(outcome.saved, loopIntoTheMiddleSaved(run.notesPath()));
}

TEST(BrokenNotesFileRun, TheNulsAtTheVeryEndOfAChainAreLeftOut) {
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(2, 2, "first" + std::string(248, 'a') + "\r");
  // A link of 0, the text ending in two NULs (three would be the note's end).
  database.setNotes(3, 0, "\nlast" + std::string(247, 'z') + "\0\0"s);
  SavedRun run;
  const Outcome outcome = run.run(database);
  EXPECT_EQ(outcome.saved, "Broken notes chains in " + run.notesPath() +
                               "\n\n"
                               "RIN 1: notes chain left as it is: notes record 3 has no note end "
                               "and links to 0\n"
                               "notes records read: 2, 3\n"
                               "first" +
                               std::string(248, 'a') + "\nlast" + std::string(247, 'z') + "\n\n");
}

// Each run names the broken chains of random databases as the others do (and stops where they
// stop): the file holds each of them, in the same order, and is the same file in every mode.
TEST(BrokenNotesFileRun, OnRandomDatabasesEachRunSavesTheChainsItNames) {
  int chainsSaved = 0;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    SavedRun run;
    const Outcome repair = run.run(database);
    ASSERT_TRUE(repair.saved);
    EXPECT_EQ(savedChains(*repair.saved), namedChains(repair.diagnostics));
    chainsSaved += static_cast<int>(namedChains(repair.diagnostics).size());
    const Outcome check = run.run(database, {RunMode::kDryRun});
    EXPECT_EQ(check.saved, repair.saved);
    EXPECT_EQ(savedChains(*check.saved), namedChains(check.diagnostics));
    const Outcome kept = run.run(database, {RunMode::kRepair, /*undo=*/true});
    EXPECT_EQ(kept.saved, repair.saved);
    const bool endedWell = repair.code == ExitCode::kDone;
    const bool said = repair.saved->find("No notes chain is broken.") != std::string::npos;
    EXPECT_EQ(said, endedWell && namedChains(repair.diagnostics).empty());
  }
  EXPECT_GT(chainsSaved, 20);
}

}  // namespace
}  // namespace morvanel::testing
