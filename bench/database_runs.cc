/*
 * Measures the program under test against a reference loop on a generated database, and checks the
 * result of every run while timing it. A `Bench` holds the pristine files and one run directory:
 * it first records the bytes the reference leaves, and each later run starts from a fresh copy of
 * NOTES2.DAT and is compared with them, or with the pristine file for a dry run. The launch for
 * each kind of run is built here and handed to `runToEnd`. Any failed check throws, so figures are
 * returned only when all the runs passed.
 */
#include "database_runs.h"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "child_process.h"

namespace morvanel::bench {
namespace {

namespace fs = std::filesystem;

// The stride for counting changed records; it has to equal the length of a record in NOTES2.DAT.
constexpr std::size_t kNotesLength = 256;
// The banner's last line: once the terminal shows it, the program waits for its key.
constexpr const char* kBannerEnd = "continue.....";

std::string readAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // A failed open needs no check of its own: the stream stays failed, so the test after the flush
  // catches it. The flush comes before the test because buffered bytes may not have reached the
  // file yet.
  file << bytes;
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// A repair asked for stops once the lease-break time nears: the setting may have been lowered
// meanwhile (the lease tests lower it).
std::string afterRequestHint() {
  std::ifstream setting("/proc/sys/fs/lease-break-time");
  std::string seconds;
  // When the setting cannot be read the string stays empty, and the message says "unknown" instead
  // of failing.
  setting >> seconds;
  return " (the lease-break time now " + (seconds.empty() ? "unknown" : seconds + " s") + ")";
}

// Compares block by block, so several changed bytes within one record count once. The length of
// `before` sets the number of blocks: 600 bytes give offsets 0, 256 and 512, the last block
// holding 88 bytes.
int differingRecords(const std::string& before, const std::string& after) {
  int count = 0;
  for (std::size_t offset = 0; offset < before.size(); offset += kNotesLength) {
    if (before.compare(offset, kNotesLength, after, offset, kNotesLength) != 0) ++count;
  }
  return count;
}

// A new kind needs an entry in `kKinds` and a case in `nameOf`, `launchOf` and `timingOf`.
enum class Kind {
  kReference,
  kRedirected,
  kTerminal,
  kDryRun,
  kKeepingUndo,
  kSavingBroken,
  kAfterRequest
};
constexpr std::array<Kind, 7> kKinds{Kind::kReference,   Kind::kRedirected,  Kind::kTerminal,
                                     Kind::kDryRun,      Kind::kKeepingUndo, Kind::kSavingBroken,
                                     Kind::kAfterRequest};
// The dry run finds the stray bytes that every database of the benchmark holds.
constexpr int kRepairsPending = 4;
// The words of a standard error's line for a chain that joins another.
constexpr const char* kJoins = ": notes chain joins RIN ";

const char* nameOf(Kind kind) {
  switch (kind) {
    case Kind::kReference:
      return "the reference loop";
    case Kind::kRedirected:
      return "the program with redirected streams";
    case Kind::kTerminal:
      return "the program on a terminal";
    case Kind::kDryRun:
      return "the program's dry run";
    case Kind::kKeepingUndo:
      return "the program keeping an undo file";
    case Kind::kSavingBroken:
      return "the program saving the broken chains";
    case Kind::kAfterRequest:
      return "the program while another program asked for NOTES2.DAT";
  }
  return "";
}

// One database, its pristine files and the directory the runs work in.
class Bench {
 public:
  // Only the pristine directory carries the number of individuals in its name; the run directory,
  // keys, undo, broken-notes and error files are the same for every size, so two benches must not
  // work under one `work` at the same time.
  Bench(const Programs& programs, const fs::path& work, int individuals)
      : programs_(programs),
        pristine_(work / ("db" + std::to_string(individuals))),
        runDirectory_(work / "run"),
        keysFile_(work / "keys"),
        undoFile_(work / "undo"),
        brokenNotesFile_(work / "broken"),
        errorFile_(work / "errors") {
    // This also creates `work` itself where it is missing, which writing the keys file below
    // relies on.
    fs::create_directories(pristine_);
    fs::create_directories(runDirectory_);
    // The first byte answers the key wait after the banner; the directory ends at a return.
    keys_.append("x").append(runDirectory_.string()).append("\r");
    writeAll(keysFile_, keys_);
  }

