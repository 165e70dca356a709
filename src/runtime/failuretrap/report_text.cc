/*
 * Builds the fatal report's line by joining the table's message to the step, module and code
 * address.
 */
#include "runtime/failuretrap/report_text.h"

#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

std::string fourHexDigits(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  // Fills from the right, lowest four bits first: 400 gives 0, 9, 1, and the untouched value of
  // zero leaves "0190".
  for (int i = 3; i >= 0; --i) {
    text[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace

std::string codeAddress(int line, std::uint16_t number) {
  return fourHexDigits(static_cast<std::uint16_t>(line)) + ":" + fourHexDigits(number);
}

std::string reportText(std::uint16_t number, int line, std::string_view moduleName) {
  std::string text(failureMessage(number));
  if (isStartUpFailure(number)) return text;
  text += " in ";
  if (line != 0) text += "line " + std::to_string(line) + " of ";
  text += "module ";
  text += moduleName;
  text += " at address " + codeAddress(line, number);
  return text;
}

}  // namespace morvanel
