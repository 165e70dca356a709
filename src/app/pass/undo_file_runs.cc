#include "app/pass/undo_file_runs.h"

#include <algorithm>

namespace morvanel {
namespace {

// The write about to be made at the walk's note end, as an entry of the undo file: the record as
// it stands in the buffer.
undo::Entry entryOf(const NotesRecord& notes, std::int32_t rin, const ChainWalk& walk) {
  undo::Entry entry;
  entry.recordNumber = walk.recordNumber();
  entry.rin = rin;
  entry.clearFrom = walk.clearFrom();
  entry.before[0] = notes.linkLow.view()[0];
  entry.before[1] = notes.linkHigh.view()[0];
  const std::string_view text = notes.noteText.view();
  entry.noteEnd = walk.noteEnd(text);
  std::copy(text.begin(), text.end(), entry.before.begin() + 2);
  return entry;
}

}  // namespace

void UndoFirstWalk::start() {
  RecordFiles& files = pass_.files();
  journal_.writeHeader(files.hostName(kNotesFile),
                       static_cast<std::uint64_t>(files.fileLength(kNotesFile)));
}

void UndoFirstWalk::atNoteEnd(std::int32_t rin, const ChainWalk& walk) {
  if (!repairsSoFar_.take(walk.recordNumber(), walk.clearFrom())) return;
  journal_.append(entryOf(pass_.notes(), rin, walk));
}

void UndoFileCheck::beforeWrite(std::int32_t rin, const ChainWalk& walk,
                                std::string_view repairedText) {
  if (notes_.noteText.view() == repairedText) return;  // no change: not in the undo file
  journal_.expectWrite(entryOf(notes_, rin, walk));
}

}  // namespace morvanel
