/*
 * Finds the progress label, then reads number lines until one does not fit and keeps the rest
 * unparsed as the ending.
 */
#include "support/pass_transcript.h"

namespace morvanel::testing {

PassTranscript passTranscript(const std::string& output) {
  PassTranscript pass;
  std::size_t at = output.find(kProgressLabelLine);
  if (at == std::string::npos) {
    pass.ending = "(no progress label in the transcript)";
    return pass;
  }
  at += kProgressLabelLine.size();
  for (;;) {
    const std::size_t end = output.find(" \r\n", at);
    // From " 12 \r\n" the digits between the two spaces are taken. A bare " \r\n" has one space
    // for both (end == at), which would make the length below wrap.
    if (output.compare(at, 1, " ") != 0 || end == std::string::npos || end == at) break;
    const std::string number = output.substr(at + 1, end - at - 1);
    if (number.find_first_not_of("0123456789") != std::string::npos) break;
    pass.rins.push_back(std::stoi(number));
    at = end + 3;
  }
  pass.ending = output.substr(at);
  return pass;
}

}  // namespace morvanel::testing
