// Putting a repair back with the built program: `morvanel -u FILE` and `morvanel -u FILE -n`
// on real files, with plain redirected streams, after a repair that kept an undo file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/example_database.h"
#include "e2e/morvanel_run.h"
#include "support/undo_scenario.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::UndoScenario;

// What one run of the program leaves behind. The output field is filled only when run() sends
// standard output to its own file; with a device or a caller's descriptor it stays empty.
struct Outcome {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
};

class UndoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The repair the undo file comes from, with the built program.
    fs::create_directory(data());
    scenario_.database().writeTo(data());
    const Outcome repair = run({"-z", "undo.mvu", "paf"});
    ASSERT_EQ(repair.status, ExitStatus::exited(0)) << repair.errors;
    scenario_.takeUndoFile(readFile(scratch_.path() / "undo.mvu"));
    ASSERT_EQ(readFile(notesPath()), scenario_.notesAfterRepair());
    ageNotes();
  }
  fs::path data() const { return scratch_.path() / "paf"; }
  fs::path notesPath() const { return data() / "NOTES2.DAT"; }

  // The notes file's time set well in the past, so that a write shows in it.
  void ageNotes() const {
    // The first entry is the access time and the second the modification time, both one billion
    // seconds after the epoch. The ASSERT below leaves only this helper when it fails; the calling
    // test goes on.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, notesPath().c_str(), times, 0), 0);
  }
  FileState notesState() const { return fileStateOf(notesPath()); }

  // The program in the scratch directory, its output to a plain file or to `output`, its input
  // /dev/null or closed.
  Outcome run(const std::vector<std::string>& arguments, const char* output = nullptr,
              bool inputClosed = false) {
    const fs::path out = scratch_.path() / "out";
    const int outFd = output != nullptr
                          ? ::open(output, O_WRONLY | O_CLOEXEC)
                          : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Outcome outcome = runOnDescriptor(arguments, outFd, inputClosed);
    ::close(outFd);
    if (output == nullptr) outcome.output = readFile(out);
    return outcome;
  }
  // The program with its output the descriptor given, which the caller closes.
  Outcome runOnDescriptor(const std::vector<std::string>& arguments, int output,
                          bool inputClosed = false) {
    const fs::path err = scratch_.path() / "err";
    const int input = inputClosed ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Outcome outcome{runDetached(scratch_.path(), arguments, {input, output, errFd}), "", ""};
    if (input >= 0) ::close(input);
    ::close(errFd);
    outcome.errors = readFile(err);
    return outcome;
  }

  ScratchDirectory scratch_;
  UndoScenario scenario_;
};

// Checks the notes against their text before the repair and the individuals file against its own
// earlier bytes, so a put-back that strayed into another data file would fail here.
TEST_F(UndoRun, PutsTheNotesBackByteForByteAndASecondRunFindsNothingToDo) {
  const std::string individuals = readFile(data() / "INDIV2.DAT");
  const Outcome first = run({"-u", "undo.mvu"});
  EXPECT_EQ(first.status, ExitStatus::exited(0));
  EXPECT_EQ(first.output, "put back 3 notes records in " + notesPath().string() + "\n");
  EXPECT_EQ(first.errors, "");
  EXPECT_EQ(readFile(notesPath()), scenario_.notesBefore());
  EXPECT_EQ(readFile(data() / "INDIV2.DAT"), individuals);

  // The first run has just written the notes file and so moved its time to the present. Ageing it
  // again makes a needless write by the second run visible even if it wrote the same bytes.
  ageNotes();
  const FileState before = notesState();
  const Outcome second = run({"-u", "undo.mvu"});
  EXPECT_EQ(second.status, ExitStatus::exited(0));
  EXPECT_EQ(second.output,
            "nothing to put back in " + notesPath().string() + ": it is as before the repair\n");
  EXPECT_EQ(second.errors, "");
  EXPECT_EQ(notesState(), before);
}

// The undo has to recognise a record in a state between the old text and the finished repair, and
// must not take it for a change made since.
TEST_F(UndoRun, ARunEndedBetweenTwoWritesOfARecordIsPutBack) {
  writeFile(notesPath(), scenario_.notesAfter(3));  // record 3 written once of twice
  const Outcome outcome = run({"-u", "undo.mvu"});
  EXPECT_EQ(outcome.status, ExitStatus::exited(0));
  EXPECT_EQ(readFile(notesPath()), scenario_.notesBefore());
}

