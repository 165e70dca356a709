#pragma once

#include <cstdint>
#include <string_view>

namespace morvanel {

// The numbers of the failures that the services raise. Ordinary failures are 1 to 255 and can
// be taken by the program's trap handler; internal and start-up failures are 256 and above and
// always end the run through the fatal report.
namespace failure {
inline constexpr std::uint16_t kIllegalFunctionCall = 5;
inline constexpr std::uint16_t kOverflow = 6;
inline constexpr std::uint16_t kOutOfMemory = 7;
inline constexpr std::uint16_t kDivisionByZero = 11;
inline constexpr std::uint16_t kOutOfStringSpace = 14;
inline constexpr std::uint16_t kStringFormulaTooComplex = 16;
inline constexpr std::uint16_t kNoResume = 19;
inline constexpr std::uint16_t kResumeWithoutError = 20;
inline constexpr std::uint16_t kDeviceTimeout = 24;
inline constexpr std::uint16_t kDeviceFault = 25;
inline constexpr std::uint16_t kOutOfPaper = 27;
inline constexpr std::uint16_t kFieldOverflow = 50;
inline constexpr std::uint16_t kBadFileNameOrNumber = 52;
inline constexpr std::uint16_t kFileNotFound = 53;
inline constexpr std::uint16_t kBadFileMode = 54;
inline constexpr std::uint16_t kFileAlreadyOpen = 55;
inline constexpr std::uint16_t kDeviceIoError = 57;
inline constexpr std::uint16_t kDiskFull = 61;
inline constexpr std::uint16_t kInputPastEndOfFile = 62;
inline constexpr std::uint16_t kBadRecordNumber = 63;
inline constexpr std::uint16_t kBadFileName = 64;
inline constexpr std::uint16_t kTooManyFiles = 67;
inline constexpr std::uint16_t kDeviceUnavailable = 68;
inline constexpr std::uint16_t kPermissionDenied = 70;
inline constexpr std::uint16_t kDiskNotReady = 71;
inline constexpr std::uint16_t kDiskMediaError = 72;
inline constexpr std::uint16_t kPathFileAccessError = 75;
inline constexpr std::uint16_t kPathNotFound = 76;

// Internal failures: reported with their location.
inline constexpr std::uint16_t kStringSpaceCorrupt = 256;
inline constexpr std::uint16_t kOutOfStackSpace = 257;
// Start-up failures: reported without a location, before the banner.
inline constexpr std::uint16_t kRequiresVersion210 = 258;
inline constexpr std::uint16_t kStartUpOutOfMemory = 259;

inline constexpr std::uint16_t kFirstInternal = 256;
}  // namespace failure

// What every failing service operation throws; nothing returns an error code. The program's
// flow loop catches it and hands it to the FailureTrap; only the trap's own closing of the
// files at the end of the run catches the failures of those closes itself.
struct Failure {
  std::uint16_t number;
};

[[noreturn]] inline void raiseFailure(std::uint16_t number) {
  throw Failure{number};
}

// The message of a failure number as the fatal report writes it; "Unprintable error" for a
// number without a message of its own.
std::string_view failureMessage(std::uint16_t number);

bool isStartUpFailure(std::uint16_t number);

}  // namespace morvanel
