// Data files changed under the program's feet by another program, between the notes-file check
// and the pass or in the middle of the pass, and a notes file that cannot be written: each run
// ends as the program names it, every byte of the notes is either as it was or as the repair
// makes it, INDIV2.DAT is never written, and nothing is created. Another program can write the
// notes file in the middle of the pass only where it cannot be kept from it (a file system without
// leases); elsewhere its open waits for the end of the pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/repair_run.h"
#include "support/fault_injecting_files.h"
#include "support/read_only_mount.h"

namespace morvanel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The calls of a run, in order: open 1 is the notes file for reading (line 40) and size 1 its
// length (line 50); open 2 reopens it for records (line 50), open 3 opens INDIV2.DAT (line
// 120) and size 2 measures it. Then, per individual with notes, read 2k-1 is its record and
// read 2k its notes record: individual k + 1 (RIN k) begins at read 2k-1.
constexpr int kReopenOfNotes = 2;
constexpr int kKeepingOfIndividuals = 2;  // after the notes file's
constexpr int kOpenOfIndividuals = 3;
int readOfIndividual(int rin) {
  return 2 * rin - 1;
}

enum class End { kDone, kNotFound, kFatal };

class ChangingFilesTest : public ::testing::Test {
 protected:
  // Four individuals, RINs 1 to 4, each with a one-record chain (records 2 to 5) whose text has
  // stray bytes after its terminator; record 6 has stray bytes too, but no individual yet.
  ChangingFilesTest() {
    database.setNotes(1, 0, "in no chain");
    for (int rin = 1; rin <= 4; ++rin) {
      database.addIndividual(static_cast<std::uint16_t>(rin));
      database.setNotes(rin + 1, 0, "Note of RIN " + std::to_string(rin) + "\0\0\0"s + "stray");
    }
    database.setNotes(6, 0, "Note of no one yet" + "\0\0\0"s + "stray");
    database.writeTo(directory.path());
  }

  fs::path notesPath() const { return directory.path() / "NOTES2.DAT"; }
  fs::path individualsPath() const { return directory.path() / "INDIV2.DAT"; }

  // The notes as the repair makes them, record by record.
  std::string repairedRecord(int recordNumber) const {
    std::string record = database.notes().substr((recordNumber - 1) * 256, 256);
    std::fill(record.begin() + 2 + static_cast<std::ptrdiff_t>(record.find("\0\0\0"s, 2) - 2),
              record.end(), '\0');
    return record;
  }

  End run(HostFiles& host, const std::string& typed) {
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
    terminal.feedInput("k" + typed + "\rq");
    const ExitCode code = runProgram(terminal, system, host);
    std::string screen;
    for (int row = 1; row <= 25; ++row)
      screen += terminal.rowTrimmed(row) + "\n";
    shown = screen;
    if (screen.find("**** ALL DONE ****") != std::string::npos && code == ExitCode::kDone) {
      return End::kDone;
    }
    if (screen.find("NOTES2.DAT not found in") != std::string::npos && code == ExitCode::kDone) {
      return End::kNotFound;
    }
    EXPECT_EQ(code, ExitCode::kFatal);
    EXPECT_NE(screen.find("No RESUME in line 400 of module MORVANEL"), std::string::npos);
    return End::kFatal;
  }
  End run(HostFiles& host) { return run(host, directory.path().string()); }

  // Another program writes the individuals file during the pass: only where it cannot be kept
  // from other programs, or the write would wait for the end of the pass.
  void writableByOthers() {
    files.before(HostCall::kKeep, kKeepingOfIndividuals,
                 [this] { files.failNext(HostCall::kKeep, HostError::kOther); });
  }

  // Records of the notes file from `first` on, each compared with the record as it was or as
  // the repair makes it.
  void expectRecords(const std::string& notes, const std::vector<bool>& repaired, int first = 1) {
    ASSERT_EQ(notes.size(), repaired.size() * 256);
    for (std::size_t i = 0; i < repaired.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + first));
      const int number = static_cast<int>(i) + first;
      const std::string expected =
          repaired[i] ? repairedRecord(number) : database.notes().substr((number - 1) * 256, 256);
      EXPECT_EQ(notes.substr(i * 256, 256), expected);
    }
  }

  ScratchDirectory directory;
  PafDatabase database;
  FakeHostSystem system;
  PosixHostFiles posix;
  FaultInjectingFiles files{posix};
  std::string shown;
};

