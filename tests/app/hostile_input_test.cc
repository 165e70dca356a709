// Whatever is typed at the directory prompt, the run ends in the not-found report, the repair,
// or the fatal report, never in a crash or a wait, and no file is touched but the notes file of
// the directory named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/repair_run.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace morvanel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Types odd directory lines into full repair runs over a prepared tree and checks how each run
// ends. SetUp() builds the tree anew for each test, a Case pairs a typed line with the ending
// expected, and expectOutcome() runs one case and compares snapshots of the tree taken before and
// after. A repair must change one notes file and the other endings none. After a repair the
// unrepaired database is written back, so the cases of one test can share a directory.
enum class Outcome { kNotFound, kRepaired, kFatal };

// Words for the failure trace. The switch has no default, so a compiler can warn when an Outcome
// is added without its text; the empty return serves only values outside the enum.
const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNotFound:
      return "the not-found report";
    case Outcome::kRepaired:
      return "the repair";
    case Outcome::kFatal:
      return "the fatal report";
  }
  return "";
}

struct Case {
  std::string what;
  std::string typed;
  Outcome outcome;
  // The real directory, not the typed one: a line that goes through link still has "paf" here,
  // since that is where the snapshot shows the change.
  std::string repaired = "";  // the directory whose notes the repair changes, under the tree
};

// A tree of directories under one scratch directory: a good database in paf/, another one in
// bystander/ that nothing must touch, and databases whose files are not regular files.
class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default action of SIGALRM ends the process. Each SetUp() starts the 60 seconds again, so
    // the limit holds for one test with all its cases.
    alarm(60);  // a run that blocks ends the test program instead of hanging it
    database.addIndividual(1);
    database.setNotes(1, 0, "not in any chain");
    database.setNotes(2, 0, "Baptised 1790." + "\0\0\0"s + "stray bytes after the note");
    repairedNotes = database.notes();
    // Record 2 starts at byte 256, its link takes 2 bytes and "Baptised 1790." takes 14, so zeros
    // run from byte 272, where the terminator begins. Filling to the end of the file is right only
    // while record 2 is the last record.
    std::fill(repairedNotes.begin() + 256 + 2 + 14, repairedNotes.end(), '\0');

    for (const char* name : {"paf", "bystander", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9", "notes-fifo",
                             "indiv-fifo", "notes-socket", "dangling", "devices/zero",
                             "devices/tty", "devices/null", "indiv-zero", "indiv-tty"}) {
      tree.makeDirectory(name);
    }
    database.writeTo(tree.path() / "paf");
    database.writeTo(tree.path() / "bystander");
    database.writeTo(tree.path() / "\xe9t\xe9");
    database.writeTo(tree.path() / "\xc3\xa9t\xc3\xa9");
    // Gives paf a second name, so a repair through link must show up as a change in paf.
    fs::create_directory_symlink(tree.path() / "paf", tree.path() / "link");
    tree.write("plain-file", "not a directory");

    tree.makeFifo("notes-fifo/NOTES2.DAT");
    // The whole database is written first and INDIV2.DAT then replaced, so the notes file is good
    // and the run gets as far as opening the individuals. The remove is needed because a FIFO or a
    // link cannot be made under a name already in use.
    database.writeTo(tree.path() / "indiv-fifo");
    fs::remove(tree.path() / "indiv-fifo/INDIV2.DAT");
    tree.makeFifo("indiv-fifo/INDIV2.DAT");
    tree.makeSocket("notes-socket/NOTES2.DAT");
    database.writeTo(tree.path() / "dangling");
    fs::remove(tree.path() / "dangling/INDIV2.DAT");
    // The target's directory does not exist either, so any sign of "nowhere" afterwards means that
    // something was created through the link.
    fs::create_symlink(tree.path() / "nowhere/INDIV2.DAT", tree.path() / "dangling/INDIV2.DAT");
    for (const char* device : {"zero", "tty", "null"}) {
      fs::create_symlink("/dev/"s + device, tree.path() / "devices" / device / "NOTES2.DAT");
    }
    for (const char* device : {"zero", "tty"}) {
      const fs::path directory = tree.path() / ("indiv-"s + device);
      database.writeTo(directory);
      fs::remove(directory / "INDIV2.DAT");
      fs::create_symlink("/dev/"s + device, directory / "INDIV2.DAT");
    }
  }
  // Cancels the pending alarm, which would otherwise go off during whatever the test program does
  // next.
  void TearDown() override { alarm(0); }

  std::string at(const std::string& relative) const { return tree.hostName(relative); }

  void expectOutcome(const Case& c) {
    SCOPED_TRACE(c.what + " -> " + nameOf(c.outcome));
    const TreeSnapshot before(tree.path());
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
    // The k is a key taken ahead of the directory line. The q answers the not-found report, which
    // would otherwise wait for more input; a run that ends in the repair or the fatal report has
    // no need of it.
    terminal.feedInput("k" + c.typed + "\rq");
    const ExitCode code = runProgram(terminal, system, files);

    std::string screen;
    for (int row = 1; row <= 25; ++row)
      screen += terminal.rowTrimmed(row) + "\n";
    // Puts the whole screen into the message of any check that fails below.
    SCOPED_TRACE(screen);
    switch (c.outcome) {
      case Outcome::kNotFound:
        EXPECT_EQ(code, ExitCode::kDone);
        EXPECT_NE(screen.find("NOTES2.DAT not found in"), std::string::npos);
        break;
      case Outcome::kRepaired:
        EXPECT_EQ(code, ExitCode::kDone);
        // 31 spaces before the 18 characters of the heading centre it in 80 columns.
        EXPECT_EQ(terminal.rowTrimmed(8), std::string(31, ' ') + "**** ALL DONE ****");
        EXPECT_EQ(readFile(tree.path() / c.repaired / "NOTES2.DAT"), repairedNotes);
        break;
      case Outcome::kFatal:
        EXPECT_EQ(code, ExitCode::kFatal);
        EXPECT_NE(screen.find("No RESUME in line 400 of module MORVANEL"), std::string::npos);
        break;
    }
    // Stays empty for the not-found and fatal endings, so there even the notes file of the named
    // directory must be unchanged.
    std::vector<std::string> touched;
    if (c.outcome == Outcome::kRepaired) touched.push_back(c.repaired + "/NOTES2.DAT");
    EXPECT_EQ(TreeSnapshot(tree.path()).differencesFrom(before), touched);
    // Brings the stray bytes back for the next case, which may name the same directory and expects
    // a change there. It has to follow the snapshot comparison, or the repair would no longer
    // show.
    if (c.outcome == Outcome::kRepaired) database.writeTo(tree.path() / c.repaired);
  }

  TempDir tree;
  PafDatabase database;
  // One expected content serves for every directory, as they all hold copies of the same database.
  std::string repairedNotes;
  FakeHostSystem system;
  PosixHostFiles files;
};

