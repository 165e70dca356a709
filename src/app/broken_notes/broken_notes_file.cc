/*
 * Formats the entries of the broken-notes text and passes them to file_. Chain texts and unreached
 * texts share text_ and piece_, so each text must be ended by endChain or endUnreachedGroup before
 * the next begins. chains_ and chainsEnded_ decide whether the line about no broken chain is
 * written, and keep it to once.
 */
#include "app/broken_notes/broken_notes_file.h"

namespace morvanel {

BrokenNotesFile::Creation BrokenNotesFile::create(HostFiles& host, const std::string& hostName,
                                                  AppendCp437Text appendText,
                                                  std::size_t bufferBytes) {
  CreatedFile::Creation created =
      CreatedFile::create(host, hostName, "the broken-notes file", bufferBytes);
  if (!created.file) return {nullptr, std::move(created.refusal)};
  return {
      std::unique_ptr<BrokenNotesFile>(new BrokenNotesFile(std::move(created.file), appendText)),
      {}};
}

void BrokenNotesFile::begin(std::string_view notesPath) {
  file_.begin("Broken notes chains in " + shownHostPath(notesPath) + "\n\n");
}

namespace {

// "notes records read: 3, 4, 5", or "... none", and its newline.
std::string recordsReadLine(const std::vector<std::int32_t>& records) {
  std::string line = "notes records read: ";
  if (records.empty()) line += "none";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) line += ", ";
    line += std::to_string(records[i]);
  }
  return line + "\n";
}

}  // namespace

void BrokenNotesFile::beginChain(std::string_view chainWords,
                                 const std::vector<std::int32_t>& recordsRead) {
  write(std::string(chainWords) + "\n" + recordsReadLine(recordsRead));
}

void BrokenNotesFile::addChainText(std::string_view text) {
  // add appends to piece_, so a piece left in it would be written twice.
  piece_.clear();
  text_.add(text, piece_);
  write(piece_);
}

void BrokenNotesFile::endChain() {
  endText();
  // Any nonzero count here keeps endChains from writing that no chain is broken.
  ++chains_;
}

void BrokenNotesFile::beginUnreachedText() {
  endChains();
  // An entry ends in an empty line; the line of none gets one too, before the section.
  write(chains_ == 0 ? "\nText in notes records no chain reaches\n\n"
                     : "Text in notes records no chain reaches\n\n");
}

void BrokenNotesFile::beginUnreachedGroup(const std::vector<std::int32_t>& records) {
  write(recordsReadLine(records));
}

void BrokenNotesFile::endUnreachedGroup() {
  endText();
}

void BrokenNotesFile::complete() {
  // Does nothing after beginUnreachedText, which has set chainsEnded_; without that section, the
  // line for no broken chain is written here.
  endChains();
  file_.complete();
}

void BrokenNotesFile::endChains() {
  if (chainsEnded_) return;
  chainsEnded_ = true;
  if (chains_ == 0) write("No notes chain is broken.\n");
}

void BrokenNotesFile::endText() {
  piece_.clear();
  text_.end(piece_);
  // A text ending in "AB" gets its line break through piece_ and its empty line from this "\n"; a
  // text that showed nothing gets this "\n" alone.
  write(piece_ + "\n");
}

std::optional<std::string> BrokenNotesFile::settle() {
  return file_.settle("the chains named before the end may not all be in it");
}

}  // namespace morvanel
