#include "runtime/console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace morvanel {
namespace {

constexpr int kSignificantDigits = 7;
// A float's exact decimal expansion never has more than 112 significant digits, so with this
// many the digits below are exact and the eighth digit is never itself rounded.
constexpr int kExactPrecision = 120;

// A positive magnitude as D x 10^k: D without trailing zeros, at most 7 digits.
struct Decimal {
  std::string digits;
  int exponent;  // the power of ten of D's first digit
};

Decimal roundToSignificant(float magnitude) {
  char buffer[kExactPrecision + 16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kExactPrecision);
  const std::string_view text(buffer, result.ptr - buffer);  // "d.ddd...e+XX"
  const std::string_view fraction = text.substr(2, kSignificantDigits);
  std::uint32_t kept = std::uint32_t(text[0] - '0');
  for (char digit : fraction.substr(0, kSignificantDigits - 1))
    kept = kept * 10 + (digit - '0');
  int exponent = std::atoi(text.data() + text.find('e') + 1);
  if (fraction[kSignificantDigits - 1] >= '5') ++kept;
  if (kept == 10'000'000) {
    kept = 1'000'000;
    ++exponent;
  }
  std::string digits = std::to_string(kept);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

std::string fixedForm(const Decimal& decimal) {
  const int n = int(decimal.digits.size());
  const int e = decimal.exponent + 1;  // digits before the point
  if (e >= n) return decimal.digits + std::string(e - n, '0');
  if (e > 0) return decimal.digits.substr(0, e) + "." + decimal.digits.substr(e);
  return "." + std::string(-e, '0') + decimal.digits;
}

std::string exponentForm(const Decimal& decimal) {
  std::string text = decimal.digits.substr(0, 1);
  if (decimal.digits.size() > 1) text += "." + decimal.digits.substr(1);
  text += decimal.exponent < 0 ? "E-" : "E+";
  const std::string power = std::to_string(std::abs(decimal.exponent));
  return text + (power.size() < 2 ? "0" : "") + power;
}

bool fitsFixedForm(const Decimal& decimal) {
  const int n = int(decimal.digits.size());
  const int k = decimal.exponent - (n - 1);
  return k >= -kSignificantDigits && k <= kSignificantDigits && n + k <= kSignificantDigits;
}

}  // namespace

std::string numberText(float value) {
  const std::string sign = value < 0 ? "-" : " ";
  if (value == 0) return sign + "0";
  // The program's reals are counters and record numbers; these forms only keep the function
  // total.
  if (std::isnan(value)) return sign + "NAN";
  if (std::isinf(value)) return sign + "INF";
  const Decimal decimal = roundToSignificant(std::fabs(value));
  return sign + (fitsFixedForm(decimal) ? fixedForm(decimal) : exponentForm(decimal));
}

}  // namespace morvanel
