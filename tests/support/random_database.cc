#include "support/random_database.h"

#include <algorithm>

namespace morvanel::testing {

PafDatabase RandomDatabase::make() {
  PafDatabase database;
  const int records = pick(1, 24);
  for (int record = 1; record <= records; ++record)
    database.setNotes(record, link(records), text());
  splitTerminators(database, records);
  if (chance(20)) database.notes().resize(database.notes().size() - pick(1, 255));

  const int individuals = pick(0, 24);
  for (int i = 0; i < individuals; ++i) {
    // A few pointers, drawn again and again, make shared chains.
    database.addIndividual(chance(60) ? link(records) : static_cast<std::uint16_t>(pick(1, 3)));
  }
  if (chance(20)) database.individuals().append(pick(1, 91), 'p');
  return database;
}

// A notes index: 0 (no notes, or the end of a chain), mostly one within the file (so that
// chains meet and loop), sometimes past its end, seldom negative.
std::uint16_t RandomDatabase::link(int records) {
  const int kind = pick(1, 100);
  if (kind <= 25) return 0;
  if (kind <= 27) return static_cast<std::uint16_t>(0x8000 + pick(0, 0x7fff));
  if (kind <= 35) return static_cast<std::uint16_t>(records + pick(0, 3));
  return static_cast<std::uint16_t>(pick(1, std::max(records - 1, 1)));
}

// 254 text bytes: printable runs between runs of NULs, mostly of one or two, sometimes of a
// terminator's three or more.
std::string RandomDatabase::text() {
  std::string text;
  while (text.size() < PafDatabase::kTextLength) {
    const int kind = pick(0, 11);
    if (kind < 8) {
      text.append(pick(1, 80), static_cast<char>(pick(1, 255)));
    } else if (kind < 11) {
      text.append(pick(1, 2), '\0');
    } else {
      text.append(pick(3, 6), '\0');
    }
  }
  text.resize(PafDatabase::kTextLength);
  return text;
}

// Makes some records end in one or two NULs and the record they link to begin with NULs, so
// that a terminator stands split across the two, completed or not.
void RandomDatabase::splitTerminators(PafDatabase& database, int records) {
  std::string& notes = database.notes();
  for (int record = 1; record <= records; ++record) {
    if (!chance(25)) continue;
    const std::size_t offset = (record - 1) * PafDatabase::kNotesLength;
    const int trailing = pick(1, 2);
    std::fill_n(notes.begin() + offset + PafDatabase::kNotesLength - trailing, trailing, '\0');
    const int next = static_cast<std::uint8_t>(notes[offset]) |
                     static_cast<std::uint8_t>(notes[offset + 1]) << 8;
    if (next == 0 || next >= records) continue;
    const std::size_t nextText = next * PafDatabase::kNotesLength + 2;
    const int leading = pick(1, 2);
    std::fill_n(notes.begin() + nextText, leading, '\0');
    notes[nextText + leading] = 'k';  // the leading run is exactly as long as drawn
  }
}

}  // namespace morvanel::testing
