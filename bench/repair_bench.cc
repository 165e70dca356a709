// Times the repair pass of the whole program against a reference loop that does the same
// repair at the floor of its file contract, and measures the program's memory and start-up.
//
// Usage: morvanel_bench [--quick] [--runs N] [--sizes N,N,...] [--work DIRECTORY]
//   --quick   a smoke run: 20,000 individuals, 3 runs; the targets are shown, not enforced
//   --program another build of the program to measure (default: the one built with the bench)
//   --cpu     the processor the measured programs run on (default: the highest usable one;
//             the benchmark itself, which reads the terminal's output, keeps to another);
//             -1 leaves them wherever the system puts them
//   --work    where the databases are made (default /dev/shm, else /tmp); every component of
//             its path must be a valid short file name (8 characters, no second point), as the
//             program's file names are
// Exit code: 0 when every run left the reference's bytes (and, without --quick, every target
// is met); 1 on a faulty run; 3 when a target is missed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "database_runs.h"

namespace morvanel::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 0x6d6f7276616e656cULL;
constexpr double kStartUpTarget = 1.5;
constexpr long kGrowthTargetKiB = 1024;
constexpr long kPeakTargetKiB = 6 * 1024;

// The time targets by database size, as ratios to the reference loop; 0: shown, not judged.
struct TimeTargets {
  int fromIndividuals;
  double redirected;
  double terminal;
  double dryRun;        // to the repair with redirected streams
  double keepingUndo;   // likewise
  double afterRequest;  // likewise
};
constexpr TimeTargets kTimeTargets[] = {
    {2000000, 1.05, 1.25, 1.02, 2.1, 1.5},
    {200000, 1.05, 1.25, 1.02, 2.1, 0},
    {20000, 1.05, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
};

// The targets of the largest size in the table that the database reaches.
const TimeTargets& timeTargetsFor(int individuals) {
  for (const TimeTargets& targets : kTimeTargets) {
    if (individuals >= targets.fromIndividuals) return targets;
  }
  return kTimeTargets[std::size(kTimeTargets) - 1];
}

struct Options {
  bool quick = false;
  int runs = 9;
  int startUpRuns = 41;
  std::vector<int> sizes{20000, 200000, 2000000};
  fs::path workRoot;
  fs::path program = MORVANEL_PROGRAM_PATH;
  std::optional<int> processor;
};

std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    sizes.push_back(std::stoi(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return sizes;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--quick") {
      options.quick = true;
      options.runs = 3;
      options.startUpRuns = 11;
      options.sizes = {20000};
    } else if (argument == "--runs" && hasValue) {
      options.runs = std::stoi(argv[++i]);
    } else if (argument == "--sizes" && hasValue) {
      options.sizes = parseSizes(argv[++i]);
    } else if (argument == "--program" && hasValue) {
      options.program = fs::absolute(argv[++i]);
    } else if (argument == "--cpu" && hasValue) {
      options.processor = std::stoi(argv[++i]);
    } else if (argument == "--work" && hasValue) {
      options.workRoot = argv[++i];
    } else {
      throw std::invalid_argument("unknown argument " + argument);
    }
  }
  if (options.runs < 1) throw std::invalid_argument("--runs must be at least 1");
  if (options.workRoot.empty()) {
    options.workRoot = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  }
  return options;
}

// A fresh directory with a short name, removed with everything in it at the end.
class WorkDirectory {
 public:
  explicit WorkDirectory(const fs::path& root) {
    std::string name = (root / "mvXXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create " + name);
    path_ = name;
  }
  ~WorkDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string processorName() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

// The repair asked for by another program runs while the system holds that program back, for
// as long as this setting says: a run that would take longer stops.
std::string leaseBreakTime() {
  std::ifstream setting("/proc/sys/fs/lease-break-time");
  std::string seconds;
  return setting >> seconds ? seconds + " s" : "unknown";
}

double kib(long value) {
  return static_cast<double>(value) / 1024;
}

// Collects the verdicts on the targets as the report shows them.
class Verdicts {
 public:
  const char* judge(bool met) {
    missed_ = missed_ || !met;
    return met ? "met" : "MISSED";
  }
  bool anyMissed() const { return missed_; }

