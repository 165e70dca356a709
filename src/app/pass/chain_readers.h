#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/diagnostics/run_diagnostics.h"

namespace morvanel {

// Which individual's chain read each notes record first in the pass, one entry for every record
// an index can address, whatever the size of the database: for the chains that join another
// (two notes pointers leading to the same records, as two files share clusters on a damaged
// disk), and for the records that no chain reaches.
class ChainReaders {
 public:
  ChainReaders();

  // The walk of `rin`'s chain has read the record, whole. The first record of the chain that an
  // earlier chain had read is kept, with the RIN of the chain that read it first.
  void noteRead(std::int32_t rin, std::int32_t recordNumber) {
    std::int32_t& first = firstReader_[static_cast<std::size_t>(recordNumber - 1)];
    if (first == 0) {
      first = rin;
    } else if (first != rin && join_.recordNumber == 0) {
      join_ = {rin, first, static_cast<std::uint16_t>(recordNumber)};
    }
  }
  // Whether the chain walked last joined another.
  bool joined() const { return join_.recordNumber != 0; }
  // At the end of a chain's walk: where the chain joined another, if it did. The next chain
  // starts afresh.
  std::optional<ChainJoin> takeJoin() {
    if (join_.recordNumber == 0) return std::nullopt;
    const ChainJoin join = join_;
    join_ = {};
    ++joiningChains_;
    return join;
  }

  // Whether a chain of the pass read the record (1 to 32,768).
  bool wasRead(std::int32_t recordNumber) const {
    return firstReader_[static_cast<std::size_t>(recordNumber - 1)] != 0;
  }
  // How many chains joined another.
  int joiningChains() const { return joiningChains_; }

 private:
  // By record number - 1; 0 for none (RINs are 1 up). Taken zeroed from the system, which a
  // table of this size comes from anyway, rather than cleared by the program on every run.
  std::unique_ptr<std::int32_t[], void (*)(void*)> firstReader_;
  ChainJoin join_{};  // the walk's so far; record 0 for none
  int joiningChains_ = 0;
};

}  // namespace morvanel
