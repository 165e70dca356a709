/*
 * Checks normaliseFileName, which joins a typed DOS name to an optional working directory and
 * gives one full upper-case name on drive C, or raises a Failure. Tables pair each typed name with
 * the full name or the failure number expected. failureOf turns a refusal into its number and
 * success into 0, so accepted and refused names are compared alike. The working directory is
 * passed in as an argument, so the tests need no files and no particular current directory.
 */
#include "runtime/recordfile/file_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

using ::testing::ElementsAre;

const std::optional<std::string> kHome = "/home/ann";
const std::optional<std::string> kNoWorkingDirectory = std::nullopt;

// The normalised name is dropped, since only the outcome matters here. A Failure is the one
// exception caught; another kind would reach GoogleTest and fail the running test.
std::uint16_t failureOf(std::string_view name, const std::optional<std::string>& workingDirectory) {
  try {
    normaliseFileName(name, workingDirectory);
  } catch (const Failure& failure) {
    return failure.number;
  }
  return 0;
}

// A plain list of spellings lets one ElementsAre check their number, order and letters together.
std::vector<std::string> spellingsOf(const NormalName& name) {
  std::vector<std::string> spellings;
  for (const NameComponent& component : name.components)
    spellings.push_back(component.spelling);
  return spellings;
}

struct GoodName {
  std::string name;
  std::optional<std::string> workingDirectory;
  std::string fullName;
};

TEST(FileNameTest, MakesNamesFullOnDriveC) {
  // To trace one row: "..\BOB\N.DAT" on /home/ann starts from HOME, ANN; ".." takes ANN away, then
  // BOB and N.DAT are added, which gives C:\HOME\BOB\N.DAT.
  const GoodName cases[] = {
      {"C:\\PAF\\NOTES2.DAT", kHome, "C:\\PAF\\NOTES2.DAT"},
      {"c:\\paf\\notes2.dat", kHome, "C:\\PAF\\NOTES2.DAT"},
      {"\\PAF\\NOTES2.DAT", kNoWorkingDirectory, "C:\\PAF\\NOTES2.DAT"},
      // Slashes count as backslashes; empty components, as a trailing slash followed by the
      // appended backslash gives, are dropped.
      {"/home/ann/paf/\\NOTES2.DAT", kHome, "C:\\HOME\\ANN\\PAF\\NOTES2.DAT"},
      {"C:/paf//notes2.dat", kHome, "C:\\PAF\\NOTES2.DAT"},
      {"\\\\PAF\\\\\\NOTES2.DAT\\", kHome, "C:\\PAF\\NOTES2.DAT"},
      // Relative names go on the working directory.
      {"NOTES2.DAT", kHome, "C:\\HOME\\ANN\\NOTES2.DAT"},
      {"C:paf\\NOTES2.DAT", kHome, "C:\\HOME\\ANN\\PAF\\NOTES2.DAT"},
      {"C:", kHome, "C:\\HOME\\ANN"},
      {"N.DAT", std::string("/"), "C:\\N.DAT"},
      // "." goes, ".." takes the component before it, also one of the working directory.
      {"PAF\\.\\NOTES2.DAT", kHome, "C:\\HOME\\ANN\\PAF\\NOTES2.DAT"},
      {"..\\BOB\\N.DAT", kHome, "C:\\HOME\\BOB\\N.DAT"},
      {"..\\..\\N.DAT", kHome, "C:\\N.DAT"},
      {"\\A\\B\\..\\C", kHome, "C:\\A\\C"},
      {"\\.\\A\\.", kHome, "C:\\A"},
      {"\\", kHome, "C:\\"},
      // No shortening to 8.3; spaces and bytes above 127 are no part of the rules.
      {"\\LONGDIRECTORY\\NOTES2.DATA", kHome, "C:\\LONGDIRECTORY\\NOTES2.DATA"},
      {"\\A B.DAT", kHome, "C:\\A B.DAT"},
      {"\\\x8e\xe1.dat", kHome, "C:\\\x8e\xe1.DAT"},
      {"\\NOTES2", kHome, "C:\\NOTES2"},
      {"\\NOTES2.", kHome, "C:\\NOTES2."},
      // The working directory's bytes are taken as they are.
      {"N.DAT", std::string("/srv/a.b.c/x;y*"), "C:\\SRV\\A.B.C\\X;Y*\\N.DAT"},
  };
  for (const GoodName& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normaliseFileName(c.name, c.workingDirectory).fullName, c.fullName);
  }
}

TEST(FileNameTest, KeepsTheTypedSpellingsForTheHost) {
  // No slash follows "c:", so the name is relative: Home and Ann come first, and Paf stands at
  // index 2.
  const NormalName name = normaliseFileName("c:Paf/notes2.dat", std::string("/Home/Ann"));
  EXPECT_THAT(spellingsOf(name), ElementsAre("Home", "Ann", "Paf", "notes2.dat"));
  EXPECT_EQ(name.components[2].normal, "PAF");
  EXPECT_EQ(name.components[3].normal, "NOTES2.DAT");
}

struct BadName {
  std::string name;
  std::optional<std::string> workingDirectory;
  std::uint16_t failure;
};

