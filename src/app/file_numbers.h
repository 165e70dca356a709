#pragma once

namespace morvanel {

// The file numbers under which the program opens the two data files of the database, for every
// part of it that names one: the flow, the pass and the lines that tell of a failure.
inline constexpr int kNotesFile = 1;        // NOTES2.DAT
inline constexpr int kIndividualsFile = 2;  // INDIV2.DAT

}  // namespace morvanel
