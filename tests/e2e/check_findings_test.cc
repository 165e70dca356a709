// The built program on a database with each finding of the check and on one with none: the
// chain that joins another and the broken one on the standard error, their counts and the count
// of the notes records no chain reaches on the check's last screen, and those records' text in
// the broken-notes file. A standard error apart from the terminal gets the chains' lines as the
// pass names them; one that is the terminal gets them after the last screen.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

// RIN 1's note has stray bytes after its end; RIN 2 shares RIN 1's chain; RIN 3's chain loops;
// record 5 holds a note PAF deleted, record 6 nothing.
PafDatabase withEachFinding() {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);
  database.addIndividual(1);
  database.addIndividual(2);
  database.setNotes(2, 0, "Ann Booth, 1819-1887.\0\0\0stray"s);
  database.setNotes(3, 3, "Moved to Halifax, ");
  database.setNotes(4, 2, "then back to Leeds.");
  database.setNotes(5, 0, "Mary Booth, 1845-1850.\r\nBuried at Leeds.", '\0');
  database.setNotes(6, 0, "", '\0');
  return database;
}

PafDatabase withNoFinding() {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);
  database.setNotes(2, 0, "Ann Booth, 1819-1887.\0\0\0"s, '\0');
  return database;
}

class CheckFindings : public ::testing::Test {
 protected:
  fs::path data() const { return work.path() / "paf"; }
  fs::path saved() const { return work.path() / "found.txt"; }

  RedirectedOutcome runOn(const PafDatabase& database, const std::vector<std::string>& options) {
    fs::create_directories(data());
    database.writeTo(data());
    fs::remove(saved());
    std::vector<std::string> arguments = options;
    arguments.push_back(data().string());
    return runRedirected(work.path(), arguments, "", work.path());
  }

  ScratchDirectory work;
};

TEST_F(CheckFindings, ADatabaseWithEachFindingAndWithNone) {
  const std::string notesPath = (data() / "NOTES2.DAT").string();
  const std::string errors =
      "morvanel: RIN 2: notes chain joins RIN 1's at notes record 2\n"
      "morvanel: RIN 3: notes chain left as it is: it loops back to notes record 3\n";
  const std::string file = "Broken notes chains in " + notesPath +
                           "\n\n"
                           "RIN 3: notes chain left as it is: it loops back to notes record 3\n"
                           "notes records read: 3, 4\n"
                           "Moved to Halifax, " +
                           std::string(236, 'x') + "then back to Leeds." + std::string(235, 'x') +
                           "\n\n"
                           "Text in notes records no chain reaches\n\n"
                           "notes records read: 5\n"
                           "Mary Booth, 1845-1850.\n"
                           "Buried at Leeds.\n\n";
  const RedirectedOutcome check = runOn(withEachFinding(), {"-n", "-s", saved().string()});
  EXPECT_EQ(check.status, ExitStatus::exited(4));
  EXPECT_TRUE(
      check.output.ends_with("**** CHECK DONE ****\r\n"
                             "Notes to repair: 1. Nothing was written.\r\n"
                             "Broken note chains, left as they are: 1.\r\n"
                             "Note chains that join another: 1.\r\n"
                             "Notes records no chain reaches, holding text: 1.\r\n"))
      << check.output;
  EXPECT_EQ(check.errors, errors);
  EXPECT_EQ(readFile(saved()), file);

  const RedirectedOutcome repair = runOn(withEachFinding(), {"-s", saved().string()});
  EXPECT_EQ(repair.status, ExitStatus::exited(0));
  EXPECT_TRUE(repair.output.ends_with("**** ALL DONE ****\r\n")) << repair.output;
  EXPECT_EQ(repair.errors, errors);
  EXPECT_EQ(readFile(saved()), file);

  const RedirectedOutcome none = runOn(withNoFinding(), {"-n", "-s", saved().string()});
  EXPECT_EQ(none.status, ExitStatus::exited(0));
  EXPECT_TRUE(
      none.output.ends_with("**** CHECK DONE ****\r\nNotes to repair: 0. Nothing was written.\r\n"))
      << none.output;
  EXPECT_EQ(none.errors, "");
  EXPECT_EQ(readFile(saved()),
            "Broken notes chains in " + notesPath + "\n\nNo notes chain is broken.\n");
}

