/*
 * Maps failure numbers to the message text that reports print, and tells start-up failures from
 * the rest. The lookup scans one constant table from the top, so the order of entries carries no
 * meaning while each number appears once. The report builder calls both functions: the message
 * opens its text, and the start-up test decides whether a location follows. The trap also uses
 * that test, to keep the closing key prompt even when input or output is redirected.
 */
#include <array>
#include <utility>

#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

using Entry = std::pair<std::uint16_t, std::string_view>;

// Every failure number that an operation raises, with its message as the reports write it.
constexpr std::array kFailureTable{
    Entry{failure::kIllegalFunctionCall, "Illegal function call"},
    Entry{failure::kOverflow, "Overflow"},
    Entry{failure::kOutOfMemory, "Out of memory"},
    Entry{failure::kDivisionByZero, "Division by zero"},
    Entry{failure::kOutOfStringSpace, "Out of string space"},
    Entry{failure::kStringFormulaTooComplex, "String formula too complex"},
    Entry{failure::kNoResume, "No RESUME"},
    Entry{failure::kResumeWithoutError, "RESUME without error"},
    Entry{failure::kDeviceTimeout, "Device timeout"},
    Entry{failure::kDeviceFault, "Device fault"},
    Entry{failure::kOutOfPaper, "Out of paper"},
    Entry{failure::kFieldOverflow, "FIELD overflow"},
    Entry{failure::kBadFileNameOrNumber, "Bad file name or number"},
    Entry{failure::kFileNotFound, "File not found"},
    Entry{failure::kBadFileMode, "Bad file mode"},
    Entry{failure::kFileAlreadyOpen, "File already open"},
    Entry{failure::kDeviceIoError, "Device I/O error"},
    Entry{failure::kDiskFull, "Disk full"},
    Entry{failure::kInputPastEndOfFile, "Input past end of file"},
    Entry{failure::kBadRecordNumber, "Bad record number"},
    Entry{failure::kBadFileName, "Bad file name"},
    Entry{failure::kTooManyFiles, "Too many files"},
    Entry{failure::kDeviceUnavailable, "Device unavailable"},
    Entry{failure::kPermissionDenied, "Permission denied"},
    Entry{failure::kDiskNotReady, "Disk not ready"},
    Entry{failure::kDiskMediaError, "Disk-media error"},
    Entry{failure::kPathFileAccessError, "Path/File access error"},
    Entry{failure::kPathNotFound, "Path not found"},
    Entry{failure::kStringSpaceCorrupt, "String space corrupt"},
    Entry{failure::kOutOfStackSpace, "Out of stack space"},
    Entry{failure::kRequiresVersion210, "Requires DOS 2.10 or later"},
    Entry{failure::kStartUpOutOfMemory, "Out of memory"},
};

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view failureMessage(std::uint16_t number) {
  for (const auto& [code, message] : kFailureTable) {
    if (code == number) return message;
  }
  // Raising here would throw out of a report that is already being written and cut the closing
  // sequence short.
  return "Unprintable error";
}

// Tests the exact numbers: 256 is also internal yet gets a location, and 259 shares its message
// with 7, so neither kFirstInternal nor the text could decide.
bool isStartUpFailure(std::uint16_t number) {
  return number == failure::kRequiresVersion210 || number == failure::kStartUpOutOfMemory;
}

}  // namespace morvanel
