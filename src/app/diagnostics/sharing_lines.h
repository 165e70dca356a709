#pragma once

#include <string>
#include <string_view>

namespace morvanel {

// The lines about other programs that may have the notes file open, without their newline.

// "/data/paf/NOTES2.DAT: another program has it open: close that program and run morvanel -u
// undo.mvu again": why a run that would write stopped before it wrote, for its end's line.
std::string openElsewhereWords(const std::string& path, std::string_view command);

// After a look that writes nothing: "morvanel: /data/paf/NOTES2.DAT: another program has it open
// for writing: what this check shows may change before a repair".
std::string openForWritingElsewhereLine(const std::string& path);

// After a run that could not keep the file from other programs for another cause: "morvanel:
// /data/paf/NOTES2.DAT: could not make sure that no other program has it open: Permission denied".
std::string notMadeSureLine(const std::string& path, const std::string& reason);

}  // namespace morvanel