 private:
  bool missed_ = false;
};

// The judged figure is the median of the ratios taken round by round; a target of 0 is none.
void reportTime(const char* what, const Timing& timing, const Timing& reference, double target,
                Verdicts& verdicts) {
  const Samples ratios = timing.wall.ratiosTo(reference.wall);
  const double ratio = ratios.median();
  std::printf("  %-26s %8.1f ms (%.1f to %.1f) %6.3f x (%.3f to %.3f)  processor %8.1f ms %6.3f x",
              what, timing.wall.median() * 1e3, timing.wall.lowest() * 1e3,
              timing.wall.highest() * 1e3, ratio, ratios.lowest(), ratios.highest(),
              timing.processor.median() * 1e3,
              timing.processor.ratiosTo(reference.processor).median());
  if (target > 0) {
    std::printf("  target <= %.2f: %s\n", target, verdicts.judge(ratio <= target));
  } else {
    std::printf("  (not judged)\n");
  }
}

void reportDatabase(const SizeFigures& f, long bannerKiB, Verdicts& verdicts) {
  const DatabaseSummary& d = f.database;
  std::printf(
      "\n%d individuals: %d with notes (%d chains of their own, %d sharing), %d notes records "
      "(%d split terminators, %d chains without terminator); the repair changes %d records\n",
      d.individuals, d.withNotes, d.chains, d.sharingIndividuals, d.notesRecords,
      d.splitTerminators, d.damagedChains, f.recordsChanged);
  std::printf("  %-26s %8.1f ms (%.1f to %.1f)            processor %8.1f ms\n", "reference loop",
              f.reference.wall.median() * 1e3, f.reference.wall.lowest() * 1e3,
              f.reference.wall.highest() * 1e3, f.reference.processor.median() * 1e3);
  const TimeTargets& targets = timeTargetsFor(d.individuals);
  reportTime("program, redirected", f.redirected, f.reference, targets.redirected, verdicts);
  reportTime("program, pseudo-terminal", f.terminal, f.reference, targets.terminal, verdicts);
  reportTime("dry run, to the repair", f.dryRun, f.redirected, targets.dryRun, verdicts);
  reportTime("undo file, to the repair", f.keepingUndo, f.redirected, targets.keepingUndo,
             verdicts);
  reportTime("broken chains saved, to it", f.savingBroken, f.redirected, 0, verdicts);
  reportTime("asked for, to the repair", f.afterRequest, f.redirected, targets.afterRequest,
             verdicts);
  std::printf("  %-26s %8.1f ms (%.1f to %.1f) from the start\n", "  asked after",
              f.askedAfter.median() * 1e3, f.askedAfter.lowest() * 1e3,
              f.askedAfter.highest() * 1e3);
  for (const auto& [what, peak] :
       {std::pair{"redirected", f.redirectedPeakKiB},
        std::pair{"pseudo-terminal", f.terminalPeakKiB}, std::pair{"dry run", f.dryRunPeakKiB},
        std::pair{"undo file", f.keepingUndoPeakKiB},
        std::pair{"broken saved", f.savingBrokenPeakKiB}}) {
    if (peak < 0 || bannerKiB < 0) {
      std::printf("  peak memory, %-15s unknown (the system refused to trace the program): %s\n",
                  what, verdicts.judge(false));
      continue;
    }
    const long growth = peak - bannerKiB;
    std::printf(
        "  peak memory, %-15s %6.2f MiB, %+.2f MiB over the banner's  target within "
        "1 MiB and under 6 MiB: %s\n",
        what, kib(peak), kib(growth),
        verdicts.judge(growth <= kGrowthTargetKiB && peak < kPeakTargetKiB));
  }
}

// Every measured program on one processor, the benchmark on another: a run then meets the
// same neighbours whichever kind it is, and the terminal's reader takes nothing from it.
int chooseProcessors(const Options& options) {
  const std::vector<int> usable = usableProcessors();
  const int measured = options.processor.value_or(usable.size() > 1 ? usable.back() : -1);
  if (measured < 0) return -1;
  for (int processor : usable) {
    if (processor != measured) {
      stayOnProcessor(processor);
      break;
    }
  }
  return measured;
}

int run(const Options& options, Programs programs) {
  programs.processor = chooseProcessors(options);
  const WorkDirectory work(options.workRoot);
  std::printf(
      "morvanel benchmark: %u cores (%s), the measured programs on processor %d; databases "
      "under %s; %d rounds per size, each running every kind once; medians (lowest to "
      "highest); ratios to the reference taken round by round\n",
      std::thread::hardware_concurrency(), processorName().c_str(), programs.processor,
      work.path().c_str(), options.runs);
  Verdicts verdicts;
  const long bannerKiB = bannerPeakKiB(programs, work.path());
  std::printf("peak memory at the banner: %.2f MiB; lease-break time %s\n", kib(bannerKiB),
              leaseBreakTime().c_str());
  for (int individuals : options.sizes) {
    const SizeFigures figures =
        measureDatabase(programs, work.path(), individuals, kSeed, options.runs);
    reportDatabase(figures, bannerKiB, verdicts);
    std::fflush(stdout);
  }
  const StartUpFigures startUp = measureStartUp(programs, work.path(), options.startUpRuns);
  const double ratio = startUp.program.median() / startUp.trivial.median();
  std::printf(
      "\nstart-up to the first key wait %.2f ms, a trivial C++ program's start to exit "
      "%.2f ms (%d runs each): %.3f x  target <= %.1f: %s\n",
      startUp.program.median() * 1e3, startUp.trivial.median() * 1e3, options.startUpRuns, ratio,
      kStartUpTarget, verdicts.judge(ratio <= kStartUpTarget));
  std::printf("every run left the reference's NOTES2.DAT; INDIV2.DAT stayed unchanged\n");
  if (options.quick || !verdicts.anyMissed()) return 0;
  return 3;
}

}  // namespace
}  // namespace morvanel::bench

int main(int argc, char** argv) {
  using namespace morvanel::bench;
  try {
    const Options options = parseOptions(argc, argv);
    const Programs programs{options.program, MORVANEL_REFERENCE_PATH, MORVANEL_TRIVIAL_PATH};
    return run(options, programs);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "morvanel_bench: %s\n", error.what());
    return 1;
  }
}
