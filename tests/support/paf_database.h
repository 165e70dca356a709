#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvanel::testing {

// Builds the two data files of a database byte for byte, for tests that run the repair on it.
// Individual records are numbered from 1 (record 1, RIN 0, is never read by the pass); notes
// records are numbered from 1 and addressed by index (record number - 1).
class PafDatabase {
 public:
  static constexpr std::size_t kIndividualLength = 92;
  static constexpr std::size_t kNotesLength = 256;
  static constexpr std::size_t kTextLength = 254;

  PafDatabase();  // starts with individual record 1

  // Appends an individual whose notes chain starts at the given notes index (0: no notes);
  // returns its RIN.
  int addIndividual(std::uint16_t notesPointer);
  // Sets notes record `recordNumber` (from 1): its next link and its text, the text padded to
  // 254 bytes with `padding`. The file grows as needed, with records of 'z'.
  void setNotes(int recordNumber, std::uint16_t nextLink, std::string_view text,
                char padding = 'x');

  std::string& individuals() { return individuals_; }
  std::string& notes() { return notes_; }
  const std::string& individuals() const { return individuals_; }
  const std::string& notes() const { return notes_; }

  void writeTo(const std::filesystem::path& directory) const;

 private:
  std::string individuals_;
  std::string notes_;
};

// The database with one more individual, the last, whose notes are one more record, the last,
// holding `text` and linking to `link`: with a link that cannot exist, the pass ends there in
// failure, after every other chain.
PafDatabase withALastChainLinkingTo(PafDatabase database, std::uint16_t link,
                                    std::string_view text);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The text bytes (positions 1 to 254) of a notes record in a file's contents.
std::string noteTextOf(const std::string& notesFile, int recordNumber);

// A directory of its own under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace morvanel::testing
