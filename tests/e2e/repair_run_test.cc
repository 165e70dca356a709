// Whole runs of the repair on small databases: on a real terminal, and with redirected streams.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

// A note's end where the repair finds it: in `record` (from 1), at text `position` (from 1).
struct NoteEnd {
  int record;
  int position;
};

// Eleven individuals: four with notes (RINs 2, 3, 5 and 11), one chain of two records.
// Notes record 1 and the individual record 1 belong to no individual and are never touched.
struct SmallDatabase {
  PafDatabase files;
  std::vector<NoteEnd> ends;
  std::vector<int> rinsShown;

  SmallDatabase() {
    files.setNotes(1, 1, "never visited\0\0\0keep"s);
    files.addIndividual(0);  // RIN 1
    files.addIndividual(1);  // RIN 2
    files.setNotes(2, 0x0707, "Born in Ohio\0\0\0stray bytes"s);
    files.addIndividual(2);  // RIN 3
    files.setNotes(3, 3, std::string(254, 'c'));
    files.setNotes(4, 0x1234, "end\0\0\0junk"s);
    files.addIndividual(0);  // RIN 4
    files.addIndividual(4);  // RIN 5
    files.setNotes(5, 0, "\0\0\0junk"s);
    for (int rin = 6; rin <= 10; ++rin)
      files.addIndividual(0);
    files.addIndividual(5);  // RIN 11
    files.setNotes(6, 0, "Last\0\0\0\0\0tail"s);
    ends = {{2, 13}, {4, 4}, {5, 1}, {6, 5}};
    rinsShown = {2, 3, 5, 11};
  }

  // NOTES2.DAT as the repair leaves it.
  std::string repairedNotes() {
    std::string notes = files.notes();
    for (const NoteEnd& end : ends) {
      const std::size_t recordStart = (end.record - 1) * PafDatabase::kNotesLength;
      const std::size_t from = recordStart + 2 + (end.position - 1);
      notes.replace(from, recordStart + PafDatabase::kNotesLength - from,
                    recordStart + PafDatabase::kNotesLength - from, '\0');
    }
    return notes;
  }
};

struct RedirectedRun {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
};

// Runs `printf 'x%s\r' DIRECTORY | morvanel > out 2> err` in `workingDirectory`, away from any
// terminal.
RedirectedRun runRedirected(const fs::path& workingDirectory, const std::string& directory) {
  const fs::path out = workingDirectory / "out";
  const fs::path err = workingDirectory / "err";
  const std::string script = R"(printf 'x%s\r' "$1" | "$0" > "$2" 2> "$3")";
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(), kProgram, directory.c_str(), out.c_str(),
            err.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  RedirectedRun run;
  run.status = awaitEnd(child);
  if (!run.status) return run;
  run.output = readFile(out);
  run.errors = readFile(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

class RepairRunTest : public ::testing::Test {
 protected:
  RepairRunTest() {
    fs::create_directory(data_);
    database_.files.writeTo(data_);
  }

  ScratchDirectory scratch_;
  fs::path data_ = scratch_.path() / "paf";
  SmallDatabase database_;
};

TEST_F(RepairRunTest, RepairsTheNotesOnTheProgressScreenAndEndsWithoutAKey) {
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.enterDataDirectory("paf")) << session.screen().dump();
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));

  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(4), at(32, "**** STANDBY ****"));
  // The label runs to column 50; the RIN's blank sign stands on its last blank.
  EXPECT_EQ(screen.cells(6, 26, 25), "Checking Notes for RIN#  ");
  EXPECT_EQ(screen.trimmedRow(6), at(26, "Checking Notes for RIN#  11"));
  EXPECT_EQ(screen.cells(6, 50, 4), " 11 ");
  EXPECT_EQ(screen.trimmedRow(8), at(32, "**** ALL DONE ****"));
  for (int row : {1, 2, 3, 5, 7, 9, 10, 24, 25}) {
    EXPECT_TRUE(screen.rowIsBlank(row)) << "row " << row << "\n" << screen.dump();
  }
  EXPECT_EQ(screen.cursor(), (CursorPosition{9, 1}));
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(session.settingsChange(), "");

  EXPECT_EQ(readFile(data_ / "INDIV2.DAT"), database_.files.individuals());
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), database_.repairedNotes());
}

