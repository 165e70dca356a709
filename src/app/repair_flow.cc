#include "app/repair_flow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvanel {
namespace {

constexpr std::string_view kNotice = "Made freely for all who keep family records";
constexpr std::string_view kPrompt = "Enter Drive:\\path of your PAF Data Files: ";
constexpr int kHandlerLine = 400;

// Reals given where an integer is needed are rounded to the nearest, ties to even.
std::int32_t toInteger(float value) {
  return static_cast<std::int32_t>(std::nearbyint(value));
}

}  // namespace

// Every numbered step of the program, in the order of its text. A failure's line is the line
// of the step that was running when it was raised.
const RepairFlow::Step RepairFlow::kSteps[] = {
    {0, &RepairFlow::banner},     // the banner has no line of its own
    {5, &RepairFlow::line5},      // key wait; arming of the trap
    {10, &RepairFlow::line10},    // clear the screen, prompt, read the directory
    {20, &RepairFlow::line20},    // the directory ends in a backslash
    {30, &RepairFlow::line30},    // the notes file's name
    {40, &RepairFlow::line40},    // open the notes file for reading
    {50, &RepairFlow::line50},    // length test; reopen for records
    {70, &RepairFlow::line70},    // free file 1; not-found message
    {80, &RepairFlow::line80},    // retry prompt
    {90, &RepairFlow::line90},    // wait for a key, upper-cased
    {100, &RepairFlow::line100},  // "R": ask again
    {110, &RepairFlow::line110},  // "Q": end
    {120, &RepairFlow::line120},  // open the individuals file; divide both buffers
    {130, &RepairFlow::line130},  // count the individuals; progress screen
    {140, &RepairFlow::line140},  // loop limit; first individual
    {150, &RepairFlow::line150},  // end the text field's binding
    {160, &RepairFlow::line160},  // divide the notes buffer anew
    {170, &RepairFlow::line170},  // read the individual; skip one without notes
    {174, &RepairFlow::line174},  // read the chain's next notes record
    {180, &RepairFlow::line180},  // copy the text
    {182, &RepairFlow::line182},  // search for the terminator
    {200, &RepairFlow::line200},  // no terminator: follow the chain
    {202, &RepairFlow::line202},  // keep the text before the terminator
    {204, &RepairFlow::line204},  // NUL from the terminator on
    {210, &RepairFlow::line210},  // on to the write
    {220, &RepairFlow::line220},  // take the next link
    {230, &RepairFlow::line230},  // back to the read
    {270, &RepairFlow::line270},  // the repaired text into the record
    {280, &RepairFlow::line280},  // write the record back; show the RIN
    {290, &RepairFlow::line290},  // loop test; completion message
    {300, &RepairFlow::line300},  // close both files; end
    {400, &RepairFlow::line400},  // trap handler
};

RepairFlow::RepairFlow(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system)
    : console_(console), trap_(trap), files_(files), system_(system) {}

void RepairFlow::run() {
  int line = 0;
  for (;;) {
    try {
      system_.checkStopRequest();
      trap_.enterStep(line);
      line = runStep(line);
    } catch (const Failure& failure) {
      line = trap_.takeFailure(failure);
    } catch (const ConsoleEnd& end) {
      trap_.carryOut(end);
    } catch (const std::bad_alloc&) {
      line = trap_.takeFailure(Failure{failure::kOutOfMemory});
    }
  }
}

