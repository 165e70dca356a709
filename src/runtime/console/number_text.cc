#include "runtime/console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// The exponent of to_chars' scientific form: "+XX" or "-XX".
int powerOfTen(std::string_view text) {
  int power = 0;
  std::from_chars(text.data() + 1, text.data() + text.size(), power);
  return text[0] == '-' ? -power : power;
}

Decimal roundToSignificant(float magnitude) {
  char buffer[kExactPrecision + 16];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                  std::chars_format::scientific, kExactPrecision)
                        .ptr;
  const std::string_view text(buffer, end - buffer);  // "d.ddd...e+XX"
  // The first eight significant digits: seven to keep and the one that rounds them.
  const std::string leading = std::string(text.substr(0, 1)).append(text.substr(2, 7));
  std::uint32_t kept = 0;
  std::from_chars(leading.data(), leading.data() + kSignificantDigits, kept);
  if (leading[kSignificantDigits] >= '5') ++kept;
  int exponent = powerOfTen(text.substr(text.find('e') + 1));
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
  const char sign = value < 0 ? '-' : ' ';
  // Whole numbers below 10^7, zero and the program's RINs among them, are exact in single
  // precision and stand as their plain digits; the general rounding below would give the same
  // text. A NaN or an infinity fails the first test.
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7f) {
    const auto whole = static_cast<std::int32_t>(magnitude);
    if (static_cast<float>(whole) == magnitude) {
      char text[16] = {sign};
      const char* end = std::to_chars(text + 1, text + sizeof text, whole).ptr;
      return std::string(text, static_cast<std::size_t>(end - text));
    }
  }
  // The program's reals are counters and record numbers; these forms only keep the function
  // total.
  if (std::isnan(value)) return std::string(1, sign) + "NAN";
  if (std::isinf(value)) return std::string(1, sign) + "INF";
  const Decimal decimal = roundToSignificant(magnitude);
  return sign + (fitsFixedForm(decimal) ? fixedForm(decimal) : exponentForm(decimal));
}

}  // namespace morvanel
