#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/recordfile/record_files.h"

namespace morvanel {

// Why the notes file of the directory answered last was not taken, for the line a run that ends
// at the retry prompt ends with: what the program looked at and why it went on to the not-found
// report.
struct NotesMiss {
  std::string path;                   // the host's name of what was looked at, in the host's bytes
  std::string reason;                 // the host's own words, or the program's where it gave none
  bool keptByAnotherProgram = false;  // told in the words for another program's lease instead
};

// The failure that sent the run to the not-found report, and the file operation it came from:
// the file the operation was on (NOTES2.DAT, or INDIV2.DAT at the pass's opening), or its
// directory when that is not there, with the host's words for its refusal.
NotesMiss notesMissOf(std::uint16_t failureNumber, const FailedFileOperation& operation);

// A notes file of 0 or 1 byte, which holds no notes record's link: the not-found report.
NotesMiss shortNotesFileMiss(std::string hostName);

// A name the program refused before it asked the host for anything (another drive's, a DOS name
// it cannot be): the program's own name of the file, as the host's text, and the failure's words.
NotesMiss refusedNameMiss(std::string hostText, std::uint16_t failureNumber);

// "morvanel: /home/ann/paf/NOTES2.DAT: Permission denied"; for a file another program keeps,
// what to do about it: "morvanel: PATH: another program has it open: close that program and run
// morvanel again". Without its newline.
std::string notesMissLine(const NotesMiss& miss);

}  // namespace morvanel