TEST_F(ChangingFilesTest, UntouchedTheRunRepairsRecordsTwoToFive) {
  ASSERT_EQ(run(files), End::kDone) << shown;
  expectRecords(readFile(notesPath()), {false, true, true, true, true, false});
}

TEST_F(ChangingFilesTest, NotesTruncatedBetweenTheCheckAndThePass) {
  files.before(HostCall::kOpen, kReopenOfNotes, [&] { fs::resize_file(notesPath(), 0); });
  ASSERT_EQ(run(files), End::kDone) << shown;
  EXPECT_EQ(fs::file_size(notesPath()), 0u) << "records past the end were written";
  EXPECT_EQ(readFile(individualsPath()), database.individuals());
}

TEST_F(ChangingFilesTest, NotesCutInsideARecordBeforeThePass) {
  files.before(HostCall::kOpen, kReopenOfNotes,
               [&] { fs::resize_file(notesPath(), 2 * 256 + 100); });
  ASSERT_EQ(run(files), End::kDone) << shown;
  const std::string notes = readFile(notesPath());
  ASSERT_EQ(notes.size(), 2 * 256 + 100u) << "a record partly past the end was written";
  expectRecords(notes.substr(0, 512), {false, true});
  EXPECT_EQ(notes.substr(512), database.notes().substr(512, 100));
}

TEST_F(ChangingFilesTest, NotesTruncatedBetweenTwoIndividuals) {
  files.failNext(HostCall::kKeep, HostError::kOther);
  files.before(HostCall::kRead, readOfIndividual(2),
               [&] { fs::resize_file(notesPath(), 3 * 256); });
  ASSERT_EQ(run(files), End::kDone) << shown;
  expectRecords(readFile(notesPath()), {false, true, true});
}

TEST_F(ChangingFilesTest, NotesDeletedBeforeThePassIsNotFoundAndNotCreated) {
  files.before(HostCall::kOpen, kReopenOfNotes, [&] { fs::remove(notesPath()); });
  ASSERT_EQ(run(files), End::kNotFound) << shown;
  EXPECT_FALSE(fs::exists(notesPath()));
  EXPECT_EQ(readFile(individualsPath()), database.individuals());
}

TEST_F(ChangingFilesTest, NotesReplacedDuringThePassLeavesTheNewFileAlone) {
  // The pass goes on in the file it opened; the one renamed into its place is another's.
  const std::string newcomer = std::string(6 * 256, 'N');
  files.before(HostCall::kRead, readOfIndividual(2), [&] {
    writeFile(directory.path() / "NEW.TMP", newcomer);
    fs::rename(directory.path() / "NEW.TMP", notesPath());
  });
  ASSERT_EQ(run(files), End::kDone) << shown;
  EXPECT_EQ(readFile(notesPath()), newcomer);
}

TEST_F(ChangingFilesTest, NotesDeletedDuringThePassIsNotCreatedAgain) {
  files.before(HostCall::kRead, readOfIndividual(2), [&] { fs::remove(notesPath()); });
  ASSERT_EQ(run(files), End::kDone) << shown;
  EXPECT_FALSE(fs::exists(notesPath()));
}

TEST_F(ChangingFilesTest, NotesReplacedByWhatIsNoFileBeforeThePassEndsTheRun) {
  const std::function<void()> replacements[] = {
      [&] {
        fs::remove(notesPath());
        ASSERT_EQ(::mkfifo(notesPath().c_str(), 0666), 0);
      },
      [&] {
        fs::remove(notesPath());
        fs::create_directory(notesPath());
      },
  };
  for (const auto& replace : replacements) {
    FaultInjectingFiles changing{posix};
    changing.before(HostCall::kOpen, kReopenOfNotes, replace);
    EXPECT_EQ(run(changing), End::kFatal) << shown;  // 75 at line 50, which is not resumed
    fs::remove_all(notesPath());
    database.writeTo(directory.path());
  }
}

TEST_F(ChangingFilesTest, IndividualsGrowingDuringThePassAreCountedOnce) {
  writableByOthers();
  std::string grown = database.individuals();
  files.before(HostCall::kRead, readOfIndividual(2), [&] {
    PafDatabase more;
    for (int i = 0; i < 3; ++i)
      more.addIndividual(5);  // record 6
    grown += more.individuals().substr(92);
    writeFile(individualsPath(), grown);
  });
  ASSERT_EQ(run(files), End::kDone) << shown;
  expectRecords(readFile(notesPath()), {false, true, true, true, true, false});
  EXPECT_EQ(readFile(individualsPath()), grown);
}