TEST_F(UndoRun, EveryRefusalEndsWithOneLineAndLeavesTheNotesFileUntouched) {
  const std::string good = scenario_.undoFile();
  std::string altered = good;
  altered[good.size() / 2] ^= 0x01;
  struct Case {
    std::string name;
    std::string undoFile;
    std::string changedNotes;  // when not empty, the notes file as changed since the repair
    std::string errors;
  };
  std::string changed = scenario_.notesAfterRepair();
  changed[UndoScenario::offsetOf(4) + 20] = 'N';
  const std::string undoName = "morvanel: undo.mvu: ";
  const std::string torn =
      undoName + "the undo file is torn or was altered; nothing was put back\n";
  const Case cases[] = {
      {"a record changed since", good, changed,
       "morvanel: " + notesPath().string() +
           ": notes record 4 (RIN 4) was changed since the repair; nothing was put back\n"},
      {"torn", good.substr(0, good.size() - 100), "", torn},
      {"truncated to its header", good.substr(0, 24), "", torn},
      {"altered", altered, "", torn},
      {"foreign", readFile(data() / "INDIV2.DAT"), "",
       undoName + "not an undo file; nothing was put back\n"},
      {"never completed", scenario_.uncompletedUndoFile(), "",
       undoName +
           "the undo file was never completed: the repair never began, and NOTES2.DAT was not "
           "written\n"},
  };
  for (const Case& c : cases) {
    for (const bool listOnly : {false, true}) {
      SCOPED_TRACE(c.name + (listOnly ? ", listing" : ""));
      writeFile(scratch_.path() / "undo.mvu", c.undoFile);
      if (!c.changedNotes.empty()) writeFile(notesPath(), c.changedNotes);
      ageNotes();
      const FileState before = notesState();
      std::vector<std::string> arguments = {"-u", "undo.mvu"};
      if (listOnly) arguments.push_back("-n");
      const Outcome outcome = run(arguments);
      EXPECT_EQ(outcome.status, ExitStatus::exited(1));
      EXPECT_EQ(notesState(), before);
      if (listOnly && !c.changedNotes.empty()) {
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 3);
        EXPECT_EQ(outcome.errors, "morvanel: " + notesPath().string() +
                                      ": 1 notes record was changed since the repair; "
                                      "morvanel -u would put nothing back\n");
      } else {
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.errors, c.errors);
      }
    }
  }
}

TEST_F(UndoRun, AMissingUndoFileIsRefused) {
  const Outcome outcome = run({"-u", "missing.mvu"});
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors,
            "morvanel: missing.mvu: cannot read the undo file: No such file or directory; nothing "
            "was put "
            "back\n");
}

// The bytes listed are those after each note's end: after the terminator's NULs (record 2),
// after the leading NULs of a split terminator's later record (record 4), and for record 3,
// written twice, after the second write's end, which cleared RIN 3's note with the stray bytes.
TEST_F(UndoRun, TheListingOfARealRepairShowsWhatItRemovedAndWritesNothing) {
  const FileState before = notesState();
  const Outcome pending = run({"-u", "undo.mvu", "-n"});
  EXPECT_EQ(pending.status, ExitStatus::exited(4));
  EXPECT_EQ(pending.output,
            "notes record 2, RIN 2: would be put back: removed \"stray\"\n"
            "notes record 3, RIN 3, RIN 5: would be put back: removed \"Shared\\x00\\x00\\x00tail "
            "\\\"q\\\" \\\\ \u00e9 and more stray text\\x01\"\n"
            "notes record 4, RIN 4: would be put back: removed \"more stray\\x7F\"\n");
  EXPECT_EQ(pending.errors, "");
  EXPECT_EQ(notesState(), before);

  ASSERT_EQ(run({"-u", "undo.mvu"}).status, ExitStatus::exited(0));
  const Outcome done = run({"-u", "undo.mvu", "-n"});
  EXPECT_EQ(done.status, ExitStatus::exited(0));
  EXPECT_NE(done.output.find("notes record 4, RIN 4: as before the repair: removed"),
            std::string::npos);
}