TEST_F(RepairRunTest, RunsWithRedirectedStreams) {
  const RedirectedRun run = runRedirected(scratch_.path(), "paf");
  ASSERT_EQ(run.status, ExitStatus::exited(0)) << run.output;

  // The output is what the screen would show, line by line, each line end as 13 10.
  const std::string top = "MORVANEL.EXE\r\nVersion 1.3, 3 Feb 1995\r\n";
  ASSERT_EQ(run.output.substr(0, top.size()), top) << run.output;
  const std::string notice = run.output.substr(top.size(), 43);
  EXPECT_EQ(notice.find_first_of("\r\n"), std::string::npos) << notice;
  std::string expected = top + notice + "\r\n\r\n\r\n" +
                         "          Removes extraneous characters from last record in each\r\n" +
                         "          Individuals notepad.  Restores record to original format.\r\n" +
                         "\r\n" + std::string(kBannerLastRow) + "\r\n" + std::string(kPrompt) +
                         "paf\r\n" + "**** STANDBY ****\r\n" + "Checking Notes for RIN#  \r\n";
  for (int rin : database_.rinsShown)
    expected += " " + std::to_string(rin) + " \r\n";
  expected += "**** ALL DONE ****\r\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.errors, "");

  EXPECT_EQ(readFile(data_ / "INDIV2.DAT"), database_.files.individuals());
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), database_.repairedNotes());
}

// A positioned read or write the program made of a file in `data`, with its offset and length;
// nothing for a call on any other file.
std::optional<std::string> dataFileTransfer(const HeldSystemCall::Call& call,
                                            const fs::path& data) {
  std::error_code error;
  const fs::path file = fs::read_symlink(
      "/proc/" + std::to_string(call.process) + "/fd/" + std::to_string(call.arguments[0]), error);
  if (error || file.parent_path() != data) return std::nullopt;
  const char* kind = call.systemCall == SYS_pread64 ? "read " : "write ";
  return kind + file.filename().string() + " at " + std::to_string(call.arguments[3]) + ", " +
         std::to_string(call.arguments[2]) + " bytes";
}

// What a record costs: the repair reads each individual record once, each notes record of a
// chain it walks once, and writes each record it repairs once, every one in a single system
// call and nothing more, in the order of the walk. The program is held at each of its positioned
// reads and writes, which the test notes and lets go.
TEST_F(RepairRunTest, EachRecordReadOrWrittenIsOneSystemCall) {
  const fs::path in = scratch_.path() / "answers";
  const fs::path out = scratch_.path() / "out";
  const fs::path err = scratch_.path() / "err";
  writeFile(in, "xpaf\r");
  const StandardStreams streams{::open(in.c_str(), O_RDONLY | O_CLOEXEC),
                                ::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
                                ::open(err.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
  HeldSystemCall transfers({"pread64", "pwrite64"});
  const pid_t program =
      startDetached(scratch_.path(), {}, streams, [&transfers] { transfers.installInChild(); });
  const fs::path data = fs::canonical(data_);  // as the program's descriptors name it
  std::vector<std::string> made;
  while (transfers.waitForCall()) {
    if (auto transfer = dataFileTransfer(transfers.heldCall(), data)) made.push_back(*transfer);
    transfers.letGo();
  }
  EXPECT_EQ(awaitEnd(program), ExitStatus::exited(0)) << readFile(out) << readFile(err);
  for (const int fd : {streams.input, streams.output, streams.errors})
    ::close(fd);

  // The chains of SmallDatabase: the notes records each RIN's walk reads, the last one written.
  const std::map<int, std::vector<int>> chains = {{2, {2}}, {3, {3, 4}}, {5, {5}}, {11, {6}}};
  const auto individual = [](int record) {
    constexpr std::size_t kLength = PafDatabase::kIndividualLength;
    return "read INDIV2.DAT at " + std::to_string((record - 1) * kLength) + ", " +
           std::to_string(kLength) + " bytes";
  };
  const auto notes = [](const char* kind, int record) {
    constexpr std::size_t kLength = PafDatabase::kNotesLength;
    return std::string(kind) + " NOTES2.DAT at " + std::to_string((record - 1) * kLength) + ", " +
           std::to_string(kLength) + " bytes";
  };
  std::vector<std::string> expected;
  for (int record = 2; record <= 12; ++record) {
    expected.push_back(individual(record));
    const auto chain = chains.find(record - 1);
    if (chain == chains.end()) continue;
    for (const int walked : chain->second)
      expected.push_back(notes("read", walked));
    expected.push_back(notes("write", chain->second.back()));
  }
  EXPECT_EQ(made, expected);
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), database_.repairedNotes());
}

