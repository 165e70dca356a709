/*
 * Builds a database as two byte strings in memory, one of individual records and one of notes
 * records, and writes them out as files. An individual's last two bytes point into the notes by
 * index, and a notes record's first two link to the next, both low byte first. The remaining
 * functions extend such a database, move whole files to and from strings, and provide a scratch
 * directory.
 */
#include "support/paf_database.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace morvanel::testing {

PafDatabase::PafDatabase() : individuals_(kIndividualLength, 'R') {}

int PafDatabase::addIndividual(std::uint16_t notesPointer) {
  // Taken before the append: the constructor's record makes the size 92, so the first individual
  // added gets RIN 1.
  const int rin = static_cast<int>(individuals_.size() / kIndividualLength);
  std::string record(kIndividualLength - 2, static_cast<char>('A' + rin % 26));
  record += static_cast<char>(notesPointer & 0xff);
  record += static_cast<char>(notesPointer >> 8);
  individuals_ += record;
  return rin;
}

void PafDatabase::setNotes(int recordNumber, std::uint16_t nextLink, std::string_view text,
                           char padding) {
  const std::size_t offset = (recordNumber - 1) * kNotesLength;
  // Grows only, since an unconditional resize would cut off later records when an earlier one is
  // set.
  if (notes_.size() < offset + kNotesLength) notes_.resize(offset + kNotesLength, 'z');
  std::string record;
  record += static_cast<char>(nextLink & 0xff);
  record += static_cast<char>(nextLink >> 8);
  record += std::string(text.substr(0, kTextLength));
  // Text over 254 bytes was cut above, so this only ever pads, and the replacement keeps later
  // records in place.
  record.resize(kNotesLength, padding);
  notes_.replace(offset, kNotesLength, record);
}

void PafDatabase::writeTo(const std::filesystem::path& directory) const {
  writeFile(directory / "INDIV2.DAT", individuals_);
  writeFile(directory / "NOTES2.DAT", notes_);
}

PafDatabase withALastChainLinkingTo(PafDatabase database, std::uint16_t link,
                                    std::string_view text) {
  // With three records (768 bytes) the index is 3 and the new record is number 4. The notes must
  // not be empty, as index 0 means no notes.
  const auto index =
      static_cast<std::uint16_t>(database.notes().size() / PafDatabase::kNotesLength);
  database.addIndividual(index);
  database.setNotes(index + 1, link, text);
  return database;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string noteTextOf(const std::string& notesFile, int recordNumber) {
  return notesFile.substr((recordNumber - 1) * PafDatabase::kNotesLength + 2,
                          PafDatabase::kTextLength);
}

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::filesystem::temp_directory_path() /
            ("morvanel-test-" + std::to_string(random()) + std::to_string(attempt));
    // False means the name already exists, so another is drawn.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace morvanel::testing
