/*
 * Generates a pair of linked database files from a seed. A plan comes first: which individuals
 * have notes, which records form each chain and how each chain ends. The two files are then
 * written from that plan, and the summary is counted from it too, not from the files. One random
 * generator is handed through all the steps, so adding, dropping or reordering a single draw
 * changes the bytes that follow for the same seed.
 */
#include "notes_database.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvanel::bench {
namespace {

constexpr int kIndividualLength = 92;
constexpr int kNotesLength = 256;
constexpr int kTextOffset = 2;
constexpr int kTextLength = 254;
constexpr int kReach = 32767;  // the highest index a signed 16-bit pointer reaches
constexpr double kNotedShare = 0.15;

// splitmix64: small, fast, and the same sequence on every machine and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1. The bound must be positive, as 0 would divide by zero.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }

 private:
  std::uint64_t state_;
};

// How a chain ends: a terminator inside the last record, one split over the last two records, a
// last link back to the first record, or a link of 0 with no terminator at all.
enum class ChainKind { kPlain, kSplitTerminator, kLooping, kZeroLinkEnd };

// `indexes` lists the records in reading order and is not empty; an individual's pointer holds the
// first of them.
struct Chain {
  std::vector<int> indexes;
  ChainKind kind = ChainKind::kPlain;
};

using NotesFile = std::vector<unsigned char>;

unsigned char* recordAt(NotesFile& notes, int index) {
  return notes.data() + static_cast<std::size_t>(index) * kNotesLength;
}

// Low byte first: index 300 is stored as 44, 1, since 300 = 1 * 256 + 44.
void setLink(unsigned char* record, int index) {
  record[0] = static_cast<unsigned char>(index & 0xff);
  record[1] = static_cast<unsigned char>(index >> 8);
}

// Note text: printable bytes, never NUL, so no terminator appears by chance.
void fillText(Random& random, unsigned char* from, unsigned char* to) {
  for (unsigned char* p = from; p != to; ++p)
    *p = static_cast<unsigned char>(32 + random.below(95));
}

// What lies after a terminator: any byte but NUL.
void fillStray(Random& random, unsigned char* from, unsigned char* to) {
  for (unsigned char* p = from; p != to; ++p)
    *p = static_cast<unsigned char>(1 + random.below(255));
}

// The text of the chain's last record: note text, the terminator at a position that leaves at
// least one stray byte behind it, then stray bytes.
void writeTerminatedText(Random& random, unsigned char* text) {
  // The position counts from 1. At 251 the NULs take the text bytes 250 to 252 (from 0), which
  // leaves byte 253 as the only stray one.
  const int position = 1 + random.below(kTextLength - 3);  // 1 to 251
  fillText(random, text, text + position - 1);
  std::memset(text + position - 1, 0, 3);
  fillStray(random, text + position + 2, text + kTextLength);
}

void writeChain(Random& random, NotesFile& notes, const Chain& chain) {
  const std::size_t last = chain.indexes.size() - 1;
  // Drawn for plain chains as well, though only a split terminator uses it.
  const int splitAtEnd = 1 + random.below(2);  // NUL bytes ending the next-to-last record
  for (std::size_t i = 0; i <= last; ++i) {
    unsigned char* record = recordAt(notes, chain.indexes[i]);
    unsigned char* text = record + kTextOffset;
    // Filled for the last record too: the looping and zero-link kinds keep this text, and since it
    // has no NUL, they have no terminator.
    fillText(random, text, text + kTextLength);
    if (i < last) {
      setLink(record, chain.indexes[i + 1]);
      if (chain.kind == ChainKind::kSplitTerminator && i + 1 == last) {
        // The two parts add up to three NULs: with 2 here, the last record begins with 1. Neither
        // record holds a whole terminator by itself.
        std::memset(text + kTextLength - splitAtEnd, 0, splitAtEnd);
      }
      continue;
    }
    switch (chain.kind) {
      case ChainKind::kPlain:
        setLink(record, 0);
        writeTerminatedText(random, text);
        break;
      case ChainKind::kSplitTerminator:
        setLink(record, 0);
        std::memset(text, 0, 3 - splitAtEnd);
        fillStray(random, text + 3 - splitAtEnd, text + kTextLength);
        break;
      case ChainKind::kLooping:
        // A chain of one record links to itself.
        setLink(record, chain.indexes.front());
        break;
      case ChainKind::kZeroLinkEnd:
        setLink(record, 0);
        break;
    }
  }
}

