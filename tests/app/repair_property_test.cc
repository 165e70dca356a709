#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/repair_run.h"
#include "paf/record_layouts.h"

namespace morvanel::testing {
namespace {

// Random databases with stray bytes, shared chains, loops, dangling and negative pointers,
// terminators split across records and partial last records.
class RandomDatabase {
 public:
  explicit RandomDatabase(unsigned seed) : random_(seed) {}

  PafDatabase make() {
    PafDatabase database;
    const int notesRecords = pick(1, 24);
    for (int record = 1; record <= notesRecords; ++record) {
      database.setNotes(record, link(notesRecords), noteText());
    }
    if (chance(0.2)) database.notes().resize(database.notes().size() - pick(1, 255));
    const int individuals = pick(0, 20);
    for (int i = 0; i < individuals; ++i)
      database.addIndividual(link(notesRecords));
    if (chance(0.2)) database.individuals().append(pick(1, 91), 'p');
    return database;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  std::uint16_t link(int notesRecords) {
    if (chance(0.25)) return 0;
    if (chance(0.05)) return static_cast<std::uint16_t>(0x8000 + pick(0, 5));
    if (chance(0.1)) return static_cast<std::uint16_t>(notesRecords + pick(0, 3));
    return static_cast<std::uint16_t>(pick(1, notesRecords - 1 > 0 ? notesRecords - 1 : 1));
  }

  std::string noteText() {
    std::string text;
    while (text.size() < 254) {
      const int kind = pick(0, 9);
      if (kind < 6)
        text.append(pick(1, 60), static_cast<char>(pick(32, 126)));
      else if (kind < 9)
        text.append(pick(1, 2), '\0');
      else
        text.append(pick(3, 6), '\0');
    }
    text.resize(254);
    if (chance(0.15)) text.replace(0, pick(1, 2), std::string(2, '\0'));
    if (chance(0.15)) text.replace(254 - 2, 2, std::string(2, '\0'));
    return text;
  }

  std::mt19937 random_;
};

// A changed byte must be a text byte now NUL, in a record whose original text holds a
// terminator before it, or whose original text begins with NUL (the end of a split terminator).
void expectOnlyTerminatedTextsCleared(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t offset = 0; offset < after.size(); ++offset) {
    if (after[offset] == before[offset]) continue;
    SCOPED_TRACE(offset);
    const std::size_t record = offset / 256;
    const std::size_t textPosition = offset % 256 - 1;  // from 1; link bytes give 0 or less
    ASSERT_GE(offset % 256, 2u) << "a link byte changed";
    ASSERT_EQ(after[offset], '\0');
    const std::string original = before.substr(record * 256 + 2, 254);
    const int terminator = terminatorPosition(original);
    const bool splitEnd = original[0] == '\0';
    EXPECT_TRUE((terminator > 0 && textPosition >= static_cast<std::size_t>(terminator)) ||
                splitEnd);
  }
}

class RepairProperty : public RepairRun {};

TEST_F(RepairProperty, RandomDatabasesAreRepairedSafelyAndOnce) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    ScratchDirectory scratch;
    const PafDatabase database = RandomDatabase(seed).make();
    database.writeTo(scratch.path());
    const auto runOnce = [&] {
      FakeTerminal terminal{false, true};
      terminal.feedInput("k" + scratch.path().string() + "\rq");
      return runProgram(terminal, system, files);
    };
    const ExitCode first = runOnce();
    EXPECT_TRUE(first == ExitCode::kDone || first == ExitCode::kFatal);
    const std::string notes = readFile(scratch.path() / "NOTES2.DAT");
    EXPECT_EQ(readFile(scratch.path() / "INDIV2.DAT"), database.individuals());
    expectOnlyTerminatedTextsCleared(database.notes(), notes);

    EXPECT_EQ(runOnce(), first);
    EXPECT_EQ(readFile(scratch.path() / "NOTES2.DAT"), notes) << "a second run changed bytes";
  }
}

}  // namespace
}  // namespace morvanel::testing
