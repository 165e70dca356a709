/*
 * Turns the pass's record changes into lines of text and hands them to file_, which does the
 * writing, failure reports and settling.
 */
#include "app/list_file/list_file.h"

namespace morvanel {

ListFile::Creation ListFile::create(HostFiles& host, const std::string& hostName,
                                    AppendCp437Text appendText, std::size_t bufferBytes) {
  CreatedFile::Creation created = CreatedFile::create(host, hostName, "the list file", bufferBytes);
  if (!created.file) return {nullptr, std::move(created.refusal)};
  // The constructor is private, so std::make_unique could not call it.
  return {std::unique_ptr<ListFile>(new ListFile(std::move(created.file), appendText)), {}};
}

void ListFile::begin(std::string_view notesPath, ListedWrites writes) {
  const bool made = writes == ListedWrites::kMade;
  // addWrite reads this word for each line, so begin has to come first; until then it is empty.
  // The view points at a string literal, which outlives the call.
  removing_ = made ? "removed" : "would remove";
  const std::string_view changed = made ? "changed" : "a repair would change";
  file_.begin("Notes records " + std::string(changed) + " in " + shownHostPath(notesPath) + "\n\n");
}

void ListFile::addWrite(std::int32_t recordNumber, std::int32_t rin, std::string_view removed) {
  file_.write("notes record " + std::to_string(recordNumber) + ", RIN " + std::to_string(rin) +
              ": " + std::string(removing_) + " " + quotedBytes(removed, appendText_) + "\n");
}

std::optional<std::string> ListFile::settle() {
  return file_.settle("the writes listed before the end may not all be in it");
}

}  // namespace morvanel
