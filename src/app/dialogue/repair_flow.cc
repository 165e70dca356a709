#include "app/dialogue/repair_flow.h"

#include <array>

#include "app/broken_notes/broken_notes_file.h"
#include "app/list_file/list_file.h"
#include "app/pass/notes_pass.h"
#include "app/undo/undo_journal.h"

namespace morvanel {
namespace {

constexpr std::string_view kNotice = "Made freely for all who keep family records";
constexpr std::string_view kPrompt = "Enter Drive:\\path of your PAF Data Files: ";
constexpr int kHandlerLine = 400;
constexpr int kBannerKeyLine = 5;
constexpr int kPromptLine = 10;
constexpr int kNotesOpenLine = 40;

}  // namespace

// Every numbered step of the program, in the order of its text. A failure's line is the line
// of the step that was running when it was raised; the repair pass marks its own lines as it
// goes.
const RepairFlow::Step RepairFlow::kSteps[] = {
    {0, &RepairFlow::banner},     // the banner has no line of its own
    {5, &RepairFlow::line5},      // key wait; arming of the trap
    {10, &RepairFlow::line10},    // clear the screen, prompt, read the directory
    {20, &RepairFlow::line20},    // the directory ends in a backslash
    {30, &RepairFlow::line30},    // the notes file's name
    {40, &RepairFlow::line40},    // open the notes file for reading
    {50, &RepairFlow::line50},    // length test; reopen for records, kept to the program
    {70, &RepairFlow::line70},    // free file 1; not-found message
    {80, &RepairFlow::line80},    // retry prompt
    {90, &RepairFlow::line90},    // wait for a key, upper-cased
    {100, &RepairFlow::line100},  // "R": ask again
    {110, &RepairFlow::line110},  // "Q": end
    {120, &RepairFlow::line120},  // the repair pass, lines 120 to 300, to the end of the run
    {400, &RepairFlow::line400},  // trap handler
};

RepairFlow::RepairFlow(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system,
                       RunMode mode, RunDiagnostics& diagnostics, UserFiles userFiles,
                       PromptAnswers& answers)
    : console_(console),
      trap_(trap),
      files_(files),
      system_(system),
      mode_(mode),
      diagnostics_(diagnostics),
      userFiles_(userFiles),
      answers_(answers) {}

void RepairFlow::run() {
  int line = 0;
  for (;;) {
    try {
      system_.checkStopRequest();
      trap_.enterStep(line);
      line = runStep(line);
    } catch (const Failure& failure) {
      noteFailure(failure.number);
      line = trap_.takeFailure(failure);
    } catch (const ConsoleEnd& end) {
      noteConsoleEnd(end, line);
      trap_.carryOut(end);
    } catch (const std::bad_alloc&) {
      noteFailure(failure::kOutOfMemory);
      line = trap_.takeFailure(Failure{failure::kOutOfMemory});
    }
  }
}

void RepairFlow::noteFailure(std::uint16_t number) {
  failedOperation_.reset();
  std::optional<std::string> about;
  if (userFiles_.journal != nullptr) about = userFiles_.journal->takeFailure();
  if (!about && userFiles_.brokenNotes != nullptr) about = userFiles_.brokenNotes->takeFailure();
  if (!about && userFiles_.list != nullptr) about = userFiles_.list->takeFailure();
  if (about) {
    diagnostics_.noteFailureInWords(number, std::move(*about));
    return;
  }
  std::optional<FailedFileOperation> operation = files_.takeFailedOperation();
  failedOperation_ = operation;  // for the handler, which may show the not-found report for it
  // The one line read from a redirected input is the directory's.
  if (number == failure::kInputPastEndOfFile) {
    diagnostics_.noteInputUsedUp(InputWait::kPrompt);
    return;
  }
  diagnostics_.noteFailure(number, std::move(operation));
}

// Only a used-up input tells of a failure; a break is the user's own end.
void RepairFlow::noteConsoleEnd(const ConsoleEnd& end, int line) {
  if (end.kind != ConsoleEnd::Kind::kInputUsedUp) return;
  const InputWait where = line == kBannerKeyLine ? InputWait::kBanner
                          : line == kPromptLine  ? InputWait::kPrompt
                                                 : InputWait::kRetryPrompt;
  diagnostics_.noteInputUsedUp(where);
}

int RepairFlow::runStep(int line) {
  // The steps by line number, built once from the table.
  static const auto kStepAt = [] {
    std::array<int (RepairFlow::*)(), kHandlerLine + 1> steps{};
    for (const Step& step : kSteps)
      steps[step.line] = step.run;
    return steps;
  }();
  if (line >= 0 && line <= kHandlerLine && kStepAt[line] != nullptr) {
    return (this->*kStepAt[line])();
  }
  trap_.endOfFlow();
}

// ---- Banner, key wait and directory prompt --------------------------------------------------

int RepairFlow::banner() {
  console_.clearScreen();
  console_.locate(5, 30);
  console_.printLine("MORVANEL.EXE");
  console_.locate(6, 25);
  console_.printLine("Version 1.3, 3 Feb 1995");
  console_.locate(7, 16);
  console_.printLine(kNotice);
  console_.printLine("");
  console_.printLine("");
  console_.printLine("          Removes extraneous characters from last record in each");
  console_.printLine("          Individuals notepad.  Restores record to original format.");
  console_.printLine("");
  console_.printLine("          Press any key to continue.....");
  return 5;
}

int RepairFlow::line5() {
  answers_.passBanner(console_);
  trap_.armTrap(kHandlerLine);
  return 10;
}

int RepairFlow::line10() {
  diagnostics_.forgetNotesMiss();  // only the answer's own notes file counts
  console_.clearScreen();
  dataDirectory_ = answers_.takeDirectory(console_, kPrompt);
  return 20;
}

int RepairFlow::line20() {
  if (dataDirectory_.empty() || dataDirectory_.back() != '\\') dataDirectory_ += '\\';
  return 30;
}

// ---- Notes-file check and retry -------------------------------------------------------------

int RepairFlow::line30() {
  notesFileName_ = dataDirectory_ + "NOTES2.DAT";
  return 40;
}

int RepairFlow::line40() {
  files_.openForReading(notesFileName_, kNotesFile);
  return 50;
}

int RepairFlow::line50() {
  if (files_.fileLength(kNotesFile) <= 1) {
    diagnostics_.noteNotesMiss(shortNotesFileMiss(files_.hostName(kNotesFile)));
    return 70;
  }
  files_.closeFile({kNotesFile});
  if (mode_ == RunMode::kDryRun) {
    files_.openRecordFileReadOnly(notesFileName_, kNotesFile, NotesRecord::kLength);
  } else {
    files_.openRecordFile(notesFileName_, kNotesFile, NotesRecord::kLength,
                          /*createWhenMissing=*/false);
  }
  keepNotesFileToProgram();
  return 120;
}

// Kept until its close at the end of the run: no other program's writes mix with the repair's,
// nor change what the check reads. Another program that has it open refuses a repair before it
// writes; the check writes nothing, so it goes on and tells of a writer afterwards.
void RepairFlow::keepNotesFileToProgram() {
  const bool checkOnly = mode_ == RunMode::kDryRun;
  const Keeping keeping = checkOnly ? Keeping::kSharedWithReaders : Keeping::kWhole;
  const OpenElsewhere openElsewhere = checkOnly ? OpenElsewhere::kIsTold : OpenElsewhere::kFails;
  if (auto refused = files_.keepToThisProgram(kNotesFile, keeping, openElsewhere)) {
    diagnostics_.noteKeepingRefused(*refused);
  }
}

int RepairFlow::line70() {
  files_.closeFile({kNotesFile});
  console_.printLine("");
  console_.printText("NOTES2.DAT not found in ");
  console_.printLine(dataDirectory_);
  return 80;
}

int RepairFlow::line80() {
  console_.printLine("");
  console_.printLine("Press <R>enter or <Q>uit ");
  return 90;
}

int RepairFlow::line90() {
  lastKey_ = Console::toUpper(waitForKey(console_));
  return 100;
}

int RepairFlow::line100() {
  return lastKey_ == "R" ? 10 : 110;
}

int RepairFlow::line110() {
  if (lastKey_ == "Q") trap_.endProgram(ExitCode::kDone);
  return 90;
}

// ---- The repair pass ------------------------------------------------------------------------

int RepairFlow::line120() {
  NotesPass(console_, trap_, files_, system_, diagnostics_).run(dataDirectory_, mode_, userFiles_);
}

// ---- Trap handler ---------------------------------------------------------------------------

int RepairFlow::line400() {
  if (trap_.readFailureLine() == kNotesOpenLine ||
      trap_.readFailureNumber() == failure::kFileNotFound) {
    diagnostics_.dropCause();  // the not-found report tells the user what is wrong
    noteNotesMiss();
    return trap_.resumeAt(70);
  }
  trap_.endOfFlow();
}

// The screen says only "not found"; a run that ends at the retry prompt says why, after it.
void RepairFlow::noteNotesMiss() {
  if (failedOperation_ && !failedOperation_->hostName.empty()) {
    diagnostics_.noteNotesMiss(notesMissOf(trap_.readFailureNumber(), *failedOperation_));
  } else {
    diagnostics_.noteRefusedNotesName(notesFileName_, trap_.readFailureNumber());
  }
}

}  // namespace morvanel
