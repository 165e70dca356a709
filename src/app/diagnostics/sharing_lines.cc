/*
 * Words the messages about a data file that another program has open or asks for. Two private or
 * shared builders hold the common sentences, and the public functions fill in the path, the
 * command to run again and what was going on. The results have no line feed.
 */
#include "app/diagnostics/sharing_lines.h"

namespace morvanel {

std::string openElsewhereWords(const std::string& path, std::string_view command) {
  return path + ": another program has it open: close that program and run " +
         std::string(command) + " again";
}

std::string openElsewhereLine(const std::string& path) {
  return "morvanel: " + openElsewhereWords(path, "morvanel");
}

namespace {

// `finish` brings its own leading space, so an empty one ends the line cleanly at "to finish",
// while " the repair" gives "run morvanel again to finish the repair".
std::string askedForLine(const std::string& path, std::string_view during, std::string_view command,
                         std::string_view finish) {
  return "morvanel: " + path + ": another program asked for it while " + std::string(during) +
         ": close that program and run " + std::string(command) + " again to finish" +
         std::string(finish);
}

}  // namespace

std::string askedForWhileTheRepairWaitedLine(const std::string& path) {
  return askedForLine(path, "the repair waited", "morvanel", " the repair");
}

// The command names the undo file, because running plain morvanel would start a repair instead of
// resuming the putting back.
std::string askedForWhileRecordsWerePutBackLine(const std::string& path,
                                                const std::string& undoFile) {
  return askedForLine(path, "the records were put back", "morvanel -u " + undoFile, "");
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