// The guide's examples of -u: the undo file of `morvanel -z undo.mvu /home/ann/paf` on the
// example database, listed, put back, and put back again.
TEST(UndoRunGuide, TheExamplesComeFromARepairOfTheExampleDatabase) {
  const ScratchDirectory work;
  const ScratchDirectory streams;
  const fs::path data = work.path() / "paf";
  fs::create_directory(data);
  exampleDatabase().writeTo(data);
  const auto run = [&](const std::vector<std::string>& arguments) {
    return runRedirected(work.path(), arguments, "", streams.path());
  };
  ASSERT_EQ(run({"-z", "undo.mvu", data.string()}).status, ExitStatus::exited(0));
  // A session as the guide shows it: the command, then what it writes, indented; the notes
  // file named as Ann's.
  const auto session = [&](const std::string& command, const RedirectedOutcome& outcome) {
    std::string text = "    $ " + command + "\n";
    std::istringstream lines(outcome.output);
    for (std::string line; std::getline(lines, line);)
      text += "    " + line + "\n";
    for (std::size_t at; (at = text.find(data.string())) != std::string::npos;)
      text.replace(at, data.string().size(), "/home/ann/paf");
    return text;
  };
  const RedirectedOutcome listed = run({"-u", "undo.mvu", "-n"});
  EXPECT_EQ(listed.status, ExitStatus::exited(4));
  const RedirectedOutcome putBack = run({"-u", "undo.mvu"});
  EXPECT_EQ(putBack.status, ExitStatus::exited(0));
  EXPECT_EQ(readFile(data / "NOTES2.DAT"), exampleDatabase().notes());
  const RedirectedOutcome again = run({"-u", "undo.mvu"});
  EXPECT_EQ(again.status, ExitStatus::exited(0));
  const std::string guide = readFile(fs::path(MORVANEL_SOURCE_DIR) / "README.md");
  // Each session followed by an empty line: a command whose output is missing is not found.
  for (const std::string& example :
       {session("morvanel -u undo.mvu -n", listed), session("morvanel -u undo.mvu", putBack),
        session("morvanel -u undo.mvu", again)}) {
    EXPECT_NE(guide.find("\n" + example + "\n"), std::string::npos)
        << "the guide's example is not what the program writes:\n"
        << example;
  }
}

TEST_F(UndoRun, ALostOutputIsToldAndEndsInFailureThoughTheRecordsArePutBack) {
  // On Linux a write to /dev/full fails with ENOSPC, which stands in for a full disk.
  const Outcome listed = run({"-u", "undo.mvu", "-n"}, "/dev/full");
  EXPECT_EQ(listed.status, ExitStatus::exited(1));
  EXPECT_EQ(listed.errors, "morvanel: write error: No space left on device\n");
  EXPECT_EQ(readFile(notesPath()), scenario_.notesAfterRepair());

  int pipeEnds[2];
  // The read end is closed before the program starts, so its write meets a pipe without a reader.
  // Expecting an ordinary exit with status 1 shows that SIGPIPE must not end the program.
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  ::close(pipeEnds[0]);
  const Outcome closedPipe = runOnDescriptor({"-u", "undo.mvu", "-n"}, pipeEnds[1]);
  ::close(pipeEnds[1]);
  EXPECT_EQ(closedPipe.status, ExitStatus::exited(1));
  EXPECT_EQ(closedPipe.errors, "morvanel: write error: Broken pipe\n");

  // Status 1 here means that the report was lost, not that the undo failed: the notes are compared
  // below and must be back.
  const Outcome putBack = run({"-u", "undo.mvu"}, "/dev/full");
  EXPECT_EQ(putBack.status, ExitStatus::exited(1));
  EXPECT_EQ(putBack.errors, "morvanel: write error: No space left on device\n");
  EXPECT_EQ(readFile(notesPath()), scenario_.notesBefore());
}

// A script that closed its standard input (`morvanel -u FILE <&-`): the first file the program
// opens takes descriptor 0, and the run is as with its input on /dev/null.
TEST_F(UndoRun, WithTheStandardInputClosedTheRunIsAsWithDevNull) {
  for (const bool listOnly : {true, false}) {
    SCOPED_TRACE(listOnly ? "-u FILE -n" : "-u FILE");
    std::vector<std::string> arguments = {"-u", "undo.mvu"};
    if (listOnly) arguments.push_back("-n");
    Outcome outcomes[2];
    std::string notes[2];
    for (const bool inputClosed : {false, true}) {
      writeFile(notesPath(), scenario_.notesAfterRepair());
      ageNotes();
      const FileState before = notesState();
      outcomes[inputClosed] = run(arguments, nullptr, inputClosed);
      notes[inputClosed] = readFile(notesPath());
      if (listOnly) {
        EXPECT_EQ(notesState(), before);
      }
    }
    EXPECT_EQ(outcomes[0].status, ExitStatus::exited(listOnly ? 4 : 0));
    EXPECT_EQ(outcomes[0].errors, "");
    EXPECT_EQ(notes[0], listOnly ? scenario_.notesAfterRepair() : scenario_.notesBefore());
    EXPECT_EQ(outcomes[1].status, outcomes[0].status);
    EXPECT_EQ(outcomes[1].output, outcomes[0].output);
    EXPECT_EQ(outcomes[1].errors, outcomes[0].errors);
    EXPECT_EQ(notes[1], notes[0]);
  }
}

}  // namespace
}  // namespace morvanel::e2e