ChainKind drawKind(Random& random, std::size_t length) {
  // Of 1000 values, 0 and 1 give a loop, 2 and 3 a zero-link end, and 4 to 23 a split terminator.
  // A split needs two records, so a chain of one falls through to plain for those 20 values.
  const int draw = random.below(1000);
  if (draw < 2) return ChainKind::kLooping;
  if (draw < 4) return ChainKind::kZeroLinkEnd;
  if (length >= 2 && draw < 24) return ChainKind::kSplitTerminator;
  return ChainKind::kPlain;
}

// Exactly `count` of `total` positions, each set of that size equally likely.
std::vector<bool> chooseNoted(Random& random, int total, int count) {
  std::vector<bool> chosen(static_cast<std::size_t>(total) + 1, false);
  int left = count;
  for (int rin = 1; rin <= total && left > 0; ++rin) {
    // Takes a position with the chance left / positions remaining. With 2 left of 10 that is 2 in
    // 10; with 2 left and 2 remaining it is certain, so the full count is reached whenever it is
    // at most `total`.
    if (random.below(total - rin + 1) < left) {
      chosen[rin] = true;
      --left;
    }
  }
  return chosen;
}

struct Plan {
  std::vector<Chain> chains;
  std::vector<std::uint16_t> pointers;  // by RIN
  int notesRecords = 0;
  int sharing = 0;
};

Plan planChains(Random& random, int individuals) {
  // Rounded to the nearest whole number: 1000 individuals give 150 with notes, and 3 or fewer give
  // none.
  const int noted = static_cast<int>(std::lround(individuals * kNotedShare));
  const std::vector<bool> chosen = chooseNoted(random, individuals, noted);
  std::vector<int> lengths;
  for (int i = 0; i < noted; ++i)
    lengths.push_back(1 + random.below(4));
  // Capped at what a pointer can reach. Chains average 2.5 records, so sharing begins at about
  // 13,100 noted individuals, or some 87,000 in all.
  int wanted = 0;
  for (int length : lengths)
    wanted = std::min(kReach, wanted + length);

  // Chains lie scattered over the file, as after years of editing.
  std::vector<int> pool(static_cast<std::size_t>(wanted));
  // Starts at 1, because a pointer or link of 0 means that nothing follows.
  for (int i = 0; i < wanted; ++i)
    pool[i] = i + 1;
  // A Fisher-Yates shuffle; slices cut from the pool later are disjoint, so no two chains of their
  // own share a record.
  for (int i = wanted - 1; i > 0; --i)
    std::swap(pool[i], pool[random.below(i + 1)]);

  Plan plan;
  plan.notesRecords = wanted + 1;
  plan.pointers.assign(static_cast<std::size_t>(individuals) + 1, 0);
  std::size_t used = 0;
  bool reachUsedUp = false;
  auto length = lengths.begin();
  for (int rin = 1; rin <= individuals; ++rin) {
    if (!chosen[rin]) continue;
    const std::size_t size = static_cast<std::size_t>(*length++);
    // Stays true once set: after the first chain that does not fit, later individuals share even
    // if their shorter chain would fit. Up to 3 pool records then remain unused.
    reachUsedUp = reachUsedUp || used + size > pool.size();
    if (reachUsedUp) {
      // There is a chain to choose by now: the pool is cut short only at 32,767 records, so the
      // first chain, at most 4 long, has fitted.
      const Chain& shared = plan.chains[random.below(static_cast<int>(plan.chains.size()))];
      plan.pointers[rin] = static_cast<std::uint16_t>(shared.indexes.front());
      ++plan.sharing;
      continue;
    }
    Chain chain;
    chain.indexes.assign(pool.begin() + used, pool.begin() + used + size);
    chain.kind = drawKind(random, size);
    used += size;
    plan.pointers[rin] = static_cast<std::uint16_t>(chain.indexes.front());
    plan.chains.push_back(std::move(chain));
  }
  return plan;
}