TEST_F(RepairRunTest, AMissingIndividualsFileIsReportedAndNothingIsCreated) {
  fs::remove(data_ / "INDIV2.DAT");
  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.enterMissingDirectory("paf")) << session.screen().dump();
  session.send("q");
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_FALSE(fs::exists(data_ / "INDIV2.DAT"));
  EXPECT_EQ(readFile(data_ / "NOTES2.DAT"), database_.files.notes());
}

// A notes pointer of 0x8000 and above is a record number below 1: the run ends with the fatal
// report of the handler that did not resume, the records written before it staying written.
TEST_F(RepairRunTest, ABadRecordNumberEndsWithTheFatalReport) {
  PafDatabase files;
  files.addIndividual(1);       // RIN 1
  files.addIndividual(0x8000);  // RIN 2
  files.setNotes(1, 0, "unused");
  files.setNotes(2, 0, "Kept.\0\0\0stray"s);
  files.writeTo(data_);

  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  session.send("paf\r");
  ASSERT_TRUE(session.waitForRow(10, std::string(kHitAnyKey))) << session.screen().dump();
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(6), at(26, "Checking Notes for RIN#  1"));
  const std::string report = "No RESUME in line 400 of module MORVANEL at address ";
  EXPECT_EQ(screen.trimmedRow(8).substr(0, report.size()), report) << screen.dump();
  EXPECT_GT(screen.trimmedRow(8).size(), report.size());
  EXPECT_TRUE(screen.rowIsBlank(9));

  EXPECT_EQ(session.pressKeysUntilExit(), ExitStatus::exited(1));
  EXPECT_EQ(session.settingsChange(), "");
  EXPECT_EQ(readFile(data_ / "INDIV2.DAT"), files.individuals());
  EXPECT_EQ(testing::noteTextOf(readFile(data_ / "NOTES2.DAT"), 2),
            "Kept."s + std::string(249, '\0'));
}

// On a terminal, the standard error's lines come once the program has given the terminal back:
// below its last screen, which stays as it was.
TEST_F(RepairRunTest, TheStandardErrorsLinesStandBelowTheLastScreen) {
  PafDatabase files;
  files.addIndividual(1);       // RIN 1: a chain that loops on itself
  files.addIndividual(2);       // RIN 2: a note to repair
  files.addIndividual(0x8000);  // RIN 3: a notes pointer no record has
  files.setNotes(1, 0, "unused");
  files.setNotes(2, 1, "loops");
  files.setNotes(3, 0, "Kept.\0\0\0stray"s);
  files.writeTo(data_);

  MorvanelSession session(scratch_.path());
  ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
  session.send("paf\r");
  ASSERT_TRUE(session.waitForRow(10, std::string(kHitAnyKey))) << session.screen().dump();
  EXPECT_EQ(session.pressKeysUntilExit(), ExitStatus::exited(1));
  const std::string brokenChain =
      "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 2";
  const std::string cause =
      "morvanel: the notes chain of RIN 3 links to notes record -32767, which cannot exist; the "
      "repair stopped there: the RINs shown before it are repaired, a second run repairs the "
      "rest once the cause is mended";
  ASSERT_TRUE(session.waitForRow(11, brokenChain)) << session.screen().dump();
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(4), at(32, "**** STANDBY ****"));
  EXPECT_EQ(screen.trimmedRow(6), at(26, "Checking Notes for RIN#  2"));
  EXPECT_EQ(screen.trimmedRow(8).substr(0, 15), "No RESUME in li");
  EXPECT_EQ(screen.trimmedRow(10), kHitAnyKey);
  std::string wrapped;
  for (int row = 12; row <= 14; ++row)
    wrapped += screen.row(row);
  EXPECT_EQ(trimmed(wrapped), cause) << screen.dump();
  EXPECT_EQ(screen.cursor(), (CursorPosition{15, 1}));
}

}  // namespace
}  // namespace morvanel::e2e