int RepairFlow::runStep(int line) {
  // The steps by line number: the pass takes several steps per individual, so finding a step
  // costs one look-up, not a search of the table.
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

std::string RepairFlow::waitForKey() {
  for (;;) {
    std::string key = console_.pollKey();
    if (!key.empty()) return key;
    console_.waitForInput();
  }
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
  waitForKey();
  trap_.armTrap(kHandlerLine);
  return 10;
}

int RepairFlow::line10() {
  console_.clearScreen();
  dataDirectory_ = console_.readLine(kPrompt);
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
  if (files_.fileLength(kNotesFile) <= 1) return 70;
  files_.closeFile({kNotesFile});
  files_.openRecordFile(notesFileName_, kNotesFile, NotesRecord::kLength,
                        /*createWhenMissing=*/false);
  return 120;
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
  lastKey_ = Console::toUpper(waitForKey());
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
  notes_.bindWhole(files_, kNotesFile);
  // Opened without being created: a missing individuals file is reported as not found, and
  // nothing is left behind in the user's directory.
  files_.openRecordFile(dataDirectory_ + "INDIV2.DAT", kIndividualsFile, IndividualRecord::kLength,
                        /*createWhenMissing=*/false);
  individual_.bind(files_, kIndividualsFile);
  return 130;
}

int RepairFlow::line130() {
  const std::int32_t length = files_.fileLength(kIndividualsFile);
  individualCount_ = static_cast<float>(static_cast<double>(length) / IndividualRecord::kLength);
  // The single-precision quotient can round up onto a partial record at the end of a large
  // file; a partial record is never read.
  loopLimit_ = std::min<double>(individualCount_, length / IndividualRecord::kLength);
  console_.clearScreen();
  console_.locate(4, 32);
  console_.printLine("**** STANDBY ****");
  console_.locate(6, 26);
  console_.printLine("Checking Notes for RIN#  ");
  return 140;
}

int RepairFlow::line140() {
  recordNumber_ = 2;
  return 290;
}

int RepairFlow::line150() {
  notes_.noteText = "";
  return 160;
}

int RepairFlow::line160() {
  notes_.bind(files_, kNotesFile);
  return 170;
}

int RepairFlow::line170() {
  files_.getRecord(kIndividualsFile, static_cast<std::int32_t>(recordNumber_));
  notesIndex_ = individual_.notesPointer();
  if (notesIndex_ == 0) return nextIndividual();
  previousTrailingNuls_ = 0;
  return 174;
}

// The walk reads each record of the chain once. It stops, leaving the chain as it is, at a
// record that lies past the end of the notes file (writing it would lengthen the file), at a
// record it has already read for this individual (the chain loops), and after a record without
// a terminator whose next link is 0 (0 is never a chain's next record).
int RepairFlow::line174() {
  const std::int32_t record = toInteger(notesIndex_ + 1);
  const std::size_t bytesRead = files_.getRecord(kNotesFile, record);
  if (bytesRead < static_cast<std::size_t>(NotesRecord::kLength)) return endWalk();
  if (visited_.test(record - 1)) return endWalk();
  visited_.set(record - 1);
  visitedList_.push_back(record - 1);
  if (beginsSplitTerminator()) {
    // The terminator began at the end of the previous record: this record's text holds no
    // note at all and becomes NUL throughout.
    workText_.assign(NotesRecord::kLength, '\0');
    return 270;
  }
  return 180;
}

bool RepairFlow::beginsSplitTerminator() const {
  if (previousTrailingNuls_ == 0) return false;
  const int needed = static_cast<int>(NotesRecord::kTerminator.size()) - previousTrailingNuls_;
  return leadingNulCount(notes_.noteText.view()) >= needed;
}

int RepairFlow::line180() {
  workText_.assign(notes_.noteText.view());
  return 182;
}

int RepairFlow::line182() {
  terminatorPosition_ = static_cast<float>(terminatorPosition(workText_));
  return 200;
}

int RepairFlow::line200() {
  return terminatorPosition_ > 0 ? 202 : 220;
}

int RepairFlow::line202() {
  workText_.resize(toInteger(terminatorPosition_ - 1));
  return 204;
}

int RepairFlow::line204() {
  workText_.append(toInteger(257 - terminatorPosition_), '\0');
  return 210;
}

int RepairFlow::line210() {
  return 270;
}

int RepairFlow::line220() {
  notesIndex_ = notes_.nextLink();
  if (notesIndex_ == 0) return endWalk();
  previousTrailingNuls_ = std::min(trailingNulCount(notes_.noteText.view()), 2);
  return 230;
}

int RepairFlow::line230() {
  return 174;
}

int RepairFlow::line270() {
  RecordFiles::setFieldLeft(notes_.noteText, workText_);
  return 280;
}

int RepairFlow::line280() {
  files_.putRecord(kNotesFile, toInteger(notesIndex_ + 1));
  console_.locate(6, 50);
  console_.printNumberLine(static_cast<float>(recordNumber_ - 1));
  return endWalk();
}

int RepairFlow::endWalk() {
  for (std::int32_t index : visitedList_)
    visited_.reset(index);
  visitedList_.clear();
  return nextIndividual();
}

int RepairFlow::nextIndividual() {
  ++recordNumber_;
  return 290;
}

int RepairFlow::line290() {
  if (static_cast<double>(recordNumber_) <= loopLimit_) return 150;
  console_.locate(8, 32);
  console_.printLine("**** ALL DONE ****");
  return 300;
}

int RepairFlow::line300() {
  files_.closeFile({kIndividualsFile});
  files_.closeFile({kNotesFile});
  trap_.endProgram(ExitCode::kDone);
}

// ---- Trap handler ---------------------------------------------------------------------------

int RepairFlow::line400() {
  if (trap_.readFailureLine() == 40 || trap_.readFailureNumber() == failure::kFileNotFound) {
    return trap_.resumeAt(70);
  }
  trap_.endOfFlow();
}

}  // namespace morvanel
