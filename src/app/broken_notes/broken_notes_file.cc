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

void BrokenNotesFile::beginChain(std::string_view chainWords,
                                 const std::vector<std::int32_t>& recordsRead) {
  std::string lines = std::string(chainWords) + "\nnotes records read: ";
  if (recordsRead.empty()) lines += "none";
  for (std::size_t i = 0; i < recordsRead.size(); ++i) {
    if (i > 0) lines += ", ";
    lines += std::to_string(recordsRead[i]);
  }
  write(lines + "\n");
}

void BrokenNotesFile::addChainText(std::string_view text) {
  piece_.clear();
  text_.add(text, piece_);
  write(piece_);
}

void BrokenNotesFile::endChain() {
  piece_.clear();
  text_.end(piece_);
  write(piece_ + "\n");
  ++chains_;
}

void BrokenNotesFile::complete() {
  if (chains_ == 0) write("No notes chain is broken.\n");
  file_.complete();
}

std::optional<std::string> BrokenNotesFile::settle() {
  return file_.settle("the chains named before the end may not all be in it");
}

}  // namespace morvanel
