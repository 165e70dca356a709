#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvanel {

// The code address the fatal report shows for a failure point: the step's line number as the
// segment and the failure number as the offset, four uppercase hexadecimal digits each
// ("0190:0013" for failure 19 in line 400). The same failure in the same step always shows the
// same address.
std::string codeAddress(int line, std::uint16_t number);

// The fatal report's one line, without its line ends: the failure's message and, except for a
// start-up failure, where it happened: " in line 400 of module MORVANEL at address 0190:0013".
// A failure before the first numbered step (line 0) has no line to name: " in module MORVANEL
// at address 0000:0005".
std::string reportText(std::uint16_t number, int line, std::string_view moduleName);

}  // namespace morvanel
