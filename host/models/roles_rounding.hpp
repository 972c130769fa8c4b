// The one rounding of every model score, to one decimal and to whole numbers,
// giving exactly what SQLite's round(x, 1) and round(x) give. Scores computed
// in SQL (the search's role scores) and in memory (cards, benchmarks) must
// agree to the last bit, and SQLite's rules are not "multiply by ten, round
// half away from zero, divide": round(x, 1) prints x with its own formatter
// and reads the text back, which carries 1.7499999999999998 up to 1.8; whole
// numbers add a half and truncate. Both leave values beyond 2^52, infinities
// and NaN as they are.
#pragma once

#include <cstdint>

namespace qv::host::scores {

// SQLite's round(x, 1).
double round1(double x);
// SQLite's round(x).
double round0(double x);

// A score as a signed 64-bit integer: truncated toward zero, NaN as 0, and
// values past the range held at its ends (a bare cast of those is undefined).
int64_t to_int64(double x);

}  // namespace qv::host::scores