void writeWhole(const std::filesystem::path& path, const unsigned char* bytes, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
}

void writeNotesFile(Random& random, const std::filesystem::path& path, const Plan& plan) {
  // The whole file is held in memory, at most 32,768 * 256 bytes, or 8 MiB. Chains overwrite the
  // old text, so they must be written after it.
  NotesFile notes(static_cast<std::size_t>(plan.notesRecords) * kNotesLength);
  // Records that no chain uses (record 1 among them) hold old text.
  for (int index = 0; index < plan.notesRecords; ++index)
    fillText(random, recordAt(notes, index), recordAt(notes, index) + kNotesLength);
  for (const Chain& chain : plan.chains)
    writeChain(random, notes, chain);
  writeWhole(path, notes.data(), notes.size());
}

// The individuals' own data is never read by the repair: any bytes will do.
void writeIndividualsFile(Random& random, const std::filesystem::path& path, const Plan& plan) {
  // This file grows with the number of individuals, so it goes out in blocks of 8192 * 92 =
  // 753,664 bytes.
  constexpr std::size_t kRecordsPerBlock = 8192;
  std::vector<unsigned char> block;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
  bool written = true;
  // Starts at 0 so that the individual with RIN n lies at byte n * 92; entry 0 has a pointer of 0.
  for (std::size_t rin = 0; rin < plan.pointers.size(); ++rin) {
    std::array<unsigned char, kIndividualLength> record;
    for (int i = 0; i < kIndividualLength - 2; i += 2) {
      const std::uint64_t bits = random.next();
      record[i] = static_cast<unsigned char>(bits);
      record[i + 1] = static_cast<unsigned char>(bits >> 8);
    }
    record[90] = static_cast<unsigned char>(plan.pointers[rin] & 0xff);
    record[91] = static_cast<unsigned char>(plan.pointers[rin] >> 8);
    block.insert(block.end(), record.begin(), record.end());
    // The second condition writes out the last block, which is usually not full.
    if (block.size() >= kRecordsPerBlock * kIndividualLength || rin + 1 == plan.pointers.size()) {
      written = written && std::fwrite(block.data(), 1, block.size(), file) == block.size();
      block.clear();
    }
  }
  // fclose comes first in the test so that the file is closed even after a failed write. It also
  // flushes, so its own result counts.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

DatabaseSummary writeNotesDatabase(const std::filesystem::path& directory, int individuals,
                                   std::uint64_t seed) {
  Random random(seed);
  const Plan plan = planChains(random, individuals);
  // Both writers draw from the same generator, so swapping these two calls would change both
  // files.
  writeNotesFile(random, directory / "NOTES2.DAT", plan);
  writeIndividualsFile(random, directory / "INDIV2.DAT", plan);

  DatabaseSummary summary;
  summary.individuals = individuals;
  summary.chains = static_cast<int>(plan.chains.size());
  summary.sharingIndividuals = plan.sharing;
  // An individual with notes either got a chain of its own or shares one, so the two counts add
  // up.
  summary.withNotes = summary.chains + plan.sharing;
  summary.notesRecords = plan.notesRecords;
  for (const Chain& chain : plan.chains) {
    if (chain.kind == ChainKind::kSplitTerminator) ++summary.splitTerminators;
    if (chain.kind == ChainKind::kLooping || chain.kind == ChainKind::kZeroLinkEnd) {
      ++summary.damagedChains;
    }
  }
  return summary;
}

}  // namespace morvanel::bench
