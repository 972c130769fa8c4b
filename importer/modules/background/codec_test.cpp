/*
 * Checks the codec from both ends: jobs must survive a round trip, and payloads that are cut,
 * extended, malformed or nested too deeply must throw ValueError. Several payloads are spelled out
 * byte by byte, so they pin the wire format without going through the encoder.
 */
#include "importer/modules/background/codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/error.hpp"
#include "importer/modules/background/test_support.hpp"

namespace qv::importer::background {
namespace {

using json::List;
using json::Map;
using json::Value;

// Wraps a null in `depth` lists: nested_list(2) is [[null]], with the null at depth 2.
Value nested_list(size_t depth) {
  Value v;
  for (size_t i = 0; i < depth; ++i) v = Value(List{v});
  return v;
}

TEST(Codec, JobsComeBackEqual) {
  Map keyed;
  keyed.push_back(Value("b"), Value(1));
  keyed.push_back(Value(7), Value(List{Value(), Value(true)}));
  keyed.push_back(Value("b"), Value("repeated keys keep their place"));
  // The text with an embedded NUL needs its explicit length of 19, or it would end at the NUL. The
  // last case sits exactly on the nesting limit.
  const Job cases[] = {
      {},
      {Value(), std::string(), {}},
      {Value(), std::string("boom"), {"first", "second", "first"}},
      {Value(std::numeric_limits<int64_t>::min()), std::nullopt, {""}},
      {Value(std::numeric_limits<int64_t>::max()), std::nullopt, {}},
      {Value(-0.0), std::nullopt, {}},
      {Value(1e-05), std::nullopt, {}},
      {Value(-std::numeric_limits<double>::infinity()), std::nullopt, {}},
      {Value(std::string("caf\xc3\xa9 \xf0\x9f\x8f\x86 with\0nul", 19)), std::nullopt, {}},
      {Value(List{Value(false), Value(""), Value(keyed), Value(List{})}), std::nullopt, {"w"}},
      {nested_list(MAX_DEPTH), std::nullopt, {}},
  };
  for (const Job& job : cases) {
    const Job back = decode_job(encode_job(job));
    EXPECT_EQ(back, job) << json::write(job.value);
  }
  // NaN is unequal to itself, so it cannot go through the EXPECT_EQ loop above.
  const Job nan = decode_job(encode_job(Job{Value(std::nan("")), std::nullopt, {}}));
  EXPECT_TRUE(std::isnan(nan.value.as_double()));
}

TEST(Codec, EveryCutOrExtendedPayloadIsRefused) {
  const std::string payload = encode_job(
      Job{Value(List{Value(1), Value("two"), Value(Map{{"k", Value(3.5)}})}), "err", {"w1", "w2"}});
  // No prefix is a whole payload, since the last warning's length is only met by the final byte.
  for (size_t n = 0; n < payload.size(); ++n)
    EXPECT_THROW(decode_job(payload.substr(0, n)), ValueError) << "cut at " << n;
  // Alone, a zero byte reads as a valid null, so it is the check for leftover bytes that refuses
  // it.
  EXPECT_THROW(decode_job(payload + '\0'), ValueError);
}

TEST(Codec, DamagedPayloadsAreRefusedWithoutTrustingTheirCounts) {
  const std::string huge(8, '\xff');
  // A valid tail: null value or error, null error, empty warning list. The length 3 is needed
  // because the literal starts with a NUL.
  const std::string null_null_list0 = std::string("\x00\x00\x06", 3) + std::string(8, '\0');
  // The case built around '\x03' has one warning, the integer 0, where a text is required.
  const std::string cases[] = {
      std::string("\x08", 1) + null_null_list0,               // unknown tag
      std::string("\x05", 1) + huge + "abc",                  // text longer than the rest
      std::string("\x06", 1) + huge + null_null_list0,        // list count past the end
      std::string("\x07", 1) + huge + null_null_list0,        // map count past the end
      std::string("\x00\x01\x06", 3) + std::string(8, '\0'),  // error is a boolean
      std::string("\x00\x00\x05", 3) + std::string(8, '\0'),  // warnings are a text
      std::string("\x00\x00\x06\x01", 4) + std::string(7, '\0') + '\x03' + std::string(8, '\0'),
      std::string("\x07\x01", 2) + std::string(7, '\0') + '\x06' + std::string(8, '\0') + '\x00' +
          null_null_list0,  // a list as a map key
  };
  for (const std::string& bad : cases) EXPECT_THROW(decode_job(bad), ValueError);
}

TEST(Codec, NestingPastTheLimitIsRefusedBothWays) {
  EXPECT_THROW(encode_job(Job{nested_list(MAX_DEPTH + 1), std::nullopt, {}}), ValueError);
  // MAX_DEPTH + 1 lists, each holding the next, then the innermost null.
  std::string payload;
  // Each turn adds a list tag and a count of 1 in eight bytes.
  for (size_t i = 0; i <= MAX_DEPTH; ++i)
    payload += std::string("\x06\x01", 2) + std::string(7, '\0');
  // The three bytes are the innermost null, the null error and the warning list's tag. The payload
  // is otherwise complete, so only its depth can make it fail.
  payload += std::string("\x00\x00\x06", 3) + std::string(8, '\0');
  EXPECT_THROW(decode_job(payload), ValueError);
}

}  // namespace
}  // namespace qv::importer::background
