// Name normalisation on any bytes of any length. Besides not crashing, a name must either be
// refused with 64 or 68, or come out as a full name on drive C: whose components follow the
// name rules; normalising is blind to letter case and to the kind of separator, and a full
// name normalises to itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invariant.h"
#include "runtime/failuretrap/failure.h"
#include "runtime/recordfile/file_name.h"

namespace morvanel::fuzzing {
namespace {

// Working directories the service may be given: none, the root, an ordinary one, one whose
// host bytes break the name rules (they are taken as they are), and a long one.
const std::array<std::optional<std::string>, 5> kWorkingDirectories{{
    std::nullopt,
    "/",
    "/home/ann/paf",
    "/srv/a b/x.y.z/+odd;[name]/\xc3\x9c",
    "/" + std::string(200, 'd') + "/" + std::string(90, 'e'),
}};

struct Outcome {
  std::optional<NormalName> name;
  std::uint16_t failure = 0;
};

Outcome normalise(std::string_view name, const std::optional<std::string>& directory) {
  try {
    return {normaliseFileName(name, directory), 0};
  } catch (const Failure& failure) {
    return {std::nullopt, failure.number};
  }
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string transformed(std::string_view text, char (*change)(char)) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), change);
  return result;
}

bool isBad(char c) {
  return static_cast<unsigned char>(c) < 32 ||
         std::string_view("\"+,:;<=>[]|*?").find(c) != std::string_view::npos;
}

// What a typed component may be once it stands in a full name.
bool followsNameRules(const std::string& normal) {
  if (normal.empty() || normal == "." || normal == "..") return false;
  if (std::any_of(normal.begin(), normal.end(), isBad)) return false;
  if (normal.front() == '.') return false;
  return std::count(normal.begin(), normal.end(), '.') <= 1;
}

std::vector<std::string> hostComponents(const std::optional<std::string>& directory) {
  std::vector<std::string> parts;
  if (!directory) return parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= directory->size(); ++i) {
    if (i < directory->size() && (*directory)[i] != '/') continue;
    if (i > start) parts.push_back(directory->substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

bool needsWorkingDirectory(std::string_view name) {
  const std::string_view rest = name.size() >= 2 && name[1] == ':' ? name.substr(2) : name;
  return rest.empty() || (rest.front() != '\\' && rest.front() != '/');
}

bool namesOtherDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && upper(name[0]) != 'C';
}

void checkRefusal(std::string_view name, const std::optional<std::string>& directory,
                  std::uint16_t number) {
  check(number == failure::kBadFileName || number == failure::kDeviceUnavailable,
        "normalisation raised a failure other than 64 or 68");
  const bool unavailable = namesOtherDrive(name) || (!directory && needsWorkingDirectory(name));
  check((number == failure::kDeviceUnavailable) == unavailable,
        "68 is for another drive or a missing working directory, and for nothing else");
}

void checkFullName(const NormalName& full, const std::optional<std::string>& directory) {
  check(full.fullName.rfind("C:\\", 0) == 0, "a full name starts with C:\\");
  std::string joined = "C:\\";
  for (std::size_t i = 0; i < full.components.size(); ++i) {
    if (i > 0) joined += '\\';
    joined += full.components[i].normal;
    check(full.components[i].normal == transformed(full.components[i].spelling, upper),
          "a component's normal form is its spelling upper-cased");
  }
  check(joined == full.fullName, "the full name is its components joined by backslashes");

  // Components inherited from the working directory are taken as they are; the rest were
  // typed and must follow the rules, within 128 characters counted from the drive.
  const std::vector<std::string> host = hostComponents(directory);
  std::size_t inherited = 0;
  while (inherited < full.components.size() && inherited < host.size() &&
         full.components[inherited].spelling == host[inherited]) {
    ++inherited;
  }
  std::size_t counted = 3;
  for (std::size_t i = inherited; i < full.components.size(); ++i) {
    check(followsNameRules(full.components[i].normal), "a typed component breaks the rules");
    counted += full.components[i].normal.size() + (i > inherited ? 1 : 0);
  }
  check(counted <= kMostFullNameLength, "a full name counts more than 128 characters");
}

// The same name in other letter cases and with the other separator means the same file.
void checkEquivalents(std::string_view name, const std::optional<std::string>& directory,
                      const Outcome& outcome) {
  std::string swapped(name);
  for (char& c : swapped) {
    if (c == '/')
      c = '\\';
    else if (c == '\\')
      c = '/';
  }
  for (const std::string& other : {transformed(name, lower), transformed(name, upper), swapped}) {
    const Outcome again = normalise(other, directory);
    check(again.failure == outcome.failure, "case or separator changed the failure");
    if (outcome.name) {
      check(again.name->fullName == outcome.name->fullName,
            "case or separator changed the full name");
    }
  }
}

void checkFixedPoint(const NormalName& full) {
  const bool allTyped =
      std::all_of(full.components.begin(), full.components.end(),
                  [](const NameComponent& c) { return followsNameRules(c.normal); });
  if (!allTyped || full.fullName.size() > kMostFullNameLength) return;
  const Outcome again = normalise(full.fullName, std::nullopt);
  check(again.name && again.name->fullName == full.fullName,
        "a full name is not its own normal form");
}

}  // namespace
}  // namespace morvanel::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvanel::fuzzing;
  if (size == 0) return 0;
  const auto& directory = kWorkingDirectories[data[0] % kWorkingDirectories.size()];
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome outcome = normalise(name, directory);
  if (outcome.name) {
    checkFullName(*outcome.name, directory);
    checkFixedPoint(*outcome.name);
  } else {
    checkRefusal(name, directory, outcome.failure);
  }
  checkEquivalents(name, directory, outcome);
  return 0;
}
