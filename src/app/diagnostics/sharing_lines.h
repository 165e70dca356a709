#pragma once

#include <string>
#include <string_view>

namespace morvanel {

// The lines about other programs that may have a data file open, without their newline.

// "/data/paf/NOTES2.DAT: another program has it open: close that program and run morvanel -u
// undo.mvu again": why a run that would write stopped before it wrote, or a run could not open a
// data file another program keeps, for its end's line.
std::string openElsewhereWords(const std::string& path, std::string_view command);

// "morvanel: /data/paf/NOTES2.DAT: another program has it open: close that program and run morvanel
// again": a notes file the dialogue could not open because another program keeps it, for after
// a run that ended at the retry prompt.
std::string openElsewhereLine(const std::string& path);

// A repair that ran out of time: another program asked for the file while the run waited, and
// was let in before the run's next write. "morvanel: /data/paf/NOTES2.DAT: another program asked
// for it while the repair waited: close that program and run morvanel again to finish the
// repair"; `-u`'s own: "... while the records were put back: close that program and run morvanel
// -u undo.mvu again to finish".
std::string askedForWhileTheRepairWaitedLine(const std::string& path);
std::string askedForWhileRecordsWerePutBackLine(const std::string& path,
                                                const std::string& undoFile);

// After a look that writes nothing: "morvanel: /data/paf/NOTES2.DAT: another program has it open
// for writing: what this check shows may change before a repair".
std::string openForWritingElsewhereLine(const std::string& path);

// After a run that could not keep the file from other programs for another cause: "morvanel:
// /data/paf/NOTES2.DAT: could not make sure that no other program has it open: Permission denied".
std::string notMadeSureLine(const std::string& path, const std::string& reason);

}  // namespace morvanel
