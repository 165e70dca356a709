#pragma once

// A database with one broken chain, and what the broken-notes file holds for it.
#include <string>

#include "support/paf_database.h"

namespace morvanel::testing {

// A loop back into the middle of the chain (records 3, 4, 5, then 4 again), its last record
// ending in NUL bytes, and a note that ends well after it; the text of a note PAF deleted in
// record 2, which no chain reaches.
inline PafDatabase loopIntoTheMiddle() {
  using namespace std::string_literals;
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.setNotes(2, 0, "A note PAF deleted.", '\0');
  database.addIndividual(2);
  database.setNotes(3, 3, "one", 'a');
  database.setNotes(4, 4, "two", 'b');
  database.setNotes(5, 3, "three\r\n\0\0"s, '-');
  database.setNotes(6, 0, "Kept.\0\0\0stray"s);
  database.addIndividual(5);
  return database;
}

// The file as the pass leaves it before its end: the chains' entries.
inline std::string loopIntoTheMiddleEntries(const std::string& notesPath) {
  return "Broken notes chains in " + notesPath +
         "\n\n"
         "RIN 1: notes chain left as it is: it loops back to notes record 4\n"
         "notes records read: 3, 4, 5\n"
         "one" +
         std::string(251, 'a') + "two" + std::string(251, 'b') + "three\n" + "\\x00\\x00" +
         std::string(245, '-') + "\n\n";
}

}  // namespace morvanel::testing
