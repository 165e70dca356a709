/*
 * Allocates the table that noteRead fills and wasRead consults.
 */
#include "app/pass/chain_readers.h"

#include <cstdlib>
#include <new>

#include "paf/record_layouts.h"

namespace morvanel {

ChainReaders::ChainReaders()
    : firstReader_(static_cast<std::int32_t*>(
                       std::calloc(NotesRecord::kAddressableRecords, sizeof(std::int32_t))),
                   &std::free) {
  // calloc reports failure by returning null, so the exception is thrown here.
  if (!firstReader_) throw std::bad_alloc();
}

}  // namespace morvanel
