#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvanel::testing {

// The redirected transcript of the pass, from the progress label on: the RINs shown, one " N "
// line each, and whatever follows them.
struct PassTranscript {
  std::vector<int> rins;
  std::string ending;
};

inline constexpr std::string_view kProgressLabelLine = "Checking Notes for RIN#  \r\n";

PassTranscript passTranscript(const std::string& output);

}  // namespace morvanel::testing