// Pads a directory to exactly `length` bytes with "/." components, which name it still.
std::string paddedTo(std::string directory, std::size_t length) {
  // An odd gap takes one slash first, since the loop adds two bytes at a time. From 20 bytes to
  // 255 the gap is 235: one slash, then 117 times "/." make 255. The directory must not be longer
  // than length, as nothing here shortens it.
  if ((length - directory.size()) % 2 == 1) directory += '/';
  while (directory.size() < length)
    directory += "/.";
  return directory;
}

TEST_F(HostileInput, LongLinesControlBytesWildcardsAndDots) {
  const std::string paf = at("paf");
  // Several lines would reach a database if handled otherwise. Keeping the bytes after the 255th
  // would repair bystander, and stopping at the NUL byte would repair paf. The dots through a
  // missing directory must cancel out in the text, because the system itself would refuse to pass
  // through paf/missing.
  const Case cases[] = {
      {"255 bytes naming the directory", paddedTo(paf, 255), Outcome::kRepaired, "paf"},
      {"a longer line keeps its first 255 bytes", paddedTo(paf, 255) + "/../bystander",
       Outcome::kRepaired, "paf"},
      {"255 letters", std::string(255, 'n'), Outcome::kNotFound},
      {"a name of 129 characters", "\\" + std::string(128, 'n'), Outcome::kNotFound},
      {"a control byte", paf + "\x01", Outcome::kNotFound},
      {"escape sequences", paf + "\x1b[2J\x1b]0;title\x07", Outcome::kNotFound},
      {"a tab and a backspace", paf + "\t\x08", Outcome::kNotFound},
      {"a NUL byte", paf + "\0/../bystander"s, Outcome::kNotFound},
      {"an asterisk", at("*"), Outcome::kNotFound},
      {"a question mark", at("pa?"), Outcome::kNotFound},
      {"a bad character", at("paf|rm -rf"), Outcome::kNotFound},
      {"dots that come back", at("paf/../bystander/../paf"), Outcome::kRepaired, "paf"},
      {"dots through a missing directory", at("paf/missing/../../paf"), Outcome::kRepaired, "paf"},
      {"dots past the root", "/../../../../../../../../.." + paf, Outcome::kNotFound},
      {"backslashes and dots", "C:" + at("paf\\..\\paf"), Outcome::kRepaired, "paf"},
      {"another drive", "D:\\", Outcome::kNotFound},
      {"an empty line: the root", "", Outcome::kNotFound},
  };
  for (const Case& c : cases)
    expectOutcome(c);
}