  DatabaseSummary generate(int individuals, std::uint64_t seed) {
    const DatabaseSummary summary = writeNotesDatabase(pristine_, individuals, seed);
    // INDIV2.DAT is copied just once, here, while `run` renews NOTES2.DAT each time. A change made
    // by any run therefore stays visible to `checkIndividualsUnchanged`.
    fs::copy_file(pristine_ / "INDIV2.DAT", runDirectory_ / "INDIV2.DAT",
                  fs::copy_options::overwrite_existing);
    return summary;
  }

  // The reference's result, which every later run must leave too.
  int takeExpected() {
    // `expected_` is still empty during this run, which makes `run` skip its comparison with the
    // reference's result.
    run(Kind::kReference, false);
    expected_ = readAll(runDirectory_ / "NOTES2.DAT");
    return differingRecords(readAll(pristine_ / "NOTES2.DAT"), expected_);
  }

  // `keepErrors`: the standard error goes to a file, not to /dev/null.
  Finished run(Kind kind, bool readPeakMemory, bool keepErrors = false) {
    Launch launch = launchOf(kind);
    launch.readPeakMemory = readPeakMemory;
    if (keepErrors) launch.errorFile = errorFile_;
    // The other program's open can come too late, when the benchmark's processor is taken by
    // other work until the repair is over: the run is made again.
    constexpr int kAttempts = 5;
    Finished finished;
    // Only `kAfterRequest` can go round again: it stops at the first run whose open was held back,
    // or after five. Every other kind leaves through the break after one run. The checks below see
    // the last attempt only.
    for (int attempt = 0; attempt < kAttempts && !finished.asked; ++attempt) {
      // The copy is made before `runToEnd` sets its watch on the file, so the copying itself is
      // not taken for the program's first write.
      fs::copy_file(pristine_ / "NOTES2.DAT", runDirectory_ / "NOTES2.DAT",
                    fs::copy_options::overwrite_existing);
      // Files left by an earlier run would otherwise satisfy the undo and broken-notes checks
      // below.
      fs::remove(undoFile_);
      fs::remove(brokenNotesFile_);
      finished = runToEnd(launch);
      if (kind != Kind::kAfterRequest) break;
    }
    // A dry run reports the pending repairs through its exit code, 4 here, where the other kinds
    // must end with 0. A run ended by a signal keeps the exit code -1 and so fails this test too,
    // including one killed at its deadline.
    if (finished.exitCode != (kind == Kind::kDryRun ? kRepairsPending : 0)) {
      throw std::runtime_error(std::string(nameOf(kind)) + " ended with " + finished.describe() +
                               (kind == Kind::kAfterRequest ? afterRequestHint() : ""));
    }
    if (kind == Kind::kKeepingUndo) checkUndoFileComplete();
    if (kind == Kind::kSavingBroken) checkBrokenNotesFileWritten();
    if (kind == Kind::kAfterRequest && !finished.asked) {
      throw std::runtime_error("the other program's open of NOTES2.DAT was never held back");
    }
    if (kind == Kind::kTerminal && !finished.keysTyped) {
      throw std::runtime_error("the program's banner never reached the terminal");
    }
    if (kind == Kind::kDryRun) {
      // Compared with the pristine file and not with `expected_`, since a dry run must leave the
      // damage in place.
      if (readAll(runDirectory_ / "NOTES2.DAT") != readAll(pristine_ / "NOTES2.DAT")) {
        throw std::runtime_error("the program's dry run changed NOTES2.DAT");
      }
    } else if (!expected_.empty() && readAll(runDirectory_ / "NOTES2.DAT") != expected_) {
      throw std::runtime_error(std::string(nameOf(kind)) +
                               " left a NOTES2.DAT that differs from the reference's");
    }
    return finished;
  }

  // One more repair, its standard error kept: each individual that shares another's chain, and
  // only those, is named once as joining it.
  void checkJoinsNamed(int sharingIndividuals) {
    // The ordinary checks of `run` apply here as well, so the error lines are counted only for a
    // repair that succeeded.
    run(Kind::kRedirected, false, /*keepErrors=*/true);
    const std::string errors = readAll(errorFile_);
    int named = 0;
    for (std::size_t at = errors.find(kJoins); at != std::string::npos;
         at = errors.find(kJoins, at + 1)) {
      ++named;
    }
    if (named != sharingIndividuals) {
      throw std::runtime_error("the program named " + std::to_string(named) +
                               " chains that join another, for " +
                               std::to_string(sharingIndividuals) + " individuals sharing one");
    }
    fs::remove(errorFile_);
  }

