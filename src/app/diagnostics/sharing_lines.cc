/*
 * Words the messages about a notes file that other programs may hold open.
 */
#include "app/diagnostics/sharing_lines.h"

namespace morvanel {

// Has no program name in front, unlike the two lines below: it is only part of a line.
std::string openElsewhereWords(const std::string& path, std::string_view command) {
  return path + ": another program has it open: close that program and run " +
         std::string(command) + " again";
}

std::string openForWritingElsewhereLine(const std::string& path) {
  return "morvanel: " + path +
         ": another program has it open for writing: what this check shows may change before a "
         "repair";
}

std::string notMadeSureLine(const std::string& path, const std::string& reason) {
  return "morvanel: " + path + ": could not make sure that no other program has it open: " + reason;
}

}  // namespace morvanel
