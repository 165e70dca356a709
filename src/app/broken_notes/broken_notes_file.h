#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/broken_notes/chain_text.h"
#include "app/user_files/created_file.h"
#include "app/user_files/pass_text_file.h"
#include "app/user_files/shown_bytes.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// The broken-notes file of -s FILE (doc/broken-notes-file.md): the readable text of every notes
// chain the pass leaves as it is, and of the notes records no chain reaches, for the user to
// type again in PAF. UTF-8 text with LF line ends, written as the pass goes through one buffer:
// nothing of a chain is held in memory. The file is created before the run; its first line once
// the pass begins; one entry per broken chain, in the order the standard error names them; at
// the pass's good end, before the run says it is done, a line when no chain was broken, the
// section of the text no chain reaches when there is some, and the file flushed to the device
// with its directory. After the run, it is settled as every file the pass writes for the user is
// (user_files/pass_text_file.h).
class BrokenNotesFile {
 public:
  struct Creation {
    std::unique_ptr<BrokenNotesFile> file;
    std::string refusal;  // the host's reason when the file could not be created
  };
  static Creation create(HostFiles& host, const std::string& hostName, AppendCp437Text appendText,
                         std::size_t bufferBytes = CreatedFile::kBufferBytes);

  const std::string& hostName() const { return file_.hostName(); }

  // By the pass, in this order. The first line, naming the notes file by its full path.
  void begin(std::string_view notesPath);
  // One broken chain: its line as the standard error has it without the program's prefix, the
  // notes records its walk read (in chain order, each once), then their texts in that order.
  void beginChain(std::string_view chainWords, const std::vector<std::int32_t>& recordsRead);
  void addChainText(std::string_view text);
  void endChain();
  // At the pass's good end, when some notes record that no chain read holds text: the section's
  // heading, after the line that tells that no chain was broken when none was; then each group
  // of such records, their numbers and then their texts (addChainText) in that order.
  void beginUnreachedText();
  void beginUnreachedGroup(const std::vector<std::int32_t>& records);
  void endUnreachedGroup();
  // The pass ended well: the line that tells that no chain was broken when none was and it is
  // not written yet, then all on the device.
  void complete();

  // After the run, whichever way it ended: removes a file the pass never began; flushes what a
  // pass that did not complete left in it, unless the file itself failed. Nothing, or the line
  // for the standard error (without its newline) that says what could not be done.
  std::optional<std::string> settle();

  // What the last Failure the file raised was about, once.
  std::optional<std::string> takeFailure() { return file_.takeFailure(); }

 private:
  BrokenNotesFile(std::unique_ptr<CreatedFile> file, AppendCp437Text appendText)
      : file_(std::move(file)), text_(appendText) {}

  // Hands the bytes to the file.
  void write(std::string_view bytes) { file_.write(bytes); }
  // The end of the chains' entries: "No notes chain is broken." when there were none; once.
  void endChains();
  // The end of a text begun with addChainText, and the empty line after it.
  void endText();

  PassTextFile file_;
  ChainText text_;
  std::string piece_;  // what is being added, on its way to the file
  int chains_ = 0;
  bool chainsEnded_ = false;
};

}  // namespace morvanel
