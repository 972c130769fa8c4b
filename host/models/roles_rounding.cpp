#include "host/models/roles_rounding.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qv::host::scores {

namespace {

// Beyond this a double has no fractional part; SQLite then leaves it alone.
constexpr double NO_FRACTION = 4503599627370496.0;

bool roundable(double x) {
  return x >= -NO_FRACTION && x <= NO_FRACTION;  // false for NaN
}

// One digit off the front of a value normalised to [1, 10), as SQLite's
// formatter takes them (in extended precision, sixteen significant digits at most).
int next_digit(long double& value, int& left) {
  if (left <= 0) return 0;
  --left;
  int digit = static_cast<int>(value);
  value = (value - static_cast<long double>(digit)) * 10.0;
  return digit;
}

}  // namespace

// SQLite formats with "%!.1f" and parses the text back. The formatter adds
// half a unit of the last place plus a relative 3e-16 (which carries values a
// hair below a half upwards), normalises to one digit before the point and
// truncates digit by digit, in extended precision except for the rounding
// term; the text "<k>.<d>" reads back as the integer k*10+d divided by ten.
// Each step is kept as SQLite takes it, since values near a half land on
// either side by the last bits of these steps.
double round1(double x) {
  if (!roundable(x)) return x;
  const bool negative = x < 0.0;
  long double value = negative ? -static_cast<long double>(x) : static_cast<long double>(x);

  double rounder = 5.0e-02;  // a double, as in SQLite: the sum below is rounded to it
  uint64_t bits = 0;
  const double as_double = static_cast<double>(value);
  std::memcpy(&bits, &as_double, sizeof bits);
  const int binary_exponent = -1023 + static_cast<int>((bits >> 52) & 0x7ff);
  constexpr int precision = 1;
  if (precision + binary_exponent / 3 < 15) rounder += value * 3e-16;
  value += rounder;

  int exponent = 0;
  if (value > 0.0) {
    long double scale = 1.0;
    while (value >= 1e100 * scale && exponent <= 350) {
      scale *= 1e100;
      exponent += 100;
    }
    while (value >= 1e10 * scale && exponent <= 350) {
      scale *= 1e10;
      exponent += 10;
    }
    while (value >= 10.0 * scale && exponent <= 350) {
      scale *= 10.0;
      ++exponent;
    }
    value /= scale;
    while (value < 1e-8) {
      value *= 1e8;
      exponent -= 8;
    }
    while (value < 1.0) {
      value *= 10.0;
      --exponent;
    }
  }

  // The digits up to one place after the point, as one integer; below one
  // tenth the text is "0.0".
  int left = 16;
  uint64_t tenths = 0;
  if (exponent >= 0) {
    for (int e = exponent; e >= 0; --e) tenths = tenths * 10 + next_digit(value, left);
    tenths = tenths * 10 + next_digit(value, left);
  } else if (exponent == -1) {
    tenths = next_digit(value, left);
  }

  const double read_back =
      static_cast<double>(static_cast<long double>(tenths) / static_cast<long double>(10.0));
  return negative ? -read_back : read_back;
}

double round0(double x) {
  if (!roundable(x)) return x;
  return static_cast<double>(static_cast<int64_t>(x + (x < 0.0 ? -0.5 : 0.5)));
}

int64_t to_int64(double x) {
  if (std::isnan(x)) return 0;
  // 2^63 is exact as a double; every double below it and at or above -2^63
  // converts safely.
  constexpr double LIMIT = 9223372036854775808.0;
  if (x >= LIMIT) return std::numeric_limits<int64_t>::max();
  if (x < -LIMIT) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

}  // namespace qv::host::scores
