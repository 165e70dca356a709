/*
 * Works out on in-memory bytes which notes records a repair clears and what text is lost with
 * each. expectedRepair hands each individual's nonzero pointer to walk, which follows the links
 * through one shared copy of the notes and edits it in place. Later walks read what earlier ones
 * cleared, so the loop's order is part of the result.
 */
#include "support/repair_model.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace morvanel::testing {
namespace {

constexpr std::size_t kIndividualLength = 92;
constexpr std::size_t kNotesLength = 256;
constexpr std::size_t kTextLength = 254;

// The unsigned char casts keep a low byte of 0x80 or more from spreading its sign over the high
// byte: 0x90, 0x01 gives 400, and 0xFF, 0xFF gives -1.
int signed16(char low, char high) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<unsigned char>(high) << 8 | static_cast<unsigned char>(low)));
}

std::size_t leadingNuls(const std::string& text) {
  const std::size_t first = text.find_first_not_of('\0');
  return first == std::string::npos ? text.size() : first;
}

std::size_t trailingNuls(const std::string& text) {
  const std::size_t last = text.find_last_not_of('\0');
  return last == std::string::npos ? text.size() : text.size() - 1 - last;
}

enum class Walk { kWritten, kUnwritten, kBadRecordNumber };

// What the write removes from the text, the note ending before `noteEnd`.
std::string removedFrom(const std::string& text, std::size_t noteEnd) {
  const std::size_t last = text.find_last_not_of('\0');
  if (last == std::string::npos || last < noteEnd) return "";
  return text.substr(noteEnd, last + 1 - noteEnd);
}

// The walk from the index; for a write, `removed` and `recordNumber` say what it removes where.
Walk walk(std::string& notes, int index, std::string& removed, int& recordNumber) {
  std::set<int> visited;
  std::size_t previousTrailing = 0;
  for (;;) {
    // Tested before the cast to size_t, where a negative index would become a huge offset.
    if (index + 1 < 1) return Walk::kBadRecordNumber;
    const std::size_t offset = static_cast<std::size_t>(index) * kNotesLength;
    if (offset + kNotesLength > notes.size()) return Walk::kUnwritten;
    if (!visited.insert(index).second) return Walk::kUnwritten;
    const std::string text = notes.substr(offset + 2, kTextLength);
    std::size_t clearFrom = std::string::npos;
    // After two trailing NULs one leading NUL completes the terminator, after one it takes two.
    // The whole text is then cleared, but removed starts past all its leading NULs.
    if (previousTrailing > 0 && leadingNuls(text) >= 3 - previousTrailing) {
      clearFrom = 0;
      removed = removedFrom(text, leadingNuls(text));
    } else {
      clearFrom = text.find(std::string(3, '\0'));
      // With "Hello", three NULs and "stray", clearFrom is 5 and removed is "stray", taken from 8
      // on.
      if (clearFrom != std::string::npos) removed = removedFrom(text, clearFrom + 3);
    }
    if (clearFrom != std::string::npos) {
      recordNumber = index + 1;
      std::fill(notes.begin() + offset + 2 + clearFrom, notes.begin() + offset + kNotesLength,
                '\0');
      return Walk::kWritten;
    }
    index = signed16(notes[offset], notes[offset + 1]);
    if (index == 0) return Walk::kUnwritten;
    previousTrailing = std::min<std::size_t>(trailingNuls(text), 2);
  }
}

}  // namespace

ExpectedRepair expectedRepair(const std::string& individuals, std::string notes) {
  ExpectedRepair expected;
  const std::size_t count = individuals.size() / kIndividualLength;
  for (std::size_t record = 2; record <= count; ++record) {
    const std::size_t offset = (record - 1) * kIndividualLength;
    const int pointer = signed16(individuals[offset + 90], individuals[offset + 91]);
    if (pointer == 0) continue;
    std::string removed;
    int recordNumber = 0;
    const Walk result = walk(notes, pointer, removed, recordNumber);
    if (result == Walk::kBadRecordNumber) {
      expected.endsInFailure = true;
      break;
    }
    const int rin = static_cast<int>(record - 1);
    // A clean note counts as written too: its RIN is listed, but with removed empty it adds no
    // removal.
    if (result == Walk::kWritten) expected.rins.push_back(rin);
    if (!removed.empty()) expected.removals.push_back({recordNumber, rin, removed});
  }
  expected.notes = std::move(notes);
  return expected;
}

}  // namespace morvanel::testing