  // Has to be called after the last run and before `removeFiles`, which deletes both files
  // compared here.
  void checkIndividualsUnchanged() const {
    if (readAll(runDirectory_ / "INDIV2.DAT") != readAll(pristine_ / "INDIV2.DAT")) {
      throw std::runtime_error("INDIV2.DAT was changed");
    }
  }

  // The keys file and the empty run directory stay, as neither depends on the size of the
  // database. When a check throws, `measureDatabase` never gets here and the files remain.
  void removeFiles() {
    fs::remove(undoFile_);
    fs::remove(brokenNotesFile_);
    fs::remove_all(pristine_);
    fs::remove(runDirectory_ / "INDIV2.DAT");
    fs::remove(runDirectory_ / "NOTES2.DAT");
  }

 private:
  Launch launchOf(Kind kind) const {
    Launch launch;
    launch.workingDirectory = runDirectory_;
    launch.processor = programs_.processor;
    switch (kind) {
      case Kind::kReference:
        // The reference takes the directory as its argument and needs no keys, so its input stays
        // /dev/null.
        launch.arguments = {programs_.reference.string(), runDirectory_.string()};
        break;
      case Kind::kRedirected:
        launch.arguments = {programs_.program.string()};
        // The same bytes that a terminal run types, here read from a file as the standard input.
        launch.inputFile = keysFile_;
        break;
      case Kind::kTerminal:
        launch.arguments = {programs_.program.string()};
        launch.onTerminal = true;
        launch.typeAfter = kBannerEnd;
        launch.keys = keys_;
        break;
      case Kind::kDryRun:
        launch.arguments = {programs_.program.string(), "--dry-run"};
        launch.inputFile = keysFile_;
        break;
      case Kind::kKeepingUndo:
        launch.arguments = {programs_.program.string(), "-z", undoFile_.string()};
        launch.inputFile = keysFile_;
        break;
      case Kind::kSavingBroken:
        launch.arguments = {programs_.program.string(), "-s", brokenNotesFile_.string()};
        launch.inputFile = keysFile_;
        break;
      case Kind::kAfterRequest:
        launch.arguments = {programs_.program.string()};
        launch.inputFile = keysFile_;
        launch.askAfterFirstWrite = runDirectory_ / "NOTES2.DAT";
        break;
    }
    return launch;
  }

  // Its state (two bytes at offset 10) is 1 once the file is complete.
  void checkUndoFileComplete() const {
    // A missing file is treated as an empty one, so it ends in the same message as an incomplete
    // file.
    const std::string undo = fs::exists(undoFile_) ? readAll(undoFile_) : std::string();
    // The low byte comes first, so the state 1 is stored as 1, 0. The size is tested first because
    // offsets 10 and 11 exist only from 12 bytes up.
    if (undo.size() < 12 || undo[10] != 1 || undo[11] != 0) {
      throw std::runtime_error("the program left no complete undo file");
    }
  }

  // Its first line, then an entry or the line of none.
  void checkBrokenNotesFileWritten() const {
    const std::string saved = fs::exists(brokenNotesFile_) ? readAll(brokenNotesFile_) : "";
    // `rfind` from position 0 tests for a prefix. It must stay the first condition: an empty file
    // fails it, so `back` is never called on an empty string.
    if (saved.rfind("Broken notes chains in ", 0) != 0 || saved.back() != '\n') {
      throw std::runtime_error("the program left no broken-notes file");
    }
  }

