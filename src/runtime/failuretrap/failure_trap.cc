#include "runtime/failuretrap/failure_trap.h"
