// The whole program on any pair of data files: the files are written to a scratch directory and
// the program is run in-process with the redirected input "x<directory>\rq". The run must end
// with the end its input leads to; INDIV2.DAT must be unchanged and NOTES2.DAT keep its length;
// every byte that changed must be a text byte, now NUL, at or after a terminator of its record
// (anywhere in a record whose text began a split terminator's end); the notes must come out as
// the repair rules make them; nothing may be created; and a second run must change nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "invariant.h"
#include "platform/posix_host_files.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/paf_database.h"
#include "support/repair_model.h"

namespace morvanel::fuzzing {
namespace {

namespace fs = std::filesystem;
using testing::ExpectedRepair;
using testing::FakeHostSystem;
using testing::FakeTerminal;
using testing::ScratchDirectory;

void clear(const ScratchDirectory& scratch) {
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    fs::remove_all(entry.path());
}

std::size_t entryCount(const ScratchDirectory& scratch) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(scratch.path()), {}));
}

std::optional<std::string> readFile(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  return testing::readFile(path);
}

// The input: a byte of flags (1: no INDIV2.DAT, 2: no NOTES2.DAT, 4: the standard output
// redirected), two bytes giving the length of INDIV2.DAT (little-endian), its bytes, then the
// bytes of NOTES2.DAT.
struct Case {
  std::optional<std::string> individuals;
  std::optional<std::string> notes;
  bool onScreen = true;
};

Case caseOf(const std::uint8_t* data, std::size_t size) {
  Case c;
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  std::size_t individualsLength = size > 2 ? data[1] | data[2] << 8 : 0;
  const std::size_t start = std::min<std::size_t>(size, 3);
  individualsLength = std::min(individualsLength, size - start);
  const auto bytes = reinterpret_cast<const char*>(data);
  if (!(flags & 1)) c.individuals = std::string(bytes + start, individualsLength);
  if (!(flags & 2))
    c.notes = std::string(bytes + start + individualsLength, size - start - individualsLength);
  c.onScreen = !(flags & 4);
  return c;
}

struct Run {
  ExitCode code;
  std::string screenText;  // the 25 rows, one after another
};

Run runOnce(const ScratchDirectory& scratch, bool onScreen) {
  FakeTerminal terminal(/*inputIsConsole=*/false, onScreen);
  terminal.feedInput("x" + scratch.path().string() + "\rq");
  FakeHostSystem system;
  PosixHostFiles files;
  const ExitCode code = runProgram(terminal, system, files);
  std::string screenText;
  for (int row = 1; row <= Screen::kRows; ++row)
    screenText += terminal.row(row);
  return {code, screenText};
}

std::string rowOf(const std::string& screenText, int row) {
  return screenText.substr((row - 1) * Screen::kColumns, Screen::kColumns);
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The property that holds whatever the rules: a changed byte is a text byte now NUL, at or
// after the first terminator of its record as it was, or in a record whose text began with NUL.
void checkOnlyNoteEndsCleared(const std::string& before, const std::string& after) {
  check(after.size() == before.size(), "NOTES2.DAT changed its length");
  for (std::size_t offset = 0; offset < after.size(); ++offset) {
    if (after[offset] == before[offset]) continue;
    check(offset % 256 >= 2, "a next-link byte changed");
    check(after[offset] == '\0', "a changed byte is not NUL");
    const std::size_t record = offset / 256 * 256;
    const std::string text = before.substr(record + 2, 254);
    const std::size_t terminator = text.find(std::string(3, '\0'));
    const bool afterTerminator =
        terminator != std::string::npos && offset - record - 2 >= terminator;
    check(afterTerminator || text[0] == '\0', "a byte before the note's end changed");
  }
}

void checkScreen(const Run& run, const ExpectedRepair& expected) {
  if (expected.endsInFailure) {
    check(run.screenText.find("No RESUME in line 400 of module MORVANEL at address ") !=
              std::string::npos,
          "a bad record number did not end in the report of No RESUME");
    return;
  }
  check(trimmed(rowOf(run.screenText, 8)) == std::string(31, ' ') + "**** ALL DONE ****",
        "the completion message is not on row 8");
  std::string progress = std::string(25, ' ') + "Checking Notes for RIN#";
  if (!expected.rins.empty()) progress += "  " + std::to_string(expected.rins.back());
  check(trimmed(rowOf(run.screenText, 6)) == progress, "row 6 does not show the last RIN repaired");
}

// One directory for the whole fuzzing process, removed when it ends.
const ScratchDirectory& scratch() {
  static const ScratchDirectory instance;
  return instance;
}

}  // namespace
}  // namespace morvanel::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvanel;
  using namespace morvanel::fuzzing;
  const ScratchDirectory& dir = scratch();
  clear(dir);
  const Case c = caseOf(data, size);
  const fs::path individualsPath = dir.path() / "INDIV2.DAT";
  const fs::path notesPath = dir.path() / "NOTES2.DAT";
  if (c.individuals) testing::writeFile(individualsPath, *c.individuals);
  if (c.notes) testing::writeFile(notesPath, *c.notes);
  const std::size_t entries = entryCount(dir);

  const Run first = runOnce(dir, c.onScreen);
  check(readFile(individualsPath) == c.individuals, "INDIV2.DAT changed, or was created");
  const std::optional<std::string> notes = readFile(notesPath);
  check(notes.has_value() == c.notes.has_value(), "NOTES2.DAT was created or removed");
  check(entryCount(dir) == entries, "a file was created in the data directory");

  const bool passRuns = c.notes && c.notes->size() > 1 && c.individuals;
  if (!passRuns) {
    check(first.code == ExitCode::kDone, "a missing file did not lead to the report and Q");
    check(notes == c.notes, "NOTES2.DAT changed though the pass did not run");
    if (c.onScreen) {
      check(rowOf(first.screenText, 3).rfind("NOTES2.DAT not found in ", 0) == 0,
            "no not-found report for a missing file");
    }
    return 0;
  }
  checkOnlyNoteEndsCleared(*c.notes, *notes);
  const ExpectedRepair expected = testing::expectedRepair(*c.individuals, *c.notes);
  check(*notes == expected.notes, "NOTES2.DAT is not as the repair rules make it");
  check(first.code == (expected.endsInFailure ? ExitCode::kFatal : ExitCode::kDone),
        "the run did not end as its files lead it to");
  if (c.onScreen) checkScreen(first, expected);

  const Run second = runOnce(dir, c.onScreen);
  check(second.code == first.code, "a second run ended differently");
  check(readFile(notesPath) == notes, "a second run changed NOTES2.DAT");
  check(readFile(individualsPath) == c.individuals, "a second run changed INDIV2.DAT");
  return 0;
}