  // Held by reference: the caller's `Programs` must outlive the bench.
  const Programs& programs_;
  fs::path pristine_;
  fs::path runDirectory_;
  fs::path keysFile_;
  fs::path undoFile_;
  fs::path brokenNotesFile_;
  fs::path errorFile_;
  std::string keys_;
  // Empty until `takeExpected` has run; `run` takes empty to mean that there is nothing to compare
  // with yet.
  std::string expected_;
};

Timing& timingOf(SizeFigures& figures, Kind kind) {
  switch (kind) {
    case Kind::kReference:
      return figures.reference;
    case Kind::kRedirected:
      return figures.redirected;
    case Kind::kDryRun:
      return figures.dryRun;
    case Kind::kKeepingUndo:
      return figures.keepingUndo;
    case Kind::kSavingBroken:
      return figures.savingBroken;
    case Kind::kAfterRequest:
      return figures.afterRequest;
    case Kind::kTerminal:
      break;
  }
  // The terminal's case leaves the switch to end here, and so would a kind without a case, whose
  // times would then be mixed into the terminal's.
  return figures.terminal;
}

Launch emptyInputLaunch(const fs::path& program, const fs::path& work, int processor) {
  Launch launch;
  launch.arguments = {program.string()};
  launch.workingDirectory = work;
  launch.processor = processor;
  return launch;  // no input file: the standard input reads /dev/null
}

}  // namespace

SizeFigures measureDatabase(const Programs& programs, const fs::path& work, int individuals,
                            std::uint64_t seed, int runs) {
  Bench bench(programs, work, individuals);
  SizeFigures figures;
  figures.database = bench.generate(individuals, seed);
  // Must follow `generate`, which supplies the files, and precede all other runs, which are
  // checked against what it stores.
  figures.recordsChanged = bench.takeExpected();
  // One untimed round warms the caches for every kind alike.
  for (Kind kind : kKinds)
    bench.run(kind, false);
  // In turns, each round starting with another kind, so that no kind always follows another.
  for (int round = 0; round < runs; ++round) {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
      // The round shifts the starting point: round 0 takes the indices 0 to 6, round 1 takes 1 to
      // 6 and then 0, and round 7 starts at 0 again.
      const Kind kind = kKinds[(i + round) % kKinds.size()];
      const Finished finished = bench.run(kind, false);
      // For a run that was repeated, these are the times of the final attempt alone.
      timingOf(figures, kind).wall.add(finished.seconds);
      timingOf(figures, kind).processor.add(finished.cpuSeconds);
      if (kind == Kind::kAfterRequest) figures.askedAfter.add(finished.askedSeconds);
    }
  }
  // The peaks come from runs of their own, because reading them traces the program and stops it at
  // its exec and exit. A peak stays -1 where tracing is refused.
  figures.redirectedPeakKiB = bench.run(Kind::kRedirected, true).peakKiB;
  figures.terminalPeakKiB = bench.run(Kind::kTerminal, true).peakKiB;
  figures.dryRunPeakKiB = bench.run(Kind::kDryRun, true).peakKiB;
  figures.keepingUndoPeakKiB = bench.run(Kind::kKeepingUndo, true).peakKiB;
  figures.savingBrokenPeakKiB = bench.run(Kind::kSavingBroken, true).peakKiB;
  bench.checkJoinsNamed(figures.database.sharingIndividuals);
  bench.checkIndividualsUnchanged();
  bench.removeFiles();
  return figures;
}

long bannerPeakKiB(const Programs& programs, const fs::path& work) {
  Launch launch = emptyInputLaunch(programs.program, work, programs.processor);
  launch.readPeakMemory = true;
  const Finished finished = runToEnd(launch);
  // The exit code is left unchecked, as the program ends early on its empty input; only a signal
  // or the deadline counts as a failure.
  if (finished.signal != 0 || finished.timedOut) {
    throw std::runtime_error("the program at its banner ended with " + finished.describe());
  }
  return finished.peakKiB;
}

StartUpFigures measureStartUp(const Programs& programs, const fs::path& work, int runs) {
  const Launch program = emptyInputLaunch(programs.program, work, programs.processor);
  const Launch trivial = emptyInputLaunch(programs.trivial, work, programs.processor);
  StartUpFigures figures;
  // One unrecorded run of each, so that the first recorded round does not bear the cost of loading
  // the files.
  runToEnd(program);
  runToEnd(trivial);
  for (int round = 0; round < runs; ++round) {
    const Finished ofProgram = runToEnd(program);
    const Finished ofTrivial = runToEnd(trivial);
    // The trivial program must exit with 0, whereas the other may return any code after its input
    // ends and fails only by a signal.
    if (ofProgram.signal != 0 || ofTrivial.exitCode != 0) {
      throw std::runtime_error("a start-up run ended with " + ofProgram.describe() + " / " +
                               ofTrivial.describe());
    }
    figures.program.add(ofProgram.seconds);
    figures.trivial.add(ofTrivial.seconds);
  }
  return figures;
}

}  // namespace morvanel::bench