TEST_F(ChangingFilesTest, IndividualsShrinkingDuringThePassReadAsWithoutNotes) {
  writableByOthers();
  files.before(HostCall::kRead, readOfIndividual(2),
               [&] { fs::resize_file(individualsPath(), 2 * 92); });
  ASSERT_EQ(run(files), End::kDone) << shown;
  expectRecords(readFile(notesPath()), {false, true, false, false, false, false});
  EXPECT_EQ(fs::file_size(individualsPath()), 2 * 92u);
}

TEST_F(ChangingFilesTest, IndividualsDeletedBeforeThePassIsNotFoundAndNotCreated) {
  files.before(HostCall::kOpen, kOpenOfIndividuals, [&] { fs::remove(individualsPath()); });
  ASSERT_EQ(run(files), End::kNotFound) << shown;
  EXPECT_FALSE(fs::exists(individualsPath()));
  EXPECT_EQ(readFile(notesPath()), database.notes());
}

// Files longer than the program's signed 32-bit lengths can hold (sparse here): measuring one
// fails with 63, which the handler does not resume, and nothing is written.
TEST_F(ChangingFilesTest, FilesTooLongForTheProgramEndTheRun) {
  constexpr std::uintmax_t kThreeGiB = std::uintmax_t{3} << 30;
  for (const fs::path& path : {notesPath(), individualsPath()}) {
    SCOPED_TRACE(path.filename().string());
    database.writeTo(directory.path());
    fs::resize_file(path, kThreeGiB);
    FaultInjectingFiles recording{posix};
    EXPECT_EQ(run(recording), End::kFatal) << shown;
    EXPECT_TRUE(recording.writtenOffsets().empty());
    EXPECT_EQ(fs::file_size(path), kThreeGiB);
  }
}

// A write-protected medium, through the seam: the record-file open falls back to read-only
// access, and the first write fails with 70, which the handler does not resume.
TEST_F(ChangingFilesTest, ReadOnlyMediumThroughTheSeamEndsAtTheFirstWrite) {
  files.before(HostCall::kOpen, kReopenOfNotes, [&] {
    files.failNext(HostCall::kOpen, HostError::kReadOnlyFileSystem);  // read and write
    files.failNext(HostCall::kOpen, HostError::kReadOnlyFileSystem);  // write only
  });
  EXPECT_EQ(run(files), End::kFatal) << shown;
  EXPECT_TRUE(files.writtenOffsets().empty());
  EXPECT_EQ(readFile(notesPath()), database.notes());
}

// The disk fills in the middle of the second write: the bytes that reached it are the repair's,
// the rest of the record as it was; the run ends through the fatal report.
TEST_F(ChangingFilesTest, DiskFullInTheMiddleOfAWrite) {
  files.before(HostCall::kWrite, 2,
               [&] { files.failNext(HostCall::kWrite, HostError::kDiskFull, 100); });
  EXPECT_EQ(run(files), End::kFatal) << shown;
  const std::string notes = readFile(notesPath());
  ASSERT_EQ(notes.size(), database.notes().size());
  expectRecords(notes.substr(0, 2 * 256), {false, true});
  const std::string third = notes.substr(2 * 256, 256);
  EXPECT_EQ(third.substr(0, 100), repairedRecord(3).substr(0, 100));
  EXPECT_EQ(third.substr(100), database.notes().substr(2 * 256 + 100, 156));
  expectRecords(notes.substr(3 * 256), {false, false, false}, 4);
}

TEST_F(ChangingFilesTest, ReadOnlyFileSystemEndsAtTheFirstWrite) {
  ScratchDirectory mountParent;
  const ReadOnlyMount mount(directory.path(), mountParent.path() / "ro");
  if (!mount.mounted()) GTEST_SKIP() << "this machine does not allow a read-only bind mount";
  FaultInjectingFiles recording{posix};
  EXPECT_EQ(run(recording, (mountParent.path() / "ro").string()), End::kFatal) << shown;
  const auto opens = recording.callsOf(HostCall::kOpen);
  ASSERT_GE(opens.size(), 2u);
  EXPECT_EQ(opens[1].error, HostError::kReadOnlyFileSystem) << "the medium was not read-only";
  EXPECT_TRUE(recording.writtenOffsets().empty());
  EXPECT_EQ(readFile(notesPath()), database.notes());
}

}  // namespace
}  // namespace morvanel::testing
