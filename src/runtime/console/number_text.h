#pragma once

#include <string>

namespace morvanel {

// The text printNumberLine writes for a single-precision value, without its trailing blank: a
// minus sign or a blank, then the value cut to 7 significant digits (the seventh raised when
// the eighth is 5 or more) in fixed form (" 17", "-.5") or exponent form (" 1.5E-09").
std::string numberText(float value);

}  // namespace morvanel
