/*
 * Divides record buffers into fields and finds where a note's text and its padding of NULs begin
 * and end. The functions on text keep no state.
 */
#include "paf/record_layouts.h"

namespace morvanel {

void IndividualRecord::bind(RecordFiles& files, int fileNumber) {
  // The widths add up to kLength: 90 + 1 + 1 = 92.
  files.bindFields(fileNumber, {{kDataWidth, &data}, {1, &pointerLow}, {1, &pointerHigh}});
}

void NotesRecord::bindWhole(RecordFiles& files, int fileNumber) {
  files.bindFields(fileNumber, {{kLength, &noteText}});
}

void NotesRecord::bind(RecordFiles& files, int fileNumber) {
  files.bindFields(fileNumber, {{1, &linkLow}, {1, &linkHigh}, {kTextLength, &noteText}});
}

int terminatorPosition(std::string_view text) {
  const auto position = text.find(NotesRecord::kTerminator);
  // Adding 1 keeps 0 free for "none": a terminator at index 2 gives 3.
  return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}

int trailingNulCount(std::string_view text) {
  const auto last = text.find_last_not_of('\0');
  // A text of NULs alone counts whole.
  return static_cast<int>(last == std::string_view::npos ? text.size() : text.size() - last - 1);
}

int leadingNulCount(std::string_view text) {
  const auto first = text.find_first_not_of('\0');
  return static_cast<int>(first == std::string_view::npos ? text.size() : first);
}

std::string_view bytesAfterNoteEnd(std::string_view text, int noteEnd) {
  const auto from = static_cast<std::size_t>(noteEnd);
  const std::size_t last = text.find_last_not_of('\0');
  // With noteEnd 5 and the last non-NUL at 6, two bytes remain; a last one before 5 belongs to the
  // note.
  if (last == std::string_view::npos || last < from) return {};
  return text.substr(from, last + 1 - from);
}

}  // namespace morvanel
