#pragma once

#include <cstdint>
#include <filesystem>

#include "notes_database.h"
#include "statistics.h"

namespace morvanel::bench {

struct Programs {
  std::filesystem::path program;    // morvanel
  std::filesystem::path reference;  // the reference repair loop
  std::filesystem::path trivial;    // a C++ program that only starts and ends
  int processor = -1;               // where every one of them runs (-1: anywhere)
};

// The times of the runs of one kind: from start to end, and the processor time they used.
struct Timing {
  Samples wall;
  Samples processor;
};

// What the runs on one database measured.
struct SizeFigures {
  DatabaseSummary database;
  int recordsChanged = 0;  // notes records whose bytes the repair changed
  Timing reference;
  Timing redirected;
  Timing terminal;
  Timing dryRun;        // redirected streams, --dry-run
  Timing keepingUndo;   // redirected streams, -z with a fresh undo file
  Timing savingBroken;  // redirected streams, -s with a fresh broken-notes file
  Timing afterRequest;  // redirected streams, another program asking for NOTES2.DAT meanwhile
  Samples askedAfter;   // the time from the start of such a run to the other program's open
  long redirectedPeakKiB = -1;
  long terminalPeakKiB = -1;
  long dryRunPeakKiB = -1;
  long keepingUndoPeakKiB = -1;
  long savingBrokenPeakKiB = -1;
};

// Generates the database of `individuals` in a directory of its own under `work`, then runs
// the reference loop, the program with redirected streams, the program on a terminal, its
// dry run, its repair keeping an undo file, its repair saving the broken chains and its repair
// while another program asks for NOTES2.DAT without waiting (from the repair's first write on)
// `runs` times each, in turns, each run on a fresh copy of NOTES2.DAT and each checked against
// the reference's result (the dry run: against the copy, unchanged; the undo file: complete);
// then once more each for the peak memory; then the repair once more with its standard error
// kept, which must name each individual sharing a chain as joining it. Every standard error but
// that one goes to /dev/null, the terminal run's too. Throws std::runtime_error on any run that
// fails or leaves other bytes than the reference.
SizeFigures measureDatabase(const Programs& programs, const std::filesystem::path& work,
                            int individuals, std::uint64_t seed, int runs);

// The program's peak resident memory when it ends at its first key wait (an empty input).
long bannerPeakKiB(const Programs& programs, const std::filesystem::path& work);

struct StartUpFigures {
  Samples program;  // start to the first key wait, ending there on an empty input
  Samples trivial;  // start to exit
};
StartUpFigures measureStartUp(const Programs& programs, const std::filesystem::path& work,
                              int runs);

}  // namespace morvanel::bench