TEST(FileNameTest, RefusesDrivesOtherThanCAndAMissingWorkingDirectory) {
  const BadName cases[] = {
      {"D:\\PAF\\NOTES2.DAT", kHome, failure::kDeviceUnavailable},
      {"a:NOTES2.DAT", kHome, failure::kDeviceUnavailable},
      {"Z:", kHome, failure::kDeviceUnavailable},
      {"D:\\A*B", kHome, failure::kDeviceUnavailable},  // the drive is judged first
      {"NOTES2.DAT", kNoWorkingDirectory, failure::kDeviceUnavailable},
      {"C:NOTES2.DAT", kNoWorkingDirectory, failure::kDeviceUnavailable},
      {"C:", kNoWorkingDirectory, failure::kDeviceUnavailable},
  };
  for (const BadName& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.name, c.workingDirectory), c.failure);
  }
  // A leading slash makes the name absolute, with or without the drive part, so the absent working
  // directory is not needed.
  EXPECT_EQ(failureOf("C:\\NOTES2.DAT", kNoWorkingDirectory), 0);
  EXPECT_EQ(failureOf("/NOTES2.DAT", kNoWorkingDirectory), 0);
}

TEST(FileNameTest, RefusesMalformedNames) {
  // Points are counted within each component: in "\A.B\C.D." the first has one and passes, the
  // second has two and is refused. The NUL row passes its length of 4, because a string built from
  // the bare literal would end before the NUL and hold the acceptable name "\A".
  const BadName cases[] = {
      {"\\..\\NOTES2.DAT", kHome, failure::kBadFileName},  // ".." at the root
      {"C:\\A\\..\\..\\B", kHome, failure::kBadFileName},
      {"..\\..\\..\\B", kHome, failure::kBadFileName},  // past the working directory's root
      {"\\A\\B.C.D", kHome, failure::kBadFileName},     // a second point
      {"\\A.B\\C.D.", kHome, failure::kBadFileName},
      {"\\.PROFILE", kHome, failure::kBadFileName},  // a leading point
      {"\\PAF\\...", kHome, failure::kBadFileName},
      {".X", kHome, failure::kBadFileName},
      {"C::X", kHome, failure::kBadFileName},  // a colon after the drive part
      {"AB:C", kHome, failure::kBadFileName},
      {":", kHome, failure::kBadFileName},
      {"\\*.DAT", kHome, failure::kBadFileName},  // wildcards
      {"\\NOTES?.DAT", kHome, failure::kBadFileName},
      {std::string("\\A\0B", 4), kHome, failure::kBadFileName},
  };
  for (const BadName& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.name, c.workingDirectory), c.failure);
  }
}

TEST(FileNameTest, RefusesEveryBadCharacter) {
  std::string bad = "\"+,:;<=>[]|*?";
  for (int code = 1; code < 32; ++code)
    bad += static_cast<char>(code);
  for (char c : bad) {
    // Shown as a number, because control characters would not be readable in a failure message.
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(failureOf(std::string("\\PAF\\N") + c + "2.DAT", kHome), failure::kBadFileName);
    // Two letters stand before the character so that a colon lands in third place; "N:" would be
    // taken as a drive part and refused with kDeviceUnavailable instead.
    EXPECT_EQ(failureOf(std::string("NN") + c, kHome), failure::kBadFileName);
  }
  for (char c : std::string("!#$%&'()-@^_`{}~ ")) {
    SCOPED_TRACE(c);
    EXPECT_EQ(failureOf(std::string("\\PAF\\N") + c + "2.DAT", kHome), 0);
  }
}

TEST(FileNameTest, AllowsAFullNameOf128CharactersWithoutTheWorkingDirectory) {
  const std::string longest = "C:\\" + std::string(125, 'A');
  // The drive part "C:\" counts 3, so 125 letters reach the limit of 128 exactly and one more
  // passes it.
  EXPECT_EQ(normaliseFileName(longest, kHome).fullName.size(), kMostFullNameLength);
  EXPECT_EQ(failureOf(longest + "A", kHome), failure::kBadFileName);
  // Counted after normalisation: dropped components and separators do not count.
  EXPECT_EQ(failureOf("C:\\.\\.\\\\" + std::string(125, 'A'), kHome), 0);
  EXPECT_EQ(failureOf("C:\\X\\..\\" + std::string(125, 'A'), kHome), 0);
  // "C:\PAF\" is 7 characters, so 121 more make 128 and 122 make 129.
  EXPECT_EQ(failureOf("\\PAF\\" + std::string(121, 'A'), kHome), 0);
  EXPECT_EQ(failureOf("\\PAF\\" + std::string(122, 'A'), kHome), failure::kBadFileName);

  // A relative name counts the drive part and what follows the working directory.
  const std::optional<std::string> deep = "/" + std::string(200, 'w') + "/paf";
  // The full name is 333 characters long and still accepted: only the 3 of the drive part and the
  // 125 typed are counted, which makes 128.
  EXPECT_EQ(normaliseFileName(std::string(125, 'N'), deep).fullName.size(),
            3 + 200 + 1 + 3 + 1 + 125);
  EXPECT_EQ(failureOf(std::string(126, 'N'), deep), failure::kBadFileName);
  // 3 for the drive part, 4 for "PAF\" and 121 letters make 128.
  EXPECT_EQ(failureOf("PAF\\" + std::string(121, 'N'), deep), 0);
  EXPECT_EQ(failureOf("PAF\\" + std::string(122, 'N'), deep), failure::kBadFileName);
  // What ".." takes from the working directory does not change the count.
  EXPECT_EQ(failureOf("..\\" + std::string(125, 'N'), deep), 0);
}

}  // namespace
}  // namespace morvanel
