#include "platform/posix_host_files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/refused_system_call.h"
#include "support/temp_dir.h"

namespace morvanel::testing {
namespace {

using ::testing::ElementsAre;

// Works on bytes and changes only a to z, whatever the locale: "\xe4.dat" becomes "\xe4.DAT", its
// first byte kept.
std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The components of a host path as the record files hand them over, each spelled as given.
std::vector<NameComponent> componentsOf(const std::string& path) {
  std::vector<NameComponent> components;
  // Starts past the leading slash, so the path has to be absolute. "/" and "" both give no
  // components.
  std::size_t start = 1;
  while (start <= path.size()) {
    // After the last slash find gives npos, which min turns into the path's length, so the last
    // component ends there.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    // Doubled and trailing slashes give empty parts, which are dropped: "/a//b/" gives "a" and
    // "b".
    if (slash > start) {
      const std::string part = path.substr(start, slash - start);
      components.push_back({part, upperCase(part)});
    }
    start = slash + 1;
  }
  return components;
}

class PosixHostFilesTest : public ::testing::Test {
 protected:
  std::string resolve(const std::string& path) { return files_.resolve(componentsOf(path)); }

  // Opens, expecting success, and remembers to close.
  HostFiles::Handle openFile(std::string_view name, FileAccess access) {
    // An ASSERT needs a function returning void, so a refused open is reported here and the test
    // goes on.
    const HostFiles::Opened opened = files_.open(dir_.hostName(name), access);
    EXPECT_EQ(opened.error, HostError::kNone);
    handles_.push_back(opened.handle);
    return opened.handle;
  }

  // Each remembered handle must still be open here, as a second close would fail the test. A test
  // that closes a handle itself therefore opens it with files_.open, not openFile.
  void TearDown() override {
    for (HostFiles::Handle handle : handles_)
      EXPECT_EQ(files_.close(handle), HostError::kNone);
  }