// A note PAF deleted, in records 12 and 9 (12 links to 9), the others all NUL: one group, in the
// order of its links.
TEST_F(CheckFindings, ADeletedNoteIsSavedInTheOrderOfItsLinks) {
  constexpr char kDeleted[] =
      "Sarah Dyson, born 14 April 1845 in Bradford, Yorkshire, the eldest\r\ndaughter of Joseph "
      "Dyson, wool comber, and Mary Ackroyd. She married\r\nJohn Hartley on 3 March 1866 at "
      "Bradford and died 2 November 1921\r\nat Keighley, where she is buried beside her "
      "husband.\r\n";
  const std::string deleted = kDeleted;
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);
  database.setNotes(2, 0, "Ann Booth, 1819-1887.\0\0\0"s, '\0');
  for (int record = 3; record <= 11; ++record)
    database.setNotes(record, 0, "", '\0');
  database.setNotes(9, 0, deleted.substr(PafDatabase::kTextLength), '\0');
  database.setNotes(12, 8, deleted.substr(0, PafDatabase::kTextLength));
  const std::string section =
      "Text in notes records no chain reaches\n"
      "\n"
      "notes records read: 12, 9\n"
      "Sarah Dyson, born 14 April 1845 in Bradford, Yorkshire, the eldest\n"
      "daughter of Joseph Dyson, wool comber, and Mary Ackroyd. She married\n"
      "John Hartley on 3 March 1866 at Bradford and died 2 November 1921\n"
      "at Keighley, where she is buried beside her husband.\n"
      "\n";
  const RedirectedOutcome check = runOn(database, {"-n", "-s", saved().string()});
  EXPECT_EQ(check.status, ExitStatus::exited(0));
  EXPECT_TRUE(readFile(saved()).ends_with("No notes chain is broken.\n\n" + section))
      << readFile(saved());
}

// More individuals share one record than the lines the program holds back.
PafDatabase sharedByMany(int individuals) {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.setNotes(2, 0, "Shared.\0\0\0stray"s);
  for (int i = 0; i < individuals; ++i)
    database.addIndividual(1);
  return database;
}

std::size_t countOf(const std::string& text, const std::string& words) {
  std::size_t count = 0;
  for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
    ++count;
  return count;
}

// Written to one file with the transcript, the first lines come before the pass's end; on the
// terminal, every line comes after the last screen.
TEST_F(CheckFindings, TheChainsLinesGoOutAsThePassNamesThemUnlessTheErrorIsTheTerminal) {
  const int individuals = 3000;
  const std::string firstJoin = "morvanel: RIN 2: notes chain joins RIN 1's at notes record 2\n";
  const std::string lastJoin = "morvanel: RIN 3000: notes chain joins RIN 1's at notes record 2";
  fs::create_directories(data());
  sharedByMany(individuals).writeTo(data());
  const fs::path log = work.path() / "log";
  const int both = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(runDetached(work.path(), {data().string()}, {input, both, both}),
            ExitStatus::exited(0));
  ::close(both);
  ::close(input);
  const std::string logged = readFile(log);
  EXPECT_LT(logged.find(firstJoin), logged.find("**** ALL DONE ****")) << logged.substr(0, 2000);
  EXPECT_GT(logged.find(lastJoin), logged.find("**** ALL DONE ****"));
  EXPECT_EQ(countOf(logged, "notes chain joins"), static_cast<std::size_t>(individuals - 1));

  PtySession session("/bin/sh",
                     redirectedOnTerminal(work.path(), "< /dev/null", {data().string()}));
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
  const std::string& shown = session.transcript();
  const std::size_t done = shown.find("**** ALL DONE ****");
  ASSERT_NE(done, std::string::npos) << shown.substr(0, 2000);
  EXPECT_GT(shown.find("morvanel: RIN 2: notes chain joins RIN 1's"), done);
  EXPECT_EQ(countOf(shown, "notes chain joins"), static_cast<std::size_t>(individuals - 1));
  EXPECT_NE(shown.find(lastJoin), std::string::npos);
}

}  // namespace
}  // namespace morvanel::e2e