// Opening a FIFO for reading can block until a writer comes, /dev/zero never ends and /dev/tty
// waits for the keyboard, so these names must be turned down and not read. Under the notes file's
// name that gives the not-found report, under the individuals file's name the fatal one.
TEST_F(HostileInput, LinksFilesAndDevicesInThePath) {
  const Case cases[] = {
      {"a path through a symbolic link", at("link"), Outcome::kRepaired, "paf"},
      {"a regular file named as the directory", at("plain-file"), Outcome::kNotFound},
      {"a data file named as the directory", at("paf/NOTES2.DAT"), Outcome::kNotFound},
      {"a device named as the directory", "/dev/null", Outcome::kNotFound},
      {"the terminal named as the directory", "/dev/tty", Outcome::kNotFound},
      {"a FIFO under the notes file's name", at("notes-fifo"), Outcome::kNotFound},
      {"a socket under the notes file's name", at("notes-socket"), Outcome::kNotFound},
      {"/dev/zero under the notes file's name", at("devices/zero"), Outcome::kNotFound},
      {"/dev/tty under the notes file's name", at("devices/tty"), Outcome::kNotFound},
      {"/dev/null under the notes file's name", at("devices/null"), Outcome::kNotFound},
      // Opened at line 120: refused with 75, which the handler does not resume.
      {"a FIFO under the individuals file's name", at("indiv-fifo"), Outcome::kFatal},
      {"/dev/zero under the individuals file's name", at("indiv-zero"), Outcome::kFatal},
      {"/dev/tty under the individuals file's name", at("indiv-tty"), Outcome::kFatal},
      // The link's target is not created: a missing individuals file is not found.
      {"a dangling link as the individuals file", at("dangling"), Outcome::kNotFound},
  };
  for (const Case& c : cases)
    expectOutcome(c);
  EXPECT_FALSE(tree.exists("nowhere"));
}

// The Latin-1 and UTF-8 directories exist side by side, so taking one encoding for the other would
// repair the wrong one and show in the snapshot. In the upper case lines only the ASCII letter t
// changes; the other bytes are the same. A cut-off character at the end must not be dropped, as
// that would leave the good name paf.
TEST_F(HostileInput, BytesThatAreNotUtf8) {
  const Case cases[] = {
      {"a directory named in Latin-1", at("\xe9t\xe9"), Outcome::kRepaired, "\xe9t\xe9"},
      {"the same in upper case letters", at("\xe9T\xe9"), Outcome::kRepaired, "\xe9t\xe9"},
      {"a directory named in UTF-8", at("\xc3\xa9t\xc3\xa9"), Outcome::kRepaired,
       "\xc3\xa9t\xc3\xa9"},
      {"the same in upper case letters", at("\xc3\xa9T\xc3\xa9"), Outcome::kRepaired,
       "\xc3\xa9t\xc3\xa9"},
      {"bytes that start no character", at("\xff\xfe\xc3\x28"), Outcome::kNotFound},
      {"a cut-off character", at("paf\xe2\x82"), Outcome::kNotFound},
  };
  for (const Case& c : cases)
    expectOutcome(c);
}

TEST_F(HostileInput, RelativeNamesStayWithinTheWorkingDirectory) {
  const fs::path previous = fs::current_path();
  // Makes bystander the working directory, so here "." names it and its repair is expected.
  // "../paf" and "C:../link/./" both start from it and end in paf.
  fs::current_path(tree.path() / "bystander");
  const Case cases[] = {
      {"a relative name with dots", "../paf", Outcome::kRepaired, "paf"},
      {"the working directory itself", ".", Outcome::kRepaired, "bystander"},
      {"a drive-relative name", "C:../link/./", Outcome::kRepaired, "paf"},
      {"a relative name climbing out", "../../../../../../../../../../../../../../..",
       Outcome::kNotFound},
  };
  for (const Case& c : cases)
    expectOutcome(c);
  // The working directory belongs to the whole process, so later tests would otherwise start
  // inside this test's tree.
  fs::current_path(previous);
}

}  // namespace
}  // namespace morvanel::testing
