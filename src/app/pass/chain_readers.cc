#include "app/pass/chain_readers.h"

#include "paf/record_layouts.h"

namespace morvanel {

ChainReaders::ChainReaders() : firstReader_(NotesRecord::kAddressableRecords, 0) {}

}  // namespace morvanel
