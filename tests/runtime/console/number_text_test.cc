#include "runtime/console/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace morvanel {
namespace {

struct NumberCase {
  float value;
  const char* text;
};

TEST(NumberText, FixedAndExponentForms) {
  const NumberCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {17.0f, " 17"},
      {-5.0f, "-5"},
      {100.0f, " 100"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {1e8f, " 1E+08"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {123.456f, " 123.456"},
      {1e-7f, " .0000001"},  // k = -7: still the fixed form
      {1e-8f, " 1E-08"},
      {1.25e-5f, " .0000125"},
      {1.5e-9f, " 1.5E-09"},
      {-1.5e-9f, "-1.5E-09"},
      {3.4028235e38f, " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberText(c.value), c.text);
  }
}

TEST(NumberText, RoundsAtTheSeventhDigitByTheEighthAlone) {
  const NumberCase cases[] = {
      {1234567.4f, " 1234567"},    // eighth digit 3 (exactly 1234567.375)
      {1234567.5f, " 1234568"},    // eighth digit 5, nothing after it: up
      {1234568.5f, " 1234569"},    // a tie goes up, not to the even digit
      {9999999.5f, " 1E+07"},      // the carry runs through every digit
      {2.0f / 3.0f, " .6666667"},  // 0.6666666865...
      {1.0f / 3.0f, " .3333333"},  // 0.3333333432...
      {1.0673455f, " 1.067345"},   // exactly 1.06734549999...: the digits after the eighth
  };                               // must not round it up first
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberText(c.value), c.text);
  }
}

TEST(NumberText, WholeNumbersUpTo9999999AreTheirPlainDigits) {
  for (int n = 1; n <= 9'999'999; n += 7'919) {
    EXPECT_EQ(numberText(float(n)), " " + std::to_string(n));
    EXPECT_EQ(numberText(float(-n)), "-" + std::to_string(n));
  }
}

}  // namespace
}  // namespace morvanel
