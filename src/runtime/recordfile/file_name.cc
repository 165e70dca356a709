#include "runtime/recordfile/file_name.h"

#include <algorithm>

#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

constexpr char kOnlyDrive = 'C';
constexpr std::string_view kRootOfDrive = "C:\\";
// Refused after the drive part, besides the bytes below 32.
constexpr std::string_view kBadCharacters = "\"+,:;<=>[]|*?";

char upperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), upperLetter);
  return upper;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isBadCharacter(char c) {
  return static_cast<unsigned char>(c) < 32 || kBadCharacters.find(c) != std::string_view::npos;
}

// The non-empty runs of `text` between separators: two separators in a row, or one at the end,
// name no component.
template <typename IsSeparator>
std::vector<std::string_view> componentsOf(std::string_view text, IsSeparator isSeparatorOf) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isSeparatorOf(text[i])) continue;
    if (i > start) parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

void checkComponent(std::string_view normal) {
  if (std::any_of(normal.begin(), normal.end(), isBadCharacter))
    raiseFailure(failure::kBadFileName);
  if (normal == "." || normal == "..") return;
  if (normal.front() == '.') raiseFailure(failure::kBadFileName);
  if (std::count(normal.begin(), normal.end(), '.') > 1) raiseFailure(failure::kBadFileName);
}

// The components of the full name as it is built; the first `inherited` come from the working
// directory and are neither judged nor counted.
class NameBuilder {
 public:
  void inherit(std::string_view hostComponent) {
    components_.push_back({std::string(hostComponent), upperCase(hostComponent), true});
    inherited_ = components_.size();
  }

  void add(std::string_view typed) {
    std::string normal = upperCase(typed);
    checkComponent(normal);
    if (normal == ".") return;
    if (normal == "..") {
      if (components_.empty()) raiseFailure(failure::kBadFileName);  // ".." at the root
      components_.pop_back();
      inherited_ = std::min(inherited_, components_.size());
      return;
    }
    components_.push_back({std::string(typed), std::move(normal)});
  }

  NormalName finish() && {
    if (countedLength() > kMostFullNameLength) raiseFailure(failure::kBadFileName);
    std::string fullName(kRootOfDrive);
    for (std::size_t i = 0; i < components_.size(); ++i) {
      if (i > 0) fullName += '\\';
      fullName += components_[i].normal;
    }
    return {std::move(fullName), std::move(components_)};
  }

 private:
  // The full name's length less the working directory's part: the drive, what was typed and
  // what the program appended.
  std::size_t countedLength() const {
    std::size_t length = kRootOfDrive.size();
    for (std::size_t i = inherited_; i < components_.size(); ++i) {
      if (i > inherited_) ++length;
      length += components_[i].normal.size();
    }
    return length;
  }

  std::vector<NameComponent> components_;
  std::size_t inherited_ = 0;
};

}  // namespace

NormalName normaliseFileName(std::string_view name,
                             const std::optional<std::string>& workingDirectory) {
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    if (upperLetter(name[0]) != kOnlyDrive) raiseFailure(failure::kDeviceUnavailable);
    rest = name.substr(2);
  }
  NameBuilder builder;
  if (rest.empty() || !isSeparator(rest.front())) {
    if (!workingDirectory) raiseFailure(failure::kDeviceUnavailable);
    for (std::string_view part : componentsOf(*workingDirectory, [](char c) { return c == '/'; })) {
      builder.inherit(part);
    }
  }
  for (std::string_view part : componentsOf(rest, isSeparator))
    builder.add(part);
  return std::move(builder).finish();
}

}  // namespace morvanel
