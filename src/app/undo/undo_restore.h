#pragma once

#include <string>

#include "app/undo/undo_texts.h"
#include "runtime/failuretrap/exit_code.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel::undo {

enum class UndoMode {
  kPutBack,   // -u FILE: puts the records back, or refuses and writes nothing
  kListOnly,  // -u FILE -n: lists the records held, writes nothing
};

// How the run ends and what it has to say: the standard output's lines and the standard
// error's.
struct UndoResult {
  ExitCode code = ExitCode::kFatal;
  std::string output;
  std::string errors;
};

// Reads the undo file, checks the notes file it names against it and, for kPutBack, writes back
// every record the repair left changed, then flushes the notes file to the device. Nothing is
// written when anything is wrong: a refused undo file, a notes file missing or of another
// length, a record that cannot be read or that was changed since the repair. The notes file is
// flushed even with nothing to put back, so that a run cut short between its writes and its
// flush is completed by the next.
UndoResult undoRepair(HostFiles& files, const std::string& undoFile, UndoMode mode,
                      AppendCp437Text appendText);

}  // namespace morvanel::undo
