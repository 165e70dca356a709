// scripts/example-database: the database the users' guide shows, made in a new directory only,
// the same bytes on every run, holding each case the guide explains.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/pass/chain_walk.h"
#include "e2e/example_database.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::noteTextOf;
using morvanel::testing::TreeSnapshot;

// Each case pairs a state of the work directory with arguments the script must refuse, and expects
// exit status 2, the exact message and an unchanged tree.
TEST(ExampleDatabase, RefusesADirectoryItCannotUseAndMakesNothing) {
  const std::string exists =
      "scripts/example-database: 'paf' exists already: the example "
      "database is made only in a new directory\n";
  // The dangling link's target is never made, so a look that follows links would find nothing at
  // 'paf'; the expected message still says that it exists.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(const fs::path&)> prepare;
    std::string errors;
  } cases[] = {
      {"a directory", {"paf"}, [](const fs::path& w) { fs::create_directory(w / "paf"); }, exists},
      {"a file", {"paf"}, [](const fs::path& w) { writeFile(w / "paf", "notes"); }, exists},
      {"a dangling link",
       {"paf"},
       [](const fs::path& w) { fs::create_symlink(w / "nowhere", w / "paf"); },
       exists},
      {"a missing parent",
       {"gone/paf"},
       [](const fs::path&) {},
       "scripts/example-database: cannot make the directory 'gone/paf': No such file or "
       "directory\n"},
      {"no directory",
       {},
       [](const fs::path&) {},
       "scripts/example-database: missing operand: the directory to make the example database "
       "in\n"},
      {"two directories",
       {"paf", "more"},
       [](const fs::path&) {},
       "scripts/example-database: extra operand 'more'\n"},
      {"an empty name",
       {""},
       [](const fs::path&) {},
       "scripts/example-database: the directory's name is empty\n"},
      {"an option",
       {"-f"},
       [](const fs::path&) {},
       "scripts/example-database: unrecognized option '-f' (a DIR that begins with '-' is "
       "written ./-f)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDirectory work;
    c.prepare(work.path());
    // Taken after prepare, so that what the case itself puts there counts as unchanged and only
    // the script's own traces would show as differences.
    const TreeSnapshot before(work.path());
    const ScriptOutcome outcome = runExampleScript(work.path(), c.arguments);
    EXPECT_EQ(outcome.status, ExitStatus::exited(2));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
  }
}

// Both spellings must give the usage on standard output with status 0, unlike the refusals, which
// write to standard error and end with 2.
TEST(ExampleDatabase, HelpSaysHowToRunItAndMakesNothing) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const ScratchDirectory work;
    const ScriptOutcome outcome = runExampleScript(work.path(), {help});
    EXPECT_EQ(outcome.status, ExitStatus::exited(0));
    EXPECT_EQ(outcome.output,
              "usage: scripts/example-database DIR: makes the example database in DIR, a "
              "directory that does not exist yet\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_TRUE(fs::is_empty(work.path()));
  }
}

// The system lets no file grow past 2 KiB: NOTES2.DAT is refused, and the directory goes again.
TEST(ExampleDatabase, ARefusedWriteLeavesNothingBehind) {
  const ScratchDirectory work;
  const TreeSnapshot before(work.path());
  // The limit lies between the sizes of the two files: INDIV2.DAT has 11 * 92 = 1012 bytes and
  // fits, NOTES2.DAT has 16 * 256 = 4096 and does not. The failure thus comes when the directory
  // is already there and has to be removed.
  const ScriptOutcome outcome = runExampleScript(work.path(), {"paf"}, {}, 2048);
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  const std::string last =
      "scripts/example-database: the example database was not made; 'paf' "
      "was removed again\n";
  // Only the end of the errors is compared, since the command whose write failed may put its own
  // message first. The size is asserted before the subtraction below, which would wrap round for a
  // shorter text.
  ASSERT_GE(outcome.errors.size(), last.size()) << outcome.errors;
  EXPECT_EQ(outcome.errors.substr(outcome.errors.size() - last.size()), last) << outcome.errors;
  EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
}

