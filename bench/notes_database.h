#pragma once

#include <cstdint>
#include <filesystem>

namespace morvanel::bench {

// What a generated database holds, for the report.
struct DatabaseSummary {
  int individuals = 0;
  int withNotes = 0;
  int chains = 0;              // chains of their own; the rest of the noted individuals share
  int sharingIndividuals = 0;  // individuals whose pointer leads to another one's chain
  int notesRecords = 0;        // records in NOTES2.DAT, record 1 included
  int splitTerminators = 0;    // chains whose terminator straddles their last two records
  int damagedChains = 0;       // chains without a terminator: looping, or ending at a link of 0
};

// Writes INDIV2.DAT and NOTES2.DAT into `directory`, the same bytes for the same arguments:
// `individuals` individuals (RINs 1 up; record 1 is there but never read), 15 % of them with
// notes, each chain 1 to 4 records long within the 32,767 notes records that a pointer can
// reach (index 0 means no notes). Once those are used up, further individuals share existing
// chains. Every terminator is followed by stray bytes up to the end of its record.
DatabaseSummary writeNotesDatabase(const std::filesystem::path& directory, int individuals,
                                   std::uint64_t seed);

}  // namespace morvanel::bench
