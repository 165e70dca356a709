#pragma once

namespace morvanel {

// How the pass treats the records it would repair: writes them back, or, in the dry run, only
// tells which would change, with both files opened for reading alone.
enum class RunMode { kRepair, kDryRun };

}  // namespace morvanel