TEST(ExampleDatabase, MakesTheSameBytesOnEveryRunInAnyLocale) {
  const ScratchDirectory work;
  fs::create_directory(work.path() / "elsewhere");
  // The second run starts one level down and names its directory through "..", so both results lie
  // side by side in work while the working directory, the spelling of the operand and the locale
  // all differ.
  const struct {
    fs::path directory;
    std::string made;
    std::string locale;
  } runs[] = {
      {work.path(), "one", "LC_ALL=C"},
      {work.path() / "elsewhere", "../two", "LC_ALL=C.UTF-8"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.locale);
    const ScriptOutcome outcome = runExampleScript(run.directory, {run.made}, {run.locale});
    EXPECT_EQ(outcome.status, ExitStatus::exited(0)) << outcome.errors;
    EXPECT_EQ(outcome.output + outcome.errors, "");
  }
  // The bytes are compared between the two runs, not with a stored copy: a change to the script's
  // data passes here as long as both runs agree.
  for (const char* name : {"INDIV2.DAT", "NOTES2.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(work.path() / "one" / name), readFile(work.path() / "two" / name));
  }
  // The two data files alone, of whole records: ten individuals after record 1, 16 notes records.
  EXPECT_EQ(std::distance(fs::directory_iterator(work.path() / "one"), fs::directory_iterator()),
            2);
  EXPECT_EQ(fs::file_size(work.path() / "one" / "INDIV2.DAT"), 11u * 92);
  EXPECT_EQ(fs::file_size(work.path() / "one" / "NOTES2.DAT"), 16u * 256);
}

// What the walk of every individual's chain, record by record as the program walks it, finds in
// the example database.
struct Findings {
  // Names of the cases met, in the words the last test expects; a set, as one case may turn up in
  // several chains.
  std::set<std::string> cases;
  // Only records that lie whole within the notes file enter here, so a number past the end is
  // never held.
  std::set<std::int32_t> recordsRead;
};

// Follows the chain of each individual with a notes pointer, sorting each decision of ChainWalk
// into a named case, then looks for text in the notes records that no walk has read. The
// individuals are taken in RIN order, which settles who counts as the first reader of a shared
// record.
Findings walkEveryChain(const PafDatabase& database) {
  const std::string& notes = database.notes();
  const std::size_t notesRecords = notes.size() / PafDatabase::kNotesLength;
  // Through uint8_t, as a plain char may be signed: a byte 0xFF would otherwise add -1 instead of
  // 255 to the numbers put together below.
  const auto byte = [](const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
  };
  Findings found;
  std::map<std::int32_t, std::int32_t> firstReadBy;  // notes record: the RIN whose walk read it
  std::map<std::int32_t, std::int32_t> chainStart;   // RIN: its chain's first notes record
  const std::size_t individuals = database.individuals().size() / PafDatabase::kIndividualLength;
  // Record 1 holds no individual, so RIN 1 is record 2. With 92-byte records, at is then 184, the
  // offset just past that record, and its pointer lies in bytes 182 and 183.
  for (std::size_t record = 2; record <= individuals; ++record) {
    const auto rin = static_cast<std::int32_t>(record - 1);
    const std::size_t at = record * PafDatabase::kIndividualLength;
    // Low byte first, as a signed 16-bit number: the bytes 02 01 give 258, and FF FF give -1.
    const auto pointer = static_cast<std::int16_t>(byte(database.individuals(), at - 2) +
                                                   (byte(database.individuals(), at - 1) << 8));
    if (pointer == 0) continue;
    ChainWalk walk(pointer);
    // Set before the walk, so that each RIN found in firstReadBy has its entry here when the
    // lookup below needs it.
    chainStart[rin] = walk.recordNumber();
    int read = 0;
    // The loop has no bound of its own: a chain that loops ends only because ChainWalk answers
    // with something other than kFollowLink.
    for (;;) {
      const std::int32_t number = walk.recordNumber();
      // Stops before number - 1 turns into an offset. ADD_FAILURE marks the test failed without
      // returning, which the ASSERT macros could not do in a function that returns a value.
      if (number <= 0) {
        ADD_FAILURE() << "RIN " << rin << " links to notes record " << number;
        break;
      }
      // Record numbers start at 1, so the last whole record has the number notesRecords. Past it
      // nothing may be read from notes, and the walk gets an empty text and link 0 instead.
      const bool whole = static_cast<std::size_t>(number) <= notesRecords;
      const std::size_t start = (number - 1) * PafDatabase::kNotesLength;
      const std::string text = whole ? noteTextOf(notes, number) : "";
      const auto link =
          whole ? static_cast<std::int16_t>(byte(notes, start) + (byte(notes, start + 1) << 8))
                : std::int16_t{0};
      const ChainWalk::Decision decision = walk.take(whole, text, link);
      if (whole) {
        found.recordsRead.insert(number);
        // Suppose RIN 1 reads records 2 and 3, and RIN 2 reads 5 and then 3. At record 3 the
        // earlier reader is RIN 1, whose chain starts at 2, so RIN 2 joins it in its middle. A
        // walk that comes back to its own record is left out by the comparison of the RINs.
        const auto earlier = firstReadBy.find(number);
        if (earlier == firstReadBy.end()) {
          firstReadBy[number] = rin;
        } else if (earlier->second != rin && chainStart[earlier->second] != number) {
          found.cases.insert("a chain that joins another in its middle");
        }
      }
      ++read;
      using D = ChainWalk::Decision;
      if (decision == D::kFollowLink) continue;
      if (decision == D::kTerminator) {
        // Any byte but NUL from clearFrom() on makes the note's end a stray case; where nothing is
        // left in the record, the search finds nothing and the note is clean.
        const bool stray = text.find_first_not_of('\0', walk.clearFrom()) != std::string::npos;
        found.cases.insert(stray ? "stray bytes after a note's end" : "a clean note");
      }
      if (decision == D::kSplitTerminator)
        found.cases.insert("a note's end split over two records");
      if (decision == D::kVisited) found.cases.insert("a chain that loops");
      if (decision == D::kZeroLink) found.cases.insert("a record without the note's end, link 0");
      if (decision == D::kPastTheEnd) {
        // With read at 1 the number came straight from the individual's pointer; from 2 on it came
        // from the link of a record before it.
        found.cases.insert(read == 1 ? "a notes pointer past the end" : "a link past the end");
      }
      break;
    }
  }
  // Record 1 is left out here as well, so text in it would not count as unreached. This must
  // follow the walks, as recordsRead is complete only then.
  for (std::size_t number = 2; number <= notesRecords; ++number) {
    const std::string text = noteTextOf(notes, static_cast<int>(number));
    if (found.recordsRead.count(static_cast<std::int32_t>(number)) == 0 &&
        text.find_first_not_of('\0') != std::string::npos) {
      found.cases.insert("text no chain reaches");
    }
  }
  return found;
}

TEST(ExampleDatabase, HoldsEachCaseTheGuideExplains) {
  const Findings found = walkEveryChain(exampleDatabase());
  // Compared as whole sets: a case that vanishes from the database fails the test, and so does one
  // the walk finds beyond this list.
  EXPECT_EQ(found.cases, (std::set<std::string>{
                             "stray bytes after a note's end",
                             "a clean note",
                             "a note's end split over two records",
                             "a chain that loops",
                             "a link past the end",
                             "a notes pointer past the end",
                             "a record without the note's end, link 0",
                             "a chain that joins another in its middle",
                             "text no chain reaches",
                         }));
}

}  // namespace
}  // namespace morvanel::e2e
