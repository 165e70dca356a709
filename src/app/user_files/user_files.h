#pragma once

namespace morvanel {

class UndoJournal;
class BrokenNotesFile;
class ListFile;

// The files the user named for a run of the dialogue, each none when it was not asked for: the
// undo file of -z FILE, the broken-notes file of -s FILE and the list file of -l FILE. Created
// before the run; what the run leaves of them is settled after it (settleUserFiles,
// app/program.h).
struct UserFiles {
  UndoJournal* journal = nullptr;
  BrokenNotesFile* brokenNotes = nullptr;
  ListFile* list = nullptr;
};

}  // namespace morvanel