  TempDir dir_;
  PosixHostFiles files_;
  std::vector<HostFiles::Handle> handles_;
};

TEST_F(PosixHostFilesTest, GivesTheProcesssWorkingDirectory) {
  EXPECT_EQ(files_.currentDirectory(), std::filesystem::current_path().string());
}

// Changes the process's working directory for the life of the guard.
class WorkingDirectoryGuard {
 public:
  // The old directory is read before the change. It could not be asked for later if the new one
  // had been removed by then.
  explicit WorkingDirectoryGuard(const std::filesystem::path& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~WorkingDirectoryGuard() { std::filesystem::current_path(saved_); }
  // A copy would go back to the saved directory a second time, at the end of its own life.
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  std::filesystem::path saved_;
};

// A directory under `base` whose absolute name is exactly `length` bytes long, made of
// components of at most 200 bytes.
std::filesystem::path directoryOfLength(const std::filesystem::path& base, std::size_t length) {
  // The base must be at least two bytes shorter than the length, for a slash and one letter. A
  // longer base comes back unlengthened, which the caller's size check catches.
  std::filesystem::path path = base;
  while (path.string().size() < length) {
    const std::size_t left = length - path.string().size() - 1;  // less the slash
    // Taking at most left - 2 keeps room for another slash and letter. With 201 left, a part of
    // 200 would leave room for a slash alone; 199 leaves one for "/d". From a base of 20 bytes to
    // 255: 234 left gives a part of 200, then 33 left gives one of 33, and 20 + 201 + 34 = 255.
    const std::size_t part = left > 200 ? std::min<std::size_t>(left - 2, 200) : left;
    path /= std::string(part, 'd');
  }
  std::filesystem::create_directories(path);
  return path;
}

// Names as long as the first buffer can hold and longer, up to several times its size.
TEST_F(PosixHostFilesTest, GivesAWorkingDirectoryOfAnyLength) {
  // With its terminating zero a name of 255 bytes takes 256 and one of 511 takes 512, so the
  // lengths fall on both sides of those sizes.
  for (std::size_t length : {255u, 256u, 257u, 511u, 512u, 1500u, 3000u}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::filesystem::path directory = directoryOfLength(dir_.path(), length);
    ASSERT_EQ(directory.string().size(), length);
    // Ends with each round, so the next directory is made from the original working directory.
    const WorkingDirectoryGuard inside(directory);
    EXPECT_EQ(files_.currentDirectory(), directory.string());
  }
}

TEST_F(PosixHostFilesTest, AWorkingDirectoryThatWasRemovedCannotBeRead) {
  dir_.makeDirectory("gone");
  const WorkingDirectoryGuard inside(dir_.path() / "gone");
  // The host lets an empty directory go while a process is in it; the process stays there, in a
  // place without a name.
  std::filesystem::remove(dir_.path() / "gone");
  EXPECT_EQ(files_.currentDirectory(), std::nullopt);
}

TEST_F(PosixHostFilesTest, ResolvesEachComponentByItsSpellingFirstThenIgnoringCase) {
  dir_.makeDirectory("x/Paf");
  dir_.write("x/Paf/notes2.dat", "");
  const std::string base = dir_.path().string();

  // The capitals reach into the temporary directory's own path too, so every component from the
  // root down has to be matched ignoring case.
  EXPECT_EQ(resolve(upperCase(base) + "/X/PAF/NOTES2.DAT"), base + "/x/Paf/notes2.dat");
  EXPECT_EQ(resolve(base + "/x/pAF/Notes2.Dat"), base + "/x/Paf/notes2.dat");

  dir_.write("x/Paf/NOTES2.DAT", "");
  dir_.write("x/Paf/Notes2.dat", "");
  // Three spellings now differ only by case, and the exact one wins although another sorts before
  // it.
  EXPECT_EQ(resolve(base + "/x/Paf/Notes2.dat"), base + "/x/Paf/Notes2.dat");
  // No entry is spelled this way, so all three match alike. The one taken is first in byte order,
  // capitals before small letters, not the one made first.
  EXPECT_EQ(resolve(base + "/x/Paf/notes2.DAT"), base + "/x/Paf/NOTES2.DAT");  // the first

  // Only the letters a to z match their capitals.
  dir_.write("x/\xe4.dat", "");
  // In Latin-1 these two bytes would be a capital and its small letter, but no such pairing is
  // made. The name counts as missing and comes back as a new one, in capitals and with 0xc4 turned
  // from code page 437 into UTF-8.
  EXPECT_EQ(resolve(base + "/x/\xc4.DAT"), base + "/x/\xe2\x94\x80.DAT");
}

TEST_F(PosixHostFilesTest, TypedNamesAreLookedUpInTheHostsUtf8) {
  dir_.makeDirectory("\xc3\xa9t\xc3\xa9");  // "\u00e9t\u00e9" on the host
  dir_.makeDirectory("caf\xe9");            // a name on the host that is not UTF-8
  const std::string base = dir_.path().string();
  // Typed text is in code page 437, where 0x82 is the e with an acute accent.
  EXPECT_EQ(resolve(base + "/\x82T\x82"), base + "/\xc3\xa9t\xc3\xa9");
  // In code page 437 this byte is a Greek letter, so a lookup by the converted name alone would
  // miss the entry; the bytes as typed must be tried as well.
  EXPECT_EQ(resolve(base + "/caf\xe9"), base + "/caf\xe9");
}

TEST_F(PosixHostFilesTest, ResolvesAMissingFileToItsUpperCaseName) {
  const std::string base = dir_.path().string();
  EXPECT_EQ(resolve(base + "/new.dat"), base + "/NEW.DAT");
  // With a directory missing on the way, the rest stays as given, the last name included.
  EXPECT_EQ(resolve(base + "/gone/new.dat"), base + "/gone/new.dat");
  EXPECT_EQ(files_.resolve({}), "/");
}

TEST_F(PosixHostFilesTest, RefusesEveryFileThatIsNotARegularOneWithoutWaiting) {
  dir_.makeDirectory("DIR.DAT");
  dir_.makeFifo("FIFO.DAT");
  dir_.makeSocket("SOCK.DAT");
  // The target is relative to the link's own directory, so the link leads to the directory made
  // above.
  ASSERT_EQ(::symlink("DIR.DAT", dir_.hostName("LINK.DAT").c_str()), 0);
  for (std::string name :
       {dir_.hostName("DIR.DAT"), dir_.hostName("FIFO.DAT"), dir_.hostName("SOCK.DAT"),
        dir_.hostName("LINK.DAT"), std::string("/dev/null"), std::string("/")}) {
    // The system itself answers differently by access: a directory opens for reading but not for
    // writing, and a plain open of a FIFO for reading waits for a writer. The answer has to be the
    // same for all three.
    for (FileAccess access :
         {FileAccess::kReadOnly, FileAccess::kWriteOnly, FileAccess::kReadWrite}) {
      SCOPED_TRACE(name + " access " + std::to_string(static_cast<int>(access)));
      EXPECT_EQ(files_.open(name, access).error, HostError::kNotRegularFile);
    }
  }
}

// In a test's child process: ends it, failing with what went wrong, unless `ok`.
void checkInChild(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  std::_Exit(1);
}

// The look by name that tells a file from a directory or a device comes before the open. When
// the host refuses that look, the open goes ahead and the descriptor tells what the name is: a
// directory opened to read is refused as not a regular file, in the words its descriptor gives
// ("Is a directory"); opened to write, it is the open's own refusal. The reason of the look
// that was refused is never lent to either.
TEST_F(PosixHostFilesTest, ARefusedLookBeforeTheOpenLendsItsReasonToNothing) {
  dir_.makeDirectory("INDIV2.DAT");
  const std::string name = dir_.hostName("INDIV2.DAT");
  // A look by name: relative to the working directory, with an absolute name. A look through a
  // descriptor names the descriptor instead.
  const RefusedSystemCall lookByName(
      "newfstatat", EPERM,
      {{0, SCMP_CMP_MASKED_EQ, 0xFFFFFFFFu, static_cast<std::uint32_t>(AT_FDCWD)}});
  struct Case {
    const char* name;
    FileAccess access;
    const char* reason;
  };
  const Case cases[] = {{"opened to read", FileAccess::kReadOnly, "Is a directory"},
                        {"opened to write", FileAccess::kReadWrite, "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          lookByName.installInChild();
          struct stat status;
          checkInChild(::stat(name.c_str(), &status) != 0 && errno == EPERM, "the look was made");
          const HostFiles::Opened opened = files_.open(name, c.access);
          checkInChild(opened.error == HostError::kNotRegularFile, "not refused as a directory");
          checkInChild(files_.lastRefusalReason() == c.reason,
                       "the reason: \"" + files_.lastRefusalReason() + "\"");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(PosixHostFilesTest, TellsAMissingFileFromAMissingDirectory) {
  dir_.write("FILE", "x");
  EXPECT_EQ(files_.open(dir_.hostName("NONE.DAT"), FileAccess::kReadOnly).error,
            HostError::kNotFound);
  // The system gives the same error for a missing file and a missing directory, so the two have to
  // be told apart by a further look.
  EXPECT_EQ(files_.open(dir_.hostName("GONE/NONE.DAT"), FileAccess::kReadWrite).error,
            HostError::kPathNotFound);
  // Here a regular file stands where a directory should, for which the system has a different
  // error.
  EXPECT_EQ(files_.open(dir_.hostName("FILE/NONE.DAT"), FileAccess::kReadWrite).error,
            HostError::kPathNotFound);
  EXPECT_EQ(files_.create(dir_.hostName("GONE/NEW.DAT")), HostError::kPathNotFound);
}

TEST_F(PosixHostFilesTest, CreatesAnEmptyFileWithOrdinaryPermissions) {
  // Fixed so that the expected mode does not depend on who runs the test: 0666 less 022 is 0644.
  // The mask belongs to the process, so the old one is put back straight after the call.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(files_.create(dir_.hostName("NEW.DAT")), HostError::kNone);
  ::umask(mask);
  struct stat status;
  ASSERT_EQ(::stat(dir_.hostName("NEW.DAT").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(status.st_size, 0);

  dir_.write("OLD.DAT", "kept");
  // Creating a name that exists succeeds and must not empty the file.
  EXPECT_EQ(files_.create(dir_.hostName("OLD.DAT")), HostError::kNone);
  EXPECT_EQ(dir_.read("OLD.DAT"), "kept");
}

TEST_F(PosixHostFilesTest, DoesNotFollowADanglingLinkToCreateAFileElsewhere) {
  ASSERT_EQ(::symlink(dir_.hostName("TARGET").c_str(), dir_.hostName("LINK.DAT").c_str()), 0);
  // The link's name itself counts as existing, as OLD.DAT does above. A create that followed the
  // link would make TARGET.
  EXPECT_EQ(files_.create(dir_.hostName("LINK.DAT")), HostError::kNone);
  EXPECT_FALSE(dir_.exists("TARGET"));
  EXPECT_EQ(files_.open(dir_.hostName("LINK.DAT"), FileAccess::kReadWrite).error,
            HostError::kNotFound);
}

// A file created for the user is never opened as another, however its name reaches it: as
// created, through the case-blind match, a hard link or a symbolic link, open or closed.
TEST_F(PosixHostFilesTest, AFileCreatedInThisRunIsNotFoundByAnyOfItsNames) {
  dir_.makeDirectory("paf");
  dir_.write("paf/NOTES2.DAT", "notes");
  const HostFiles::Opened created = files_.createExclusive(dir_.hostName("paf/indiv2.dat"));
  ASSERT_EQ(created.error, HostError::kNone);
  ASSERT_EQ(::link(dir_.hostName("paf/indiv2.dat").c_str(), dir_.hostName("HARD.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("paf/indiv2.dat", dir_.hostName("SOFT.DAT").c_str()), 0);
  // The case-blind lookup passes over it: the name resolves as it would without the file.
  EXPECT_EQ(resolve(dir_.hostName("PAF/INDIV2.DAT")), dir_.hostName("paf/INDIV2.DAT"));
  EXPECT_EQ(resolve(dir_.hostName("PAF/NOTES2.DAT")), dir_.hostName("paf/NOTES2.DAT"));
  for (bool stillOpen : {true, false}) {
    if (!stillOpen) {
      ASSERT_EQ(files_.close(created.handle), HostError::kNone);
    }
    for (const std::string& name :
         {dir_.hostName("paf/indiv2.dat"), dir_.hostName("HARD.DAT"), dir_.hostName("SOFT.DAT")}) {
      for (FileAccess access : {FileAccess::kReadOnly, FileAccess::kReadWrite}) {
        SCOPED_TRACE(name + (stillOpen ? ", open" : ", closed"));
        const HostFiles::Opened opened = files_.open(name, access);
        EXPECT_EQ(opened.error, HostError::kNotFound);
        EXPECT_EQ(files_.lastRefusalReason(), std::strerror(ENOENT));
        if (opened.error == HostError::kNone) files_.close(opened.handle);
      }
    }
  }
  // The other files of the directory open as ever, and a fresh copy of the created file is
  // not the run's.
  openFile("paf/NOTES2.DAT", FileAccess::kReadWrite);
  std::filesystem::copy_file(dir_.hostName("HARD.DAT"), dir_.hostName("COPY.DAT"));
  openFile("COPY.DAT", FileAccess::kReadOnly);
}

// Once its last name is removed, a created file is forgotten: a file made later under the name,
// which may be given the same inode, opens as any other. While another name is left, it is not.
TEST_F(PosixHostFilesTest, AFileCreatedInThisRunIsForgottenWithItsLastName) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const HostFiles::Opened created = files_.createExclusive(dir_.hostName("UNDO"));
    ASSERT_EQ(created.error, HostError::kNone);
    ASSERT_EQ(files_.close(created.handle), HostError::kNone);
    ASSERT_EQ(::link(dir_.hostName("UNDO").c_str(), dir_.hostName("LINKED").c_str()), 0);
    ASSERT_EQ(files_.remove(dir_.hostName("UNDO")), HostError::kNone);
    EXPECT_EQ(files_.open(dir_.hostName("LINKED"), FileAccess::kReadOnly).error,
              HostError::kNotFound);
    ASSERT_EQ(files_.remove(dir_.hostName("LINKED")), HostError::kNone);
    dir_.write("UNDO", "made after");
    dir_.write("LINKED", "made after");
    openFile("UNDO", FileAccess::kReadOnly);
    openFile("LINKED", FileAccess::kReadOnly);
    for (HostFiles::Handle handle : handles_)
      EXPECT_EQ(files_.close(handle), HostError::kNone);
    handles_.clear();
    std::filesystem::remove(dir_.hostName("UNDO"));
    std::filesystem::remove(dir_.hostName("LINKED"));
  }
}

TEST_F(PosixHostFilesTest, ReadsAndWritesAtOffsetsWithTheCountTransferred) {
  dir_.write("R.DAT", "0123456789");
  const HostFiles::Handle handle = openFile("R.DAT", FileAccess::kReadWrite);
  std::string buffer(4, '?');

  // Two of the ten bytes lie past offset 8, so a request for four gives a count of 2 and no error,
  // and the question marks show that the rest of the buffer was not touched.
  HostFiles::Transferred read = files_.readAt(handle, 8, buffer);
  EXPECT_EQ(read.error, HostError::kNone);
  EXPECT_EQ(read.count, 2u);
  EXPECT_EQ(buffer, "89??");
  EXPECT_EQ(files_.readAt(handle, 10, buffer).count, 0u);
  // An offset cut to 32 bits would be 0 here and read four bytes.
  EXPECT_EQ(files_.readAt(handle, 1ull << 32, buffer).count, 0u);

  // Starts two bytes past the end at 10; the gap reads as zeros and the size becomes 12 + 4 = 16.
  const HostFiles::Transferred written = files_.writeAt(handle, 12, std::string_view("ABCD"));
  EXPECT_EQ(written.error, HostError::kNone);
  EXPECT_EQ(written.count, 4u);
  // The length is given because the text holds zeros, at which a plain C string would end.
  EXPECT_EQ(dir_.read("R.DAT"), std::string("0123456789\0\0ABCD", 16));
  const HostFiles::Size size = files_.size(handle);
  EXPECT_EQ(size.error, HostError::kNone);
  EXPECT_EQ(size.bytes, 16u);
}

// With the standard input closed (a script's `<&-`), the next file opened takes descriptor 0:
// a handle like any other, for every call.
TEST_F(PosixHostFilesTest, DescriptorZeroIsAHandleLikeAnyOther) {
  dir_.write("R.DAT", "0123");
  EXPECT_EXIT(
      {
        const auto check = [](bool ok, const char* what) {
          if (ok) return;
          std::fprintf(stderr, "failed: %s\n", what);
          std::_Exit(1);
        };
        ::close(0);
        const HostFiles::Opened opened =
            files_.open(dir_.hostName("R.DAT"), FileAccess::kReadWrite);
        check(opened.error == HostError::kNone && opened.handle == 0, "open");
        check(files_.keepToThisProgram(0, Keeping::kWhole) == HostError::kNone, "lease");
        std::string bytes(4, '?');
        check(files_.readAt(0, 0, bytes).count == 4 && bytes == "0123", "read");
        check(files_.writeAt(0, 4, std::string_view("45")).count == 2, "write");
        bytes.resize(6);
        check(files_.readAt(0, 0, bytes).count == 6 && bytes == "012345", "read back");
        check(files_.size(0).bytes == 6 && files_.flush(0) == HostError::kNone, "size, flush");
        check(files_.close(0) == HostError::kNone, "close");
        const HostFiles::Opened created = files_.createExclusive(dir_.hostName("NEW.DAT"));
        check(created.error == HostError::kNone && created.handle == 0, "create");
        check(files_.close(0) == HostError::kNone, "close the new file");
        check(files_.create(dir_.hostName("NEW2.DAT")) == HostError::kNone, "create and close");
        check(files_.flushDirectoryOf(dir_.hostName("NEW.DAT")) == HostError::kNone, "directory");
        check(files_.remove(dir_.hostName("NEW.DAT")) == HostError::kNone, "remove");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PosixHostFilesTest, FlushesAFileAndSaysWhenAHandleCannotBeFlushed) {
  dir_.write("R.DAT", "abcd");
  const HostFiles::Handle handle = openFile("R.DAT", FileAccess::kReadWrite);
  ASSERT_EQ(files_.writeAt(handle, 0, std::string_view("x")).error, HostError::kNone);
  EXPECT_EQ(files_.flush(handle), HostError::kNone);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_NE(files_.flush(pipe[1]), HostError::kNone);  // no device to put it on
  ::close(pipe[0]);
  ::close(pipe[1]);
}

TEST_F(PosixHostFilesTest, GrantsOnlyTheAccessAskedFor) {
  dir_.write("R.DAT", "abcd");
  std::string buffer(4, '?');
  const HostFiles::Handle readOnly = openFile("R.DAT", FileAccess::kReadOnly);
  EXPECT_NE(files_.writeAt(readOnly, 0, std::string_view("x")).error, HostError::kNone);
  const HostFiles::Handle writeOnly = openFile("R.DAT", FileAccess::kWriteOnly);
  EXPECT_NE(files_.readAt(writeOnly, 0, buffer).error, HostError::kNone);
  EXPECT_EQ(dir_.read("R.DAT"), "abcd");
}

// Carries both results out, so that they are checked only once the descriptor limit is back.
struct WithoutHandles {
  HostFiles::Opened opened;
  HostError created;
};

// With every descriptor taken, the undefined-behaviour checker cannot check the type of an
// object (it needs descriptors of its own), so it is told not to here.
__attribute__((no_sanitize("vptr"))) WithoutHandles openWithoutHandles(PosixHostFiles& files,
                                                                       const std::string& existing,
                                                                       const std::string& missing) {
  // An open gets the lowest free descriptor, so all those below it are taken. If it is 7, a limit
  // of 7 allows 0 to 6 and leaves none.
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A failed setup gives kOther, which the test does not accept, so it cannot pass for a lack of
  // handles.
  if (probe < 0) return {{HostError::kOther, -1}, HostError::kOther};
  ::close(probe);
  rlimit saved;
  ::getrlimit(RLIMIT_NOFILE, &saved);
  // Only the soft limit changes; with the hard one as it was, the process may raise it again.
  rlimit limit = saved;
  limit.rlim_cur = static_cast<rlim_t>(probe);  // the lowest free descriptor is one too many
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return {{HostError::kOther, -1}, HostError::kOther};
  // Braced values are evaluated in order, so the open comes before the create.
  const WithoutHandles result{files.open(existing, FileAccess::kReadOnly), files.create(missing)};
  ::setrlimit(RLIMIT_NOFILE, &saved);
  return result;
}

TEST_F(PosixHostFilesTest, SaysWhenNoHandleIsFree) {
  dir_.write("R.DAT", "abcd");
  const WithoutHandles result =
      openWithoutHandles(files_, dir_.hostName("R.DAT"), dir_.hostName("NEW.DAT"));
  EXPECT_EQ(result.opened.error, HostError::kNoHandles);
  EXPECT_EQ(result.created, HostError::kNoHandles);
  EXPECT_FALSE(dir_.exists("NEW.DAT"));
}

// The medium takes part of the write, down to a single byte; the write goes on with the rest,
// which the medium refuses as too large a file: the bytes taken are told with that refusal.
TEST_F(PosixHostFilesTest, SaysHowMuchAWriteTheMediumCannotTakeTransferred) {
  struct Case {
    const char* name;
    rlim_t largestFile;
    std::size_t taken;
  };
  const Case cases[] = {{"most of it", 300, 44}, {"one byte", 257, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("W") + std::to_string(c.taken) + ".DAT";
    ASSERT_EQ(files_.create(dir_.hostName(name)), HostError::kNone);
    const HostFiles::Handle handle = openFile(name, FileAccess::kReadWrite);
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = c.largestFile;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const HostFiles::Transferred written = files_.writeAt(handle, 256, std::string(256, 'w'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(written.error, HostError::kDiskFull);
    EXPECT_EQ(written.count, c.taken);
    EXPECT_EQ(files_.lastRefusalReason(), std::strerror(EFBIG));
    EXPECT_EQ(dir_.read(name), std::string(256, '\0') + std::string(c.taken, 'w'));
  }
}

// A write the medium takes nothing of, with no refusal, is a full medium: it is not asked again
// and again. The system's write is made to return 0 here, as no real medium can be made to.
TEST_F(PosixHostFilesTest, AWriteTheMediumTakesNothingOfIsAFullDisk) {
  dir_.write("W.DAT", "");
  const RefusedSystemCall takesNothing("pwrite64", 0);
  EXPECT_EXIT(
      {
        ::alarm(10);  // a write asked for again without end ends by SIGALRM
        const HostFiles::Opened opened =
            files_.open(dir_.hostName("W.DAT"), FileAccess::kReadWrite);
        checkInChild(opened.error == HostError::kNone, "open");
        takesNothing.installInChild();
        const HostFiles::Transferred written =
            files_.writeAt(opened.handle, 0, std::string_view("abcd"));
        checkInChild(written.error == HostError::kDiskFull && written.count == 0, "not full");
        checkInChild(files_.lastRefusalReason() == std::strerror(ENOSPC),
                     "the reason: " + files_.lastRefusalReason());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A record is read in one request: once it has come whole, no read asks for the nothing that is
// left, which would cost a system call for every record. A read that asks for no bytes is
// refused here, so that one made shows. The last record of the file is read the same way.
TEST_F(PosixHostFilesTest, AWholeRecordIsReadInOneRequest) {
  dir_.write("R.DAT", "0123456789");
  const RefusedSystemCall readOfNothing("pread64", EIO, {{2, SCMP_CMP_EQ, 0, 0}});
  EXPECT_EXIT(
      {
        const HostFiles::Opened opened = files_.open(dir_.hostName("R.DAT"), FileAccess::kReadOnly);
        checkInChild(opened.error == HostError::kNone, "open");
        readOfNothing.installInChild();
        for (const std::uint64_t offset : {0, 5}) {
          std::string record(5, '?');
          const HostFiles::Transferred read = files_.readAt(opened.handle, offset, record);
          checkInChild(read.error == HostError::kNone && read.count == 5,
                       "record at " + std::to_string(offset) + ": " + files_.lastRefusalReason());
          checkInChild(record == std::string("0123456789").substr(offset, 5), "bytes");
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A lease: refused while another open of the file exists that it cannot share (this process's
// own counting as another's), given back with the close. The other open comes first: one made
// while the lease is held would wait for its break.
TEST_F(PosixHostFilesTest, KeepsAFileOnlyWhenNoOtherOpenConflictsAndUntilItsClose) {
  struct Case {
    const char* name;
    Keeping keeping;
    FileAccess access;                  // the handle kept
    std::optional<FileAccess> another;  // another open of the file, if any
    HostError error;
  };
  const Case cases[] = {
      {"kept whole, alone", Keeping::kWhole, FileAccess::kReadWrite, std::nullopt,
       HostError::kNone},
      {"kept whole, read-only, alone", Keeping::kWhole, FileAccess::kReadOnly, std::nullopt,
       HostError::kNone},
      {"kept whole, with a reader", Keeping::kWhole, FileAccess::kReadWrite, FileAccess::kReadOnly,
       HostError::kLockedOrShared},
      {"kept whole, with a writer", Keeping::kWhole, FileAccess::kReadOnly, FileAccess::kReadWrite,
       HostError::kLockedOrShared},
      {"shared, with a reader", Keeping::kSharedWithReaders, FileAccess::kReadOnly,
       FileAccess::kReadOnly, HostError::kNone},
      {"shared, with a writer", Keeping::kSharedWithReaders, FileAccess::kReadOnly,
       FileAccess::kReadWrite, HostError::kLockedOrShared},
  };
  dir_.write("R.DAT", "abcd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both handles are closed within the round: one left open would turn a later "alone" case into
    // a refusal.
    const HostFiles::Handle another =
        c.another ? files_.open(dir_.hostName("R.DAT"), *c.another).handle : -1;
    const HostFiles::Opened kept = files_.open(dir_.hostName("R.DAT"), c.access);
    ASSERT_EQ(kept.error, HostError::kNone);
    EXPECT_EQ(files_.keepToThisProgram(kept.handle, c.keeping), c.error);
    if (c.error == HostError::kLockedOrShared) {
      EXPECT_EQ(files_.lastRefusalReason(), "Resource temporarily unavailable");
    }
    EXPECT_EQ(files_.close(kept.handle), HostError::kNone);
    if (another >= 0) {
      EXPECT_EQ(files_.close(another), HostError::kNone);
    }
  }
  // Once closed, nothing is kept: an open that would break a lease, which does not wait, is not
  // refused.
  const HostFiles::Opened kept = files_.open(dir_.hostName("R.DAT"), FileAccess::kReadOnly);
  ASSERT_EQ(files_.keepToThisProgram(kept.handle, Keeping::kWhole), HostError::kNone);
  EXPECT_EQ(files_.close(kept.handle), HostError::kNone);
  // Opening for writing conflicts with a whole lease, so success here shows that the close gave it
  // back.
  openFile("R.DAT", FileAccess::kReadWrite);
}

// The reason is the system's message for the refusal just given, whatever the call, and stays
// until the next refusal: a call that succeeds leaves it as it was.
TEST_F(PosixHostFilesTest, GivesTheSystemsWordsForItsLastRefusal) {
  EXPECT_EQ(files_.lastRefusalReason(), "");
  dir_.write("R.DAT", "abcd");
  const HostFiles::Handle readOnly = openFile("R.DAT", FileAccess::kReadOnly);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  struct Case {
    const char* name;
    // Called only in the loop, so each refusal comes right before its reason is read.
    std::function<HostError()> call;
    const char* reason;
  };
  const Case cases[] = {
      {"an open",
       [&] { return files_.open(dir_.hostName("NONE.DAT"), FileAccess::kReadOnly).error; },
       "No such file or directory"},
      {"a write", [&] { return files_.writeAt(readOnly, 0, std::string_view("x")).error; },
       "Bad file descriptor"},
      {"a flush", [&] { return files_.flush(pipe[1]); }, "Invalid argument"},
      {"a size", [&] { return files_.size(-1).error; }, "Bad file descriptor"},
      {"a close", [&] { return files_.close(-1); }, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostError error = c.call();
    EXPECT_NE(error, HostError::kNone);
    EXPECT_EQ(files_.lastRefusalReason(), c.reason);
    // Reading into an empty span from a readable handle succeeds without moving a byte, which
    // makes it the successful call in between.
    ASSERT_EQ(files_.readAt(readOnly, 0, std::span<char>()).error, HostError::kNone);
    EXPECT_EQ(files_.lastRefusalReason(), c.reason) << "kept past a call that succeeded";
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

}  // namespace
}  // namespace morvanel::testing
